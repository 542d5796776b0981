// Runs on broken networks end within the minute the page promises, each
// wait ending at its own limit, which the details name: a name server that
// drops queries (the cases marked so run behind the stand-in silentdns, see
// tests/setup/CMakeLists.txt), a server that accepts and never answers, a
// port that drops connections as a firewall does. A worker cancelled in the
// server's look-up holds no port, and cancelling does not wait for it; a
// program that ends finds no worker left in any of these waits. CTest runs
// each case as a test of its own, side by side.
// Ports 47900-47949.
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

std::string n(int port) { return std::to_string(port); }

// A name that /etc/hosts does not hold: behind the silent name server its
// look-up hangs.
const char kServerName[] = "root.aerovale.test";

std::string resultString()
{
    char result[80];
    buildResultString(result);
    return result;
}

RootSimOptions serverOn(int port)
{
    RootSimOptions o;
    o.ports.push_back(port);
    return o;
}

// Waits (bounded) until the test's status starts with `text`.
bool awaitStatus(int test, const std::string& text, DWORD limitMs = 15000)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < limitMs; Sleep(5))
        if (status(test).compare(0, text.size(), text) == 0) return true;
    return false;
}

// Waits (bounded) until no worker of this program runs any more.
bool awaitNoWorkers(DWORD limitMs)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < limitMs; Sleep(5))
        if (testWorkersAlive == 0) return true;
    return false;
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One whole run; its wall time in took. The limit only keeps a broken run
// from hanging the test, well past the promise checked by the caller.
void timedRun(DWORD& took)
{
    DWORD start = GetTickCount();
    EXPECT_TRUE(runDiagnostics(90000));
    took = GetTickCount() - start;
}

// A run against the server on ports port and port + 1, with the local
// call-back ports port + 2 and port + 3: its wall time.
DWORD runOnTwoPortsEach(int port)
{
    std::string x = "diagTCPXmitPort=" + n(port) + "," + n(port + 1), r = "diagTCPRecvRemotePort=" + n(port);
    std::string l = "diagTCPRecvLocalPort=" + n(port + 2) + "," + n(port + 3);
    configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str()});
    DWORD took;
    timedRun(took);
    return took;
}

// (silent name server) The server's name does not resolve and the Receive
// test has to look it up itself. Cancelled during that look-up, the worker
// holds no call-back port, the cancel returns at once, and the next run on
// the same port passes.
TEST(Limits, CancelInTheServersLookupHoldsNoPort)
{
    const int port = 47900, local = 47901;
    Server server(serverOn(port));
    std::string s = std::string("diagServer=") + kServerName, r = "diagTCPRecvRemotePort=" + n(port);
    std::string l = "diagTCPRecvLocalPort=" + n(local);
    configure({s.c_str(), r.c_str(), l.c_str()});
    testClearInfo();
    beginTests();
    // The look-up comes before the port is opened; earlier it came after
    // the port was bound and listened on ("Connecting...").
    ASSERT_TRUE(awaitStatus(TEST_RECEIVE, "Looking up address of") || status(TEST_RECEIVE) == "Connecting...")
        << status(TEST_RECEIVE);
    Sleep(300);
    DWORD start = GetTickCount();
    cancelTests();
    DWORD cancelTook = GetTickCount() - start;
    EXPECT_LT(cancelTook, 1000u) << "cancelling waited for the worker";
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 2);

    std::string x = "diagTCPXmitPort=" + n(port);
    configure({"diagServer=127.0.0.1", x.c_str(), r.c_str(), l.c_str()});
    ASSERT_TRUE(runDiagnostics(30000));
    EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 1) << details(TEST_TRANSMIT);
    EXPECT_EQ(outcome(TEST_RECEIVE).passed, 1) << details(TEST_RECEIVE);
    EXPECT_EQ(server.callbacks(), 1);
    // The cancelled worker ended by itself, at its next look at the stop
    // event, without waiting for its look-up.
    EXPECT_TRUE(awaitNoWorkers(5000));
}

// (silent name server) Every name's look-up hangs: each is given up at its
// limit, the server's name is looked up once for all ports, the Receive
// test asks for no call-back without an address, and no ping is sent.
TEST(Limits, NameServerDropsQueries)
{
    const int port = 47905;
    Server server(serverOn(port));
    std::string s = std::string("diagServer=") + kServerName;
    std::string x = "diagTCPXmitPort=" + n(port) + "-" + n(port + 2), r = "diagTCPRecvRemotePort=" + n(port);
    std::string l = "diagTCPRecvLocalPort=" + n(port + 3) + "," + n(port + 4);
    configure({s.c_str(), x.c_str(), r.c_str(), l.c_str(), "Ping0=ping1.aerovale.test", "Ping1=ping2.aerovale.test",
               "PingName0=name1.aerovale.test", "PingName1=name2.aerovale.test"});
    DWORD took;
    timedRun(took);
    EXPECT_LT(took, 60000u);
    EXPECT_EQ(resultString(), "Bp0 Ef2 Ff1 Hf2 If15 ");

    std::string transmit = details(TEST_TRANSMIT);
    EXPECT_EQ(countOf(transmit, "Testing xmit on tcp port"), 1) << transmit;
    EXPECT_NE(transmit.find("No answer to the look-up of root.aerovale.test within 8 seconds.\r\n"
                            "Unable to lookup root.aerovale.test\r\nFailed\r\n"),
              std::string::npos)
        << transmit;
    EXPECT_EQ(transmit.find("trying again"), std::string::npos) << transmit;
    std::string receive = details(TEST_RECEIVE);
    EXPECT_NE(receive.find("The server's address is not known, so no call-back can be requested.\r\nFailed\r\n"),
              std::string::npos)
        << receive;
    EXPECT_EQ(receive.find("Testing receive on port"), std::string::npos) << receive;
    std::string ping = details(TEST_PING);
    EXPECT_EQ(countOf(ping, "Unable to lookup name: "), 2) << ping;
    EXPECT_EQ(countOf(ping, "reply"), 0) << ping;
    std::string dns = details(TEST_DNS);
    EXPECT_EQ(countOf(dns, " within 8 seconds.\r\n"), 2) << dns;
    // The look-up shows how long it waited.
    std::vector<long> lookup = timings(rawDetails(TEST_TRANSMIT), "", "Look-up: ");
    ASSERT_EQ(lookup.size(), 1u) << rawDetails(TEST_TRANSMIT);
    EXPECT_GE(lookup[0], (long) LOOKUP_LIMIT_MS);
    EXPECT_LT(lookup[0], (long) LOOKUP_LIMIT_MS + 5000);
}

// The server takes the connection and never answers, on both tests' ports:
// each reply wait ends at its limit.
TEST(Limits, ServerAcceptsAndNeverAnswers)
{
    const int port = 47910;
    RootSimOptions o = serverOn(port);
    o.ports.push_back(port + 1);
    o.transmit = rsNONE;
    o.verify = rsNONE;
    Server server(o);
    DWORD took = runOnTwoPortsEach(port);
    EXPECT_LT(took, 60000u);
    EXPECT_GE(took, 4u * REPLY_LIMIT_MS);
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 9);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 17);
    EXPECT_EQ(countOf(details(TEST_TRANSMIT), "Waiting for reply...\r\nNo reply within 5 seconds.\r\nFailed\r\n"), 2)
        << details(TEST_TRANSMIT);
    EXPECT_EQ(countOf(details(TEST_RECEIVE), "Received, verifying...\r\nNo reply within 5 seconds.\r\nFailed\r\n"), 2)
        << details(TEST_RECEIVE);
    EXPECT_EQ(server.callbacks(), 2);
}

// Connections to the server's ports are neither accepted nor refused, as
// behind a firewall that drops them: each connect ends at its limit.
TEST(Limits, FirewallDropsConnections)
{
    const int port = 47915;
    RootSimOptions o = serverOn(port);
    o.ports.push_back(port + 1);
    o.drop = true;
    Server server(o);
    DWORD took = runOnTwoPortsEach(port);
    EXPECT_LT(took, 60000u);
    EXPECT_EQ(outcome(TEST_TRANSMIT).reason, 3);
    EXPECT_EQ(outcome(TEST_RECEIVE).reason, 5);
    EXPECT_EQ(countOf(details(TEST_TRANSMIT), "Connecting...\r\nNo connection within 5 seconds.\r\nFailed\r\n"), 2)
        << details(TEST_TRANSMIT);
    EXPECT_EQ(countOf(details(TEST_RECEIVE), "Connecting...\r\nNo connection within 5 seconds.\r\nFailed\r\n"), 2)
        << details(TEST_RECEIVE);
    // Each connect waited its whole limit, and says so: a refused one
    // shows a few milliseconds instead.
    std::vector<long> connects = timings(rawDetails(TEST_TRANSMIT), "Connecting...\r\n", "Connect: ");
    ASSERT_EQ(connects.size(), 2u) << rawDetails(TEST_TRANSMIT);
    for (long ms : connects) {
        EXPECT_GE(ms, (long) CONNECT_LIMIT_MS);
        EXPECT_LT(ms, (long) CONNECT_LIMIT_MS + 5000);
    }
}

// (silent name server) The program ends while the connection worker
// waits: in the server's look-up, in a connect, for a reply, for the
// call-back. Each time the run is cancelled and the worker is gone before
// the program's globals would be destroyed.
TEST(Limits, QuitWithTheWorkerInEachWait)
{
    struct Case {
        const char* name;
        bool lookup;
        bool drop;
        RootSimReply transmit;
        bool callback;
        int test;
        const char* waitStatus;
    } cases[] = {
        {"look-up", true, false, rsOK, true, TEST_TRANSMIT, "Looking up address of"},
        {"connect", false, true, rsOK, true, TEST_TRANSMIT, "Connecting..."},
        {"reply", false, false, rsNONE, true, TEST_TRANSMIT, "Waiting for reply..."},
        {"call-back", false, false, rsOK, false, TEST_RECEIVE, "Listening..."},
    };
    int port = 47920;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootSimOptions o = serverOn(port);
        o.drop = c.drop;
        o.transmit = c.transmit;
        o.callback = c.callback;
        Server server(o);
        std::string s = std::string("diagServer=") + (c.lookup ? kServerName : "127.0.0.1");
        std::string x = "diagTCPXmitPort=" + n(port), r = "diagTCPRecvRemotePort=" + n(port);
        std::string l = "diagTCPRecvLocalPort=" + n(port + 1);
        // In the look-up case the ping and lookup workers wait in look-ups
        // of their own as well.
        const char* ping = c.lookup ? "Ping0=ping.aerovale.test" : "Ping0=";
        const char* name = c.lookup ? "PingName0=name.aerovale.test" : "PingName0=";
        configure({s.c_str(), x.c_str(), r.c_str(), l.c_str(), ping, name});
        testClearInfo();
        beginTests();
        ASSERT_TRUE(awaitStatus(c.test, c.waitStatus)) << status(c.test);
        if (c.lookup) {
            ASSERT_TRUE(awaitStatus(TEST_PING, "Testing 1 of 1"));
            ASSERT_TRUE(awaitStatus(TEST_DNS, "Testing 1 of 1"));
        }
        Sleep(200);
        ASSERT_GE(testWorkersAlive, 1);
        DWORD start = GetTickCount();
        EXPECT_EQ(testStopWorkersForExit(EXIT_WORKER_WAIT_MS), 1);
        EXPECT_LT(GetTickCount() - start, (DWORD) EXIT_WORKER_WAIT_MS);
        EXPECT_EQ(testWorkersAlive, 0);
        EXPECT_EQ(testGetRunning(), 0);
        EXPECT_EQ(outcome(TEST_TRANSMIT).passed, 2);
        if (c.lookup) {
            EXPECT_EQ(outcome(TEST_PING).passed, 2);
            EXPECT_EQ(outcome(TEST_DNS).passed, 2);
        }
        port += 2;
    }
}

}  // namespace
