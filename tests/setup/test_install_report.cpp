// The installation engine run without any window: what it shows, tells and
// asks reaches a recording report, in order, for a completed installation,
// one that fails and is rolled back, a refused destination and a stop
// between the pieces of the copy.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "setup/CopyProgress.h"
#include "setup/Install.h"
#include "setup/InstallReport.h"
#include "tests/setup/installFixtures.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

namespace {

// The fixture deletes this whole tree before and after each test, so it must never name a folder
// that anything else needs.
const char kDest[] = "C:\\avtest\\Aerovale Report";

// Holds its own copies of the strings, so a message can still be checked after the engine's
// buffers are gone.
struct Told {
    std::string text, caption;
    unsigned flags;
};

class RecordingReport : public InstallReport {
public:
    std::vector<std::string> statuses;
    std::vector<int> positions;
    // finals and completed grow together in finalText: the same index in both describes one final
    // text.
    std::vector<std::string> finals;
    std::vector<int> completed;
    std::vector<Told> told;
    // Handed back unchanged by askDirectX. A test that wants another answer sets it before calling
    // install().
    int directXAnswer = 0;
    int directXAsked = 0;
    int pieces = 0;
    bool stopAtFirstPiece = false;

    void status(const char* text) override { statuses.push_back(text); }
    void progress(int percent) override { positions.push_back(percent); }
    void finalText(const char* text, int done) override
    {
        finals.push_back(text);
        completed.push_back(done);
    }
    int askDirectX() override
    {
        directXAsked++;
        return directXAnswer;
    }
    int tell(const char* text, const char* caption, unsigned flags) override
    {
        told.push_back({text, caption, flags});
        return IDOK;
    }
    // Runs in the middle of the copy, so the stop is requested while a file is still under way.
    // The piece is counted first, so a stopped copy has a count too.
    void betweenPieces() override
    {
        pieces++;
        if (stopAtFirstPiece) copyRequestStop();
    }

    // Matches by prefix, so a status may go on after the given text. A status shorter than start
    // never matches; an empty start matches any status.
    bool sawStatus(const std::string& start) const
    {
        for (const std::string& s : statuses)
            if (s.compare(0, start.size(), start) == 0) return true;
        return false;
    }
};

// count carries the address of the caller's int. Returning TRUE keeps the enumeration going; FALSE
// would end the count at the first window.
BOOL CALLBACK countWindow(HWND, LPARAM count)
{
    ++*(int*)count;
    return TRUE;
}

// Windows this thread owns: the engine must make none.
int threadWindows()
{
    // The enumeration covers top-level windows of the calling thread only, so it must run on the
    // thread that ran the installation.
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), countWindow, (LPARAM)&count);
    return count;
}

class WindowlessInstall : public ::testing::Test {
protected:
    RecordingReport report;

    static void SetUpTestSuite()
    {
        utilInit();
        loadShell();
    }

    void SetUp() override
    {
        // The hook is global, so each test points it at the real Windows call again, whatever ran
        // earlier.
        diskFreeSpaceHook = GetDiskFreeSpaceA;
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        removeTree(kDest);
        // These globals outlive a test. Left at 1, installedState would break the check for 0
        // after a failed installation.
        installedState = rebootRequired = 0;
        installedDestDir[0] = installedStartFolder[0] = 0;
    }

    void TearDown() override
    {
        removeTree(kDest);
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        SetEnvironmentVariableA("AV_DSETUP_RESULT", nullptr);
    }

    int install(const char* dest) { return performInstallation(report, heapText(dest), nullptr); }
};

TEST_F(WindowlessInstall, ACompletedInstallationShowsItsStepsAsksForDirectXAndEndsWithItsText)
{
    // readFile answers "<missing>" for an absent file, so an unbuilt DLL stops the test here and
    // not later as a puzzling DirectX failure.
    std::string dll = readFile(buildPath("demo\\dsetup.dll"));
    ASSERT_NE(dll, "<missing>");
    cdSource("report", "MakeDir0 = d\r\nCopyFile0 = readme.txt\r\nCopyFile1 = big.dat\r\n",
             {{"readme.txt", "read me"}, {"big.dat", std::string(3 << 20, 'x')}, {"directX\\dsetup.dll", dll}});
    SetEnvironmentVariableA("AV_DSETUP_RESULT", "0");
    report.directXAnswer = 1;

    ASSERT_EQ(install(kDest), 1);
    EXPECT_EQ(0, threadWindows());
    // The message after << is evaluated only when the expectation fails, and then told has a first
    // element to show.
    EXPECT_TRUE(report.told.empty()) << report.told[0].text;
    EXPECT_TRUE(report.sawStatus("Copying:D:\\avtest\\report\\big.dat"));
    EXPECT_TRUE(report.sawStatus("Installing DirectX"));
    EXPECT_EQ(1, report.directXAsked);
    // The bar only rises, to the end; the 3 MB file is copied in pieces.
    ASSERT_FALSE(report.positions.empty());
    // Equal neighbours pass: 40, 40, 55 is accepted, 40, 39 is not.
    for (size_t i = 1; i < report.positions.size(); i++)
        EXPECT_LE(report.positions[i - 1], report.positions[i]) << "at " << i;
    EXPECT_EQ(100, report.positions.back());
    // A lower bound, since the count runs over every file of the installation, not just big.dat.
    EXPECT_GE(report.pieces, 3);
    ASSERT_EQ(1u, report.finals.size());
    EXPECT_EQ(1, report.completed[0]);
    // Position 0 means the final text starts with this sentence; more may follow it.
    EXPECT_EQ(0u, report.finals[0].find("The game has installed successfully.")) << report.finals[0];
    EXPECT_EQ(1, installedState);
    EXPECT_EQ(readFile(std::string(kDest) + "\\readme.txt"), "read me");
}

TEST_F(WindowlessInstall, FailuresAreToldAndTheRollBackEndsIt)
{
    struct Case {
        const char* name;
        const char* dest;
        const char* config;
        bool stop;            // the report asks the copy to stop at its first piece
        const char* told;     // the one thing told, or null
        bool started;         // the installation started (and was rolled back)
    };
    const Case cases[] = {
        {"a destination on the CD-ROM is refused before anything starts", "D:\\avtest\\target", "MakeDir0 = d\r\n",
         false, "The destination D:\\avtest\\target is on a CD-ROM. You cannot install to a CD-ROM.", false},
        {"a file that cannot be copied", kDest, "MakeDir0 = d\r\nCopyFile0 = readme.txt\r\nCopyFile1 = missing.txt\r\n",
         false,
         "Setup could not copy D:\\avtest\\failing\\missing.txt\nto C:\\avtest\\Aerovale Report\\missing.txt.\n"
         "The installation is not complete.",
         true},
        {"a stop between pieces is no failure to tell", kDest, "MakeDir0 = d\r\nCopyFile0 = readme.txt\r\n", true,
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report drops what the previous case recorded. It also resets stopAtFirstPiece,
        // so the flag has to be set after this line.
        report = RecordingReport();
        report.stopAtFirstPiece = c.stop;
        // Only readme.txt is put on the CD, which is what makes the copy of missing.txt fail in
        // the second case.
        cdSource("failing", c.config, {{"readme.txt", "read me"}});
        removeTree(kDest);

        EXPECT_EQ(0, install(c.dest));
        EXPECT_EQ(0, threadWindows());
        if (c.told) {
            // A failed ASSERT leaves the whole test, so the cases after it do not run.
            ASSERT_EQ(1u, report.told.size());
            EXPECT_EQ(c.told, report.told[0].text);
            EXPECT_EQ("Install Error", report.told[0].caption);
            EXPECT_EQ((unsigned)(MB_OK | MB_ICONERROR), report.told[0].flags);
        } else {
            EXPECT_TRUE(report.told.empty()) << report.told[0].text;
        }
        if (c.started) {
            // The failed copy and the requested stop end alike: one final text, with done at 0.
            ASSERT_EQ(1u, report.finals.size());
            EXPECT_EQ(0, report.completed[0]);
            EXPECT_EQ("Aerovale was not installed; nothing was left on your disk.", report.finals[0]);
        } else {
            // A refusal comes before the first status, so the message box is all the report
            // receives.
            EXPECT_TRUE(report.statuses.empty());
            EXPECT_TRUE(report.finals.empty());
        }
        EXPECT_FALSE(exists(kDest)) << "the failed installation left its folder";
        // SetUp clears the registry and installedState once, not per case, so each case also
        // relies on the one before having left nothing behind.
        EXPECT_EQ(regString(regPathInstallDir), "<missing>");
        EXPECT_EQ(0, installedState);
    }
}

}  // namespace
