// The Receive test against the root-server simulator on loopback: the
// replies on the call-back connection, a port that cannot be bound, a
// server that cannot be reached, several ports, and a stray connection.
// Ports 47430-47459.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

// Each test starts a simulated root server, writes the diagnostics settings through runReceive,
// runs the diagnostics to their end and then compares the outcome and the details text of the
// Receive test. The settings name two sides: the server port that Transmit and the call-back
// request go to, and the local ports the server is expected to call back on. Outcomes belong to
// the latest run, so a test reads them before it calls runReceive again.
std::string n(int port) { return std::to_string(port); }

// Runs the diagnostics: Transmit and call-back requests to serverPort,
// call-backs expected on localPorts.
void runReceive(int serverPort, const std::string& localPorts, const std::string& xmitPorts = "")
{
    std::string x = "diagTCPXmitPort=" + (xmitPorts.empty() ? n(serverPort) : xmitPorts);
    std::string r = "diagTCPRecvRemotePort=" + n(serverPort), l = "diagTCPRecvLocalPort=" + localPorts;
    // A dash means no Transmit ports at all. The empty default cannot say that, because it already
    // stands for the server port.
    if (xmitPorts == "-") x = "diagTCPXmitPort=";
    configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str()});
    ASSERT_TRUE(runDiagnostics());
}

RootSimOptions serverOn(int port)
{
    RootSimOptions o;
    o.ports.push_back(port);
    return o;
}

TEST(Receive, RepliesOnTheCallback)
{
    struct Case {
        RootSimReply mode;
        int passed, reason;
        // A format for the local port. Five of the seven texts have no %d; snprintf then ignores
        // the extra argument.
        const char* detail;
    } cases[] = {
        {rsOK, 1, 0, "Received verification packet.\r\nReception on port %d validated.\r\nPassed\r\n"},
        {rsPREFIX, 1, 0, "Reception on port %d validated.\r\n"},
        {rsBAD_PREFIX, 0, 11, "Expected buffered packet. (len=16). Code = 0\r\n"},
        {rsWRONG_CODE, 0, 12, "Incorrect code received during validation. Code = 7\r\n"},
        {rsSHORT, 0, 13, "Read incomplete packet on accepted socket. (len = 11, should be=12). Code = 0\r\n"},
        {rsLONG, 0, 13, "Read incomplete packet on accepted socket. (len = 13, should be=12). Code = 0\r\n"},
        {rsCLOSE, 0, 13, "Read incomplete packet on accepted socket. (len = 0, should be=12). Code = 0\r\n"},
    };
    // Seven cases use 47430 to 47436 and 47445 to 47451, just short of the 47437 and 47452 that
    // the next test takes.
    int serverPort = 47430, localPort = 47445;
    for (const Case& c : cases) {
        SCOPED_TRACE(serverPort);
        RootSimOptions o = serverOn(serverPort);
        // The fault sits in the reply on the call-back alone; the Transmit reply keeps its
        // default, so Transmit passes in each case.
        o.verify = c.mode;
        Server server(o);
        runReceive(serverPort, n(localPort));
        EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
        Outcome got = outcome(TEST_RECEIVE);
        EXPECT_EQ(got.passed, c.passed);
        EXPECT_EQ(got.reason, c.reason);
        std::string text = details(TEST_RECEIVE);
        std::string start = "Waiting...\r\nListening on " + n(localPort) + "...\r\nTesting receive on port " +
                            n(localPort) + ".\r\nRequesting connection...\r\nConnecting...\r\nListening...\r\n"
                            "Received connection from remote host.\r\nReceived, verifying...\r\n";
        // Found at position 0: all cases share the log up to the verification and differ only
        // after it.
        EXPECT_EQ(text.find(start), 0u) << text;
        char detail[200];
        snprintf(detail, sizeof detail, c.detail, localPort);
        EXPECT_NE(text.find(detail), std::string::npos) << text;
        EXPECT_EQ(server.callbacks(), 1);
        ++serverPort;
        ++localPort;
    }
}

TEST(Receive, PortInUseAndNoServer)
{
    // A port that another socket holds cannot be bound.
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(47452);
    ASSERT_EQ(bind(holder, (sockaddr*) &at, sizeof at), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    {
        Server server(serverOn(47437));
        runReceive(47437, "47452");
        EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
        EXPECT_EQ(outcome(TEST_RECEIVE).reason, 2);
        EXPECT_NE(details(TEST_RECEIVE).find("Unable to bind to port 47452. Code = 10048\r\n"), std::string::npos)
            << details(TEST_RECEIVE);

        // Several ports: the first cannot be bound, the second passes.
        runReceive(47437, "47452,47453");
        EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
        // A mix of failed and passed ports has a reason of its own: 47452 alone gives 2, together
        // with the good 47453 it gives 14.
        EXPECT_EQ(outcome(TEST_RECEIVE).reason, 14);
        EXPECT_NE(details(TEST_RECEIVE).find("Reception on port 47453 validated."), std::string::npos);
        EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1);
    }
    closesocket(holder);

    // No server at the call-back request port (Transmit goes elsewhere).
    Server server(serverOn(47438));
    // Transmit gets 47438, where a server answers, so the failure can come only from the request
    // to the empty port 47439.
    runReceive(47439, "47454", "47438");
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 5);
    EXPECT_NE(details(TEST_RECEIVE).find("Outbound connection failed. Code = 10061\r\n"), std::string::npos)
        << details(TEST_RECEIVE);
}

TEST(Receive, PortsThatTcpDoesNotHave)
{
    struct Case {
        int serverPort;
        const char* local;
        int reason;
        const char* detail;
    } cases[] = {
        {47442, "70000", 2, "Port 70000 is not a valid TCP port.\r\nFailed\r\n"},
        {0, "47457", 5, "Connecting...\r\nPort 0 is not a valid TCP port.\r\nFailed\r\n"},
    };
    Server server(serverOn(47442));
    for (const Case& c : cases) {
        runReceive(c.serverPort, c.local, "47442");
        EXPECT_EQ(outcome(TEST_RECEIVE).passed, 0);
        // Each bad number fails with the reason of its step: 70000 as a local port like a failed
        // bind (2), 0 as the request port like a failed connection (5).
        EXPECT_EQ(outcome(TEST_RECEIVE).reason, c.reason);
        EXPECT_NE(details(TEST_RECEIVE).find(c.detail), std::string::npos) << details(TEST_RECEIVE);
    }
}

TEST(Receive, WithoutTransmitPortsTheServerIsLookedUpForTheRequest)
{
    Server server(serverOn(47440));
    runReceive(47440, "47455", "-");
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, -1);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 1);
}

TEST(Receive, AStrayConnectionIsClosedAndTheWaitGoesOn)
{
    RootSimOptions o = serverOn(47441);
    o.strayFrom = "127.0.0.2";
    Server server(o);
    runReceive(47441, "47456");
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 1);
    std::string text = details(TEST_RECEIVE);
    size_t stray = text.find("Listening...\r\nClosed a connection from 127.0.0.2, which is not the server.\r\n"
                             "Received connection from remote host.\r\n");
    EXPECT_NE(stray, std::string::npos) << text;
}

}  // namespace
