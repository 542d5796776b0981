// A transceiver's TCP connection after it was reported: the platform socket
// stays non-blocking, polls never wait, and what the peer does (nothing for
// a while, closing, resetting) reaches the owner as before.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/_p_packets.h"
#include "zacket/zacketinterface.h"

namespace {

std::vector<int> codes;
int terminations = 0;
int connections = 0;

void probeHandler(int, void*, BaseZacket* p) { codes.push_back(((ZRootLinkProbe*)p)->code); }
void terminationHandler(int, void*, BaseZacket*) { terminations++; }
void connectionHandler(int, void*, BaseZacket*) { connections++; }

std::string probe(int code)
{
    ZRootLinkProbe p;
    p.code = code;
    p.port = 0;
    return std::string((const char*)&p, sizeof p);
}

// A client transceiver and the plain accepted socket of its peer.
class TransceiverTcp : public ::testing::Test {
protected:
    Zocket listener{"tcp,127.0.0.1:0,s"};
    ZacketTransceiver* t = nullptr;
    Zocket* peer = nullptr;

    void SetUp() override
    {
        initZackets();
        initGeneratedZackets();
        setZacketHandler(ZT_CONNECTION, connectionHandler);
        setZacketHandler(ZT_TERMINATION, terminationHandler);
        setZacketHandler(17, probeHandler);
        codes.clear();
        terminations = connections = 0;
        ASSERT_TRUE(listener.isOpen());
        struct sockaddr_in a;
        int len = sizeof a;
        getsockname((SOCKET)listener.getSockFD(), (struct sockaddr*)&a, &len);
        char text[48];
        snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", ntohs(a.sin_port));
        t = new ZacketTransceiver(3, text, 256);
        ASSERT_TRUE(t->zocket.isOpen());
        ASSERT_GT(listener.accept(0), 0);
        peer = new Zocket(&listener);
        pollUntil([&] { return connections > 0; });
        ASSERT_EQ(connections, 1);
    }
    void TearDown() override
    {
        if (t) t->kill();
        delete peer;
    }
    // Polls (with dispatch) until the condition holds, at most about five
    // seconds; every poll must return at once.
    template <class F> void pollUntil(F done)
    {
        for (int i = 0; i < 1000 && !done(); i++) {
            t->poll(1);
            if (!done()) sleepMils(5);
        }
    }
    void send(const std::string& b) { ASSERT_EQ(peer->write(b.data(), (int)b.size(), 0), (int)b.size()); }
};

struct Pause {
    Zocket* z;
    std::string bytes;
    int millis;
};

DWORD WINAPI writeAfterPause(LPVOID arg)
{
    Pause* p = (Pause*)arg;
    sleepMils(p->millis);
    p->z->write(p->bytes.data(), (int)p->bytes.size(), 0);
    return 0;
}

// Reads what the peer is sent until `want` bytes have come.
struct Drain {
    Zocket* z;
    long want;
    long got;
};

DWORD WINAPI drain(LPVOID arg)
{
    Drain* d = (Drain*)arg;
    static char buf[65536];
    while (d->got < d->want) {
        int r = d->z->read(buf, sizeof buf, 0);
        if (r <= 0) break;
        d->got += r;
    }
    return 0;
}

TEST_F(TransceiverTcp, ConnectionStaysNonBlockingWhileThePeerIsSilent)
{
    // The platform socket is non-blocking, the Zocket says blocking.
    EXPECT_EQ(t->zocket.keepsNonBlocking(), 1);
    EXPECT_EQ(t->zocket.getFlags() & zoNONBLOCKING, 0);
    char c;
    EXPECT_EQ(recv((SOCKET)t->zocket.getSockFD(), &c, 1, 0), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Nothing comes: every poll answers "nothing yet" and the connection
    // stays; then a packet in two pieces with a pause between them.
    for (int i = 0; i < 20; i++) EXPECT_EQ(t->poll(1), &ZacketTransceiver::emptyZacket);
    std::string b = probe(41);
    send(b.substr(0, 5));
    Pause rest = {peer, b.substr(5), 200};
    HANDLE h = CreateThread(nullptr, 0, writeAfterPause, &rest, 0, nullptr);
    pollUntil([] { return !codes.empty(); });
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(codes, (std::vector<int>{41}));
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(t->zocket.getFlags() & zoERROR, 0);

    // Calls of the Zocket without poll or do-not-block bits still wait: a
    // whole read until its bytes come, a write until a peer that reads
    // slowly has taken everything.
    Pause late = {peer, "late", 100};
    h = CreateThread(nullptr, 0, writeAfterPause, &late, 0, nullptr);
    char four[4];
    EXPECT_EQ(t->zocket.read(four, 4, zmWHOLE), 4);
    EXPECT_EQ(std::string(four, 4), "late");
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    std::vector<char> big(4 << 20, 'x');
    Drain d = {peer, (long)big.size(), 0};
    h = CreateThread(nullptr, 0, drain, &d, 0, nullptr);
    EXPECT_EQ(t->zocket.write(big.data(), (int)big.size(), 0), (int)big.size());
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(d.got, (long)big.size());

    // A do-not-block write that does not fit is one send: the rest is not
    // sent and the termination is reported, as before.
    big.assign(8 << 20, 'y');
    EXPECT_LT(t->zocket.write(big.data(), (int)big.size(), zmDONTBLOCK), (int)big.size());
    EXPECT_EQ(t->zocket.getFlags() & zoERROR, 0);
}

TEST_F(TransceiverTcp, PeerThatClosesEndsTheConnectionOnce)
{
    send(probe(1) + probe(2));
    peer->close(0);
    BaseZacket* last = &ZacketTransceiver::emptyZacket;
    for (int i = 0; i < 1000 && last; i++) {
        last = t->poll(1);
        if (last == &ZacketTransceiver::emptyZacket) sleepMils(5);
    }
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(codes, (std::vector<int>{1, 2}));
    EXPECT_EQ(terminations, 1);
    EXPECT_NE(t->zocket.getFlags() & zoERROR, 0);
    EXPECT_EQ(t->zocket.nativeError, 0);  // an orderly close
    EXPECT_EQ(t->poll(1), nullptr);
    EXPECT_EQ(terminations, 1);
}

TEST_F(TransceiverTcp, PeerThatResetsEndsTheConnectionWithItsError)
{
    send(probe(5));
    pollUntil([] { return !codes.empty(); });
    struct linger hard = {1, 0};
    ASSERT_EQ(setsockopt((SOCKET)peer->getSockFD(), SOL_SOCKET, SO_LINGER, (const char*)&hard, sizeof hard), 0);
    peer->close(0);
    pollUntil([] { return terminations > 0; });
    EXPECT_EQ(codes, (std::vector<int>{5}));
    EXPECT_EQ(terminations, 1);
    // The reset's error, or none: under Wine the socket's pending error may
    // be taken by the server before the recv, which then sees a close.
    EXPECT_TRUE(t->zocket.nativeError == WSAECONNRESET || t->zocket.nativeError == 0) << t->zocket.nativeError;
    EXPECT_NE(t->zocket.getFlags() & zoERROR, 0);
    // Writing on it afterwards fails too, without a second report.
    ZRootLinkProbe p;
    p.code = 6;
    p.port = 0;
    t->write(&p);
    EXPECT_EQ(t->poll(1), nullptr);
    EXPECT_EQ(terminations, 1);
}

}  // namespace
