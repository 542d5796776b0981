/*
 * Opens IPv4 TCP or UDP sockets from an address text and moves bytes through them. open turns the
 * text into flags and an address, then creates, configures and connects or binds the socket; a
 * step that fails goes through fail, which leaves no handle behind. The waiting, reading and
 * writing calls test handle first and answer failure without one. A listener's accept yields a
 * bare handle, which the two-argument constructor wraps in an object that closes it when
 * destroyed.
 */
#include "linkprobe/linksocket.h"
#include <stdlib.h>
#include <string.h>
#include <string>

// The socket layer is started on the first open of the process.
static bool socketLayerStarted = false;

LinkSocket::LinkSocket() : flags(0), handle(NO_SOCKET), error(ZE_NO_ERROR)
{
    memset(&address, 0, sizeof address);
}

// The flags are taken over whole, so an accepted connection also carries LINK_SERVER and
// LINK_ACCEPTS. The peer's address is not recorded: address stays zero.
LinkSocket::LinkSocket(const LinkSocket& listener, SocketHandle accepted)
    : flags(listener.flags), handle(accepted), error(listener.error)
{
    memset(&address, 0, sizeof address);
}

LinkSocket::~LinkSocket()
{
    close();
}

// Returns 0 so that open can leave with `return fail(code)`. The parsed flags other than LINK_OPEN
// stay set.
int LinkSocket::fail(int code)
{
    if (handle != NO_SOCKET) {
        netCloseHandle(handle);
        handle = NO_SOCKET;
    }
    flags &= ~LINK_OPEN;
    error = code;
    return 0;
}

int LinkSocket::open(const char* text)
{
    // Reopening must not leak the socket held so far.
    close();
    // Null is replaced first because std::string cannot be built from a null pointer.
    std::string copy = text ? text : "";
    flags = 0;
    handle = NO_SOCKET;
    error = ZE_NO_ERROR;
    memset(&address, 0, sizeof address);

    size_t c1 = copy.find(',');
    size_t c2 = c1 == std::string::npos ? c1 : copy.find(',', c1 + 1);
    size_t c3 = c2 == std::string::npos ? c2 : copy.find(',', c2 + 1);
    if (c3 == std::string::npos)
        return fail(ZE_BAD_ADDRESS);
    std::string protocol = copy.substr(0, c1);
    std::string hostPort = copy.substr(c1 + 1, c2 - c1 - 1);
    std::string options = copy.substr(c2 + 1, c3 - c2 - 1);

    if (protocol == "tcp")
        flags |= LINK_INET | LINK_STREAM;
    else if (protocol == "udp")
        flags |= LINK_INET | LINK_DATAGRAM;
    else
        return fail(ZE_UNSUPPORED_OR_BAD_PROTOCOL);

    for (char ch : options) {
        switch (ch) {
        case 'c': flags |= LINK_CLIENT; break;
        case 's': flags |= LINK_SERVER | LINK_ACCEPTS; break;
        case 'n': flags |= LINK_NODELAY; break;
        case 'b': flags |= LINK_NONBLOCKING; break;
        }
    }
    // Equal truth values mean both roles or neither; exactly one of 'c' and 's' must be given.
    if (((flags & LINK_CLIENT) != 0) == ((flags & LINK_SERVER) != 0))
        return fail(ZE_BAD_CLIENT_SERVER_OPTION);

    size_t colon = hostPort.find(':');
    if (colon == std::string::npos)
        return fail(ZE_BAD_IP_ADDRESS);
    std::string host = hostPort.substr(0, colon);
    // Leading blanks and a sign are accepted, no digits reads as 0; a number
    // that is no port is refused rather than cut down to some other port.
    long port = strtol(hostPort.c_str() + colon + 1, NULL, 10);
    // strtol clamps an overflowing number to the limits of long, so that is refused here too.
    if (port < 0 || port > 65535)
        return fail(ZE_BAD_IP_ADDRESS);

    if (!socketLayerStarted) {
        if (!netStartup())
            return fail(ZE_UNABLE_TO_START_WINDOWS);
        // Set only after success, so a later open tries the startup again.
        socketLayerStarted = true;
    }

    bool stream = (flags & LINK_STREAM) != 0;
    handle = socket(AF_INET, stream ? SOCK_STREAM : SOCK_DGRAM, stream ? IPPROTO_TCP : IPPROTO_UDP);
    if (handle == NO_SOCKET)
        return fail(ZE_UNABLE_TO_OPEN_SOCKET);

    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)port);
    if (host == "*") {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        unsigned long dotted = inet_addr(host.c_str());
        // inet_addr already answers in network byte order. Text that is no dotted address, such as
        // a host name, gives INADDR_NONE and goes to the lookup.
        if (dotted != INADDR_NONE) {
            address.sin_addr.s_addr = (uint32_t)dotted;
        } else {
            hostent* he = gethostbyname(host.c_str());
            if (!he || he->h_addrtype != AF_INET || he->h_length != 4 || !he->h_addr_list[0])
                return fail(ZE_UNABLE_TO_LOOKUP_NAME);
            memcpy(&address.sin_addr, he->h_addr_list[0], 4);
        }
    }

    if (flags & LINK_NODELAY) {
        int on = 1;
        if (setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof on) != 0)
            return fail(ZE_UNABLE_TO_CONNECT);
    }
    // This has to precede connect, which would otherwise block until the connection is made or
    // refused.
    if (flags & LINK_NONBLOCKING) {
        if (!netSetNonBlocking(handle))
            return fail(ZE_UNABLE_TO_CHANGE_BLOCKING);
    }

    if (flags & LINK_CLIENT) {
        if (stream && connect(handle, (const sockaddr*)&address, sizeof address) != 0) {
            // A non-blocking connect goes on in the background; isConnected
            // tells when it is done.
            if (!((flags & LINK_NONBLOCKING) && netLastError() == NET_CONNECT_PENDING))
                return fail(ZE_UNABLE_TO_CONNECT);
        }
    } else {
        int on = 1;
        setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, (const char*)&on, sizeof on);
        if (bind(handle, (const sockaddr*)&address, sizeof address) != 0)
            return fail(ZE_UNABLE_TO_BIND);
        if (stream && listen(handle, 4) != 0)
            return fail(ZE_UNABLE_TO_LISTEn);
    }
    // For a non-blocking client LINK_OPEN can be set while the connection is still being made.
    flags |= LINK_OPEN;
    return 1;
}

void LinkSocket::close()
{
    if (handle != NO_SOCKET) {
        netCloseHandle(handle);
        handle = NO_SOCKET;
    }
    flags &= ~LINK_OPEN;
}

int LinkSocket::isConnected()
{
    if (flags & LINK_DATAGRAM)
        return 0;
    bool failed = false;
    // The error condition is asked for as well, because a failed connect can also show up as
    // writable. The handle itself stays held until close.
    int ready = handle == NO_SOCKET ? -1 : netWait(handle, true, 0, &failed);
    if (ready < 0 || failed) {
        flags &= ~LINK_OPEN;
        return -1;
    }
    return ready;
}

SocketHandle LinkSocket::accept(int block, int ms)
{
    if ((flags & (LINK_SERVER | LINK_ACCEPTS)) != (LINK_SERVER | LINK_ACCEPTS) || handle == NO_SOCKET)
        return NO_SOCKET;
    // A negative `ms` only looks, as 0 does without `block`.
    if (!(block && ms == 0)) {
        if (netWait(handle, false, ms < 0 ? 0 : ms, NULL) <= 0)
            return NO_SOCKET;
    }
    return ::accept(handle, NULL, NULL);
}

int LinkSocket::read(void* buffer, int size, int block)
{
    if (handle == NO_SOCKET)
        return -1;
    if (!block) {
        int ready = netWait(handle, false, 0, NULL);
        if (ready <= 0)
            return ready;
    }
    int n = recv(handle, (char*)buffer, size, 0);
    // recv gives 0 when the peer has closed; turning that into -1 keeps 0 free for "not ready".
    return n > 0 ? n : -1;
}

int LinkSocket::write(const void* data, int size, int block)
{
    if (handle == NO_SOCKET)
        return -1;
    if (!block) {
        int ready = netWait(handle, true, 0, NULL);
        if (ready <= 0)
            return ready;
    }
    // send may take fewer than `size` bytes; the caller has to send the rest.
    int n = send(handle, (const char*)data, size, NET_SEND_FLAGS);
    return n > 0 ? n : -1;
}
