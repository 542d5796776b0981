// Native build only: Windows Sockets 1.1 names mapped onto BSD sockets.
#pragma once
#include <windows.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <sys/select.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>
#include <errno.h>
#include <cstddef>

typedef int SOCKET;
typedef unsigned long u_long;
typedef unsigned short u_short;
typedef unsigned char u_char;
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct hostent HOSTENT;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

struct WSADATA { WORD wVersion, wHighVersion; char szDescription[257]; char szSystemStatus[129]; };
typedef WSADATA* LPWSADATA;
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
inline int WSAStartup(WORD, WSADATA* d) { if (d) memset(d, 0, sizeof *d); return 0; }
inline int WSACleanup(void) { return 0; }
// A non-blocking connect that has begun reports EINPROGRESS here; Windows
// Sockets reports it as WSAEWOULDBLOCK.
inline int WSAGetLastError(void) { return errno == EINPROGRESS ? EWOULDBLOCK : errno; }
inline int closesocket(SOCKET s) { return close(s); }
// FIONBIO and friends take an int on Linux.
inline int ioctlsocket(SOCKET s, long cmd, u_long* arg)
{
    int v = arg ? (int)*arg : 0;
    int r = ioctl(s, cmd, &v);
    if (arg) *arg = (u_long)v;
    return r;
}
// Windows passes address lengths as int.
inline int getpeername(int s, struct sockaddr* a, int* len)
{
    socklen_t n = len ? (socklen_t)*len : 0;
    int r = ::getpeername(s, a, &n);
    if (len) *len = (int)n;
    return r;
}
inline int getsockname(int s, struct sockaddr* a, int* len)
{
    socklen_t n = len ? (socklen_t)*len : 0;
    int r = ::getsockname(s, a, &n);
    if (len) *len = (int)n;
    return r;
}
inline int accept(int s, struct sockaddr* a, int* len)
{
    socklen_t n = len ? (socklen_t)*len : 0;
    int r = ::accept(s, a, len ? &n : nullptr);
    if (len) *len = (int)n;
    return r;
}
inline int accept(int s, std::nullptr_t, std::nullptr_t)
{
    return ::accept(s, (struct sockaddr*)nullptr, (socklen_t*)nullptr);
}
inline ssize_t recvfrom(int s, void* b, size_t size, int flags, struct sockaddr* a, int* len)
{
    socklen_t n = len ? (socklen_t)*len : 0;
    ssize_t r = ::recvfrom(s, b, size, flags, a, len ? &n : nullptr);
    if (len) *len = (int)n;
    return r;
}
// Windows Sockets report a write to a peer that has closed as an error; here
// the same write would raise SIGPIPE and end the process. These overloads
// take the Windows argument types, so every call written for Windows Sockets
// chooses them, and they send with MSG_NOSIGNAL: such a write returns -1 with
// EPIPE instead.
inline int send(SOCKET s, const char* b, int len, int flags)
{
    return (int)::send(s, (const void*)b, len > 0 ? (size_t)len : 0, flags | MSG_NOSIGNAL);
}
inline int sendto(SOCKET s, const char* b, int len, int flags, const struct sockaddr* to, int toLen)
{
    return (int)::sendto(s, (const void*)b, len > 0 ? (size_t)len : 0, flags | MSG_NOSIGNAL, to,
                         (socklen_t)toLen);
}
inline int getsockopt(int s, int level, int name, char* value, int* len)
{
    socklen_t n = len ? (socklen_t)*len : 0;
    int r = ::getsockopt(s, level, name, value, &n);
    if (len) *len = (int)n;
    return r;
}
// Windows ignores select's first argument; Linux needs the highest
// descriptor plus one.
int compatSelect(int, fd_set* r, fd_set* w, fd_set* e, struct timeval* t);
#define select compatSelect

#define WSAEINTR EINTR
#define WSAEBADF EBADF
#define WSAEACCES EACCES
#define WSAEFAULT EFAULT
#define WSAEINVAL EINVAL
#define WSAEMFILE EMFILE
#define WSAEWOULDBLOCK EWOULDBLOCK
#define WSAEINPROGRESS EINPROGRESS
#define WSAEALREADY EALREADY
#define WSAENOTSOCK ENOTSOCK
#define WSAEDESTADDRREQ EDESTADDRREQ
#define WSAEMSGSIZE EMSGSIZE
#define WSAEPROTOTYPE EPROTOTYPE
#define WSAENOPROTOOPT ENOPROTOOPT
#define WSAEPROTONOSUPPORT EPROTONOSUPPORT
#define WSAESOCKTNOSUPPORT ESOCKTNOSUPPORT
#define WSAEOPNOTSUPP EOPNOTSUPP
#define WSAEPFNOSUPPORT EPFNOSUPPORT
#define WSAEAFNOSUPPORT EAFNOSUPPORT
#define WSAEADDRINUSE EADDRINUSE
#define WSAEADDRNOTAVAIL EADDRNOTAVAIL
#define WSAENETDOWN ENETDOWN
#define WSAENETUNREACH ENETUNREACH
#define WSAENETRESET ENETRESET
#define WSAECONNABORTED ECONNABORTED
#define WSAECONNRESET ECONNRESET
#define WSAENOBUFS ENOBUFS
#define WSAEISCONN EISCONN
#define WSAENOTCONN ENOTCONN
#define WSAESHUTDOWN ESHUTDOWN
#define WSAETIMEDOUT ETIMEDOUT
#define WSAECONNREFUSED ECONNREFUSED
#define WSAEHOSTDOWN EHOSTDOWN
#define WSAEHOSTUNREACH EHOSTUNREACH
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
