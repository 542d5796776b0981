/*
 * Checks the generated packet classes and the tables registered for them against lists written out
 * by hand: type numbers, lengths, header bytes, member offsets, and the lengths that variable
 * packets work out from their count fields. The class list macro turns every generated class into
 * a plain record, which is compared with the catalogue and with the registry that the fixture
 * fills before a test. Variable packets are built in raw buffers: the header is written, the
 * counts are set, and reorder then stores the final length. Assertion boxes are collected by a
 * recorder, so a test can demand that one appears or that none does.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>
#include "o/_p_packets.h"
#include "tests/support/boxes.h"
#include "zacket/zacket.h"

namespace {

// The explicit size keeps zero bytes in the string; without it the text would end at the first
// zero, often already inside the header.
std::string bytesOf(const void* p, int n)
{
    return std::string((const char*)p, n);
}

// The catalogue as the protocol defines it: type, class, fixed length (0 for
// a variable packet).
struct Entry { int type; const char* name; int length; };
// Fixed lengths include the four header bytes: ZRootLinkProbe is 4 for the header plus two fields
// of 4, so 12. The 0 of a variable packet matches the class constant LENGTH, while the length
// table holds 0xFFFF for the same type.
const Entry catalogue[] = {
    {11, "ZQueryVersion", 0}, {12, "ZReplyVersion", 0}, {15, "ZRootReplyQuery", 0},
    {16, "ZChalShutdownMessage", 8}, {17, "ZRootLinkProbe", 12}, {18, "ZRootLinkProbe2", 12},
    {22, "ZRootQuery", 0}, {23, "ZRootNotifyPlayerChange", 14}, {26, "ZChalLaunchServer", 0},
    {27, "ZChalLaunchClient", 38}, {28, "ZChalRequestLogin", 0}, {29, "ZChalLoginReply", 13},
    {30, "ZChalRequestSailTo", 14}, {31, "ZChalRequestChangeStatus", 12}, {32, "ZChalPlayerAdd", 0},
    {33, "ZChalPlayerDel", 0}, {34, "ZChalPlayerUpdate", 17}, {35, "ZChalBattleAdd", 20},
    {36, "ZChalBattleDel", 5}, {37, "ZChalRequestDenied", 8}, {38, "ZChalServerInfo", 0},
    {39, "ZRequestLogin", 0}, {40, "ZLoginReply", 18}, {41, "ZLoginBegin", 34},
    {42, "ZFortDataPacket", 0}, {43, "ZPlayerData", 0}, {44, "ZUpdateSquid", 24},
    {45, "ZUpdateContentSquid", 18}, {46, "ZDestroySquid", 8}, {47, "ZDestroyAbstract", 15},
    {48, "ZPathProcess", 0}, {49, "ZDebugCommand", 0}, {50, "ZDebugDownload", 32},
    {51, "ZHackMove", 18}, {52, "ZMoveCamera", 12}, {53, "ZDestroyIsland", 20},
    {61, "ZAllyState", 9}, {62, "ZRequestCreateCanon", 25}, {63, "ZCreateCanon", 0},
    {64, "ZRequestMoveCarrier", 18}, {65, "ZChatLine", 0}, {66, "ZIssueTo", 12},
    {74, "ZVerifyFreeSquid", 7}, {75, "ZVerifySquid", 6}, {77, "ZUseMog", 10},
    {79, "ZRequestPickup", 9}, {80, "ZCarrierDrop", 8}, {81, "ZRequestAscend", 8},
    {82, "ZRequestCleanShutdown", 5}, {83, "ZUnsafeRequestServerDestroy", 6},
    {84, "ZRequestServerDestroy", 8}, {85, "ZGeneralHacket", 0}, {86, "ZFileSend", 0},
    {87, "ZFileRequest", 0}, {88, "ZRequestFactoryChange", 16}, {90, "ZStormCrystalEaten", 5},
    {91, "ZGeyserTouched", 6}, {92, "ZStartBombTimer", 6}, {95, "ZBombEffect", 0},
    {96, "ZStealSomething", 8}, {97, "ZDissolve", 11}, {98, "ZDestroyPredictables", 0},
    {99, "ZReconnect", 8}, {100, "ZKeepAlive", 5}, {101, "ZUpdateDependForm", 13},
    {102, "ZRootBroadcast", 12}, {103, "ZBattleOptions", 0}, {104, "ZChalBattleQueryOptions", 5},
    {105, "ZCommonTech", 0}, {107, "ZRequestDaisResult", 10}, {108, "ZGiveBucks", 11},
    {109, "ZRequestPray", 6}, {110, "ZReadyToRock", 8}, {111, "ZDeclareDraw", 6},
    {112, "ZDisplayTell", 0}, {113, "ZChalBattleUpdate", 0}, {114, "ZLoadFort", 0},
    {117, "ZRadialBlast", 0}, {118, "ZMeltdownRequest", 6}, {119, "ZRequestAlliance", 6},
    {120, "ZConfirmAlliance", 6}, {121, "ZBreakAlliance", 6}, {122, "ZCompressedUpdateSquid", 0},
    {123, "ZChalPlayerAddress", 0}, {124, "ZPreconnect", 28}, {125, "ZBombEffectTimerProcess", 0},
    {126, "ZReconRegularProcess", 28},
};
// These types have a registered version but neither a length nor a reorder function.
const int reservedTypes[] = {55, 56, 57, 58, 59, 60, 106, 115, 116};
// These have no version either. Together with the catalogue and the reserved types they must cover
// 10 to 126 without a gap.
const int unregisteredTypes[] = {10, 13, 14, 19, 20, 21, 24, 25, 54, 67, 68, 69, 70,
                                 71, 72, 73, 76, 78, 89, 93, 94};

// The variable packets: the size of the fixed part and, for every variable
// part in order, its count field (offset, size) and its element size.
struct PartSpec { int countOffset, countSize, elementSize; };
// `start` is the size of the fixed part and so the offset of the first variable part. The parts
// are listed in the order of their data, which need not be the order of their count fields: type
// 15 has its counts at 12, 10 and 11.
struct Variable { int type; int start; std::vector<PartSpec> parts; };
const Variable variables[] = {
    {11, 12, {{8, 4, 1}}}, {12, 12, {{8, 4, 1}}},
    {15, 20, {{12, 4, 1}, {10, 1, 3}, {11, 1, 5}}},
    {22, 14, {{5, 1, 4}}}, {26, 15, {{14, 1, 71}}}, {28, 46, {{45, 1, 1}}},
    {32, 53, {{18, 1, 1}}}, {33, 5, {{4, 1, 1}}}, {38, 9, {{4, 2, 1}, {6, 1, 1}}},
    {39, 17, {{12, 1, 1}, {13, 4, 1}}}, {42, 16, {{12, 4, 1}}}, {43, 59, {{51, 1, 1}}},
    {48, 24, {{13, 2, 1}}}, {49, 8, {{4, 4, 1}}}, {63, 27, {{26, 1, 2}}},
    {65, 15, {{10, 2, 1}, {12, 2, 1}, {14, 1, 4}}},
    {85, 8, {{4, 4, 1}}}, {86, 12, {{8, 4, 1}}}, {87, 12, {{8, 4, 1}}}, {95, 10, {{6, 4, 2}}},
    {98, 8, {{4, 4, 2}}}, {103, 7, {{5, 2, 1}}}, {105, 5, {{4, 1, 1}}}, {112, 8, {{4, 4, 1}}},
    {113, 10, {{9, 1, 1}}}, {114, 10, {{6, 4, 1}}}, {117, 20, {{16, 4, 2}}},
    {122, 9, {{8, 1, 1}}}, {123, 10, {{9, 1, 1}}}, {125, 22, {{16, 2, 2}}},
};

// The -1 for an unlisted type can equal no sizeof, so a variable packet missing from the table
// above fails the size check.
int fixedPartOf(int type)
{
    for (const Variable& v : variables)
        if (v.type == type) return v.start;
    return -1;
}

// What the classes themselves say, gathered over every generated class.
struct Generated { std::string name; int type, version, length, size; std::string header; };
// The header is read from a constructed object, so the constructor is tested along with the
// constants. Only four bytes are taken, because the other fields need not have a value yet.
template <class C>
Generated describe(const char* name)
{
    C packet;
    return {name, C::TYPE, C::VERSION, C::LENGTH, (int)sizeof(C), bytesOf(&packet, 4)};
}
std::vector<Generated> generatedClasses()
{
    std::vector<Generated> all;
// #C makes the recorded name the very one in the class list, so a class listed under another name
// than in the catalogue is noticed.
#define DESCRIBE(C) all.push_back(describe<C>(#C));
    ZACKET_CLASSES(DESCRIBE)
#undef DESCRIBE
    return all;
}

class Packets : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: initZackets empties the tables, and initGeneratedZackets then enters
        // the generated classes.
        initZackets();
        initGeneratedZackets();
    }
};

TEST_F(Packets, EveryClassHasItsTypeLengthAndHeader)
{
    std::vector<Generated> classes = generatedClasses();
    ASSERT_EQ(classes.size(), sizeof catalogue / sizeof catalogue[0]);
    ASSERT_EQ(classes.size(), 87u);
    // Two classes with the same type would fall into one map entry. As the counts are equal, some
    // catalogue type would then be missing, and the lookup below would report it.
    std::map<int, Generated> byType;
    for (const Generated& g : classes) byType[g.type] = g;
    for (const Entry& e : catalogue) {
        ASSERT_EQ(byType.count(e.type), 1u) << e.name;
        const Generated& g = byType[e.type];
        EXPECT_EQ(g.name, e.name);
        EXPECT_EQ(g.version, 1) << e.name;
        EXPECT_EQ(g.length, e.length) << e.name;
        // The classes must be free of padding: a fixed packet is exactly as large as its length, a
        // variable one exactly as large as its fixed part, 20 bytes for type 15.
        EXPECT_EQ(g.size, e.length ? e.length : fixedPartOf(e.type)) << e.name;
        // The length is stored low byte first: type 27 with length 38 gives 01 1B 26 00. A
        // variable packet starts with length 0 until reorder fills it in.
        std::string header{1, (char)e.type, (char)(e.length & 0xFF), (char)(e.length >> 8)};
        EXPECT_EQ(g.header, header) << e.name;
        EXPECT_EQ(zacketLengths[e.type], e.length ? e.length : 0xFFFF) << e.name;
        EXPECT_NE(zacketReorderFnPtr[e.type], nullptr) << e.name;
        EXPECT_EQ(zacketVersion[e.type].version, 1) << e.name;
        EXPECT_EQ(zacketVersion[e.type].mismatchFlags, 0) << e.name;
    }
}

TEST_F(Packets, TypesWithoutClassAndUnregisteredTypes)
{
    std::set<int> classTypes;
    for (const Entry& e : catalogue) classTypes.insert(e.type);
    std::set<int> reserved(std::begin(reservedTypes), std::end(reservedTypes));
    std::set<int> unregistered(std::begin(unregisteredTypes), std::end(unregisteredTypes));
    // Goes through the whole table and not just the lists, so a type registered without being
    // listed anywhere is found too.
    for (int t = 0; t <= lastZacketHandler; t++) {
        if (classTypes.count(t)) continue;
        EXPECT_EQ(zacketLengths[t], 0xFFFF) << t;
        EXPECT_EQ(zacketReorderFnPtr[t], nullptr) << t;
        if (reserved.count(t)) {
            EXPECT_EQ(zacketVersion[t].version, 1) << t;
        } else {
            // Types below 10 are system types and are not listed; from 10 on a type must be in one
            // of the three lists.
            EXPECT_TRUE(t < 10 || unregistered.count(t)) << t << " belongs nowhere";
            EXPECT_EQ(zacketVersion[t].version, 0) << t;
        }
        EXPECT_EQ(zacketVersion[t].mismatchFlags, 0) << t;
    }
    // 87 classes, 9 reserved and 21 unregistered types make 117, which is 126 - 10 + 1.
    EXPECT_EQ(classTypes.size() + reserved.size() + unregistered.size(), 117u);  // types 10..126
}

// Writes byte by byte, low byte first, because counts have different widths and can sit at odd
// offsets, such as 5 in type 22. A value of -1 sets all bytes of the field to 0xFF, whatever its
// width.
void putCount(unsigned char* p, int size, int value)
{
    for (int i = 0; i < size; i++) p[i] = (unsigned char)(value >> (8 * i));
}

// Calls the packet's own reorder through the table, chosen by the type in its header. The type
// must have a class, since the entry is null otherwise.
void finish(BaseZacket* p, int outgoing)
{
    (p->*zacketReorderFnPtr[p->getType()])(outgoing);
}

TEST_F(Packets, VariableLengthsFollowTheCounts)
{
    int count = 0;
    for (const Entry& e : catalogue) count += e.length == 0;
    ASSERT_EQ(count, (int)(sizeof variables / sizeof variables[0]));
    for (const Variable& v : variables) {
        ASSERT_EQ(zacketLengths[v.type], 0xFFFF) << v.type;
        unsigned char buf[256];
        // The length 0 is raised to 4, the header alone, and the rest is filled with 0xFF, so a
        // count not yet written reads as -1.
        setZacketTypeBuffer(v.type, 0, 1, sizeof buf, buf);
        int expected = v.start;
        for (size_t i = 0; i < v.parts.size(); i++) {
            // The counts 2, 5 and 8 differ, so parts mixed up with one another change the sum.
            // Type 15 gives 20 + 2*1 + 5*3 + 8*5 = 77.
            int n = 2 + 3 * (int)i;
            putCount(buf + v.parts[i].countOffset, v.parts[i].countSize, n);
            expected += n * v.parts[i].elementSize;
        }
        BoxRecorder rec;
        finish((BaseZacket*)buf, 0);  // a received packet: nothing changes
        EXPECT_EQ(((BaseZacket*)buf)->getLength(), 4) << v.type;
        finish((BaseZacket*)buf, 1);
        EXPECT_EQ(((BaseZacket*)buf)->getLength(), expected) << v.type;
        EXPECT_EQ(rec.count(), 0u) << v.type;

        // Every count left at -1 is caught (an unsigned one then also gives
        // a length above the limit).
        for (size_t i = 0; i < v.parts.size(); i++) {
            BoxRecorder unset;
            putCount(buf + v.parts[i].countOffset, v.parts[i].countSize, -1);
            finish((BaseZacket*)buf, 1);
            ASSERT_GE(unset.count(), 1u) << v.type << " part " << i;
            // The box quotes the failed condition, for example "extraDataLen != (int)-1". The
            // search begins at the closing bracket so that it does not depend on the type in the
            // cast.
            EXPECT_NE(unset.boxes[0].text.find(")-1"), std::string::npos) << v.type << " part " << i;
            // A valid count again, so that in the next round only the next part is unset and the
            // first box must come from it.
            putCount(buf + v.parts[i].countOffset, v.parts[i].countSize, 1);
        }
    }
}

TEST_F(Packets, QueryVersionLengthAndData)
{
    unsigned char buf[32];
    ZQueryVersion* q = (ZQueryVersion*)setZacketTypeBuffer(ZQueryVersion::TYPE, 0, 1, sizeof buf, buf);
    q->extraDataLen = 5;
    q->reorder(1);
    // 12 bytes of fixed part and 5 of data. The data starts right behind the fixed part, at offset
    // 12.
    EXPECT_EQ(q->getLength(), 17);
    EXPECT_EQ(q->getextraData(0), (char*)buf + 12);
    EXPECT_EQ(q->getextraData(4), (char*)buf + 16);

    BoxRecorder rec;
    q->extraDataLen = -1;
    q->reorder(1);
    // 12 - 1 = 11 is still an allowed length, so the unset count is the only thing to raise a box.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("extraDataLen != (int)-1"), std::string::npos);
}

TEST_F(Packets, RootReplyQueryPartsFollowEachOther)
{
    unsigned char buf[64];
    ZRootReplyQuery* r = (ZRootReplyQuery*)setZacketTypeBuffer(15, 0, 1, sizeof buf, buf);
    r->rootServerLen = 10;
    r->numChals = 2;
    r->numFriendsInChal = 1;
    r->reorder(1);
    // 20 + 10 + 2*3 + 1*5 = 41. A part's address depends on the counts of the parts before it, so
    // these must be set before an accessor is used: the second part starts at 20 + 10 = 30, the
    // third at 30 + 6 = 36.
    EXPECT_EQ(r->getLength(), 41);
    EXPECT_EQ((unsigned char*)r->getrootServerString(0), buf + 20);
    EXPECT_EQ((unsigned char*)r->getChals(0), buf + 30);
    EXPECT_EQ((unsigned char*)r->getChals(1), buf + 33);
    EXPECT_EQ((unsigned char*)r->getFriendsInChal(0), buf + 36);
    // The count fields lie in another order than their data: chals at 10, friends at 11, the
    // string's length at 12.
    EXPECT_EQ(bytesOf(buf + 10, 6), std::string("\x02\x01\x0A\x00\x00\x00", 6));
}

TEST_F(Packets, ChatLineWithNameDataAndAddresses)
{
    unsigned char buf[64];
    ZChatLine* c = (ZChatLine*)setZacketTypeBuffer(65, 0, 1, sizeof buf, buf);
    c->nameLen = 3;
    c->bufferLen = 4;
    c->addrLen = 2;
    c->reorder(1);
    // 15 + 3 + 4 + 2*4 = 30; the second address lies at 15 + 3 + 4 + 4 = 26.
    EXPECT_EQ(c->getLength(), 30);
    EXPECT_EQ((unsigned char*)c->getname(0), buf + 15);
    EXPECT_EQ((unsigned char*)c->getdata(0), buf + 18);
    EXPECT_EQ((unsigned char*)c->getaddr(1), buf + 26);
    // Elements of several bytes can be written at any address.
    *c->getaddr(1) = 0x11223344;
    EXPECT_EQ(bytesOf(buf + 26, 4), std::string("\x44\x33\x22\x11", 4));
    EXPECT_EQ((int)*c->getaddr(1), 0x11223344);
}

TEST_F(Packets, LinkProbeBytes)
{
    ZRootLinkProbe probe;
    EXPECT_EQ(bytesOf(&probe, 4), std::string("\x01\x11\x0C\x00", 4));
    probe.code = 1;
    probe.port = 3999;
    // 3999 is 0x0F9F and is stored as 9F 0F 00 00.
    EXPECT_EQ(bytesOf(&probe, 12), std::string("\x01\x11\x0C\x00\x01\x00\x00\x00\x9F\x0F\x00\x00", 12));
    ZRootLinkProbe2 probe2;
    probe2.code = 0;
    probe2.port = 0;
    EXPECT_EQ(bytesOf(&probe2, 12), std::string("\x01\x12\x0C\x00\0\0\0\0\0\0\0\0", 12));
}

TEST_F(Packets, MemberObjectsAreClearedAtTheirOffsets)
{
    // Built in a buffer, as packets usually are.
    alignas(8) unsigned char buf[64];
    // A recognisable filling: a member that its constructor leaves alone would still show 0xAB.
    memset(buf, 0xAB, sizeof buf);
    ZLoginBegin* login = new (buf) ZLoginBegin;
    login->terr.byte5 = 9;
    EXPECT_EQ(bytesOf(buf, 4), std::string("\x01\x29\x22\x00", 4));
    // Terr takes bytes 8 to 13, so byte5 is the last of them and shows the 9 just written.
    EXPECT_EQ(bytesOf(buf + 8, 6), std::string("\0\0\0\0\0\x09", 6));  // Terr
    EXPECT_EQ(bytesOf(buf + 14, 8), std::string(8, '\0'));              // Timer 0.0
    EXPECT_EQ(bytesOf(buf + 26, 4), std::string(4, '\0'));              // SyncRand 0

    ZLoginReply reply;
    reply.fullTime = FullTime(2.5);
    // 2.5 is the double 0x4004000000000000, stored low byte first from offset 10, with no padding
    // to align it.
    EXPECT_EQ(bytesOf((char*)&reply + 10, 8), std::string("\0\0\0\0\0\0\x04\x40", 8));
    EXPECT_EQ((double)reply.fullTime.get(), 2.5);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The packets add members to those of BaseZacket and so are not standard-layout types, for which
// offsetof draws the warning switched off here. The registry is not needed, hence no fixture.
TEST(PacketLayout, MembersSitAtTheirOffsets)
{
#define AT(C, m, offset) {#C "::" #m, (int)offsetof(C, m), offset}
    struct Case { const char* what; int actual, expected; } cases[] = {
        AT(ZRootLinkProbe, code, 4), AT(ZRootLinkProbe, port, 8),
        AT(ZRootLinkProbe2, code, 4), AT(ZRootLinkProbe2, port, 8),
        AT(ZChalLaunchServer, terr, 4), AT(ZChalRequestLogin, terr, 20),
        AT(ZChalRequestSailTo, boardCoord, 4), AT(ZChalPlayerAdd, terr, 19),
        AT(ZChalPlayerAdd, boardCoord, 39), AT(ZChalPlayerUpdate, boardCoord, 7),
        AT(ZChalBattleAdd, terr, 6), AT(ZChalBattleAdd, boardCoord, 12),
        AT(ZLoginReply, fullTime, 10), AT(ZLoginBegin, terr, 8), AT(ZLoginBegin, timer, 14),
        AT(ZLoginBegin, syncRand, 26), AT(ZUpdateSquid, boardCoord, 6),
        AT(ZDestroyAbstract, boardCoord, 4), AT(ZMoveCamera, boardCoord, 4),
        AT(ZRequestCreateCanon, boardCoord, 5), AT(ZRequestCreateCanon, fullTime, 17),
        AT(ZCreateCanon, boardCoord, 5), AT(ZCreateCanon, fullTime, 18),
        AT(ZRequestMoveCarrier, boardCoord, 6), AT(ZRequestFactoryChange, fullTime, 8),
        AT(ZRadialBlast, boardCoord, 4), AT(ZBombEffectTimerProcess, timer, 8),
        AT(ZReconRegularProcess, timer, 8),
    };
#undef AT
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}
#pragma GCC diagnostic pop

TEST_F(Packets, LengthsBeyondTheLimitsAreCut)
{
    // The second count plus the 8 fixed bytes does not fit an int; it must still end at the upper
    // limit and not wrap to a negative length, which would be cut to 4. In the third, 14 + 4 * -5
    // = -6 is raised to 4.
    struct Case { int type; int countOffset, countSize, count; int stored; } cases[] = {
        {85, 4, 4, 70000, 65535},  // 8 + 70000
        {85, 4, 4, 0x7FFFFFFF, 65535},
        {22, 5, 1, -5, 4},         // 14 - 20
    };
    for (const Case& c : cases) {
        unsigned char buf[32];
        setZacketTypeBuffer(c.type, 0, 1, sizeof buf, buf);
        putCount(buf + c.countOffset, c.countSize, c.count);
        BoxRecorder rec;
        finish((BaseZacket*)buf, 1);
        EXPECT_EQ(((BaseZacket*)buf)->getLength(), c.stored) << c.type << "/" << c.count;
        // None of the counts is -1, so the one box comes from the length limit and not from the
        // check for unset counts.
        EXPECT_EQ(rec.count(), 1u) << c.type << "/" << c.count;
    }
}

}  // namespace
