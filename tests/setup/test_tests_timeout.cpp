// The Receive test when the server never calls back (the simulator's
// --reason receive=8) and only a stray peer connects: that connection is
// closed and noted, and the test fails with reason 8 when the call-back
// wait of 30 seconds is over. (The slow diagnostics test.)
// Ports 47460-47469.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

TEST(CallbackWait, EndsWithoutTheServersCallback)
{
    RootSimOptions o;
    std::string error;
    const char* words[] = {"rootsim", "--port", "47460", "--reason", "receive=8", "--stray-from", "127.0.0.2"};
    ASSERT_TRUE(rootSimParse(7, words, o, error)) << error;
    diagtest::Server server(o);
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47460", "diagTCPRecvRemotePort=47460",
               "diagTCPRecvLocalPort=47461"});
    DWORD start = GetTickCount();
    ASSERT_TRUE(runDiagnostics(CALLBACK_WAIT_MS + 20000));
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 8);
    EXPECT_EQ(server.callbacks(), 0);
    std::string text = details(TEST_RECEIVE);
    char result[80];
    buildResultString(result);
    EXPECT_NE(std::string(result).find("If8 "), std::string::npos) << result;
    EXPECT_NE(text.find("Listening...\r\nClosed a connection from 127.0.0.2, which is not the server.\r\n"
                        "Timed out without a connection from the server.\r\nFailed\r\n"),
              std::string::npos)
        << text;
    // The wait lasted its whole length despite the early connection.
    EXPECT_GE(took, (DWORD) CALLBACK_WAIT_MS);
}
