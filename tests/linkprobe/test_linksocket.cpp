/*
 * Checks LinkSocket over real sockets of this machine: which address texts open, what a refused
 * text leaves behind, and how a listener, a client and an accepted connection work together. The
 * connection tests open their listener on port 0, read the port the system chose with boundPort,
 * and build the next address text from it with at. Both ends live in one thread, so a step that
 * waits comes after the other end's step that lets it finish. Waits for a non-blocking client are
 * polling loops with a bound.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <chrono>
#include <thread>
#include "linkprobe/linksocket.h"

namespace {

const uint32_t TCP = LINK_INET | LINK_STREAM;
const uint32_t UDP = LINK_INET | LINK_DATAGRAM;
// The option letter s sets both of these bits, so a server's flags are compared with the pair.
const uint32_t SERVER = LINK_SERVER | LINK_ACCEPTS;

// Asks the system for the port, in host order, or -1 on failure. s.address would not do: after
// opening port 0 it still holds 0.
int boundPort(const LinkSocket& s)
{
    sockaddr_in a;
    SockLen len = sizeof a;
    memset(&a, 0, sizeof a);
    if (getsockname(s.handle, (sockaddr*)&a, &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

std::string at(int port, const char* options)
{
    return "tcp,127.0.0.1:" + std::to_string(port) + "," + options + ",";
}

}  // namespace

TEST(LinkSocket, FreshWrapperHoldsNothing)
{
    LinkSocket s;
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.handle, NO_SOCKET);
    EXPECT_EQ(s.error, ZE_NO_ERROR);
}

// The expected flags show how far the text was read: protocol, then options, then port, then host.
// "xyz" leaves 0, while "cs" leaves the TCP bits and both roles, because the letters are stored
// before their combination is judged.
TEST(LinkSocket, AddressTextsThatDoNotOpen)
{
    struct Case {
        const char* text;
        int error;
        uint32_t flags;  // what the text had set before it was refused
    } cases[] = {
        {"", ZE_BAD_ADDRESS, 0},
        {"tcp,127.0.0.1:80,c", ZE_BAD_ADDRESS, 0},  // no final comma
        {"tcp127.0.0.1:80,c,", ZE_BAD_ADDRESS, 0},
        {"tcp,127.0.0.1:80", ZE_BAD_ADDRESS, 0},
        {"xyz,127.0.0.1:80,c,", ZE_UNSUPPORED_OR_BAD_PROTOCOL, 0},
        {"TCP,127.0.0.1:80,c,", ZE_UNSUPPORED_OR_BAD_PROTOCOL, 0},
        {"xyz,127.0.0.1:80,cs,", ZE_UNSUPPORED_OR_BAD_PROTOCOL, 0},  // protocol comes first
        {"tcp,127.0.0.1:80,cs,", ZE_BAD_CLIENT_SERVER_OPTION, TCP | LINK_CLIENT | SERVER},
        {"tcp,127.0.0.1:80,,", ZE_BAD_CLIENT_SERVER_OPTION, TCP},
        {"udp,127.0.0.1:80,nb,", ZE_BAD_CLIENT_SERVER_OPTION, UDP | LINK_NODELAY | LINK_NONBLOCKING},
        {"tcp,127.0.0.1:80,,c,", ZE_BAD_CLIENT_SERVER_OPTION, TCP},  // the third comma ends the options
        {"tcp,127.0.0.1,c,", ZE_BAD_IP_ADDRESS, TCP | LINK_CLIENT},
        {"tcp,noport,cs,", ZE_BAD_CLIENT_SERVER_OPTION, TCP | LINK_CLIENT | SERVER},  // options come before ':'
        {"tcp,127.0.0.1:70000,s,", ZE_BAD_IP_ADDRESS, TCP | SERVER},  // no such port
        {"tcp,127.0.0.1:-1,s,", ZE_BAD_IP_ADDRESS, TCP | SERVER},
        {"tcp,no-such-host.invalid:80,c,", ZE_UNABLE_TO_LOOKUP_NAME, TCP | LINK_CLIENT},
        {"tcp,10.255.255.1:0,s,", ZE_UNABLE_TO_BIND, TCP | SERVER},  // not an address of this machine
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LinkSocket s;
        EXPECT_EQ(s.open(c.text), 0);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.handle, NO_SOCKET);
    }
}

// Port 0 stays 0 in s.address even though the system binds a real port, so the table expects 0
// there.
TEST(LinkSocket, AddressTextsThatOpen)
{
    struct Case {
        const char* text;
        uint32_t flags;
        uint32_t host;  // host order
        int port;       // -1: any (chosen by the system)
    } cases[] = {
        {"tcp,127.0.0.1:0,s,", TCP | SERVER | LINK_OPEN, 0x7f000001, 0},
        {"tcp,*:0,s,", TCP | SERVER | LINK_OPEN, 0, 0},
        {"tcp,localhost:0,xsx,", TCP | SERVER | LINK_OPEN, 0x7f000001, 0},  // letters anywhere
        {"tcp,127.0.0.1:0,bns,", TCP | SERVER | LINK_NODELAY | LINK_NONBLOCKING | LINK_OPEN, 0x7f000001, 0},
        {"tcp,127.0.0.1:  +47391,s,", TCP | SERVER | LINK_OPEN, 0x7f000001, 47391},  // blanks and a sign
        {"tcp,127.0.0.1:abc,s,", TCP | SERVER | LINK_OPEN, 0x7f000001, 0},      // no digits
        {"udp,*:0,s,", UDP | SERVER | LINK_OPEN, 0, 0},
        {"udp,127.0.0.1:9,c,", UDP | LINK_CLIENT | LINK_OPEN, 0x7f000001, 9},  // nothing to connect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LinkSocket s;
        // ASSERT ends the whole test at the first text that fails, since the checks below need an
        // open socket.
        ASSERT_EQ(s.open(c.text), 1) << "error " << s.error;
        EXPECT_EQ(s.error, ZE_NO_ERROR);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_NE(s.handle, NO_SOCKET);
        EXPECT_EQ(s.address.sin_family, AF_INET);
        EXPECT_EQ(ntohl(s.address.sin_addr.s_addr), c.host);
        EXPECT_EQ(ntohs(s.address.sin_port), c.port);
        // A datagram socket has no connection, so even an open client reports 0.
        if (c.flags & LINK_DATAGRAM) {
            EXPECT_EQ(s.isConnected(), 0);
        }
        s.close();
        EXPECT_EQ(s.handle, NO_SOCKET);
        // close drops LINK_OPEN alone; the protocol, role and option bits stay readable.
        EXPECT_EQ(s.flags, c.flags & ~LINK_OPEN);
    }
}

TEST(LinkSocket, ClientWithoutServerCannotConnect)
{
    int port;
    {
        LinkSocket listener;
        ASSERT_EQ(listener.open(at(0, "s").c_str()), 1);
        port = boundPort(listener);
    }
    // The listener's scope has ended and its socket is closed, so the port is a real one on which
    // nobody listens. Without the letter b, open waits for the outcome and reports the refusal
    // itself.
    LinkSocket s;
    EXPECT_EQ(s.open(at(port, "c").c_str()), 0);
    EXPECT_EQ(s.error, ZE_UNABLE_TO_CONNECT);
    EXPECT_EQ(s.handle, NO_SOCKET);
}

TEST(LinkSocket, ReopeningReleasesTheSocketHeldBefore)
{
    LinkSocket s;
    ASSERT_EQ(s.open(at(0, "s").c_str()), 1);
    int port = boundPort(s);
    // The port is only free again if the first listener was closed.
    EXPECT_EQ(s.open(at(port, "s").c_str()), 1) << "error " << s.error;
    // The same number shows that the second open bound the port named in the text.
    EXPECT_EQ(boundPort(s), port);
}

TEST(LinkSocket, ConnectAcceptAndExchange)
{
    LinkSocket listener;
    ASSERT_EQ(listener.open(at(0, "s").c_str()), 1);
    int port = boundPort(listener);
    // Nothing pending yet; a client cannot accept at all.
    EXPECT_EQ(listener.accept(0, 0), NO_SOCKET);
    EXPECT_EQ(listener.accept(0, 20), NO_SOCKET);

    LinkSocket client;
    ASSERT_EQ(client.open(at(port, "cb").c_str()), 1) << "error " << client.error;
    EXPECT_EQ(client.flags, TCP | LINK_CLIENT | LINK_NONBLOCKING | LINK_OPEN);
    EXPECT_EQ(client.accept(0, 0), NO_SOCKET);
    int connected = 0;
    // With b, open returns while the connection may still be under way. Zero means pending and is
    // polled for at least 500 * 10 ms; a negative result ends the loop and fails the assertion
    // below.
    for (int i = 0; i < 500 && (connected = client.isConnected()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(connected, 0);

    SocketHandle h = listener.accept(0, 5000);
    ASSERT_NE(h, NO_SOCKET);
    // The accepted handle comes bare; this constructor wraps it and takes flags and error over
    // from the listener.
    LinkSocket conn(listener, h);
    EXPECT_EQ(conn.flags, listener.flags);
    EXPECT_EQ(conn.error, listener.error);
    EXPECT_EQ(conn.handle, h);

    char buf[16];
    EXPECT_EQ(conn.read(buf, sizeof buf, 0), 0);  // nothing sent yet
    EXPECT_EQ(client.write("ping", 4, 0), 4);
    // With 1 as last argument read waits for data, but returns what has arrived, here 4 bytes,
    // without filling all 16.
    EXPECT_EQ(conn.read(buf, sizeof buf, 1), 4);
    EXPECT_EQ(memcmp(buf, "ping", 4), 0);

    EXPECT_EQ(conn.write("pong!", 5, 1), 5);
    int n = 0;
    for (int i = 0; i < 500 && (n = client.read(buf, sizeof buf, 0)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(memcmp(buf, "pong!", 5), 0);

    // The peer's end of the connection reads as a failure.
    client.close();
    // A closed peer gives -1 and not 0, so a result of 0 can be taken as "nothing yet" by the
    // polling loop above.
    EXPECT_EQ(conn.read(buf, sizeof buf, 1), -1);
    conn.close();
    EXPECT_EQ(conn.handle, NO_SOCKET);
    EXPECT_EQ(conn.read(buf, sizeof buf, 0), -1);
    EXPECT_EQ(conn.write("x", 1, 0), -1);
}

// Without b the client's open returns only once connected. The listener does not call accept here:
// the system completes the connection in the listen queue.
TEST(LinkSocket, StreamClientOfNoDelayIsConnectedAtOnce)
{
    LinkSocket listener;
    ASSERT_EQ(listener.open(at(0, "s").c_str()), 1);
    LinkSocket client;
    ASSERT_EQ(client.open(at(boundPort(listener), "cn").c_str()), 1) << "error " << client.error;
    EXPECT_EQ(client.flags, TCP | LINK_CLIENT | LINK_NODELAY | LINK_OPEN);
    EXPECT_GT(client.isConnected(), 0);
}
