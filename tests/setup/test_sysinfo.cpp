// The System Information page: its text for the processor and memory
// queries of a table of machines, the page itself from the English
// language library, and the operating system line under the Windows
// versions that the prefix reports (through a helper program started with
// a per-program version setting).
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include "setup/sysinfo.h"
#include "tests/setup/shell.h"

namespace {

// Checks the system information text by swapping the system queries for fakes and comparing whole
// passages of the result. SetUp fills the three variables below with a machine that draws no
// warnings and points the hooks at functions that hand those variables out; a test then alters one
// of them and calls text(), which builds the page text anew. Because the hooks are shared state,
// TearDown resets them after each fixture test. The last test uses no fakes: it runs a helper
// program in its own process and reads the text from the file it leaves.
OSVERSIONINFOA fakeVersion;
SYSTEM_INFO fakeSystem;
unsigned long long fakeMemory;

BOOL WINAPI versionOf(OSVERSIONINFOA* info)
{
    *info = fakeVersion;
    return TRUE;
}
BOOL WINAPI versionFails(OSVERSIONINFOA*)
{
    return FALSE;
}
void WINAPI systemOf(SYSTEM_INFO* info)
{
    *info = fakeSystem;
}
BOOL WINAPI memoryOf(MEMORYSTATUSEX* status)
{
    // Only the total is filled in; the other fields keep whatever the caller put there.
    status->ullTotalPhys = fakeMemory;
    return TRUE;
}

const char kNT[] = "    WARNING: NT may be incompatible with Aerovale.\n";
const char kCPU[] = "    WARNING: Your CPU may be incompatible with Aerovale.\n";
const char kMemory[] =
    "    WARNING: You have less than 16 Megs of memory.\n    You may experience problems while running Aerovale.\n";

std::string text()
{
    char buf[SYSINFO_TEXT_SIZE];
    buildSysInfoText(buf, sizeof buf);
    return buf;
}

class SysInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&fakeVersion, 0, sizeof fakeVersion);
        fakeVersion.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
        fakeVersion.dwMajorVersion = 4;
        fakeVersion.dwMinorVersion = 10;
        // The high word repeats the version (0x04 and 0x0A for 4.10), as Windows 95 and 98 report
        // it. The expected "Build 1998" therefore holds only if the page drops the high word.
        fakeVersion.dwBuildNumber = 0x040A0000 | 1998;
        memset(&fakeSystem, 0, sizeof fakeSystem);
        fakeSystem.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        fakeSystem.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
        fakeMemory = 32u << 20;
        versionQueryHook = versionOf;
        systemInfoHook = systemOf;
        memoryStatusHook = memoryOf;
    }
    // Runs even when an ASSERT ends a test early, so no fake carries over into later tests.
    void TearDown() override { resetSysInfoHooks(); }
};

TEST_F(SysInfo, SupportedMachineHasNoWarnings)
{
    EXPECT_EQ("Operating System: Windows Version 4.10 Build 1998\n\n"
              "CPU: Pentium or compatible\n\n"
              "Installed Memory: 32 MB\n\n",
              text());
}

TEST_F(SysInfo, OperatingSystems)
{
    struct Case {
        DWORD platform;
        bool fails;
        const char* line;
        bool warned;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, false, "Operating System: Windows NT Version 4.10 Build 1998\n", true},
        {VER_PLATFORM_WIN32s, false, "Operating System: Unknown\n", true},
        {VER_PLATFORM_WIN32_WINDOWS, true, "Operating System: Unknown\n", true},
    };
    for (const Case& c : cases) {
        fakeVersion.dwPlatformId = c.platform;
        // Set on every round, since the failing query must not leak into another case. That case
        // keeps the accepted platform, so its "Unknown" can come only from the failed call.
        versionQueryHook = c.fails ? versionFails : versionOf;
        std::string t = text();
        // Finding the passage at position 0 pins the start of the text, and the "\nCPU: " behind
        // it proves that no warning appears where none is expected.
        EXPECT_EQ(0u, t.find(std::string(c.line) + (c.warned ? kNT : "") + "\nCPU: ")) << t;
    }
}

TEST_F(SysInfo, Processors)
{
    struct Case {
        WORD architecture;
        DWORD type;
        const char* name;
        bool warned;
    } cases[] = {
        {PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_386, "80386 or compatible", true},
        {PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_486, "80486 or compatible", true},
        {PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM, "Pentium or compatible", false},
        {PROCESSOR_ARCHITECTURE_INTEL, 686, "Unknown", true},
        {PROCESSOR_ARCHITECTURE_MIPS, PROCESSOR_INTEL_PENTIUM, "Unknown", true},
    };
    for (const Case& c : cases) {
        fakeSystem.wProcessorArchitecture = c.architecture;
        fakeSystem.dwProcessorType = c.type;
        // Running on to "Installed" makes a missing or surplus warning break the match.
        std::string expected = std::string("\n\nCPU: ") + c.name + "\n" + (c.warned ? kCPU : "") + "\nInstalled";
        EXPECT_NE(std::string::npos, text().find(expected)) << c.name;
    }
}

TEST_F(SysInfo, MemoryInMegabytesWithAWarningBelowFifteen)
{
    // Memory beyond what a 32-bit count of bytes holds (2 and 4 GB and
    // more) is shown as it is.
    struct Case {
        unsigned long long bytes;
        const char* shown;
        // Sizes are rounded down and the warning starts below 15 MB, although its wording says 16:
        // 0xF00000 bytes is exactly 15 MB and passes, while one byte less shows 14 and warns.
        bool warned;
    } cases[] = {{0xF00000, "15", false},          {0xF00000 - 1, "14", true},      {8u << 20, "8", true},
                 {16u << 20, "16", false},         {2048ull << 20, "2048", false},  {(4096ull << 20) + 5, "4096", false},
                 {16384ull << 20, "16384", false}, {(3ull << 30) - 1, "3071", false}};
    for (const Case& c : cases) {
        fakeMemory = c.bytes;
        std::string t = text();
        std::string tail = std::string("Installed Memory: ") + c.shown + " MB\n" + (c.warned ? kMemory : "") + "\n";
        // Keeps the subtraction below from wrapping around when the text is shorter than the tail.
        ASSERT_GE(t.size(), tail.size());
        EXPECT_EQ(tail, t.substr(t.size() - tail.size())) << c.bytes;
    }
}

TEST_F(SysInfo, PageShowsTheTextInItsControl)
{
    loadShell();
    ASSERT_TRUE(hResInstance);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(parent);
    HWND page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_SYSINFO), parent, sysInfoDlgProc, 0);
    // The fixture's hooks are still in place, so the page and the text() call below describe the
    // same fake machine.
    ASSERT_TRUE(page);
    // Lines end in LF alone; the control keeps them as they are.
    EXPECT_EQ(text(), windowText(GetDlgItem(page, IDC_SYSINFO_TEXT)));
    // Destroying the parent takes the page with it.
    DestroyWindow(parent);
}

// The operating system line under the versions that the prefix reports.
TEST(SysInfoVersions, ReportedWindowsVersions)
{
    // Wine applies this key by program name, so the setting affects the helper and not the test
    // process.
    const char key[] = "Software\\Wine\\AppDefaults\\sysinfoprobe.exe";
    struct Case {
        const char* version;
        const char* line;
        bool warned;
    } cases[] = {
        {"win95", "Operating System: Windows Version 4.0 Build 950\n", false},
        {"nt40", "Operating System: Windows NT Version 4.0 Build 1381\n", true},
        {"winxp", "Operating System: Windows NT Version 5.1 Build 2600\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL));
        // The size of a REG_SZ value includes its terminating zero, hence the + 1.
        RegSetValueExA(k, "Version", 0, REG_SZ, (const BYTE*)c.version, (DWORD)strlen(c.version) + 1);
        RegCloseKey(k);

        // Removes the previous round's output, so a helper that writes nothing fails at fopen
        // instead of passing on old text.
        DeleteFileA("sysinfo.txt");
        char command[] = "sysinfoprobe.exe sysinfo.txt";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
        WaitForSingleObject(pi.hProcess, 60000);
        // A nonzero start value makes the check fail if the exit code can't be read; a helper
        // still running after the 60 seconds yields STILL_ACTIVE, which fails too.
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(0u, code);

        char buf[SYSINFO_TEXT_SIZE] = {};
        FILE* f = fopen("sysinfo.txt", "rb");
        ASSERT_TRUE(f);
        // Reading one byte less than the zeroed buffer holds keeps the text terminated.
        fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        std::string t = buf;
        EXPECT_EQ(0u, t.find(std::string(c.line) + (c.warned ? kNT : "") + "\nCPU: ")) << t;
        // The processor and memory values come from the real machine, so only the presence of the
        // memory line is checked.
        EXPECT_NE(std::string::npos, t.find("\n\nInstalled Memory: ")) << t;
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

}  // namespace
