/*
 * Runs Zocket objects against each other over loopback TCP, UDP and the in-process zlocal
 * protocol, and checks results, flags and error codes. Servers bind to port 0, boundPort reads
 * back the port the platform chose, and at builds the client's address text from it. A connection
 * takes two steps: accept leaves a pending socket in the listener, then a Zocket built from that
 * listener takes it over. Calls made in polling mode may come too early, so eventually repeats
 * them. The zlocal test also depends on the global table zlocalPendingConnections, which it must
 * leave empty.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "zacket/fulltime.h"
#include "zacket/zocket.h"

// The port that the platform gave a socket bound to port 0.
static int boundPort(const Zocket& z)
{
    struct sockaddr_in a;
    // Must hold the buffer size on entry, because getsockname reads it before overwriting it with
    // the length used.
    int len = sizeof a;
    if (getsockname((SOCKET)z.getSockFD(), (struct sockaddr*)&a, &len) != 0) return -1;
    // The port is stored in network byte order, so without ntohs a little-endian machine would
    // report 0x1234 as 0x3412.
    return ntohs(a.sin_port);
}

static std::string at(const char* protocol, int port, const char* options)
{
    char t[64];
    snprintf(t, sizeof t, "%s,127.0.0.1:%d,%s", protocol, port, options);
    return t;
}

// Polls until the condition holds, at most about two seconds.
template <class F> static bool eventually(F f)
{
    for (int i = 0; i < 1000; i++) {
        // Tested before the first sleep, so a condition that already holds costs no delay. It is
        // not called again after success, which matters because many conditions consume data or
        // accept a connection.
        if (f()) return true;
        sleepMils(5);
    }
    return false;
}

static DWORD WINAPI writeLater(LPVOID z)
{
    // Gives the main thread time to enter its blocking read first; otherwise the data could
    // already be there and the wait would go untested.
    sleepMils(50);
    ((Zocket*)z)->write("late", 4, 0);
    return 0;
}

TEST(ZocketOpen, RefusedAddresses)
{
    struct Case { const char* text; int error; };
    // An address needs exactly one of c and s: the first row has both, the second has no options,
    // and the third has only n.
    const Case cases[] = {
        {"tcp,127.0.0.1:1,cs", zeBAD_CLIENT_SERVER_OPTION},
        {"tcp,127.0.0.1:1", zeBAD_CLIENT_SERVER_OPTION},
        {"zlocal,*:1,n", zeBAD_CLIENT_SERVER_OPTION},
        {"bogus,127.0.0.1:1,c", zeUNSUPPORED_OR_BAD_PROTOCOL},
        // No IPX network here: the socket cannot be made.
        {"ipx,*:0,s", zeUNABLE_TO_OPEN_SOCKET},
        {"spx,*:0,s", zeUNABLE_TO_OPEN_SOCKET},
        {"spx,1.000000000001:5,c", zeUNABLE_TO_OPEN_SOCKET},
    };
    for (const Case& c : cases) {
        Zocket z(c.text);
        EXPECT_EQ(z.isOpen(), 0) << c.text;
        EXPECT_EQ(z.error, c.error) << c.text;
        EXPECT_EQ(z.getSockFD(), -1) << c.text;
        // The other errors come from the address text, so a platform error code is expected only
        // where opening the socket failed.
        if (c.error == zeUNABLE_TO_OPEN_SOCKET) {
            EXPECT_NE(z.nativeError, 0) << c.text;
        }
    }
    EXPECT_STREQ(zocketErrorStrings[zeBAD_CLIENT_SERVER_OPTION], "zeBAD_CLIENT_SERVER_OPTION");
    EXPECT_STREQ(zocketErrorStrings[zeUNSUPPORED_OR_BAD_PROTOCOL], "zeUNSUPPORED_OR_BAD_PROTOCOL");
    EXPECT_STREQ(zocketErrorStrings[zeUNABLE_TO_SET_OPTION], "zeUNABLE_TO_SET_OPTION");
    EXPECT_EQ(hasIPProtocol(), 1);
    EXPECT_EQ(hasIPXProtocol(), 0);

    // A refused connection.
    Zocket probe("tcp,127.0.0.1:0,s");
    // The probe borrows a free port and releases it, so nothing should be listening there when the
    // next client connects.
    ASSERT_TRUE(probe.isOpen());
    int port = boundPort(probe);
    probe.close(0);
    Zocket refused(at("tcp", port, "c").c_str());
    EXPECT_EQ(refused.isOpen(), 0);
    EXPECT_EQ(refused.error, zeUNABLE_TO_CONNECT);
    EXPECT_EQ(refused.nativeError, WSAECONNREFUSED);
    EXPECT_STREQ(refused.getNativeErrorString(), "connection refused");
}

TEST(ZocketOpen, BindRetryOnlyWithoutOptionR)
{
    Zocket first("tcp,127.0.0.1:0,s");
    ASSERT_TRUE(first.isOpen());
    int port = boundPort(first);
    char warning[128];
    snprintf(warning, sizeof warning, "WARNING: Bind failed (port %d), retying with reuseaddr option.\n", port);

    // Capture has to start before the constructor runs, since the bind and its warning happen
    // inside it. Reading the captured text ends the capture, so the second attempt starts a new
    // one.
    testing::internal::CaptureStdout();
    Zocket noRetry(at("tcp", port, "sr").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(noRetry.isOpen(), 0);
    EXPECT_EQ(noRetry.error, zeUNABLE_TO_BIND);
    EXPECT_EQ(noRetry.nativeError, WSAEADDRINUSE);

    // The second try with address reuse cannot take a port that a listener holds.
    testing::internal::CaptureStdout();
    Zocket retry(at("tcp", port, "s").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning);
    EXPECT_EQ(retry.isOpen(), 0);
    EXPECT_EQ(retry.error, zeUNABLE_TO_BIND);
}

TEST(ZocketTcp, ConnectAcceptAndTransfer)
{
    Zocket server("tcp,127.0.0.1:0,s");
    ASSERT_TRUE(server.isOpen());
    int port = boundPort(server);
    EXPECT_EQ(server.accept(1), 0);  // nothing waiting

    Zocket client(at("tcp", port, "cbn").c_str());
    ASSERT_TRUE(client.isOpen()) << client.error;
    // With option b the constructor can return while the connection is still being made, so the
    // state is polled.
    EXPECT_TRUE(eventually([&] { return client.isConnected() == 1; }));
    int handle = 0;
    // accept(1) returns 0 while nobody waits. The handle is kept to prove below that peer owns
    // this same socket.
    EXPECT_TRUE(eventually([&] { return (handle = server.accept(1)) != 0; }));
    ASSERT_GT(handle, 0);
    Zocket peer(&server);
    EXPECT_EQ(peer.getSockFD(), handle);
    EXPECT_EQ(peer.isOpen(), 1);
    EXPECT_EQ(peer.isConnected(), 1);
    EXPECT_EQ(peer.getPeerAddress().getIP(), dottedDecimalToIp("127.0.0.1"));

    char buf[16] = {0};
    // The third argument selects the mode: 0 waits for data, 1 polls and returns 0 if there is
    // none, 2 waits until the full count has arrived.
    EXPECT_EQ(peer.read(buf, sizeof buf, 1), 0);  // polled: nothing there yet
    EXPECT_EQ(client.write("hello world", 11, 1), 11);
    // Takes 5 of the 11 bytes sent; the other 6 stay queued for the next read.
    EXPECT_TRUE(eventually([&] { return peer.read(buf, 5, 1) == 5; }));
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(peer.read(buf, 6, 2), 6);  // whole: all six
    EXPECT_EQ(std::string(buf, 6), " world");

    // A blocking socket written in do-not-block mode stays blocking: a recv
    // made straight on the platform socket, before the data is there, waits
    // for it (a socket left non-blocking would fail it at once).
    EXPECT_EQ(peer.write("ok", 2, 1), 2);
    EXPECT_TRUE(eventually([&] { return client.read(buf, 2, 1) == 2; }));
    EXPECT_EQ(peer.getFlags() & zoNONBLOCKING, 0);
    EXPECT_EQ(client.setBlocking(0), 1);
    HANDLE later = CreateThread(nullptr, 0, writeLater, &client, 0, nullptr);
    EXPECT_EQ(recv((SOCKET)peer.getSockFD(), buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "late");
    // The thread uses client through a raw pointer, so it must finish before client is used again
    // or destroyed.
    WaitForSingleObject(later, INFINITE);
    CloseHandle(later);

    // After a do-not-block write a plain read of the Zocket waits as well.
    EXPECT_EQ(peer.write("x", 1, 1), 1);
    EXPECT_TRUE(eventually([&] { return client.read(buf, 1, 1) == 1; }));
    later = CreateThread(nullptr, 0, writeLater, &client, 0, nullptr);
    EXPECT_EQ(peer.read(buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "late");
    WaitForSingleObject(later, INFINITE);
    CloseHandle(later);

    // Datagram calls do nothing on a connection.
    ZAddress from;
    EXPECT_EQ(peer.dgramRead(buf, sizeof buf, 1, from), 0);

    // The peer closed: the read fails and the error sticks.
    client.close(0);
    EXPECT_EQ(client.isOpen(), 0);
    // Until the close reaches this side the poll returns 0, and only then -1.
    EXPECT_TRUE(eventually([&] { return peer.read(buf, sizeof buf, 1) == -1; }));
    EXPECT_NE(peer.getFlags() & zoERROR, 0);
}

// Writing to a peer that has closed fails with -1 and the error set, in
// both write modes; it never ends the process (a signal would, natively).
TEST(ZocketTcp, WriteToClosedPeerFails)
{
    for (int mode : {0, 1}) {
        Zocket server("tcp,127.0.0.1:0,s");
        ASSERT_TRUE(server.isOpen());
        Zocket client(at("tcp", boundPort(server), "c").c_str());
        ASSERT_TRUE(client.isOpen()) << client.error;
        ASSERT_TRUE(eventually([&] { return server.accept(1) > 0; }));
        Zocket peer(&server);
        client.close(0);
        char block[4096] = {0};
        int r = 0;
        // The first writes may still succeed, because the platform accepts data until it learns
        // that the other end is gone. Hence the repetition; r keeps the last result for the
        // failure message.
        EXPECT_TRUE(eventually([&] { return (r = peer.write(block, sizeof block, mode)) == -1; }))
            << "mode " << mode << " last result " << r;
        EXPECT_NE(peer.getFlags() & zoERROR, 0);
        EXPECT_NE(peer.nativeError, 0);
    }
}

TEST(ZocketUdp, DatagramsCarryTheSender)
{
    Zocket server("udp,127.0.0.1:0,s");
    ASSERT_TRUE(server.isOpen());
    int port = boundPort(server);
    Zocket client(at("udp", port, "c").c_str());
    ASSERT_TRUE(client.isOpen());
    EXPECT_EQ(client.isConnected(), 0);

    ZAddress to(at("udp", port, "c").c_str(), 0);
    EXPECT_EQ(client.dgramWrite("datagram", 8, 1, to), 8);
    char buf[32];
    // Starts with another address, port and flags, so the checks below show that dgramRead
    // replaces all of them.
    ZAddress from("tcp,1.2.3.4:5,c", 0);
    int n = 0;
    // Stops at any nonzero result, so an error or a wrong length shows up at once in the next
    // check instead of timing out.
    EXPECT_TRUE(eventually([&] { return (n = server.dgramRead(buf, sizeof buf, 1, from)) != 0; }));
    EXPECT_EQ(n, 8);
    EXPECT_EQ(std::string(buf, 8), "datagram");
    EXPECT_EQ(from.isIP(), 1);
    EXPECT_EQ(from.getIP(), dottedDecimalToIp("127.0.0.1"));
    EXPECT_EQ(from.flags, 0u);
    EXPECT_NE(from.getPort(), 0);
    EXPECT_EQ(server.dgramRead(buf, sizeof buf, 1, from), 0);
}

TEST(ZocketLocal, ElevenClientsAcceptAndClose)
{
    // Held by pointer because the test closes clients one at a time, in an order of its own.
    Zocket* clients[11];
    for (int i = 0; i < 10; i++) {
        clients[i] = new Zocket("zlocal,*:7,c");
        ASSERT_EQ(clients[i]->isOpen(), 1) << i;
        // A waiting zlocal client reports descriptor 0, unlike the -1 of a Zocket that failed to
        // open.
        EXPECT_EQ(clients[i]->getSockFD(), 0) << i;  // waiting
        EXPECT_EQ(clients[i]->isConnected(), 0) << i;
    }
    // Ten waiting clients fill the table, so the eleventh is refused.
    clients[10] = new Zocket("zlocal,*:7,c");
    EXPECT_EQ(clients[10]->isOpen(), 0);
    EXPECT_EQ(clients[10]->error, zeUNABLE_TO_CONNECT);
    delete clients[10];

    // Closing a waiting client frees its slot.
    delete clients[3];
    // Uses the freed slot but port 8, while nine clients still wait on port 7. The listener below
    // must therefore match by port, not take the first waiting client.
    clients[3] = new Zocket("zlocal,*:8,c");
    EXPECT_EQ(clients[3]->isOpen(), 1);

    Zocket listener("zlocal,*:8,s");
    ASSERT_EQ(listener.isOpen(), 1);
    EXPECT_EQ(listener.isConnected(), 0);
    EXPECT_NE(listener.accept(1), 0);
    Zocket server(&listener);
    EXPECT_EQ(listener.pendingSocket, -1);
    EXPECT_EQ(listener.accept(1), 0);  // nobody else waits on port 8
    EXPECT_EQ(clients[3]->isConnected(), 1);
    EXPECT_EQ(server.isConnected(), 1);
    EXPECT_STREQ(server.getPeerAddress().getString(1, 1, 0), "zlocal,*:8");

    char buf[8];
    EXPECT_EQ(server.read(buf, sizeof buf, 1), 0);
    EXPECT_EQ(clients[3]->write("abc", 3, 1), 3);
    EXPECT_EQ(clients[3]->write("defgh", 5, 1), 5);
    // Data is a byte stream without message boundaries: writes of 3 and 5 bytes are read as
    // "abcd", then "efgh", though the second read asks for 8.
    EXPECT_EQ(server.read(buf, 4, 1), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(server.read(buf, sizeof buf, 1), 4);
    EXPECT_EQ(std::string(buf, 4), "efgh");
    // A write larger than the first buffer grows it.
    std::string big(5000, 'z');
    EXPECT_EQ(server.write(big.data(), 3000, 1), 3000);
    EXPECT_EQ(server.write(big.data(), 2000, 1), 2000);
    std::string got;
    char chunk[700];
    int r;
    while ((r = clients[3]->read(chunk, sizeof chunk, 1)) > 0) got.append(chunk, r);
    // The 5000 bytes arrive as seven chunks of 700 and one of 100; the next poll returns 0 and
    // ends the loop.
    EXPECT_EQ(got, big);

    // Deleting one end marks the other as closed by its peer, after which reads and writes there
    // return -1.
    delete clients[3];
    EXPECT_NE(server.getFlags() & zoPEERCLOSED, 0);
    EXPECT_EQ(server.read(buf, sizeof buf, 1), -1);
    EXPECT_EQ(server.write("x", 1, 1), -1);
    EXPECT_NE(server.getFlags() & zoERROR, 0);
    for (int i = 0; i < 10; i++)
        if (i != 3) delete clients[i];
    // The table outlives this test, so an entry left here would point to a deleted client and take
    // a slot from later tests.
    for (Zocket* slot : zlocalPendingConnections) EXPECT_EQ(slot, nullptr);
}
