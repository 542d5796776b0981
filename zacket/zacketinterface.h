// The transceiver: one packet connection over a Zocket. It cuts the incoming
// bytes (or datagrams) into packets, checks them and hands them to the
// registered handlers, and sends packets one by one or collected into
// containers. Its owner drives it by calling poll from the main loop;
// nothing blocks. For tests under bad network conditions every handler call
// can be delayed by a random lag drawn from a profile.
//
// Listening is a transceiver whose socket accepts connections; every
// accepted connection waits in a process-wide table of pending connections
// under a negative number until its owner adopts or kills it.
#pragma once
#include "zacket/fulltime.h"
#include "zacket/zacket.h"
#include "zacket/zaddress.h"
#include "zacket/zocket.h"

enum {
    zaBUFFERING = 0x2,
    zaOWNBUFFERS = 0x4,
    zaTERMINATED = 0x10,
    zaCONNECTING = 0x20,
    zaKILLED = 0x40,
};

enum { zaMAX_PENDING = 32, zaMAX_QUEUED_BYTES = 100000, zaMAX_LAG_PROFILE = 50 };

class ZacketTransceiver;

// One delayed handler call.
struct BufferedCall {
    int id;
    ZacketHandler handler;
    BaseZacket* packet;  // owned copy
    FullTime callTime;   // raw time at which the call is due
    ZAddress peer;       // peerAddress when the call was made
    ZacketTransceiver* transceiver;
};

// Lag profiles: entry i is the weight of a base delay of i * 100 ms; -1 ends.
extern const signed char globalLagProfileArray[];
extern const signed char constantLagProfileArray[];
extern const signed char constantHugeLagProfileArray[];
extern const signed char tinyLagProfileArray[];
// When set, every transceiver without lag takes this profile on its next poll.
extern const signed char* startLagOnAllTransceivers;

class ZacketTransceiver {
public:
    ZacketTransceiver(int id, const ZAddress& address, int bufferSize);
    ZacketTransceiver(int id, const char* address, int bufferSize);
    ZacketTransceiver(int id, Zocket* listener, int bufferSize);
    ZacketTransceiver(int id, int socket, int bufferSize, int zocketFlags);

    // null when the connection is over, &emptyZacket when nothing is ready,
    // else the received packet (already handled when dispatchFlag is set).
    virtual BaseZacket* poll(int dispatchFlag);
    virtual void write(BaseZacket* packet);
    virtual void writeTo(BaseZacket* packet, ZAddress& to);
    virtual void flush();

    void setBuffering(int on);
    void sendKeepAlive();
    void setSimulatedLag(int callListSize, const signed char* profile);
    // Deletes the transceiver at once, or (inside one of its handlers) as
    // soon as the running call of it returns.
    void kill();
    void requestTermination();
    ZAddress getPeerAddress() const { return peerAddress; }
    int getPeerIP() const { return peerAddress.getIP(); }

    static BaseZacket emptyZacket;

    Zocket zocket;
    int transceiverFlags;
    int bufferSize;
    int writeBufferSize;
    int readFill;
    int id;
    int lastReceiveTime, lastKeepAliveTime;
    ZAddress peerAddress;
    unsigned char* readBuffer;
    unsigned char* writeBuffer;
    unsigned char* currentWriteBufferPtr;
    unsigned char* startOfCurrentBufferedPacket;
    int maxQueuedBytes;
    const signed char* lagProfile;
    int lagProfileTotal;
    BufferedCall** callList;
    int callListSize;
    int callWriteHead, callReadHead;
    int inCallback;

protected:
    // Deletion goes through kill only.
    virtual ~ZacketTransceiver();

    int dispatch(BaseZacket* packet);
    void dispatchTermination();
    int dispatchConnection();
    int callHandler(ZacketHandler handler, int id, BaseZacket* packet, int delay);
    int checkCallList();
    // Entry and exit of every public operation; the exit deletes a killed
    // transceiver once nothing of it runs any more (1: deleted).
    void enter() { busy++; }
    int leave();

private:
    void initBuffer(int id, int bufferSize);
    BaseZacket* pollBody(int dispatchFlag);
    BaseZacket* endConnection(int dispatchFlag);
    void applyVersionRule(BaseZacket* packet, int* result);
    void stampTime(const BaseZacket* packet);
    void growWriteBuffer(int needed);
    void resetWriteQueue();
    const char* peerText() const;
    const char* peerTextForReport() const;
    const char* peerDotted() const;

    // Bytes of the packet handed out by the last poll, dropped from the
    // front of readBuffer by the next one (the bytes behind them were read
    // ahead and belong to the following packets).
    int readConsumed;
    int busy;
    // Header handed to the handlers for the connection and the termination,
    // so that reporting them never disturbs the bytes in readBuffer.
    BaseZacket eventZacket;
};

class Listening : public ZacketTransceiver {
public:
    Listening(const char* address, int bufferSize);
    BaseZacket* poll(int unused) override;

    static int pendingSlotsAvail();
    static void addToPending(ZacketTransceiver* t);
    static void removePending(int id);
    static void killPending(int id);
    static void resetPending();
    static void pollPending();
    static void flushPending();

    int acceptBufferSize;

    static ZacketTransceiver* pending[zaMAX_PENDING];
    static int numPending;
    static int pendingInit;
};
