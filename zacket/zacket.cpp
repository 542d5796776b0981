/*
 * Holds the tables, indexed by packet type, that the transport consults for each packet, together
 * with the header checks, the two ways of copying and the recorder. initZackets allocates and
 * clears the tables, so it has to run before the set functions, which leave a missing table alone.
 * A received packet goes through validate first, which reads only the header, and through
 * validateCounts once its bytes are there. The recorder is the pair zacketRecording and
 * zacketDumpFile, switched together.
 */
#include "zacket/zacket.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include "o/staticString.h"
#include "o/zassert.h"
#include "zacket/fulltime.h"

ZacketHandler* zacketHandlerFnPtr = 0;
ZacketReorder* zacketReorderFnPtr = 0;
ZacketVersion* zacketVersion = 0;
ZacketCountedLength* zacketCountedLengthFnPtr = 0;

int zacketRecording = 0;
FILE* zacketDumpFile = 0;
const char* zacketCodeVersion = "1.1";

void BaseZacket::setLength(int l)
{
    ZASSERT(l >= (int)sizeof(BaseZacket));
    ZASSERT(l <= ZACKET_MAX_SIZE);
    // Repeats the bounds in case ZASSERT lets execution go on: 70000 would otherwise be stored in
    // the 16-bit field as 4464.
    if (l < (int)sizeof(BaseZacket)) l = sizeof(BaseZacket);
    if (l > ZACKET_MAX_SIZE) l = ZACKET_MAX_SIZE;
    length = (unsigned short)l;
}

int BaseZacket::validate()
{
    int t = getType();
    if (t < 1 || t > lastZacketHandler) {
        printf("Packet of type %d failed type validation\n", t);
        return 0;
    }
    // The type is an index into both tables, so the range test has to come first. Types 1 to 9
    // pass without a handler.
    if (t >= 10 && !(zacketHandlerFnPtr && zacketHandlerFnPtr[t])) {
        printf("Packet of type %d failed handler validation\n", t);
        return 0;
    }
    if (zacketLengths[t] != 0xFFFF && getLength() != zacketLengths[t]) {
        printf("Packet of type %d failed length validation\n", t);
        return 0;
    }
    return 1;
}

int BaseZacket::validateCounts()
{
    int t = getType();
    if (t < 1 || t > lastZacketHandler) return 1;
    // A variable packet's counts come from the peer: they must not reach
    // beyond the bytes that arrived.
    ZacketCountedLength counted = zacketCountedLengthFnPtr ? zacketCountedLengthFnPtr[t] : 0;
    if (!counted) return 1;
    // A generated count check answers with the size of the fixed part when the packet is shorter
    // than that. With a fixed part of 20 and a length of 12 it gives 20 > 12, and the packet fails
    // without its counts being read.
    int needed = counted(this);
    if (needed < 0 || needed > getLength()) {
        printf("Packet of type %d failed length validation\n", t);
        return 0;
    }
    return 1;
}

void initZackets()
{
    int n = lastZacketHandler + 1;
    if (!zacketHandlerFnPtr) zacketHandlerFnPtr = new ZacketHandler[n];
    if (!zacketReorderFnPtr) zacketReorderFnPtr = new ZacketReorder[n];
    if (!zacketVersion) zacketVersion = new ZacketVersion[n];
    if (!zacketCountedLengthFnPtr) zacketCountedLengthFnPtr = new ZacketCountedLength[n];
    // A repeated call keeps the arrays but clears every entry, so all registrations have to follow
    // the last call.
    for (int i = 0; i < n; i++) {
        zacketHandlerFnPtr[i] = 0;
        zacketReorderFnPtr[i] = 0;
        zacketCountedLengthFnPtr[i] = 0;
        zacketVersion[i].version = 0;
        zacketVersion[i].mismatchFlags = 0;
    }
}

void setZacketHandler(int type, ZacketHandler fn)
{
    ZASSERT(type >= 0 && type <= lastZacketHandler);
    ZASSERT(zacketHandlerFnPtr);
    if (type < 0 || type > lastZacketHandler || !zacketHandlerFnPtr) return;
    zacketHandlerFnPtr[type] = fn;
}

void setZacketReorder(int type, ZacketReorder fn)
{
    ZASSERT(type >= 0 && type <= lastZacketHandler);
    ZASSERT(zacketReorderFnPtr);
    if (type < 0 || type > lastZacketHandler || !zacketReorderFnPtr) return;
    zacketReorderFnPtr[type] = fn;
}

void setZacketVersion(int type, int version, int mismatchFlags)
{
    // Unchecked by contract; only the table's bounds are kept.
    if (type < 0 || type > lastZacketHandler || !zacketVersion) return;
    zacketVersion[type].version = (unsigned char)version;
    zacketVersion[type].mismatchFlags = (unsigned char)mismatchFlags;
}

void setZacketCountedLength(int type, ZacketCountedLength fn)
{
    ZASSERT(type >= 0 && type <= lastZacketHandler);
    ZASSERT(zacketCountedLengthFnPtr);
    if (type < 0 || type > lastZacketHandler || !zacketCountedLengthFnPtr) return;
    zacketCountedLengthFnPtr[type] = fn;
}

ZacketReorder zacketReorderOf(const BaseZacket* packet)
{
    if (!packet || !zacketReorderFnPtr) return 0;
    int t = packet->getType();
    // getType comes from an unsigned byte, so values up to 255 are possible but negative ones are
    // not; only the upper bound needs a test.
    if (t > lastZacketHandler) return 0;
    return zacketReorderFnPtr[t];
}

void* setZacketTypeBuffer(int type, int length, int version, int size, void* buffer)
{
    ZASSERT(size >= (int)sizeof(BaseZacket));
    if (!buffer) return buffer;
    // A negative size would turn into a huge count in memset.
    if (size > 0) memset(buffer, 0xFF, size);
    if (size < (int)sizeof(BaseZacket)) return buffer;
    BaseZacket* h = (BaseZacket*)buffer;
    h->setType(type);
    h->setVersion(version);
    h->setLength(length > (int)sizeof(BaseZacket) ? length : (int)sizeof(BaseZacket));
    return buffer;
}

BaseZacket* copyZacket(BaseZacket* packet, int size, void* buffer)
{
    if (!packet) return 0;
    ZacketReorder finish = zacketReorderOf(packet);
    // Has to run before getLength, because variable packets compute their length here. The
    // caller's packet is changed by it, not just the copy.
    if (finish) (packet->*finish)(1);
    int n = packet->getLength();
    if (!buffer && size == 0) {
        buffer = kMalloc(n);
        ZASSERT(buffer);
        if (!buffer) return 0;
        size = n;
    }
    if (!buffer || n > size) return 0;
    memcpy(buffer, packet, n);
    return (BaseZacket*)buffer;
}

BaseZacket* copyReceivedZacket(const BaseZacket* packet)
{
    if (!packet) return 0;
    int n = packet->getLength();
    // A stored length below 4 still copies a whole header.
    if (n < (int)sizeof(BaseZacket)) n = sizeof(BaseZacket);
    void* copy = kMalloc(n);
    ZASSERT(copy);
    if (!copy) return 0;
    memcpy(copy, packet, n);
    return (BaseZacket*)copy;
}

void stopZacketRecording()
{
    zacketRecording = 0;
    if (zacketDumpFile) fclose(zacketDumpFile);
    zacketDumpFile = 0;
}

void startZacketRecording(const char* path)
{
    // Closes a recording that is still running, so its file is not leaked.
    stopZacketRecording();
    zacketDumpFile = path ? fopen(path, "w+b") : 0;
    // Without a file there is nothing to record into.
    zacketRecording = zacketDumpFile != 0;
}

static void putLE(unsigned char* out, uint64_t v, int bytes)
{
    // Shifting writes the lowest byte first on any machine: 0x0102 in two bytes becomes 02 01.
    for (int i = 0; i < bytes; i++) out[i] = (unsigned char)(v >> (8 * i));
}

void zacketTrace(int direction, int peer, int id, BaseZacket* packet, int size)
{
    (void)size;
    if (!zacketRecording || !zacketDumpFile || !packet) return;
    // 21 = direction 1 + time 8 + frame 4 + peer 4 + id 4; the packet's own bytes follow directly,
    // and their number is in the packet's header.
    unsigned char head[21];
    head[0] = (unsigned char)(direction == zdSENT || direction == zdDROPPED ? direction : zdRECEIVED);
    double seconds = uncorrectedFrameTime;
    uint64_t bits;
    memcpy(&bits, &seconds, sizeof bits);
    putLE(head + 1, bits, 8);
    putLE(head + 9, (uint32_t)globalFrameNumber, 4);
    // The peer address stays in the order it is stored in (network order).
    memcpy(head + 13, &peer, 4);
    putLE(head + 17, (uint32_t)id, 4);
    fwrite(head, 1, sizeof head, zacketDumpFile);
    fwrite(packet, 1, packet->getLength(), zacketDumpFile);
    // Flushing each record keeps it in the file even if the process crashes afterwards.
    fflush(zacketDumpFile);
}

KReportHook kReportHook = nullptr;

void kReport(const char* format, ...)
{
    if (!kReportHook || !format) return;
    va_list ap;
    va_start(ap, format);
    kReportHook(format, ap);
    va_end(ap);
}
