// The uninstall page: what goes, and the button that starts the removal through the temporary copy.
#pragma once
#include <windows.h>

// Starts the temporary copy (setup/Uninstall.h) and ends this process's
// message loop; 1. A copy that cannot be written is told on the main
// window, and the wizard stays.
int initiateUninstall();

INT_PTR CALLBACK uninstallDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
