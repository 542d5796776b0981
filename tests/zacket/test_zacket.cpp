/*
 * Tests the four-byte packet header and the functions around it: setters and their limits,
 * validation of received headers, the registry of handlers, filling and copying of packet buffers,
 * and the recording of traffic to a file. Headers that a peer might send are built from raw bytes,
 * past the setters, and then handed to the code as packets. The registry tables are global, so
 * tests that use them run on a fixture that sets them up afresh. The recording tests instead set
 * the global frame time and frame number, which go into each record.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>
#include "o/_p_packets.h"
#include "o/staticString.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"
#include "zacket/fulltime.h"
#include "zacket/zacket.h"

namespace {

// Does nothing, as validation only needs a handler to be there; its address also serves to check
// what the table holds.
void handler(int, void*, BaseZacket*) {}

std::string bytesOf(const void* p, int n)
{
    return std::string((const char*)p, n);
}

// GetCapturedStdout ends the capture, so each call needs its own CaptureStdout before it.
std::string captured()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class Zacket : public testing::Test {
protected:
    void SetUp() override
    {
        // This also drops the handlers that an earlier test registered.
        initZackets();
        initGeneratedZackets();
    }
};

// A header built byte by byte, as a peer might send it.
struct RawHeader {
    unsigned char bytes[4];
    RawHeader(int version, int type, int length)
    {
        // No setter is used, so neither masks nor limits apply and a length of 0 or a version of
        // 0xFF gets into the header.
        bytes[0] = (unsigned char)version;
        bytes[1] = (unsigned char)type;
        bytes[2] = (unsigned char)length;
        bytes[3] = (unsigned char)(length >> 8);
    }
    BaseZacket* packet() { return (BaseZacket*)bytes; }
};

TEST(ZacketHeader, LayoutAndFieldMasks)
{
    EXPECT_EQ(sizeof(BaseZacket), 4u);
    BaseZacket h;
    EXPECT_EQ(bytesOf(&h, 4), std::string(4, '\0'));

    h.setVersion(0x85);
    h.setType(0x1FF);
    h.setLength(0x1234);
    // The version has seven bits, so 0x85 leaves 5; the type has eight, so 0x1FF leaves 0xFF. The
    // length is stored low byte first.
    EXPECT_EQ(h.getVersion(), 5);
    EXPECT_EQ(h.getType(), 0xFF);
    EXPECT_EQ(bytesOf(&h, 4), std::string("\x05\xFF\x34\x12", 4));

    // A peer may set the reserved bit; it is never part of the version.
    RawHeader raw(0xFF, 6, 4);
    EXPECT_EQ(raw.packet()->getVersion(), 127);

    // No network-order flag in this layout.
    h.setInNetOrderFlag();
    EXPECT_EQ(h.getInNetOrderFlag(), 0);
    EXPECT_EQ(bytesOf(&h, 4), std::string("\x05\xFF\x34\x12", 4));
}

TEST(ZacketHeader, SetLengthOutsideLimitsIsAssertedAndCut)
{
    // Both limits, 4 and 65535, are themselves allowed. 65536 has to be cut, since its low 16 bits
    // alone would be 0.
    struct Case { int in; int stored; bool asserted; } cases[] = {
        {4, 4, false}, {65535, 65535, false}, {3, 4, true}, {0, 4, true}, {-7, 4, true}, {65536, 65535, true},
    };
    for (const Case& c : cases) {
        BoxRecorder rec;
        BaseZacket h;
        h.setLength(c.in);
        EXPECT_EQ(h.getLength(), c.stored) << c.in;
        EXPECT_EQ(rec.count(), c.asserted ? 1u : 0u) << c.in;
    }
}

TEST_F(Zacket, ValidateChecksTypeThenHandlerThenLength)
{
    setZacketHandler(17, handler);  // fixed length 12
    setZacketHandler(11, handler);  // any length
    // The order of the checks shows in the message. Type 50 has neither a handler nor its length
    // of 32, and the handler is reported. Type 11 has 0xFFFF in the length table, which turns the
    // length check off, so 4 passes as well as 65535.
    struct Case { int type; int length; int ok; const char* printed; } cases[] = {
        {0, 4, 0, "Packet of type 0 failed type validation\n"},
        {127, 12, 0, "Packet of type 127 failed type validation\n"},
        {255, 4, 0, "Packet of type 255 failed type validation\n"},
        {5, 4, 1, ""},    // system type: no handler needed
        {6, 99, 1, ""},   // system types take any length
        // No handler: reported as such even though the length is wrong too.
        {50, 7, 0, "Packet of type 50 failed handler validation\n"},
        {17, 11, 0, "Packet of type 17 failed length validation\n"},
        {17, 13, 0, "Packet of type 17 failed length validation\n"},
        {17, 12, 1, ""},
        {11, 4, 1, ""},
        {11, 65535, 1, ""},
    };
    for (const Case& c : cases) {
        RawHeader raw(1, c.type, c.length);
        testing::internal::CaptureStdout();
        int ok = raw.packet()->validate();
        EXPECT_EQ(ok, c.ok) << c.type << "/" << c.length;
        EXPECT_EQ(captured(), c.printed) << c.type << "/" << c.length;
    }
}

// Validation of any header must read nothing but the header: the header is
// put at the very end of readable memory, followed by a page that faults.
TEST_F(Zacket, ValidateOfGarbageReadsOnlyTheHeader)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    // Protection works on whole pages, so the block is two pages and the boundary between them is
    // where readable memory ends.
    DWORD page = si.dwPageSize;
    char* mem = (char*)VirtualAlloc(0, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(mem, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(mem + page, page, PAGE_NOACCESS, &old));
    // The header's last byte is the last readable one; touching a fifth byte faults and ends the
    // test run.
    BaseZacket* h = (BaseZacket*)(mem + page - 4);
    setZacketHandler(17, handler);

    int passed = 0;
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 2; pass++) {
        // The second pass runs without registry tables, as before initZackets.
        ZacketHandler* saved = zacketHandlerFnPtr;
        // Without the table, types from 10 on must fail for want of a handler and not be looked up
        // through a null pointer.
        if (pass == 1) zacketHandlerFnPtr = 0;
        for (int type = 0; type < 256; type++)
            for (int length : {0, 1, 3, 4, 12, 0x7FFF, 0xFFFF}) {
                memcpy(h, RawHeader(0xFF, type, length).bytes, 4);
                passed += h->validate();
            }
        // Put back before any check, since the table pointer is global and later tests use it.
        zacketHandlerFnPtr = saved;
    }
    std::string out = captured();
    // Types 1..9 pass with any length (7 each, twice); type 17 passes once
    // with length 12 while its handler is there.
    EXPECT_EQ(passed, 2 * 9 * 7 + 1);
    EXPECT_NE(out.find("Packet of type 200 failed type validation\n"), std::string::npos);
    VirtualFree(mem, 0, MEM_RELEASE);
}

TEST_F(Zacket, RegistrationOutsideTheTypesIsRefused)
{
    BoxRecorder rec;
    setZacketHandler(127, handler);
    setZacketHandler(-1, handler);
    // The function itself is fine and only the type is out of range, so the third box comes from
    // the number 200.
    setZacketReorder(200, static_cast<ZacketReorder>(&ZQueryVersion::reorder));
    EXPECT_EQ(rec.count(), 3u);
    // 126 and 0 are the ends of the accepted range. Type 0 can be given a handler although
    // validate rejects it.
    setZacketHandler(126, handler);
    setZacketHandler(0, handler);
    EXPECT_EQ(zacketHandlerFnPtr[126], handler);
    EXPECT_EQ(zacketHandlerFnPtr[0], handler);
    EXPECT_EQ(rec.count(), 3u);

    setZacketVersion(40, 0x102, 0x10C);  // stored as bytes
    EXPECT_EQ(zacketVersion[40].version, 2);
    EXPECT_EQ(zacketVersion[40].mismatchFlags, 0x0C);

    // initZackets clears everything again.
    initZackets();
    EXPECT_EQ(zacketHandlerFnPtr[126], nullptr);
    // initGeneratedZackets is not run again here, so the reorder function it had entered for type
    // 11 stays gone.
    EXPECT_EQ(zacketReorderFnPtr[11], nullptr);
    EXPECT_EQ(zacketVersion[40].version, 0);
}

TEST(ZacketBuffer, TypeBufferFillsAndWritesHeader)
{
    struct Case { int type, length, version, size; const char* header; } cases[] = {
        {6, 2, 1, 16, "\x01\x06\x04\x00"},       // a length below 4 becomes 4
        {17, 12, 0x81, 16, "\x01\x11\x0C\x00"},  // version masked
        {65, 300, 1, 8, "\x01\x41\x2C\x01"},
    };
    for (const Case& c : cases) {
        // The buffer is longer than any size passed in, and its 0x11 bytes behind that size show
        // whether something was written too far.
        unsigned char buf[20];
        memset(buf, 0x11, sizeof buf);
        EXPECT_EQ(setZacketTypeBuffer(c.type, c.length, c.version, c.size, buf), buf);
        EXPECT_EQ(bytesOf(buf, 4), std::string(c.header, 4)) << c.type;
        EXPECT_EQ(bytesOf(buf + 4, c.size - 4), std::string(c.size - 4, '\xFF')) << c.type;
        EXPECT_EQ(bytesOf(buf + c.size, 20 - c.size), std::string(20 - c.size, '\x11')) << c.type;
    }
    // A buffer too small for a header is only filled.
    BoxRecorder rec;
    // With a size of 3 the fourth byte must keep its 0x11: writing a header would have overwritten
    // it.
    unsigned char small[4] = {0x11, 0x11, 0x11, 0x11};
    setZacketTypeBuffer(6, 4, 1, 3, small);
    EXPECT_EQ(bytesOf(small, 4), std::string("\xFF\xFF\xFF\x11", 4));
    EXPECT_EQ(rec.count(), 1u);
}

TEST_F(Zacket, CopyZacketSizes)
{
    EXPECT_EQ(copyZacket(0, 0, 0), nullptr);

    unsigned char packet[12];
    setZacketTypeBuffer(17, 12, 1, sizeof packet, packet);
    ((ZRootLinkProbe*)packet)->code = 1;
    ((ZRootLinkProbe*)packet)->port = 3999;

    unsigned char small[10];
    memset(small, 0x22, sizeof small);
    // 12 bytes do not fit into 10, and a packet is copied whole or not at all.
    EXPECT_EQ(copyZacket((BaseZacket*)packet, sizeof small, small), nullptr);
    EXPECT_EQ(bytesOf(small, 10), std::string(10, '\x22'));  // nothing copied

    unsigned char exact[12];
    EXPECT_EQ(copyZacket((BaseZacket*)packet, sizeof exact, exact), (BaseZacket*)exact);
    EXPECT_EQ(bytesOf(exact, 12), bytesOf(packet, 12));

    // Without a buffer the copy is allocated, and the caller has to release it with kFree.
    BaseZacket* fresh = copyZacket((BaseZacket*)packet, 0, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE((void*)fresh, (void*)packet);
    EXPECT_EQ(bytesOf(fresh, 12), bytesOf(packet, 12));
    kFree(fresh);
}

TEST_F(Zacket, CopyZacketFinishesAVariablePacketFirst)
{
    unsigned char buf[40];
    // The header says 4 at this point; the real length is only known once reorder has added up the
    // counts.
    ZQueryVersion* q = (ZQueryVersion*)setZacketTypeBuffer(11, 0, 1, sizeof buf, buf);
    q->extraDataLen = 5;
    memcpy(q->getextraData(0), "abcde", 5);

    unsigned char out16[16];
    // The packet is finished before its size is compared: 12 + 5 = 17 is too much for 16, though
    // the old length of 4 would have fitted. The source keeps the new length even when the copy is
    // refused.
    EXPECT_EQ(copyZacket(q, sizeof out16, out16), nullptr);  // 17 bytes now
    EXPECT_EQ(q->getLength(), 17);

    BaseZacket* copy = copyZacket(q, 0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLength(), 17);
    EXPECT_EQ(bytesOf(copy, 17), bytesOf(buf, 17));
    kFree(copy);
}

// A received packet's counts come from the peer: copying it for later must
// keep the received length and not one recomputed from those counts.
TEST_F(Zacket, CopyOfReceivedPacketKeepsReceivedLength)
{
    unsigned char buf[12];
    ZQueryVersion* q = (ZQueryVersion*)setZacketTypeBuffer(11, 12, 1, sizeof buf, buf);
    // Recomputed from this count the length would be 60012, and the copy would read far beyond the
    // 12 bytes of the buffer.
    q->extraDataLen = 60000;
    BaseZacket* copy = copyReceivedZacket(q);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLength(), 12);
    EXPECT_EQ(bytesOf(copy, 12), bytesOf(buf, 12));
    kFree(copy);
    EXPECT_EQ(copyReceivedZacket(0), nullptr);
}

TEST(ZacketRecording, RecordsOfASentKeepAliveAndAReceivedPacket)
{
    // The time and frame number are read from these globals for each record, so fixed values make
    // the file's bytes predictable.
    uncorrectedFrameTime = 2.5;  // 0x4004000000000000
    globalFrameNumber = 0x01020304;
    startZacketRecording("record.bin");
    ASSERT_TRUE(zacketRecording);

    RawHeader keepAlive(1, ZT_KEEPALIVE, 4);
    int peer;
    // Copied as bytes, so the address stands in the file in the same order as in memory.
    memcpy(&peer, "\x7F\x00\x00\x01", 4);  // 127.0.0.1 as stored
    zacketTrace(1, peer, 7, keepAlive.packet(), 0);

    // 21 bytes come before the packet: 1 for the direction, 8 for the time and 4 each for frame,
    // peer and id. With the 4-byte packet that makes 25.
    const std::string first("\x01"                              // sent
                            "\x00\x00\x00\x00\x00\x00\x04\x40"  // 2.5
                            "\x04\x03\x02\x01"                  // frame number
                            "\x7F\x00\x00\x01"                  // peer
                            "\x07\x00\x00\x00"                  // id
                            "\x01\x06\x04\x00",                 // the packet
                            25);
    // The file is flushed after every record.
    EXPECT_EQ(readFile("record.bin"), first);

    unsigned char probe[12];
    setZacketTypeBuffer(17, 12, 1, sizeof probe, probe);
    globalFrameNumber = 5;
    // The frame time is still 2.5. The id -3 is stored as FD FF FF FF, and the last argument, 99,
    // does not appear in the record.
    zacketTrace(0, 0, -3, (BaseZacket*)probe, 99);
    stopZacketRecording();
    EXPECT_FALSE(zacketRecording);
    // Nothing is recorded once stopped.
    zacketTrace(1, peer, 7, keepAlive.packet(), 0);

    std::string all = readFile("record.bin");
    // One record of 25 bytes and one of 21 + 12; the call after the stop has added nothing.
    ASSERT_EQ(all.size(), 25u + 21u + 12u);
    EXPECT_EQ(all.substr(0, 25), first);
    EXPECT_EQ(all.substr(25, 21), std::string("\x00"
                                              "\x00\x00\x00\x00\x00\x00\x04\x40"
                                              "\x05\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\xFD\xFF\xFF\xFF",
                                              21));
    EXPECT_EQ(all.substr(46), bytesOf(probe, 12));

    // A new recording starts an empty file.
    startZacketRecording("record.bin");
    stopZacketRecording();
    EXPECT_EQ(readFile("record.bin"), "");
}

TEST(ZacketRecording, UnwritablePathLeavesRecordingOff)
{
    startZacketRecording("no-such-folder\\record.bin");
    // The folder does not exist, so the file cannot be opened. The flag must then stay off, and
    // both tracing and stopping must cope with having no file.
    EXPECT_FALSE(zacketRecording);
    RawHeader keepAlive(1, ZT_KEEPALIVE, 4);
    zacketTrace(1, 0, 0, keepAlive.packet(), 0);  // harmless
    stopZacketRecording();
}

}  // namespace
