#include "zacket/zocket.h"

#include <stdio.h>
#include <string.h>
#include <wsipx.h>
#include "o/staticString.h"
#include "o/zassert.h"
#include "zacket/fulltime.h"

const char* zocketErrorStrings[zeNUM_ERRORS] = {
    "zeNO_ERROR",
    "zeUNSUPPORED_OR_BAD_PROTOCOL",
    "zeBAD_ADDRESS",
    "zeBAD_CLIENT_SERVER_OPTION",
    "zeBAD_IP_ADDRESS",
    "zeBAD_IPX_ADDRESS",
    "zeUNABLE_TO_START_WINDOWS",
    "zeUNABLE_TO_OPEN_SOCKET",
    "zeUNABLE_TO_LOOKUP_NAME",
    "zeUNABLE_TO_CONNECT",
    "zeUNABLE_TO_BIND",
    "zeUNABLE_TO_LISTEN",
    "zeUNABLE_TO_SET_OPTION",
};

// Clients that have opened but are not yet accepted; null marks a free slot. The table does not
// own them, and close takes a Zocket out so that no pointer to a destroyed one remains.
Zocket* zlocalPendingConnections[ZLOCAL_MAX_PENDING];
int zlocalInitialized = 0;

// Zero time-out: polls never wait.
static const struct timeval nullTime = {0, 0};

static const int kIpRecordSize = 16;   // sockaddr_in
static const int kIpxRecordSize = 14;  // sockaddr_ipx
static const int kBacklog = 4;

// One socket asked with select for readability (or writability) and
// exceptions; a null time-out waits. 1 ready, 0 not (yet), -1 when select
// failed or reported an exception (WSAGetLastError tells).
static int selectOne(SOCKET s, int writing, const struct timeval* time)
{
    fd_set ready, e;
    FD_ZERO(&ready);
    FD_ZERO(&e);
    FD_SET(s, &ready);
    FD_SET(s, &e);
    struct timeval t = time ? *time : nullTime;
    int n = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &e, time ? &t : nullptr);
    if (n < 0 || FD_ISSET(s, &e)) return -1;
    return FD_ISSET(s, &ready) ? 1 : 0;
}

// Same layout as in ZAddress: bytes 0F 9F give 15 * 256 + 159 = 3999.
static int portOfRecord(const struct sockaddr& s)
{
    const unsigned char* b = (const unsigned char*)&s;
    const unsigned char* p = b + (s.sa_family == zfIPX ? 12 : 2);
    return (p[0] << 8) | p[1];
}

Zocket::Zocket() { init(); }

Zocket::Zocket(const ZAddress& a)
{
    init();
    open(a);
}

Zocket::Zocket(const char* text)
{
    init();
    open(ZAddress(text, 0));
}

// Takes over an existing platform socket, which the destructor then closes. No protocol flag is
// set, so dgramRead and dgramWrite answer 0 on such a Zocket.
Zocket::Zocket(int socket)
{
    init();
    sockFD = socket;
    zocketFlags |= zoOPEN;
}

// Makes a Zocket of the connection that accept left in the listener, so a successful accept has to
// come before each use. Flags and address are the listener's, which gives both zlocal ends the
// same port.
Zocket::Zocket(Zocket* listener)
{
    init();
    error = listener->error;
    nativeError = listener->nativeError;
    zocketFlags = listener->zocketFlags;
    address = listener->address;
    sockFD = listener->pendingSocket;
    pendingSocket = -1;
    // An accepted socket takes the listener's blocking mode on Windows but
    // not on every platform: it is set to what the copied flags say.
    if (!isZlocal() && sockFD != -1 && sockFD != 0)
        platformMode((zocketFlags & zoNONBLOCKING) ? 1 : 0);
    if (isZlocal()) {
        Zocket* client = (listener->pendingSocket != 0 && listener->pendingSocket != -1)
                             ? (Zocket*)listener->pendingSocket
                             : nullptr;
        if (client) {
            // The client's sockFD was 0 while it waited. From here each end finds the other
            // through peer, and isConnected on the client turns to 1.
            client->sockFD = (intptr_t)this;
            sockFD = (intptr_t)client;
        } else {
            sockFD = -1;
        }
        // Cleared so that the same client cannot be linked to a second Zocket.
        listener->pendingSocket = -1;
    }
}

Zocket::~Zocket() { close(0); }

void Zocket::init()
{
    zocketFlags = 0;
    sockFD = 0;
    memset(&address, 0, sizeof address);
    pendingSocket = -1;
    localBuffer = nullptr;
    localWritePtr = nullptr;
    localBufferSize = 0;
    error = zeNO_ERROR;
    nativeError = 0;
    nonBlockingKept = 0;
}

// Sets the platform socket's blocking mode; 0 (native error stored) when it
// cannot be set.
int Zocket::platformMode(int nonBlocking)
{
    u_long v = (u_long)nonBlocking;
    if (ioctlsocket((SOCKET)sockFD, FIONBIO, &v) != 0) {
        nativeError = WSAGetLastError();
        return 0;
    }
    return 1;
}

// For zlocal, sockFD holds a pointer to the other end, except for two values: 0 while a client
// waits to be accepted and -1 when there is no connection.
Zocket* Zocket::peer() const
{
    if (!isZlocal() || sockFD == 0 || sockFD == -1) return nullptr;
    return (Zocket*)sockFD;
}

// Closes the socket made by a failing open and leaves the code.
int Zocket::failSocket(int code)
{
    // Read before closesocket, which may replace the last error with its own.
    nativeError = WSAGetLastError();
    if (sockFD != -1) closesocket((SOCKET)sockFD);
    sockFD = -1;
    error = code;
    return 0;
}

// What a send call's result r means to the caller: the bytes sent, 0 when
// the socket would block, -1 (error flag set) on failure.
int Zocket::sendResult(int r)
{
    if (r != SOCKET_ERROR) return r;
    int err = WSAGetLastError();
    nativeError = err;
    // A full send queue is no failure: zoERROR stays clear and the caller can send again later.
    if (err == WSAEWOULDBLOCK) return 0;
    zocketFlags |= zoERROR;
    return -1;
}

static int setFlag(SOCKET s, int level, int name)
{
    BOOL on = TRUE;
    return setsockopt(s, level, name, (const char*)&on, sizeof on) == 0;
}

void Zocket::open(const ZAddress& a)
{
    ZASSERT(!isOpen());
    if (isOpen()) close(0);  // do not leak the socket of a misused Zocket
    init();
    if (!zlocalInitialized) {
        memset(zlocalPendingConnections, 0, sizeof zlocalPendingConnections);
        zlocalInitialized = 1;
    }
    nativeError = 0;
    // zlocal works without Windows Sockets, so a failing start does not stop it.
    if (!(a.flags & zoZLOCAL) && !initWindows()) {
        error = zeUNABLE_TO_START_WINDOWS;
        nativeError = WSAGetLastError();
        return;
    }
    address = a.sockaddr;
    // zoOPEN is added by the last line of this method; each early return before it leaves its
    // reason in error.
    zocketFlags = a.flags;
    pendingSocket = -1;
    error = zeNO_ERROR;
    sockFD = -1;

    int client = (zocketFlags & zoCLIENT) != 0;
    int server = (zocketFlags & zoSERVER) != 0;
    // Exactly one side has to be chosen; equal values mean both or neither.
    if (client == server) {
        error = zeBAD_CLIENT_SERVER_OPTION;
        return;
    }
    int nonBlocking = (zocketFlags & zoNONBLOCKING) != 0;

    // bind, and on failure (unless option r) a second try with address reuse.
    auto bindWithRetry = [&](int recordSize) -> int {
        SOCKET s = (SOCKET)sockFD;
        if (bind(s, &address, recordSize) == 0) return 1;
        if (zocketFlags & zoNORETRY) return failSocket(zeUNABLE_TO_BIND);
        printf("WARNING: Bind failed (port %d), retying with reuseaddr option.\n", getPort());
        fflush(stdout);
        // Reuse has to be set before the bind it is meant for, hence between the two tries.
        if (!setFlag(s, SOL_SOCKET, SO_REUSEADDR)) return failSocket(zeUNABLE_TO_BIND);
        if (bind(s, &address, recordSize) != 0) return failSocket(zeUNABLE_TO_BIND);
        return 1;
    };
    auto connectMaybeLater = [&](int recordSize) -> int {
        if (connect((SOCKET)sockFD, &address, recordSize) == 0) return 1;
        // A non-blocking connect reports this while it is still under way. The open counts as
        // successful and isConnected tells later how it ended.
        if (nonBlocking && WSAGetLastError() == WSAEWOULDBLOCK) return 1;
        return failSocket(zeUNABLE_TO_CONNECT);
    };
    // A new socket of the family; a datagram socket may broadcast.
    auto openSocket = [&](int family, int type, int protocol) -> int {
        SOCKET s = socket(family, type, protocol);
        if (s == INVALID_SOCKET) {
            error = zeUNABLE_TO_OPEN_SOCKET;
            nativeError = WSAGetLastError();
            return 0;
        }
        // Stored before the option is set, so that failSocket can close the socket if that fails.
        sockFD = (intptr_t)s;
        if (type == SOCK_DGRAM && !setFlag(s, SOL_SOCKET, SO_BROADCAST)) return failSocket(zeUNABLE_TO_SET_OPTION);
        return 1;
    };
    auto setNonBlocking = [&]() -> int {
        if (!nonBlocking) return 1;
        u_long on = 1;
        if (ioctlsocket((SOCKET)sockFD, FIONBIO, &on) != 0) return failSocket(zeUNABLE_TO_SET_OPTION);
        return 1;
    };
    // A client connects when it streams; a server binds, and listens when it
    // streams.
    auto connectOrListen = [&](int stream, int recordSize) -> int {
        // A datagram client is neither bound nor connected here; the system gives it a local port
        // at its first send.
        if (client) return !stream || connectMaybeLater(recordSize);
        if (!bindWithRetry(recordSize)) return 0;
        if (stream && listen((SOCKET)sockFD, kBacklog) != 0) return failSocket(zeUNABLE_TO_LISTEN);
        return 1;
    };

    if (zocketFlags & (zoTCP | zoUDP)) {
        int tcp = (zocketFlags & zoTCP) != 0;
        if (!openSocket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP)) return;
        SOCKET s = (SOCKET)sockFD;
        if ((zocketFlags & zoNODELAY) && !setFlag(s, IPPROTO_TCP, TCP_NODELAY)) {
            failSocket(zeUNABLE_TO_SET_OPTION);
            return;
        }
        // Must come before the connect, which would otherwise wait for the other side.
        if (!setNonBlocking()) return;
        // A server on any address (IP 0) already has address reuse at its first bind, so the retry
        // inside bindWithRetry matters mainly for servers on a specific address.
        if (!client && ZAddress(address).getIP() == 0 && !setFlag(s, SOL_SOCKET, SO_REUSEADDR)) {
            failSocket(zeUNABLE_TO_BIND);
            return;
        }
        if (!connectOrListen(tcp, kIpRecordSize)) return;
    } else if (zocketFlags & (zoSPX | zoIPX)) {
        int spx = (zocketFlags & zoSPX) != 0;
        if (!openSocket(AF_IPX, spx ? SOCK_STREAM : SOCK_DGRAM, spx ? NSPROTO_SPX : NSPROTO_IPX)) return;
        if (!setNonBlocking()) return;
        if (!connectOrListen(spx, kIpxRecordSize)) return;
    } else if (zocketFlags & zoZLOCAL) {
        // A zlocal server has no descriptor and keeps -1; accept finds its clients through the
        // table, by port.
        sockFD = -1;
        if (client) {
            int slot = -1;
            for (int i = 0; i < ZLOCAL_MAX_PENDING && slot < 0; i++)
                if (!zlocalPendingConnections[i]) slot = i;
            if (slot < 0) {
                error = zeUNABLE_TO_CONNECT;
                return;
            }
            // The table keeps this object's address, so the Zocket has to stay where it is until
            // it is accepted or closed. A full table fails as a refused connection would.
            zlocalPendingConnections[slot] = this;
            sockFD = 0;
        }
    } else {
        error = zeUNSUPPORED_OR_BAD_PROTOCOL;
        return;
    }
    zocketFlags |= zoOPEN;
}

// Can run again, as it does when the destructor follows an explicit close: sockFD is then -1 and
// nothing is closed twice.
void Zocket::close(int)
{
    if (isZlocal()) {
        // The buffer holds what this end wrote, so bytes the peer has not read yet are lost.
        kFree(localBuffer);
        localBuffer = localWritePtr = nullptr;
        localBufferSize = 0;
        if (Zocket* p = peer()) {
            // Resetting the peer's sockFD keeps it from following a pointer to this object, and
            // the flag makes its next read or write return -1.
            p->zocketFlags |= zoPEERCLOSED;
            p->sockFD = -1;
        }
        for (int i = 0; i < ZLOCAL_MAX_PENDING; i++)
            if (zlocalPendingConnections[i] == this) zlocalPendingConnections[i] = nullptr;
        sockFD = -1;
    } else if (isOpen() && sockFD != -1) {
        if (zocketFlags & zoSPX) sleepMils(500);  // let queued data leave
        closesocket((SOCKET)sockFD);
        sockFD = -1;
    }
    nativeError = WSAGetLastError();
    zocketFlags &= ~(unsigned)zoOPEN;
}

int Zocket::isConnected()
{
    if ((zocketFlags & zoDGRAMBASED) || !isOpen()) return 0;
    if (isZlocal()) return peer() ? 1 : 0;
    int r = selectOne((SOCKET)sockFD, 1, &nullTime);
    if (r < 0) {
        int err = WSAGetLastError();
        close(0);
        nativeError = err;
        return -1;
    }
    return r;
}

int Zocket::setBlocking(int mode)
{
    int nonBlocking = mode & 1;
    if (!isZlocal() && sockFD != -1 && sockFD != 0 && !platformMode(nonBlocking)) {
        error = zeUNABLE_TO_SET_OPTION;
        return 0;
    }
    nonBlockingKept = 0;
    if (nonBlocking) zocketFlags |= zoNONBLOCKING;
    else zocketFlags &= ~(unsigned)zoNONBLOCKING;
    return 1;
}

int Zocket::keepNonBlocking()
{
    if (isZlocal() || sockFD == -1 || sockFD == 0) return setBlocking(0);
    if (!platformNonBlocking() && !platformMode(1)) {
        setBlocking(0);
        error = zeUNABLE_TO_SET_OPTION;
        return 0;
    }
    zocketFlags &= ~(unsigned)zoNONBLOCKING;
    nonBlockingKept = 1;
    return 1;
}

// A call that must wait on a socket kept non-blocking waits here until the
// socket is readable (or writable), with no time-out: 1 ready, -1 failure
// or an exception (zoERROR and nativeError set).
int Zocket::waitFor(int forWriting)
{
    if (selectOne((SOCKET)sockFD, forWriting, nullptr) < 0) {
        zocketFlags |= zoERROR;
        nativeError = WSAGetLastError();
        return -1;
    }
    return 1;
}

// 1 readable, 0 nothing there, -1 failure (zoERROR set).
int Zocket::pollReadable()
{
    // A closed socket has no descriptor to wait on: the poll fails, as the
    // select would with a handle that is not a socket.
    if (sockFD == -1) {
        zocketFlags |= zoERROR;
        nativeError = WSAENOTSOCK;
        return -1;
    }
    int r = selectOne((SOCKET)sockFD, 0, &nullTime);
    if (r < 0) {
        zocketFlags |= zoERROR;
        nativeError = WSAGetLastError();
    }
    return r;
}

int Zocket::accept(int poll)
{
    if ((zocketFlags & (zoSERVER | zoLISTENER)) != (zoSERVER | zoLISTENER)) return -1;
    if (isZlocal()) {
        int port = getPort();
        for (int i = 0; i < ZLOCAL_MAX_PENDING; i++) {
            Zocket* c = zlocalPendingConnections[i];
            if (c && c->getPort() == port) {
                zlocalPendingConnections[i] = nullptr;
                pendingSocket = (intptr_t)c;
                // The caller only tells "none" (0) from "one" (> 0); a
                // pointer that does not fit an int answers 1.
                return sizeof(intptr_t) == sizeof(int) ? (int)pendingSocket : 1;
            }
        }
        return 0;
    }
    // A blocking listener is asked with select first; a non-blocking one
    // answers a poll with WSAEWOULDBLOCK when nobody waits.
    int nonBlocking = platformNonBlocking() && sockFD != -1;
    if ((poll & 1) && !nonBlocking) {
        int r = pollReadable();
        if (r <= 0) return r;
    }
    SOCKET s;
    for (;;) {
        s = ::accept((SOCKET)sockFD, nullptr, nullptr);
        if (s != INVALID_SOCKET || !nonBlocking || WSAGetLastError() != WSAEWOULDBLOCK) break;
        if (poll & 1) return 0;
        if (!nonBlockingKept) break;
        if (waitFor(0) < 0) {
            pendingSocket = -1;
            return -1;
        }
    }
    if (s == INVALID_SOCKET) {
        nativeError = WSAGetLastError();
        pendingSocket = -1;
        return -1;
    }
    pendingSocket = (intptr_t)s;
    return (int)pendingSocket;
}

int Zocket::read(void* buf, int len, int mode)
{
    if (isZlocal()) {
        // A Zocket whose open failed (or that was closed) has nothing to read
        // from: the read fails, as it does on a closed platform socket.
        if ((zocketFlags & zoPEERCLOSED) || !isOpen()) {
            zocketFlags |= zoERROR;
            return -1;
        }
        Zocket* p = peer();
        if (!p || !p->localBuffer || len <= 0) return 0;
        int avail = (int)(p->localWritePtr - p->localBuffer);
        int n = len < avail ? len : avail;
        memcpy(buf, p->localBuffer, (size_t)n);
        memmove(p->localBuffer, p->localBuffer + n, (size_t)(avail - n));
        p->localWritePtr -= n;
        return n;
    }
    if (len <= 0) return 0;  // a recv of nothing would look like a close
    SOCKET s = (SOCKET)sockFD;
    // A polled read on a blocking socket asks select first (readability and
    // exceptions): a readable socket answers the recv at once. A
    // non-blocking socket is asked by the recv itself.
    int nonBlocking = platformNonBlocking() && sockFD != -1;
    if ((mode & zmPOLL) && !nonBlocking) {
        int r = pollReadable();
        if (r <= 0) return r;
    }
    int got = 0;
    while (got < len) {
        int r = recv(s, (char*)buf + got, len - got, 0);
        if (r < 0 && nonBlocking && WSAGetLastError() == WSAEWOULDBLOCK) {
            if ((mode & zmPOLL) && got == 0) return 0;  // nothing there
            // A read that waits for its bytes on a socket kept non-blocking.
            if (nonBlockingKept) {
                if (waitFor(0) < 0) return -1;
                continue;
            }
        }
        if (r <= 0) {
            zocketFlags |= zoERROR;
            // An orderly close is no platform error.
            nativeError = r == 0 ? 0 : WSAGetLastError();
            return -1;
        }
        got += r;
        if (!(mode & zmWHOLE)) break;
    }
    return got;
}

// Around a send in do-not-block mode on a blocking socket (`on` 1 before
// the call, 0 after it): the socket is non-blocking for that call only, so
// that it stays as its flags say. 0 (zoERROR set) when the mode cannot be
// switched.
int Zocket::nonBlockingForCall(int mode, int on)
{
    if (!(mode & zmDONTBLOCK) || platformNonBlocking()) return 1;
    if (platformMode(on)) return 1;
    zocketFlags |= zoERROR;
    return 0;
}

int Zocket::write(const void* buf, int len, int mode)
{
    if (isZlocal()) {
        if (zocketFlags & zoPEERCLOSED) {
            zocketFlags |= zoERROR;
            return -1;
        }
        if (len <= 0) return 0;
        int used = localBuffer ? (int)(localWritePtr - localBuffer) : 0;
        if (!localBuffer || localBufferSize - used < len) {
            int size = used + len + 1024;
            char* grown = (char*)kRealloc(localBuffer, (size_t)size);
            if (!grown) {
                zocketFlags |= zoERROR;
                return -1;
            }
            localBuffer = grown;
            localWritePtr = grown + used;
            localBufferSize = size;
        }
        memcpy(localWritePtr, buf, (size_t)len);
        localWritePtr += len;
        return len;
    }
    if (nonBlockingKept && !(mode & zmDONTBLOCK) && sockFD != -1) {
        // A write that may wait, on a socket kept non-blocking: it waits
        // whenever the platform would block, until everything is sent, as
        // a blocking send does.
        int sent = 0;
        while (sent < len) {
            int r = send((SOCKET)sockFD, (const char*)buf + sent, len - sent, 0);
            if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
                if (waitFor(1) < 0) return -1;
                continue;
            }
            r = sendResult(r);
            if (r < 0) return -1;
            if (r == 0) break;
            sent += r;
        }
        return sent;
    }
    if (!nonBlockingForCall(mode, 1)) return -1;
    int sent = sendResult(send((SOCKET)sockFD, (const char*)buf, len, 0));
    if (!nonBlockingForCall(mode, 0)) return -1;
    return sent;
}

// Answers 0 without touching from when this is not a datagram Zocket. As in read, a would-block
// result counts as failure, so poll first on a non-blocking socket.
int Zocket::dgramRead(void* buf, int len, int mode, ZAddress& from)
{
    ZASSERT(!isZlocal());
    if (isZlocal() || !(zocketFlags & zoDGRAMBASED)) return 0;
    if (mode & zmPOLL) {
        int r = pollReadable();
        if (r <= 0) return r;
    }
    // The sender is reset and filled only when a datagram (or a failure)
    // came; "nothing there" leaves it alone.
    ZAddress sender;
    sender.set(0, 0);
    int fromLen = (int)sizeof(ZAddress);
    // The sender is written straight into the ZAddress, which works because the platform record is
    // its first member; dgramWrite relies on the same layout.
    int r = recvfrom((SOCKET)sockFD, (char*)buf, len, 0, (struct sockaddr*)&sender, &fromLen);
    if (r < 0) {
        int err = WSAGetLastError();
        from = sender;
        zocketFlags |= zoERROR;
        nativeError = err;
        return -1;
    }
    // An empty datagram also returns 0, but it fills from, unlike a poll that finds nothing.
    from = sender;
    return r;
}

// 0 means either that the send would block or that this is not a datagram Zocket.
int Zocket::dgramWrite(const void* buf, int len, int mode, ZAddress& to)
{
    ZASSERT(!isZlocal());
    if (isZlocal() || !(zocketFlags & zoDGRAMBASED)) return 0;
    if (!nonBlockingForCall(mode, 1)) return -1;
    int sent = sendResult(
        sendto((SOCKET)sockFD, (const char*)buf, len, 0, (const struct sockaddr*)&to, (int)sizeof(ZAddress)));
    if (!nonBlockingForCall(mode, 0)) return -1;
    return sent;
}

ZAddress Zocket::getPeerAddress()
{
    // Both zlocal ends have the same port, since accept matches on it, so this end's port is also
    // the peer's.
    if (isZlocal()) return ZAddress("zlocal,*", getPort());
    struct sockaddr rec;
    memset(&rec, 0, sizeof rec);
    int len = (int)sizeof rec;
    // On failure the caller gets the cleared record, with family zfNONE, and the reason is in
    // nativeError.
    if (getpeername((SOCKET)sockFD, &rec, &len) != 0) nativeError = WSAGetLastError();
    return ZAddress(rec);
}

int Zocket::getPort() const { return portOfRecord(address); }

// Searches by code, so the order of the table is free. The texts are constants and need no
// release.
const char* Zocket::getNativeErrorString() const
{
    struct Text { int code; const char* text; };
    static const Text texts[] = {
        {0, "no error"},
        {WSAEINTR, "interrupted call"},
        {WSAEBADF, "bad socket handle"},
        {WSAEACCES, "permission denied"},
        {WSAEFAULT, "bad address"},
        {WSAEINVAL, "invalid argument"},
        {WSAEMFILE, "too many open sockets"},
        {WSAEWOULDBLOCK, "operation would block"},
        {WSAEINPROGRESS, "operation now in progress"},
        {WSAEALREADY, "operation already in progress"},
        {WSAENOTSOCK, "not a socket"},
        {WSAEDESTADDRREQ, "destination address required"},
        {WSAEMSGSIZE, "message too long"},
        {WSAEPROTOTYPE, "wrong protocol type for socket"},
        {WSAENOPROTOOPT, "bad protocol option"},
        {WSAEPROTONOSUPPORT, "protocol not supported"},
        {WSAESOCKTNOSUPPORT, "socket type not supported"},
        {WSAEOPNOTSUPP, "operation not supported"},
        {WSAEPFNOSUPPORT, "protocol family not supported"},
        {WSAEAFNOSUPPORT, "address family not supported"},
        {WSAEADDRINUSE, "address already in use"},
        {WSAEADDRNOTAVAIL, "address not available"},
        {WSAENETDOWN, "network is down"},
        {WSAENETUNREACH, "network is unreachable"},
        {WSAENETRESET, "network dropped connection on reset"},
        {WSAECONNABORTED, "connection aborted"},
        {WSAECONNRESET, "connection reset by peer"},
        {WSAENOBUFS, "no buffer space available"},
        {WSAEISCONN, "socket is already connected"},
        {WSAENOTCONN, "socket is not connected"},
        {WSAESHUTDOWN, "socket has been shut down"},
        {WSAETIMEDOUT, "connection timed out"},
        {WSAECONNREFUSED, "connection refused"},
        {WSAEHOSTDOWN, "host is down"},
        {WSAEHOSTUNREACH, "no route to host"},
        {WSASYSNOTREADY, "network subsystem not ready"},
        {WSAVERNOTSUPPORTED, "socket layer version not supported"},
        {WSANOTINITIALISED, "socket layer not started"},
        {WSAHOST_NOT_FOUND, "host not found"},
        {WSATRY_AGAIN, "host not found, try again"},
        {WSANO_RECOVERY, "unrecoverable name lookup error"},
        {WSANO_DATA, "no data record for the name"},
    };
    for (const Text& t : texts)
        if (t.code == nativeError) return t.text;
    return "unknown socket error";
}

// Finds out by trying: a UDP server is opened on any address. Port 0 lets the system pick a free
// port, so the test does not depend on a particular one.
int hasIPProtocol()
{
    Zocket z("udp,*:0,s");
    int open = z.isOpen();
    z.close(0);
    return open;
}

int hasIPXProtocol()
{
    // Uses IPX datagrams and not SPX, for which close would sleep half a second.
    Zocket z("ipx,*:0,s");
    int open = z.isOpen();
    z.close(0);
    return open;
}
