// The connection tester's own socket wrapper: one object per socket, opened
// from an address text "protocol,host:port,options," such as
// "tcp,myhost:3999,s," (server) or "tcp,10.0.0.2:3999,c," (client).
#pragma once
#include <stdint.h>
#include "linkprobe/netport.h"

// Flags of a wrapper.
enum {
    LINK_SERVER = 0x01,
    LINK_CLIENT = 0x02,
    LINK_INET = 0x04,
    LINK_STREAM = 0x08,
    LINK_DATAGRAM = 0x10,
    LINK_OPEN = 0x20,
    LINK_ACCEPTS = 0x40,
    LINK_NODELAY = 0x80,
    LINK_NONBLOCKING = 0x100
};

// Why the last open failed.
enum LinkError {
    ZE_NO_ERROR = 0,
    ZE_UNSUPPORED_OR_BAD_PROTOCOL = 1,
    ZE_BAD_ADDRESS = 2,
    ZE_BAD_CLIENT_SERVER_OPTION = 3,
    ZE_BAD_IP_ADDRESS = 4,
    ZE_UNABLE_TO_START_WINDOWS = 5,
    ZE_UNABLE_TO_OPEN_SOCKET = 6,
    ZE_UNABLE_TO_LOOKUP_NAME = 7,
    ZE_UNABLE_TO_CONNECT = 8,
    ZE_UNABLE_TO_BIND = 9,
    ZE_UNABLE_TO_LISTEn = 10,
    ZE_UNABLE_TO_CHANGE_BLOCKING = 11
};

class LinkSocket {
public:
    LinkSocket();
    // A connection accepted by `listener`: takes its flags and error.
    LinkSocket(const LinkSocket& listener, SocketHandle accepted);
    ~LinkSocket();
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // Parses `address` and opens the socket: 1 and LINK_OPEN set on success,
    // 0 with `error` set on failure.
    int open(const char* address);
    void close();
    bool isOpen() const { return (flags & LINK_OPEN) != 0; }
    // Stream sockets: nonzero once the connection can be written to, 0 while
    // it is still being made, -1 (and closed flag) when it failed. Datagram
    // sockets: 0.
    int isConnected();
    // The handle of a pending connection, or NO_SOCKET. Waits up to `ms`
    // milliseconds for one unless `block` is set and `ms` is 0, which waits in
    // accept itself.
    SocketHandle accept(int block, int ms);
    // One receive / one send: the count moved, 0 when not blocking and the
    // socket is not ready, -1 on failure or when the peer has closed.
    int read(void* buffer, int size, int block);
    int write(const void* data, int size, int block);

    uint32_t flags;
    SocketHandle handle;
    int error;
    sockaddr_in address;

private:
    int fail(int code);
};
