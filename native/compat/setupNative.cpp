// Native build only: the globals and the dialog call of native/compat/setup.
#include "setup/pageProtocol.h"
#include "setup/shellState.h"

HINSTANCE hResInstance = nullptr;
HWND hMainWnd = nullptr;

INT_PTR avDialogBox(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM)
{
    return -1;
}
