// Ping through the system's echo library (it answers on loopback), the DNS
// test, the ICMP status texts, and a missing echo library.
#include <stdio.h>
#include <string.h>
#include <string>

#include "tests/setup/pingrun.h"

using namespace diagtest;

namespace {

TEST(Ping, LoopbackAnswers)
{
    configure({"Ping0=127.0.0.1"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 1) << details(TEST_PING);
    EXPECT_EQ(status(TEST_PING), "Passed");
    std::string text = details(TEST_PING);
    EXPECT_EQ(text.find("Testing 1 of 1\r\n\r\nPinging 127.0.0.1\r\nreply, "), 0u) << text;
    EXPECT_EQ(countOf(text, "msec, Success\r\n"), 4) << text;

    // By name; an unknown name fails that host with reason 2, and so does
    // the run when no host's name was found (no echo was sent).
    configure({"Ping0=localhost"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 1) << details(TEST_PING);
    configure({"Ping0=nohost.invalid"});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    EXPECT_EQ(outcome(TEST_PING).reason, 2);
    EXPECT_NE(details(TEST_PING).find("Unable to lookup name: nohost.invalid\r\nFailed\r\nFailed\r\n"),
              std::string::npos)
        << details(TEST_PING);
}

TEST(Ping, StatusTexts)
{
    struct Case {
        unsigned long status;
        const char* text;
    } cases[] = {
        {0, "Success"},           {11001, "buffer too small"},   {11010, "request timed out"},
        {11016, "source quence"}, {11022, "ip unloaded"},         {11000, "General Failure"},
        {11023, "General Failure"}, {5, "General Failure"},
    };
    // 11000 and 11023 lie just outside the listed codes 11001 to 11022, so they check that a
    // lookup by offset stops at both ends.
    for (const Case& c : cases) EXPECT_STREQ(icmpStatusText(c.status), c.text) << c.status;
}

TEST(Ping, WithoutTheEchoLibraryPingFailsAndTheOthersGoOn)
{
    const char* saved = icmpLibraryName;
    icmpLibraryName = "absent.dll";
    configure({"Ping0=127.0.0.1", "PingName0=localhost"});
    ASSERT_TRUE(runDiagnostics());
    icmpLibraryName = saved;
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    // No echo could be sent at all.
    EXPECT_EQ(outcome(TEST_PING).reason, 3);
    EXPECT_NE(details(TEST_PING).find("Unable to load absent.dll (error "), std::string::npos) << details(TEST_PING);
    EXPECT_EQ(outcome(TEST_SOCKET).passed, 1);
    EXPECT_EQ(outcome(TEST_DNS).passed, 1);
}

TEST(Lookup, NamesInOrderUntilOneResolves)
{
    struct Case {
        // The list only refers to its strings' array, which lives as long as `cases` because it is
        // initialised in place.
        std::initializer_list<const char*> settings;
        int passed;
        const char* text;
    } cases[] = {
        {{"PingName0=localhost", "PingName1=nohost.invalid"}, 1,
         "Testing 1 of 2\r\nLooking up localhost = 127.0.0.1\r\nPassed\r\n"},
        {{"PingName0=nohost.invalid", "PingName1=localhost"}, 1,
         "Testing 1 of 2\r\nLooking up nohost.invalid : Not found\r\n"
         "Testing 2 of 2\r\nLooking up localhost = 127.0.0.1\r\nPassed\r\n"},
        {{"PingName0=nohost.invalid"}, 0, "Testing 1 of 1\r\nLooking up nohost.invalid : Not found\r\nFailed\r\n"},
        {{}, 0, "Failed\r\n"},
    };
    for (const Case& c : cases) {
        configure(c.settings);
        ASSERT_TRUE(runWorker(false));
        EXPECT_EQ(outcome(TEST_DNS).passed, c.passed) << c.text;
        EXPECT_EQ(outcome(TEST_DNS).reason, c.passed ? 0 : 1) << c.text;
        // Comparing the whole text also proves that the search stops: in the first row "Testing 2
        // of 2" must not appear.
        EXPECT_EQ(details(TEST_DNS), c.text);
    }
    EXPECT_EQ(lookup(TEST_DNS, "localhost"), inet_addr("127.0.0.1"));
}

// The ping and the lookup worker read their lists at the same time; every
// entry here refers to a keyword of another file ({@FILE.KEY}), which each
// reading thread loads for itself. Both lists come out right, run after run.
TEST(Ping, ListsThatReferToAnotherFile)
{
    char cwd[MAX_PATH];
    ASSERT_TRUE(GetCurrentDirectoryA(sizeof cwd, cwd));
    FILE* f = fopen("hostlist.cfg", "wb");
    ASSERT_TRUE(f != nullptr);
    fputs("bad = nohost.invalid\r\nping = 127.0.0.1\r\nname = localhost\r\nempty =\r\n", f);
    fclose(f);
    configure({});
    configSetKeyword("missionSpec", (std::string(cwd) + "\\{local.1}.cfg").c_str());
    for (const char* list : {"Ping", "PingName"}) {
        for (int i = 0; i < 10; i++) {
            const char* ref = i == 0 ? "{@hostlist.bad}" : i > 1 ? "{@hostlist.empty}"
                            : strcmp(list, "Ping") == 0 ? "{@hostlist.ping}" : "{@hostlist.name}";
            configSetKeyword((list + std::to_string(i)).c_str(), ref);
        }
    }
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(runDiagnostics(60000));
        EXPECT_EQ(outcome(TEST_PING).passed, 1) << details(TEST_PING);
        std::string ping = details(TEST_PING);
        EXPECT_EQ(ping.find("Testing 1 of 2\r\n\r\nPinging nohost.invalid\r\n"), 0u) << ping;
        EXPECT_NE(ping.find("\r\nPinging 127.0.0.1\r\nreply, "), std::string::npos) << ping;
        EXPECT_EQ(outcome(TEST_DNS).passed, 1);
        EXPECT_EQ(details(TEST_DNS), "Testing 1 of 2\r\nLooking up nohost.invalid : Not found\r\n"
                                     "Testing 2 of 2\r\nLooking up localhost = 127.0.0.1\r\nPassed\r\n");
    }
    remove("hostlist.cfg");
}

TEST(Ping, EmptyListFailsAtOnce)
{
    configure({});
    ASSERT_TRUE(runWorker(true));
    EXPECT_EQ(outcome(TEST_PING).passed, 0);
    EXPECT_EQ(outcome(TEST_PING).reason, 1);
    // Without hosts there is no "Testing" line, just the run's own verdict.
    EXPECT_EQ(details(TEST_PING), "Failed\r\n");
}

}  // namespace
