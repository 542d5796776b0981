/*
 * Checks ZacketTransceiver and Listening from the outside, over in-process zlocal connections and
 * loopback TCP and UDP sockets. The usual path is that a test writes raw bytes through a plain
 * Zocket, polls the transceiver on the other end, and the registered handlers note what they were
 * given in calls, terminations and connections, which the test then compares. These notes, the
 * hooks and the frame clock are globals shared by the tests, so SetUp resets them first. Time
 * moves only when a test sets uncorrectedFrameTime, which makes lag and time stamps exact.
 * Transceivers are ended with kill() and not with delete, and a test whose handler has already
 * done so must clear its pointer.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/_p_packets.h"
#include "tests/support/boxes.h"
#include "zacket/zacketinterface.h"

namespace {

// One packet as a handler saw it, copied out at once because the packet itself lies in memory the
// transceiver uses again. The transceiver pointer is kept for comparing and must not be followed
// after a kill.
struct Call {
    int id;
    int type;
    int code;  // the code field of a link probe, -1 for other packets
    void* transceiver;
};
// In the order of the handler calls, so comparing it also checks the order of delivery.
std::vector<Call> calls;
int terminations = 0;
int connections = 0;
// Extra action of the packet handler (and of the termination handler).
void (*onPacket)(int id, void* t, BaseZacket* p) = nullptr;
void (*onTermination)(int id, void* t, BaseZacket* p) = nullptr;

// Notes the packet before the hook runs, so a hook that kills the transceiver still leaves its
// call in the list. The cast is limited to types 17 and 18, which the tests send with the layout
// of a link probe.
void packetHandler(int id, void* t, BaseZacket* p)
{
    int code = (p->getType() == 17 || p->getType() == 18) ? ((ZRootLinkProbe*)p)->code : -1;
    calls.push_back({id, p->getType(), code, t});
    if (onPacket) onPacket(id, t, p);
}

// Counts first and runs the hook last, since the hook may kill the transceiver. The packet is a
// bare header, hence the length of 4.
void terminationHandler(int id, void* t, BaseZacket* p)
{
    terminations++;
    EXPECT_EQ(p->getType(), ZT_TERMINATION);
    EXPECT_EQ(p->getLength(), 4);
    if (onTermination) onTermination(id, t, p);
}

void connectionHandler(int, void*, BaseZacket* p)
{
    connections++;
    EXPECT_EQ(p->getType(), ZT_CONNECTION);
}

void killIt(int, void* t, BaseZacket*) { ((ZacketTransceiver*)t)->kill(); }

// Gives the 12 raw bytes of a link probe. Types 17 and 18 share this layout, so a test can tell
// neighbouring packets apart by type as well as by code; the rest of the header is left as the
// constructor made it.
std::string probe(int type, int code)
{
    ZRootLinkProbe p;
    p.setType(type);
    p.code = code;
    p.port = 0;
    return std::string((const char*)&p, sizeof p);
}

// Builds the four header bytes by hand, so that a test can state a length that is not true. The
// length counts the header itself and goes low byte first: 200 becomes 200, 0 and 65535 becomes
// 255, 255.
std::string header(int version, int type, int length)
{
    unsigned char h[4] = {(unsigned char)version, (unsigned char)type, (unsigned char)(length & 255),
                          (unsigned char)(length >> 8)};
    return std::string((const char*)h, 4);
}

// The length covers the container's own header too: a keep-alive and two probes give 4 + 4 + 12 +
// 12 = 32.
std::string container(const std::string& inner) { return header(0, ZT_BUFFERED, 4 + (int)inner.size()) + inner; }

const std::string keepAlive = header(1, ZT_KEEPALIVE, 4);

// A transceiver on one end of an in-process connection and a plain Zocket
// on the other, through which a test sends any bytes it likes.
struct LocalPair {
    Zocket* raw = nullptr;
    ZacketTransceiver* t = nullptr;
    // The client end is opened first and waits until the listener accepts it; the transceiver then
    // takes the accepted connection over from the listener, which goes away when the constructor
    // ends.
    LocalPair(int bufferSize = 64, int id = 7)
    {
        // Counts up across all pairs of the process, so that pairs alive at the same time, as in
        // tests with two of them, do not meet on one port.
        static int port = 100;
        char text[32];
        snprintf(text, sizeof text, "zlocal,*:%d,c", ++port);
        raw = new Zocket(text);
        snprintf(text, sizeof text, "zlocal,*:%d,s", port);
        Zocket listener(text);
        EXPECT_NE(listener.accept(1), 0);
        t = new ZacketTransceiver(id, &listener, bufferSize);
    }
    // A test that let a handler kill the transceiver must have set t to null, or it would be
    // killed a second time here. A raw end that was deleted early must be null for the same
    // reason.
    ~LocalPair()
    {
        if (t) t->kill();
        delete raw;
    }
    // The write must take everything in one call; a partial write fails the test and is not
    // retried.
    void send(const std::string& bytes) { EXPECT_EQ(raw->write(bytes.data(), (int)bytes.size(), 1), (int)bytes.size()); }
    // Collects what is there now and stops at the first read that yields nothing or fails, so it
    // does not wait for later data.
    std::string received()
    {
        std::string s;
        char b[512];
        int n;
        while ((n = raw->read(b, sizeof b, 1)) > 0) s.append(b, n);
        return s;
    }
};

class Transceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        initZackets();
        initGeneratedZackets();
        setZacketHandler(ZT_CONNECTION, connectionHandler);
        setZacketHandler(ZT_TERMINATION, terminationHandler);
        setZacketHandler(ZT_KEEPALIVE, packetHandler);
        // Two probe types with the same handler, so that mixed sequences show their order.
        setZacketHandler(17, packetHandler);
        setZacketHandler(18, packetHandler);
        calls.clear();
        terminations = connections = 0;
        onPacket = onTermination = nullptr;
        // The starting time for each test; a packet handled now is stamped 1000 in the
        // transceiver's whole-second fields.
        uncorrectedFrameTime = FullTime(1000.0);
        startLagOnAllTransceivers = nullptr;
    }
};

std::vector<int> codes()
{
    std::vector<int> v;
    for (const Call& c : calls) v.push_back(c.code);
    return v;
}

// The 12 bytes arrive as 3, 5 and 4. Three bytes end before the length field is complete, and
// eight hold the whole header but only part of the body, so both ways of being incomplete are met.
TEST_F(Transceiver, PacketInThreePiecesOverThreePolls)
{
    LocalPair p;
    std::string bytes = probe(17, 42);
    p.send(bytes.substr(0, 3));
    EXPECT_EQ(p.t->poll(1), &ZacketTransceiver::emptyZacket);
    // The first poll reports the connection even though no whole packet has come; the count must
    // stay at 1 to the end.
    EXPECT_EQ(connections, 1);
    p.send(bytes.substr(3, 5));
    EXPECT_EQ(p.t->poll(1), &ZacketTransceiver::emptyZacket);
    EXPECT_TRUE(calls.empty());
    p.send(bytes.substr(8));
    BaseZacket* got = p.t->poll(1);
    // The packet is returned in place, at the start of the receive buffer, and not as a copy.
    EXPECT_EQ((void*)got, (void*)p.t->readBuffer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 7);
    EXPECT_EQ(calls[0].type, 17);
    EXPECT_EQ(calls[0].code, 42);
    EXPECT_EQ(calls[0].transceiver, (void*)p.t);
    EXPECT_EQ(p.t->lastReceiveTime, 1000);
    // The packet was used up by the poll that returned it, so a further poll neither returns nor
    // dispatches it again.
    EXPECT_EQ(p.t->poll(1), &ZacketTransceiver::emptyZacket);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(connections, 1);
}

// Both packets come in one write, yet each poll hands out one of them; the rest waits in the
// transceiver or its socket.
TEST_F(Transceiver, KeepAliveThenPacketGoOnePerPoll)
{
    LocalPair p;
    p.send(keepAlive + probe(18, 5));
    BaseZacket* first = p.t->poll(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, ZT_KEEPALIVE);
    // Looked at before the next poll, because the next packet is returned at the same address.
    EXPECT_EQ(first->getType(), ZT_KEEPALIVE);
    EXPECT_EQ(p.t->lastKeepAliveTime, 1000);
    BaseZacket* second = p.t->poll(1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(second->getType(), 18);
    EXPECT_EQ(calls[1].code, 5);
    // Without dispatch the packet is only returned.
    p.send(probe(17, 6));
    BaseZacket* third = p.t->poll(0);
    EXPECT_EQ(third->getType(), 17);
    EXPECT_EQ(calls.size(), 2u);
}

// Unlike packets sent one after another, the contents of a container are all handed out within a
// single poll.
TEST_F(Transceiver, ContainerOfKeepAliveAndTwoPackets)
{
    LocalPair p;
    p.t->poll(1);
    // Cleared after the connection poll, so the stamps checked below can only come from the
    // container. The fraction is cut off and not rounded: 2345.6 is stored as 2345.
    p.t->lastKeepAliveTime = p.t->lastReceiveTime = 0;
    uncorrectedFrameTime = FullTime(2345.6);
    p.send(container(keepAlive + probe(17, 1) + probe(18, 2)));
    p.t->poll(1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, ZT_KEEPALIVE);
    EXPECT_EQ(calls[1].type, 17);
    EXPECT_EQ(calls[1].code, 1);
    EXPECT_EQ(calls[2].type, 18);
    EXPECT_EQ(calls[2].code, 2);
    EXPECT_EQ(p.t->lastKeepAliveTime, 2345);
    EXPECT_EQ(p.t->lastReceiveTime, 2345);
    EXPECT_EQ(terminations, 0);
}

TEST_F(Transceiver, TenBufferedWritesOneFlushOneContainer)
{
    // Port 0 lets the system choose a free port, which getsockname then reads back for the
    // client's address text.
    Zocket server("tcp,127.0.0.1:0,s");
    ASSERT_TRUE(server.isOpen());
    struct sockaddr_in a;
    int len = sizeof a;
    getsockname((SOCKET)server.getSockFD(), (struct sockaddr*)&a, &len);
    char text[48];
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", ntohs(a.sin_port));
    ZacketTransceiver* sender = new ZacketTransceiver(3, text, 64);
    int accepted = 0;
    // Tries for up to about five seconds, as the accept call returns 0 while no connection is
    // waiting.
    for (int i = 0; i < 1000 && accepted <= 0; i++) {
        accepted = server.accept(1);
        if (!accepted) sleepMils(5);
    }
    ASSERT_GT(accepted, 0);
    Zocket raw(&server);
    // Polled once so that the connection is reported before buffering starts.
    sender->poll(1);
    EXPECT_EQ(connections, 1);

    sender->setBuffering(1);
    std::string expected;
    for (int i = 0; i < 10; i++) {
        ZRootLinkProbe probePacket;
        probePacket.code = i;
        probePacket.port = 0;
        sender->write(&probePacket);
        expected += std::string((const char*)&probePacket, sizeof probePacket);
    }
    char b[1024];
    // Gives bytes that left too early the time to arrive, since an immediate read would find
    // nothing either way.
    sleepMils(20);
    EXPECT_EQ(raw.read(b, sizeof b, 1), 0);  // nothing leaves before the flush
    sender->flush();
    std::string got;
    // TCP may deliver the container in several pieces, so reading goes on until the ten packets
    // and the 4-byte header are together.
    for (int i = 0; i < 1000 && got.size() < expected.size() + 4; i++) {
        int n = raw.read(b, sizeof b, 1);
        if (n > 0) got.append(b, n);
        else sleepMils(5);
    }
    // One container: a type-4 header (version byte not set) and the ten packets.
    ASSERT_EQ(got.size(), expected.size() + 4);
    EXPECT_EQ((unsigned char)got[1], ZT_BUFFERED);
    // 4 bytes of header plus ten probes of 12.
    EXPECT_EQ((unsigned char)got[2] | ((unsigned char)got[3] << 8), 124);
    EXPECT_EQ(got.substr(4), expected);
    // The queue is empty again: a second flush sends nothing.
    sender->flush();
    sleepMils(20);
    EXPECT_EQ(raw.read(b, sizeof b, 1), 0);
    sender->setBuffering(0);
    EXPECT_EQ(sender->transceiverFlags & zaBUFFERING, 0);

    // The same bytes handed to a receiving transceiver: ten calls in order.
    LocalPair p(256);
    // The container of 124 bytes would not fit the default receive buffer of 64, hence the 256
    // here.
    p.send(got);
    p.t->poll(1);
    EXPECT_EQ(codes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    sender->kill();
}

// Follows a large queue through both directions: it is written as two containers, and a second
// pair must hand out the same 6000 packets in order.
TEST_F(Transceiver, BufferedQueueGrowsAndSplitsAtTheContainerLimit)
{
    LocalPair p(70000);
    p.t->poll(1);
    p.t->setBuffering(1);
    // 6000 probes of 12 bytes do not fit one container of 65535 bytes.
    for (int i = 0; i < 6000; i++) {
        ZRootLinkProbe q;
        q.code = i;
        q.port = 0;
        p.t->write(&q);
    }
    // The queue must have grown by itself, as nothing here asks for a larger one.
    EXPECT_GT(p.t->writeBufferSize, 65000);
    p.t->flush();
    std::string got = p.received();
    // 72000 bytes of probes and two container headers of 4.
    ASSERT_EQ(got.size(), 6000u * 12 + 8);
    int firstLength = (unsigned char)got[2] | ((unsigned char)got[3] << 8);
    // A container has room for 65535 - 4 = 65531 bytes, which is 5460 whole probes; packets are
    // not cut, so it ends at 65524 and the other 540 probes go into the second one.
    EXPECT_EQ(firstLength, 4 + 5460 * 12);
    // The second container starts directly behind the first, so its type byte is at this index.
    EXPECT_EQ(got[firstLength + 1], ZT_BUFFERED);

    LocalPair q(70000);
    // One poll for each container; the receive buffer of 70000 is larger than the longest one.
    q.send(got);
    q.t->poll(1);
    q.t->poll(1);
    ASSERT_EQ(calls.size(), 6000u);
    for (int i = 0; i < 6000; i++) ASSERT_EQ(calls[i].code, i);
    EXPECT_EQ(terminations, 0);
}

// Packets held back by a lag profile wait in a ring of calls. The test looks into the ring for the
// due times and then moves the clock to just before and just after the profile's range.
TEST_F(Transceiver, SimulatedLagKeepsOrderAndGrowsTheRing)
{
    struct Case { const signed char* profile; double low, high; };
    const Case cases[] = {
        {constantLagProfileArray, 0.400, 0.499},
        {tinyLagProfileArray, 0.000, 0.099},
    };
    for (const Case& c : cases) {
        calls.clear();
        LocalPair p;
        p.t->poll(1);
        // Starts with room for 2 calls, too little for the five sent below, so the ring has to
        // grow while it is in use.
        p.t->setSimulatedLag(2, c.profile);
        uncorrectedFrameTime = FullTime(500.0);
        // Three single packets and a container of two (which share one delay).
        p.send(probe(17, 1) + probe(17, 2) + probe(17, 3) + container(probe(18, 4) + probe(18, 5)));
        // Four polls take in three single packets and one container; the container fills two
        // entries of the ring.
        for (int i = 0; i < 4; i++) p.t->poll(1);
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(p.t->callListSize, 8);
        // Adding the size keeps the difference from going negative once the write head has
        // wrapped: with write 1, read 4 and size 8 it is (1 - 4 + 8) % 8 = 5.
        int used = (p.t->callWriteHead - p.t->callReadHead + p.t->callListSize) % p.t->callListSize;
        ASSERT_EQ(used, 5);
        double last = -1;
        for (int i = 0; i < 5; i++) {
            BufferedCall* call = p.t->callList[(p.t->callReadHead + i) % p.t->callListSize];
            // Due times are absolute, so the clock value at the moment of receipt is taken off.
            double delay = call->callTime.seconds - 500.0;
            EXPECT_GE(delay, c.low - 1e-9);
            EXPECT_LE(delay, c.high + 1e-9);
            // Entry 4 is the second packet of the container and is compared with entry 3, the
            // first one.
            if (i == 4) {
                EXPECT_DOUBLE_EQ(delay, last);  // the container shares one delay
            }
            last = delay;
        }
        // One millisecond before the earliest possible due time: 500.399 for the constant profile,
        // 499.999 for the tiny one.
        uncorrectedFrameTime = FullTime(500.0 + c.low - 0.001);
        p.t->poll(1);
        EXPECT_TRUE(calls.empty());
        // Past the latest possible due time, at 500.501 or 500.101, so a single poll must release
        // all five, in the order they were received whatever their delays were.
        uncorrectedFrameTime = FullTime(500.0 + c.high + 0.002);
        p.t->poll(1);
        EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

TEST_F(Transceiver, StartLagOnAllTransceivers)
{
    LocalPair p;
    // Read by the first poll. It is set back to null right after, so the lag seen below has to be
    // the transceiver's own and no longer depend on the global.
    startLagOnAllTransceivers = constantHugeLagProfileArray;
    p.t->poll(1);
    startLagOnAllTransceivers = nullptr;
    EXPECT_EQ(p.t->callListSize, 100);
    EXPECT_EQ(p.t->lagProfileTotal, 1);
    p.send(probe(17, 9));
    p.t->poll(1);
    EXPECT_TRUE(calls.empty());
    // 0.8 seconds after receipt, by which time the packet must be due.
    uncorrectedFrameTime = FullTime(1000.8);
    p.t->poll(1);
    EXPECT_EQ(codes(), (std::vector<int>{9}));
}

// Asks that a kill from inside a handler takes effect only once the handler is done, for each way
// a handler can be reached. Every block clears p.t after the fatal poll, because the object is
// gone by then.
TEST_F(Transceiver, KillInsideAHandler)
{
    // Single packet: the handler finishes, the transceiver is gone when
    // poll returns (its end of the connection closed).
    {
        LocalPair p;
        // Has no captures, as the hook is a plain function pointer. It stays set for the blocks
        // that follow, which rely on it to kill.
        onPacket = [](int id, void* t, BaseZacket*) {
            ((ZacketTransceiver*)t)->kill();
            EXPECT_EQ(((ZacketTransceiver*)t)->id, id);  // still valid
            ((ZacketTransceiver*)t)->sendKeepAlive();
        };
        p.send(probe(17, 1) + probe(17, 2));
        // The empty packet is returned and not the one just handled, whose memory went away with
        // the transceiver.
        EXPECT_EQ(p.t->poll(1), &ZacketTransceiver::emptyZacket);
        p.t = nullptr;
        // The second probe was sent as well, but there is no transceiver left to hand it out.
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_NE(p.raw->getFlags() & zoPEERCLOSED, 0);
    }
    // Inside a container: the packets behind the killing one are not handed out.
    calls.clear();
    {
        LocalPair p;
        p.send(container(probe(17, 1) + probe(17, 2) + probe(17, 3)));
        p.t->poll(1);
        p.t = nullptr;
        EXPECT_EQ(codes(), (std::vector<int>{1}));
        EXPECT_NE(p.raw->getFlags() & zoPEERCLOSED, 0);
    }
    // In a delayed call: poll returns null.
    calls.clear();
    {
        LocalPair p;
        p.t->poll(1);
        // The tiny profile delays by less than 0.1 seconds, so with the clock at 1001.0 both calls
        // are due in the same poll, and the first one must keep the second from running.
        p.t->setSimulatedLag(4, tinyLagProfileArray);
        p.send(probe(17, 1) + probe(17, 2));
        p.t->poll(1);
        p.t->poll(1);
        uncorrectedFrameTime = FullTime(1001.0);
        EXPECT_EQ(p.t->poll(1), nullptr);
        p.t = nullptr;
        EXPECT_EQ(codes(), (std::vector<int>{1}));
        EXPECT_NE(p.raw->getFlags() & zoPEERCLOSED, 0);
    }
    // In the termination handler: the usual way to end a connection.
    calls.clear();
    {
        LocalPair p;
        p.t->poll(1);
        onTermination = killIt;
        delete p.raw;
        p.raw = nullptr;
        EXPECT_EQ(p.t->poll(1), nullptr);
        p.t = nullptr;
        EXPECT_EQ(terminations, 1);
    }
}

// A lost peer is noticed by polls, by writes and by an explicit request; whichever comes first
// reports it, and the flag left set on the transceiver goes with a count that stays at 1.
TEST_F(Transceiver, TerminationReportedOnce)
{
    LocalPair p;
    p.t->poll(1);
    delete p.raw;
    p.raw = nullptr;
    EXPECT_EQ(p.t->poll(1), nullptr);
    EXPECT_EQ(p.t->poll(1), nullptr);
    p.t->sendKeepAlive();  // the write fails too
    p.t->requestTermination();
    // With buffering on, the keep-alive is only queued, so the failing write happens inside flush,
    // which prints its line then. The len=8 in it is the 4-byte container header plus the
    // keep-alive.
    p.t->setBuffering(1);
    p.t->sendKeepAlive();
    testing::internal::CaptureStdout();
    p.t->flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("zacketinterface.cpp"), std::string::npos) << out;
    EXPECT_NE(out.find(" wri=-1 len=8 id=7\n"), std::string::npos) << out;
    EXPECT_EQ(terminations, 1);
    EXPECT_NE(p.t->transceiverFlags & zaTERMINATED, 0);
    // Without dispatch nothing is reported.
    LocalPair q;
    // Polling with 0 must keep quiet about the connection as well as the termination, so both
    // counts still hold what p caused.
    q.t->poll(0);
    delete q.raw;
    q.raw = nullptr;
    EXPECT_EQ(q.t->poll(0), nullptr);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(connections, 1);
}

TEST_F(Transceiver, UnsentBacklogEndsTheConnection)
{
    LocalPair p;
    p.t->poll(1);
    p.t->setBuffering(1);
    // Nine probes make 108 bytes, which is over this limit. The flush must then end the connection
    // and send nothing at all, not even a part.
    p.t->maxQueuedBytes = 100;
    for (int i = 0; i < 9; i++) {
        std::string b = probe(17, i);
        p.t->write((BaseZacket*)&b[0]);
    }
    p.t->flush();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(p.received(), "");
}

// What a peer may send: every case ends in its message and the termination,
// or is dropped (with validation's own line) while later packets still arrive.
TEST_F(Transceiver, GarbageFromThePeer)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* output;  // "%s" stands for the peer's address text
        int terminated;
        std::vector<int> delivered;  // codes of the probes handed out
    };
    // A good probe behind the bad bytes; if it is delivered, the transceiver has found the right
    // start of the next packet.
    const std::string tail = probe(17, 99);
    std::string tooLong = probe(17, 1);
    tooLong.resize(200, 'x');
    tooLong[2] = (char)200;
    // With the 64-byte buffer of the pair a length of 64 is already too much, and one below 4
    // cannot hold its own header. A container whose inner lengths do not add up prints the version
    // text with the container's own version byte, so 5 where the header says 5, and the inner
    // packets before the bad one are still delivered. A packet that merely fails validation is
    // skipped by its stated length.
    const Case cases[] = {
        {"length of the buffer", header(1, 17, 64) + std::string(60, 'x'), "packet overflow from *:%d\n", 1, {}},
        {"largest length", header(1, 17, 65535) + std::string(60, 'x'), "packet overflow from *:%d\n", 1, {}},
        {"length 0", header(1, 17, 0) + tail, "packet overflow from *:%d\n", 1, {}},
        {"length 3", header(1, 17, 3) + tail, "packet overflow from *:%d\n", 1, {}},
        {"inner lengths short of the container", header(0, 4, 4 + 12 + 6) + probe(17, 1) + header(1, 17, 12) + "xx",
         "version mismatch 0.0.0.0, incoming = 0, should be 0\n", 1, {1}},
        {"container longer than its packets", header(0, 4, 4 + 12 + 2) + probe(17, 1) + "xx",
         "version mismatch 0.0.0.0, incoming = 0, should be 0\n", 1, {1}},
        {"inner packet of 2 bytes", header(5, 4, 4 + 12) + header(1, 17, 2) + std::string(8, 'x'),
         "version mismatch 0.0.0.0, incoming = 5, should be 0\n", 1, {}},
        {"inner packet of length 0", header(0, 4, 4 + 12) + header(1, 17, 0) + std::string(8, 'x'),
         "version mismatch 0.0.0.0, incoming = 0, should be 0\n", 1, {}},
        {"empty container", header(0, 4, 4) + tail, "", 0, {99}},
        {"type 0", header(1, 0, 12) + std::string(8, 'x') + tail, "Packet of type 0 failed type validation\n", 0, {99}},
        {"type 127", header(1, 127, 12) + std::string(8, 'x') + tail, "Packet of type 127 failed type validation\n", 0,
         {99}},
        {"type without handler", header(1, 50, 32) + std::string(28, 'x') + tail,
         "Packet of type 50 failed handler validation\n", 0, {99}},
        {"wrong fixed length", header(1, 17, 10) + std::string(6, 'x') + tail,
         "Packet of type 17 failed length validation\n", 0, {99}},
        {"bad packet inside a container", container(header(1, 17, 10) + std::string(6, 'x') + probe(17, 1)) + tail,
         "Packet of type 17 failed length validation\n", 0, {1, 99}},
        {"connection and termination headers", header(0, 1, 4) + header(0, 2, 4) + container(header(0, 2, 4)) + tail,
         "", 0, {99}},
    };
    for (const Case& c : cases) {
        calls.clear();
        terminations = 0;
        LocalPair p;
        p.t->poll(1);
        p.send(c.bytes);
        testing::internal::CaptureStdout();
        // Until the termination (the owner would kill the transceiver then).
        for (int i = 0; i < 8 && !terminations; i++) p.t->poll(1);
        std::string out = testing::internal::GetCapturedStdout();
        char expected[160];
        // The text is used as a format whose one argument is the peer's port; texts without a
        // conversion ignore it.
        snprintf(expected, sizeof expected, c.output, p.t->getPeerAddress().getPort());
        EXPECT_EQ(out, expected) << c.name;
        // The connection and termination headers sent by the peer leave this at 0, as they are
        // dropped without reaching those handlers.
        EXPECT_EQ(terminations, c.terminated) << c.name;
        EXPECT_EQ(codes(), c.delivered) << c.name;
    }
}

// A chat line as a peer would send it: names and text after the fixed
// part, the length in the header whatever the counts say.
std::string chatLine(int length, int nameLen, int bufferLen, const std::string& tail)
{
    unsigned char buf[64];
    // Lets the library fill in the header; the counts are then set to what the test asks for, true
    // or not.
    ZChatLine* c = (ZChatLine*)setZacketTypeBuffer(ZChatLine::TYPE, 4, 1, sizeof buf, buf);
    c->nameLen = (short)nameLen;
    c->bufferLen = (short)bufferLen;
    c->addrLen = 0;
    // The fixed part is 15 bytes, so a chat line needs 15 + nameLen + bufferLen bytes to hold what
    // its counts say.
    std::string bytes((const char*)buf, 15);
    bytes += tail;
    // Cuts the line or fills it with z to the wanted length. The length bytes are written after
    // this, so the header always tells the true size and only the counts can lie.
    bytes.resize((size_t)length, 'z');
    bytes[2] = (char)(length & 255);
    bytes[3] = (char)(length >> 8);
    return bytes;
}

// Echoes every chat line back to its sender, as a relay forwards what it
// received.
void echoChat(int, void* t, BaseZacket* p)
{
    calls.push_back({0, p->getType(), -1, t});
    ((ZacketTransceiver*)t)->write(p);
}

// A received packet whose counts need more bytes than it holds is dropped
// by validation, so that nothing later (a handler forwarding it, the copy
// of the lag ring) reads past it; a packet that holds what its counts say
// is forwarded with exactly its bytes.
TEST_F(Transceiver, ReceivedCountsMustFitTheirPacket)
{
    // Replaces the handler for this type; the echo makes the transceiver send the received packet,
    // so its bytes can be compared at the raw end.
    setZacketHandler(ZChatLine::TYPE, echoChat);
    // 15 + 3 + 2 = 20, an exact fit.
    const std::string good = chatLine(20, 3, 2, "abchi");
    struct Case { const char* name; std::string bytes; };
    // With counts of 3 and 3 the second line would need 21 bytes of its 20. The last one is cut to
    // 12 bytes, inside the fixed part itself.
    const Case lies[] = {
        {"name count beyond the packet", chatLine(15, 30000, 0, "")},
        {"text count one beyond", chatLine(20, 3, 3, "abchi")},
        {"negative count", chatLine(20, -1, 0, "abchi")},
        {"shorter than the counts themselves", chatLine(12, 0, 0, "")},
    };
    enum Mode { PLAIN, BUFFERED, LAGGED };
    for (Mode mode : {PLAIN, BUFFERED, LAGGED}) {
        for (const Case& c : lies) {
            SCOPED_TRACE(std::string(c.name) + (mode == PLAIN ? ", unbuffered" : mode == BUFFERED ? ", buffered" : ", lag"));
            calls.clear();
            terminations = 0;
            LocalPair p(256);
            p.t->poll(1);
            if (mode == BUFFERED) p.t->setBuffering(1);
            if (mode == LAGGED) p.t->setSimulatedLag(4, tinyLagProfileArray);
            // Set before the bytes are sent, so that in the lag case the call falls due between
            // 500 and 500.1 and the poll at 501 releases it.
            uncorrectedFrameTime = FullTime(500.0);
            // The bad line comes once alone and once in a container, with the good one between
            // them.
            p.send(c.bytes + good + container(c.bytes));
            testing::internal::CaptureStdout();
            for (int i = 0; i < 4; i++) p.t->poll(1);
            uncorrectedFrameTime = FullTime(501.0);
            p.t->poll(1);
            // Needed for the buffered case, where the echo would otherwise stay in the queue.
            p.t->flush();
            std::string out = testing::internal::GetCapturedStdout();
            // One message for the single line and one for the line in the container.
            EXPECT_EQ(out, "Packet of type 65 failed length validation\n"
                           "Packet of type 65 failed length validation\n");
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_EQ(terminations, 0);
            // (A container's version byte is not set.)
            std::string sent = p.received();
            if (mode == BUFFERED && !sent.empty()) sent[0] = 0;
            EXPECT_EQ(sent, mode == BUFFERED ? container(good) : good);
        }
    }
}

// Random bytes from a peer: whatever is handed to a handler lies inside the
// receive buffer, and the transceiver ends or goes on without crashing.
void checkInside(int, void* t, BaseZacket* p)
{
    const unsigned char* b = (const unsigned char*)p;
    ZacketTransceiver* tr = (ZacketTransceiver*)t;
    EXPECT_GE(p->getLength(), 4);
    // The end of the buffer can be checked just for packets that start inside it; for others the
    // minimum length is the only test. Ending exactly at the end of the buffer is allowed.
    if (b >= tr->readBuffer && b < tr->readBuffer + tr->bufferSize) {
        EXPECT_LE(b + p->getLength(), tr->readBuffer + tr->bufferSize);
    }
}

TEST_F(Transceiver, RandomBytesStayInsideTheBuffer)
{
    onPacket = checkInside;
    setZacketHandler(4, packetHandler);
    // A fixed seed and a generator of its own make every run send the same bytes, so a failure can
    // be repeated. The unsigned product wraps round by rule, and the shift takes the upper bits,
    // giving values from 0 to 32767.
    unsigned seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    int handled = 0;
    for (int round = 0; round < 60; round++) {
        // The buffer size goes from 48 to 107, so that packet ends meet the end of the buffer in
        // different places.
        LocalPair p(48 + round);
        p.t->poll(1);
        terminations = 0;
        testing::internal::CaptureStdout();
        for (int chunk = 0; chunk < 40 && !terminations; chunk++) {
            std::string bytes;
            // Chunks of 1 to 40 bytes, which often stop in the middle of a header or body.
            int n = 1 + next() % 40;
            for (int i = 0; i < n; i++) {
                int r = next();
                // Mostly plausible headers: small lengths and known types.
                if (i % 4 == 1) bytes += (char)(r % 3 == 0 ? 4 : r % 3 == 1 ? 17 : r % 130);
                else if (i % 4 == 2) bytes += (char)(r % 60);
                else if (i % 4 == 3) bytes += (char)(r % 8 == 0 ? 1 : 0);
                else bytes += (char)r;
            }
            p.send(bytes);
            for (int k = 0; k < 3; k++) {
                BaseZacket* got = p.t->poll(1);
                EXPECT_TRUE(got == nullptr || got == &ZacketTransceiver::emptyZacket ||
                            got == (BaseZacket*)p.t->readBuffer);
            }
        }
        testing::internal::GetCapturedStdout();
        handled += (int)calls.size();
        calls.clear();
    }
    // Guards against a run in which no packet got as far as a handler, where the checks would hold
    // without having tested anything.
    EXPECT_GT(handled, 0);
    // Taken off again so that later tests find the container type without a handler.
    setZacketHandler(4, nullptr);
}

TEST_F(Transceiver, VersionRules)
{
    // The version sent, the rule flags, and whether the packet is handed out or ends the
    // connection. Zero for both means that it is dropped without a word.
    struct Case { int incoming; int flags; int delivered; int rejected; };
    // Type 17 is set to version 3 below, so 2 is older and 4 is newer. A flag for one side leaves
    // the other alone, and reject wins over drop when both are set. For 0x84 the lower seven bits
    // give 4, which counts as newer.
    const Case cases[] = {
        {3, zvREJECT_OLDER | zvREJECT_NEWER, 1, 0},
        {2, 0, 1, 0},
        {4, 0, 1, 0},
        {2, zvDROP_OLDER, 0, 0},
        {2, zvREJECT_OLDER, 0, 1},
        {2, zvREJECT_OLDER | zvDROP_OLDER, 0, 1},
        {2, zvDROP_NEWER | zvREJECT_NEWER, 1, 0},
        {4, zvDROP_NEWER, 0, 0},
        {4, zvREJECT_NEWER, 0, 1},
        {4, zvDROP_OLDER | zvREJECT_OLDER, 1, 0},
        {0x84, zvREJECT_NEWER, 0, 1},  // bit 7 is not part of the version
    };
    for (int inContainer = 0; inContainer < 2; inContainer++) {
        for (const Case& c : cases) {
            calls.clear();
            terminations = 0;
            // The rule belongs to the packet type and not to one transceiver, so it is put back
            // after the loops.
            setZacketVersion(17, 3, c.flags);
            LocalPair p;
            p.t->poll(1);
            std::string b = probe(17, 1);
            b[0] = (char)c.incoming;
            std::string bytes = b + probe(18, 2);
            p.send(inContainer ? container(bytes) : bytes);
            testing::internal::CaptureStdout();
            // Two single packets need two polls; the third is to spare.
            for (int i = 0; i < 3; i++) p.t->poll(1);
            std::string out = testing::internal::GetCapturedStdout();
            std::string where = std::to_string(c.incoming) + " flags " + std::to_string(c.flags);
            EXPECT_EQ(terminations, c.rejected) << where;
            if (c.rejected) {
                char expected[96];
                snprintf(expected, sizeof expected, "version mismatch 0.0.0.0, incoming = %d, should be 3\n",
                         c.incoming & 0x7F);
                EXPECT_EQ(out, expected) << where;
            } else {
                EXPECT_EQ(out, "") << where;
            }
            // A rejected packet ends a container; a single one is followed by the next.
            std::vector<int> expect;
            // The probe of type 18 has no rule changed and shows whether handling went on after
            // the first packet.
            if (c.delivered) expect.push_back(1);
            if (!c.rejected || !inContainer) expect.push_back(2);
            EXPECT_EQ(codes(), expect) << where << (inContainer ? " in a container" : "");
        }
    }
    setZacketVersion(17, 1, 0);
}

TEST_F(Transceiver, RecordsASentKeepAlive)
{
    LocalPair p;
    p.t->poll(1);
    // An older file would falsify the size check below.
    remove("keepalive.rec");
    startZacketRecording("keepalive.rec");
    p.t->sendKeepAlive();
    stopZacketRecording();
    FILE* f = fopen("keepalive.rec", "rb");
    ASSERT_TRUE(f);
    unsigned char b[64];
    size_t n = fread(b, 1, sizeof b, f);
    fclose(f);
    // A record is 21 bytes of its own data followed by the packet, here a keep-alive of 4.
    ASSERT_EQ(n, 25u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(std::string((char*)b + 21, 4), keepAlive);
    EXPECT_EQ(p.received(), keepAlive);
}

// A packet is recorded as sent only when it was written whole or queued;
// one that was not is recorded as dropped.
TEST_F(Transceiver, RecordsDroppedPacketsAsDropped)
{
    LocalPair p;
    p.t->poll(1);
    LocalPair q;  // a second one, for the full buffer
    ZacketTransceiver* buffered = q.t;
    buffered->poll(1);
    buffered->setBuffering(1);
    remove("dropped.rec");
    startZacketRecording("dropped.rec");
    buffered->sendKeepAlive();                                    // queued: sent
    // The packet alone has the largest length a header can state, so with a container header of 4
    // in front it would come to 65539.
    std::string huge = header(1, 17, 65535) + std::string(65531, 0);
    buffered->write((BaseZacket*)&huge[0]);                       // beyond a container: dropped
    delete p.raw;
    p.raw = nullptr;
    p.t->sendKeepAlive();                                         // the peer is gone: dropped
    stopZacketRecording();
    FILE* f = fopen("dropped.rec", "rb");
    ASSERT_TRUE(f);
    std::vector<unsigned char> b(200000);
    size_t n = fread(b.data(), 1, b.size(), f);
    fclose(f);
    // Three records follow one another, at offsets 0, 25 and 25 + 21 + 65535 = 65581, and the
    // first byte of each tells what became of the packet.
    ASSERT_EQ(n, 25u + (21u + 65535u) + 25u);
    EXPECT_EQ(b[0], zdSENT);
    EXPECT_EQ(b[25], zdDROPPED);
    EXPECT_EQ(b[25 + 21 + 65535], zdDROPPED);
    EXPECT_GE(terminations, 2);
}

// Making a transceiver takes none of the address texts' rotating buffers:
// a text made before five constructions is still there after them.
TEST_F(Transceiver, ConstructionKeepsTheAddressBuffers)
{
    ZAddress a("tcp,1.2.3.4:5,c", 0);
    const char* text = a.getString(1, 0, 0);
    // A copy for comparing; text keeps pointing into the shared buffer, whose contents would
    // change if the constructions below used it.
    std::string before = text;
    {
        LocalPair pairs[5];
    }
    EXPECT_EQ(std::string(text), before);
}

// A zlocal client that cannot open (every waiting slot of the process is
// taken) reports its termination at the first poll, as a failed TCP open does.
TEST_F(Transceiver, FailedLocalOpenReportsTermination)
{
    std::vector<Zocket*> waiting;
    // Ten clients on a port where nobody listens fill the waiting slots. The transceiver below
    // uses another port, so only the lack of slots can make it fail.
    for (int i = 0; i < 10; i++) waiting.push_back(new Zocket("zlocal,*:950,c"));
    ZacketTransceiver* t = new ZacketTransceiver(3, "zlocal,*:951,c", 64);
    EXPECT_EQ(t->zocket.error, zeUNABLE_TO_CONNECT);
    EXPECT_EQ(t->poll(1), nullptr);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(t->poll(1), nullptr);
    EXPECT_EQ(terminations, 1);
    t->kill();
    // The slots are shared by the whole process, so the clients must go before other tests open
    // zlocal connections.
    for (Zocket* z : waiting) delete z;
}

// Datagrams have no connection step, so no connection is reported; the server learns its peer's
// address from what it receives.
TEST_F(Transceiver, Datagrams)
{
    ZacketTransceiver* server = new ZacketTransceiver(1, "udp,127.0.0.1:0,s", 64);
    struct sockaddr_in a;
    int len = sizeof a;
    getsockname((SOCKET)server->zocket.getSockFD(), (struct sockaddr*)&a, &len);
    char text[48];
    snprintf(text, sizeof text, "udp,127.0.0.1:%d,c", ntohs(a.sin_port));
    ZacketTransceiver* client = new ZacketTransceiver(2, text, 64);
    ZAddress to(text, 0);
    ZRootLinkProbe q;
    q.code = 77;
    q.port = 0;
    client->writeTo(&q, to);
    BaseZacket* got = &ZacketTransceiver::emptyZacket;
    // Waits for at most about five seconds and ends early on a packet or on null.
    for (int i = 0; i < 1000 && got == &ZacketTransceiver::emptyZacket; i++) {
        got = server->poll(1);
        if (got == &ZacketTransceiver::emptyZacket) sleepMils(5);
    }
    EXPECT_EQ(codes(), (std::vector<int>{77}));
    EXPECT_EQ(server->getPeerIP(), dottedDecimalToIp("127.0.0.1"));
    EXPECT_EQ(connections, 0);

    // A datagram whose size differs from its length ends the exchange.
    std::string bad = probe(17, 1) + "xy";
    // Sent through the socket itself, as the 14 bytes must go out although the header says 12.
    client->zocket.dgramWrite(bad.data(), (int)bad.size(), 1, to);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000 && terminations == 0; i++) {
        server->poll(1);
        if (!terminations) sleepMils(5);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "udp packet size underflow 127.0.0.1\n");
    EXPECT_EQ(terminations, 1);
    server->kill();
    client->kill();
}

TEST_F(Transceiver, WrapsAnOpenSocket)
{
    Zocket server("tcp,127.0.0.1:0,s");
    struct sockaddr_in a;
    int len = sizeof a;
    getsockname((SOCKET)server.getSockFD(), (struct sockaddr*)&a, &len);
    char text[48];
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", ntohs(a.sin_port));
    Zocket client(text);
    ASSERT_TRUE(client.isOpen());
    // Gives the bare handle, which the transceiver below takes over together with flags that name
    // its kind; the open flag is added by the transceiver.
    int handle = server.accept(0);
    ASSERT_GT(handle, 0);
    ZacketTransceiver* t = new ZacketTransceiver(4, handle, 64, zoTCP | zoSERVER);
    EXPECT_EQ(t->zocket.getFlags(), zoTCP | zoSERVER | zoOPEN);
    EXPECT_EQ(t->getPeerIP(), dottedDecimalToIp("127.0.0.1"));
    std::string b = probe(17, 12);
    EXPECT_EQ(client.write(b.data(), 12, 0), 12);
    for (int i = 0; i < 1000 && calls.empty(); i++) {
        t->poll(1);
        if (calls.empty()) sleepMils(5);
    }
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(codes(), (std::vector<int>{12}));
    // A TCP peer's address in the overflow message.
    std::string huge = header(1, 17, 65535);
    // Only the 4 header bytes are sent: the stated length is enough for the overflow, without
    // waiting for a body.
    EXPECT_EQ(client.write(huge.data(), 4, 0), 4);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000 && !terminations; i++) {
        t->poll(1);
        if (!terminations) sleepMils(5);
    }
    std::string out = testing::internal::GetCapturedStdout();
    char expected[64];
    struct sockaddr_in own;
    len = sizeof own;
    // The peer as seen from the transceiver is the client's own local end, so its port is asked of
    // the client and not of the server.
    getsockname((SOCKET)client.getSockFD(), (struct sockaddr*)&own, &len);
    snprintf(expected, sizeof expected, "packet overflow from 127.0.0.1:%d\n", ntohs(own.sin_port));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(terminations, 1);
    t->kill();
    // Its socket was closed with it.
    char c;
    // The client sees the closed connection as a failed read.
    EXPECT_EQ(client.read(&c, 1, 0), -1);
}

// The pending slots are static members of Listening and outlast a test, so they are emptied after
// each one.
class Pending : public Transceiver {
protected:
    void TearDown() override { Listening::resetPending(); }
};

// Counts the slots directly, from 1 on, as a check on numPending, which is already 1 when no
// connection is pending.
int occupied()
{
    int n = 0;
    for (int s = 1; s < zaMAX_PENDING; s++) n += Listening::pending[s] != nullptr;
    return n;
}

// Takes a connection through its stages: accepted into a slot, polled there under the negative
// slot number, then adopted by an owner, after which the slot is free for the next one.
TEST_F(Pending, TcpAcceptGoesToSlotOneAndBackAfterRemove)
{
    Zocket probeSocket("tcp,127.0.0.1:0,s");
    struct sockaddr_in a;
    int len = sizeof a;
    getsockname((SOCKET)probeSocket.getSockFD(), (struct sockaddr*)&a, &len);
    int port = ntohs(a.sin_port);
    // Opened just to learn a free port and closed before Listening binds that port, as the address
    // text must name it.
    probeSocket.close(0);
    char text[48];
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,s", port);
    Listening* l = new Listening(text, 256);
    ASSERT_TRUE(l->zocket.isOpen());
    EXPECT_EQ(Listening::numPending, 1);
    snprintf(text, sizeof text, "tcp,127.0.0.1:%d,c", port);
    ZacketTransceiver* client = new ZacketTransceiver(5, text, 256);
    for (int i = 0; i < 1000 && !Listening::pending[1]; i++) {
        EXPECT_EQ(l->poll(0), nullptr);
        if (!Listening::pending[1]) sleepMils(5);
    }
    ASSERT_NE(Listening::pending[1], nullptr);
    ZacketTransceiver* first = Listening::pending[1];
    // A pending transceiver has its slot number, negated, as its id, which handlers can use to
    // tell it from an adopted one.
    EXPECT_EQ(first->id, -1);
    EXPECT_EQ(first->bufferSize, 256);
    EXPECT_EQ(Listening::numPending, 2);
    Listening::pollPending();
    EXPECT_EQ(connections, 1);

    ZRootLinkProbe q;
    q.code = 31;
    q.port = 0;
    client->write(&q);
    for (int i = 0; i < 1000 && calls.empty(); i++) {
        Listening::pollPending();
        if (calls.empty()) sleepMils(5);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, -1);
    EXPECT_EQ(calls[0].code, 31);

    // Gives up the slot but leaves the transceiver alive; from here on the test owns it, gives it
    // a positive id and must kill it.
    Listening::removePending(-1);  // adopted
    EXPECT_EQ(Listening::numPending, 1);
    first->id = 1;
    ZacketTransceiver* second = new ZacketTransceiver(6, text, 256);
    for (int i = 0; i < 1000 && !Listening::pending[1]; i++) {
        l->poll(0);
        if (!Listening::pending[1]) sleepMils(5);
    }
    ASSERT_NE(Listening::pending[1], nullptr);
    EXPECT_NE(Listening::pending[1], first);
    EXPECT_EQ(Listening::pending[1]->id, -1);
    first->kill();
    second->kill();
    client->kill();
    // A listening socket that broke.
    l->zocket.close(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(l->poll(0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "listening socket shutdown\n");
    l->kill();
}

TEST_F(Pending, ThirtyAtMost)
{
    Listening* l = new Listening("zlocal,*:900,s", 64);
    std::vector<Zocket*> clients;
    // Opens n clients and polls on every tenth, because an eleventh waiting client could not open.
    // The count runs over all clients made so far, not over those of this call.
    auto connect = [&](int n) {
        for (int i = 0; i < n; i++) {
            clients.push_back(new Zocket("zlocal,*:900,c"));
            if (clients.size() % 10 == 0) l->poll(0);  // at most ten may wait
        }
        l->poll(0);
    };
    connect(30);
    // 30 connections and the one that numPending starts with.
    EXPECT_EQ(Listening::numPending, 31);
    EXPECT_EQ(occupied(), 30);
    EXPECT_EQ(Listening::pendingSlotsAvail(), 0);
    for (int s = 1; s <= 30; s++) EXPECT_EQ(Listening::pending[s]->id, -s);

    connect(1);
    EXPECT_EQ(occupied(), 30);  // the 31st waits
    // Still 0, since the client has not been accepted while every slot is taken.
    EXPECT_EQ(clients.back()->getSockFD(), 0);

    // Numbers that name no pending connection must change nothing.
    Listening::killPending(0);
    Listening::killPending(-32);
    Listening::killPending(-31);  // empty slot
    EXPECT_EQ(Listening::numPending, 31);
    Listening::killPending(-5);
    EXPECT_EQ(Listening::numPending, 30);
    EXPECT_EQ(Listening::pending[5], nullptr);
    // Slots were filled in the order of connecting, so slot 5 belongs to the client at index 4.
    EXPECT_NE(clients[4]->getFlags() & zoPEERCLOSED, 0);
    // The free slot in the middle goes to the client that was waiting, which from now on is number
    // -5 though it connected last.
    l->poll(0);
    ASSERT_NE(Listening::pending[5], nullptr);
    EXPECT_EQ(Listening::pending[5]->id, -5);
    EXPECT_EQ(Listening::numPending, 31);

    // A pending connection reports its connection with its negative number.
    calls.clear();
    Listening::pollPending();
    EXPECT_EQ(connections, 30);
    clients.back()->write(probe(17, 8).data(), 12, 1);
    Listening::pollPending();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, -5);

    Listening::resetPending();
    EXPECT_EQ(Listening::numPending, 1);
    EXPECT_EQ(occupied(), 0);
    // Shows that all slots can be used again after the reset, with the same listener.
    connect(30);
    EXPECT_EQ(occupied(), 30);
    for (Zocket* c : clients) delete c;
    l->kill();
}

}  // namespace
