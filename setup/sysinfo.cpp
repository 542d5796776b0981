/*
 * Builds the system report as one string and puts it into a dialog's text control when that dialog
 * is initialised. The builder reaches Windows through three replaceable function pointers, so a
 * substitute must be in place before the text is built. Each section adds a label, a value and, if
 * a check fails, an indented warning. All sections append to the caller's buffer, so a small
 * buffer loses the end of the report first.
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
MemoryStatusHook memoryStatusHook = GlobalMemoryStatus;

void resetSysInfoHooks()
{
    versionQueryHook = realVersionQuery;
    systemInfoHook = GetSystemInfo;
    memoryStatusHook = GlobalMemoryStatus;
}

// Appends to a text of `size` chars, cutting what does not fit.
static void append(char* text, size_t size, const char* more)
{
    size_t used = strlen(text);
    if (used + 1 >= size) return;
    size_t n = strlen(more);
    // One char stays reserved for the terminator: with size 8 and 5 chars used, at most 2 more are
    // copied and the 0 lands at index 7.
    if (n > size - 1 - used) n = size - 1 - used;
    memcpy(text + used, more, n);
    text[used + n] = 0;
}

void buildSysInfoText(char* text, size_t size)
{
    if (!text || size == 0) return;
    text[0] = 0;
    char item[256];

    // Operating system.
    int supported = 0;
    snprintf(item, sizeof item, "%s", XLAT("Unknown"));
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (versionQueryHook(&version)) {
        if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
            // Windows 9x packs the major and minor version into the high word of the build number,
            // so only the low word is shown: 0x040A07CE gives 1998.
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
    // The flag is set only on the Windows 9x platform, so a failed query also leads here, with
    // "Unknown" as the system.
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
    // Only the Pentium type clears this warning; a 386, a 486, an unlisted type or another
    // architecture keeps it.
    if (!supported) append(text, size, XLAT("    WARNING: Your CPU may be incompatible with Aerovale.\n"));
    append(text, size, "\n");

    // Memory.
    MEMORYSTATUS memory;
    memset(&memory, 0, sizeof memory);
    memory.dwLength = sizeof memory;
    memoryStatusHook(&memory);
    xlat_snprintf(item, sizeof item, XLAT("%d bytes\n"), (int)memory.dwTotalPhys);
    append(text, size, XLAT("Installed Memory: "));
    append(text, size, item);
    // The limit is 15 MB (15,728,640 bytes), so a 16 MB machine that reports slightly less than
    // its full memory gets no warning.
    if (memory.dwTotalPhys < SYSINFO_MIN_MEMORY)
        append(text, size, XLAT("    WARNING: You have less than 16 Megs of memory.\n"
                                "    You may experience problems while running Aerovale.\n"));
    append(text, size, "\n");
}

INT_PTR CALLBACK sysInfoDlgProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG) return FALSE;
    char text[SYSINFO_TEXT_SIZE];
    buildSysInfoText(text, sizeof text);
    SetDlgItemTextA(dialog, IDC_SYSINFO_TEXT, text);
    // TRUE lets Windows set the initial keyboard focus.
    return TRUE;
}
