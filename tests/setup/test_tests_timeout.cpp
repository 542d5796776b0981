// The Receive test when the only call-back comes from another address than
// the server's: that connection is closed and noted, and the test fails
// when the call-back wait of 30 seconds is over. (The slow diagnostics test.)
// Ports 47460-47469.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

TEST(CallbackWait, EndsWithoutTheServersCallback)
{
    RootSimOptions o;
    o.ports.push_back(47460);
    o.callbackFrom = "127.0.0.2";
    diagtest::Server server(o);
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47460", "diagTCPRecvRemotePort=47460",
               "diagTCPRecvLocalPort=47461"});
    DWORD start = GetTickCount();
    ASSERT_TRUE(runDiagnostics(CALLBACK_WAIT_MS + 20000));
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 8);
    EXPECT_EQ(server.callbacks(), 1);
    std::string text = details(TEST_RECEIVE);
    EXPECT_NE(text.find("Listening...\r\nClosed a connection from 127.0.0.2, which is not the server.\r\n"
                        "Timed out without a connection from the server.\r\nFailed\r\n"),
              std::string::npos)
        << text;
    // The wait lasted its whole length despite the early connection.
    EXPECT_GE(took, (DWORD) CALLBACK_WAIT_MS);
}
