// The root-server simulator: its arguments, and what it sends back on
// loopback (transmit replies, call-backs and where they come from).
// Ports 47490-47499 (Windows build 47490-47494, native 47495-47499).
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

#include "tools/rootsimCore.h"

#ifdef _WIN32
#include <winsock2.h>
typedef SOCKET Sock;
typedef int SockLen;
static void closeSock(Sock s) { closesocket(s); }
static const int basePort = 47490;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int Sock;
typedef socklen_t SockLen;
static void closeSock(Sock s) { close(s); }
static const int basePort = 47495;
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
    EXPECT_NE(std::string(rootSimUsage()).find("--no-callback"), std::string::npos);
}

TEST(RootSimArguments, EveryOption)
{
    RootSimOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--port", "100", "--port", "200", "--listen", "127.0.0.3", "--transmit", "bad-prefix",
                       "--verify", "short", "--code", "-5", "--no-callback", "--callback-from", "127.0.0.2",
                       "--stray-from", "127.0.0.4", "--seconds", "9", "--verbose"},
                      o, error))
        << error;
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

// Sends a probe of code and port to the server; what comes back until the
// server closes or stops sending (up to 64 bytes).
std::string exchange(Sock s, int code, int port, bool readReply = true)
{
    unsigned char probe[12] = {1, 17, 12, 0};
    memcpy(probe + 4, &code, 4);
    memcpy(probe + 8, &port, 4);
    send(s, (const char*) probe, 12, 0);
    if (!readReply) return "";
    char buffer[64];
    int n = (int) recv(s, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, n) : std::string();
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
        {rsCLOSE, std::string()},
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
        // The verification probe is answered with code 1.
        EXPECT_EQ(exchange(back, 0, 0), std::string("\x01\x12\x0c\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12));
        EXPECT_EQ(rootSimCallbacks(server), 1);
        closeSock(back);
        closeSock(s);
        closeSock(listener);
        rootSimStop(server);
        port += 2;
    }
}

}  // namespace
