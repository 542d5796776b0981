// The few places where Windows Sockets 1.1 and BSD sockets differ, so that
// the socket wrapper and the program build unchanged on both.
#pragma once

#ifdef _WIN32

#include <winsock.h>

typedef SOCKET SocketHandle;
typedef int SockLen;
#define NO_SOCKET INVALID_SOCKET
// A non-blocking connect that is still under way.
#define NET_CONNECT_PENDING WSAEWOULDBLOCK
#define NET_SEND_FLAGS 0

inline bool netStartup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

inline int netLastError() { return WSAGetLastError(); }
inline int netCloseHandle(SocketHandle h) { return closesocket(h); }

inline bool netSetNonBlocking(SocketHandle h)
{
    u_long on = 1;
    return ioctlsocket(h, FIONBIO, &on) == 0;
}

// Waits up to `ms` milliseconds (0: just looks) for the socket to become
// readable (`forWrite` false) or writable (`forWrite` true). Returns -1 when
// the wait itself failed, else 1 when ready and 0 when not; `failed` is set
// when the socket reports an error condition.
inline int netWait(SocketHandle h, bool forWrite, int ms, bool* failed)
{
    fd_set ready, errors;
    FD_ZERO(&ready);
    FD_ZERO(&errors);
    FD_SET(h, &ready);
    FD_SET(h, &errors);
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    int n = select(0, forWrite ? NULL : &ready, forWrite ? &ready : NULL,
                   failed ? &errors : NULL, &tv);
    if (n < 0)
        return -1;
    if (failed)
        *failed = FD_ISSET(h, &errors) != 0;
    return FD_ISSET(h, &ready) ? 1 : 0;
}

#else

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

typedef int SocketHandle;
typedef socklen_t SockLen;
#define NO_SOCKET (-1)
#define NET_CONNECT_PENDING EINPROGRESS
// A peer that has gone away must give an error, not end the program.
#define NET_SEND_FLAGS MSG_NOSIGNAL

inline bool netStartup() { return true; }
inline int netLastError() { return errno; }
inline int netCloseHandle(SocketHandle h) { return ::close(h); }

inline bool netSetNonBlocking(SocketHandle h)
{
    int fl = fcntl(h, F_GETFL, 0);
    return fl != -1 && fcntl(h, F_SETFL, fl | O_NONBLOCK) == 0;
}

// See the Windows version above. poll() has no limit on the handle's value,
// unlike an fd_set.
inline int netWait(SocketHandle h, bool forWrite, int ms, bool* failed)
{
    pollfd p;
    p.fd = h;
    p.events = forWrite ? POLLOUT : POLLIN;
    p.revents = 0;
    int n = poll(&p, 1, ms);
    if (n < 0 || (p.revents & POLLNVAL))
        return -1;
    if (failed)
        *failed = (p.revents & POLLERR) != 0;
    return (p.revents & (forWrite ? POLLOUT : POLLIN)) ? 1 : 0;
}

#endif
