// The uninstall page: what goes, and the button that starts the removal.
#include "setup/UninstallPage.h"

#include "setup/Uninstall.h"
#include "setup/pageProtocol.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"

INT_PTR CALLBACK uninstallDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(page, IDC_UN_HDROOT, directoryToRemove());
        SetDlgItemTextA(page, IDC_UN_GROUP, installGroup);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) SetFocus(GetDlgItem(page, IDOK));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK || !lParam) return FALSE;
        initiateUninstall();
        return TRUE;
    case WM_PAGE_NEXT:
        initiateUninstall();
        return TRUE;
    }
    return FALSE;
}
