// Network addresses of the packet transport: the platform's 16-byte address
// record plus a flag word (protocol, side, options), written and read as one
// short text such as "tcp,10.0.0.5:3999,c".
#pragma once
#include <winsock.h>

// Flag bits of ZAddress::flags and Zocket::zocketFlags.
enum {
    zoNONBLOCKING = 0x1,
    zoSERVER = 0x2,
    zoCLIENT = 0x4,
    zoZLOCAL = 0x8,
    zoTCP = 0x10,
    zoUDP = 0x20,
    zoOPEN = 0x40,
    zoLISTENER = 0x80,
    zoNODELAY = 0x100,
    zoIPX = 0x200,
    zoSPX = 0x400,
    zoNORETRY = 0x800,
    zoPEERCLOSED = 0x1000,
    zoERROR = 0x2000,
    zoCONNBASED = 0x418,   // TCP, SPX or zlocal
    zoDGRAMBASED = 0x220,  // UDP or IPX
};

// Address families in the record.
enum { zfNONE = 0, zfIP = 2, zfIPX = 6, zfZLOCAL = 20 };

// Number of rotating result buffers of ZAddress::getString, and their size
// (the longest text, an IPX address with protocol, port and every option,
// takes 40 characters).
enum { ZADDRESS_STRING_BUFFERS = 5, ZADDRESS_STRING_SIZE = 48 };

struct ZAddress {
    struct sockaddr sockaddr;
    unsigned int flags;

    ZAddress();
    ZAddress(const char* text, int port);
    explicit ZAddress(const struct sockaddr& record);

    void set(int ip, int port);
    void set(const char* text, int port);
    void setOptions(const char* letters);
    void setProtocolConnectionBased();
    void setProtocolDgramBased();
    void setPort(int port);
    int getPort() const;
    int getIP() const;
    int isIP() const { return sockaddr.sa_family == zfIP; }
    int isIPX() const { return sockaddr.sa_family == zfIPX; }
    int isZLocal() const { return sockaddr.sa_family == zfZLOCAL; }
    char* getString(int withPort, int withProtocol, int withOptions) const;
    int getName(char* buffer, int size) const;
    int fillMyIPAddress();
    int fillMyIPXAddress();
};

// Starts the socket layer (version 1.1) the first time; 1 when it is started.
int initWindows();
extern int wsaStartupFlag;
extern WSADATA wsaData;

int dottedDecimalToIp(const char* text);
// The name lookup of the kit: the first IPv4 address (network order) that
// the system's lookup gives for a host name, into address; 0 (address left
// alone) when there is none. Windows Sockets must have been started.
int lookupHostAddress(const char* name, unsigned long& address);
char* ipToDottedDecimal(int ip);
