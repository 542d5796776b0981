// Cancelling a run: the connection worker, waiting for a server that never
// answers, stops by itself when asked (it is not terminated), and the tests
// it had not finished end as canceled; a lookup worker cancelled in the
// middle of its names runs out without touching the next run.
// Ports 47470-47479.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

// Waits until the test's status reads `text` (bounded, so a fault fails).
bool awaitStatus(int test, const std::string& text)
{
    for (int i = 0; i < 2000; ++i) {
        if (status(test) == text) return true;
        Sleep(5);
    }
    return false;
}

TEST(Cancel, StopsAWorkerWaitingForAReply)
{
    struct Case {
        RootSimReply transmit;
        bool callback;
        int waitingTest;
        const char* waitingStatus;
    } cases[] = {
        {rsNONE, true, TEST_TRANSMIT, "Waiting for reply..."},
        {rsOK, false, TEST_RECEIVE, "Listening..."},
    };
    int port = 47470;
    for (const Case& c : cases) {
        SCOPED_TRACE(port);
        RootSimOptions o;
        o.ports.push_back(port);
        o.transmit = c.transmit;
        o.callback = c.callback;
        Server server(o);
        std::string x = "diagTCPXmitPort=" + std::to_string(port), r = "diagTCPRecvRemotePort=" + std::to_string(port);
        std::string l = "diagTCPRecvLocalPort=" + std::to_string(port + 5);
        configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str()});
        testClearInfo();
        beginTests();
        ASSERT_TRUE(awaitStatus(c.waitingTest, c.waitingStatus)) << status(c.waitingTest);
        // The ping and lookup workers have nothing to do and are gone by now.
        for (int i = 0; i < 1000 && (pingTestThread || lookupTestThread); ++i) Sleep(5);
        EXPECT_GE(testGetRunning(), 1);
        LONG alive = testWorkersAlive;
        cancelTests();
        // Cancelling does not wait for the worker: it is still there, and
        // ends by itself at its next look at the stop event.
        EXPECT_EQ(connectionWorkerLeftRunning, 1);
        EXPECT_EQ(testGetRunning(), 0);
        for (int i = 0; i < 1000 && testWorkersAlive >= alive; ++i) Sleep(5);
        EXPECT_EQ(testWorkersAlive, alive - 1);
        EXPECT_EQ(connectionTestThread, nullptr);
        for (int t : {TEST_TRANSMIT, TEST_RECEIVE}) {
            EXPECT_EQ(outcome(t).passed, 2) << t;
            EXPECT_EQ(outcome(t).reason, 0) << t;
            EXPECT_EQ(status(t), "Canceled") << t;
            std::string text = details(t);
            EXPECT_EQ(text.substr(text.size() - 20), "Canceled\r\nCanceled\r\n") << t;
        }
        // Ping and DNS had ended before: their outcomes stay.
        EXPECT_EQ(outcome(TEST_PING).passed, 0);
        EXPECT_EQ(outcome(TEST_DNS).passed, 0);
        port += 1;
    }
}

// Cancelling while the lookup worker goes through its names, then starting
// a new run at once: fifty cancellations that land in the middle of the
// worker's loop (a run whose lookups all ended first is not counted and is
// tried again, within a bound). The cancelled worker is not killed: it stops
// at its next step without touching the board, and every new run's DNS
// results are its own.
TEST(Cancel, DuringALookupThenANewRun)
{
    const char* names[] = {"PingName0=nohost0.invalid", "PingName1=nohost1.invalid", "PingName2=nohost2.invalid",
                           "PingName3=nohost3.invalid", "PingName4=nohost4.invalid", "PingName5=localhost"};
    const std::string own = "Testing 1 of 1\r\nLooking up localhost = 127.0.0.1\r\nPassed\r\n";
    LONG aliveBefore = testWorkersAlive;
    int inTheMiddle = 0;
    for (int attempt = 0; attempt < 1000 && inTheMiddle < 50; ++attempt) {
        SCOPED_TRACE(attempt);
        configure({names[0], names[1], names[2], names[3], names[4], names[5]});
        testClearInfo();
        beginTests();
        // Wait until the worker is testing a name, then cancel at once.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
            std::string now = status(TEST_DNS);
            if (now.compare(0, 8, "Testing ") == 0 || outcome(TEST_DNS).passed != -1) break;
        }
        cancelTests();
        EXPECT_EQ(testGetRunning(), 0);
        int dns = outcome(TEST_DNS).passed;
        inTheMiddle += dns == 2;
        EXPECT_TRUE(dns == 2 || dns == 1) << dns;

        configure({"PingName0=localhost"});
        testClearInfo();
        beginTests();
        ASSERT_TRUE(awaitEnd(10000));
        EXPECT_EQ(details(TEST_DNS), own);
        EXPECT_EQ(outcome(TEST_DNS).passed, 1);
    }
    EXPECT_EQ(inTheMiddle, 50);
    // The cancelled workers end by themselves; the board stays the last run's.
    for (int i = 0; i < 2000 && testWorkersAlive > aliveBefore; ++i) Sleep(5);
    EXPECT_EQ(testWorkersAlive, aliveBefore);
    EXPECT_EQ(details(TEST_DNS), own);
}

}  // namespace
