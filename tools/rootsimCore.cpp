/*
 * Runs a TCP server that answers 12-byte probes correctly or with a chosen fault, so that a
 * client's handling of each can be tested. rootSimParse turns the command line into
 * RootSimOptions, and rootSimStart opens one socket per port and starts the thread that runs
 * acceptLoop. Each accepted connection normally gets a worker thread in serve, which answers a
 * transmit probe or connects back to the client and verifies that connection. The threads share
 * the stopping flag, which their waits poll in short slices, atomic counters, and the worker list
 * under lock. rootSimStop must come last: it sets the flag, joins the threads, then closes the
 * sockets.
 */
#include "tools/rootsimCore.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
// SOCKET is unsigned on Windows, so a failed socket is found by comparing with NO_SOCK, not by
// testing for a negative value.
typedef SOCKET Sock;
typedef int SockLen;
#define NO_SOCK INVALID_SOCKET
static void closeSock(Sock s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int Sock;
typedef socklen_t SockLen;
#define NO_SOCK (-1)
static void closeSock(Sock s) { close(s); }
#endif

namespace {

const unsigned char PROBE_VERSION = 1, PROBE_TYPE = 17, VERIFY_TYPE = 18;
// Layout of a probe: version in byte 0, type in byte 1, length in bytes 2-3, code in bytes 4-7 and
// port in bytes 8-11, numbers with the low byte first.
const int PROBE_LENGTH = 12;

struct ModeName {
    const char* name;
    RootSimReply mode;
};
const ModeName modeNames[] = {
    {"ok", rsOK},       {"prefix", rsPREFIX}, {"bad-prefix", rsBAD_PREFIX}, {"wrong-code", rsWRONG_CODE},
    {"short", rsSHORT}, {"long", rsLONG},     {"none", rsNONE},             {"close", rsCLOSE},
    {"reset", rsRESET},
};

bool parseMode(const char* text, RootSimReply& mode)
{
    for (const ModeName& m : modeNames)
        if (strcmp(text, m.name) == 0) {
            mode = m.mode;
            return true;
        }
    return false;
}

bool parseNumber(const char* text, long low, long high, int& value)
{
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    // Empty text and trailing characters such as "80x" are refused, and value is written only on
    // success, so a bad argument leaves the option as it was.
    if (!*text || *end || n < low || n > high) return false;
    value = (int) n;
    return true;
}

bool parseAddress(const char* text, in_addr& address)
{
    address.s_addr = inet_addr(text);
    return address.s_addr != INADDR_NONE || strcmp(text, "255.255.255.255") == 0;
}

// Writes the low byte first whatever the machine's own order: 258 becomes 02 01 00 00, and -1
// becomes four bytes of ff. The shift is done unsigned so that negative values are well defined.
void putInt(unsigned char* at, int value)
{
    for (int i = 0; i < 4; ++i) at[i] = (unsigned char) ((unsigned) value >> (8 * i));
}

int getInt(const unsigned char* at)
{
    return (int) ((unsigned) at[0] | ((unsigned) at[1] << 8) | ((unsigned) at[2] << 16) | ((unsigned) at[3] << 24));
}

// What --reason TEST=N does: the failure reasons of the two tests that a
// server can cause. The others come from the client's own machine.
struct ReasonSetting {
    const char* test;
    int reason;
    // The entries are lambdas without captures, which convert to plain function pointers. Each
    // changes only the fields its reason needs, so several --reason options add up, and a later
    // option can override an earlier one.
    void (*apply)(RootSimOptions&);
};
const ReasonSetting reasonSettings[] = {
    {"transmit", 3, [](RootSimOptions& o) { o.refuse = true; }},
    {"transmit", 4, [](RootSimOptions& o) { o.resetRequests = true; }},
    {"transmit", 5, [](RootSimOptions& o) { o.transmit = rsBAD_PREFIX; }},
    {"transmit", 6, [](RootSimOptions& o) { o.transmit = rsWRONG_CODE; }},
    {"transmit", 7, [](RootSimOptions& o) { o.transmit = rsSHORT; }},
    {"transmit", 8, [](RootSimOptions& o) {
         o.transmit = rsWRONG_CODE;
         o.transmitFirstOk = true;
     }},
    {"receive", 5, [](RootSimOptions& o) { o.refuse = true; }},
    {"receive", 6, [](RootSimOptions& o) { o.resetRequests = true; }},
    {"receive", 8, [](RootSimOptions& o) { o.callback = false; }},
    {"receive", 9, [](RootSimOptions& o) { o.verify = rsRESET; }},
    {"receive", 10, [](RootSimOptions& o) { o.verify = rsRESET; }},
    {"receive", 11, [](RootSimOptions& o) { o.verify = rsBAD_PREFIX; }},
    {"receive", 12, [](RootSimOptions& o) { o.verify = rsWRONG_CODE; }},
    {"receive", 13, [](RootSimOptions& o) { o.verify = rsSHORT; }},
    {"receive", 14, [](RootSimOptions& o) {
         o.verify = rsWRONG_CODE;
         o.verifyFirstOk = true;
     }},
    {"transmit", 9, [](RootSimOptions& o) { o.transmit = rsNONE; }},
    {"receive", 16, [](RootSimOptions& o) { o.callbackFrom = "127.0.0.2"; }},
    {"receive", 17, [](RootSimOptions& o) { o.verify = rsNONE; }},
};

bool parseReason(const char* text, RootSimOptions& o, std::string& error)
{
    const char* equals = strchr(text, '=');
    int reason = 0;
    std::string test = equals ? std::string(text, equals - text) : std::string();
    // The range only catches numbers that no test has. A number within it but without a row in the
    // table, such as transmit=2, gets past here and ends in the second message below.
    if (!equals || (test != "transmit" && test != "receive") || !parseNumber(equals + 1, 1, 17, reason)) {
        error = std::string("bad reason '") + text + "' (transmit=N or receive=N)";
        return false;
    }
    for (const ReasonSetting& r : reasonSettings)
        if (test == r.test && reason == r.reason) {
            r.apply(o);
            return true;
        }
    error = "reason " + std::to_string(reason) + " of the " + test +
            " test comes from the client's own machine; no server can cause it";
    return false;
}

// Every option of the program with its help text; the usage is made from it.
struct OptionText {
    const char* name;
    const char* help;
};
// isOption accepts only what is listed here, so a new option needs a row as well as its branch in
// rootSimParse. A row with an empty name only adds text to the usage.
const OptionText optionTexts[] = {
    {"--port N", "listen on TCP port N (1-65535; repeatable)"},
    {"--listen ADDR", "local address to listen on (default 127.0.0.1)"},
    {"--transmit MODE", "reply to a transmit probe (code 0), once it is read"},
    {"--verify MODE", "reply on the call-back connection (close and reset\n"
                      "act at once, before the client's probe is read)"},

    {"", "MODE: ok prefix bad-prefix wrong-code short long\n"
         "none close reset"},
    {"--code N", "code sent by wrong-code (default 7)"},
    {"--no-callback", "ignore call-back requests"},
    {"--refuse", "hold the ports without listening on them: every\n"
                 "connection is refused"},
    {"--drop", "listen with a queue that is kept full: connections\n"
               "are neither accepted nor refused, as behind a\n"
               "firewall that drops them"},
    {"--reset-requests", "reset every connection as soon as it is accepted"},
    {"--reset-delay MS", "wait MS milliseconds before a connection is reset\n"
                         "or closed at once (--reset-requests, --verify reset\n"
                         "and close; default 0)"},
    {"--callback-from A", "make the call-back from local address A"},
    {"--stray-from A", "before the call-back, connect once from address A"},
    {"--reason TEST=N", "misbehave so that the client's TEST fails with\n"
                        "reason N:\n"
                        "transmit=3  connections refused (--refuse)\n"
                        "transmit=4  connections reset at once\n"
                        "  (--reset-requests): the client's send fails\n"
                        "  when the reset comes first, else its read\n"
                        "transmit=5  bad prefix; 6 wrong code; 7 short reply\n"
                        "transmit=8  only the first transmit probe answered\n"
                        "  correctly (give the client two ports)\n"
                        "receive=5   connections refused\n"
                        "receive=6   connections reset at once\n"
                        "receive=8   no call-back (the client waits 30 s)\n"
                        "receive=9, receive=10  the call-back reset at once:\n"
                        "  accept or send fails, as the client's socket\n"
                        "  layer has it\n"
                        "receive=11  bad prefix; 12 wrong code; 13 short reply\n"
                        "receive=14  only the first call-back verified\n"
                        "  correctly (give the client two local ports)\n"
                        "transmit=9  no reply to the transmit probe\n"
                        "receive=16  the call-back comes from 127.0.0.2\n"
                        "receive=17  no reply on the call-back connection\n"
                        "Reasons 1 and 2 of transmit and 1 to 4 and 7 of\n"
                        "receive come from the client's own machine."},
    {"--request-wait MS", "close a connection whose request is not whole\n"
                          "after MS milliseconds (default 10000)"},
    {"--seconds N", "end after N seconds (default: until interrupted)"},
    {"--verbose", "print every request and what was done with it"},
    {"--help", "this text"},
};

std::string makeUsage()
{
    std::string text = "usage: rootsim [options] --port N [--port N ...]\n"
                       "Stand-in root server for the diagnostics' connection tests. Requests\n"
                       "are checked as the root server checks them (version 1, type 17 on its\n"
                       "ports and 18 on the call-back, length 12, code and port): a malformed\n"
                       "header closes the connection, fields that make no sense get code -1.\n";
    for (const OptionText& o : optionTexts) {
        std::string name = o.name;
        const char* help = o.help;
        // Each line of the help text becomes one line of the usage, and only the first carries the
        // option's name. The end of a line is skipped with its line break, the last line has none
        // to skip.
        for (bool first = true; *help; first = false) {
            const char* end = strchr(help, '\n');
            size_t n = end ? (size_t) (end - help) : strlen(help);
            std::string line = "  " + (first ? name : std::string());
            // Pads the name column to 22 characters. resize would also cut a longer one, so an
            // option with its placeholder may take at most 20 after the two leading spaces.
            line.resize(22, ' ');
            text += line + std::string(help, n) + "\n";
            help += n + (end ? 1 : 0);
        }
    }
    return text;
}

bool isOption(const std::string& a)
{
    for (const OptionText& o : optionTexts) {
        std::string name = o.name;
        // Compares the part before the space, so "--port N" matches "--port". Without a space,
        // find returns npos and substr gives the whole name.
        if (!name.empty() && name.substr(0, name.find(' ')) == a) return true;
    }
    return a == "-h";
}

}  // namespace

const char* rootSimUsage()
{
    // Built once and kept until the program ends, so the returned pointer stays valid for the
    // caller.
    static const std::string usage = makeUsage();
    return usage.c_str();
}

bool rootSimParse(int argc, const char* const* argv, RootSimOptions& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. An option at the end of the line has no value and fails here.
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        in_addr address;
        if (!isOption(a)) {
            error = "unknown argument '" + a + "'";
            return false;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--no-callback") {
            o.callback = false;
        } else if (a == "--refuse") {
            o.refuse = true;
        } else if (a == "--drop") {
            o.drop = true;
        } else if (a == "--reset-requests") {
            o.resetRequests = true;
        } else if (a == "--port") {
            int port;
            if (!value(v)) return false;
            if (!parseNumber(v, 1, 65535, port)) {
                error = std::string("bad port '") + v + "' (1-65535)";
                return false;
            }
            o.ports.push_back(port);
        } else if (a == "--code") {
            if (!value(v)) return false;
            // The lower limit is written as a difference because 2147483648 does not fit a 32-bit
            // long, so the literal could not simply be negated.
            if (!parseNumber(v, -2147483647L - 1, 2147483647L, o.wrongCode)) {
                error = std::string("bad code '") + v + "'";
                return false;
            }
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            if (!parseNumber(v, 0, 86400, o.seconds)) {
                error = std::string("bad number of seconds '") + v + "' (0-86400)";
                return false;
            }
        } else if (a == "--reset-delay") {
            if (!value(v)) return false;
            if (!parseNumber(v, 0, 3600000, o.resetDelayMs)) {
                error = std::string("bad reset delay '") + v + "' (0-3600000 ms)";
                return false;
            }
        } else if (a == "--request-wait") {
            if (!value(v)) return false;
            if (!parseNumber(v, 1, 3600000, o.requestWaitMs)) {
                error = std::string("bad request wait '") + v + "' (1-3600000 ms)";
                return false;
            }
        } else if (a == "--transmit" || a == "--verify") {
            if (!value(v)) return false;
            if (!parseMode(v, a == "--transmit" ? o.transmit : o.verify)) {
                error = std::string("unknown reply mode '") + v + "'";
                return false;
            }
        } else if (a == "--reason") {
            if (!value(v) || !parseReason(v, o, error)) return false;
        } else if (a == "--listen" || a == "--callback-from" || a == "--stray-from") {
            if (!value(v)) return false;
            // address only serves the check: the options keep the text, which is converted again
            // where a socket is bound.
            if (!parseAddress(v, address)) {
                error = std::string("bad IPv4 address '") + v + "'";
                return false;
            }
            (a == "--listen" ? o.listenAddress : a == "--callback-from" ? o.callbackFrom : o.strayFrom) = v;
        }
    }
    // --help needs no port. The arguments after it have still been checked, so a bad one fails
    // even then.
    if (!o.help && o.ports.empty()) {
        error = "no --port given";
        return false;
    }
    return true;
}

class RootSim {
public:
    // A connection's thread; joined once it is done, or when the server stops.
    struct Worker {
        std::thread thread;
        // Set by the thread as its last act, so joining a worker that is done hardly waits.
        std::atomic<bool> done{false};
    };

    RootSimOptions options;
    std::vector<Sock> listeners;
    std::vector<Sock> fillers;  // connections that keep a dropping port's queue full
    // Set once by rootSimStop and polled by every loop that waits, which is what lets blocked
    // connections end.
    std::atomic<bool> stopping{false};
    // The counters are atomic because worker threads raise them while other threads may read them
    // through the functions at the end.
    std::atomic<int> callbacks{0};
    std::atomic<int> rejected{0};
    std::atomic<int> resets{0};
    std::atomic<int> transmitAnswers{0};
    std::atomic<int> verifyAnswers{0};
    std::mutex lock;
    std::list<std::unique_ptr<Worker>> workers;
    std::thread acceptor;

    // The format attribute counts the hidden this as argument 1, so the format is 2 and its values
    // start at 3.
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!options.verbose) return;
        va_list ap;
        va_start(ap, format);
        vprintf(format, ap);
        va_end(ap);
        fflush(stdout);
    }

    // Waits until s is readable (1), the server stops or the time is over
    // (0), or the wait fails (-1). A negative limit waits without one.
    int waitReadable(Sock s, int limitMs = -1)
    {
        auto start = std::chrono::steady_clock::now();
        while (!stopping) {
            if (limitMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limitMs))
                return 0;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            // Waits in slices of 20 ms so that a stop is noticed soon. The set and the time are
            // filled anew for each round because select may change both.
            timeval wait = {0, 20000};
            int r = select((int) s + 1, &readable, nullptr, nullptr, &wait);
            if (r < 0) return -1;
            if (r > 0) return 1;
        }
        return 0;
    }

    // Sleeps for ms milliseconds, or until the server stops.
    void pause(int ms)
    {
        auto start = std::chrono::steady_clock::now();
        while (!stopping && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Reads one request of 12 bytes, which must arrive whole within the
    // request wait; false when the peer left or stopped sending first.
    bool readRequest(Sock s, unsigned char* buffer)
    {
        auto start = std::chrono::steady_clock::now();
        int have = 0;
        while (have < PROBE_LENGTH) {
            // The limit covers the whole request, not each read: with a wait of 10000 ms and 4000
            // ms gone, 6000 are left. A client that sends byte by byte cannot stretch it.
            int left = options.requestWaitMs -
                       (int) std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   start)
                           .count();
            // The test for left <= 0 must come first, since waitReadable takes a negative limit as
            // no limit at all.
            if (left <= 0 || waitReadable(s, left) != 1) return false;
            int got = (int) recv(s, (char*) buffer + have, PROBE_LENGTH - have, 0);
            // 0 means the peer closed its end, a negative value that the read failed; either way
            // the request can no longer become whole.
            if (got <= 0) return false;
            have += got;
        }
        return true;
    }

    // What is wrong with the header of a probe that should be of `type`;
    // empty when nothing is.
    static std::string headerFault(const unsigned char* packet, unsigned char type)
    {
        // Only the first fault is named, in the order version, type, length. The length has its
        // low byte first: 0c 00 is 12.
        char text[96] = "";
        int length = packet[2] | (packet[3] << 8);
        if (packet[0] != PROBE_VERSION)
            snprintf(text, sizeof text, "version %d instead of %d", packet[0], PROBE_VERSION);
        else if (packet[1] != type)
            snprintf(text, sizeof text, "type %d instead of %d", packet[1], type);
        else if (length != PROBE_LENGTH)
            snprintf(text, sizeof text, "length %d instead of %d", length, PROBE_LENGTH);
        return text;
    }

    // Waits until the peer closes its end (or the server stops).
    void drain(Sock s)
    {
        unsigned char buffer[64];
        // What arrives is thrown away. There is no time limit, so with mode none the client sees
        // an open but silent connection until it gives up itself. Closing with unread data could
        // also turn the end into a reset.
        while (waitReadable(s) == 1)
            if (recv(s, (char*) buffer, sizeof buffer, 0) <= 0) break;
    }

    // Closes s so that the peer sees a reset instead of an orderly end.
    static void resetSock(Sock s)
    {
        linger hard;
        // Lingering switched on with a time of 0 makes the close drop unsent data and send a
        // reset.
        hard.l_onoff = 1;
        hard.l_linger = 0;
        setsockopt(s, SOL_SOCKET, SO_LINGER, (const char*) &hard, sizeof hard);
        closeSock(s);
    }

    // Sends `packet` (12 bytes with the code already set) as `mode` says.
    void reply(Sock s, RootSimReply mode, unsigned char* packet)
    {
        // Room for the longest reply, prefix and probe: 4 + 12 = 16 bytes. The long reply has no
        // prefix and takes 13, the short one 11.
        unsigned char out[PROBE_LENGTH + 4];
        int n = 0;
        if (mode == rsPREFIX || mode == rsBAD_PREFIX) {
            // The correct prefix is 04 00 0c 00; the bad one differs only in its first byte, 5
            // instead of 4.
            out[0] = mode == rsPREFIX ? 4 : 5;
            out[1] = 0;
            out[2] = PROBE_LENGTH;
            out[3] = 0;
            n = 4;
        }
        // Overwrites the code the caller has set. The modes none, close and reset are handled by
        // the callers and do not get here.
        if (mode == rsWRONG_CODE) putInt(packet + 4, options.wrongCode);
        memcpy(out + n, packet, PROBE_LENGTH);
        n += PROBE_LENGTH;
        if (mode == rsSHORT) n -= 1;
        if (mode == rsLONG) out[n++] = 0;
        send(s, (const char*) out, n, 0);
    }

    // Answers a request whose fields make no sense with the rejection code.
    void reject(Sock s, unsigned char* packet, const char* why)
    {
        ++rejected;
        log("rejected: %s\n", why);
        // The header goes back as it came; only code and port are replaced.
        putInt(packet + 4, ROOTSIM_REJECTED);
        putInt(packet + 8, 0);
        send(s, (const char*) packet, PROBE_LENGTH, 0);
    }

    static void setNonBlocking(Sock s, bool on)
    {
#ifdef _WIN32
        u_long value = on ? 1 : 0;
        ioctlsocket(s, FIONBIO, &value);
#else
        int flags = fcntl(s, F_GETFL, 0);
        fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
#endif
    }

    // Connects s to `to` within CALLBACK_CONNECT_MS, given up at once when
    // the server stops: a call-back port that drops connections must not
    // keep the server from ending.
    bool connectWithin(Sock s, const sockaddr_in& to)
    {
        // In this mode connect returns at once and usually reports failure while the connection is
        // still being made, so the loop below finds out the result.
        setNonBlocking(s, true);
        bool connected = connect(s, (const sockaddr*) &to, sizeof to) == 0;
        auto start = std::chrono::steady_clock::now();
        while (!connected && !stopping &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(CALLBACK_CONNECT_MS)) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait = {0, 20000};
            int r = select((int) s + 1, nullptr, &writable, &failed, &wait);
            if (r < 0) break;
            if (r == 0) continue;
            // A socket also becomes writable when the connection failed, so SO_ERROR decides.
            // Windows reports a failure in the third set instead, hence the test of failed.
            int error = 0;
            SockLen length = sizeof error;
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char*) &error, &length) != 0) error = -1;
            connected = error == 0 && FD_ISSET(s, &writable) && !FD_ISSET(s, &failed);
            break;
        }
        // Done on success and on failure alike, so the caller gets the socket back in blocking
        // mode.
        setNonBlocking(s, false);
        return connected;
    }

    // A connection from `from` (or any address) to address:port; NO_SOCK on failure.
    Sock connectBack(const std::string& from, in_addr address, int port)
    {
        Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == NO_SOCK) return s;
        if (!from.empty()) {
            sockaddr_in local;
            // The port stays 0, so the system picks a free local port and only the address is
            // fixed.
            memset(&local, 0, sizeof local);
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = inet_addr(from.c_str());
            if (bind(s, (sockaddr*) &local, sizeof local) != 0) {
                log("cannot bind the call-back to %s\n", from.c_str());
                closeSock(s);
                return NO_SOCK;
            }
        }
        sockaddr_in to;
        memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_addr = address;
        to.sin_port = htons((unsigned short) port);
        if (!connectWithin(s, to)) {
            log("call-back to port %d failed\n", port);
            closeSock(s);
            return NO_SOCK;
        }
        return s;
    }

    // The verification on the call-back connection: the client sends a
    // probe of type 18 with code 0 and port 0, answered with code 1.
    void verifyCallback(Sock s)
    {
        RootSimReply mode = options.verify;
        // The counter moves only when verifyFirstOk is set. Being atomic, it gives exactly one
        // connection the 0 and so the correct answer, even when two call-backs run at once.
        if (options.verifyFirstOk && verifyAnswers++ == 0) mode = rsOK;
        if (mode == rsRESET || mode == rsCLOSE) pause(options.resetDelayMs);
        if (mode == rsRESET) {
            log("call-back reset\n");
            resetSock(s);
            ++resets;
            return;
        }
        if (mode == rsCLOSE) {
            log("call-back closed at once\n");
            closeSock(s);
            return;
        }
        unsigned char packet[PROBE_LENGTH];
        if (!readRequest(s, packet)) {
            log("no whole verification probe; call-back closed\n");
            closeSock(s);
            return;
        }
        std::string fault = headerFault(packet, VERIFY_TYPE);
        if (!fault.empty()) {
            ++rejected;
            log("verification probe with %s; call-back closed\n", fault.c_str());
            closeSock(s);
            return;
        }
        int code = getInt(packet + 4), port = getInt(packet + 8);
        // A probe with a good header but wrong fields is rejected whatever the mode, even with
        // none. A bad header above gets no answer at all.
        if (code != 0 || port != 0) {
            char why[80];
            snprintf(why, sizeof why, "verification probe with code %d and port %d", code, port);
            reject(s, packet, why);
        } else if (mode != rsNONE) {
            putInt(packet + 4, 1);
            reply(s, mode, packet);
        }
        drain(s);
        closeSock(s);
    }

    // Runs in the worker of the request, whose own connection stays open meanwhile. The stray
    // connection comes first and even with --no-callback, since that option is tested only after
    // it.
    void callBack(in_addr address, int port)
    {
        if (!options.strayFrom.empty()) {
            Sock stray = connectBack(options.strayFrom, address, port);
            if (stray != NO_SOCK) {
                // The bytes not listed are zero, so with the code set to 1 this looks like a
                // correct verification reply that nobody asked for, from another address.
                unsigned char packet[PROBE_LENGTH] = {PROBE_VERSION, VERIFY_TYPE, PROBE_LENGTH, 0};
                putInt(packet + 4, 1);
                send(stray, (const char*) packet, PROBE_LENGTH, 0);
                // Waits until the client drops the stray connection, so the real call-back starts
                // only after that.
                drain(stray);
                closeSock(stray);
            }
        }
        if (!options.callback) return;
        Sock s = connectBack(options.callbackFrom, address, port);
        if (s == NO_SOCK) return;
        ++callbacks;
        log("called back port %d\n", port);
        verifyCallback(s);
    }

    // Takes over s and closes it on each way out. A code of 1 with a valid port asks for a
    // call-back to that port at the peer's address; code 0 with port 0 is a transmit probe;
    // anything else, such as code 0 with port 80, is rejected.
    void serve(Sock s, in_addr peer)
    {
        // Reached only with a reset delay: without one, acceptLoop resets the connection itself
        // and starts no worker.
        if (options.resetRequests) {
            pause(options.resetDelayMs);
            log("connection reset before its request was read\n");
            resetSock(s);
            ++resets;
            return;
        }
        unsigned char packet[PROBE_LENGTH];
        if (!readRequest(s, packet)) {
            log("no whole request; connection closed\n");
            closeSock(s);
            return;
        }
        int code = getInt(packet + 4);
        int port = getInt(packet + 8);
        log("probe version %d type %d length %d code %d port %d\n", packet[0], packet[1], packet[2] | (packet[3] << 8),
            code, port);
        std::string fault = headerFault(packet, PROBE_TYPE);
        if (!fault.empty()) {
            ++rejected;
            log("request with %s; connection closed\n", fault.c_str());
            closeSock(s);
            return;
        }
        if (code == 1 && port >= 1 && port <= 65535) {
            callBack(peer, port);
        } else if (code == 0 && port == 0) {
            RootSimReply mode = options.transmit;
            if (options.transmitFirstOk && transmitAnswers++ == 0) mode = rsOK;
            if (mode == rsRESET) {
                resetSock(s);
                return;
            }
            if (mode == rsCLOSE) {
                closeSock(s);
                return;
            }
            // The request is its own answer: it already holds code 0 and port 0, so mode ok sends
            // it back unchanged.
            if (mode != rsNONE) reply(s, mode, packet);
        } else {
            char why[80];
            snprintf(why, sizeof why, "request with code %d and port %d", code, port);
            reject(s, packet, why);
        }
        // After a call-back, too, the request's connection is held until the client closes it.
        drain(s);
        closeSock(s);
    }

    // Joins the threads of connections that are done (all of them when the
    // server stops); the lock is not held while joining.
    void joinWorkers(bool all)
    {
        // Workers are moved here under the lock and joined after it is released, so rootSimThreads
        // need not wait for a slow thread. They must be joined before the list goes, because
        // destroying a joinable std::thread ends the program.
        std::list<std::unique_ptr<Worker>> ended;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (auto w = workers.begin(); w != workers.end();) {
                // Taken before the splice, which moves w into the other list; its successor would
                // then be looked for there.
                auto next = std::next(w);
                if (all || (*w)->done) ended.splice(ended.end(), workers, w);
                w = next;
            }
        }
        for (auto& w : ended) w->thread.join();
    }

    void startWorker(Sock c, in_addr peer)
    {
        std::unique_ptr<Worker> w(new Worker);
        Worker* worker = w.get();
        // Held until the thread is assigned, so nobody who takes the lock finds a worker without
        // its thread. The plain pointer stays valid because a Worker is freed only after its
        // thread is joined.
        std::lock_guard<std::mutex> hold(lock);
        workers.push_back(std::move(w));
        worker->thread = std::thread([this, c, peer, worker] {
            serve(c, peer);
            worker->done = true;
        });
    }

    // Connects to a dropping port until its queue is full (a connect that no
    // longer completes at once), never accepting them.
    void fillQueue(const sockaddr_in& at)
    {
        // How many connections fit a queue of length 0 depends on the system, so up to 8 are
        // tried. The first that is not through within 200 ms shows that the queue is full.
        for (int i = 0; i < 8; ++i) {
            Sock f = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (f == NO_SOCK) return;
            // Kept before the connect, so that rootSimStop also closes the one left pending.
            fillers.push_back(f);
            setNonBlocking(f, true);
            connect(f, (const sockaddr*) &at, sizeof at);
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(f, &writable);
            timeval wait = {0, 200000};
            if (select((int) f + 1, nullptr, &writable, nullptr, &wait) <= 0) return;
        }
    }

    void acceptLoop()
    {
        while (!stopping) {
            // Collects finished workers on each round, about every 20 ms when idle, so their
            // threads do not pile up while the server runs.
            joinWorkers(false);
            fd_set readable;
            FD_ZERO(&readable);
            int top = 0;
            for (Sock l : listeners) {
                FD_SET(l, &readable);
                if ((int) l > top) top = (int) l;
            }
            timeval wait = {0, 20000};
            // Nothing may be accepted here: refused ports do not listen, and taking a connection
            // from a dropping port would free a place in its queue. The thread still runs, so
            // stopping works the same way in all modes.
            if (options.refuse || options.drop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (select(top + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
            for (Sock l : listeners) {
                if (!FD_ISSET(l, &readable)) continue;
                sockaddr_in from;
                SockLen length = sizeof from;
                Sock c = accept(l, (sockaddr*) &from, &length);
                // The client may have gone between select and accept; the other ports are still
                // served.
                if (c == NO_SOCK) continue;
                if (options.resetRequests && options.resetDelayMs == 0) {
                    // At once, without a thread of its own: the sooner it
                    // comes, the likelier it reaches the client before its send.
                    log("connection reset at once\n");
                    resetSock(c);
                    ++resets;
                    continue;
                }
                startWorker(c, from.sin_addr);
            }
        }
    }
};

RootSim* rootSimStart(const RootSimOptions& options, std::string& error)
{
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        error = "the socket layer cannot be started";
        return nullptr;
    }
#endif
    RootSim* server = new RootSim;
    server->options = options;
    for (int port : options.ports) {
        Sock l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at;
        memset(&at, 0, sizeof at);
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = inet_addr(options.listenAddress.c_str());
        at.sin_port = htons((unsigned short) port);
#ifndef _WIN32
        int on = 1;
        // Lets the server take its port again soon after an earlier run whose closed connections
        // still linger. It is left out on Windows, where the option would let two sockets share a
        // port.
        if (l != NO_SOCK) setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
        // Refusing, the port is only held: nothing else can take it, and
        // every connection to it is refused.
        // Dropping, the port's queue of connections is kept full: the system
        // then neither accepts nor refuses the next one.
        int backlog = options.drop ? 0 : 8;
        // With refuse, listen is left out: the port is bound but does not listen.
        if (l == NO_SOCK || bind(l, (sockaddr*) &at, sizeof at) != 0 || (!options.refuse && listen(l, backlog) != 0)) {
            error = "cannot listen on " + options.listenAddress + " port " + std::to_string(port);
            // l is not yet among the listeners, so it is closed here. rootSimStop then frees the
            // ports opened before it and copes with an acceptor that was never started.
            if (l != NO_SOCK) closeSock(l);
            rootSimStop(server);
            return nullptr;
        }
        server->listeners.push_back(l);
        if (options.drop) server->fillQueue(at);
    }
    // Started last, when the list of listeners is complete: the thread reads it without a lock.
    server->acceptor = std::thread([server] { server->acceptLoop(); });
    return server;
}

// The order matters. The flag ends the waits; with the acceptor joined no new worker can appear;
// only then are all workers joined and the sockets and the server freed. The pointer is invalid
// afterwards, and the call must not come from one of the server's own threads.
void rootSimStop(RootSim* server)
{
    if (!server) return;
    server->stopping = true;
    if (server->acceptor.joinable()) server->acceptor.join();
    server->joinWorkers(true);
    for (Sock l : server->listeners) closeSock(l);
    for (Sock f : server->fillers) closeSock(f);
    delete server;
#ifdef _WIN32
    // Pairs with the WSAStartup of rootSimStart, so each started server is to be stopped exactly
    // once; a null server returned before this.
    WSACleanup();
#endif
}

int rootSimCallbacks(RootSim* server) { return server ? server->callbacks.load() : 0; }

// Counts both probes closed for a bad header and those answered with the rejection code.
int rootSimRejected(RootSim* server) { return server ? server->rejected.load() : 0; }

int rootSimResets(RootSim* server) { return server ? server->resets.load() : 0; }

int rootSimThreads(RootSim* server)
{
    if (!server) return 0;
    std::lock_guard<std::mutex> hold(server->lock);
    // Includes workers that are done but not yet joined, so after a connection ends the number
    // falls only with the next round of acceptLoop.
    return (int) server->workers.size();
}
