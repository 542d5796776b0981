// Ping through the stand-in echo library next to this program: a host that
// never answers, an echo handle that cannot be opened, a library without
// one of its functions.
#include <string>

#include "tests/setup/pingrun.h"

using namespace diagtest;

namespace {

TEST(PingStandIn, SilentHostThenAnsweringHost)
{
    configure({"Ping0=127.0.0.9", "Ping1=127.0.0.1"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 1);
    std::string timedOut = "reply, 0msec, request timed out\r\n", answered = "reply, 1msec, Success\r\n";
    std::string expected = "Testing 1 of 2\r\n\r\nPinging 127.0.0.9\r\n";
    for (int i = 0; i < 4; ++i) expected += timedOut;
    expected += "Testing 2 of 2\r\n\r\nPinging 127.0.0.1\r\n";
    for (int i = 0; i < 4; ++i) expected += answered;
    expected += "Passed\r\n";
    EXPECT_EQ(details(TEST_PING), expected);

    configure({"Ping0=127.0.0.9"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    EXPECT_EQ(outcome(TEST_PING).reason, 1);
    EXPECT_EQ(countOf(details(TEST_PING), timedOut), 4);

    // A gap in the list: one entry counted, and entry 0 (empty) is tried.
    configure({"Ping1=127.0.0.9"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(details(TEST_PING).find("Testing 1 of 1\r\n\r\nPinging \r\n"), 0u) << details(TEST_PING);
}

TEST(PingStandIn, BrokenEchoLibrary)
{
    struct Case {
        const char* library;
        const char* mode;
        const char* detail;
    } cases[] = {
        {"ICMP.DLL", "nohandle", "Unable to open an ICMP echo handle (error 5); cannot ping.\r\n"},
        {"icmpnosend.dll", "", "icmpnosend.dll has no function IcmpSendEcho; cannot ping.\r\n"},
    };
    const char* saved = icmpLibraryName;
    for (const Case& c : cases) {
        icmpLibraryName = c.library;
        SetEnvironmentVariableA("AV_ICMP_STANDIN", c.mode);
        configure({"Ping0=127.0.0.1", "Ping1=localhost", "PingName0=localhost"});
        ASSERT_TRUE(runDiagnostics());
        EXPECT_EQ(outcome(TEST_PING).passed, 0) << c.library;
        EXPECT_EQ(outcome(TEST_PING).reason, 1) << c.library;
        EXPECT_EQ(countOf(details(TEST_PING), c.detail), 2) << details(TEST_PING);
        EXPECT_EQ(outcome(TEST_DNS).passed, 1) << c.library;
    }
    icmpLibraryName = saved;
    SetEnvironmentVariableA("AV_ICMP_STANDIN", NULL);
}

}  // namespace
