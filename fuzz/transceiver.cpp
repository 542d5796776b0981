// The transceiver driven by its input, on both of its paths:
// The input: four bytes of settings, a byte N and N bytes of commands, then
// the bytes that arrive.
// - a connection (zlocal): a plain Zocket on the other end sends the
//   arriving bytes in pieces, and between them the commands make the
//   transceiver write packets (one by one or buffered and flushed), send
//   keep-alives, switch the simulated lag on, let time pass, and poll; the
//   other end drains what arrives or goes away (writes to a closed peer);
// - datagrams (UDP over loopback): the pieces arrive as datagrams,
//   and the transceiver sends datagrams back (writeTo).
// Handlers count packets, end the connection as callers do, or forward
// what they receive back to the peer (a relay's handler: the received
// packet is written as it is, by write or writeTo).
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include "fuzz/quiet.h"
#include "o/_p_packets.h"
#include "zacket/zacketinterface.h"

// fuzznet stands in for bind; a datagram socket of this target binds for real
// (to the loopback address only).
extern "C" int __real_bind(int, const struct sockaddr*, socklen_t);

static int packets = 0;

static void count(int, void*, BaseZacket* p)
{
    packets++;
    (void)p->getType();
    (void)p->getLength();
}

// Where a forwarding handler sends a datagram back to.
static ZAddress* forwardTo = nullptr;

static void forward(int, void* t, BaseZacket* p)
{
    packets++;
    ZacketTransceiver* tr = (ZacketTransceiver*)t;
    if (forwardTo) tr->writeTo(p, *forwardTo);
    else tr->write(p);
}

// Set when a handler killed the transceiver (which is then gone).
static bool killedByHandler = false;

static void killIt(int, void* t, BaseZacket*)
{
    killedByHandler = true;
    ((ZacketTransceiver*)t)->kill();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    initZackets();
    initGeneratedZackets();
    for (int type = 0; type < 256; type++) setZacketHandler(type, count);
    return 0;
}

namespace {

// The input, read from the front.
struct Input {
    const uint8_t* p;
    size_t left;
    int byte() { return left ? (left--, *p++) : 0; }
    size_t take(size_t n, const uint8_t*& at)
    {
        at = p;
        if (n > left) n = left;
        p += n;
        left -= n;
        return n;
    }
};

const signed char* const profiles[] = {globalLagProfileArray, constantLagProfileArray,
                                       constantHugeLagProfileArray, tinyLagProfileArray};

// A packet for the transceiver to send: a header the input chose and input
// bytes after it, in a buffer that holds the longest packet there is (its
// type's reorder function may set any length when the packet is finished).
std::string packetFrom(Input& in)
{
    int type = in.byte();
    int length = 4 + in.byte() * 2;
    std::string b((size_t)65536 + 4, '\0');
    b[0] = (char)in.byte();
    b[1] = (char)type;
    b[2] = (char)(length & 255);
    b[3] = (char)(length >> 8);
    const uint8_t* at;
    size_t n = in.take((size_t)length - 4, at);
    if (n) memcpy(&b[4], at, n);
    return b;
}

void commands(Input& in, ZacketTransceiver* t, int datagrams, ZAddress& back)
{
    int c = in.byte();
    switch (c % 8) {
    case 0: {
        std::string b = packetFrom(in);
        if (datagrams) t->writeTo((BaseZacket*)&b[0], back);
        else t->write((BaseZacket*)&b[0]);
        break;
    }
    case 1: if (!datagrams) t->setBuffering((c >> 3) & 1); break;
    case 2: if (!datagrams) t->flush(); break;
    case 3: if (!datagrams) t->sendKeepAlive(); break;
    case 4: t->setSimulatedLag(1 + (c >> 3) % 4, profiles[(c >> 5) & 3]); break;
    case 5: uncorrectedFrameTime = FullTime(uncorrectedFrameTime.seconds + (c >> 3) / 10.0); break;
    default: t->poll(1); break;
    }
}

void connection(Input& in, Input& cmd, int bufferSize, int piece)
{
    static int port = 100;
    if (++port > 60000) port = 101;
    char text[32];
    snprintf(text, sizeof text, "zlocal,*:%d,c", port);
    Zocket* raw = new Zocket(text);
    snprintf(text, sizeof text, "zlocal,*:%d,s", port);
    ZacketTransceiver* t = nullptr;
    {
        Zocket listener(text);
        if (listener.accept(1) != 0) t = new ZacketTransceiver(7, &listener, bufferSize);
    }
    if (!t) {
        delete raw;
        return;
    }
    ZAddress none;
    char drain[4096];
    while ((in.left || cmd.left) && !killedByHandler) {
        const uint8_t* at;
        size_t n = in.take((size_t)piece, at);
        if (raw) raw->write(at, (int)n, 1);
        for (int i = 0; i < 4 && !killedByHandler; i++) {
            if (i == 0 && cmd.left) commands(cmd, t, 0, none);
            else t->poll(1);
        }
        if (raw && !killedByHandler) {
            int d = cmd.byte();
            if (d == 0xFF) {
                delete raw;     // the peer goes away
                raw = nullptr;
            } else {
                while (raw->read(drain, sizeof drain, 1) > 0) {}
            }
        }
    }
    if (!killedByHandler) t->kill();
    delete raw;
}

void datagram(Input& in, Input& cmd, int bufferSize, int piece)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || sender < 0) {
        if (fd >= 0) close(fd);
        if (sender >= 0) close(sender);
        return;
    }
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (__real_bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || __real_bind(sender, (struct sockaddr*)&a, sizeof a) != 0
        || getsockname(fd, (struct sockaddr*)&a, &len) != 0) {
        close(fd);
        close(sender);
        return;
    }
    struct sockaddr_in from;
    len = sizeof from;
    getsockname(sender, (struct sockaddr*)&from, &len);
    char text[48];
    snprintf(text, sizeof text, "udp,127.0.0.1:%d,c", ntohs(from.sin_port));
    ZAddress back(text, 0);
    forwardTo = &back;
    ZacketTransceiver* t = new ZacketTransceiver(8, fd, bufferSize, zoUDP | zoSERVER);
    char drain[4096];
    while ((in.left || cmd.left) && !killedByHandler) {
        const uint8_t* at;
        size_t n = in.take((size_t)piece, at);
        sendto(sender, at, n, 0, (struct sockaddr*)&a, sizeof a);
        for (int i = 0; i < 3 && !killedByHandler; i++) {
            if (i == 0 && cmd.left) commands(cmd, t, 1, back);
            else t->poll(1);
        }
        while (recv(sender, drain, sizeof drain, MSG_DONTWAIT) > 0) {}
    }
    if (!killedByHandler) t->kill();    // closes fd
    forwardTo = nullptr;
    close(sender);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    uncorrectedFrameTime = FullTime(1000.0);
    startLagOnAllTransceivers = nullptr;
    int bufferSize = 16 + data[0] * 4;
    int piece = 1 + data[1] % 64;
    // Some runs end the connection from a handler, as callers do.
    setZacketHandler(17, (data[2] & 1) ? killIt : count);
    setZacketHandler(ZT_TERMINATION, (data[2] & 0x80) ? killIt : count);
    // Version rules of the probes (refuse, drop or pass older and newer
    // packets), also from the input.
    setZacketVersion(17, (data[2] >> 1) & 3, data[2] >> 3);
    setZacketVersion(18, (data[2] >> 3) & 1, data[2] >> 4);
    int datagrams = data[3] & 1;
    // The application packets are counted, or forwarded to the peer.
    for (int type = 10; type <= lastZacketHandler; type++)
        if (type != 17) setZacketHandler(type, (data[3] & 2) ? forward : count);
    size_t commandBytes = data[4];
    if (commandBytes > size - 5) commandBytes = size - 5;
    Input cmd{data + 5, commandBytes};
    Input in{data + 5 + commandBytes, size - 5 - commandBytes};
    killedByHandler = false;
    if (datagrams) datagram(in, cmd, bufferSize, piece);
    else connection(in, cmd, bufferSize, piece);
    return 0;
}
