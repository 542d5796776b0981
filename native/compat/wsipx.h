// Native build only: the IPX address record. Linux has no IPX here, so
// opening such a socket fails like it does where the protocol is missing.
#pragma once
#include <winsock.h>
#ifndef AF_IPX
#define AF_IPX 4
#endif
#define NSPROTO_IPX 1000
#define NSPROTO_SPX 1256
#define NSPROTO_SPXII 1257
struct SOCKADDR_IPX {
    short sa_family;
    char sa_netnum[4];
    char sa_nodenum[6];
    unsigned short sa_socket;
};
typedef SOCKADDR_IPX* PSOCKADDR_IPX;
