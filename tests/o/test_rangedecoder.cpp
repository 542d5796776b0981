/*
 * Checks how RangeDecoder turns a text such as "1000-1002,2000" into single numbers. After set, a
 * caller loops while isValid answers 1, reads with get and steps with getNext; walk does this for
 * the tests. The last test covers texts with more sections than the decoder holds.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string>
#include <vector>
#include "o/rangedecoder.h"
#include "tests/support/boxes.h"

namespace {

// The limit ends the loop if a range does not finish, for instance one that reaches INT_MAX and
// must not be stepped beyond it.
std::vector<int> walk(RangeDecoder& d, size_t limit = 100)
{
    std::vector<int> out;
    while (d.isValid() && out.size() < limit) {
        out.push_back(d.get());
        d.getNext();
    }
    return out;
}

std::vector<int> decode(const std::string& text)
{
    RangeDecoder d;
    d.set(text.c_str());
    return walk(d);
}

struct Case {
    std::string text;
    std::vector<int> numbers;
};

TEST(RangeDecoder, Table)
{
    BoxRecorder rec;
    // A reversed range is read from its lower end, and overlaps are kept. A blank before the '-'
    // ends the item, so "1000 - 1010" gives 1000 alone. In the row with 79 blanks the 4 is
    // character 80, the last one looked at.
    const Case cases[] = {
        {"1000-1002,2000", {1000, 1001, 1002, 2000}},
        {"1010-1008", {1008, 1009, 1010}},
        {"5", {5}},
        {"5,5", {5, 5}},
        {"3-5,4-6", {3, 4, 5, 4, 5, 6}},
        {"port x1000y", {1000}},
        {"abc", {}},
        {"", {}},
        {"1000 - 1010", {1000}},
        {"a,9", {9}},
        {",,7,,8,", {7, 8}},
        {"1-2-3", {1, 2}},
        {"0", {0}},
        // Numbers beyond an int stop at its largest value.
        {"99999999999", {INT_MAX}},
        {"2147483646-99999999999", {INT_MAX - 1, INT_MAX}},
        // Only the first 80 characters of an item are looked at, and the
        // next item starts after the whole long one.
        {std::string(90, 'a') + "5,7", {7}},
        {std::string(79, ' ') + "4" + std::string(30, ' ') + ",6", {4, 6}},
        {std::string(100, '9') + ",1", {INT_MAX, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decode(c.text), c.numbers);
    }
    EXPECT_EQ(rec.count(), 0u);
}

TEST(RangeDecoder, SetStartsOverAndEmptyEndsAtOnce)
{
    RangeDecoder d;
    EXPECT_EQ(d.isValid(), 0);
    d.set("1-3");
    EXPECT_EQ(d.isValid(), 1);
    EXPECT_EQ(d.get(), 1);
    d.getNext();
    // The unread 2 and 3 are dropped.
    d.set("7");
    EXPECT_EQ(walk(d), std::vector<int>{7});
    d.set("");
    EXPECT_EQ(d.isValid(), 0);
    d.set(nullptr);
    EXPECT_EQ(d.isValid(), 0);
    d.getNext();
    EXPECT_EQ(d.isValid(), 0);
}

std::string numbers(int count)
{
    std::string s;
    for (int i = 1; i <= count; i++) s += (i > 1 ? "," : "") + std::to_string(i);
    return s;
}

TEST(RangeDecoder, NineteenSectionsFitTheTwentiethIsReported)
{
    std::vector<int> first19;
    for (int i = 1; i <= 19; i++) first19.push_back(i);
    {
        BoxRecorder rec;
        RangeDecoder d;
        d.set(numbers(19).c_str());
        EXPECT_EQ(d.numSections, 19);
        EXPECT_EQ(walk(d), first19);
        EXPECT_EQ(rec.count(), 0u);
    }
    for (int count : {20, 25}) {
        SCOPED_TRACE(count);
        BoxRecorder rec;
        // The report goes to stderr as well as to a box; the capture must end before the text can
        // be checked.
        testing::internal::CaptureStderr();
        RangeDecoder d;
        d.set(numbers(count).c_str());
        std::string err = testing::internal::GetCapturedStderr();
        // One box for 25 sections too: those beyond the first excess one are dropped without
        // further reports.
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_NE(rec.last().text.find("'numSections < MAX_SECTIONS'"), std::string::npos);
        EXPECT_NE(err.find("(numSections < MAX_SECTIONS)"), std::string::npos);
        EXPECT_EQ(d.numSections, 19);
        EXPECT_EQ(walk(d), first19);
    }
}

}  // namespace
