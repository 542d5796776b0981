// The Diagnostics page in the wizard frame with the real English language
// library, against the root-server simulator on loopback: showing the page
// runs the tests, the Begin buttons read "Cancel Tests" until the run ends,
// Next during a run cancels it, the details buttons, and Analyze opening
// the problem dialog with the run's outcomes, and Save Report on both views
// through the save dialog. Ports 47700-47719.
#include <string>
#include "o/winUtil.h"
#include "setup/diag.h"
#include "setup/report.h"
#include "setup/sysinfo.h"
#include "tests/setup/diagrun.h"
#include "tests/setup/problemdriver.h"
#include "tests/setup/shell.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"

using namespace diagtest;
using problemdriver::Driver;
using problemdriver::shown;

namespace {

const PageInfo kPages[] = {
    {"About Diagnostics", textDlgProc, IDD_TEXTPAGE, 9},
    {"Diagnostics", diagnosticDlgProc, IDD_DIAGNOSTICS, 0},
    {"System Information", sysInfoDlgProc, IDD_SYSINFO, 0},
};

const char kSummary[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2#DiagResults";

std::string n(int port) { return std::to_string(port); }

class DiagPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadShell();
        ASSERT_TRUE(hResInstance);
        ASSERT_EQ(1, registerWindowClasses());
    }

    void SetUp() override
    {
        wTimer::initAll();
        defaultTab = TAB_DIAGNOSE;
        showTabs = showSlides = 0;
        problems.clear();
        diagInfoWhichDetails = 0;
    }

    void TearDown() override
    {
        if (testGetRunning()) cancelTests();
        if (IsWindow(hRootWnd)) DestroyWindow(hRootWnd);
        pumpMessages();
        DeleteObject(hFrameFont);
        hMainWnd = hSlideWnd = hRootWnd = hTabWnd = NULL;
        wTimer::initAll();
        problems.clear();
    }

    // The simulator's port for both requests and the local call-back port.
    static void configureFor(int serverPort, int localPort)
    {
        std::string x = "diagTCPXmitPort=" + n(serverPort), r = "diagTCPRecvRemotePort=" + n(serverPort);
        std::string l = "diagTCPRecvLocalPort=" + n(localPort);
        configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str(), "Ping0=127.0.0.1", "PingName0=localhost"});
    }

    void build()
    {
        ASSERT_EQ(1, createFrameWindows());
        buildFrame(kPages, 3);
        pumpMessages();
    }

    static void click(HWND button) { SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)button); }
    static void press(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }
    static int current() { return (int)GetWindowLongPtrA(hMainWnd, GWLP_USERDATA); }

    // Turns the message loop as the frame does (software timers included)
    // until done() holds; false when it did not within the limit, which
    // only keeps a broken run from hanging the program.
    template <class Done>
    static bool turnUntil(Done done, DWORD limitMs = 20000)
    {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > limitMs) return false;
            pumpMessages();
            wTimer::pollAll();
            Sleep(5);
        }
        return true;
    }

    static bool beginReads(const char* caption)
    {
        return windowText(simpleDiagBeginButton) == caption && windowText(beginTestButton) == caption;
    }

    static int summary()
    {
        int value = -1;
        if (!utilGetRegValue(kSummary, &value, sizeof value)) return -1;
        return value;
    }

    BoxRecorder boxes;
};

TEST_F(DiagPage, ShowingThePageRunsTheTestsUntilTheyEnd)
{
    RootSimOptions o;
    o.ports.push_back(47700);
    Server server(o);
    configureFor(47700, 47701);
    build();
    ASSERT_TRUE(simpleDiagDialog && detailedDiagDialog);
    EXPECT_EQ(0, testGetRunning());
    EXPECT_TRUE(beginReads("Begin Tests"));
    EXPECT_FALSE(IsWindowEnabled(simpleAnalyzeTestButton));

    click(hNextButton);
    ASSERT_EQ(1, current());
    EXPECT_TRUE(IsWindowVisible(simpleDiagDialog));
    EXPECT_FALSE(IsWindowVisible(detailedDiagDialog));
    EXPECT_TRUE(beginReads("Cancel Tests"));
    EXPECT_FALSE(IsWindowEnabled(simpleAnalyzeTestButton));
    EXPECT_FALSE(IsWindowEnabled(analyzeTestButton));
    EXPECT_NE(nullptr, wTimer::find(simpleDiagDialog, DIAG_TIMER_ID));

    // The captions turn back only once nothing runs any more.
    bool consistent = true;
    ASSERT_TRUE(turnUntil([&] {
        if (!beginReads("Cancel Tests") && testGetRunning() != 0) consistent = false;
        return beginReads("Begin Tests");
    }));
    EXPECT_TRUE(consistent);
    EXPECT_EQ(0, testGetRunning());
    EXPECT_TRUE(IsWindowEnabled(simpleAnalyzeTestButton));
    EXPECT_TRUE(IsWindowEnabled(analyzeTestButton));
    EXPECT_EQ(nullptr, wTimer::find(simpleDiagDialog, DIAG_TIMER_ID));
    for (int i = 0; i < NUM_TESTS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, outcome(i).passed);
        EXPECT_EQ("Passed", windowText(simpleTestStatusWnd[i]));
        EXPECT_EQ("Passed", windowText(testStatusWnd[i]));
        EXPECT_TRUE(IsWindowVisible(simpleTestLabelWnd[i]));
        // Each test's details say how long it took.
        std::string text = rawDetails(i);
        EXPECT_NE(std::string::npos, text.find("\r\nTest time: ")) << text;
    }
    // So do the steps that wait.
    EXPECT_NE(std::string::npos, rawDetails(TEST_TRANSMIT).find("Connecting...\r\nConnect: "));
    EXPECT_NE(std::string::npos, rawDetails(TEST_TRANSMIT).find("Waiting for reply...\r\nReply: "));
    EXPECT_NE(std::string::npos, rawDetails(TEST_RECEIVE).find("Listening...\r\nCall-back wait: "));
    EXPECT_NE(std::string::npos, rawDetails(TEST_DNS).find("= 127.0.0.1\r\nLook-up: "));
    EXPECT_EQ(1, summary());
    EXPECT_EQ(0u, boxes.count());
}

TEST_F(DiagPage, NextDuringARunCancelsIt)
{
    RootSimOptions o;
    o.ports.push_back(47702);
    o.callback = false;  // Receive waits for a call-back that never comes
    Server server(o);
    configureFor(47702, 47703);
    build();
    click(hNextButton);
    ASSERT_TRUE(turnUntil([] { return windowText(simpleTestStatusWnd[TEST_RECEIVE]) == "Listening..."; }));
    ASSERT_NE(0, testGetRunning());
    EXPECT_TRUE(beginReads("Cancel Tests"));

    click(hNextButton);
    EXPECT_EQ(2, current());
    EXPECT_EQ(0, testGetRunning());
    EXPECT_EQ(2, outcome(TEST_RECEIVE).passed);
    EXPECT_EQ("Canceled", status(TEST_RECEIVE));
    // Cancelling the connection worker cancels both of its tests.
    EXPECT_EQ(2, outcome(TEST_TRANSMIT).passed);
    EXPECT_TRUE(beginReads("Begin Tests"));
    EXPECT_FALSE(IsWindowEnabled(simpleDiagBeginButton));
    EXPECT_FALSE(IsWindowEnabled(beginTestButton));
    EXPECT_EQ(0, summary());

    // Back on the page a new run starts; its Begin button cancels it.
    click(hPrevButton);
    ASSERT_EQ(1, current());
    EXPECT_TRUE(IsWindowEnabled(simpleDiagBeginButton));
    EXPECT_TRUE(beginReads("Cancel Tests"));
    ASSERT_TRUE(turnUntil([] { return windowText(simpleTestStatusWnd[TEST_RECEIVE]) == "Listening..."; }));
    press(simpleDiagBeginButton);
    EXPECT_EQ(0, testGetRunning());
    EXPECT_TRUE(beginReads("Begin Tests"));
    ASSERT_TRUE(turnUntil([] { return IsWindowEnabled(analyzeTestButton) != 0; }));
    EXPECT_EQ("Canceled", windowText(testStatusWnd[TEST_RECEIVE]));
    EXPECT_EQ(0u, boxes.count());
}

TEST_F(DiagPage, DetailsAndAnalysisOfARun)
{
    // Transmit passes; the call-back request finds no server on its port.
    RootSimOptions o;
    o.ports.push_back(47704);
    Server server(o);
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47704", "diagTCPRecvRemotePort=47705",
               "diagTCPRecvLocalPort=47706", "Ping0=127.0.0.1", "PingName0=localhost"});
    std::string db = "[If5 ]\r\n-p-\r\nNo call-back\r\n-a-\r\nA1\r\n-s-\r\nS1\r\n"
                     "[Hf]\r\n-p-\r\nnot this run\r\n-a-\r\n-\r\n-s-\r\n-\r\n"
                     "[Bp0 Ep0 Fp0 Hp0 ]\r\n-p-\r\nFirst four passed\r\n-a-\r\nA2\r\n-s-\r\nS2\r\n";
    char* text = new char[db.size() + 1];
    memcpy(text, db.data(), db.size() + 1);
    problems.parse(text, (int)db.size());
    ASSERT_EQ(3, problems.probCount);

    build();
    click(hNextButton);
    ASSERT_TRUE(turnUntil([] { return IsWindowEnabled(simpleAnalyzeTestButton) != 0; }));
    EXPECT_EQ(5, outcome(TEST_RECEIVE).reason);

    // The detailed view: the details of the chosen test under its caption.
    press(simpleDiagDetailsButton);
    EXPECT_FALSE(IsWindowVisible(simpleDiagDialog));
    EXPECT_TRUE(IsWindowVisible(detailedDiagDialog));
    EXPECT_EQ("Details for Socket test: ", windowText(detailTitle));
    EXPECT_EQ(rawDetails(TEST_SOCKET), windowText(detailList));
    EXPECT_TRUE(SendMessageA(detailButton[TEST_SOCKET], BM_GETSTATE, 0, 0) & BST_PUSHED);
    press(detailButton[TEST_RECEIVE]);
    EXPECT_EQ("Details for Receive test: ", windowText(detailTitle));
    EXPECT_EQ(rawDetails(TEST_RECEIVE), windowText(detailList));
    EXPECT_NE(std::string::npos, windowText(detailList).find("Outbound connection failed. Code = 10061\r\n"));
    EXPECT_TRUE(SendMessageA(detailButton[TEST_RECEIVE], BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_FALSE(SendMessageA(detailButton[TEST_SOCKET], BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The chosen test again: its text is refreshed, the caption stays.
    SetWindowTextA(detailTitle, "kept");
    SetWindowTextA(detailList, "");
    press(detailButton[TEST_RECEIVE]);
    EXPECT_EQ("kept", windowText(detailTitle));
    EXPECT_EQ(rawDetails(TEST_RECEIVE), windowText(detailList));

    // Analyze: the problem dialog with this run's result, wrapping both ways.
    {
        Driver driver({IDC_P_NEXT, IDC_P_NEXT, IDC_P_PREV});
        press(analyzeTestButton);
        ASSERT_EQ(1, shown.opened);
        EXPECT_EQ("Bp0 Ep0 Fp0 Hp0 If5 ", shown.resultString);
        EXPECT_TRUE(shown.nextVisible);
        std::vector<std::string> expected = {"No call-back", "First four passed", "No call-back", "First four passed"};
        EXPECT_EQ(expected, shown.problem);
    }
    press(hideDetailsButton);
    EXPECT_TRUE(IsWindowVisible(simpleDiagDialog));
    EXPECT_FALSE(IsWindowVisible(detailedDiagDialog));
    {
        Driver driver;
        press(simpleAnalyzeTestButton);
        EXPECT_EQ(1, shown.opened);
        EXPECT_EQ("No call-back", shown.problem[0]);
    }
    EXPECT_EQ(0, summary());
    EXPECT_EQ(0u, boxes.count());
}

// The save dialog: what it was asked, and the file it answers with (empty:
// Cancel).
struct SaveDialog {
    static std::string answer;
    static int asked;
    static HWND owner;
    static std::string offered;
    static DWORD flags;
    static BOOL WINAPI hook(OPENFILENAMEA* request)
    {
        asked++;
        owner = request->hwndOwner;
        offered = request->lpstrFile;
        flags = request->Flags;
        if (answer.empty()) return FALSE;
        lstrcpynA(request->lpstrFile, answer.c_str(), request->nMaxFile);
        return TRUE;
    }
};
std::string SaveDialog::answer;
int SaveDialog::asked;
HWND SaveDialog::owner;
std::string SaveDialog::offered;
DWORD SaveDialog::flags;

TEST_F(DiagPage, SaveReportOnBothViews)
{
    RootSimOptions o;
    o.ports.push_back(47707);
    Server server(o);
    configureFor(47707, 47708);
    saveDialogHook = SaveDialog::hook;
    SaveDialog::asked = 0;
    std::string path = workingFolder() + "saved-report.txt";
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());

    build();
    HWND simpleSave = GetDlgItem(simpleDiagDialog, IDC_S_SAVEREPORT);
    HWND detailedSave = GetDlgItem(detailedDiagDialog, IDC_D_SAVEREPORT);
    ASSERT_TRUE(simpleSave && detailedSave);
    EXPECT_EQ("Save Report...", windowText(simpleSave));
    EXPECT_EQ("Save Report...", windowText(detailedSave));
    click(hNextButton);
    // During the run there is nothing to report yet.
    EXPECT_FALSE(IsWindowEnabled(simpleSave));
    EXPECT_FALSE(IsWindowEnabled(detailedSave));
    ASSERT_TRUE(turnUntil([] { return IsWindowEnabled(simpleAnalyzeTestButton) != 0; }));
    EXPECT_TRUE(IsWindowEnabled(simpleSave));
    EXPECT_TRUE(IsWindowEnabled(detailedSave));

    // Cancel writes nothing and says nothing.
    SaveDialog::answer.clear();
    press(simpleSave);
    EXPECT_EQ(1, SaveDialog::asked);
    EXPECT_EQ(hMainWnd, SaveDialog::owner);
    EXPECT_EQ(defaultReportName, SaveDialog::offered);
    EXPECT_TRUE(SaveDialog::flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ("<missing>", readFile(path));
    EXPECT_EQ(0u, boxes.count());

    // A chosen file gets the report, and the player is told where it is.
    SaveDialog::answer = path;
    press(simpleSave);
    std::string saved = readFile(path);
    EXPECT_EQ(0u, saved.find("Aerovale Setup: diagnostics report\r\n")) << saved;
    EXPECT_NE(std::string::npos, saved.find("Result string: \"Bp0 Ep0 Fp0 Hp0 Ip0 \"\r\n")) << saved;
    ASSERT_EQ(1u, boxes.count());
    EXPECT_EQ("The report was saved to " + path + ".", boxes.last().text);
    EXPECT_EQ("Save Report", boxes.last().caption);
    EXPECT_TRUE(boxes.last().flags & MB_ICONINFORMATION);

    // The detailed view's button; a file that cannot be written is left as
    // it was and the reason is shown.
    press(simpleDiagDetailsButton);
    ASSERT_TRUE(IsWindowVisible(detailedSave));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    press(detailedSave);
    EXPECT_EQ(3, SaveDialog::asked);
    EXPECT_EQ(saved, readFile(path));
    ASSERT_EQ(2u, boxes.count());
    EXPECT_EQ(0u, boxes.last().text.find("The report was not saved.\n" + path + " could not be written: "))
        << boxes.last().text;
    EXPECT_NE(std::string::npos, boxes.last().text.find("(error 5)")) << boxes.last().text;
    EXPECT_TRUE(boxes.last().flags & MB_ICONERROR);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    press(detailedSave);
    EXPECT_EQ(saved.substr(saved.find("Setup version")), readFile(path).substr(readFile(path).find("Setup version")));
    EXPECT_EQ(3u, boxes.count());
    DeleteFileA(path.c_str());
    resetSaveDialogHook();
}

// Two clicks on "Cancel Tests" in a row: the first cancels the run, and
// the second, which reached the button while the cancel was being handled,
// starts no new run. The Begin button is clicked as the mouse does it.
TEST_F(DiagPage, AClickQueuedBehindACancelStartsNoRun)
{
    RootSimOptions o;
    o.ports.push_back(47712);
    o.callback = false;  // Receive waits for a call-back that never comes
    Server server(o);
    configureFor(47712, 47713);
    build();
    click(hNextButton);
    ASSERT_TRUE(turnUntil([] { return windowText(simpleTestStatusWnd[TEST_RECEIVE]) == "Listening..."; }));
    ASSERT_TRUE(beginReads("Cancel Tests"));
    RECT r;
    GetClientRect(simpleDiagBeginButton, &r);
    LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    for (int i = 0; i < 2; ++i) {
        PostMessageA(simpleDiagBeginButton, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(simpleDiagBeginButton, WM_LBUTTONUP, 0, at);
    }
    pumpMessages();
    wTimer::pollAll();
    pumpMessages();
    EXPECT_EQ(0, testGetRunning());
    EXPECT_TRUE(beginReads("Begin Tests"));
    EXPECT_EQ("Canceled", status(TEST_RECEIVE));
    EXPECT_EQ(2, outcome(TEST_RECEIVE).passed);
    // A click after the cancel starts a run as before.
    PostMessageA(simpleDiagBeginButton, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(simpleDiagBeginButton, WM_LBUTTONUP, 0, at);
    pumpMessages();
    EXPECT_NE(0, testGetRunning());
    EXPECT_TRUE(beginReads("Cancel Tests"));
    EXPECT_EQ(0u, boxes.count());
}

// The wizard ends (Quit) during a run: the run is cancelled as the page
// goes, and the summary in the registry records it as not passed instead
// of keeping what an earlier run left there.
TEST_F(DiagPage, QuitDuringARunRecordsItAsNotPassed)
{
    RootSimOptions o;
    o.ports.push_back(47714);
    o.callback = false;  // Receive waits for a call-back that never comes
    Server server(o);
    configureFor(47714, 47715);
    // What a passed run left.
    unsigned char passed[4] = {1, 0, 0, 0};
    ASSERT_TRUE(utilSetRegValue(kSummary, passed, 4));
    ASSERT_EQ(1, summary());
    build();
    click(hNextButton);
    ASSERT_TRUE(turnUntil([] { return windowText(simpleTestStatusWnd[TEST_RECEIVE]) == "Listening..."; }));
    ASSERT_NE(0, testGetRunning());
    DestroyWindow(hRootWnd);
    pumpMessages();
    EXPECT_EQ(0, testGetRunning());
    EXPECT_EQ(2, outcome(TEST_RECEIVE).passed);
    EXPECT_EQ(0, summary());
    // The worker stops at once: the program may then end as usual.
    EXPECT_EQ(1, testStopWorkersForExit(EXIT_WORKER_WAIT_MS));
    EXPECT_EQ(0, testWorkersAlive);
    EXPECT_EQ(0u, boxes.count());
}

// A worker writes its last status line right before it lowers the running
// count. Whatever the moment of that write against the page's timer ticks,
// the tick that ends the run shows it, in both views and in the details.
DWORD WINAPI lastWriter(LPVOID param)
{
    int round = (int) (INT_PTR) param;
    for (int k = 0; k < 20; ++k) {
        testSetStatus(TEST_TRANSMIT, "step %d", k);
        for (volatile int spin = (round * 7919 + k * 104729) % 30000; spin > 0; --spin) {
        }
    }
    testSetStatus(TEST_TRANSMIT, "last %d", round);
    testSetRunning(0);
    return 0;
}

TEST_F(DiagPage, TheLastWriteOfAWorkerIsShown)
{
    configure({});
    build();
    ASSERT_TRUE(simpleDiagDialog && detailedDiagDialog);
    diagInfoWhichDetails = TEST_TRANSMIT;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        testClearInfo();
        testSetRunning(-1);
        testSetRunning(1);
        SetWindowTextA(simpleDiagBeginButton, "Cancel Tests");
        DWORD id;
        HANDLE writer = CreateThread(NULL, 0, lastWriter, (LPVOID) (INT_PTR) round, 0, &id);
        ASSERT_TRUE(writer);
        // The page's timer ticks until the tick that sees the run ended.
        DWORD start = GetTickCount();
        while (windowText(simpleDiagBeginButton) != "Begin Tests" && GetTickCount() - start < 10000)
            SendMessageA(simpleDiagDialog, WM_TIMER, DIAG_TIMER_ID, 0);
        WaitForSingleObject(writer, 10000);
        CloseHandle(writer);
        std::string last = "last " + std::to_string(round);
        EXPECT_EQ(last, windowText(simpleTestStatusWnd[TEST_TRANSMIT]));
        EXPECT_EQ(last, windowText(testStatusWnd[TEST_TRANSMIT]));
        std::string shown = windowText(detailList), end = last + "\r\n";
        EXPECT_TRUE(shown.size() >= end.size() && shown.compare(shown.size() - end.size(), end.size(), end) == 0)
            << shown;
    }
}

// Whether the detailed view shows the last line of its details text.
bool showsLastLine()
{
    std::string text = windowText(detailList);
    if (text.size() < 3) return true;
    LRESULT at = SendMessageA(detailList, EM_POSFROMCHAR, (WPARAM)(text.size() - 3), 0);
    RECT client;
    GetClientRect(detailList, &client);
    int y = (short)HIWORD(at);
    return at != -1 && y >= 0 && y < client.bottom;
}

// The details grow at their end while a test runs: the view follows the
// newest line, unless the player scrolled up to read, and follows again
// once they scroll back down.
TEST_F(DiagPage, DetailsFollowTheNewestLineUnlessScrolledUp)
{
    configure({});
    build();
    ASSERT_TRUE(detailedDiagDialog);
    diagInfoWhichDetails = TEST_TRANSMIT;
    testClearInfo();
    int line = 0;
    auto write = [&line](int lines) {
        for (int k = 0; k < lines; k++) testPrintf(TEST_TRANSMIT, "Detail line %d\r\n", line++);
        SendMessageA(detailedDiagDialog, WM_TIMER, DIAG_TIMER_ID, 0);
    };
    write(3);
    EXPECT_EQ(0, SendMessageA(detailList, EM_GETFIRSTVISIBLELINE, 0, 0));
    write(40);
    EXPECT_GT(SendMessageA(detailList, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_TRUE(showsLastLine()) << windowText(detailList);

    SendMessageA(detailList, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(detailList, EM_LINESCROLL, 0, 5);
    int reading = (int)SendMessageA(detailList, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_EQ(5, reading);
    write(10);
    EXPECT_EQ(reading, SendMessageA(detailList, EM_GETFIRSTVISIBLELINE, 0, 0)) << "the view jumped while being read";
    EXPECT_FALSE(showsLastLine());

    SendMessageA(detailList, WM_VSCROLL, SB_BOTTOM, 0);
    write(10);
    EXPECT_TRUE(showsLastLine());
    EXPECT_NE(std::string::npos, windowText(detailList).find("Detail line 62\r\n"));
}

}  // namespace
