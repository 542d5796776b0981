// Unattended runs of the real setup.exe, started from a copy of the demo CD
// on the prefix's CD-ROM drive: an installation and its removal (files,
// registry and shortcuts, then nothing left), each kind of refusal with its
// status and log line and nothing written, a copy that fails; the
// diagnosis against the root-server simulator (its report, log and exit
// status when every test passed, when Receive failed, and when its words
// are bad). The words themselves, and the free-space refusal, in process.
// Ports 47730-47739.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

#include "setup/Install.h"
#include "setup/InstallPage.h"
#include "o/messageBox.h"
#include "setup/unattended.h"
#include "tests/setup/diagrun.h"
#include "tests/setup/installFixtures.h"

using namespace diagtest;

namespace {

// The folder on drive D: that serves as the CD. SetUpTestSuite fills it and runSetup starts the
// setup.exe in it. The drive matters: the same tree copied to C:\avsilent\InPlace is refused a
// dest= word.
const char kCD[] = "D:\\aerovale-silent";

// Runs a command line; its exit status, or 999 when it did not end within
// the limit (it is then ended).
DWORD runProgram(const std::string& command, DWORD limitMs = 120000)
{
    // CreateProcessA takes the command line through a non-const pointer, so the text goes into a
    // writable buffer. Copying the range leaves out the terminating zero, which is therefore added
    // by hand.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // With a null application name Windows takes the program from the first word of the command
    // line, so a path with spaces must arrive here in quotes. The null environment block lets the
    // child inherit this process's variables, on which the DirectX test relies.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder().c_str(), &si, &pi)) {
        // ADD_FAILURE marks the test as failed but does not leave the function. The caller goes on
        // with 999, which none of the expected statuses (0 to 4) equals.
        ADD_FAILURE() << "cannot start " << command;
        return 999;
    }
    // The thread handle serves no further purpose; the process handle stays open for the wait and
    // the exit status.
    CloseHandle(pi.hThread);
    DWORD status = 999;
    if (WaitForSingleObject(pi.hProcess, limitMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << command << " did not end";
        // TerminateProcess only requests the end, so a short wait follows; files of a program that
        // is still ending could not be deleted by the clean-up. The status stays 999, since this
        // branch does not read it.
        TerminateProcess(pi.hProcess, 999);
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        // Read only after the wait has succeeded: a process that still runs would report
        // STILL_ACTIVE (259) as if it were its status.
        GetExitCodeProcess(pi.hProcess, &status);
    }
    CloseHandle(pi.hProcess);
    return status;
}

// Runs the CD's setup.exe with `arguments`.
DWORD runSetup(const std::string& arguments)
{
    // The arguments are appended as they stand, so callers put their own quotes around values with
    // spaces, as in dest="C:\avsilent\diagnose german\Aerovale".
    return runProgram("\"" + std::string(kCD) + "\\setup.exe\" " + arguments);
}

// The log's lines without their time of day (continuation lines keep their
// indentation).
std::vector<std::string> logLines(const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& l : linesOf(readFile(path))) {
        // The stamp takes nine characters, so "12:34:56 Copying files" becomes "Copying files".
        // The size test comes first because it guards the indexes up to 8; only the two colons and
        // the blank are looked at, not the digits.
        if (l.size() >= 9 && l[2] == ':' && l[5] == ':' && l[8] == ' ') out.push_back(l.substr(9));
        else out.push_back(l);
    }
    return out;
}

// Compares whole lines, so text before or after the expected words makes it fail. Use it where the
// complete line is known, and hasLineStarting where the rest of the line may vary.
bool hasLine(const std::vector<std::string>& all, const std::string& line)
{
    for (const std::string& l : all)
        if (l == line) return true;
    return false;
}

// A line shorter than `start` does not match, because compare() then works on fewer characters. An
// empty `start` would match the first line there is.
bool hasLineStarting(const std::vector<std::string>& all, const std::string& start)
{
    for (const std::string& l : all)
        if (l.compare(0, start.size(), start) == 0) return true;
    return false;
}

// Puts the log into failure messages, and gives the DirectX test one text to search when the
// expected words need not begin a line.
std::string joined(const std::vector<std::string>& all)
{
    std::string s;
    for (const std::string& l : all) s += l + "\n";
    return s;
}

// The key and, after the #, the value in which an installation records its folder. The tests of
// failed and refused runs expect "<missing>" here.
const char kProduct[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2#InstallDir";

// The CD is built once for the suite, while folders and registry entries are cleared around each
// test. A test that changes the CD must therefore restore it itself, as AFailedCopyLeavesNothing
// does.
class Unattended : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A run that was broken off may have left its tree behind; without this its files would
        // mix with the new copy.
        removeTree(kCD);
        copyTree(buildPath("demo-cd"), kCD);
        // The diagnostics talk to the simulator of this test.
        std::string config = readFile(std::string(kCD) + "\\d\\setup.cfg");
        // Each pair is an exact line part of the configuration and its replacement. The two remote
        // ports become 47730, where the tests start their simulator, and the local range 4100-4102
        // shrinks to the single port 47731.
        for (auto [from, to] : {std::pair<std::string, std::string>{"diagTCPXmitPort = 4000", "diagTCPXmitPort = 47730"},
                                {"diagTCPRecvRemotePort = 4000", "diagTCPRecvRemotePort = 47730"},
                                {"diagTCPRecvLocalPort = 4100-4102", "diagTCPRecvLocalPort = 47731"}}) {
            // The assertion ends the set-up when the configuration is worded differently.
            // Otherwise setup would quietly keep its old port and the diagnosis tests would fail
            // far from the cause.
            size_t at = config.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            config.replace(at, from.size(), to);
        }
        // Written once, after the three replacements, so a failed assertion above leaves the file
        // on the CD as it was copied.
        writeFile(std::string(kCD) + "\\d\\setup.cfg", config);
    }
    static void TearDownTestSuite() { removeTree(kCD); }

    // Runs before each test, so that leftovers of a broken-off run decide nothing. The paths in
    // `log` and `report` are built from `folder`, which has to be set first and ends with a
    // backslash.
    void SetUp() override
    {
        folder = workingFolder() + "\\unattended\\";
        removeTree(folder);
        makeDirs(folder);
        log = folder + "setup.log";
        report = folder + "report.txt";
        removeTree("C:\\avsilent");
        removeTree(programsFolder() + "\\AV Silent Test");
        // A recorded installation would change the outcome: a plain silent run refuses to install
        // over one, with status 1.
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
    }
    void TearDown() override
    {
        // The temporary copy and its libraries would wait for a restart of
        // the prefix; other programs must not find the libraries there.
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        // The results of DeleteFileA are ignored, since a test that removed nothing has none of
        // these files to delete.
        for (const char* f : {"~~~t~.exe", "avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"})
            DeleteFileA((std::string(windows) + "\\" + f).c_str());
        removeTree("C:\\avsilent");
        removeTree(programsFolder() + "\\AV Silent Test");
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
    }

    // `log` and `report` are full paths that the tests pass to setup.exe in quotes. Several runs
    // within one test use the same log path, so a test reads the log before it starts the next
    // run.
    std::string folder, log, report;
};

// One chain of runs in which each step needs the state left by the one before: install, remove
// from the CD, refuse a second removal, install without a group, refuse to install over it, and
// remove through the installed setup.exe.
TEST_F(Unattended, InstallationAndRemovalWithoutAWindow)
{
    // Mode and language words inside a value choose nothing.
    const std::string dest = "C:\\avsilent\\diagnose german\\Aerovale";
    const std::string group = programsFolder() + "\\AV Silent Test";
    EXPECT_EQ(0u, runSetup("silent dest=\"" + dest + "\" group=\"AV Silent Test\" size=max log=\"" + log + "\""));
    std::vector<std::string> l = logLines(log);
    // Each element is spelled as a std::string because a braced list in a range-for must have one
    // element type; mixing in plain literals would not compile.
    for (const std::string& line :
         {"Installing to " + dest + "; start menu folder: AV Silent Test; size: maximal.", std::string("Copying files"),
          std::string("Setting up uninstall"), std::string("DirectX: skip"),
          std::string("The game has installed successfully."), std::string("Setup ends with exit status 0.")})
        EXPECT_TRUE(hasLine(l, line)) << line << " in\n" << joined(l);
    for (const char* f : {"setup.exe", "aerovale.exe", "aerovale.kpak", "extras.kpak", "readme.txt", "d\\setup.cfg",
                          "d\\options.cfg", "hd.aerovale.quorvex.vantorix", "d\\lang.english"})
        EXPECT_TRUE(exists(dest + "\\" + f)) << f;
    EXPECT_EQ(regString(regPathInstallDir), dest);
    EXPECT_EQ(regString(regPathInstallGroup), "AV Silent Test");
    // The program path is in quotes because it contains a blank ("diagnose german"). Without them
    // the command would break off at C:\avsilent\diagnose.
    EXPECT_EQ(regString(regPathUninstallString), "\"" + dest + "\\setup.exe\" uninstall");
    for (const char* link : {"Aerovale.lnk", "Readme.lnk", "Uninstall Aerovale.lnk", "Aerovale Home Page.url"})
        EXPECT_TRUE(exists(group + "\\" + link)) << link;

    // The removal from the CD waits for the temporary copy and has its
    // result.
    EXPECT_EQ(0u, runSetup("uninstall silent log=\"" + log + "\""));
    l = logLines(log);
    // Two status lines are expected: one for the temporary copy and one for the process started
    // from the CD, which passes that result on as its own status.
    for (const std::string& line : {"Removing Aerovale from " + dest + ".", std::string("Answered: Yes"),
                                    std::string("The temporary copy ends with exit status 0."),
                                    std::string("Setup ends with exit status 0.")})
        EXPECT_TRUE(hasLine(l, line)) << line << " in\n" << joined(l);
    EXPECT_TRUE(hasLineStarting(l, "Aerovale Uninstall: Aerovale has been removed")) << joined(l);
    EXPECT_FALSE(exists(dest));
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");

    // Nothing is installed any more: a second removal is refused.
    EXPECT_EQ(1u, runSetup("uninstall silent log=\"" + log + "\""));
    EXPECT_TRUE(hasLine(logLines(log), "No installation of Aerovale is recorded on this computer. Nothing was removed."))
        << readFile(log);

    // The uninstall entry's own program lies in the folder it removes: it
    // hands over to the temporary copy and ends with 4; the copy's result
    // follows in the log.
    EXPECT_EQ(0u, runSetup("silent nogroup dest=\"" + dest + "\" log=\"" + log + "\""));
    // With nogroup no start menu folder is recorded, so a later removal has no folder name to work
    // with.
    EXPECT_EQ(regString(regPathInstallGroup), "<missing>");
    // silent alone does not install over an installation.
    EXPECT_EQ(1u, runSetup("silent log=\"" + log + "\""));
    EXPECT_TRUE(hasLineStarting(logLines(log), "Aerovale is already installed in " + dest + ".")) << readFile(log);
    EXPECT_EQ(4u, runProgram("\"" + dest + "\\setup.exe\" uninstall silent log=\"" + log + "\""));
    // Status 4 comes back while the copy is still at work, so the log is polled for up to 30
    // seconds (300 times 100 ms). Running out of time is no failure here; the checks below report
    // it with the log's text.
    for (int i = 0; i < 300 && !hasLine(logLines(log), "The temporary copy ends with exit status 0."); i++) Sleep(100);
    l = logLines(log);
    EXPECT_TRUE(hasLineStarting(l, "Setup runs from the folder that it removes")) << joined(l);
    EXPECT_TRUE(hasLine(l, "The temporary copy ends with exit status 0.")) << joined(l);
    // Allows another 5 seconds (50 times 100 ms) for the folder to disappear, and stops as soon as
    // it has.
    for (int i = 0; i < 50 && exists(dest); i++) Sleep(100);
    EXPECT_FALSE(exists(dest));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
}

TEST_F(Unattended, AFailedCopyLeavesNothing)
{
    // A file of the copy list is missing from the CD.
    const std::string kpak = std::string(kCD) + "\\aerovale.kpak";
    // An assertion, because with the file still in place the installation would succeed and leave
    // the rest of the test without meaning.
    ASSERT_TRUE(DeleteFileA(kpak.c_str()));
    const std::string dest = "C:\\avsilent\\Failed";
    DWORD status = runSetup("silent dest=\"" + dest + "\" group=\"AV Silent Test\" log=\"" + log + "\"");
    // The file goes back right after the run and before any check, since the later tests of the
    // suite install from the same CD.
    CopyFileA(buildPath("demo-cd\\aerovale.kpak").c_str(), kpak.c_str(), FALSE);
    std::vector<std::string> l = logLines(log);
    // Status 2 stands for an installation that began and failed, as against 1 for one that was
    // refused at the start.
    EXPECT_EQ(2u, status) << joined(l);
    EXPECT_TRUE(hasLineStarting(l, "Install Error: Setup could not copy " + kpak)) << joined(l);
    EXPECT_TRUE(hasLine(l, "The installation failed.")) << joined(l);
    EXPECT_TRUE(hasLine(l, "Aerovale was not installed; nothing was left on your disk.")) << joined(l);
    EXPECT_TRUE(hasLine(l, "Setup ends with exit status 2.")) << joined(l);
    // The failed run has to take back its own work: the destination, the start menu folder and
    // both registry entries are checked one by one.
    EXPECT_FALSE(exists(dest));
    EXPECT_FALSE(exists(programsFolder() + "\\AV Silent Test"));
    EXPECT_EQ(regString(kProduct), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
}

// Replaces the system's free-space query whatever the drive. It reports 100 clusters of 8 sectors
// of 512 bytes, which is 409600 bytes free, far below the 31457280 that the maximal size needs.
BOOL WINAPI littleSpace(LPCSTR, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                        LPDWORD totalClusters)
{
    *sectorsPerCluster = 8;
    *bytesPerSector = 512;
    *freeClusters = 100;
    *totalClusters = 100000;
    // Success, so that the caller works with the figures above instead of treating the query as
    // failed.
    return TRUE;
}

// Runs in this process, as the hook could not reach a separate setup.exe. It does not use the
// fixture, so it clears its destination and resets its hooks itself.
TEST(UnattendedInstall, TooLittleFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    cdSource("silentspace", "MakeDir0 = d\r\nCopyFile0 = a.txt\r\n", {{"a.txt", "a"}});
    const std::string log = workingFolder() + "\\space.log";
    const std::string dest = "C:\\avsilent\\Space";
    removeTree(dest);
    ASSERT_EQ(1, openUnattendedLog(log.c_str(), 0, nullptr, 0));
    // The words live in a global structure. Clearing it first leaves every choice not set below at
    // zero; the lines after it describe a silent installation with a destination, no group and the
    // maximal size.
    memset(&unattendedWords, 0, sizeof unattendedWords);
    unattendedWords.silent = 1;
    unattendedWords.mode = UNATTENDED_INSTALL;
    unattendedWords.hasDest = 1;
    strcpy(unattendedWords.dest, dest.c_str());
    unattendedWords.noGroup = 1;
    unattendedWords.size = SILENT_SIZE_MAX;
    diskFreeSpaceHook = littleSpace;
    EXPECT_EQ(SILENT_REFUSED, runUnattendedInstallation(nullptr));
    closeUnattendedLog();
    // Both hooks are global to this test program. Left in place, they would give later tests a
    // nearly full disk or answer their message boxes.
    resetMessageBoxHook();
    resetInstallHooks();
    std::vector<std::string> l = logLines(log);
    EXPECT_TRUE(hasLine(l, "Install Error: Maximal install requires 31457280 bytes of free disk space.")) << joined(l);
    EXPECT_FALSE(exists(dest));
}

// directx=install runs the CD's DirectX setup: a restart that it asks for
// is status 3; one that fails is logged and the game is installed.
TEST_F(Unattended, DirectXAnswersAndTheRestartStatus)
{
    // `result` is the code handed to the CD's DirectX setup: 1 leads to the restart status 3, and
    // -3 to a logged error with status 0. The game counts as installed in both cases.
    struct Case {
        const char* result;
        DWORD status;
        const char* line;
    } cases[] = {
        {"1", 3, "Due to Microsoft's DirectX, you will need to reboot before playing the game."},
        {"-3", 0, "Install Error: Failed to setup DirectX; error code -3"},
    };
    const std::string dest = "C:\\avsilent\\DirectX";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The child process inherits the variable. It is removed again right after the run, so
        // that the removal below and later tests do not see it.
        SetEnvironmentVariableA("AV_DSETUP_RESULT", c.result);
        DWORD status = runSetup("silent nogroup directx=install dest=\"" + dest + "\" log=\"" + log + "\"");
        SetEnvironmentVariableA("AV_DSETUP_RESULT", nullptr);
        std::vector<std::string> l = logLines(log);
        EXPECT_EQ(c.status, status) << joined(l);
        EXPECT_TRUE(hasLine(l, "DirectX: install")) << joined(l);
        EXPECT_TRUE(hasLine(l, "Installing DirectX")) << joined(l);
        // Searched in the joined log instead of line by line, so the expected words may stand
        // anywhere in a line.
        EXPECT_NE(joined(l).find(c.line), std::string::npos) << joined(l);
        EXPECT_EQ(regString(regPathInstallDir), dest);
        // Without this removal the second case would be refused, because silent alone does not
        // install over an existing installation.
        EXPECT_EQ(0u, runSetup("uninstall silent log=\"" + log + "\""));
        EXPECT_FALSE(exists(dest));
    }
}

// Every run here must end before its first write. That is checked through the log, the folders,
// the registry, and files and values that belong to someone else.
TEST_F(Unattended, EveryRefusalComesBeforeAnythingIsWritten)
{
    // An old edition that start-up would clean up: a refused run leaves it.
    utilCreateRegKey(regPathGameRoot);
    utilSetRegString(regPathGameInstallDir, "C:\\avsilent\\Old");
    makeDirs("C:\\avsilent\\Foreign\\AerovaleDemo2");
    // The file makes Foreign a folder in use. The refusal then names AerovaleDemo2 below it, so
    // that folder is given a foreign file as well.
    writeFile("C:\\avsilent\\Foreign\\notes.txt", "the user's");
    writeFile("C:\\avsilent\\Foreign\\AerovaleDemo2\\other.txt", "another program's");
    struct Case {
        std::string words;
        std::string line;  // the start of the refusal's log line
    } cases[] = {
        {"dest=D:\\avsilent\\Aerovale", "Install Error: The destination D:\\avsilent\\Aerovale is on a CD-ROM."},
        {"dest=avsilent", "Install Error: The destination \"avsilent\" is not a complete path."},
        {"dest=C:\\avsilent\\Foreign", "Install Error: The folder C:\\avsilent\\Foreign\\AerovaleDemo2 already holds files"},
        {"dest=C:\\avsilent\\Plain \"group=..\\Outside\"",
         "Install Error: The start menu folder \"..\\Outside\" is not a plain folder name."},
        {"dest=C:\\avsilent\\Plain size=huge", "The word size=huge is not size=min or size=max."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        DWORD status = runSetup("silent " + c.words + " log=\"" + log + "\"");
        std::vector<std::string> l = logLines(log);
        EXPECT_EQ(1u, status) << joined(l);
        EXPECT_TRUE(hasLineStarting(l, c.line)) << joined(l);
        EXPECT_TRUE(hasLine(l, "Setup ends with exit status 1.")) << joined(l);
        EXPECT_FALSE(hasLine(l, "Creating directories")) << joined(l);
        // The suite can write to D: in this set-up, since it puts its CD there, so a missed
        // refusal of the CD-ROM destination would really leave a folder behind.
        EXPECT_FALSE(exists("D:\\avsilent"));
        EXPECT_FALSE(exists("C:\\avsilent\\Plain"));
        EXPECT_EQ(regString(kProduct), "<missing>");
        EXPECT_EQ(regString(regPathUninstallString), "<missing>");
    }
    // A copy that does not lie on a CD stays where it is: no destination.
    copyTree(kCD, "C:\\avsilent\\InPlace");
    // The path has no blanks and can go without quotes. The run is refused with status 1 because
    // of its dest= word alone; the copy itself is complete.
    EXPECT_EQ(1u, runProgram("C:\\avsilent\\InPlace\\setup.exe silent dest=C:\\avsilent\\Plain log=\"" + log + "\""));
    EXPECT_TRUE(hasLine(logLines(log), "This copy of Aerovale stays where it is (C:\\avsilent\\InPlace\\): dest= cannot "
                                       "be used."))
        << readFile(log);
    EXPECT_FALSE(exists("C:\\avsilent\\Plain"));
    EXPECT_EQ(regString(kProduct), "<missing>");

    // Checked after the last of the refused runs, so a clean-up by one of them would show here.
    EXPECT_EQ(regString(regPathGameInstallDir), "C:\\avsilent\\Old");
    // Neither SetUp nor TearDown deletes this key, so the test removes what it created.
    utilDeleteRegKey(regPathGameRoot);

    // The user's folder is as it was.
    EXPECT_EQ(readFile("C:\\avsilent\\Foreign\\notes.txt"), "the user's");
    EXPECT_EQ(readFile("C:\\avsilent\\Foreign\\AerovaleDemo2\\other.txt"), "another program's");
    EXPECT_FALSE(exists("C:\\avsilent\\Foreign\\AerovaleDemo2\\setup.exe"));
}

TEST_F(Unattended, DiagnosisWritesTheReportAndSaysWhatHappened)
{
    {
        // The simulator lives as long as this block. It has to be gone before the second block
        // starts another one on the same port, 47730.
        RootSimOptions o;
        o.ports.push_back(47730);
        Server server(o);
        EXPECT_EQ(0u, runSetup("diagnose silent report=\"" + report + "\" log=\"" + log + "\""));
    }
    std::vector<std::string> r = linesOf(readFile(report));
    // An assertion, because r[0] is read next and a missing report would leave too few lines.
    ASSERT_GT(r.size(), 20u) << readFile(report);
    EXPECT_EQ(r[0], "Aerovale Setup: diagnostics report");
    EXPECT_TRUE(hasLine(r, "Result string: \"Bp0 Ep0 Fp0 Hp0 Ip0 \""));
    EXPECT_TRUE(hasLine(r, "System Information"));
    std::vector<std::string> l = logLines(log);
    for (const std::string& expected :
         {std::string("Running the network diagnostics."), std::string("Details for Receive test: Passed"),
          std::string("Result string: \"Bp0 Ep0 Fp0 Hp0 Ip0 \""), "The report was saved to " + report + ".",
          std::string("Setup ends with exit status 0.")})
        EXPECT_TRUE(hasLine(l, expected)) << expected << " in\n" << joined(l);
    // Starts at -1, a value setup is not expected to store, so a failed read cannot pass for 0 (a
    // test failed) or 1 (all passed).
    int summary = -1;
    EXPECT_TRUE(utilGetRegValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2#DiagResults",
                                &summary, sizeof summary));
    EXPECT_EQ(1, summary);

    // The call-back's probe gets a wrong code: Receive fails, status 1; in
    // a German run the log and the report are German.
    {
        RootSimOptions o;
        o.ports.push_back(47730);
        o.verify = rsWRONG_CODE;
        Server server(o);
        EXPECT_EQ(1u, runSetup("german diagnose silent report=\"" + report + "\" log=\"" + log + "\""));
    }
    r = linesOf(readFile(report));
    ASSERT_GT(r.size(), 20u) << readFile(report);
    EXPECT_EQ(r[0], "Aerovale-Setup: Diagnosebericht");
    // Compared with the first run only the last entry changes, from Ip0 to If12, in step with the
    // failed Receive test.
    EXPECT_TRUE(hasLine(r, "Ergebniszeichenfolge: \"Bp0 Ep0 Fp0 Hp0 If12 \"")) << readFile(report);
    l = logLines(log);
    // \xE4 is the letter a with two dots in the Windows code page 1252. The escape ends before the
    // "u" because that is no hexadecimal digit.
    EXPECT_TRUE(hasLine(l, "Die Netzwerkdiagnose l\xE4uft.")) << joined(l);
    EXPECT_TRUE(hasLine(l, "Das Setup endet mit dem Exit-Status 1.")) << joined(l);
    EXPECT_TRUE(utilGetRegValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2#DiagResults",
                                &summary, sizeof summary));
    EXPECT_EQ(0, summary);
}

TEST_F(Unattended, ADiagnosisWithBadWordsDoesNotRun)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The backslash is added only when the temporary path lacks one, so both "C:\temp" and
    // "C:\temp\" lead to C:\temp\AerovaleSetup.log.
    const std::string defaultLog = std::string(temp) + (temp[strlen(temp) - 1] == '\\' ? "" : "\\") + "AerovaleSetup.log";
    // `logFile` says where the line must appear. It is the default log when log= is missing, and
    // also when log= names a file that cannot be used, since the complaint has to go somewhere.
    struct Case {
        std::string arguments;
        std::string logFile;
        std::string line;
    } cases[] = {
        {"diagnose silent log=\"" + log + "\"", log, "An unattended diagnosis needs report=\"FILE\" for its report."},
        {"diagnose silent report=\"" + folder + "missing\\report.txt\" log=\"" + log + "\"", log,
         "The report file cannot be used: The folder " + folder + "missing\\ does not exist."},
        {"diagnose silent frobnicate report=\"" + report + "\" log=\"" + log + "\"", log,
         "Setup does not know the word frobnicate."},
        {"diagnose silent report=\"" + report + "\"", defaultLog, "Result string: \"Bp0 Ep0 Fp0 Hf3 "},
        {"diagnose silent report=\"" + report + "\" log=\"" + folder + "missing\\setup.log\"", defaultLog,
         "The log file cannot be used: The folder " + folder + "missing\\ does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Log and report are deleted before each case, so a line or a report from an earlier case
        // cannot satisfy the checks.
        DeleteFileA(c.logFile.c_str());
        DeleteFileA(report.c_str());
        DWORD status = runSetup(c.arguments);
        std::vector<std::string> l = logLines(c.logFile);
        EXPECT_TRUE(hasLineStarting(l, c.line)) << joined(l);
        // Picks out the one case whose words are good. That diagnosis really runs, so it ends with
        // the status of failed tests and not with that of bad words.
        if (c.line.compare(0, 7, "Result ") == 0) {
            // Without log= the default log: this run found no server and
            // wrote its report (Transmit and Receive failed).
            EXPECT_EQ(1u, status);
            EXPECT_NE(readFile(report), "<missing>");
            continue;
        }
        // Bad words give 2 here, although a refused installation gives 1: in a diagnosis 1 already
        // means that it ran and a test failed.
        EXPECT_EQ(2u, status);
        EXPECT_TRUE(hasLine(l, "Setup ends with exit status 2.")) << joined(l);
        EXPECT_FALSE(hasLine(l, "Running the network diagnostics.")) << joined(l);
        EXPECT_EQ(readFile(report), "<missing>");
    }
}

// The words as the command line gives them: the mode, the choices, and a
// clear error for every word that is bad.
TEST(UnattendedWords, ModesChoicesAndBadWords)
{
    // 300 letters after the drive exceed MAX_PATH (260), so the value cannot be held as a path and
    // must be refused, not cut short.
    std::string longPath = "dest=C:\\" + std::string(300, 'x');
    // `mode` is compared in the failing cases too: {"install", "dest=C:\Games"} is refused and
    // still yields UNATTENDED_INSTALL.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        UnattendedMode mode;
        std::string error;  // the start of the error text
    } cases[] = {
        {{"silent"}, true, UNATTENDED_NONE, ""},
        {{"/silent", "install"}, true, UNATTENDED_INSTALL, ""},
        {{"uninstall", "silent"}, true, UNATTENDED_UNINSTALL, ""},
        {{"install", "diagnose", "silent"}, true, UNATTENDED_DIAGNOSE, ""},
        // A value is a path or a name, never a mode word.
        {{"silent", "dest=C:\\uninstall\\diagnose", "group=german"}, true, UNATTENDED_NONE, ""},
        {{"silent", "frobnicate"}, false, UNATTENDED_NONE, "Setup does not know the word frobnicate."},
        {{"silent", "size=medium"}, false, UNATTENDED_NONE, "The word size=medium is not size=min or size=max."},
        {{"silent", "directx=maybe"}, false, UNATTENDED_NONE, "The word directx=maybe is not directx=skip"},
        {{"silent", "group=Games", "nogroup"}, false, UNATTENDED_NONE, "The words group=Games and nogroup contradict"},
        {{"silent", longPath}, false, UNATTENDED_NONE, "The destination of dest=C:\\xxx"},
        {{"silent", "log="}, false, UNATTENDED_NONE, "The word log= names no usable log file."},
        {{"silent", "debug"}, false, UNATTENDED_NONE, "The word debug has no unattended run."},
        // Without silent the wizard runs; the words of an unattended run
        // would be ignored there, so they are refused.
        {{"install", "dest=C:\\Games"}, false, UNATTENDED_INSTALL, "The word dest=C:\\Games is only used together with silent."},
        {{"english", "hd=\"C:\\Games"}, true, UNATTENDED_NONE, ""},
    };
    for (const Case& c : cases) {
        // The list is laid out as main() receives it, with the program name first. The pointers
        // refer into c.args, which outlives the call.
        std::vector<char*> argv = {(char*)"setup.exe"};
        std::string shown;
        for (const std::string& a : c.args) {
            argv.push_back((char*)a.c_str());
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        UnattendedWords words;
        EXPECT_EQ(c.ok ? 1 : 0, readUnattendedWords((int)argv.size(), argv.data(), words));
        EXPECT_EQ(c.mode, words.mode);
        char error[1400];
        unattendedWordError(words, error, sizeof error);
        // Compares only as many characters as the case gives. An empty expectation would thus
        // match any text, which is why the good cases are checked once more for an empty error.
        EXPECT_EQ(std::string(error).compare(0, c.error.size(), c.error), 0) << error;
        if (c.ok) {
            EXPECT_STREQ(error, "");
        }
    }
    UnattendedWords words;
    std::vector<char*> argv = {(char*)"setup.exe", (char*)"silent", (char*)"dest=C:\\Games\\Aerovale",
                               (char*)"group=Aerovale Demo2", (char*)"size=max", (char*)"directx=install"};
    ASSERT_EQ(1, readUnattendedWords((int)argv.size(), argv.data(), words));
    EXPECT_STREQ(words.dest, "C:\\Games\\Aerovale");
    EXPECT_STREQ(words.group, "Aerovale Demo2");
    EXPECT_EQ(SILENT_SIZE_MAX, words.size);
    EXPECT_EQ(1, words.installDirectX);
    char defaultLog[MAX_PATH];
    ASSERT_EQ(1, defaultLogPath(defaultLog, sizeof defaultLog));
    // Without a log= word the reader itself fills in the default path, so the code that opens the
    // log finds a name in either case.
    EXPECT_STREQ(words.log, defaultLog);
}

// Checks how the button is worked out from the flags. MB_DEFBUTTON2 on a Yes/No box gives No, no
// such flag gives the first button, and MB_DEFBUTTON3 on a box with just OK falls back to OK.
TEST(UnattendedWords, ABoxIsAnsweredWithItsDefaultButton)
{
    struct Case {
        UINT flags;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    // The flags are printed in hexadecimal on failure, because they are combined from separate bit
    // groups.
    for (const Case& c : cases) EXPECT_EQ(c.answer, defaultButtonOf(c.flags)) << std::hex << c.flags;
}

}  // namespace
