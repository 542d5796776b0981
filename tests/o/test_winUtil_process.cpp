#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/winUtil.h"
#include "tests/o/winUtilTest.h"
#include "tests/support/boxes.h"

// The helper programs lie next to this test program.
static std::string helper(const char* name)
{
    char buf[MAX_PATH];
    GetModuleFileNameA(NULL, buf, sizeof buf);
    std::string s = buf;
    return s.substr(0, s.rfind('\\') + 1) + name;
}

// A fresh folder for one run of the helper.
static std::string runDir(const char* name)
{
    std::string d = workDir() + "\\" + name;
    fileRecursiveDel(d.c_str());
    CreateDirectoryA(d.c_str(), NULL);
    return d;
}

// Waits (bounded, only so that a broken run cannot hang) for a file.
static bool awaitFile(const std::string& path)
{
    for (int i = 0; i < 1500 && !exists(path); i++) Sleep(20);
    return exists(path);
}

// ---- The command line, seen through the process hook ----

struct Call {
    std::string application;  // "<null>" when none
    std::string commandLine;
    BOOL inherit;
    DWORD flags;
    bool environmentNull, directoryNull;
    STARTUPINFOA si;
};
static std::vector<Call> calls;

static BOOL WINAPI recordProcess(LPCSTR app, LPSTR cmd, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                 BOOL inherit, DWORD flags, LPVOID env, LPCSTR dir,
                                 LPSTARTUPINFOA si, LPPROCESS_INFORMATION)
{
    calls.push_back({ app ? app : "<null>", cmd ? cmd : "<null>", inherit, flags, env == nullptr,
                      dir == nullptr, *si });
    return FALSE;
}

TEST(StartProcess, BuildsTheCommandLine)
{
    createProcessHook = recordProcess;
    struct Case { const char* program; const char* args; const char* line; };
    const Case cases[] = {
        { nullptr, "notepad.exe readme.txt", "notepad.exe readme.txt" },
        { "", "notepad.exe readme.txt", "notepad.exe readme.txt" },
        { "X", "Y", "X Y" },
        { "C:\\Games\\aerovale.exe", "-demo", "C:\\Games\\aerovale.exe -demo" },
        { "X", "", "X " },
        // A blank in the program path: quoted, so the whole path is the program.
        { "C:\\Games\\Aerovale Demo\\aerovale.exe", "-demo", "\"C:\\Games\\Aerovale Demo\\aerovale.exe\" -demo" },
        { "\"C:\\a b\\p.exe\"", "x", "\"C:\\a b\\p.exe\" x" },
    };
    for (const Case& c : cases) {
        calls.clear();
        utilStartProcess(c.program, c.args, 1);  // a failed start returns at once
        ASSERT_EQ(calls.size(), 1u);
        const Call& k = calls[0];
        EXPECT_EQ(k.commandLine, c.line);
        EXPECT_EQ(k.application, "<null>");
        EXPECT_FALSE(k.inherit);
        EXPECT_EQ(k.flags, 0u);
        EXPECT_TRUE(k.environmentNull && k.directoryNull);
        STARTUPINFOA zero;
        memset(&zero, 0, sizeof zero);
        zero.cb = sizeof zero;
        EXPECT_EQ(memcmp(&k.si, &zero, sizeof zero), 0);
    }
    resetWinUtilHooks();
    EXPECT_EQ(createProcessHook, (CreateProcessHook) CreateProcessA);
}

// ---- Real processes ----

TEST(StartProcess, WaitingReturnsAfterTheProgramEnded)
{
    std::string d = runDir("waits");
    utilStartProcess(helper("wuchild.exe").c_str(), (d + " run one two").c_str(), 1);
    // The helper writes "ended" as its last act, a moment after going idle.
    EXPECT_EQ(readFile(d + "\\ended"), "one\ntwo\n");
}

TEST(StartProcess, WithoutWaitingReturnsWhileTheProgramRuns)
{
    std::string d = runDir("nowait");
    utilStartProcess(helper("wuchild.exe").c_str(), (d + " hold").c_str(), 0);
    // The helper cannot end before "go" exists, which only this test writes.
    EXPECT_FALSE(exists(d + "\\ended"));
    ASSERT_TRUE(awaitFile(d + "\\started"));
    EXPECT_FALSE(exists(d + "\\ended"));
    writeFile(d + "\\go", "");
    EXPECT_TRUE(awaitFile(d + "\\ended"));
}

TEST(StartProcess, ProgramWithoutMessageQueueIsNotWaitedFor)
{
    // Waiting applies only to programs that reach their input-idle state.
    std::string d = runDir("console");
    utilStartProcess(helper("wuchildcon.exe").c_str(), (d + " hold").c_str(), 1);
    EXPECT_FALSE(exists(d + "\\ended"));
    writeFile(d + "\\go", "");
    EXPECT_TRUE(awaitFile(d + "\\ended"));
}

TEST(StartProcess, ProgramPathWithBlankStartsThatProgram)
{
    std::string d = runDir("blank");
    std::string dir = d + "\\Aerovale Demo";
    CreateDirectoryA(dir.c_str(), NULL);
    std::string prog = dir + "\\wuchild.exe";
    ASSERT_TRUE(CopyFileA(helper("wuchild.exe").c_str(), prog.c_str(), FALSE));
    // The program that the unquoted path's first word would name.
    ASSERT_TRUE(CopyFileA(helper("wuchild.exe").c_str(), (d + "\\Aerovale.exe").c_str(), FALSE));
    utilStartProcess(prog.c_str(), (d + " run arg").c_str(), 1);
    EXPECT_EQ(readFile(d + "\\ended"), "arg\n");
}

TEST(StartProcess, MissingProgramIsSilent)
{
    BoxRecorder rec;
    std::string d = runDir("missing");
    utilStartProcess((d + "\\nothere.exe").c_str(), "x", 1);
    utilStartProcess(nullptr, nullptr, 0);
    EXPECT_EQ(rec.count(), 0u);
}
