// The root-server simulator: its arguments and usage, and what it does on
// loopback (transmit replies, call-backs and where they come from, requests
// checked as the server checks them, its connection threads).
// Ports 47500-47649 (Windows build 47500-47549, native 47550-47599, the
// ThreadSanitizer tree, which runs right after the native one, 47600-47649).
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tools/rootsimCore.h"

#ifdef _WIN32
#include <winsock2.h>
typedef SOCKET Sock;
typedef int SockLen;
static void closeSock(Sock s) { closesocket(s); }
static const int basePort = 47500;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int Sock;
typedef socklen_t SockLen;
static void closeSock(Sock s) { close(s); }
#if defined(__SANITIZE_THREAD__)
static const int basePort = 47600;
#else
static const int basePort = 47550;
#endif
#endif

namespace {

bool parse(std::vector<const char*> args, RootSimOptions& o, std::string& error)
{
    args.insert(args.begin(), "rootsim");
    return rootSimParse((int) args.size(), args.data(), o, error);
}

TEST(RootSimArguments, BadArgumentsAreNamed)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{}, "no --port given"},
        {{"--port"}, "option --port needs a value"},
        {{"--port", "0"}, "bad port '0' (1-65535)"},
        {{"--port", "65536"}, "bad port '65536' (1-65535)"},
        {{"--port", "12x"}, "bad port '12x' (1-65535)"},
        {{"--port", "1", "--transmit", "loud"}, "unknown reply mode 'loud'"},
        {{"--port", "1", "--callback-from", "host"}, "bad IPv4 address 'host'"},
        {{"--port", "1", "--seconds", "-1"}, "bad number of seconds '-1' (0-86400)"},
        {{"--port", "1", "--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"--port", "1", "--reason", "transmit"}, "bad reason 'transmit' (transmit=N or receive=N)"},
        {{"--port", "1", "--reason", "send=4"}, "bad reason 'send=4' (transmit=N or receive=N)"},
        {{"--port", "1", "--reason", "receive=18"}, "bad reason 'receive=18' (transmit=N or receive=N)"},
        {{"--port", "1", "--reason", "receive=15"},
         "reason 15 of the receive test comes from the client's own machine; no server can cause it"},
        {{"--port", "1", "--reason", "transmit=1"},
         "reason 1 of the transmit test comes from the client's own machine; no server can cause it"},
        {{"--port", "1", "--reason", "receive=7"},
         "reason 7 of the receive test comes from the client's own machine; no server can cause it"},
        {{"--port", "1", "--reset-delay", "-1"}, "bad reset delay '-1' (0-3600000 ms)"},
        {{"--port", "1", "--request-wait", "0"}, "bad request wait '0' (1-3600000 ms)"},
    };
    for (const Case& c : cases) {
        RootSimOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    RootSimOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
}

const std::vector<const char*> everyOption = {
    "--port", "100", "--port", "200", "--listen", "127.0.0.3", "--transmit", "bad-prefix", "--verify", "short",
    "--code", "-5", "--no-callback", "--callback-from", "127.0.0.2", "--stray-from", "127.0.0.4", "--seconds", "9",
    "--verbose", "--refuse", "--reset-requests", "--reset-delay", "300", "--request-wait", "250"};

TEST(RootSimArguments, EveryOption)
{
    RootSimOptions o;
    std::string error;
    ASSERT_TRUE(parse(everyOption, o, error)) << error;
    EXPECT_EQ(o.ports, (std::vector<int>{100, 200}));
    EXPECT_EQ(o.listenAddress, "127.0.0.3");
    EXPECT_EQ(o.transmit, rsBAD_PREFIX);
    EXPECT_EQ(o.verify, rsSHORT);
    EXPECT_EQ(o.wrongCode, -5);
    EXPECT_FALSE(o.callback);
    EXPECT_EQ(o.callbackFrom, "127.0.0.2");
    EXPECT_EQ(o.strayFrom, "127.0.0.4");
    EXPECT_EQ(o.seconds, 9);
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.refuse);
    EXPECT_TRUE(o.resetRequests);
    EXPECT_EQ(o.resetDelayMs, 300);
    EXPECT_EQ(o.requestWaitMs, 250);

    // A reason sets what the server does.
    struct Reason {
        const char* arg;
        RootSimReply transmit, verify;
        bool firstOk, callback;
    } reasons[] = {
        {"transmit=6", rsWRONG_CODE, rsOK, false, true},
        {"transmit=8", rsWRONG_CODE, rsOK, true, true},
        {"receive=8", rsOK, rsOK, false, false},
        {"receive=10", rsOK, rsRESET, false, true},
        {"receive=14", rsOK, rsWRONG_CODE, true, true},
    };
    for (const Reason& r : reasons) {
        RootSimOptions ro;
        ASSERT_TRUE(parse({"--port", "1", "--reason", r.arg}, ro, error)) << error;
        EXPECT_EQ(ro.transmit, r.transmit) << r.arg;
        EXPECT_EQ(ro.verify, r.verify) << r.arg;
        EXPECT_EQ(ro.transmitFirstOk || ro.verifyFirstOk, r.firstOk) << r.arg;
        EXPECT_EQ(ro.callback, r.callback) << r.arg;
    }
}

// The usage names every option the parser takes, and the parser takes
// every option the usage names.
TEST(RootSimArguments, UsageNamesEveryOption)
{
    std::string usage = rootSimUsage();
    std::vector<std::string> taken = {"--reason", "--help"};
    for (const char* a : everyOption)
        if (a[0] == '-' && a[1] == '-') taken.push_back(a);
    for (const std::string& a : taken) EXPECT_NE(usage.find("  " + a + " "), std::string::npos) << a;
    for (size_t at = usage.find("  --"); at != std::string::npos; at = usage.find("  --", at + 1)) {
        std::string name = usage.substr(at + 2, usage.find(' ', at + 2) - at - 2);
        RootSimOptions o;
        std::string error;
        parse({"--port", "1", name.c_str(), "1"}, o, error);
        EXPECT_EQ(error.find("unknown argument '" + name + "'"), std::string::npos) << name;
    }
}

sockaddr_in loopback(int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons((unsigned short) port);
    return a;
}

// Sends `bytes` and reads what comes back at once (up to 64 bytes):
// "<closed>" when the server closed, "<reset>" when it reset the connection.
std::string exchangeBytes(Sock s, const std::string& bytes, bool readReply = true)
{
    send(s, bytes.data(), (int) bytes.size(), 0);
    if (!readReply) return "";
    char buffer[64];
    int n = (int) recv(s, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, n) : n == 0 ? "<closed>" : "<reset>";
}

// A probe as the client sends it: version 1, `type`, length 12, code, port.
std::string probe(int code, int port, unsigned char type = 17)
{
    unsigned char bytes[12] = {1, type, 12, 0};
    memcpy(bytes + 4, &code, 4);
    memcpy(bytes + 8, &port, 4);
    return std::string((const char*) bytes, 12);
}

std::string exchange(Sock s, int code, int port, bool readReply = true)
{
    return exchangeBytes(s, probe(code, port), readReply);
}

Sock connectTo(int port)
{
    Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = loopback(port);
    if (connect(s, (sockaddr*) &to, sizeof to) != 0) {
        closeSock(s);
        return (Sock) -1;
    }
    return s;
}

Sock listenOn(int port)
{
    Sock l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = loopback(port);
    if (bind(l, (sockaddr*) &at, sizeof at) != 0 || listen(l, 1) != 0) ADD_FAILURE() << "cannot listen on " << port;
    return l;
}

// The server's reply to a request it refused: the request, code -1, port 0.
std::string rejection(int type = 17) { return probe(-1, 0, (unsigned char) type); }

RootSim* start(RootSimOptions o)
{
    std::string error;
    RootSim* server = rootSimStart(o, error);
    EXPECT_NE(server, nullptr) << error;
    return server;
}

RootSimOptions on(int port)
{
    RootSimOptions o;
    o.ports.push_back(port);
    return o;
}

class RootSimServer : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
    }
};

TEST_F(RootSimServer, TransmitReplies)
{
    struct Case {
        RootSimReply mode;
        std::string reply;
    } cases[] = {
        {rsOK, std::string("\x01\x11\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)},
        {rsPREFIX, std::string("\x04\x00\x0c\x00\x01\x11\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16)},
        {rsBAD_PREFIX, std::string("\x05\x00\x0c\x00\x01\x11\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16)},
        {rsWRONG_CODE, std::string("\x01\x11\x0c\x00\x07\x00\x00\x00\x00\x00\x00\x00", 12)},
        {rsSHORT, std::string("\x01\x11\x0c\x00\x00\x00\x00\x00\x00\x00\x00", 11)},
        {rsLONG, std::string("\x01\x11\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 13)},
        {rsCLOSE, "<closed>"},
        {rsRESET, "<reset>"},
    };
    for (const Case& c : cases) {
        RootSimOptions o;
        o.ports.push_back(basePort);
        o.transmit = c.mode;
        std::string error;
        RootSim* server = rootSimStart(o, error);
        ASSERT_NE(server, nullptr) << error;
        Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to = loopback(basePort);
        ASSERT_EQ(connect(s, (sockaddr*) &to, sizeof to), 0);
        EXPECT_EQ(exchange(s, 0, 0), c.reply) << c.mode;
        closeSock(s);
        rootSimStop(server);
    }
    // A port that is taken is reported.
    RootSimOptions o;
    o.ports = {basePort + 1, basePort + 1};
    std::string error;
    EXPECT_EQ(rootSimStart(o, error), nullptr);
    EXPECT_EQ(error, "cannot listen on 127.0.0.1 port " + std::to_string(basePort + 1));
}

TEST_F(RootSimServer, CallbackFromTheChosenAddress)
{
    struct Case {
        const char* from;
        const char* expected;
    } cases[] = {{"", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"}};
    int port = basePort + 2;
    for (const Case& c : cases) {
        RootSimOptions o;
        o.ports.push_back(port);
        o.callbackFrom = c.from;
        std::string error;
        RootSim* server = rootSimStart(o, error);
        ASSERT_NE(server, nullptr) << error;
        Sock listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = loopback(port + 1);
        ASSERT_EQ(bind(listener, (sockaddr*) &at, sizeof at), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to = loopback(port);
        ASSERT_EQ(connect(s, (sockaddr*) &to, sizeof to), 0);
        exchange(s, 1, port + 1, false);
        sockaddr_in from;
        SockLen length = sizeof from;
        Sock back = accept(listener, (sockaddr*) &from, &length);
        EXPECT_STREQ(inet_ntoa(from.sin_addr), c.expected);
        // The verification probe (type 18) is answered with code 1.
        EXPECT_EQ(exchangeBytes(back, probe(0, 0, 18)), std::string("\x01\x12\x0c\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12));
        EXPECT_EQ(rootSimCallbacks(server), 1);
        closeSock(back);
        closeSock(s);
        closeSock(listener);
        rootSimStop(server);
        port += 2;
    }
}

// A request that is not what the client must send never gets a successful
// answer: a wrong header (a swapped request among them) closes the
// connection, fields that make no sense get code -1, and a request that
// does not come whole is given up after the request wait.
TEST_F(RootSimServer, MalformedRequestsAreRefused)
{
    std::string version = probe(0, 0), length = probe(0, 0);
    version[0] = 2;
    length[2] = 16;
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {version, "<closed>"},
        {probe(0, 0, 18), "<closed>"},
        {length, "<closed>"},
        {probe(2, 0), rejection()},
        {probe(0, 5), rejection()},
        {probe(1, 0), rejection()},
        {probe(1, 70000), rejection()},
        {probe(0, 0).substr(0, 5), "<closed>"},
    };
    RootSimOptions o = on(basePort + 6);
    o.requestWaitMs = 200;
    RootSim* server = start(o);
    ASSERT_NE(server, nullptr);
    for (const Case& c : cases) {
        Sock s = connectTo(basePort + 6);
        EXPECT_EQ(exchangeBytes(s, c.request), c.reply) << (int) c.request[0] << "/" << (int) c.request[1];
        closeSock(s);
    }
    EXPECT_EQ(rootSimRejected(server), 7);
    rootSimStop(server);
}

// The verification probe on the call-back is checked too: the client's
// other probe type there (its two requests swapped) closes the call-back,
// a verification with a code gets code -1, and neither gets code 1.
TEST_F(RootSimServer, CallbackVerificationIsChecked)
{
    struct Case {
        std::string verification;
        std::string reply;
    } cases[] = {
        {probe(0, 0, 17), "<closed>"},
        {probe(1, 0, 18), rejection(18)},
        {probe(0, 0, 18), std::string("\x01\x12\x0c\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12)},
    };
    RootSim* server = start(on(basePort + 8));
    ASSERT_NE(server, nullptr);
    Sock listener = listenOn(basePort + 9);
    for (const Case& c : cases) {
        Sock s = connectTo(basePort + 8);
        exchange(s, 1, basePort + 9, false);
        Sock back = accept(listener, nullptr, nullptr);
        EXPECT_EQ(exchangeBytes(back, c.verification), c.reply);
        closeSock(back);
        closeSock(s);
    }
    EXPECT_EQ(rootSimCallbacks(server), 3);
    EXPECT_EQ(rootSimRejected(server), 2);
    closeSock(listener);
    rootSimStop(server);
}

// --transmit close closes transmit connections only: a call-back request
// on the same port is still called back and verified.
TEST_F(RootSimServer, TransmitCloseLeavesCallbacksAlone)
{
    RootSimOptions o = on(basePort + 10);
    o.transmit = rsCLOSE;
    RootSim* server = start(o);
    ASSERT_NE(server, nullptr);
    Sock s = connectTo(basePort + 10);
    EXPECT_EQ(exchange(s, 0, 0), "<closed>");
    closeSock(s);
    Sock listener = listenOn(basePort + 11);
    s = connectTo(basePort + 10);
    exchange(s, 1, basePort + 11, false);
    Sock back = accept(listener, nullptr, nullptr);
    EXPECT_EQ(exchangeBytes(back, probe(0, 0, 18)).substr(4, 4), std::string("\x01\x00\x00\x00", 4));
    closeSock(back);
    closeSock(s);
    closeSock(listener);
    rootSimStop(server);
}

// Only the first transmit probe gets the right code (mixed results over
// several ports); refusing holds a port without taking connections.
TEST_F(RootSimServer, FirstAnswerRightAndRefusing)
{
    RootSimOptions o = on(basePort + 12);
    o.transmit = rsWRONG_CODE;
    o.transmitFirstOk = true;
    RootSim* server = start(o);
    ASSERT_NE(server, nullptr);
    for (int code : {0, 7, 7}) {
        Sock s = connectTo(basePort + 12);
        EXPECT_EQ(exchange(s, 0, 0), probe(code, 0));
        closeSock(s);
    }
    rootSimStop(server);

    o = on(basePort + 13);
    o.refuse = true;
    server = start(o);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(connectTo(basePort + 13), (Sock) -1);
    rootSimStop(server);
}

// The thread of a connection that has ended is joined while the server
// runs, not kept until it stops.
TEST_F(RootSimServer, EndedConnectionsAreJoined)
{
    RootSim* server = start(on(basePort + 14));
    ASSERT_NE(server, nullptr);
    for (int i = 0; i < 8; ++i) {
        Sock s = connectTo(basePort + 14);
        exchange(s, 0, 0);
        closeSock(s);
    }
    int left = 8;
    for (int i = 0; i < 100 && left > 1; ++i) {
        // Time for the threads of the closed connections to end (on a busy
        // machine they may take a while); then a new connection makes the
        // server look at its ended ones, and only the new one may be left.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Sock s = connectTo(basePort + 14);
        exchange(s, 0, 0);
        closeSock(s);
        left = rootSimThreads(server);
    }
    EXPECT_LE(left, 1);
    rootSimStop(server);
    EXPECT_EQ(rootSimThreads(nullptr), 0);
}

// A call-back to a port that drops connections (a second simulator with
// --drop) hangs in its connect; stopping the server gives it up at once
// instead of waiting for the connect to fail, minutes later.
TEST_F(RootSimServer, StopsWhileACallbackConnectHangs)
{
    RootSimOptions dropping = on(basePort + 21);
    dropping.drop = true;
    RootSim* target = start(dropping);
    RootSim* server = start(on(basePort + 20));
    ASSERT_TRUE(server && target);
    Sock s = connectTo(basePort + 20);
    ASSERT_NE(s, (Sock) -1);
    exchange(s, 1, basePort + 21, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The call-back has not got through: its connect still waits.
    EXPECT_EQ(rootSimCallbacks(server), 0);
    auto begin = std::chrono::steady_clock::now();
    rootSimStop(server);
    long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(took, (long long) CALLBACK_CONNECT_MS / 2);
    closeSock(s);
    rootSimStop(target);
}

}  // namespace
