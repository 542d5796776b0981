// Removal of an installed game in two processes: the uninstall page starts
// a temporary copy of the program in the Windows directory and quits; the
// copy removes the installed tree, the start-menu folder and the registry
// entries, and schedules its own deletion for the next start of Windows.
#pragma once
#include <windows.h>

// The temporary copy is uninstallName (setup/setup.h) with the extension
// exe in the Windows directory.
extern const char regPathCompanyRoot[];

INT_PTR CALLBACK uninstallDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Starts the temporary copy and ends this process's message loop; 1.
int initiateUninstall();
// Removes the game named by installDir (and installGroup); 1 when removed,
// 0 when the user declined or the directory is not an installed game.
int performUninstall();
// Asks Windows to move source to target (null: delete source) when it next
// starts; non-zero when the request was recorded.
BOOL ReplaceFileOnReboot(const char* source, const char* target);

// ---- Hooks ----------------------------------------------------------------
// Set to the real calls; tests replace them so that nothing is scheduled for
// the prefix's next start and no file lands in the real Windows directory.

typedef BOOL (WINAPI* MoveFileExHook)(LPCSTR existing, LPCSTR target, DWORD flags);
typedef UINT (WINAPI* WindowsDirectoryHook)(LPSTR buffer, UINT size);
extern MoveFileExHook moveFileExHook;                 // MoveFileExA
extern WindowsDirectoryHook uninstallWindowsDirectory;  // GetWindowsDirectoryA

void resetUninstallHooks();
