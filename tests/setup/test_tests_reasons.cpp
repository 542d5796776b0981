// Every failure reason of the Transmit and Receive tests that loopback can
// produce, seen in the result string: those a server causes through the
// simulator's --reason option, those of this machine by their own cause (a
// name that does not resolve, a port that another socket holds). A reason
// that depends on a reset reaching the client before its next socket call
// is pinned by holding the board's lock at the board call before that
// socket call until the simulator has reset the connection.
// Ports 47600-47689, and 47740-47835 for runs tried again.
#include <stdlib.h>
#include <string.h>
#include <string>

#include "tests/setup/diagrun.h"

using namespace diagtest;

namespace {

std::string n(int port) { return std::to_string(port); }

// The simulator's options from its command-line words.
RootSimOptions simulator(std::vector<const char*> words)
{
    words.insert(words.begin(), "rootsim");
    RootSimOptions o;
    std::string error;
    EXPECT_TRUE(rootSimParse((int) words.size(), words.data(), o, error)) << error;
    return o;
}

std::string resultString()
{
    char result[80];
    buildResultString(result);
    return result;
}

// The number printed after `prefix` in text; -1 when prefix is absent.
long numberAfter(const std::string& text, const std::string& prefix)
{
    size_t at = text.find(prefix);
    return at == std::string::npos ? -1 : strtol(text.c_str() + at + prefix.size(), nullptr, 10);
}

// Holds the board lock from the moment `test` shows `status` (read under
// the lock). False when the run went past that step first.
bool holdBoardAt(int test, const char* statusText)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
        WaitForSingleObject(testInfoMutex, INFINITE);
        if (strcmp(testInfoStatus[test], statusText) == 0) return true;
        int outcome = testInfoPassed[test];
        ReleaseMutex(testInfoMutex);
        if (outcome != -1 || testGetRunning() == 0) return false;
    }
    return false;
}

// Waits (bounded) until the simulator has reset a connection.
bool awaitReset(const Server& server)
{
    for (int i = 0; i < 2000 && server.resets() == 0; ++i) Sleep(5);
    Sleep(50);  // the reset reaches the client's socket
    return server.resets() > 0;
}

enum Gate { NONE, TRANSMIT_SEND, CALLBACK_ACCEPT, CALLBACK_SEND };
struct Case {
    std::initializer_list<const char*> simulator;  // besides --port
    const char* group;                             // in the result string
    const char* detail;                            // in the test's details
    Gate gate;
    bool twoPorts;   // two ports for the test the reason belongs to
    bool holdLocal;  // another socket holds the local call-back port
    const char* server = "127.0.0.1";
};

// One run of the diagnostics for a case, with server ports P (and P + 1)
// and local call-back ports P + 2 (and P + 3). False when the case holds
// the board at a step that the run had passed before it could (the run
// has then ended, and is to be tried again).
bool runCase(const Case& c, int port)
{
    std::string p = n(port), second = n(port + 1);
    std::vector<const char*> words(c.simulator);
    words.insert(words.begin(), {"--port", p.c_str()});
    bool transmitTwice = c.twoPorts && c.group[0] == 'H';
    if (transmitTwice) words.insert(words.end(), {"--port", second.c_str()});
    Server server(simulator(words));
    std::string x = "diagTCPXmitPort=" + p + (transmitTwice ? "," + second : "");
    std::string r = "diagTCPRecvRemotePort=" + p;
    // The Transmit cases run without the Receive test.
    std::string l = "diagTCPRecvLocalPort=";
    if (c.group[0] == 'I') l += n(port + 2) + (c.twoPorts ? "," + n(port + 3) : "");
    std::string s = std::string("diagServer=") + c.server;
    configure({s.c_str(), x.c_str(), r.c_str(), l.c_str()});

    SOCKET holder = INVALID_SOCKET;
    if (c.holdLocal) {
        holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons((u_short) (port + 2));
        EXPECT_EQ(bind(holder, (sockaddr*) &at, sizeof at), 0);
    }
    testClearInfo();
    beginTests();
    bool held = true;
    if (c.gate != NONE) {
        int test = c.gate == TRANSMIT_SEND ? TEST_TRANSMIT : TEST_RECEIVE;
        held = holdBoardAt(test, c.gate == CALLBACK_SEND ? "Listening..." : "Connecting...");
        if (held) {
            bool reset = awaitReset(server);
            ReleaseMutex(testInfoMutex);
            EXPECT_TRUE(reset);
        }
    }
    EXPECT_TRUE(awaitEnd(20000));
    if (holder != INVALID_SOCKET) closesocket(holder);
    return held;
}

TEST(Reasons, EachReasonInTheResultString)
{
    const Case cases[] = {
        {{}, "Hf2 ", "Unable to lookup nohost.invalid\r\n", NONE, false, false, "nohost.invalid"},
        {{"--reason", "transmit=3"}, "Hf3 ", "Connection failed. Code = 10061\r\n", NONE, false, false},
        {{"--reason", "transmit=4", "--reset-delay", "1000"}, "Hf4 ", "Send to root server failed. Code = 10054\r\n",
         TRANSMIT_SEND, false, false},
        {{"--reason", "transmit=5"}, "Hf5 ", "Expected buffered packet. (len=16). Code = 0\r\n", NONE, false, false},
        {{"--reason", "transmit=6"}, "Hf6 ", "Root server did not return correct code. Code:7; Should be:0\r\n", NONE,
         false, false},
        {{"--reason", "transmit=7"}, "Hf7 ", "Read incomplete packet. (len=11 should be=12). Code = 0\r\n", NONE, false,
         false},
        {{"--reason", "transmit=8"}, "Hf8 ", "Root server did not return correct code. Code:7; Should be:0\r\n", NONE,
         true, false},
        {{}, "If2 ", "Unable to bind to port %d. Code = 10048\r\n", NONE, false, true},
        {{"--reason", "receive=5"}, "If5 ", "Outbound connection failed. Code = 10061\r\n", NONE, false, false},
        {{"--reason", "receive=9"}, "If9 ", "Accept failed. Code = ", CALLBACK_ACCEPT, false, false},
        {{"--reason", "receive=10", "--reset-delay", "1000"}, "If10 ", "Send on accepted socket failed. Code = 10054\r\n",
         CALLBACK_SEND, false, false},
        {{"--reason", "receive=11"}, "If11 ", "Expected buffered packet. (len=16). Code = 0\r\n", NONE, false, false},
        {{"--reason", "receive=12"}, "If12 ", "Incorrect code received during validation. Code = 7\r\n", NONE, false,
         false},
        {{"--reason", "receive=13"}, "If13 ",
         "Read incomplete packet on accepted socket. (len = 11, should be=12). Code = 0\r\n", NONE, false, false},
        {{"--reason", "receive=14"}, "If14 ", "Incorrect code received during validation. Code = 7\r\n", NONE, true,
         false},
    };
    int port = 47600, retryPort = 47740;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // A run that passed the step to hold before the test could hold it
        // is tried again on fresh ports (a few times at most).
        int used = port;
        bool held = runCase(c, used);
        for (int again = 0; !held && again < 8; ++again) {
            used = retryPort;
            retryPort += 4;
            held = runCase(c, used);
        }
        ASSERT_TRUE(held);
        int test = c.group[0] == 'H' ? TEST_TRANSMIT : TEST_RECEIVE;
        EXPECT_NE(resultString().find(c.group), std::string::npos) << resultString() << "\n" << details(test);
        char detail[160];
        snprintf(detail, sizeof detail, c.detail, used + 2);
        EXPECT_NE(details(test).find(detail), std::string::npos) << details(test);
        if (c.gate == CALLBACK_ACCEPT) {
            // The socket layer's own number (Wine reports a connection reset
            // before it was accepted as not connected), never 0.
            long code = numberAfter(details(test), detail);
            EXPECT_TRUE(code == WSAENOTCONN || code == WSAECONNRESET || code == WSAECONNABORTED) << code;
        }
        port += 6;
    }
}

}  // namespace
