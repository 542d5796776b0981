#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>
#include "o/staticString.h"
#include "tests/support/boxes.h"

// The pool is process-wide; the tests in this program run in order on one pool.
TEST(StaticString, FirstRequestCreatesPoolAfterGuardByte)
{
    ASSERT_EQ(theStaticString, nullptr);
    char* s = staticString(16);
    ASSERT_NE(theStaticString, nullptr);
    EXPECT_EQ(staticStringMaxLen, 8192);
    EXPECT_EQ(s, theStaticString + 1);
    EXPECT_EQ(theStaticString[0], VERIFY_CHAR);
    EXPECT_EQ(s[16], VERIFY_CHAR);
}

TEST(StaticString, ConsecutiveBlocksAreSeparatedByOneGuard)
{
    char* a = staticString(512);
    char* b = staticString(512);
    EXPECT_EQ(b - a, 513);
}

// A request of a quarter of the pool or more gets a block of its full size
// from the heap (under AddressSanitizer a write past a cut block would
// stop the test), and the ring is not touched by it.
TEST(StaticString, LargeRequestsGetTheirFullSizeFromTheHeap)
{
    BoxRecorder rec;
    char* small = staticString(2047);
    EXPECT_GE(small, theStaticString);
    EXPECT_LE(small + 2047, theStaticString + staticStringMaxLen);
    char* cursor = staticStringCursor();
    for (int size : {2048, 4096, 20000}) {
        char* big = staticString(size);
        ASSERT_NE(big, nullptr);
        EXPECT_TRUE(big < theStaticString || big >= theStaticString + staticStringMaxLen);
        memset(big, 'b', size);
        EXPECT_EQ(big[size], VERIFY_CHAR);
    }
    EXPECT_EQ(staticStringCursor(), cursor);
    char* formatted = staticString(5000, "%s-%d", std::string(4000, 'x').c_str(), 7);
    EXPECT_EQ(strlen(formatted), 4002u);
    EXPECT_EQ(rec.count(), 0u);
    staticString(8);  // the guard of the ring is still intact
    EXPECT_EQ(rec.count(), 0u);
}

TEST(StaticString, WrapsToSecondByteWhenRestDoesNotFit)
{
    BoxRecorder rec;
    char* last = nullptr;
    for (int i = 0; i < 40; i++) {
        char* s = staticString(1000);
        EXPECT_LE(s + 1001, theStaticString + staticStringMaxLen);
        if (last && s < last) {
            EXPECT_EQ(s, theStaticString + 1);
        }
        last = s;
    }
    EXPECT_EQ(rec.count(), 0u);
}

TEST(StaticString, OverwrittenGuardIsReportedByNextRequest)
{
    BoxRecorder rec;
    char* s = staticString(8);
    s[8] = 'x';  // one byte past the end
    EXPECT_EQ(rec.count(), 0u);
    testing::internal::CaptureStderr();
    staticString(8);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("*(curPtr-1) == VERIFY_CHAR"), std::string::npos);
}

TEST(StaticString, FormattedVariant)
{
    BoxRecorder rec;
    char* s = staticString(20, "%d", 12345);
    EXPECT_STREQ(s, "12345");
    EXPECT_EQ(rec.count(), 0u);
    // A text that does not fit is reported and cut inside its block.
    testing::internal::CaptureStderr();
    char* t = staticString(4, "%s", "abcdefgh");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec.count(), 1u);
    EXPECT_STREQ(t, "abc");
    EXPECT_EQ(t[4], VERIFY_CHAR);
    EXPECT_EQ(rec.count(), 1u);
}

// One lifetime for every result, whatever its size and the sizes of the
// requests after it: a result keeps its text while the next
// STATIC_STRING_LIFETIME requests are served.
TEST(StaticString, EveryResultOutlivesTheNextRequests)
{
    BoxRecorder rec;
    const int later[] = {2047, 4096, 512, 2047, 8, 3000, 2047, 1500, 2000, 100};
    for (int size : {16, 512, 2047, 2048, 4096, 9000}) {
        for (int shift = 0; shift < 4; shift++) {
            char* kept = staticString(size);
            ASSERT_NE(kept, nullptr);
            memset(kept, 'k', size);
            for (int i = 0; i < STATIC_STRING_LIFETIME; i++) {
                int n = later[(i + shift) % 10];
                char* other = staticString(n);
                ASSERT_NE(other, nullptr);
                memset(other, 'o', n);
            }
            EXPECT_EQ(std::string(kept, size), std::string(size, 'k')) << size << "/" << shift;
        }
    }
    EXPECT_EQ(rec.count(), 0u);
}

// Threads that take strings at the same time have pools of their own: what
// one thread holds is never reached by the requests of another.
TEST(StaticString, ThreadsDoNotShareResults)
{
    BoxRecorder rec;
    std::vector<std::thread> threads;
    std::vector<int> wrong(3, 0);
    for (int t = 0; t < 3; t++) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 2000; round++) {
                char* kept = staticString(1000);
                memset(kept, 'a' + t, 1000);
                for (int i = 0; i < STATIC_STRING_LIFETIME; i++) memset(staticString(1000), 'x', 1000);
                if (std::string(kept, 1000) != std::string(1000, (char)('a' + t))) wrong[t]++;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rec.count(), 0u);
}

// The bounded copy: cut to size - 1 characters, always terminated, a null
// source copied as empty, nothing written into a zero-sized buffer, and a
// source inside the destination (a tail moved to the front) kept intact.
TEST(CopyCut, CutsTerminatesAndTakesNull)
{
    char b[6];
    memset(b, 'x', sizeof b);
    copyCut(b, "abcdefgh", sizeof b);
    EXPECT_STREQ(b, "abcde");
    copyCut(b, "ab", sizeof b);
    EXPECT_STREQ(b, "ab");
    copyCut(b, nullptr, sizeof b);
    EXPECT_STREQ(b, "");
    b[0] = 'q';
    copyCut(b, "abc", 0);
    EXPECT_EQ(b[0], 'q');
    copyCut(b, "abc", 1);
    EXPECT_STREQ(b, "");
    char path[16] = ".\\name.cfg";
    copyCut(path, path + 2, sizeof path);
    EXPECT_STREQ(path, "name.cfg");
}
