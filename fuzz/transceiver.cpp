// The transceiver receiving an arbitrary byte stream: a plain zlocal socket
// sends the input, in pieces whose sizes its first bytes choose, to a
// transceiver on the other end, which is polled after every piece (packet
// framing, containers, version checks, the handlers' dispatch).
#include <stdio.h>
#include "fuzz/quiet.h"
#include "o/_p_packets.h"
#include "zacket/zacketinterface.h"

static int packets = 0;

static void count(int, void*, BaseZacket* p)
{
    packets++;
    (void)p->getType();
    (void)p->getLength();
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
    uncorrectedFrameTime = FullTime(1000.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    static int port = 100;
    if (++port > 60000) port = 101;
    int bufferSize = 16 + data[0] * 4;
    int piece = 1 + data[1] % 64;
    // Some runs end the connection from a handler, as callers do.
    setZacketHandler(17, (data[2] & 1) ? killIt : count);
    setZacketHandler(ZT_TERMINATION, count);
    // Version rules of the probes (refuse, drop or pass older and newer
    // packets), also from the input.
    setZacketVersion(17, (data[2] >> 1) & 3, data[2] >> 3);
    setZacketVersion(18, (data[2] >> 3) & 1, data[2] >> 4);
    data += 3;
    size -= 3;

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
        return 0;
    }
    killedByHandler = false;
    for (size_t at = 0; at < size && !killedByHandler; at += piece) {
        int n = (int)(size - at < (size_t)piece ? size - at : piece);
        raw->write(data + at, n, 1);
        for (int i = 0; i < 4 && !killedByHandler; i++) t->poll(1);
    }
    if (!killedByHandler) t->kill();
    delete raw;
    return 0;
}
