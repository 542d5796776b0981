/*
 * Builds the text of the system information page and puts it into the dialog when that opens. The
 * operating system, processor and memory are queried through three replaceable function pointers,
 * which start out at the real calls and which resetSysInfoHooks restores. buildSysInfoText asks
 * each in turn and adds its finding, with a warning where needed, to the caller's buffer through a
 * helper that cuts rather than overruns.
 */
#include "setup/sysinfo.h"

#include <stdio.h>
#include <string.h>
#include "o/xlat.h"
#include "setup/res/resource.h"

static BOOL WINAPI realVersionQuery(OSVERSIONINFOA* info)
{
    return GetVersionExA(info);
}
VersionQueryHook versionQueryHook = realVersionQuery;
SystemInfoHook systemInfoHook = GetSystemInfo;
// The extended query counts memory beyond 2 GB (the plain one stops
// there); systems without it (before Windows 2000) answer the plain one.
static BOOL WINAPI realMemoryQuery(MEMORYSTATUSEX* status)
{
    typedef BOOL(WINAPI * Extended)(MEMORYSTATUSEX*);
    // Looked up at run time, because a direct import would keep the program from loading where
    // kernel32 lacks this function. The static keeps the answer for later calls.
    static Extended extended =
        (Extended)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GlobalMemoryStatusEx");
    status->dwLength = sizeof *status;
    if (extended) return extended(status);
    MEMORYSTATUS plain;
    memset(&plain, 0, sizeof plain);
    plain.dwLength = sizeof plain;
    GlobalMemoryStatus(&plain);
    // Only this field is carried over; the others stay as the caller left them.
    status->ullTotalPhys = plain.dwTotalPhys;
    return TRUE;
}
MemoryStatusHook memoryStatusHook = realMemoryQuery;

void resetSysInfoHooks()
{
    versionQueryHook = realVersionQuery;
    systemInfoHook = GetSystemInfo;
    memoryStatusHook = realMemoryQuery;
}

// Appends to a text of `size` chars, cutting what does not fit.
static void append(char* text, size_t size, const char* more)
{
    size_t used = strlen(text);
    // A full buffer ends here, which also keeps the unsigned subtraction below from wrapping. With
    // size 10 and 7 characters used, at most 2 more fit before the terminator.
    if (used + 1 >= size) return;
    size_t n = strlen(more);
    if (n > size - 1 - used) n = size - 1 - used;
    memcpy(text + used, more, n);
    text[used + n] = 0;
}

void buildSysInfoText(char* text, size_t size)
{
    if (!text || size == 0) return;
    // append finds its place with strlen, so the text must be terminated before the first call.
    text[0] = 0;
    char item[256];

    // Operating system.
    int supported = 0;
    snprintf(item, sizeof item, "%s", XLAT("Unknown"));
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    // GetVersionExA fails unless the size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof version;
    if (versionQueryHook(&version)) {
        if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
            xlat_snprintf(item, sizeof item, XLAT("Windows Version %d.%d Build %d"), (int)version.dwMajorVersion,
                          (int)version.dwMinorVersion, (int)(version.dwBuildNumber & 0xFFFF));
            supported = 1;
        } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
            xlat_snprintf(item, sizeof item, XLAT("Windows NT Version %d.%d Build %d"), (int)version.dwMajorVersion,
                          (int)version.dwMinorVersion, (int)(version.dwBuildNumber & 0xFFFF));
        }
    }
    append(text, size, XLAT("Operating System: "));
    append(text, size, item);
    append(text, size, "\n");
    if (!supported) append(text, size, XLAT("    WARNING: NT may be incompatible with Aerovale.\n"));
    append(text, size, "\n");

    // Processor.
    supported = 0;
    const char* cpu = "Unknown";
    SYSTEM_INFO system;
    memset(&system, 0, sizeof system);
    systemInfoHook(&system);
    if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL) {
        switch (system.dwProcessorType) {
        case PROCESSOR_INTEL_386: cpu = "80386 or compatible"; break;
        case PROCESSOR_INTEL_486: cpu = "80486 or compatible"; break;
        case PROCESSOR_INTEL_PENTIUM:
            cpu = "Pentium or compatible";
            supported = 1;
            break;
        }
    }
    append(text, size, XLAT("CPU: "));
    append(text, size, XLAT(cpu));
    append(text, size, "\n");
    if (!supported) append(text, size, XLAT("    WARNING: Your CPU may be incompatible with Aerovale.\n"));
    append(text, size, "\n");

    // Memory.
    MEMORYSTATUSEX memory;
    memset(&memory, 0, sizeof memory);
    memory.dwLength = sizeof memory;
    // The result is not checked: a query that fills nothing in leaves the zero from memset, shown
    // as 0 MB with the warning.
    memoryStatusHook(&memory);
    // In whole megabytes (MiB), which a player compares with the game's needs.
    unsigned long long megabytes = memory.ullTotalPhys >> 20;
    // The shift rounds down, and the cap keeps a huge count from wrapping in the 32-bit %u.
    xlat_snprintf(item, sizeof item, XLAT("%u MB\n"), megabytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (unsigned)megabytes);
    append(text, size, XLAT("Installed Memory: "));
    append(text, size, item);
    if (memory.ullTotalPhys < SYSINFO_MIN_MEMORY)
        append(text, size, XLAT("    WARNING: You have less than 16 Megs of memory.\n"
                                "    You may experience problems while running Aerovale.\n"));
    append(text, size, "\n");
}

INT_PTR CALLBACK sysInfoDlgProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG) return FALSE;
    char text[SYSINFO_TEXT_SIZE];
    buildSysInfoText(text, sizeof text);
    // The control takes its own copy of the text, so a stack buffer is enough.
    SetDlgItemTextA(dialog, IDC_SYSINFO_TEXT, text);
    return TRUE;
}
