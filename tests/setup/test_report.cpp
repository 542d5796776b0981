// The diagnostics report: its text after whole runs against the root-server
// simulator (every test passed; Receive failed), with the analysis entries
// that the result selects or the texts for a result that none explains; the
// checks of a file name to write; and a write that replaces a file whole or
// leaves it as it was. Ports 47720-47729.
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

#include "setup/Analyze.h"
#include "setup/report.h"
#include "setup/shellState.h"
#include "setup/sysinfo.h"
#include "tests/setup/diagrun.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

using namespace diagtest;

namespace {

const char* const kNames[NUM_TESTS] = {"Socket", "Ping", "DNS", "Transmit", "Receive"};

void loadDatabase(const std::string& db)
{
    problems.clear();
    char* text = new char[db.size() + 1];
    memcpy(text, db.data(), db.size() + 1);
    problems.parse(text, (int)db.size());
}

// The lines of a text that ends every line with CR LF; a bare LF or CR
// fails the test.
std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the text does not end with CR LF: " << text.substr(pos);
            break;
        }
        std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare line end in: " << line;
        lines.push_back(line);
        pos = end + 2;
    }
    return lines;
}

// The index of the line that equals `line`, from `from` on; -1 when none.
int find(const std::vector<std::string>& lines, const std::string& line, int from = 0)
{
    for (int i = from; i < (int)lines.size(); i++)
        if (lines[i] == line) return i;
    return -1;
}

// The lines from the one after `heading` up to the next empty line.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& heading)
{
    std::vector<std::string> out;
    int i = find(lines, heading);
    EXPECT_GE(i, 0) << "no line " << heading;
    if (i < 0) return out;
    for (i++; i < (int)lines.size() && !lines[i].empty(); i++) out.push_back(lines[i]);
    return out;
}

// A test's block: its caption, status, outcome and details, each details
// line indented.
void expectTestBlock(const std::vector<std::string>& lines, int test, const std::string& outcomeLine)
{
    SCOPED_TRACE(kNames[test]);
    int at = find(lines, std::string("Details for ") + kNames[test] + " test: ");
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 3, (int)lines.size());
    EXPECT_EQ(lines[at + 1], "  Status: " + status(test));
    EXPECT_EQ(lines[at + 2], outcomeLine);
    EXPECT_EQ(lines[at + 3], "  Details:");
    std::string text = rawDetails(test);
    ASSERT_FALSE(text.empty());
    std::vector<std::string> expected;
    for (const std::string& l : crlfLines(text)) expected.push_back(l.empty() ? "" : "    " + l);
    std::vector<std::string> shown(lines.begin() + at + 4,
                                   lines.begin() + std::min(lines.size(), at + 4 + expected.size()));
    EXPECT_EQ(shown, expected);
}

class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        targetLang = english;
        problems.clear();
    }
    void TearDown() override { problems.clear(); }

    static void configureFor(int serverPort, int remotePort, int localPort)
    {
        std::string x = "diagTCPXmitPort=" + std::to_string(serverPort);
        std::string r = "diagTCPRecvRemotePort=" + std::to_string(remotePort);
        std::string l = "diagTCPRecvLocalPort=" + std::to_string(localPort);
        configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str(), "Ping0=127.0.0.1", "PingName0=localhost"});
    }
};

TEST_F(Report, APassedRunWithItsAnalysisAndTheSystemLines)
{
    RootSimOptions o;
    o.ports.push_back(47720);
    Server server(o);
    configureFor(47720, 47720, 47721);
    loadDatabase("[If]\r\n-p-\r\nnot this run\r\n-a-\r\n-\r\n-s-\r\n-\r\n"
                 "[Bp0 Ep0 Fp0 Hp0 Ip0 ]\r\n-p-\r\nAll passed\r\n-a-\r\nNothing is wrong.\r\nReally.\r\n"
                 "-s-\r\nPlay.\r\n");
    ASSERT_TRUE(runDiagnostics());
    for (int t = 0; t < NUM_TESTS; t++) ASSERT_EQ(1, outcome(t).passed) << kNames[t] << ": " << details(t);

    SYSTEMTIME before;
    GetLocalTime(&before);
    std::vector<std::string> lines = crlfLines(diagnosticsReportText());
    ASSERT_GT(lines.size(), 30u);

    EXPECT_EQ(lines[0], "Aerovale Setup: diagnostics report");
    int y, mo, d, h, mi, s;
    ASSERT_EQ(6, sscanf(lines[1].c_str(), "Date: %4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s)) << lines[1];
    EXPECT_EQ(y, before.wYear);
    EXPECT_EQ(mo, before.wMonth);
    EXPECT_EQ(lines[2], "Setup version: 10.51, language: english");
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    char windows[256];
    snprintf(windows, sizeof windows, "Windows version: %d.%d, build %d, platform %d %s", (int)v.dwMajorVersion,
             (int)v.dwMinorVersion, (int)(v.dwBuildNumber & 0xFFFF), (int)v.dwPlatformId, v.szCSDVersion);
    EXPECT_EQ(lines[3], windows);

    for (int t = 0; t < NUM_TESTS; t++) expectTestBlock(lines, t, "  Outcome: Passed, reason 0");
    EXPECT_GE(find(lines, "Result string: \"Bp0 Ep0 Fp0 Hp0 Ip0 \""), 0);

    // Only the entry that this result selects, with its texts line by line.
    std::vector<std::string> analysis = {"Entry 1 of 1", "Problem:", "    All passed", "Analysis:",
                                         "    Nothing is wrong.", "    Really.", "Solution:", "    Play."};
    EXPECT_EQ(section(lines, "Analysis"), analysis);

    // The System Information page's lines, in its order.
    char info[SYSINFO_TEXT_SIZE];
    buildSysInfoText(info, sizeof info);
    std::string infoText = info;
    std::vector<std::string> expected;
    for (size_t p = 0; p < infoText.size();) {
        size_t e = infoText.find('\n', p);
        expected.push_back(infoText.substr(p, e - p));
        p = e + 1;
    }
    int at = find(lines, "System Information");
    ASSERT_GE(at, 0);
    std::vector<std::string> shown(lines.begin() + at + 1, lines.end());
    EXPECT_EQ(shown, expected);
}

TEST_F(Report, AFailedReceiveTestAndAResultThatNoEntryExplains)
{
    // Transmit passes; the call-back request finds no server on its port.
    RootSimOptions o;
    o.ports.push_back(47722);
    Server server(o);
    configureFor(47722, 47723, 47724);
    ASSERT_TRUE(runDiagnostics());
    ASSERT_EQ(0, outcome(TEST_RECEIVE).passed);
    ASSERT_EQ(5, outcome(TEST_RECEIVE).reason);

    // Two entries select this run: both, in the database's order.
    loadDatabase("[If5 ]\r\n-p-\r\nNo call-back\r\n-a-\r\nA1\r\n-s-\r\nS1\r\n"
                 "[Hp0 ]\r\n-p-\r\nTransmit passed\r\n-a-\r\nA2\r\n-s-\r\nS2\r\n");
    std::vector<std::string> lines = crlfLines(diagnosticsReportText());
    expectTestBlock(lines, TEST_RECEIVE, "  Outcome: Failed, reason 5");
    expectTestBlock(lines, TEST_TRANSMIT, "  Outcome: Passed, reason 0");
    EXPECT_EQ(lines[find(lines, "Details for Receive test: ") + 1], "  Status: Failed");
    EXPECT_GE(find(lines, "Result string: \"Bp0 Ep0 Fp0 Hp0 If5 \""), 0);
    std::vector<std::string> both = {"Entry 1 of 2",   "Problem:",  "    No call-back", "Analysis:",
                                     "    A1",         "Solution:", "    S1"};
    EXPECT_EQ(section(lines, "Analysis"), both);
    int second = find(lines, "Entry 2 of 2");
    ASSERT_GT(second, 0);
    EXPECT_EQ(lines[second + 2], "    Transmit passed");

    // Without a matching entry: the texts the problem dialog shows then.
    loadDatabase("[Hf]\r\n-p-\r\nnot this run\r\n-a-\r\n-\r\n-s-\r\n-\r\n");
    lines = crlfLines(diagnosticsReportText());
    std::vector<std::string> none = {
        "Problem:",
        "    Setup cannot decipher your test results.",
        "Analysis:",
        "    The combination results of the tests on your machine do not match any combinations Setup is prepared "
        "to analyze.",
        "Solution:",
        "    Contact customer support and provide the with this data: \"Bp0 Ep0 Fp0 Hp0 If5 \"."};
    EXPECT_EQ(section(lines, "Analysis"), none);
}

TEST(ReportFile, NamesThatCannotBeWrittenAreRefusedWithTheirReason)
{
    std::string here = workingFolder();
    CreateDirectoryA((here + "reportfolder").c_str(), nullptr);
    struct Case {
        std::string path;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"", "No file name was given."},
        {here + std::string(300, 'r') + ".txt", "is too long"},
        {here + "reportfolder", "is a folder, not a file"},
        {here + "reportfolder\\", "is a folder, not a file"},
        {here + "missing\\report.txt", "does not exist"},
        {here + "reportfolder\\report.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char full[MAX_PATH] = "x";
        char error[512] = "";
        int ok = checkOutputFile(c.path.c_str(), full, error, sizeof error);
        if (!c.reason[0]) {
            EXPECT_EQ(1, ok) << error;
            EXPECT_STREQ(full, c.path.c_str());
        } else {
            EXPECT_EQ(0, ok);
            EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
        }
    }
    // A relative name lies in the current folder.
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    char full[MAX_PATH], error[512];
    ASSERT_EQ(1, checkOutputFile("report.txt", full, error, sizeof error)) << error;
    EXPECT_EQ(std::string(full), std::string(current) + (current[strlen(current) - 1] == '\\' ? "" : "\\") + "report.txt");
}

// Files in a folder ("." and ".." not counted).
int filesIn(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do
        if (strcmp(entry.cFileName, ".") && strcmp(entry.cFileName, "..")) n++;
    while (FindNextFileA(search, &entry));
    FindClose(search);
    return n;
}

TEST(ReportFile, AWriteReplacesTheFileWholeOrLeavesItAsItWas)
{
    std::string folder = workingFolder() + "writes\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "report.txt";
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    char error[1024] = "";

    ASSERT_EQ(1, writeWholeFile(path.c_str(), "first\r\n", error, sizeof error)) << error;
    EXPECT_EQ(readFile(path), "first\r\n");
    ASSERT_EQ(1, writeWholeFile(path.c_str(), "second\r\n", error, sizeof error)) << error;
    EXPECT_EQ(readFile(path), "second\r\n");

    // A read-only file is not replaced; the reason comes from the system.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, writeWholeFile(path.c_str(), "third\r\n", error, sizeof error));
    EXPECT_EQ(readFile(path), "second\r\n");
    std::string reason = error;
    EXPECT_EQ(reason.find(path + " could not be written: "), 0u) << reason;
    EXPECT_NE(reason.find("(error 5)"), std::string::npos) << reason;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A folder that cannot be written into (it is a file).
    EXPECT_EQ(0, writeWholeFile((path + "\\inside.txt").c_str(), "x", error, sizeof error));
    EXPECT_NE(std::string(error).find("could not be written"), std::string::npos) << error;
    // No file of the writes stays behind.
    EXPECT_EQ(1, filesIn(folder));
    DeleteFileA(path.c_str());
}

}  // namespace
