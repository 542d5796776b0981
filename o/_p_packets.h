// The application packets of the game's protocol. Every class is a packet
// header followed by the packet's own fields, byte-packed and little-endian
// exactly as it travels. The classes, initGeneratedZackets and the
// zacketLengths table are generated at build time from o/_p_packets.desc.
//
// A class's constructor builds its header (type TYPE, version VERSION,
// length LENGTH: 0 for a variable packet until reorder finishes it) and
// leaves the other fields as they are. Variable packets are usually built in
// a buffer prepared by setZacketTypeBuffer (all 0xFF, so an unset count reads
// as -1); reorder(1) checks that every count has been set and writes the
// length; get<Part>(index) gives the address of an element of a variable
// part, the parts following each other in the table's order.
#pragma once
#include <stddef.h>
#include <string.h>
#include "o/zassert.h"
#include "zacket/fulltime.h"
#include "zacket/zacket.h"

#pragma pack(push, 1)

// A value of type T stored in its bytes, usable at any address inside a
// packet; reads and writes go through copies.
template <class T>
class Packed {
public:
    Packed() { T v = T(); memcpy(bytes, &v, sizeof v); }
    Packed(const T& v) { memcpy(bytes, &v, sizeof v); }
    Packed& operator=(const T& v) { memcpy(bytes, &v, sizeof v); return *this; }
    operator T() const { T v; memcpy(&v, bytes, sizeof v); return v; }
    T get() const { return *this; }

private:
    unsigned char bytes[sizeof(T)];
};

// Six bytes of bit fields of the game, all zero after construction.
struct Terr {
    unsigned char bits0a : 6, bits0b : 2;
    unsigned char flag1a : 1, flag1b : 1, flag1c : 1, flag1d : 1, bits1 : 4;
    unsigned char bits2a : 4, bits2b : 4;
    unsigned char byte3, byte4, byte5;
    Terr()
        : bits0a(0), bits0b(0), flag1a(0), flag1b(0), flag1c(0), flag1d(0), bits1(0),
          bits2a(0), bits2b(0), byte3(0), byte4(0), byte5(0) {}
};

// A board coordinate of the game, carried as it is; its constructor sets
// nothing.
struct BoardCoord {
    unsigned char bytes[8];
    BoardCoord() {}
};

// Elements of variable parts, carried as they are.
struct ZAChals { unsigned char bytes[3]; };
struct ZAFriendsInChal { unsigned char bytes[5]; };
struct ZAClients { unsigned char bytes[71]; };

#pragma pack(pop)

static_assert(sizeof(Terr) == 6, "Terr is 6 bytes");
static_assert(sizeof(BoardCoord) == 8, "BoardCoord is 8 bytes");
static_assert(sizeof(Packed<FullTime>) == 8 && sizeof(Packed<Timer>) == 8 && sizeof(Packed<SyncRand>) == 4,
              "time members are 8, 8 and 4 bytes");

// A computed packet length brought into int range; setLength checks (and
// cuts) it against the packet limits.
inline int zacketLengthInRange(long long total)
{
    return total < 0 ? 0 : total > ZACKET_MAX_SIZE + 1 ? ZACKET_MAX_SIZE + 1 : (int)total;
}

#include "o/_p_packets_classes.h"

// Registers the finishing function and version (1, no mismatch flags) of
// every packet class, and version 1 for the types reserved without a class.
// Runs once, after initZackets.
void initGeneratedZackets();
