// Sockets of the packet transport: TCP and UDP over IPv4, SPX and IPX, and
// "zlocal", which joins two Zockets of the same process through memory.
// Failures are reported through return values and `error`/`nativeError`.
#pragma once
#include <stdint.h>
#include "zacket/zaddress.h"

// Codes of Zocket::error; their names are in zocketErrorStrings.
enum {
    zeNO_ERROR = 0,
    zeUNSUPPORED_OR_BAD_PROTOCOL = 1,
    zeBAD_ADDRESS = 2,
    zeBAD_CLIENT_SERVER_OPTION = 3,
    zeBAD_IP_ADDRESS = 4,
    zeBAD_IPX_ADDRESS = 5,
    zeUNABLE_TO_START_WINDOWS = 6,
    zeUNABLE_TO_OPEN_SOCKET = 7,
    zeUNABLE_TO_LOOKUP_NAME = 8,
    zeUNABLE_TO_CONNECT = 9,
    zeUNABLE_TO_BIND = 10,
    zeUNABLE_TO_LISTEN = 11,
    zeUNABLE_TO_SET_OPTION = 12,
    zeNUM_ERRORS = 13
};
extern const char* zocketErrorStrings[zeNUM_ERRORS];

// Slots for zlocal clients waiting to be accepted, in the whole process.
enum { ZLOCAL_MAX_PENDING = 10 };

// Mode bits of read/write.
enum { zmPOLL = 0x1, zmWHOLE = 0x2, zmDONTBLOCK = 0x1 };

struct Zocket {
    unsigned int zocketFlags;
    // The platform socket, -1 when none. zlocal: the peer Zocket (0 while a
    // client waits to be accepted, -1 without a peer).
    intptr_t sockFD;
    struct sockaddr address;
    // The socket of the last accept; for a zlocal listener the client Zocket.
    intptr_t pendingSocket;
    // zlocal: bytes written by this end and not yet read by the peer.
    char* localBuffer;
    char* localWritePtr;
    int localBufferSize;
    int error;
    int nativeError;

    Zocket();
    explicit Zocket(const ZAddress& address);
    explicit Zocket(const char* text);
    explicit Zocket(int socket);
    explicit Zocket(Zocket* listener);
    ~Zocket();
    Zocket(const Zocket&) = delete;
    Zocket& operator=(const Zocket&) = delete;

    void init();
    void open(const ZAddress& address);
    void close(int unused = 0);
    int isOpen() const { return (zocketFlags & zoOPEN) != 0; }
    int isConnected();
    int setBlocking(int mode);
    // For a connection that is polled: the Zocket behaves as after
    // setBlocking(0) (reads and writes without poll or do-not-block bits
    // wait until done), but the platform socket is left non-blocking, so a
    // polled read is one recv ("nothing there" is WSAEWOULDBLOCK), a
    // do-not-block write one send, and the waiting calls select only when
    // the platform says they would block. A caller that takes the platform
    // socket (getSockFD) of such a Zocket finds it non-blocking and must
    // expect WSAEWOULDBLOCK from its own recv and send. Polls no longer ask
    // select for exceptions (out-of-band data is not a failure then).
    // setBlocking undoes it. 1 when kept; 0 (error 12) when the mode could not be set, and the
    // socket is then left blocking as setBlocking(0) leaves it.
    int keepNonBlocking();
    int keepsNonBlocking() const { return nonBlockingKept; }
    int accept(int poll);
    int read(void* buf, int len, int mode);
    int write(const void* buf, int len, int mode);
    int dgramRead(void* buf, int len, int mode, ZAddress& from);
    int dgramWrite(const void* buf, int len, int mode, ZAddress& to);
    ZAddress getPeerAddress();
    int getPort() const;
    int getSockFD() const { return (int)sockFD; }
    int getFlags() const { return (int)zocketFlags; }
    const char* getNativeErrorString() const;

private:
    // Set by keepNonBlocking: the platform socket is non-blocking although
    // zoNONBLOCKING is clear.
    int nonBlockingKept;
    int platformNonBlocking() const { return (zocketFlags & zoNONBLOCKING) || nonBlockingKept; }
    int waitFor(int forWriting);
    int platformMode(int nonBlocking);
    int nonBlockingForCall(int mode, int on);
    int isZlocal() const { return (zocketFlags & zoZLOCAL) != 0; }
    Zocket* peer() const;
    int pollReadable();
    int failSocket(int code);
    int sendResult(int r);
};

int hasIPProtocol();
int hasIPXProtocol();

// The zlocal clients waiting to be accepted (null: free slot).
extern Zocket* zlocalPendingConnections[ZLOCAL_MAX_PENDING];
extern int zlocalInitialized;
