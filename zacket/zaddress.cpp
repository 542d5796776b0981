/*
 * Turns the short text form of an address into the platform's record and a flag word, and back,
 * and asks the system for host names and this machine's own addresses. The text form of set splits
 * the string at its commas, collects the flags, settles the family and then fills in the bytes;
 * getString walks the same layout in the other direction. The family decides where the port lies,
 * so it has to be in the record before setPort or getPort is used. Whatever needs a name lookup
 * first calls initWindows, which keeps its success in a global flag.
 */
#include "zacket/zaddress.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>
#include "o/zassert.h"
#include "zacket/zocket.h"

int wsaStartupFlag = 0;
WSADATA wsaData;

// getString hands these out in turn, so a returned text survives the next four calls and is
// overwritten by the fifth.
static char getStringBuffers[ZADDRESS_STRING_BUFFERS][ZADDRESS_STRING_SIZE];
static int getStringBufNum = 0;

// A failed start leaves the flag at 0, so the next call tries again.
int initWindows()
{
    if (wsaStartupFlag) return 1;
    if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0) return 0;
    wsaStartupFlag = 1;
    return 1;
}

// The result is in network byte order. Text that is not an address gives INADDR_NONE, which is -1
// as an int.
int dottedDecimalToIp(const char* text) { return (int)inet_addr(text); }

int lookupHostAddress(const char* name, unsigned long& address)
{
    if (!name) return 0;
    struct hostent* h = gethostbyname(name);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list || !h->h_addr_list[0])
        return 0;
    // The entry belongs to the socket library and a later lookup may overwrite it, so the four
    // bytes are copied out, through a type of exactly 32 bits.
    uint32_t ip;
    memcpy(&ip, h->h_addr_list[0], 4);
    address = ip;
    return 1;
}

// The text lies in a buffer of the socket library that a later call reuses; getString copies it at
// once.
char* ipToDottedDecimal(int ip)
{
    struct in_addr a;
    a.s_addr = (u_long)(unsigned)ip;
    return inet_ntoa(a);
}

// Byte positions in the address record. IPv4 and zlocal: port at 2-3,
// address at 4-7. IPX: network number at 2-5, node at 6-11, socket
// number (the port) at 12-13.
enum { kIpPort = 2, kIpAddr = 4, kIpxNet = 2, kIpxNode = 6, kIpxSocket = 12 };

static unsigned char* bytesOf(struct sockaddr& s) { return (unsigned char*)&s; }
static const unsigned char* bytesOf(const struct sockaddr& s) { return (const unsigned char*)&s; }

// Port 3999 is 0x0F9F and is stored as 0F 9F. Higher bits are dropped, so 65537 is stored as 1.
static void put16(unsigned char* p, unsigned v)  // network order
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ZAddress::ZAddress() { set("0.0.0.0", 0); }

ZAddress::ZAddress(const char* text, int port) { set(text, port); }

ZAddress::ZAddress(const struct sockaddr& record)
{
    sockaddr = record;
    // A bare record says nothing about protocol or side; those bits stay clear until setOptions or
    // one of the setProtocol methods adds them.
    flags = 0;
}

void ZAddress::set(int ip, int port)
{
    memset(&sockaddr, 0, sizeof sockaddr);
    sockaddr.sa_family = zfIP;
    put16(bytesOf(sockaddr) + kIpPort, (unsigned)port);
    // The address is already in network order, so its bytes are copied without swapping.
    memcpy(bytesOf(sockaddr) + kIpAddr, &ip, 4);
    flags = 0;
}

void ZAddress::set(const char* text, int port)
{
    // A private copy, because the parser writes terminators over commas and the colon. Text beyond
    // 79 characters is cut and null counts as empty.
    char copy[80];
    strncpy(copy, text ? text : "", sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    memset(&sockaddr, 0, sizeof sockaddr);
    flags = 0;
    int parsedPort = 0;

    char* protocol = copy;
    char* host = copy;
    char* comma = strchr(copy, ',');
    if (comma) {
        *comma = 0;
        host = comma + 1;
    }
    const char* options = "";
    if (host[0]) {
        // Searching from the second character needs a non-empty host; with an empty one it would
        // start beyond the terminator.
        char* second = strchr(host + 1, ',');
        if (second) {
            *second = 0;
            options = second + 1;
        }
    }

    int isZlocalText = 0;
    if (!strcmp(protocol, "tcp")) flags |= zoTCP;
    else if (!strcmp(protocol, "udp")) flags |= zoUDP;
    else if (!strcmp(protocol, "spx")) flags |= zoSPX;
    else if (!strcmp(protocol, "ipx")) flags |= zoIPX;
    else if (!strcmp(protocol, "zlocal")) {
        flags |= zoZLOCAL;
        isZlocalText = 1;
    }

    setOptions(options);

    char* colon = strchr(host, ':');
    if (colon) {
        *colon = 0;
        parsedPort = (int)strtol(colon + 1, nullptr, 10);  // atoi without its overflow
    }
    // A port passed as argument wins over the one in the text; 0 means that the text decides.
    if (port != 0) parsedPort = port;

    int family = zfNONE;
    if (flags & (zoTCP | zoUDP)) family = zfIP;
    else if (flags & (zoSPX | zoIPX)) family = zfIPX;
    else if (isZlocalText) family = zfZLOCAL;

    // A star stands for any address: the record stays zero apart from family and port. Without a
    // protocol word it means zlocal.
    if (host[0] == '*') {
        if (family == zfNONE) {
            family = zfZLOCAL;
            flags |= zoZLOCAL;
        }
        sockaddr.sa_family = (u_short)family;
        setPort(parsedPort);
        return;
    }

    int dots = 0;
    for (const char* p = host; *p; p++)
        if (*p == '.') dots++;

    // The number of dots alone selects this form, whatever the protocol word was. "12.0A1B:5"
    // gives network 00 00 00 12, node 0A 1B 00 00 00 00 and port 5.
    if (dots == 1) {
        // network "." node, both hexadecimal. The network number is read
        // unsigned so that every 32-bit value round-trips. The node takes two
        // digits per byte from the (up to) 12 characters after the dot; a
        // shorter text leaves the rest of the node zero and a character that
        // is not a hexadecimal digit counts as 0.
        memset(&sockaddr, 0, sizeof sockaddr);
        sockaddr.sa_family = zfIPX;
        char* dot = strchr(host, '.');
        *dot = 0;
        unsigned long net = strtoul(host, nullptr, 16);
        unsigned char* b = bytesOf(sockaddr);
        b[kIpxNet] = (unsigned char)(net >> 24);
        b[kIpxNet + 1] = (unsigned char)(net >> 16);
        b[kIpxNet + 2] = (unsigned char)(net >> 8);
        b[kIpxNet + 3] = (unsigned char)net;
        setPort(parsedPort);
        const char* node = dot + 1;
        size_t avail = strlen(node);
        for (int i = 0; i < 12 && (size_t)i < avail; i++) {
            int d = hexDigit(node[i]);
            if (d < 0) d = 0;
            // The first digit of a pair fills the upper half of the byte and the second is merged
            // in, which relies on the bytes having been cleared above.
            b[kIpxNode + i / 2] |= (unsigned char)(i % 2 == 0 ? d << 4 : d);
        }
        return;
    }

    unsigned long found = inet_addr(host);
    if (found == INADDR_NONE) {
        found = 0;
        if (initWindows()) lookupHostAddress(host, found);
    }
    uint32_t ip = (uint32_t)found;
    memset(&sockaddr, 0, sizeof sockaddr);
    sockaddr.sa_family = zfIP;
    setPort(parsedPort);
    memcpy(bytesOf(sockaddr) + kIpAddr, &ip, 4);
}

// Adds bits and clears none; unknown letters are skipped. The letter s sets two bits because
// Zocket::accept demands both.
void ZAddress::setOptions(const char* letters)
{
    if (!letters) return;
    for (const char* p = letters; *p; p++) {
        switch (*p) {
        case 'c': flags |= zoCLIENT; break;
        case 's': flags |= zoSERVER | zoLISTENER; break;
        case 'n': flags |= zoNODELAY; break;
        case 'b': flags |= zoNONBLOCKING; break;
        case 'r': flags |= zoNORETRY; break;
        }
    }
}

// Replaces the protocol bits by the stream protocol of the record's family. zoZLOCAL is not in the
// mask, so a zlocal address keeps it.
void ZAddress::setProtocolConnectionBased()
{
    flags &= ~(unsigned)(zoTCP | zoUDP | zoSPX | zoIPX);
    if (isIPX()) flags |= zoSPX;
    else if (isIP()) flags |= zoTCP;
}

void ZAddress::setProtocolDgramBased()
{
    flags &= ~(unsigned)(zoTCP | zoUDP | zoSPX | zoIPX);
    if (isIPX()) flags |= zoIPX;
    else if (isIP()) flags |= zoUDP;
}

// Changing the family after this call would make getPort read other bytes.
void ZAddress::setPort(int port)
{
    put16(bytesOf(sockaddr) + (isIPX() ? kIpxSocket : kIpPort), (unsigned)port);
}

int ZAddress::getPort() const
{
    const unsigned char* p = bytesOf(sockaddr) + (isIPX() ? kIpxSocket : kIpPort);
    return (p[0] << 8) | p[1];
}

// Reads bytes 4-7 whatever the family. In an IPX record these are parts of the network number and
// the node, so test isIPX first, as getString does.
int ZAddress::getIP() const
{
    int ip;
    memcpy(&ip, bytesOf(sockaddr) + kIpAddr, 4);
    return ip;
}

char* ZAddress::getString(int withPort, int withProtocol, int withOptions) const
{
    char* out = getStringBuffers[getStringBufNum];
    getStringBufNum = (getStringBufNum + 1) % ZADDRESS_STRING_BUFFERS;
    const size_t size = ZADDRESS_STRING_SIZE;
    out[0] = 0;
    size_t n = 0;
    // Appends with the bound of the buffer; a text that does not fit is cut.
    auto append = [&](const char* s) {
        size_t len = strlen(s);
        // Keeps one byte for the terminator: with 45 characters in the 48-byte buffer, a text of 5
        // is cut to 2.
        if (n + len >= size) len = size - 1 - n;
        memcpy(out + n, s, len);
        n += len;
        out[n] = 0;
    };

    if (withProtocol) {
        if (flags & zoTCP) append("tcp,");
        else if (flags & zoUDP) append("udp,");
        else if (flags & zoSPX) append("spx,");
        else if (flags & zoIPX) append("ipx,");
        else if (flags & zoZLOCAL) append("zlocal,");
    }
    char part[40];
    const unsigned char* b = bytesOf(sockaddr);
    if (isIPX()) {
        unsigned long net = ((unsigned long)b[kIpxNet] << 24) | ((unsigned long)b[kIpxNet + 1] << 16)
                            | ((unsigned long)b[kIpxNet + 2] << 8) | b[kIpxNet + 3];
        snprintf(part, sizeof part, "%lX.%02X%02X%02X%02X%02X%02X", net, b[kIpxNode], b[kIpxNode + 1],
                 b[kIpxNode + 2], b[kIpxNode + 3], b[kIpxNode + 4], b[kIpxNode + 5]);
        append(part);
    } else if (getIP() != 0) {
        append(ipToDottedDecimal(getIP()));
    } else {
        append("*");
    }
    if (withPort) {
        snprintf(part, sizeof part, ":%d", getPort());
        append(part);
    }
    // Protocol bits count here as well, so a tcp address without option letters ends in a bare
    // comma, which set reads as empty options.
    if (withOptions && flags != 0) {
        append(",");
        if (flags & zoCLIENT) append("c");
        if (flags & zoSERVER) append("s");
        if (flags & zoNODELAY) append("n");
        if (flags & zoNONBLOCKING) append("b");
        if (flags & zoNORETRY) append("r");
    }
    return out;
}

// Meant for two calls: size 0 returns the bytes needed, terminator included, and a second call
// with such a buffer copies the name. A buffer that is too small gets nothing and the answer is 0.
int ZAddress::getName(char* buffer, int size) const
{
    if (!initWindows()) return 0;
    int ip = getIP();
    struct hostent* h = gethostbyaddr((const char*)&ip, 4, AF_INET);
    if (!h || !h->h_name) return 0;
    int need = (int)strlen(h->h_name) + 1;
    if (size == 0) return need;
    ZASSERT(buffer);
    if (!buffer || need > size) return 0;
    memcpy(buffer, h->h_name, (size_t)need);
    return need;
}

// Success also clears the port and all flags, through set. Failure marks the record with zfNONE.
int ZAddress::fillMyIPAddress()
{
    if (!initWindows()) {
        sockaddr.sa_family = zfNONE;
        return 0;
    }
    char name[80];
    if (gethostname(name, sizeof name) != 0) name[0] = 0;
    // A name that had to be cut may arrive without its terminator.
    name[sizeof name - 1] = 0;
    unsigned long found = 0;
    if (!lookupHostAddress(name, found)) {
        sockaddr.sa_family = zfNONE;
        return 0;
    }
    int ip = (int)(uint32_t)found;
    set(ip, 0);
    if (ip == 0) {
        sockaddr.sa_family = zfNONE;
        return 0;
    }
    return 1;
}

// Binds a listening SPX socket to any address, so that the system fills in network and node, and
// reads them back while the socket is open. Flags are left alone. Closing an SPX socket sleeps, so
// a successful open costs at least half a second.
int ZAddress::fillMyIPXAddress()
{
    Zocket z(ZAddress("spx,*:0,s", 0));
    if (!z.isOpen()) {
        sockaddr.sa_family = zfNONE;
        return 0;
    }
    int len = (int)sizeof sockaddr;
    int ok = getsockname((SOCKET)z.getSockFD(), &sockaddr, &len) == 0;
    z.close(0);
    return ok ? 1 : 0;
}
