// The uninstall page: what goes, and the button that starts the removal through the temporary copy.
#include "setup/UninstallPage.h"

#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "setup/rebootReplace.h"
#include "setup/Uninstall.h"
#include "setup/pageProtocol.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"

int initiateUninstall()
{
    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    char self[256] = "";
    GetModuleFileNameA(nullptr, self, 255);

    char temp[FS_WORK_BUFFER_SIZE];
    copyCut(temp, makeFileSpec(FS_DIR, windir, FS_FILE, uninstallName, FS_EXT, "exe", 0), sizeof temp);
    // A copy left read-only by an earlier run must not stop this one.
    if (temp[0]) _chmod(temp, _S_IREAD | _S_IWRITE);
    if (!temp[0] || !fileCopy(self, temp)) {
        // Without its copy there is nothing to start: the wizard stays, and
        // the user learns that nothing was removed.
        char text[1024];
        xlat_snprintf(text, sizeof text,
                      XLAT("The uninstaller could not be prepared: its copy in %s could not be written. Nothing was removed."),
                      windir);
        avMessageBox(hMainWnd, text, strings[25], MB_OK | MB_ICONSTOP);
        return 1;
    }
    _chmod(temp, _S_IREAD | _S_IWRITE);

    // The hd= argument opens a quote that is never closed: it runs to the
    // end of the line, blanks included. The program path is quoted when it
    // holds a blank.
    char command[1024];
    char program[FS_WORK_BUFFER_SIZE + 2];
    quoteProgramPath(program, sizeof program, temp);
    snprintf(command, sizeof command, "%s %s hd=\"%s", program, langToString(getCurrentLanguage()),
             directoryToRemove());

    for (const char* library : travellingLibraries) {
        char from[FS_WORK_BUFFER_SIZE];
        copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, library, 0), sizeof from);
        fileCopy(from, makeFileSpec(FS_DIR, windir, FS_FILE, library, 0));
    }

    // The copy inherits this process's current folder, which the loader put
    // into the game's tree: it starts in the Windows directory instead, so
    // that nothing it loads or holds lies in the tree it removes.
    SetCurrentDirectoryA(windir);
    startUninstallCopyHook(command);
    PostQuitMessage(0);
    return 1;
}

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
