// Files moved or deleted when Windows next starts, and the Windows directory they are recorded in.
#pragma once
#include <windows.h>

// Asks Windows to move source to target (null: delete source) when it next
// starts; non-zero when the request was recorded.
BOOL ReplaceFileOnReboot(const char* source, const char* target);
// The Windows directory ending in a backslash; empty when it cannot be read
// or does not fit.
void windowsDirectory(char* dir, UINT size);

// Set to the real calls; tests replace them so that nothing is scheduled for
// the prefix's next start and no file lands in the real Windows directory
// (resetUninstallHooks of setup/Uninstall puts them back).
typedef BOOL (WINAPI* MoveFileExHook)(LPCSTR existing, LPCSTR target, DWORD flags);
typedef UINT (WINAPI* WindowsDirectoryHook)(LPSTR buffer, UINT size);
extern MoveFileExHook moveFileExHook;                 // MoveFileExA
extern WindowsDirectoryHook uninstallWindowsDirectory;  // GetWindowsDirectoryA
