#include "tools/rootsimCore.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
typedef SOCKET Sock;
typedef int SockLen;
#define NO_SOCK INVALID_SOCKET
static void closeSock(Sock s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int Sock;
typedef socklen_t SockLen;
#define NO_SOCK (-1)
static void closeSock(Sock s) { close(s); }
#endif

namespace {

const unsigned char PROBE_TYPE = 17, VERIFY_TYPE = 18;
const int PROBE_LENGTH = 12;

struct ModeName {
    const char* name;
    RootSimReply mode;
};
const ModeName modeNames[] = {
    {"ok", rsOK},       {"prefix", rsPREFIX}, {"bad-prefix", rsBAD_PREFIX}, {"wrong-code", rsWRONG_CODE},
    {"short", rsSHORT}, {"long", rsLONG},     {"none", rsNONE},             {"close", rsCLOSE},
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
    if (!*text || *end || n < low || n > high) return false;
    value = (int) n;
    return true;
}

bool parseAddress(const char* text, in_addr& address)
{
    address.s_addr = inet_addr(text);
    return address.s_addr != INADDR_NONE || strcmp(text, "255.255.255.255") == 0;
}

void putInt(unsigned char* at, int value)
{
    for (int i = 0; i < 4; ++i) at[i] = (unsigned char) ((unsigned) value >> (8 * i));
}

int getInt(const unsigned char* at)
{
    return (int) ((unsigned) at[0] | ((unsigned) at[1] << 8) | ((unsigned) at[2] << 16) | ((unsigned) at[3] << 24));
}

}  // namespace

const char* rootSimUsage()
{
    return "usage: rootsim [options] --port N [--port N ...]\n"
           "Stand-in root server for the diagnostics' connection tests.\n"
           "  --port N            listen on TCP port N (1-65535; repeatable)\n"
           "  --listen ADDR       local address to listen on (default 127.0.0.1)\n"
           "  --transmit MODE     reply to a transmit probe (code 0)\n"
           "  --verify MODE       reply on the call-back connection\n"
           "                      MODE: ok prefix bad-prefix wrong-code short long none close\n"
           "  --code N            code sent by wrong-code (default 7)\n"
           "  --no-callback       ignore call-back requests\n"
           "  --callback-from A   make the call-back from local address A\n"
           "  --stray-from A      before the call-back, connect once from address A\n"
           "  --seconds N         end after N seconds (default: run until stopped)\n"
           "  --verbose           print every request\n"
           "  --help              this text\n";
}

bool rootSimParse(int argc, const char* const* argv, RootSimOptions& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--no-callback") {
            o.callback = false;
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
        } else if (a == "--transmit" || a == "--verify") {
            if (!value(v)) return false;
            if (!parseMode(v, a == "--transmit" ? o.transmit : o.verify)) {
                error = std::string("unknown reply mode '") + v + "'";
                return false;
            }
        } else if (a == "--listen" || a == "--callback-from" || a == "--stray-from") {
            if (!value(v)) return false;
            if (!parseAddress(v, address)) {
                error = std::string("bad IPv4 address '") + v + "'";
                return false;
            }
            (a == "--listen" ? o.listenAddress : a == "--callback-from" ? o.callbackFrom : o.strayFrom) = v;
        } else {
            error = "unknown argument '" + a + "'";
            return false;
        }
    }
    if (!o.help && o.ports.empty()) {
        error = "no --port given";
        return false;
    }
    return true;
}

class RootSim {
public:
    RootSimOptions options;
    std::vector<Sock> listeners;
    std::atomic<bool> stopping{false};
    std::atomic<int> callbacks{0};
    std::mutex lock;
    std::vector<std::thread> workers;
    std::thread acceptor;

    void log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!options.verbose) return;
        va_list ap;
        va_start(ap, format);
        vprintf(format, ap);
        va_end(ap);
        fflush(stdout);
    }

    // Waits until s is readable (1), the server stops (0) or the wait fails (-1).
    int waitReadable(Sock s)
    {
        while (!stopping) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait = {0, 20000};
            int r = select((int) s + 1, &readable, nullptr, nullptr, &wait);
            if (r < 0) return -1;
            if (r > 0) return 1;
        }
        return 0;
    }

    // Reads exactly n bytes; false when the peer left first.
    bool readAll(Sock s, unsigned char* buffer, int n)
    {
        int have = 0;
        while (have < n) {
            if (waitReadable(s) != 1) return false;
            int got = (int) recv(s, (char*) buffer + have, n - have, 0);
            if (got <= 0) return false;
            have += got;
        }
        return true;
    }

    // Waits until the peer closes its end (or the server stops).
    void drain(Sock s)
    {
        unsigned char buffer[64];
        while (waitReadable(s) == 1)
            if (recv(s, (char*) buffer, sizeof buffer, 0) <= 0) break;
    }

    // Sends `packet` (12 bytes with the code already set) as `mode` says.
    void reply(Sock s, RootSimReply mode, unsigned char* packet)
    {
        unsigned char out[PROBE_LENGTH + 4];
        int n = 0;
        if (mode == rsPREFIX || mode == rsBAD_PREFIX) {
            out[0] = mode == rsPREFIX ? 4 : 5;
            out[1] = 0;
            out[2] = PROBE_LENGTH;
            out[3] = 0;
            n = 4;
        }
        if (mode == rsWRONG_CODE) putInt(packet + 4, options.wrongCode);
        memcpy(out + n, packet, PROBE_LENGTH);
        n += PROBE_LENGTH;
        if (mode == rsSHORT) n -= 1;
        if (mode == rsLONG) out[n++] = 0;
        send(s, (const char*) out, n, 0);
    }

    // A connection from `from` (or any address) to address:port; NO_SOCK on failure.
    Sock connectBack(const std::string& from, in_addr address, int port)
    {
        Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == NO_SOCK) return s;
        if (!from.empty()) {
            sockaddr_in local;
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
        if (connect(s, (sockaddr*) &to, sizeof to) != 0) {
            log("call-back to port %d failed\n", port);
            closeSock(s);
            return NO_SOCK;
        }
        return s;
    }

    void callBack(in_addr address, int port)
    {
        if (!options.strayFrom.empty()) {
            Sock stray = connectBack(options.strayFrom, address, port);
            if (stray != NO_SOCK) {
                unsigned char packet[PROBE_LENGTH] = {1, VERIFY_TYPE, PROBE_LENGTH, 0};
                putInt(packet + 4, 1);
                send(stray, (const char*) packet, PROBE_LENGTH, 0);
                drain(stray);
                closeSock(stray);
            }
        }
        if (!options.callback) return;
        Sock s = connectBack(options.callbackFrom, address, port);
        if (s == NO_SOCK) return;
        ++callbacks;
        log("called back port %d\n", port);
        if (options.verify != rsCLOSE) {
            unsigned char packet[PROBE_LENGTH];
            if (readAll(s, packet, PROBE_LENGTH)) {
                packet[0] = 1;
                packet[1] = VERIFY_TYPE;
                putInt(packet + 4, 1);
                putInt(packet + 8, 0);
                if (options.verify != rsNONE) reply(s, options.verify, packet);
                drain(s);
            }
        }
        closeSock(s);
    }

    void serve(Sock s, in_addr peer)
    {
        if (options.transmit == rsCLOSE) {
            closeSock(s);
            return;
        }
        unsigned char packet[PROBE_LENGTH];
        if (readAll(s, packet, PROBE_LENGTH)) {
            int code = getInt(packet + 4);
            int port = getInt(packet + 8);
            log("probe type %d code %d port %d\n", packet[1], code, port);
            if (code == 1 && port > 0 && port < 65536)
                callBack(peer, port);
            else if (code == 0 && options.transmit != rsNONE)
                reply(s, options.transmit, packet);
            drain(s);
        }
        closeSock(s);
    }

    void acceptLoop()
    {
        while (!stopping) {
            fd_set readable;
            FD_ZERO(&readable);
            int top = 0;
            for (Sock l : listeners) {
                FD_SET(l, &readable);
                if ((int) l > top) top = (int) l;
            }
            timeval wait = {0, 20000};
            if (select(top + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
            for (Sock l : listeners) {
                if (!FD_ISSET(l, &readable)) continue;
                sockaddr_in from;
                SockLen length = sizeof from;
                Sock c = accept(l, (sockaddr*) &from, &length);
                if (c == NO_SOCK) continue;
                std::lock_guard<std::mutex> hold(lock);
                workers.emplace_back([this, c, from] { serve(c, from.sin_addr); });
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
        if (l != NO_SOCK) setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
        if (l == NO_SOCK || bind(l, (sockaddr*) &at, sizeof at) != 0 || listen(l, 8) != 0) {
            error = "cannot listen on " + options.listenAddress + " port " + std::to_string(port);
            if (l != NO_SOCK) closeSock(l);
            rootSimStop(server);
            return nullptr;
        }
        server->listeners.push_back(l);
    }
    server->acceptor = std::thread([server] { server->acceptLoop(); });
    return server;
}

void rootSimStop(RootSim* server)
{
    if (!server) return;
    server->stopping = true;
    if (server->acceptor.joinable()) server->acceptor.join();
    for (std::thread& t : server->workers) t.join();
    for (Sock l : server->listeners) closeSock(l);
    delete server;
#ifdef _WIN32
    WSACleanup();
#endif
}

int rootSimCallbacks(RootSim* server) { return server ? server->callbacks.load() : 0; }
