// The uninstall page: what goes, and the button that starts the removal.
#pragma once
#include <windows.h>

INT_PTR CALLBACK uninstallDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
