// The System Information page: operating system, processor class and
// installed memory, each with a warning when it falls short of what the
// game expects.
#pragma once
#include <windows.h>

enum {
    SYSINFO_TEXT_SIZE = 4096,
    SYSINFO_MIN_MEMORY = 0xF00000,  // bytes; less gives the memory warning
};

INT_PTR CALLBACK sysInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The page's text (lines ended by LF) into text, which holds size chars.
void buildSysInfoText(char* text, size_t size);

// The system queries, replaceable by tests; the real calls by default.
typedef BOOL (WINAPI* VersionQueryHook)(OSVERSIONINFOA* info);
typedef void (WINAPI* SystemInfoHook)(SYSTEM_INFO* info);
// The memory query fills in at least ullTotalPhys (GlobalMemoryStatusEx).
typedef BOOL (WINAPI* MemoryStatusHook)(MEMORYSTATUSEX* status);
extern VersionQueryHook versionQueryHook;
extern SystemInfoHook systemInfoHook;
extern MemoryStatusHook memoryStatusHook;
void resetSysInfoHooks();
