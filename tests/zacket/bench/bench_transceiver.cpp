// Throughput of the transceiver, printed (not a test):
//  (a) application packets from one transceiver to another over TCP
//      loopback, buffering on, one flush per 100 packets;
//  (b) the same bytes with plain send/recv on a loopback socket pair;
//  (c) the same as (a) through zlocal;
// and the peak memory of the process after (a).
//   zacket_bench [packets]
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <string>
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

static double tcpTransceivers(long packets, SIZE_T* peakWorkingSet, SIZE_T* peakPrivate)
{
    Zocket listener("tcp,127.0.0.1:0,s");
    char text[48];
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", boundPort((SOCKET)listener.getSockFD()));
    ZacketTransceiver* client = new ZacketTransceiver(1, text, kBufferSize);
    while (listener.accept(1) == 0) sleepMils(1);
    ZacketTransceiver* server = new ZacketTransceiver(2, &listener, kBufferSize);
    client->poll(1);
    server->poll(1);
    double rate = pump(client, server, packets);
    PROCESS_MEMORY_COUNTERS m;
    memset(&m, 0, sizeof m);
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
    *peakWorkingSet = m.PeakWorkingSetSize;
    *peakPrivate = m.PeakPagefileUsage;
    client->kill();
    server->kill();
    return rate;
}

static double plainSockets(long packets)
{
    // The same bytes as one flushed container of the transceiver.
    std::string batch(4, '\0');
    batch[1] = ZT_BUFFERED;
    ZRootLinkProbe p;
    p.port = 0;
    for (int i = 0; i < kBatch; i++) {
        p.code = i;
        batch.append((const char*)&p, sizeof p);
    }
    int length = (int)batch.size();
    batch[2] = (char)(length & 255);
    batch[3] = (char)(length >> 8);

    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(l, (struct sockaddr*)&a, sizeof a);
    listen(l, 4);
    a.sin_port = htons((u_short)boundPort(l));
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(c, (struct sockaddr*)&a, sizeof a);
    SOCKET s = accept(l, nullptr, nullptr);
    static char buf[kBufferSize];
    double start = seconds();
    for (long sent = 0; sent < packets; sent += kBatch) {
        if (send(c, batch.data(), length, 0) != length) return 0;
        for (int got = 0; got < length;) {
            int r = recv(s, buf, sizeof buf, 0);
            if (r <= 0) return 0;
            got += r;
        }
    }
    double rate = packets / (seconds() - start);
    closesocket(c);
    closesocket(s);
    closesocket(l);
    return rate;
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
    initZackets();
    initGeneratedZackets();
    setZacketHandler(17, countPacket);
    initWindows();

    SIZE_T peakWorkingSet = 0, peakPrivate = 0;
    double a = tcpTransceivers(packets, &peakWorkingSet, &peakPrivate);
    double b = plainSockets(packets);
    double c = localTransceivers(packets);
    printf("packets: %ld of %d bytes, %d per flush\n", packets, (int)sizeof(ZRootLinkProbe), kBatch);
    printf("(a) transceivers over TCP loopback: %12.0f packets/s\n", a);
    printf("(b) plain send/recv, same bytes:    %12.0f packets/s\n", b);
    printf("(c) transceivers over zlocal:       %12.0f packets/s\n", c);
    printf("(a)/(b) = %.2f\n", b > 0 ? a / b : 0.0);
    printf("peak memory after (a): working set %lu KB, private %lu KB; buffers per transceiver %d + %d bytes\n",
           (unsigned long)(peakWorkingSet / 1024), (unsigned long)(peakPrivate / 1024), kBufferSize, kBufferSize);
    return 0;
}
