// Packets of the transport: the 4-byte header that starts every packet, the
// per-type registry (handler, finishing function, version rule, fixed
// length), validation of received packets, copying, and the optional
// recording of every packet into a file.
#pragma once
#include <stdarg.h>
#include <stdio.h>

enum {
    ZACKET_MAX_SIZE = 65535,
    lastZacketHandler = 126,    // types run from 1 to 126; 0 is invalid
};

// Types 1 to 9 belong to the transport itself.
enum {
    ZT_CONNECTION = 1,   // header only, handed to the type-1 handler on connect; never sent
    ZT_TERMINATION = 2,  // header only, handed to the type-2 handler at the end; never sent
    ZT_BUFFERED = 4,     // container of complete packets back to back
    ZT_KEEPALIVE = 6,    // header only: version 1, length 4
};

// Version rule for a received packet whose version differs from the table.
enum {
    zvDROP_NEWER = 1,
    zvDROP_OLDER = 2,
    zvREJECT_NEWER = 4,
    zvREJECT_OLDER = 8,
};

// The header. Packets travel in the machine's byte order (little-endian),
// exactly as they lie in memory. Byte packing keeps the header (and every
// packet class built on it) usable at any address, such as inside a
// container.
#pragma pack(push, 1)
class BaseZacket {
public:
    BaseZacket() : version(0), type(0), length(0) {}

    void setType(int t) { type = (unsigned char)t; }
    void setVersion(int v) { version = (unsigned char)(v & 0x7F); }
    // Precondition: 4 <= l <= ZACKET_MAX_SIZE. A length outside is asserted
    // and stored cut to that range, so that nobody copies more bytes than
    // the packet holds.
    void setLength(int l);
    int getType() const { return type; }
    int getVersion() const { return version & 0x7F; }
    int getLength() const { return length; }

    // The layout has no room for a network-order flag.
    int getInNetOrderFlag() const { return 0; }
    void setInNetOrderFlag() {}
    void clrInNetOrderFlag() {}
    void reorder(int outgoing) { (void)outgoing; }

    // 1 when a received packet may be dispatched: known type, a handler for
    // application types, the fixed length where the type has one. Failures
    // are printed on standard output. Reads the header only.
    int validate();
    // The second check of a received packet, once its `length` bytes are
    // there: 1 unless it is of a variable type whose counts are negative or
    // need more bytes than it holds (then finishing, copying or forwarding
    // it would read past it), which is printed like a wrong fixed length.
    int validateCounts();

    unsigned char version;  // bits 0-6; bit 7 reserved, always 0
    unsigned char type;
    unsigned short length;  // total length, header included
};
#pragma pack(pop)

typedef void (*ZacketHandler)(int id, void* transceiver, BaseZacket* packet);
// Finishing function of a packet class: with a non-zero argument it completes
// a packet before it is sent (variable packets compute their length), with 0
// it prepares a received packet.
typedef void (BaseZacket::*ZacketReorder)(int outgoing);

// Length check of a variable packet class: the bytes that a received
// packet's counts need, -1 when a count is negative.
typedef int (*ZacketCountedLength)(const BaseZacket* packet);

struct ZacketVersion {
    unsigned char version;
    unsigned char mismatchFlags;
};

// The registry, one entry per type 0 ... lastZacketHandler (null until
// initZackets).
extern ZacketHandler* zacketHandlerFnPtr;
extern ZacketReorder* zacketReorderFnPtr;
extern ZacketVersion* zacketVersion;
extern ZacketCountedLength* zacketCountedLengthFnPtr;
// The exact length a packet of the type must have, 0xFFFF for any length;
// defined with the packet catalogue.
extern const unsigned short zacketLengths[lastZacketHandler + 1];

extern int zacketRecording;
extern FILE* zacketDumpFile;
extern const char* zacketCodeVersion;

void initZackets();
void setZacketHandler(int type, ZacketHandler fn);
void setZacketReorder(int type, ZacketReorder fn);
void setZacketVersion(int type, int version, int mismatchFlags);
// Registers the count check of a variable packet type (null for none).
void setZacketCountedLength(int type, ZacketCountedLength fn);

// The registered finishing function of the packet's type, or null.
ZacketReorder zacketReorderOf(const BaseZacket* packet);

// Fills size bytes of buffer with 0xFF and writes a header (type, version,
// length at least 4) at its start; returns buffer. A buffer smaller than a
// header is filled but gets no header.
void* setZacketTypeBuffer(int type, int length, int version, int size, void* buffer);

// Finishes the packet (its type's function with 1) and copies its `length`
// bytes into buffer when they fit (else null). With no buffer and size 0 a
// new block of the packet's length is allocated with kMalloc.
BaseZacket* copyZacket(BaseZacket* packet, int size = 0, void* buffer = 0);

// Copies a received packet as it is, without finishing it: its length is
// the one that was received (and checked against the receive buffer), not
// one recomputed from counts a peer sent. A new block from kMalloc.
BaseZacket* copyReceivedZacket(const BaseZacket* packet);

void startZacketRecording(const char* path);
void stopZacketRecording();
// Appends one record while recording: direction, raw frame time (double),
// frame number, peer IPv4 address as stored, id, then the packet's length
// bytes. size is not used.
// The transceiver records every received application packet (direction 0)
// and every packet it is asked to send: as sent (1) when the packet was
// written whole to the socket or queued in the write buffer, as dropped (2)
// when it was not (a failed or partial write, a full buffer).
enum { zdRECEIVED = 0, zdSENT = 1, zdDROPPED = 2 };
void zacketTrace(int direction, int peer, int id, BaseZacket* packet, int size);

// Trace points of the transport. kReport hands its text to kReportHook,
// which is null (the text is thrown away) unless a test or a debugging
// session sets it; kReportWanted tells callers whether arguments that cost
// something (an address text from a rotating buffer) are worth making.
typedef void (*KReportHook)(const char* format, va_list ap);
extern KReportHook kReportHook;
inline int kReportWanted() { return kReportHook != nullptr; }
void kReport(const char* format, ...);
