#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "zacket/zaddress.h"

static std::string bytes(const void* p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", ((const unsigned char*)p)[i]);
        s += b;
    }
    return s;
}

static std::string node(const ZAddress& a) { return bytes((const char*)&a.sockaddr + 6, 6); }
static std::string ipxNet(const ZAddress& a) { return bytes((const char*)&a.sockaddr + 2, 4); }

TEST(ZAddressText, ParsesAndWritesBack)
{
    struct Case {
        const char* text;
        int port;
        int family;
        int parsedPort;
        unsigned flags;
        const char* ip;    // dotted IPv4 address (families 2 and 20)
        const char* full;  // getString(1, 1, 1)
    };
    const Case cases[] = {
        {"tcp,10.0.0.5:3999,c", 0, 2, 3999, zoTCP | zoCLIENT, "10.0.0.5", "tcp,10.0.0.5:3999,c"},
        {"udp,*:0,s", 0, 2, 0, zoUDP | zoSERVER | zoLISTENER, "0.0.0.0", "udp,*:0,s"},
        // A wildcard without protocol is in-process; its options part is a bare comma.
        {"*:5", 0, 20, 5, zoZLOCAL, "0.0.0.0", "zlocal,*:5,"},
        {"zlocal,*:7,c", 0, 20, 7, zoZLOCAL | zoCLIENT, "0.0.0.0", "zlocal,*:7,c"},
        // The port argument takes the place of the text's port.
        {"tcp,10.0.0.5:80,c", 90, 2, 90, zoTCP | zoCLIENT, "10.0.0.5", "tcp,10.0.0.5:90,c"},
        {"tcp,*,s", 4000, 2, 4000, zoTCP | zoSERVER | zoLISTENER, "0.0.0.0", "tcp,*:4000,s"},
        // Without options a TCP address ends in a bare comma.
        {"tcp,10.0.0.5:3999", 0, 2, 3999, zoTCP, "10.0.0.5", "tcp,10.0.0.5:3999,"},
        // Options are found anywhere and written in a fixed order.
        {"tcp,1.2.3.4:1,rbxnsc", 0, 2, 1,
         zoTCP | zoCLIENT | zoSERVER | zoLISTENER | zoNODELAY | zoNONBLOCKING | zoNORETRY, "1.2.3.4",
         "tcp,1.2.3.4:1,csnbr"},
        // A host name without dots is looked up.
        {"udp,localhost:53,c", 0, 2, 53, zoUDP | zoCLIENT, "127.0.0.1", "udp,127.0.0.1:53,c"},
        // The IPv4 family whatever the protocol.
        {"spx,10.1.2.3:9,c", 0, 2, 9, zoSPX | zoCLIENT, "10.1.2.3", "spx,10.1.2.3:9,c"},
        // No protocol, no options: nothing after the port.
        {"0.0.0.0", 0, 2, 0, 0, "0.0.0.0", "*:0"},
        {"bogus,10.0.0.1:2,c", 0, 2, 2, zoCLIENT, "10.0.0.1", "10.0.0.1:2,c"},
    };
    for (const Case& c : cases) {
        ZAddress a(c.text, c.port);
        EXPECT_EQ(a.sockaddr.sa_family, c.family) << c.text;
        EXPECT_EQ(a.getPort(), c.parsedPort) << c.text;
        EXPECT_EQ(a.flags, c.flags) << c.text;
        EXPECT_STREQ(ipToDottedDecimal(a.getIP()), c.ip) << c.text;
        EXPECT_STREQ(a.getString(1, 1, 1), c.full) << c.text;
        // The record beyond the IPv4 address stays zero.
        EXPECT_EQ(bytes((const char*)&a.sockaddr + 8, 8), "0000000000000000") << c.text;
    }
}

TEST(ZAddressText, OneDotHostIsIpx)
{
    struct Case {
        const char* text;
        const char* net;
        const char* node;
        int port;
        const char* withoutOptions;  // getString(1, 1, 0)
        const char* full;            // getString(1, 1, 1)
    };
    const Case cases[] = {
        {"ipx,1A2B.00A0C9123456:5,s", "00001A2B", "00A0C9123456", 5, "ipx,1A2B.00A0C9123456:5",
         "ipx,1A2B.00A0C9123456:5,s"},
        {"ipx,1a2b.00a0c9123456:5,s", "00001A2B", "00A0C9123456", 5, "ipx,1A2B.00A0C9123456:5",
         "ipx,1A2B.00A0C9123456:5,s"},
        // A name with one dot is read as IPX too: "e" of "example" and "c" of
        // "com" are hexadecimal digits.
        {"tcp,example.com:80,c", "0000000E", "C00000000000", 80, "tcp,E.C00000000000:80",
         "tcp,E.C00000000000:80,c"},
        // The longest text: every option and the largest numbers.
        {"ipx,FFFFFFFF.FFFFFFFFFFFF:65535,csnbr", "FFFFFFFF", "FFFFFFFFFFFF", 65535,
         "ipx,FFFFFFFF.FFFFFFFFFFFF:65535", "ipx,FFFFFFFF.FFFFFFFFFFFF:65535,csnbr"},
        // A short node leaves the rest zero; a non-hexadecimal digit counts as 0;
        // digits beyond twelve are ignored.
        {"ipx,1.00A0:2", "00000001", "00A000000000", 2, "ipx,1.00A000000000:2", "ipx,1.00A000000000:2,"},
        {"ipx,1.zz1", "00000001", "001000000000", 0, "ipx,1.001000000000:0", "ipx,1.001000000000:0,"},
        {"ipx,2.", "00000002", "000000000000", 0, "ipx,2.000000000000:0", "ipx,2.000000000000:0,"},
        {"ipx,3.0102030405060708", "00000003", "010203040506", 0, "ipx,3.010203040506:0",
         "ipx,3.010203040506:0,"},
    };
    for (const Case& c : cases) {
        ZAddress a(c.text, 0);
        EXPECT_EQ(a.sockaddr.sa_family, 6) << c.text;
        EXPECT_EQ(a.isIPX(), 1) << c.text;
        EXPECT_EQ(ipxNet(a), c.net) << c.text;
        EXPECT_EQ(node(a), c.node) << c.text;
        EXPECT_EQ(a.getPort(), c.port) << c.text;
        char socketNumber[8];
        snprintf(socketNumber, sizeof socketNumber, "%04X", c.port);
        EXPECT_EQ(bytes((const char*)&a.sockaddr + 12, 2), socketNumber) << c.text;
        EXPECT_STREQ(a.getString(1, 1, 0), c.withoutOptions) << c.text;
        EXPECT_STREQ(a.getString(1, 1, 1), c.full) << c.text;
        // Read back, the text gives the same record.
        ZAddress b(a.getString(1, 1, 1), 0);
        EXPECT_EQ(bytes(&b.sockaddr, 16), bytes(&a.sockaddr, 16)) << c.text;
    }
}

TEST(ZAddressText, StringBuffersRotate)
{
    ZAddress a("tcp,10.0.0.5:1,c", 0), b("udp,*:2,s", 0);
    char* first = a.getString(1, 1, 1);
    for (int i = 0; i < 4; i++) b.getString(1, 1, 1);
    EXPECT_STREQ(first, "tcp,10.0.0.5:1,c");
    char* fifth = b.getString(1, 1, 1);
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(first, "udp,*:2,s");
    EXPECT_STREQ(a.getString(0, 0, 0), "10.0.0.5");
    EXPECT_STREQ(a.getString(0, 1, 0), "tcp,10.0.0.5");
}

TEST(ZAddressText, DefaultSetAndRecordConstructors)
{
    ZAddress d;
    EXPECT_EQ(d.isIP(), 1);
    EXPECT_EQ(d.getIP(), 0);
    EXPECT_EQ(d.getPort(), 0);
    EXPECT_EQ(d.flags, 0u);
    EXPECT_EQ(sizeof(ZAddress), 20u);

    ZAddress s("tcp,1.2.3.4:5,c", 0);
    s.set(dottedDecimalToIp("9.8.7.6"), 300);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(bytes(&s.sockaddr, 8), "0200012C09080706");

    ZAddress r(s.sockaddr);
    EXPECT_EQ(bytes(&r.sockaddr, 16), bytes(&s.sockaddr, 16));
    EXPECT_EQ(r.flags, 0u);

    s.setPort(0x1234);
    EXPECT_EQ(bytes((char*)&s.sockaddr + 2, 2), "1234");
    EXPECT_EQ(s.getPort(), 0x1234);
}

TEST(ZAddressText, ProtocolSwitches)
{
    struct Case { const char* text; unsigned conn, dgram; };
    const Case cases[] = {
        {"udp,10.0.0.1:1,c", zoTCP | zoCLIENT, zoUDP | zoCLIENT},
        {"tcp,10.0.0.1:1,c", zoTCP | zoCLIENT, zoUDP | zoCLIENT},
        {"ipx,1.000000000001:1,s", zoSPX | zoSERVER | zoLISTENER, zoIPX | zoSERVER | zoLISTENER},
        {"zlocal,*:1,c", zoZLOCAL | zoCLIENT, zoZLOCAL | zoCLIENT},
    };
    for (const Case& c : cases) {
        ZAddress a(c.text, 0);
        a.setProtocolConnectionBased();
        EXPECT_EQ(a.flags, c.conn) << c.text;
        a.setProtocolDgramBased();
        EXPECT_EQ(a.flags, c.dgram) << c.text;
    }
}

TEST(ZAddressHost, OwnAddressesAndNames)
{
    ZAddress me;
    ASSERT_EQ(me.fillMyIPAddress(), 1);
    EXPECT_EQ(me.isIP(), 1);
    EXPECT_NE(me.getIP(), 0);

    // No IPX network here.
    ZAddress ipx("tcp,1.2.3.4:5,c", 0);
    EXPECT_EQ(ipx.fillMyIPXAddress(), 0);
    EXPECT_EQ(ipx.sockaddr.sa_family, 0);

    ZAddress lo("tcp,127.0.0.1:1,c", 0);
    int need = lo.getName(nullptr, 0);
    ASSERT_GT(need, 1);
    std::string buf(need, 'x');
    EXPECT_EQ(lo.getName(&buf[0], need), need);
    EXPECT_EQ(strlen(buf.c_str()), (size_t)need - 1);
    std::string small(need - 1, 'x');
    EXPECT_EQ(lo.getName(&small[0], need - 1), 0);
    EXPECT_EQ(small, std::string(need - 1, 'x'));
}
