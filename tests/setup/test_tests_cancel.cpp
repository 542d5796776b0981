// Cancelling a run: the connection worker, waiting for a server that never
// answers, stops by itself when asked (it is not terminated), and the tests
// it had not finished end as canceled. Ports 47470-47479.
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
        cancelTests();
        EXPECT_EQ(connectionWorkerLeftRunning, 0);
        EXPECT_EQ(testGetRunning(), 0);
        EXPECT_EQ(connectionTestThread, nullptr);
        for (int t : {TEST_TRANSMIT, TEST_RECEIVE}) {
            EXPECT_EQ(outcome(t).passed, 2) << t;
            EXPECT_EQ(outcome(t).reason, 0) << t;
            EXPECT_EQ(status(t), "Canceled") << t;
            std::string text = details(t);
            EXPECT_EQ(text.substr(text.size() - 18), "Canceled\r\nCanceled") << t;
        }
        // Ping and DNS had ended before: their outcomes stay.
        EXPECT_EQ(outcome(TEST_PING).passed, 0);
        EXPECT_EQ(outcome(TEST_DNS).passed, 0);
        port += 1;
    }
}

}  // namespace
