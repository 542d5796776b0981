// The test record board without the network: records, texts cut at their
// sizes, outcomes, the running count, the result string and the summary in
// the registry.
#include <algorithm>
#include <string>

#include "o/winUtil.h"
#include "o/xlat.h"
#include "tests/setup/diagrun.h"
#include "tests/support/boxes.h"

using namespace diagtest;

namespace {

// Drives the board's records through their setters and reads them back as status, details,
// outcome, result string and registry value. A test is known by its index from 0 to NUM_TESTS - 1,
// and its record lives in globals shared by all the tests here, so the fixture empties settings
// and records before each one. The calls affect each other: a status is also added to the details,
// and a failure of test 3 resets test 4, so the order of calls matters in several tests.
const char* const resultsValue = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2#DiagResults";

class Board : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure({});
        testClearInfo();
    }
};

std::string lastResult;
// The hook is a plain function pointer and can't capture anything, so the string is passed on
// through a global.
void recordResult(const char* text) { lastResult = text; }

TEST_F(Board, ClearingSetsEveryTestToNotRun)
{
    testSetStatus(2, "busy");
    testPrintf(2, "line\n");
    testSetPassed(2, 0, 1);
    testClearInfo();
    for (int t = 0; t < NUM_TESTS; ++t) {
        EXPECT_EQ(status(t), "Not run") << t;
        EXPECT_EQ(details(t), "") << t;
        Outcome o = outcome(t);
        EXPECT_EQ(o.passed, -1) << t;
        EXPECT_EQ(o.reason, 0) << t;
        // Clearing sets the change count to 1 instead of adding to it: test 2 was changed several
        // times before and ends at 1 like the rest.
        EXPECT_EQ(testInfoChanged[t], 1) << t;
    }
    char result[80];
    buildResultString(result);
    // Each group is the test's letter, its outcome letter and its reason, followed by a space; "n"
    // stands for an outcome of -1.
    EXPECT_STREQ(result, "Bn0 En0 Fn0 Hn0 In0 ");
}

TEST_F(Board, PrintTurnsLineFeedsIntoCrLfAndStatusEndsItsLine)
{
    testClearChanged(1);
    testPrintf(1, "first %d\nsecond %s\n", 1, "two");
    EXPECT_EQ(details(1), "first 1\r\nsecond two\r\n");
    EXPECT_EQ(testInfoChanged[1], 1);
    testSetStatus(1, "Testing %d of %d", 1, 2);
    EXPECT_EQ(status(1), "Testing 1 of 2");
    EXPECT_EQ(details(1), "first 1\r\nsecond two\r\nTesting 1 of 2\r\n");
    // The status call writes both the status and a details line but counts as one change.
    EXPECT_EQ(testInfoChanged[1], 2);
    // workString itself is taken as it stands, not formatted again.
    strcpy(workString, "100% done\n");
    // Used as a format, "% d" in this text would be taken as a conversion and read an argument
    // that isn't there.
    testPrintf(1, workString);
    EXPECT_EQ(details(1), "first 1\r\nsecond two\r\nTesting 1 of 2\r\n100% done\r\n");
}

const std::string kCutMark = "(The details are too long and were cut here.)\r\n";

// Details that would grow past their record end with the mark that says
// so, after their last whole line; later writes add nothing to them.
TEST_F(Board, TextsAreCutAtTheirSizes)
{
    std::string longStatus(200, 's');
    testSetStatus(0, "%s", longStatus.c_str());
    EXPECT_EQ(status(0), std::string(TEST_STATUS_SIZE - 1, 's'));
    std::string line(100, 'd');
    line += "\n";
    for (int i = 0; i < 40; ++i) testPrintf(3, "%s", line.c_str());
    std::string text = details(3);
    ASSERT_LE(text.size(), (size_t) TEST_DETAILS_SIZE - 1);
    ASSERT_GT(text.size(), (size_t) TEST_DETAILS_SIZE - 1 - 102 - kCutMark.size());
    ASSERT_EQ(text.substr(text.size() - kCutMark.size()), kCutMark);
    std::string kept = text.substr(0, text.size() - kCutMark.size());
    EXPECT_EQ(kept.size() % 102, 0u) << kept.size();
    for (size_t at = 0; at < kept.size(); at += 102) EXPECT_EQ(kept.substr(at, 102), std::string(100, 'd') + "\r\n");
    // A later status still sets the status line of a full record.
    testSetStatus(3, "Passed");
    testPrintf(3, "more\n");
    EXPECT_EQ(status(3), "Passed");
    EXPECT_EQ(details(3), text);
    // The mark is translated like every other text.
    std::string german = "*\n(The details are too long and were cut here.)\n\n-\n(Gekuerzt.)\n\n=\n";
    char* block = new char[german.size() + 1];
    memcpy(block, german.c_str(), german.size() + 1);
    ASSERT_EQ(theTranslator.loadLanguageText(2, block, (int) german.size()), 1);
    int language = Translator::currentLanguage;
    Translator::currentLanguage = 2;
    testClearInfo();
    for (int i = 0; i < 40; ++i) testPrintf(3, "%s", line.c_str());
    Translator::currentLanguage = language;
    text = details(3);
    EXPECT_EQ(text.substr(text.size() - 16), "d\r\n(Gekuerzt.)\r\n") << text;
    // A message longer than the formatting buffer is cut and reported.
    BoxRecorder boxes;
    testing::internal::CaptureStderr();
    std::string huge(3000, 'h');
    testClearInfo();
    testPrintf(4, "%s", huge.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(details(4), std::string(TEST_WORK_SIZE - 1, 'h'));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.last().text.find("strlen(workString)<1024"), std::string::npos);
}

// Near the end of a full record a status line goes in whole, or the
// record ends with the cut mark after its last whole line: a line end is
// never split, and nothing is written past the record.
TEST_F(Board, AStatusLineNeverSplitsItsLineEnd)
{
    for (size_t filled = TEST_DETAILS_SIZE - 12; filled < TEST_DETAILS_SIZE; ++filled) {
        SCOPED_TRACE(filled);
        testClearInfo();
        // `filled` characters, in lines shorter than the formatting buffer.
        std::string line(998, 'd');
        testPrintf(1, "%s\n", line.c_str());
        testPrintf(1, "%s\n", line.c_str());
        testPrintf(1, "%s\n", std::string(filled - 2 * 1000 - 2, 'e').c_str());
        std::string before = details(1);
        testSetStatus(1, "Passed");
        std::string after = details(1);
        ASSERT_LE(after.size(), (size_t) TEST_DETAILS_SIZE - 1);
        EXPECT_EQ(status(1), "Passed");
        if (after != before + "Passed\r\n") {
            ASSERT_GE(after.size(), kCutMark.size());
            EXPECT_EQ(after.substr(after.size() - kCutMark.size()), kCutMark);
            std::string kept = after.substr(0, after.size() - kCutMark.size());
            EXPECT_EQ(before.compare(0, kept.size(), kept), 0);
            EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n");
        }
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == '\r') {
                EXPECT_EQ(i + 1 < after.size() ? after[i + 1] : 0, '\n') << i;
            }
        }
    }
}

TEST_F(Board, FailedTransmitPutsReceiveBackToNotRun)
{
    // Receive (test 4) has passed, failed or ended with outcome 2 before Transmit (test 3) fails;
    // each time it must go back to -1 with reason 0.
    struct Case {
        int receivePassed, receiveReason;
    } cases[] = {{1, 0}, {0, 13}, {2, 0}};
    for (const Case& c : cases) {
        testClearInfo();
        testSetPassed(4, c.receivePassed, c.receiveReason);
        testSetPassed(3, 0, 6);
        EXPECT_EQ(outcome(3).passed, 0);
        EXPECT_EQ(outcome(3).reason, 6);
        EXPECT_EQ(status(3), "Failed");
        EXPECT_EQ(outcome(4).passed, -1) << c.receivePassed;
        EXPECT_EQ(outcome(4).reason, 0) << c.receivePassed;
        // Its status line follows its outcome, and its details say why.
        EXPECT_EQ(status(4), "Not run") << c.receivePassed;
        std::string text = details(4), why = "The Transmit test failed, so this test counts as not run.\r\nNot run\r\n";
        // Only the end of the details is compared, since earlier lines may stand before it. The
        // size check keeps the subtraction from wrapping.
        EXPECT_EQ(text.substr(text.size() < why.size() ? 0 : text.size() - why.size()), why) << c.receivePassed;
    }
    // A Receive test that has not run yet keeps its status ("Waiting..."
    // while the Transmit test runs).
    testClearInfo();
    testSetStatus(4, "Waiting...");
    // Receive is still at -1 here, so there is no outcome to take back and no explanation is added
    // to its details.
    testSetPassed(3, 0, 3);
    EXPECT_EQ(status(4), "Waiting...");
    EXPECT_EQ(details(4), "Waiting...\r\n");
    // A failure elsewhere leaves the other tests alone; passing sets no status.
    testClearInfo();
    testSetPassed(4, 1, 0);
    testSetPassed(2, 0, 1);
    testSetPassed(3, 1, 0);
    EXPECT_EQ(outcome(4).passed, 1);
    EXPECT_EQ(status(2), "Failed");
    EXPECT_EQ(status(3), "Not run");
}

TEST_F(Board, ResultStringAndLetters)
{
    // Outcomes outside -1 to 2 give "x" on either side of the range.
    struct Letter {
        int passed;
        char letter;
    } letters[] = {{-1, 'n'}, {0, 'f'}, {1, 'p'}, {2, 'c'}, {3, 'x'}, {-2, 'x'}};
    for (const Letter& l : letters) EXPECT_EQ(result2letter(l.passed), l.letter) << l.passed;

    testSetPassed(0, 1, 0);
    testSetPassed(1, 0, 1);
    testSetPassed(2, 2, 0);
    testSetPassed(3, 0, 3);
    // Set after test 3 on purpose: a failure of test 3 recorded later would put this outcome back
    // to "n0".
    testSetPassed(4, 0, 14);
    char result[80];
    buildResultString(result);
    EXPECT_STREQ(result, "Bp0 Ef1 Fc0 Hf3 If14 ");
    AnalysisProcessHook previous = analysisProcessHook;
    analysisProcessHook = recordResult;
    analyzeResults();
    analysisProcessHook = previous;
    EXPECT_EQ(lastResult, "Bp0 Ef1 Fc0 Hf3 If14 ");
}

TEST_F(Board, SummaryInTheRegistryIgnoresPing)
{
    // Index 1 is the ping test and has no effect on the summary, whether it failed or didn't run.
    // The other four must all be exactly 1: both -1 and 2 make the summary 0.
    struct Case {
        int outcomes[NUM_TESTS];
        int summary;
    } cases[] = {
        {{1, 1, 1, 1, 1}, 1}, {{1, 0, 1, 1, 1}, 1},  {{1, -1, 1, 1, 1}, 1}, {{0, 1, 1, 1, 1}, 0},
        {{1, 1, -1, 1, 1}, 0}, {{1, 1, 1, 2, 1}, 0}, {{1, 1, 1, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        for (int t = 0; t < NUM_TESTS; ++t) {
            // Written straight into the arrays, so that the side effects of testSetPassed on other
            // records play no part.
            testInfoPassed[t] = c.outcomes[t];
            testInfoReason[t] = 0;
        }
        // Filled with 9s so that a byte the read leaves alone shows up. The value is four bytes,
        // lowest first, so a summary of 1 reads as 1, 0, 0, 0.
        unsigned char stored[4] = {9, 9, 9, 9};
        writeTestResultsToRegistry();
        ASSERT_EQ(utilGetRegValue(resultsValue, stored, sizeof stored), 4);
        EXPECT_EQ(stored[0], c.summary) << c.outcomes[0] << c.outcomes[2] << c.outcomes[3] << c.outcomes[4];
        EXPECT_EQ(stored[1] | stored[2] | stored[3], 0);
    }
}

TEST_F(Board, SettingsAreReadAndCutToTheirSizes)
{
    std::string longName = "diagServer=" + std::string(100, 'n');
    configure({longName.c_str(), "diagTCPXmitPort=1-3,7", "diagTCPRecvRemotePort=4000"});
    EXPECT_EQ(std::string(diagServer), std::string(DIAG_SETTING_SIZE - 1, 'n'));
    EXPECT_STREQ(tcpXmitPortRange, "1-3,7");
    EXPECT_EQ(diagTCPRecvRemotePort, 4000);
    EXPECT_STREQ(diagTCPRecvLocalPort, "");
    // Absent keys leave the settings empty or 0.
    configure({});
    EXPECT_STREQ(diagServer, "");
    EXPECT_STREQ(tcpXmitPortRange, "");
    EXPECT_EQ(diagTCPRecvRemotePort, 0);
}

TEST_F(Board, RunningCountModes)
{
    // -1 sets the count to 0, 1 adds one, 0 takes one away, and another value such as 7 changes
    // nothing. Starting with -1 makes the test independent of any count left before it.
    testSetRunning(-1);
    testSetRunning(1);
    testSetRunning(1);
    testSetRunning(7);
    EXPECT_EQ(testGetRunning(), 2);
    testSetRunning(0);
    EXPECT_EQ(testGetRunning(), 1);
    testSetRunning(-1);
    EXPECT_EQ(testGetRunning(), 0);
}

TEST_F(Board, BadTestCodesAreRefused)
{
    BoxRecorder boxes;
    testing::internal::CaptureStderr();
    testSetStatus(NUM_TESTS, "x");
    testPrintf(-1, "x");
    // Starts at a value that is not the expected one, to show that a refused query overwrites it
    // with -2 while returning 0.
    int reason = 5;
    EXPECT_EQ(testGetPassed(NUM_TESTS, reason), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason, -2);
    // One box for each of the three refused calls.
    EXPECT_EQ(boxes.count(), 3u);
}

}  // namespace
