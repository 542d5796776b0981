// The Receive test when the server never calls back (the simulator's
// --reason receive=8), on several local ports: the first port waits the
// whole 30 seconds and fails with reason 8, and the others are not tried
// because their wait no longer fits into the run's time, so that the run
// ends within its minute. When only a stray peer connects, that connection
// is closed and noted, and the test fails with reason 16 instead. (The slow
// diagnostics tests; CTest runs the two side by side.)
// Ports 47460-47469.
#include <string>
#include <vector>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

std::string resultString()
{
    char result[80];
    buildResultString(result);
    return result;
}

// A whole run against the simulator started with `words` (its port is
// serverPort), with the local call-back ports `local`: its wall time.
DWORD runAgainst(std::vector<const char*> words, int serverPort, const std::string& local)
{
    words.insert(words.begin(), "rootsim");
    RootSimOptions o;
    std::string error;
    EXPECT_TRUE(rootSimParse((int) words.size(), words.data(), o, error)) << error;
    diagtest::Server server(o);
    std::string p = std::to_string(serverPort);
    std::string x = "diagTCPXmitPort=" + p, r = "diagTCPRecvRemotePort=" + p, l = "diagTCPRecvLocalPort=" + local;
    configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str()});
    DWORD start = GetTickCount();
    EXPECT_TRUE(runDiagnostics(60000));
    EXPECT_EQ(server.callbacks(), 0);
    return GetTickCount() - start;
}

TEST(CallbackWait, NoCallbackOnAnyPortEndsWithinTheRun)
{
    DWORD took = runAgainst({"--port", "47460", "--reason", "receive=8"}, 47460, "47461-47463");
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 8);
    EXPECT_NE(resultString().find("If8 "), std::string::npos) << resultString();
    std::string text = details(TEST_RECEIVE);
    EXPECT_NE(text.find("Testing receive on port 47461.\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Listening...\r\nTimed out without a connection from the server.\r\nFailed\r\n"
                        "The time limit of 56 seconds for this test ran out: port 47462 and the ports after it "
                        "were not tried.\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Testing receive on port 47462."), std::string::npos) << text;
    // The wait lasted its whole length, and the run ended within the
    // minute the page promises (three ports used to take 90 seconds).
    EXPECT_GE(took, (DWORD) CALLBACK_WAIT_MS);
    EXPECT_LT(took, 60000u);
    std::string raw = rawDetails(TEST_RECEIVE);
    std::vector<long> waits = timings(raw, "Listening...\r\n", "Call-back wait: ");
    ASSERT_EQ(waits.size(), 1u) << raw;
    EXPECT_GE(waits[0], (long) CALLBACK_WAIT_MS);
}

TEST(CallbackWait, OnlyAStrayConnectionArrives)
{
    DWORD took =
        runAgainst({"--port", "47465", "--reason", "receive=8", "--stray-from", "127.0.0.2"}, 47465, "47466");
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 16);
    EXPECT_NE(resultString().find("If16 "), std::string::npos) << resultString();
    std::string text = details(TEST_RECEIVE);
    EXPECT_NE(text.find("Listening...\r\nClosed a connection from 127.0.0.2, which is not the server.\r\n"
                        "Timed out without a connection from the server.\r\n"
                        "Connections came only from other addresses than the server's.\r\nFailed\r\n"),
              std::string::npos)
        << text;
    // The wait lasted its whole length despite the early connection.
    EXPECT_GE(took, (DWORD) CALLBACK_WAIT_MS);
}

}  // namespace
