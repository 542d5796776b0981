/*
 * Moves packets between one socket and the registered handlers. poll runs delayed calls that are
 * due, completes a pending connect, reads, validates and dispatches; a container is walked packet
 * by packet. write sends at once or appends to an open container, which flush closes and sends.
 * Failures meet in dispatchTermination, which raises the termination event at most once. Objects
 * are deleted through kill, put off while busy or inCallback is non-zero. Listening accepts
 * sockets into a shared table of pending transceivers whose ids are negative slot numbers.
 */
#include "zacket/zacketinterface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "o/staticString.h"
#include "o/zassert.h"

// Each entry is the weight of a 100 ms step and -1 ends the list. The weights here add up to 28,
// so 4 of 28 draws fall on entry 1 (100 to 199 ms) and 12 on entry 2 (200 to 299 ms).
const signed char globalLagProfileArray[] = {0, 4, 12, 6, 2, 1, 1, 1, 1, -1};
const signed char constantLagProfileArray[] = {0, 0, 0, 0, 1, -1};
const signed char constantHugeLagProfileArray[] = {0, 0, 0, 0, 0, 0, 0, 1, -1};
const signed char tinyLagProfileArray[] = {1, -1};
// While this is set, each transceiver without a call ring takes the profile over at its next poll.
const signed char* startLagOnAllTransceivers = nullptr;

// Static, so its address stays valid after a transceiver has deleted itself. Its type 0 tells a
// caller that no packet came.
BaseZacket ZacketTransceiver::emptyZacket;

static const char kSourceName[] = "zacketinterface.cpp";
static const int kContainerLimit = 65535;
static const int kMinBuffer = 8;  // room for a header whatever size was asked

static int wholeSeconds(const FullTime& t) { return (int)t.seconds; }

ZacketTransceiver::ZacketTransceiver(int id, const ZAddress& address, int bufferSize)
    : zocket(address)
{
    initBuffer(id, bufferSize);
}

ZacketTransceiver::ZacketTransceiver(int id, const char* address, int bufferSize)
    : zocket(address)
{
    initBuffer(id, bufferSize);
}

ZacketTransceiver::ZacketTransceiver(int id, Zocket* listener, int bufferSize)
    : zocket(listener)
{
    initBuffer(id, bufferSize);
}

ZacketTransceiver::ZacketTransceiver(int id, int socket, int bufferSize, int zocketFlags)
    : zocket(socket)
{
    // The socket is open whatever flag word the caller passes, so that it is
    // also closed again.
    zocket.zocketFlags = (unsigned)zocketFlags | zoOPEN;
    initBuffer(id, bufferSize);
}

void ZacketTransceiver::initBuffer(int newId, int size)
{
    int now = wholeSeconds(getUncorrectedTime());
    lastReceiveTime = lastKeepAliveTime = now;
    if (zocket.getFlags() & zoCONNBASED) peerAddress = zocket.getPeerAddress();
    id = newId;
    transceiverFlags = 0;
    readFill = 0;
    readConsumed = 0;
    busy = 0;
    inCallback = 0;
    maxQueuedBytes = zaMAX_QUEUED_BYTES;
    lagProfile = nullptr;
    lagProfileTotal = 0;
    callList = nullptr;
    callListSize = callWriteHead = callReadHead = 0;
    writeBuffer = currentWriteBufferPtr = startOfCurrentBufferedPacket = nullptr;

    ZASSERT(size > 0);
    bufferSize = size;
    // bufferSize keeps the size asked for and limits the reads, while the block has at least 8
    // bytes so that header fields can be read inside it. A size of 2 gives bufferSize 2 and a
    // block of 8.
    int alloc = size < kMinBuffer ? kMinBuffer : size;
    readBuffer = (unsigned char*)kMalloc((size_t)alloc);
    ZASSERT(readBuffer);
    if (readBuffer) memset(readBuffer, 0xFF, (size_t)alloc);
    transceiverFlags |= zaOWNBUFFERS;
    writeBufferSize = 0;
    // Without a write buffer, as on a datagram socket, write goes straight to the socket and flush
    // returns at once.
    if (zocket.getFlags() & zoCONNBASED) {
        writeBuffer = (unsigned char*)kMalloc((size_t)alloc);
        ZASSERT(writeBuffer);
        if (writeBuffer) {
            memset(writeBuffer, 0xFF, (size_t)alloc);
            writeBufferSize = alloc;
        }
        resetWriteQueue();
    }
    transceiverFlags |= zaCONNECTING;
    kReport("[%p] %02d: initBuffer, %s\n", (void*)this, id, peerTextForReport());
}

ZacketTransceiver::~ZacketTransceiver()
{
    ZASSERT(transceiverFlags & zaKILLED);
    kReport("[%p] %02d: Close/flush  Flags = 0x%x", (void*)this, id, transceiverFlags);
    // Nothing is reported from a transceiver that is going away, and nothing
    // in here may delete it a second time.
    busy++;
    transceiverFlags |= zaTERMINATED;
    // One last non-blocking attempt; whatever the socket does not take is lost with the buffer.
    flush();
    // A pending connection leaves the table instead of staying there deleted.
    if (id < 0 && id > -zaMAX_PENDING && Listening::pending[-id] == this) {
        // Reached only while the slot still holds this object. killPending and resetPending empty
        // the slot before they call kill, so numPending is not lowered twice.
        Listening::pending[-id] = nullptr;
        Listening::numPending--;
    }
    if (transceiverFlags & zaOWNBUFFERS) {
        kFree(readBuffer);
        kFree(writeBuffer);
    }
    readBuffer = writeBuffer = currentWriteBufferPtr = startOfCurrentBufferedPacket = nullptr;
    if (callList) {
        // Calls still waiting are discarded without running their handlers. The packet copies came
        // from kMalloc and the call records from new, hence the two ways of freeing.
        for (int i = 0; i < callListSize; i++) {
            if (callList[i]) {
                kFree(callList[i]->packet);
                delete callList[i];
            }
        }
        kFree(callList);
        callList = nullptr;
    }
    zocket.close(0);
}

int ZacketTransceiver::leave()
{
    // Only the outermost leave() may delete. A write made from a handler inside poll brings busy
    // from 2 to 1 and leaves the object to poll. After a return of 1 the caller must not touch any
    // member.
    if (--busy == 0 && (transceiverFlags & zaKILLED) && inCallback == 0) {
        delete this;
        return 1;
    }
    return 0;
}

const char* ZacketTransceiver::peerText() const { return peerAddress.getString(1, 0, 0); }

// The peer's text for a trace point: only made when the trace keeps it, so
// that no rotating getString buffer goes to a text that is thrown away.
const char* ZacketTransceiver::peerTextForReport() const { return kReportWanted() ? peerText() : ""; }

const char* ZacketTransceiver::peerDotted() const { return ipToDottedDecimal(peerAddress.getIP()); }

void ZacketTransceiver::resetWriteQueue()
{
    if (!writeBuffer) return;
    // The first 4 bytes are kept for the container header that flush fills in later, so an open
    // container of exactly 4 bytes is an empty one.
    startOfCurrentBufferedPacket = writeBuffer;
    currentWriteBufferPtr = writeBuffer + sizeof(BaseZacket);
}

// Grows the write buffer so that `needed` more bytes fit behind the queue.
void ZacketTransceiver::growWriteBuffer(int needed)
{
    // The queue pointers are held as offsets across kRealloc, since the block may move. With 4000
    // bytes used, 200 needed and a size of 4100, the new size is 5224. If growing fails nothing
    // changes, and write tests the room again itself.
    int used = (int)(currentWriteBufferPtr - writeBuffer);
    if (used + needed < writeBufferSize) return;
    int size = used + needed + 1024;
    kReport("[%p] %d: reallocing %d\n", (void*)this, id, size);
    int startOffset = (int)(startOfCurrentBufferedPacket - writeBuffer);
    unsigned char* grown = (unsigned char*)kRealloc(writeBuffer, (size_t)size);
    ZASSERT(grown);
    if (!grown) return;
    memset(grown + writeBufferSize, 0xFF, (size_t)(size - writeBufferSize));
    writeBuffer = grown;
    writeBufferSize = size;
    startOfCurrentBufferedPacket = grown + startOffset;
    currentWriteBufferPtr = grown + used;
}

BaseZacket* ZacketTransceiver::poll(int dispatchFlag)
{
    enter();
    BaseZacket* result = pollBody(dispatchFlag);
    // The result may point into readBuffer, which is gone once leave() has deleted the object, so
    // the static packet stands in for it. Null means that the connection has ended or the
    // transceiver was killed.
    if (leave()) return result ? &emptyZacket : nullptr;
    return result;
}

BaseZacket* ZacketTransceiver::endConnection(int dispatchFlag)
{
    // Without dispatchFlag no event is raised, and the null result alone tells the caller.
    if (dispatchFlag) dispatchTermination();
    return nullptr;
}

BaseZacket* ZacketTransceiver::pollBody(int dispatchFlag)
{
    // 100 is the number of ring slots to start with, not a time.
    if (startLagOnAllTransceivers && !callList) setSimulatedLag(100, startLagOnAllTransceivers);

    // Delayed calls run before anything new is read. One of their handlers may kill this
    // transceiver, so the flag is tested before going on.
    int calls = checkCallList();
    if (transceiverFlags & zaKILLED) return nullptr;
    ZASSERT(calls == 0 || dispatchFlag);

    int connBased = (zocket.getFlags() & zoCONNBASED) != 0;
    if ((transceiverFlags & zaCONNECTING) && connBased) {
        // A negative result ends the connection and a positive one completes it; with 0
        // zaCONNECTING stays set and the next poll asks again.
        int c = zocket.isConnected();
        if (c < 0) return endConnection(dispatchFlag);
        if (c > 0) {
            transceiverFlags &= ~zaCONNECTING;
            peerAddress = zocket.getPeerAddress();
            if (dispatchFlag && !dispatchConnection()) return &emptyZacket;
        }
    }
    if (!readBuffer) return endConnection(dispatchFlag);

    BaseZacket* header = (BaseZacket*)readBuffer;
    int length;
    if (connBased) {
        // Drop the packet handed out last time; bytes read ahead move up.
        if (readConsumed > 0) {
            // The packet in front has to start at readBuffer[0], where header points. With 100
            // bytes read and 60 consumed, 40 move to the front. This overwrites the packet
            // returned by the previous poll, so a caller must copy what it wants to keep.
            int rest = readFill - readConsumed;
            if (rest > 0) memmove(readBuffer, readBuffer + readConsumed, (size_t)rest);
            readFill = rest > 0 ? rest : 0;
            readConsumed = 0;
        }
        // One read attempt when the packet in front is not complete yet;
        // it takes whatever has arrived, up to the buffer's end.
        int complete = readFill >= (int)sizeof(BaseZacket) && header->getLength() >= (int)sizeof(BaseZacket)
                       && readFill >= header->getLength() && header->getLength() < bufferSize;
        if (!complete && readFill < bufferSize) {
            int r = zocket.read(readBuffer + readFill, bufferSize - readFill, zmPOLL);
            if (r < 0) return endConnection(dispatchFlag);
            readFill += r;
        }
        if (readFill < (int)sizeof(BaseZacket)) return &emptyZacket;
        length = header->getLength();
        // The comparison makes bufferSize - 1 the longest packet accepted: a buffer of 1024 takes
        // packets of up to 1023 bytes.
        if (length < (int)sizeof(BaseZacket) || length >= bufferSize) {
            // A length below a header can never be right: more bytes are
            // there than the packet claims.
            printf("packet overflow from %s\n", peerText());
            return endConnection(dispatchFlag);
        }
        // The partial packet stays in the buffer, and the next poll reads on behind readFill.
        if (readFill < length) return &emptyZacket;
        // Set before validation, so that a packet failing below is skipped by the next poll
        // instead of being met again.
        readConsumed = length;
    } else {
        int r = zocket.dgramRead(readBuffer, bufferSize, zmPOLL, peerAddress);
        if (r < 0) {
            readFill = 0;
            return endConnection(dispatchFlag);
        }
        readFill = r;
        if (readFill < (int)sizeof(BaseZacket)) return &emptyZacket;
        length = header->getLength();
        if (length == 0 || length >= bufferSize) {
            printf("packet overflow from %s\n", peerText());
            return endConnection(dispatchFlag);
        }
        // One datagram has to be exactly one packet. A length of 12 in a datagram of 10 bytes, or
        // the reverse, ends the connection.
        if (readFill != length) {
            printf("udp packet size underflow %s\n", peerDotted());
            return endConnection(dispatchFlag);
        }
        readFill = 0;
    }

    // A packet that fails here is skipped and the connection goes on. For a container this covers
    // only the outer header; dispatch checks the inner packets one by one.
    if (!header->validate() || !header->validateCounts()) return &emptyZacket;
    // The connection and termination headers are made here, never received.
    if (header->getType() == ZT_CONNECTION || header->getType() == ZT_TERMINATION) return &emptyZacket;
    // The inner packets of a container are prepared in dispatch. A caller polling without
    // dispatchFlag gets the container unopened.
    if (header->getType() != ZT_BUFFERED) {
        ZacketReorder fn = zacketReorderOf(header);
        if (fn) (header->*fn)(0);
    }
    if (dispatchFlag && !dispatch(header)) return &emptyZacket;
    return header;
}

void ZacketTransceiver::stampTime(const BaseZacket* packet)
{
    // Keepalives have a time of their own, so they do not make lastReceiveTime look recent.
    if (packet->getType() == ZT_KEEPALIVE) lastKeepAliveTime = wholeSeconds(uncorrectedFrameTime);
    else lastReceiveTime = wholeSeconds(uncorrectedFrameTime);
}

// result: 1 pass, 0 drop, -1 reject.
void ZacketTransceiver::applyVersionRule(BaseZacket* packet, int* result)
{
    *result = 1;
    if (!zacketVersion) return;
    // The type is used as an index, so the packet must have passed validate before.
    const ZacketVersion& rule = zacketVersion[packet->getType()];
    int mine = rule.version & 0x7F;
    int theirs = packet->getVersion();
    if (theirs == mine) return;
    // Reject wins over drop when both flags are set, and without a matching flag the packet
    // passes. With version 3 and zvDROP_OLDER in the table, an incoming 2 gives 0 and an incoming
    // 4 gives 1. The generated registrations use flags 0, which let every version through.
    int flags = rule.mismatchFlags;
    if (theirs < mine) {
        if (flags & zvREJECT_OLDER) *result = -1;
        else if (flags & zvDROP_OLDER) *result = 0;
    } else {
        if (flags & zvREJECT_NEWER) *result = -1;
        else if (flags & zvDROP_NEWER) *result = 0;
    }
    if (*result < 0)
        printf("version mismatch %s, incoming = %d, should be %d\n", peerDotted(), theirs, mine);
}

int ZacketTransceiver::dispatch(BaseZacket* packet)
{
    if (transceiverFlags & zaKILLED) return 0;
    // Checked here as well because the connection and termination events come in without passing
    // through pollBody. An invalid packet is ignored and does not end the connection.
    if (packet->validate()) {
        int type = packet->getType();
        int length = packet->getLength();
        kReport("[%p] %02d: dispatch type=%d len=%d\n", (void*)this, id, type, length);
        if (type == ZT_BUFFERED) {
            kReport("[%p] %02d: buffered dispatch len=%d\n", (void*)this, id, length);
            // The container's length and its inner packets lie in readBuffer;
            // the walk keeps to [4, length).
            unsigned char* base = (unsigned char*)packet;
            int offset = sizeof(BaseZacket);
            // -1 asks callHandler to draw a delay. The value it returns goes into the call for the
            // next inner packet, which then gets no draw of its own.
            int delay = -1;
            int malformed = 0;
            while (offset < length) {
                if (length - offset < (int)sizeof(BaseZacket)) {
                    malformed = 1;
                    break;
                }
                BaseZacket* inner = (BaseZacket*)(base + offset);
                int innerLength = inner->getLength();
                // A length of 0 would keep offset where it is and the loop would not end.
                if (innerLength < (int)sizeof(BaseZacket)) {
                    malformed = 1;
                    break;
                }
                offset += innerLength;
                // The inner packet reaches past the container, so it is not touched, and the test
                // after the loop ends the connection. In a container of 20, inner lengths 8 and 8
                // take offset from 4 to 12 to 20 and fit; 8 and 12 reach 24. Inner packets before
                // the bad one have been dispatched by then.
                if (offset > length) break;
                kReport("[%p] %02d: buffered packet disp type=%d len=%d\n", (void*)this, id, inner->getType(),
                        innerLength);
                // offset has already moved on, so one bad inner packet is skipped and the walk
                // continues behind it.
                if (!inner->validate() || !inner->validateCounts()) continue;
                int innerType = inner->getType();
                if (innerType == ZT_CONNECTION || innerType == ZT_TERMINATION) continue;
                stampTime(inner);
                int rule;
                applyVersionRule(inner, &rule);
                if (rule < 0) {
                    dispatchTermination();
                    return 0;
                }
                if (rule == 0) continue;
                // Recorded before the finishing function runs, so the file gets the bytes as they
                // arrived.
                zacketTrace(zdRECEIVED, peerAddress.getIP(), id, inner, innerLength);
                ZacketReorder fn = zacketReorderOf(inner);
                if (fn) (inner->*fn)(0);
                // A container inside a container is not unpacked; it goes to the handler of its
                // type, if there is one.
                ZacketHandler handler = zacketHandlerFnPtr ? zacketHandlerFnPtr[innerType] : nullptr;
                delay = callHandler(handler, id, inner, delay);
                // The owner ended the connection in the handler: nothing more
                // of it is handed out.
                if (transceiverFlags & zaKILLED) return 0;
            }
            if (malformed || offset != length) {
                int should = zacketVersion ? (zacketVersion[ZT_BUFFERED].version & 0x7F) : 0;
                printf("version mismatch %s, incoming = %d, should be %d\n", peerDotted(), packet->getVersion(),
                       should);
                dispatchTermination();
                return 0;
            }
        } else {
            int rule;
            applyVersionRule(packet, &rule);
            if (rule < 0) {
                dispatchTermination();
                return 0;
            }
            // A packet dropped by the version rule leaves the time stamps alone on this path,
            // while inside a container the stamp comes before the rule.
            if (rule > 0) {
                stampTime(packet);
                if (type >= 10) zacketTrace(zdRECEIVED, peerAddress.getIP(), id, packet, length);
                ZacketHandler handler = zacketHandlerFnPtr ? zacketHandlerFnPtr[type] : nullptr;
                callHandler(handler, id, packet, -1);
            }
        }
    }
    return (transceiverFlags & zaKILLED) ? 0 : 1;
}

void ZacketTransceiver::dispatchTermination()
{
    kReport("[%p] %02d: dispatchTermination\n", (void*)this, id);
    if (!zacketHandlerFnPtr || !zacketHandlerFnPtr[ZT_TERMINATION]) return;
    if (transceiverFlags & zaTERMINATED) return;
    // Set before the event goes out: a termination handler that writes and fails comes back into
    // this method and has to stop at the test above.
    transceiverFlags |= zaTERMINATED;
    eventZacket = BaseZacket();
    eventZacket.setType(ZT_TERMINATION);
    eventZacket.setLength(sizeof(BaseZacket));
    // Taking the version from the table makes the event match its own rule, so applyVersionRule
    // cannot drop or reject it.
    if (zacketVersion) eventZacket.setVersion(zacketVersion[ZT_TERMINATION].version);
    dispatch(&eventZacket);
}

int ZacketTransceiver::dispatchConnection()
{
    // Its calls behave as on a blocking socket, but the platform socket stays
    // non-blocking: every poll is then one recv, every write one send.
    zocket.keepNonBlocking();
    // Without a handler the result is 1, so that poll carries on reading.
    if (!zacketHandlerFnPtr || !zacketHandlerFnPtr[ZT_CONNECTION]) return 1;
    eventZacket = BaseZacket();
    eventZacket.setType(ZT_CONNECTION);
    eventZacket.setLength(sizeof(BaseZacket));
    if (zacketVersion) eventZacket.setVersion(zacketVersion[ZT_CONNECTION].version);
    return dispatch(&eventZacket);
}

int ZacketTransceiver::callHandler(ZacketHandler handler, int callId, BaseZacket* packet, int delay)
{
    if (!handler) return 0;
    // Without a ring the handler runs at once. inCallback is raised around it so that a kill()
    // made inside does not delete the object while its methods are still on the stack.
    if (!callList) {
        inCallback++;
        handler(callId, this, packet);
        inCallback--;
        return 0;
    }
    int base = 0;
    if (lagProfileTotal > 0) {
        // Picks an entry by weight. For the weights 0, 4, 12, ... with total 28, r = 5 passes the
        // sums 0 and 4 and stops at 16, so i = 2 and base = 200. The guard above avoids a division
        // by zero for a profile whose weights are all 0; its base stays 0.
        int r = rand() % lagProfileTotal;
        int sum = 0;
        int i = 0;
        for (; lagProfile[i] != -1; i++) {
            sum += lagProfile[i];
            if (sum > r) break;
        }
        base = i * 100;
    }
    // Equal heads mean an empty ring, so one slot must stay free. With size 100, read head 98 and
    // write head 2, the sum is (2 - 98 + 100) % 100 = 4 waiting calls.
    int used = (callWriteHead - callReadHead + callListSize) % callListSize;
    if (callListSize - used == 1) {
        int oldSize = callListSize;
        BufferedCall** grown = (BufferedCall**)kRealloc(callList, sizeof(BufferedCall*) * (size_t)oldSize * 2);
        ZASSERT(grown);
        if (!grown) return 0;
        memset(grown + oldSize, 0, sizeof(BufferedCall*) * (size_t)oldSize);
        // Entries that wrapped around to the front go behind the old end.
        if (callWriteHead < callReadHead) {
            // With an old size of 4, read head 2 and write head 1, the entry in slot 0 moves to
            // slot 4 and the write head becomes 5, so slots 2, 3 and 4 are again in order.
            for (int i = 0; i < callWriteHead; i++) {
                grown[oldSize + i] = grown[i];
                grown[i] = nullptr;
            }
            callWriteHead += oldSize;
        }
        callList = grown;
        callListSize = oldSize * 2;
    }
    if (delay == -1) delay = base + rand() % 100;
    BufferedCall* call = new BufferedCall;
    call->id = callId;
    call->handler = handler;
    // The packet may lie in readBuffer, which later polls overwrite. It is copied without
    // finishing, so it keeps the length it arrived with. A failed copy is stored as null, and
    // checkCallList skips its handler.
    call->packet = copyReceivedZacket(packet);
    call->callTime = FullTime(uncorrectedFrameTime.seconds + delay / 1000.0);
    call->peer = peerAddress;
    call->transceiver = this;
    callList[callWriteHead] = call;
    callWriteHead = (callWriteHead + 1) % callListSize;
    return delay;
}

int ZacketTransceiver::checkCallList()
{
    int calls = 0;
    while (callList && callReadHead != callWriteHead) {
        BufferedCall* call = callList[callReadHead];
        // The ring is served strictly in order. A call due in 100 ms that was queued behind one
        // due in 300 ms waits for it, so packets do not overtake each other.
        if (!(uncorrectedFrameTime.seconds > call->callTime.seconds)) break;
        inCallback++;
        ZAddress saved = peerAddress;
        // The handler sees the peer its packet came from, since peerAddress may have changed
        // between queuing and calling.
        peerAddress = call->peer;
        if (call->packet) call->handler(call->id, call->transceiver, call->packet);
        peerAddress = saved;
        inCallback--;
        // The handler may have added calls and grown the ring; the read
        // head's slot is the same.
        callList[callReadHead] = nullptr;
        callReadHead = (callReadHead + 1) % callListSize;
        kFree(call->packet);
        delete call;
        calls++;
        // Calls still in the ring are left to the destructor, and the -1 is accompanied by
        // zaKILLED, which pollBody tests.
        if (transceiverFlags & zaKILLED) return -1;
    }
    return calls;
}

void ZacketTransceiver::setSimulatedLag(int size, const signed char* profile)
{
    ZASSERT(size > 0);
    if (size <= 0 || !profile) return;
    int total = 0, entries = 0;
    while (profile[entries] != -1 && entries < zaMAX_LAG_PROFILE) total += profile[entries++];
    ZASSERT(entries < zaMAX_LAG_PROFILE);
    // A profile without -1 among its first zaMAX_LAG_PROFILE entries is refused and the earlier
    // settings stay.
    if (entries >= zaMAX_LAG_PROFILE) return;
    // Calls still waiting in an earlier ring move over in their order.
    int waiting = callList ? (callWriteHead - callReadHead + callListSize) % callListSize : 0;
    // Leaves room for one more call besides the slot that must stay free: with 5 calls waiting, a
    // size of 3 becomes 7.
    if (size < waiting + 2) size = waiting + 2;
    BufferedCall** ring = (BufferedCall**)kMalloc(sizeof(BufferedCall*) * (size_t)size);
    ZASSERT(ring);
    if (!ring) return;
    memset(ring, 0, sizeof(BufferedCall*) * (size_t)size);
    for (int i = 0; i < waiting; i++) ring[i] = callList[(callReadHead + i) % callListSize];
    kFree(callList);
    callList = ring;
    callListSize = size;
    callReadHead = 0;
    callWriteHead = waiting;
    // Only the pointer is kept, so the caller's array has to outlive its use here.
    lagProfile = profile;
    lagProfileTotal = total;
}

void ZacketTransceiver::write(BaseZacket* packet)
{
    if (!packet) return;
    enter();
    ZacketReorder fn = zacketReorderOf(packet);
    // Must precede getLength, since a variable packet gets its length here.
    if (fn) (packet->*fn)(1);
    int length = packet->getLength();
    kReport("[%p] %02d: writing type=%d len=%d\n", (void*)this, id, packet->getType(), length);
    int sent = 1;   // written whole or queued
    if ((transceiverFlags & zaBUFFERING) && writeBuffer) {
        // A container's length has to fit the 16-bit header field, so a full one is closed first.
        // The new one already counts its 4 header bytes, so the second test catches a packet
        // longer than 65531.
        if ((currentWriteBufferPtr - startOfCurrentBufferedPacket) + length > kContainerLimit) flush();
        if ((currentWriteBufferPtr - startOfCurrentBufferedPacket) + length > kContainerLimit) {
            kReport("[%p] %d: write buffer overflow from %s (%d)\n", (void*)this, id, peerTextForReport(), length);
            dispatchTermination();
            sent = 0;
        } else {
            // Room for the packet and the header slot of the next container.
            growWriteBuffer(length + (int)sizeof(BaseZacket));
            // Tested again because growing may have failed; the packet is then not queued and the
            // connection ends.
            if ((currentWriteBufferPtr - writeBuffer) + length + (int)sizeof(BaseZacket) <= writeBufferSize) {
                memcpy(currentWriteBufferPtr, packet, (size_t)length);
                currentWriteBufferPtr += length;
            } else {
                dispatchTermination();
                sent = 0;
            }
        }
    } else {
        int r = zocket.write(packet, length, zmDONTBLOCK);
        // The rest of a partly written packet is not kept, and on a stream the peer would take the
        // next packet for that rest, so the connection ends.
        if (r < length) {
            kReport("[%p] %d: write buffer underflow from %s (%d)\n", (void*)this, id, peerTextForReport(), r);
            dispatchTermination();
            sent = 0;
        }
    }
    // A kill() from the termination handler only sets the flag until leave() runs, so the members
    // can still be read here.
    zacketTrace(sent ? zdSENT : zdDROPPED, peerAddress.getIP(), id, packet, length);
    leave();
}

void ZacketTransceiver::writeTo(BaseZacket* packet, ZAddress& to)
{
    if (!packet) return;
    ZASSERT(zocket.getFlags() & zoDGRAMBASED);
    enter();
    ZacketReorder fn = zacketReorderOf(packet);
    if (fn) (packet->*fn)(1);
    int length = packet->getLength();
    int r = zocket.dgramWrite(packet, length, zmDONTBLOCK, to);
    if (r < length) dispatchTermination();
    zacketTrace(r >= length ? zdSENT : zdDROPPED, peerAddress.getIP(), id, packet, length);
    leave();
}

void ZacketTransceiver::flush()
{
    if (!(transceiverFlags & zaBUFFERING) || !writeBuffer) return;
    enter();
    int open = (int)(currentWriteBufferPtr - startOfCurrentBufferedPacket);
    // Closes the open container, unless it holds nothing but its header slot.
    if (open > (int)sizeof(BaseZacket)) {
        BaseZacket* container = (BaseZacket*)startOfCurrentBufferedPacket;
        container->setType(ZT_BUFFERED);
        container->setLength(open);
        const BaseZacket* first = (const BaseZacket*)(startOfCurrentBufferedPacket + sizeof(BaseZacket));
        kReport("[%p] %02d: flush buffered packet len=%d, firstType=%d firstLen=%d \n", (void*)this, id, open,
                first->getType(), first->getLength());
        // The buffer may move here, so the two queue pointers are read only afterwards and
        // container and first must not be used any more.
        growWriteBuffer((int)sizeof(BaseZacket));
        startOfCurrentBufferedPacket = currentWriteBufferPtr;
        currentWriteBufferPtr += sizeof(BaseZacket);
    }
    int unsent = (int)(startOfCurrentBufferedPacket - writeBuffer);
    // Only closed containers count. A peer that stops reading lets them pile up, and beyond
    // maxQueuedBytes the connection ends.
    if (unsent > maxQueuedBytes) {
        kReport("[%p] %d: flush overflow from %s\n", (void*)this, id, peerTextForReport());
        dispatchTermination();
    } else if (unsent > (int)sizeof(BaseZacket)) {
        int r = zocket.write(writeBuffer, unsent, zmDONTBLOCK);
        if (r < 0) {
            printf("%s %d err=%d wri=%d len=%d id=%d\n", kSourceName, __LINE__, zocket.nativeError, r, unsent, id);
            kReport("[%p] %d: %s %d err=%d wri=%d len=%d\n", (void*)this, id, kSourceName, __LINE__,
                    zocket.nativeError, r, unsent);
            dispatchTermination();
        } else if (r > 0) {
            int queued = (int)(currentWriteBufferPtr - writeBuffer);
            if (r < unsent)
                kReport("[%p] %02d: underflow shift kWrite=%d, lenDIB=%d \n", (void*)this, id, r, unsent);
            // A partial write is normal here. With unsent 1000, queued 1004 and r = 600, 404 bytes
            // move to the front: 400 still to send and the open header slot. The next flush goes
            // on in the middle of a container, which a stream allows.
            memmove(writeBuffer, writeBuffer + r, (size_t)(queued - r));
            startOfCurrentBufferedPacket -= r;
            currentWriteBufferPtr -= r;
        }
    }
    leave();
}

void ZacketTransceiver::setBuffering(int on)
{
    ZASSERT(zocket.getFlags() & zoCONNBASED);
    if (!writeBuffer) return;
    if (on) {
        transceiverFlags |= zaBUFFERING;
        // Empties the queue even when buffering is already on, so flush before calling this again.
        resetWriteQueue();
    } else {
        enter();
        // Has to happen while zaBUFFERING is still set, because flush returns at once without it.
        flush();
        ZASSERT(startOfCurrentBufferedPacket == writeBuffer);
        transceiverFlags &= ~zaBUFFERING;
        leave();
    }
}

void ZacketTransceiver::sendKeepAlive()
{
    BaseZacket k;
    k.setVersion(1);
    k.setType(ZT_KEEPALIVE);
    k.setLength(sizeof(BaseZacket));
    // A local packet will do, since write sends or copies it before returning. While buffering it
    // waits for flush like any other packet.
    write(&k);
}

void ZacketTransceiver::kill()
{
    transceiverFlags |= zaKILLED;
    // Deletes at once when nothing of this object is running; otherwise the outermost leave() does
    // it. The object must therefore come from new, and the caller must not use its pointer
    // afterwards.
    if (inCallback == 0 && busy == 0) delete this;
}

void ZacketTransceiver::requestTermination()
{
    // The termination handler may call kill(), while dispatch still reads members after the
    // handler returns; the deletion waits for leave().
    enter();
    dispatchTermination();
    leave();
}

// ---- Listening socket and pending connections ----

ZacketTransceiver* Listening::pending[zaMAX_PENDING];
// Starts at 1 because slot 0 counts as taken: a pending id is the negated slot, and -0 could not
// be told from 0. With three connections waiting it is 4.
int Listening::numPending = 1;
int Listening::pendingInit = 0;

Listening::Listening(const char* address, int bufferSize)
    : ZacketTransceiver(0, address, 8)
{
    // The table is shared by all Listening objects, so a second one must not clear connections
    // that are waiting.
    if (!pendingInit) {
        memset(pending, 0, sizeof pending);
        numPending = 1;
        pendingInit = 1;
    }
    acceptBufferSize = bufferSize;
    // Each poll is then one accept, answered at once when nobody waits.
    if (!(zocket.getFlags() & zoNONBLOCKING)) zocket.keepNonBlocking();
}

BaseZacket* Listening::poll(int)
{
    // Takes in everything that is waiting, but accepts nothing while the table is full. The result
    // is null in either case and does not signal an ended connection as in the base class.
    while (pendingSlotsAvail()) {
        int r = zocket.accept(1);
        if (r < 0) {
            printf("listening socket shutdown\n");
            return nullptr;
        }
        if (r == 0) break;
        // The id 0 is provisional; addToPending replaces it with the negated slot number.
        addToPending(new ZacketTransceiver(0, &zocket, acceptBufferSize));
    }
    return nullptr;
}

// With a table of 10 this is true up to numPending 8, so at most 8 connections wait in the slots 1
// to 9.
int Listening::pendingSlotsAvail() { return numPending < zaMAX_PENDING - 1; }

void Listening::addToPending(ZacketTransceiver* t)
{
    ZASSERT(numPending + 1 <= zaMAX_PENDING - 1);
    for (int s = 1; s < zaMAX_PENDING; s++) {
        if (!pending[s]) {
            pending[s] = t;
            t->id = -s;
            numPending++;
            return;
        }
    }
}

void Listening::removePending(int id)
{
    ZASSERT(id < 0);
    ZASSERT(id > -zaMAX_PENDING && pending[-id]);
    ZASSERT(numPending - 1 >= 1);
    if (id >= 0 || id <= -zaMAX_PENDING || !pending[-id]) return;
    // Takes the transceiver out without killing it, so the caller has to hold its pointer and
    // becomes responsible for it. Its id stays negative until the caller changes it.
    pending[-id] = nullptr;
    numPending--;
}

void Listening::killPending(int id)
{
    // Unlike removePending, an unknown id or an empty slot is ignored without an assertion.
    if (id < -(zaMAX_PENDING - 1) || id > -1 || !pending[-id]) return;
    ZacketTransceiver* t = pending[-id];
    pending[-id] = nullptr;
    numPending--;
    t->kill();
}

void Listening::resetPending()
{
    for (int s = 1; s < zaMAX_PENDING; s++) {
        ZacketTransceiver* t = pending[s];
        pending[s] = nullptr;
        if (t) t->kill();
    }
    numPending = 1;
}

void Listening::pollPending()
{
    // A transceiver killed during its own poll is deleted at the end of that poll, and its
    // destructor empties the slot, so the table is read anew for each s.
    for (int s = 1; s < zaMAX_PENDING; s++)
        if (pending[s]) pending[s]->poll(1);
}

void Listening::flushPending()
{
    for (int s = 1; s < zaMAX_PENDING; s++)
        if (pending[s]) pending[s]->flush();
}
