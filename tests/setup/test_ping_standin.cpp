// Ping through the stand-in echo library next to this program: a host that
// never answers, replies that are not answers (unreachable, from another
// host, a failed call that leaves the record alone), an echo handle that
// cannot be opened, a library without one of its functions, echoes and a
// whole run without a network, and a run cancelled while its echo blocks.
// Ports 47490-47491.
#include <string>

#include "tests/setup/pingrun.h"

using namespace diagtest;

namespace {

// The details with the wait of every echo that got no reply as "#": the
// stand-in answers at once, but a loaded machine may take a millisecond.
std::string waitsHidden(const std::string& text)
{
    std::string out;
    const std::string lead = "no reply after ";
    size_t at = 0;
    for (size_t found; (found = text.find(lead, at)) != std::string::npos;) {
        size_t digits = found + lead.size();
        out += text.substr(at, digits - at) + "#";
        while (digits < text.size() && isdigit((unsigned char) text[digits])) ++digits;
        at = digits;
    }
    return out + text.substr(at);
}

TEST(PingStandIn, SilentHostThenAnsweringHost)
{
    configure({"Ping0=127.0.0.9", "Ping1=127.0.0.1"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 1);
    std::string timedOut = "no reply after # ms, request timed out\r\n", answered = "reply, 1msec, Success\r\n";
    std::string expected = "Testing 1 of 2\r\n\r\nPinging 127.0.0.9\r\n";
    for (int i = 0; i < 4; ++i) expected += timedOut;
    expected += "Testing 2 of 2\r\n\r\nPinging 127.0.0.1\r\n";
    for (int i = 0; i < 4; ++i) expected += answered;
    expected += "Passed\r\n";
    EXPECT_EQ(waitsHidden(details(TEST_PING)), expected);

    configure({"Ping0=127.0.0.9"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    EXPECT_EQ(outcome(TEST_PING).reason, 1);
    EXPECT_EQ(countOf(waitsHidden(details(TEST_PING)), timedOut), 4);
    // An echo without a reply shows how long it waited, not a round trip.
    EXPECT_EQ(details(TEST_PING).find("msec"), std::string::npos) << details(TEST_PING);

    // A gap in the list: one entry counted, and entry 0 (empty) is tried.
    configure({"Ping1=127.0.0.9"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(details(TEST_PING).find("Testing 1 of 1\r\n\r\nPinging \r\n"), 0u) << details(TEST_PING);
}

// Only a successful reply from the pinged host counts as an answer; every
// echo shows the status it really got.
TEST(PingStandIn, OnlySuccessfulRepliesOfTheHostAnswer)
{
    struct Case {
        const char* host;
        int passed;
        std::string echoes;  // the lines of one host's four echoes
    } cases[] = {
        {"127.0.0.3", 0, std::string() + "reply, 2msec, destination host unreachable\r\n" +
                             "reply, 2msec, destination host unreachable\r\n" +
                             "reply, 2msec, destination host unreachable\r\n" +
                             "reply, 2msec, destination host unreachable\r\n"},
        {"127.0.0.6", 0, std::string() + "reply, 2msec, time-to-live expired in transit\r\n" +
                             "reply, 2msec, time-to-live expired in transit\r\n" +
                             "reply, 2msec, time-to-live expired in transit\r\n" +
                             "reply, 2msec, time-to-live expired in transit\r\n"},
        {"127.0.0.4", 0, std::string() + "reply, 1msec, Success\r\nThe reply came from 127.0.0.5, not from the pinged host.\r\n" +
                             "reply, 1msec, Success\r\nThe reply came from 127.0.0.5, not from the pinged host.\r\n" +
                             "reply, 1msec, Success\r\nThe reply came from 127.0.0.5, not from the pinged host.\r\n" +
                             "reply, 1msec, Success\r\nThe reply came from 127.0.0.5, not from the pinged host.\r\n"},
        // A failed call shows its own status, not the last reply's.
        {"127.0.0.8", 1, std::string() + "reply, 1msec, Success\r\nno reply after # ms, request timed out\r\n" +
                             "reply, 1msec, Success\r\nno reply after # ms, request timed out\r\n"},
    };
    for (const Case& c : cases) {
        std::string host = std::string("Ping0=") + c.host;
        configure({host.c_str()});
        ASSERT_TRUE(runWorker(true));
        EXPECT_EQ(outcome(TEST_PING).passed, c.passed) << c.host;
        EXPECT_EQ(outcome(TEST_PING).reason, c.passed ? 0 : 1) << c.host;
        EXPECT_EQ(waitsHidden(details(TEST_PING)), "Testing 1 of 1\r\n\r\nPinging " + std::string(c.host) + "\r\n" + c.echoes +
                                          (c.passed ? "Passed\r\n" : "Failed\r\n"));
    }
}

// Without a network every echo fails at once: no echo was answered, and
// none waited for an answer either.
TEST(PingStandIn, NoNetworkFailsEveryEchoAtOnce)
{
    configure({"Ping0=127.0.0.10"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    EXPECT_EQ(outcome(TEST_PING).reason, 3);
    EXPECT_EQ(countOf(waitsHidden(details(TEST_PING)), "no reply after # ms, General Failure\r\n"), 4)
        << details(TEST_PING);
    EXPECT_EQ(details(TEST_PING).find("msec"), std::string::npos) << details(TEST_PING);
}

// A whole run without a network: every echo fails at once, and no name
// is found (the harness's name server cannot be reached). The run ends at
// once with a result of its own for each test.
TEST(PingStandIn, ARunWithoutANetwork)
{
    configure({"diagServer=root.aerovale.test", "diagTCPXmitPort=47490", "diagTCPRecvRemotePort=47490",
               "diagTCPRecvLocalPort=47491", "Ping0=127.0.0.10", "PingName0=nohost.invalid"});
    DWORD start = GetTickCount();
    ASSERT_TRUE(runDiagnostics());
    EXPECT_LT(GetTickCount() - start, (DWORD) LOOKUP_LIMIT_MS);
    char result[80];
    buildResultString(result);
    EXPECT_STREQ(result, "Bp0 Ef3 Ff1 Hf2 If15 ");
}

TEST(PingStandIn, BrokenEchoLibrary)
{
    struct Case {
        const char* library;
        const char* mode;
        const char* detail;
    } cases[] = {
        {"ICMP.DLL", "nohandle", "Unable to open an ICMP echo handle (error 5); cannot ping.\r\n"},
        {"icmpnosend.dll", "", "icmpnosend.dll has no function IcmpSendEcho; cannot ping.\r\n"},
    };
    const char* saved = icmpLibraryName;
    for (const Case& c : cases) {
        icmpLibraryName = c.library;
        SetEnvironmentVariableA("AV_ICMP_STANDIN", c.mode);
        configure({"Ping0=127.0.0.1", "Ping1=localhost", "PingName0=localhost"});
        ASSERT_TRUE(runDiagnostics());
        EXPECT_EQ(outcome(TEST_PING).passed, 0) << c.library;
        // No echo could be sent.
        EXPECT_EQ(outcome(TEST_PING).reason, 3) << c.library;
        EXPECT_EQ(countOf(details(TEST_PING), c.detail), 2) << details(TEST_PING);
        EXPECT_EQ(outcome(TEST_DNS).passed, 1) << c.library;
    }
    icmpLibraryName = saved;
    SetEnvironmentVariableA("AV_ICMP_STANDIN", NULL);
}

// Cancelling while the ping worker's echo blocks, then starting a new run
// at once, fifty times: no run waits for the blocked workers, every new run
// has its own results, and the cancelled workers, once their echoes return,
// run out by themselves (none was killed) without touching the board.
TEST(PingStandIn, CancelDuringAPingThenANewRun)
{
    HANDLE entered = CreateEventA(NULL, FALSE, FALSE, "AvIcmpStandinEntered");
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, "AvIcmpStandinRelease");
    ASSERT_TRUE(entered && release);
    ResetEvent(release);
    std::string answered = "Testing 1 of 1\r\n\r\nPinging 127.0.0.1\r\n";
    for (int i = 0; i < 4; ++i) answered += "reply, 1msec, Success\r\n";
    answered += "Passed\r\n";
    LONG aliveBefore = testWorkersAlive;
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        configure({"Ping0=127.0.0.7", "PingName0=localhost"});
        testClearInfo();
        beginTests();
        ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
        cancelTests();
        EXPECT_EQ(testGetRunning(), 0);
        EXPECT_EQ(outcome(TEST_PING).passed, 2);

        configure({"Ping0=127.0.0.1", "PingName0=localhost"});
        testClearInfo();
        beginTests();
        ASSERT_TRUE(awaitEnd(10000));
        EXPECT_EQ(details(TEST_PING), answered);
        EXPECT_EQ(outcome(TEST_PING).passed, 1);
        EXPECT_EQ(outcome(TEST_DNS).passed, 1);
    }
    // The cancelled workers are still inside their echoes: a program that
    // ended now would have to end without destroying its globals.
    EXPECT_GE(testWorkersAlive - aliveBefore, rounds);
    EXPECT_EQ(testStopWorkersForExit(100), 0);
    std::string board[NUM_TESTS];
    for (int t = 0; t < NUM_TESTS; ++t) board[t] = status(t) + "|" + details(t);

    SetEvent(release);
    for (int i = 0; i < 4000 && testWorkersAlive > aliveBefore; ++i) Sleep(5);
    EXPECT_EQ(testWorkersAlive, aliveBefore);
    for (int t = 0; t < NUM_TESTS; ++t) EXPECT_EQ(status(t) + "|" + details(t), board[t]) << t;
    EXPECT_EQ(outcome(TEST_PING).passed, 1);
    EXPECT_EQ(testGetRunning(), 0);
    ResetEvent(release);
    CloseHandle(entered);
    CloseHandle(release);
}

}  // namespace
