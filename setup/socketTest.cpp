// The network software test: the socket layer, a datagram socket, IPX support.
#include "setup/socketTest.h"

#include <string.h>

#include "o/xlat.h"
#include "setup/tests.h"
#include "zacket/zocket.h"

// WSAStartup calls of the runs not yet matched by a WSACleanup.
static int socketLayerStarts = 0;

int testSocketLayer()
{
    // The socket layer of the last run is shut down, but never under a
    // worker of a cancelled run that may still be using it (its sockets
    // would be closed under it, and their numbers handed out again).
    if (wsaDataInitialized && testWorkersAlive == 0) {
        for (; socketLayerStarts > 0; --socketLayerStarts) WSACleanup();
        wsaDataInitialized = 0;
    }
    if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0) {
        testPrintf(TEST_SOCKET, XLAT("TCP/IP Socket Layer Not Found\n"));
        testSetPassed(TEST_SOCKET, 0, 1);
        return 0;
    }
    wsaDataInitialized = 1;
    ++socketLayerStarts;
    testPrintf(TEST_SOCKET,
               XLAT("TCP/IP Socket Layer Version %d.%d\n  desc = %s\n  status = %s\n  maxSockets = %d\n"),
               LOBYTE(wsaData.wVersion), HIBYTE(wsaData.wVersion), wsaData.szDescription,
               wsaData.szSystemStatus, (int) wsaData.iMaxSockets);

    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        testPrintf(TEST_SOCKET, XLAT("Unable to create socket\n"));
        testSetPassed(TEST_SOCKET, 0, 2);
        return 0;
    }
    closesocket(s);
    if (hasIPXProtocol())
        testPrintf(TEST_SOCKET, XLAT("IPX Support detected.\n"));
    else
        testPrintf(TEST_SOCKET, XLAT("No IPX Support detected.\n"));
    testPrintf(TEST_SOCKET, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - testRunStart));
    testSetStatus(TEST_SOCKET, XLAT("Passed"));
    testSetPassed(TEST_SOCKET, 1, 0);
    return 1;
}

void fakeConnection()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = 0;
    to.sin_port = 0;
    connect(s, (sockaddr*) &to, sizeof to);
}
