// Throughput of the transceiver, printed (not a test):
//  (a) application packets from one transceiver to another over TCP
//      loopback, buffering on, one flush per 100 packets;
//  (b) the same bytes with plain send/recv on a loopback socket pair;
//  (c) the same as (a) through zlocal;
//  (d) the same bytes as (b), with the platform calls that the transceiver's
//      connection makes for them: both sockets non-blocking, one send per
//      container, recv until the bytes are there (WSAEWOULDBLOCK: again);
//  (e) the same bytes as (b) with the calls of a socket that is blocking
//      between calls: switched to non-blocking and back around each send,
//      a select (readability and exceptions, zero time-out) before each
//      recv (what a connection that is not kept non-blocking costs);
// and the peak memory of the process after (a). (a), (b), (d) and (e)
// alternate in slices of 1000 packets; the ratio printed against the
// target is the median of the rounds' (a)/(b); (a)/(d) shows what the
// transceiver costs beyond its platform calls.
//   zacket_bench [packets [rounds]]      (default 1000000 packets, 21 rounds)
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include "o/_p_packets.h"
#include "zacket/zacketinterface.h"

static const int kBatch = 100;
static const int kBufferSize = 8192;
static long received = 0;

static void countPacket(int, void*, BaseZacket*) { received++; }

static double seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

static int boundPort(SOCKET s)
{
    struct sockaddr_in a;
    int len = sizeof a;
    getsockname(s, (struct sockaddr*)&a, &len);
    return ntohs(a.sin_port);
}

// Sends `packets` probes from `from` to `to` in batches; returns packets/s.
static double pump(ZacketTransceiver* from, ZacketTransceiver* to, long packets)
{
    received = 0;
    from->setBuffering(1);
    ZRootLinkProbe p;
    p.port = 0;
    double start = seconds();
    for (long sent = 0; sent < packets;) {
        for (int i = 0; i < kBatch && sent < packets; i++, sent++) {
            p.code = (int)sent;
            from->write(&p);
        }
        from->flush();
        while (received < sent) {
            if (!to->poll(1)) {
                printf("connection lost\n");
                return 0;
            }
            from->flush();  // whatever a full socket kept back
        }
    }
    return packets / (seconds() - start);
}

// (a): a client and a server transceiver connected over TCP loopback.
struct TcpPair {
    Zocket* listener;
    ZacketTransceiver* client;
    ZacketTransceiver* server;
};

static TcpPair openTcpPair()
{
    TcpPair t;
    t.listener = new Zocket("tcp,127.0.0.1:0,s");
    char text[48];
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", boundPort((SOCKET)t.listener->getSockFD()));
    t.client = new ZacketTransceiver(1, text, kBufferSize);
    while (t.listener->accept(1) == 0) sleepMils(1);
    t.server = new ZacketTransceiver(2, t.listener, kBufferSize);
    t.client->poll(1);
    t.server->poll(1);
    return t;
}

// (b): a plain socket pair on loopback, and the bytes of one flushed
// container of the transceiver.
struct SocketPair {
    SOCKET listener, client, server;
    std::string batch;
};

static SocketPair openSocketPair()
{
    SocketPair p;
    p.batch.assign(4, '\0');
    p.batch[1] = ZT_BUFFERED;
    ZRootLinkProbe probe;
    probe.port = 0;
    for (int i = 0; i < kBatch; i++) {
        probe.code = i;
        p.batch.append((const char*)&probe, sizeof probe);
    }
    int length = (int)p.batch.size();
    p.batch[2] = (char)(length & 255);
    p.batch[3] = (char)(length >> 8);

    p.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(p.listener, (struct sockaddr*)&a, sizeof a);
    listen(p.listener, 4);
    a.sin_port = htons((u_short)boundPort(p.listener));
    p.client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(p.client, (struct sockaddr*)&a, sizeof a);
    p.server = accept(p.listener, nullptr, nullptr);
    return p;
}

// Sends `packets` probes' bytes over the pair; returns packets/s. On a
// non-blocking pair (d) a recv that would block is simply tried again, as
// the transceiver's connection calls the platform.
static double plainSockets(SocketPair& p, long packets)
{
    static char buf[kBufferSize];
    int length = (int)p.batch.size();
    double start = seconds();
    for (long sent = 0; sent < packets; sent += kBatch) {
        if (send(p.client, p.batch.data(), length, 0) != length) return 0;
        for (int got = 0; got < length;) {
            int r = recv(p.server, buf, sizeof buf, 0);
            if (r < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
            if (r <= 0) return 0;
            got += r;
        }
    }
    return packets / (seconds() - start);
}

// select with a zero time-out for readability and exceptions: 1 readable,
// 0 not yet, -1 failed or an exception.
static int readable(SOCKET s)
{
    fd_set r, e;
    FD_ZERO(&r);
    FD_ZERO(&e);
    FD_SET(s, &r);
    FD_SET(s, &e);
    struct timeval t = {0, 0};
    if (select(0, &r, nullptr, &e, &t) < 0 || FD_ISSET(s, &e)) return -1;
    return FD_ISSET(s, &r) ? 1 : 0;
}

// (e): as plainSockets, with a select before each recv and the sending
// socket switched to non-blocking and back around each send; returns
// packets/s.
static double plainSocketsPolled(SocketPair& p, long packets)
{
    static char buf[kBufferSize];
    int length = (int)p.batch.size();
    double start = seconds();
    for (long sent = 0; sent < packets; sent += kBatch) {
        u_long on = 1, off = 0;
        if (ioctlsocket(p.client, FIONBIO, &on) != 0) return 0;
        int r = send(p.client, p.batch.data(), length, 0);
        if (ioctlsocket(p.client, FIONBIO, &off) != 0 || r != length) return 0;
        for (int got = 0; got < length;) {
            int ready = readable(p.server);
            if (ready < 0) return 0;
            if (!ready) continue;
            r = recv(p.server, buf, sizeof buf, 0);
            if (r <= 0) return 0;
            got += r;
        }
    }
    return packets / (seconds() - start);
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

static double localTransceivers(long packets)
{
    ZacketTransceiver* client = new ZacketTransceiver(1, "zlocal,*:5000,c", kBufferSize);
    Zocket listener("zlocal,*:5000,s");
    listener.accept(1);
    ZacketTransceiver* server = new ZacketTransceiver(2, &listener, kBufferSize);
    client->poll(1);
    server->poll(1);
    double rate = pump(client, server, packets);
    client->kill();
    server->kill();
    return rate;
}

int main(int argc, char** argv)
{
    long packets = argc > 1 ? atol(argv[1]) : 1000000;
    int rounds = argc > 2 ? atoi(argv[2]) : 21;
    if (packets < kBatch || rounds < 1) {
        fprintf(stderr, "usage: zacket_bench [packets [rounds]]\n");
        return 2;
    }
    long perRound = packets / rounds / (10 * kBatch) * (10 * kBatch);
    if (perRound < 10 * kBatch) perRound = 10 * kBatch;
    initZackets();
    initGeneratedZackets();
    setZacketHandler(17, countPacket);
    initWindows();

    // (a), (b) and (d) take turns in slices of kSlice packets, so that all
    // see the same machine: a load that comes and goes slows them alike. A
    // round is a run of slices; its ratio is (a)'s rate over (b)'s.
    TcpPair tcp = openTcpPair();
    SocketPair plain = openSocketPair();
    SocketPair nonBlocking = openSocketPair();
    u_long on = 1;
    if (ioctlsocket(nonBlocking.client, FIONBIO, &on) != 0 || ioctlsocket(nonBlocking.server, FIONBIO, &on) != 0) {
        printf("cannot make a socket non-blocking\n");
        return 1;
    }
    const long kSlice = 10 * kBatch;
    long slices = perRound / kSlice > 0 ? perRound / kSlice : 1;
    std::vector<double> rateA, rateB, rateD, rateE, ratio, ratioD;
    for (int r = 0; r < rounds; r++) {
        double timeA = 0, timeB = 0, timeD = 0, timeE = 0;
        for (long i = 0; i < slices; i++) {
            double a = pump(tcp.client, tcp.server, kSlice);
            double b = plainSockets(plain, kSlice);
            double d = plainSockets(nonBlocking, kSlice);
            double e = plainSocketsPolled(plain, kSlice);
            if (a <= 0 || b <= 0 || d <= 0 || e <= 0) {
                printf("round %d failed: (a) %.0f, (b) %.0f, (d) %.0f, (e) %.0f packets/s\n", r + 1, a, b, d, e);
                return 1;
            }
            timeA += kSlice / a;
            timeB += kSlice / b;
            timeD += kSlice / d;
            timeE += kSlice / e;
        }
        rateA.push_back(slices * kSlice / timeA);
        rateB.push_back(slices * kSlice / timeB);
        rateD.push_back(slices * kSlice / timeD);
        rateE.push_back(slices * kSlice / timeE);
        ratio.push_back(timeB / timeA);
        ratioD.push_back(timeD / timeA);
    }
    PROCESS_MEMORY_COUNTERS m;
    memset(&m, 0, sizeof m);
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
    tcp.client->kill();
    tcp.server->kill();
    closesocket(plain.client);
    closesocket(plain.server);
    closesocket(plain.listener);
    closesocket(nonBlocking.client);
    closesocket(nonBlocking.server);
    closesocket(nonBlocking.listener);
    double c = localTransceivers(perRound * rounds);

    const double TARGET = 0.85, GOAL = 0.95;
    double medianRatio = median(ratio);
    printf("packets: %ld of %d bytes, %d per flush, in %d rounds; (a), (b), (d) and (e) alternate every %d packets\n",
           perRound * rounds, (int)sizeof(ZRootLinkProbe), kBatch, rounds, 10 * kBatch);
    printf("(a) transceivers over TCP loopback: %12.0f packets/s (median of the rounds)\n", median(rateA));
    printf("(b) plain send/recv, same bytes:    %12.0f packets/s (median of the rounds)\n", median(rateB));
    printf("(c) transceivers over zlocal:       %12.0f packets/s\n", c);
    printf("(d) (b) with (a)'s platform calls:  %12.0f packets/s (median of the rounds)\n", median(rateD));
    printf("(e) (b) with select and mode switch: %11.0f packets/s (median of the rounds)\n", median(rateE));
    printf("(a)/(b) per round:");
    for (double q : ratio) printf(" %.2f", q);
    printf("\n(a)/(b) median = %.2f, target %.2f (goal %.2f): %s\n", medianRatio, TARGET, GOAL,
           medianRatio >= GOAL ? "goal met" : medianRatio >= TARGET ? "met" : "NOT met");
    printf("(a)/(d) median = %.2f (the transceiver beyond its platform calls; no target)\n", median(ratioD));
    printf("peak memory after (a): working set %lu KB, private %lu KB; buffers per transceiver %d + %d bytes\n",
           (unsigned long)(m.PeakWorkingSetSize / 1024), (unsigned long)(m.PeakPagefileUsage / 1024), kBufferSize,
           kBufferSize);
    return 0;
}
