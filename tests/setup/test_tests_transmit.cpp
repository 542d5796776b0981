// The Transmit test against the root-server simulator on loopback: every
// reason that loopback can produce, the prefixed reply, several ports.
// Ports 47400-47429.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

// Drives the Transmit test through configure and runDiagnostics and reads back its outcome, status
// and details text. The table test starts one simulated server per reply kind; the later tests use
// ports where nobody listens, a name that does not resolve, several ports in one run, and a
// connection worker started alone on a board that already holds a failed Socket test. In the
// outcomes, passed is 1 for success, 0 for failure and -1 for a test that did not run, and reason
// is 0 unless the test failed.
std::string portText(int port) { return std::to_string(port); }

RootSimOptions serverOn(int port, RootSimReply transmit = rsOK)
{
    RootSimOptions o;
    o.ports.push_back(port);
    o.transmit = transmit;
    return o;
}

// Runs the diagnostics with the Transmit test on `ports` only.
void runTransmit(const char* server, const std::string& ports)
{
    std::string s = std::string("diagServer=") + server, x = "diagTCPXmitPort=" + ports;
    configure({s.c_str(), x.c_str()});
    // A fatal assertion leaves only this helper, not the test that called it, so the caller's
    // checks still run after a failure here.
    ASSERT_TRUE(runDiagnostics());
}

TEST(Transmit, RepliesOfTheServer)
{
    struct Case {
        RootSimReply mode;
        int passed, reason;
        const char* detail;
    } cases[] = {
        {rsOK, 1, 0, "Connection to root succeed\r\n"},
        {rsPREFIX, 1, 0, "Connection to root succeed\r\n"},
        {rsBAD_PREFIX, 0, 5, "Expected buffered packet. (len=16). Code = 0\r\n"},
        {rsWRONG_CODE, 0, 6, "Root server did not return correct code. Code:7; Should be:0\r\n"},
        {rsSHORT, 0, 7, "Read incomplete packet. (len=11 should be=12). Code = 0\r\n"},
        {rsLONG, 0, 7, "Read incomplete packet. (len=13 should be=12). Code = 0\r\n"},
        {rsCLOSE, 0, 7, "Read incomplete packet. (len=0 should be=12). Code = 0\r\n"},
    };
    int port = 47400;
    for (const Case& c : cases) {
        SCOPED_TRACE(port);
        Server server(serverOn(port, c.mode));
        runTransmit("127.0.0.1", portText(port));
        Outcome o = outcome(TEST_TRANSMIT);
        EXPECT_EQ(o.passed, c.passed);
        EXPECT_EQ(o.reason, c.reason);
        std::string text = details(TEST_TRANSMIT);
        // Position 0 pins the order of the steps: even the failing replies come after a connection
        // and a send, so the cases part only once the reply is read.
        EXPECT_EQ(text.find("Testing xmit on tcp port " + portText(port) + "\r\nCreating socket...\r\n"
                            "Looking up address of 127.0.0.1:" + portText(port) + "...\r\nConnecting...\r\n"
                            "Transmitting...\r\nWaiting for reply...\r\n"), 0u) << text;
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        EXPECT_EQ(status(TEST_TRANSMIT), c.passed ? "Passed" : "Failed");
        // Without receive ports the Receive test did not run, and says so.
        EXPECT_EQ(status(TEST_RECEIVE), "Not run");
        EXPECT_EQ(outcome(TEST_RECEIVE).passed, -1);
        EXPECT_EQ(outcome(TEST_SOCKET).passed, 1);
        ++port;
    }
}

TEST(Transmit, NoServerAndNoName)
{
    runTransmit("127.0.0.1", "47410");
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 0);
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 3);
    // The error of the refused connection itself, WSAECONNREFUSED.
    EXPECT_NE(details(TEST_TRANSMIT).find("Connecting...\r\nConnection failed. Code = 10061\r\nFailed\r\n"),
              std::string::npos)
        << details(TEST_TRANSMIT);

    runTransmit("nohost.invalid", "47411");
    // The top-level name invalid is reserved and does not resolve. The lookup is tried twice: the
    // first failure is only noted, the second gives reason 2.
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 2);
    EXPECT_NE(details(TEST_TRANSMIT).find("Looking up address of nohost.invalid:47411...\r\n"
                                          "Name lookup of nohost.invalid failed, trying again.\r\n"
                                          "Unable to lookup nohost.invalid\r\nFailed\r\n"),
              std::string::npos)
        << details(TEST_TRANSMIT);

    // A port that TCP does not have is not cut to another one.
    runTransmit("127.0.0.1", "70000");
    // Cut to 16 bits, 70000 would become 4464 and the run would try that port. The bad number
    // shares reason 3 with a refused connection; the text tells the two apart.
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 3);
    EXPECT_NE(details(TEST_TRANSMIT).find("Connecting...\r\nPort 70000 is not a valid TCP port.\r\nFailed\r\n"),
              std::string::npos)
        << details(TEST_TRANSMIT);

    // The server by name.
    Server server(serverOn(47412));
    runTransmit("localhost", "47412");
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
}

TEST(Transmit, SeveralPortsMustAllPass)
{
    RootSimOptions o = serverOn(47421);
    o.ports.push_back(47422);
    Server server(o);
    // The second port alone answering makes a mixed result; Receive, which
    // passes on its single port, is put back to not run.
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47420,47421", "diagTCPRecvRemotePort=47421",
               "diagTCPRecvLocalPort=47425"});
    ASSERT_TRUE(runDiagnostics());
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 0);
    // 47420 refuses and 47421 answers. One port's reason 3 is not reported when another port
    // passes: the mix has its own reason 8.
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 8);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, -1);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 0);
    EXPECT_NE(details(TEST_RECEIVE).find("Reception on port 47425 validated."), std::string::npos);
    EXPECT_EQ(server.callbacks(), 1);

    // Both answering: passed.
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47421-47422"});
    ASSERT_TRUE(runDiagnostics());
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    std::string text = details(TEST_TRANSMIT);
    // The range includes its upper end: 47421-47422 tests two ports.
    EXPECT_NE(text.find("Testing xmit on tcp port 47422"), std::string::npos) << text;
}

TEST(Transmit, FailedSocketTestStopsTheWorker)
{
    configure({"diagServer=127.0.0.1", "diagTCPXmitPort=47428", "diagTCPRecvLocalPort=47429"});
    testClearInfo();
    // Must follow testClearInfo, which would otherwise wipe the failure before the worker reads
    // it.
    testSetPassed(TEST_SOCKET, 0, 1);
    // Starts the connection worker alone. A full run would put the Socket test's own pass in place
    // of the failure set above.
    beginConnectionTests();
    ASSERT_TRUE(awaitEnd(10000));
    for (int t : {TEST_TRANSMIT, TEST_RECEIVE}) {
        EXPECT_EQ(status(t), "Unable to run") << t;
        EXPECT_EQ(outcome(t).passed, -1) << t;
        EXPECT_EQ(outcome(t).reason, 0) << t;
    }
    // The whole text is compared: there is no trace of a socket being created or a port being
    // tried.
    EXPECT_EQ(details(TEST_TRANSMIT), "Unable to run\r\n");
}

}  // namespace
