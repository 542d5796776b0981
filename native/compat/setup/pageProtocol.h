// Native build only: stands in for setup/pageProtocol.h (see setup/shellState.h of
// this folder): modal dialogs cannot be shown, avDialogBox answers -1 as
// when the template is missing.
#pragma once
#include <windows.h>

INT_PTR avDialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
