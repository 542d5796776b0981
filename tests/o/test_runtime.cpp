/*
 * Checks that AerovaleOptions::load derives language, asian and noCSWindow from markers found
 * under a base directory, and that initAerovaleOptions loads the global record from such a
 * directory. Paths are relative, so the tests depend on the current directory holding the fixtures
 * folder. The global record is shared between tests, and the one that loads it puts it back with
 * reset.
 */
#include <gtest/gtest.h>
#include <direct.h>
#include <string>
#include "o/runtime.h"
#include "o/xlat.h"

namespace {

TEST(AerovaleOptions, EmptyBeforeStartUp)
{
    EXPECT_EQ(globalAerovaleOptions.language, -1);
    EXPECT_EQ(globalAerovaleOptions.asian, 0u);
    EXPECT_EQ(globalAerovaleOptions.noCSWindow, 0u);
}

TEST(AerovaleOptions, MarkersOfTheDataDirectory)
{
    // A language of -1 means that no language marker was found. The flags are independent of it,
    // as the flags row shows with -1 and noCSWindow 1.
    struct Case { const char* base; int language; unsigned asian; unsigned noCSWindow; };
    const Case cases[] = {
        {"fixtures\\options\\pt", portuguese, 0, 0},
        {"fixtures\\options\\pt\\", portuguese, 0, 0},
        {"fixtures/options/pt", portuguese, 0, 0},
        {"fixtures\\options\\gp", german, 0, 0},
        {"fixtures\\options\\all", english, 1, 1},
        {"fixtures\\options\\flags", -1, 0, 1},
        {"fixtures\\options\\none", -1, 0, 0},
        {"fixtures\\options\\missing", -1, 0, 0},
        {".", -1, 0, 0},
        {"", -1, 0, 0},
        {nullptr, -1, 0, 0},
    };
    AerovaleOptions opts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base ? c.base : "(null)");
        // Each load starts from nothing: results of the previous one go.
        opts.language = german;
        opts.asian = 1;
        opts.noCSWindow = 1;
        opts.load(c.base);
        EXPECT_EQ(opts.language, c.language);
        EXPECT_EQ(opts.asian, c.asian);
        EXPECT_EQ(opts.noCSWindow, c.noCSWindow);
    }
}

TEST(AerovaleOptions, NullAndEmptyBaseMeanTheCurrentDirectory)
{
    ASSERT_EQ(_chdir("fixtures\\options\\all"), 0);
    AerovaleOptions a, b;
    a.load(nullptr);
    b.load("");
    // Goes back up the three levels of fixtures\options\all before the results are checked; a
    // later test opens fixtures through a relative path as well.
    ASSERT_EQ(_chdir("..\\..\\.."), 0);
    EXPECT_EQ(a.language, english);
    EXPECT_EQ(a.asian, 1u);
    EXPECT_EQ(b.language, english);
    EXPECT_EQ(b.noCSWindow, 1u);
}

TEST(AerovaleOptions, OverlongBaseFindsNothing)
{
    // Long enough that base\d\marker cannot be a path: nothing is found and
    // nothing is written past a buffer.
    std::string base = std::string(250, 'x');
    std::string huge = std::string(5000, 'x');
    AerovaleOptions opts;
    opts.load(base.c_str());
    EXPECT_EQ(opts.language, -1);
    opts.load(huge.c_str());
    EXPECT_EQ(opts.language, -1);
    EXPECT_EQ(opts.asian, 0u);
}

TEST(AerovaleOptions, InitLoadsTheGlobalRecord)
{
    initAerovaleOptions("fixtures\\options\\gp");
    EXPECT_EQ(globalAerovaleOptions.language, german);
    // Returns the shared record to the state that EmptyBeforeStartUp expects.
    globalAerovaleOptions.reset();
    EXPECT_EQ(globalAerovaleOptions.language, -1);
    EXPECT_EQ(globalAerovaleOptions.asian, 0u);
}

}  // namespace
