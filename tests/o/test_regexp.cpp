/*
 * Exercises RegEx from compiling a pattern through matching to reading back sub-matches, and pins
 * down its error reports and resource limits. In the table tests a row's pattern is compiled into
 * a fresh object; in the match table test then runs it over a subject, and get, getPos and
 * getRealPos answer for the latest test call. Where the report itself is examined, a BoxRecorder
 * and a stderr capture are in place before the failing call, and expectHookReport checks both
 * along with the text from regLastError.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/regexp.h"
#include "tests/support/boxes.h"

namespace {

// One row of the match table. A null whole means the search must fail, and at, g1 and g2 are then
// not looked at. For the groups an empty string differs from null: (a?)(a) on "a" gives group 1 an
// empty match, while (a)|b on "b" leaves group 1 unset.
struct MatchCase {
    const char* pattern;
    const char* subject;
    const char* whole;  // null: no match
    int at;             // where the whole match starts in the subject
    const char* g1;     // null: group 1 took no part (or does not exist)
    const char* g2;
};

// Group texts show which path the matcher took. For (ab|a)*b on "aab", round one takes a and round
// two first takes ab, but then nothing is left for the final b, so it falls back to a and group 1
// ends as "a". In ((a)|b)+ on "ab" the second round takes b, yet group 2 keeps the "a" of the
// first round.
const MatchCase kMatches[] = {
    {"a(b*)c", "xabbcx", "abbc", 1, "bb", nullptr},
    // greedy operators give back what the rest needs
    {"a.*b", "axbxb", "axbxb", 0, nullptr, nullptr},
    {"a.*b", "axbxc", "axb", 0, nullptr, nullptr},
    {"(a*)(a)", "aaa", "aaa", 0, "aa", "a"},
    {"(a?)(a)", "a", "a", 0, "", "a"},
    {"a?a", "a", "a", 0, nullptr, nullptr},
    {"(x+)(x+)", "xxxx", "xxxx", 0, "xxx", "x"},
    // the first alternative that leads to a full match wins, not the longest
    {"(ab|a)(bc)?", "abc", "ab", 0, "ab", nullptr},
    {"(a|ab)(c|bcd)", "abcd", "abcd", 0, "a", "bcd"},
    {"(ab|a)*b", "aab", "aab", 0, "a", nullptr},
    {"a|b$", "ab", "a", 0, nullptr, nullptr},
    {"x|y|z", "abz", "z", 2, nullptr, nullptr},
    {"a|", "b", "", 0, nullptr, nullptr},
    // leftmost start position wins
    {"b+", "aabbb", "bbb", 2, nullptr, nullptr},
    {"x*", "aaa", "", 0, nullptr, nullptr},
    {"", "abc", "", 0, nullptr, nullptr},
    {"", "", "", 0, nullptr, nullptr},
    {".", "", nullptr, 0, nullptr, nullptr},
    // a repeated group reports its last round
    {"(a|b)*c", "ababc", "ababc", 0, "b", nullptr},
    {"((a)|b)+", "ab", "ab", 0, "b", "a"},
    {"(a+)+b", "xaab", "aab", 1, "aa", nullptr},
    // anchors anywhere in the pattern
    {"^b", "ab", nullptr, 0, nullptr, nullptr},
    {"^ab", "ab", "ab", 0, nullptr, nullptr},
    {"b$", "ab", "b", 1, nullptr, nullptr},
    {"a$", "ab", nullptr, 0, nullptr, nullptr},
    {"$", "abc", "", 3, nullptr, nullptr},
    {"a^b", "ab", nullptr, 0, nullptr, nullptr},
    {"x|^a", "ba", nullptr, 0, nullptr, nullptr},
    {"(^a|b)c", "ac", "ac", 0, "a", nullptr},
    {"(^)?b", "ab", "b", 1, nullptr, nullptr},
    {".*(fail).*", "1 fail 0", "1 fail 0", 0, "fail", nullptr},
    {".*(x)", "abc", nullptr, 0, nullptr, nullptr},
    // word anchors
    {"\\<b", "abc b", "b", 4, nullptr, nullptr},
    {"b\\>", "bb a", "b", 1, nullptr, nullptr},
    {"\\<word\\>", "swords word_ word.", "word", 13, nullptr, nullptr},
    {"\\<", "  x", "", 2, nullptr, nullptr},
    {"\\>", "  ", nullptr, 0, nullptr, nullptr},
    {"\\>", "ab", "", 2, nullptr, nullptr},
    {"\\<[0-9]", "a1 2", "2", 3, nullptr, nullptr},
    // brackets
    {"[a-c]+", "xxbcaz", "bca", 2, nullptr, nullptr},
    {"[^a-c]+", "abcxyz", "xyz", 3, nullptr, nullptr},
    {"[]a]+", "x]a]", "]a]", 1, nullptr, nullptr},
    {"[^]]", "]]x", "x", 2, nullptr, nullptr},
    {"[-a]+", "b-a-", "-a-", 1, nullptr, nullptr},
    {"[a-]+", "b-a-", "-a-", 1, nullptr, nullptr},
    {"[a-a]", "ba", "a", 1, nullptr, nullptr},
    {"[.*]+", "ab*.c", "*.", 2, nullptr, nullptr},
    {"[\\]+", "a\\\\b", "\\\\", 1, nullptr, nullptr},
    {"[\xe0-\xef]", "a\xe9", "\xe9", 1, nullptr, nullptr},
    {"[^a]", "a\xe9", "\xe9", 1, nullptr, nullptr},
    {"[0-9]+-[0-9]+", "port 10-20", "10-20", 5, nullptr, nullptr},
    // escapes and literals
    {"a\\.b", "axb a.b", "a.b", 4, nullptr, nullptr},
    {"\\(\\)", "f()", "()", 1, nullptr, nullptr},
    {"a\\*", "aa*", "a*", 1, nullptr, nullptr},
    {"\\a\\b", "xab", "ab", 1, nullptr, nullptr},
    {"abc*d", "abccd abd", "abccd", 0, nullptr, nullptr},
    {"abc+", "ab abcc", "abcc", 3, nullptr, nullptr},
    {"x{2}", "xx{2}", "x{2}", 1, nullptr, nullptr},
    {"\xe9+", "a\xe9\xe9", "\xe9\xe9", 1, nullptr, nullptr},
    // groups
    {"()", "x", "", 0, "", nullptr},
    {"a()b", "ab", "ab", 0, "", nullptr},
    {"(a)|b", "b", "b", 0, nullptr, nullptr},
    {"((a)b)", "ab", "ab", 0, "ab", "a"},
};

TEST(RegEx, MatchTable)
{
    for (const MatchCase& c : kMatches) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' on '" + c.subject + "'");
        RegEx re(c.pattern);
        ASSERT_TRUE(re.compiled());
        EXPECT_EQ(re.test(c.subject), c.whole ? 1 : 0);
        // The length given to get leaves out the terminator, so 99 characters fill the 100 bytes.
        // The buffer is reused for the groups, which is why whole is compared before group 1 is
        // fetched.
        char buf[100];
        const char* whole = re.get(0, buf, 99, 0);
        if (!c.whole) {
            EXPECT_EQ(whole, nullptr);
            EXPECT_EQ(re.getRealPos(0), -1);
            continue;
        }
        ASSERT_NE(whole, nullptr);
        EXPECT_STREQ(whole, c.whole);
        EXPECT_EQ(re.getRealPos(0), c.at);
        // getPos counts from the start of the whole match and getRealPos from the start of the
        // subject, so getPos(0) is 0 for a row that matched.
        EXPECT_EQ(re.getPos(0), 0);
        const char* g1 = re.get(1, buf, 99, 0);
        if (c.g1) {
            ASSERT_NE(g1, nullptr);
            EXPECT_STREQ(g1, c.g1);
        } else {
            EXPECT_EQ(g1, nullptr);
            EXPECT_EQ(re.getPos(1), -1);
        }
        const char* g2 = re.get(2, buf, 99, 0);
        if (c.g2) {
            ASSERT_NE(g2, nullptr);
            EXPECT_STREQ(g2, c.g2);
        } else {
            EXPECT_EQ(g2, nullptr);
        }
    }
}

TEST(RegEx, PositionsOfSubMatches)
{
    RegEx re("a(b*)c");
    ASSERT_EQ(re.test("xabbcx"), 1);
    // The match "abbc" starts at 1 and its bb at 2 in the subject, so getPos gives 2 - 1 = 1 and
    // getRealPos gives 2.
    EXPECT_EQ(re.getPos(1), 1);
    EXPECT_EQ(re.getRealPos(1), 2);
    EXPECT_EQ(re.getPos(2), -1);
    EXPECT_EQ(re.getPos(10), -1);
    EXPECT_EQ(re.getPos(-1), -1);

    RegEx nine("(a)(b)(c)(d)(e)(f)(g)(h)(i)");
    ASSERT_EQ(nine.test("--abcdefghi"), 1);
    // Nine groups are the most a pattern may have. The i is at subject offset 10 and the match
    // begins after the two dashes, hence 10 - 2 = 8 for getPos.
    EXPECT_EQ(nine.getRealPos(9), 10);
    EXPECT_EQ(nine.getPos(9), 8);
    EXPECT_STREQ(nine.get(9), "i");

    // A later failing test forgets the earlier match.
    EXPECT_EQ(re.test("zzz"), 0);
    EXPECT_EQ(re.getPos(1), -1);
    char buf[8] = "junk";
    EXPECT_EQ(re.get(0, buf, 7, 0), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST(RegEx, GetCutsAndSkips)
{
    RegEx re("=(.*)");
    ASSERT_EQ(re.test("key=abcdef"), 1);
    char buf[16];
    // The arguments are group, buffer, greatest length and offset into the sub-match. Group 1 is
    // "abcdef", so offset 4 with length 2 gives "ef".
    EXPECT_STREQ(re.get(1, buf, 3, 0), "abc");
    EXPECT_STREQ(re.get(1, buf, 15, 1), "bcdef");
    EXPECT_STREQ(re.get(1, buf, 2, 4), "ef");
    // Offset 6 equals the length of "abcdef" and still counts as inside, giving an empty string;
    // offset 7 below gives null.
    EXPECT_EQ(re.get(1, buf, 15, 6), buf);  // offset at the very end
    EXPECT_STREQ(buf, "");
    EXPECT_STREQ(re.get(1, buf, 0, 0), "");
    // Offsets outside the sub-match and unknown indexes give nothing.
    strcpy(buf, "junk");
    EXPECT_EQ(re.get(1, buf, 15, 7), nullptr);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "junk");
    EXPECT_EQ(re.get(1, buf, 15, -1), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(re.get(10, buf, 15, 0), nullptr);
    EXPECT_EQ(re.get(-1, buf, 15, 0), nullptr);
    EXPECT_EQ(re.get(2, buf, 15, 0), nullptr);
}

TEST(RegEx, GetWithoutBufferUsesTheSharedOneAndStaysInsideIt)
{
    std::string subject(200, 'q');
    RegEx re("q+");
    ASSERT_EQ(re.test(subject.c_str()), 1);
    // The requested 1000 is cut to BUFFER_SIZE - 1, which leaves room for the terminator. The
    // check works as long as BUFFER_SIZE - 1 does not exceed the 200 characters of the subject.
    char* s = re.get(0, nullptr, 1000, 0);
    EXPECT_EQ(s, RegEx::buffer);
    EXPECT_EQ(strlen(s), (size_t)RegEx::BUFFER_SIZE - 1);
    EXPECT_STREQ(re.get(0, nullptr, 5, 0), "qqqqq");
    RegEx none("z");
    none.test(subject.c_str());
    EXPECT_EQ(none.get(0), nullptr);
    EXPECT_STREQ(RegEx::buffer, "");
}

struct ErrorCase {
    const char* pattern;
    const char* message;
};

// The * and + rows reject operands that can match nothing, such as (a?b?), since a loop over one
// could repeat without advancing. Both ten-group rows fail on the number of groups, whether side
// by side or nested.
const ErrorCase kErrors[] = {
    {"(", "unmatched ()"},
    {"(a|b", "unmatched ()"},
    {"a)", "unmatched ()"},
    {"a**", "nested *?+"},
    {"a*?", "nested *?+"},
    {"a+*", "nested *?+"},
    {"(ab)?+", "nested *?+"},
    {"*a", "?+* follows nothing"},
    {"a|+b", "?+* follows nothing"},
    {"(*)", "?+* follows nothing"},
    {"?", "?+* follows nothing"},
    {"a\\", "trailing \\"},
    {"[abc", "unmatched []"},
    {"[]", "unmatched []"},
    {"[^]", "unmatched []"},
    {"[z-a]", "invalid [] range"},
    {"[b-a]", "invalid [] range"},
    {"(a*)*", "*+ operand could be empty"},
    {"(a|)+", "*+ operand could be empty"},
    {"(a?b?)+", "*+ operand could be empty"},
    {"()*", "*+ operand could be empty"},
    {"^*", "*+ operand could be empty"},
    {"$+", "*+ operand could be empty"},
    {"\\<*", "*+ operand could be empty"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
    {"((((((((((a))))))))))", "too many ()"},
};

void expectHookReport(const BoxRecorder& rec, const std::string& err, const char* message)
{
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("'0' in file o/regexp, line 110"), std::string::npos) << rec.last().text;
    EXPECT_EQ(rec.last().text.find(message), std::string::npos) << "the message itself is not shown";
    EXPECT_EQ(err, "ZAssertion failed (0) at o/regexp line 110\n");
    EXPECT_STREQ(regLastError(), message);
}

TEST(RegEx, CompileErrorsGoToTheHookAndLeaveNoProgram)
{
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.pattern);
        BoxRecorder rec;
        // GoogleTest allows one stderr capture at a time, so this needs its matching
        // GetCapturedStderr before the next round starts.
        testing::internal::CaptureStderr();
        RegEx re(c.pattern);
        std::string err = testing::internal::GetCapturedStderr();
        expectHookReport(rec, err, c.message);
        EXPECT_FALSE(re.compiled());
        EXPECT_EQ(re.test("a(b)c*"), 0);
        char buf[8] = "junk";
        EXPECT_EQ(re.get(0, buf, 7, 0), nullptr);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(re.getPos(0), -1);
        EXPECT_EQ(re.getRealPos(0), -1);
        EXPECT_EQ(rec.count(), 1u) << "only the compilation reports";
    }
}

// Neighbours of the rejected patterns. (a*)? passes because ? runs its operand at most once, and
// (a?b)+ because a round must consume the b; nine nested groups just reach the limit.
TEST(RegEx, OptionalEmptyOperandsAndNineGroupsCompile)
{
    BoxRecorder rec;
    const char* fine[] = {"(a*)?", "(^)?", "(a|)", "(a?b)+", "(a+)+", "(((((((((a)))))))))", "a|||b", "[a-c-e]"};
    for (const char* p : fine) {
        RegEx re(p);
        EXPECT_TRUE(re.compiled()) << p;
    }
    EXPECT_EQ(rec.count(), 0u);
}

TEST(RegEx, NullArgumentsAreReported)
{
    {
        BoxRecorder rec;
        testing::internal::CaptureStderr();
        RegEx re(nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        expectHookReport(rec, err, "NULL argument");
        EXPECT_EQ(re.test("x"), 0);
    }
    {
        RegEx re("x");
        ASSERT_TRUE(re.compiled());
        // The recorder starts after the pattern has compiled, so its one report belongs to
        // test(nullptr).
        BoxRecorder rec;
        testing::internal::CaptureStderr();
        EXPECT_EQ(re.test(nullptr), 0);
        std::string err = testing::internal::GetCapturedStderr();
        expectHookReport(rec, err, "NULL parameter");
        EXPECT_EQ(re.getRealPos(0), -1);
        EXPECT_EQ(re.get(0), nullptr);
    }
}

TEST(RegEx, ProgramSizeLimit)
{
    {
        BoxRecorder rec;
        RegEx re(std::string(2000, 'k').c_str());
        // A literal of 2000 characters fits, while 40000 below does not; the limit lies somewhere
        // between.
        EXPECT_TRUE(re.compiled());
        EXPECT_EQ(rec.count(), 0u);
    }
    // Big in literals, and big in instructions.
    const std::string big[] = {std::string(40000, 'k'), [] {
                                   std::string s;
                                   for (int i = 0; i < 3000; i++) s += "a?";
                                   return s;
                               }()};
    for (const std::string& p : big) {
        BoxRecorder rec;
        testing::internal::CaptureStderr();
        RegEx re(p.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        expectHookReport(rec, err, "regexp too big");
        EXPECT_FALSE(re.compiled());
    }
    // Syntax errors are reported in preference to the size.
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    // This pattern breaks two rules, its length and its open parenthesis, and the stored message
    // shows which one was reported.
    RegEx re((std::string(40000, 'k') + "(").c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(regLastError(), "unmatched ()");
}

TEST(RegEx, LongSubjectsNeedNoDeepStack)
{
    BoxRecorder rec;
    std::string s(300000, 'a');
    RegEx loop("(a|b)*$");
    ASSERT_EQ(loop.test(s.c_str()), 1);
    EXPECT_EQ(loop.getRealPos(1), 299999);
    RegEx group("(aa)+");
    ASSERT_EQ(group.test(s.c_str()), 1);
    char buf[8];
    EXPECT_STREQ(group.get(1, buf, 7, 0), "aa");
    // The 300000 letters make 150000 rounds of two, the last one starting at 299998.
    EXPECT_EQ(group.getRealPos(1), 299998);
    s += "b";
    RegEx tail(".*a(b)");
    ASSERT_EQ(tail.test(s.c_str()), 1);
    EXPECT_EQ(tail.getRealPos(1), 300000);
    RegEx missing("a*c");
    EXPECT_EQ(missing.test(s.c_str()), 0);
    EXPECT_EQ(rec.count(), 0u);
}

}  // namespace

namespace {

// The backtrack stack has a bound: a subject that would need more gives up
// with a report instead of exhausting memory.
TEST(RegEx, BacktrackStackIsBounded)
{
    std::string s(1100000, 'a');
    RegEx loop("(a|b)*$");
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    // The 0 looks like an ordinary failed match; the report is what tells that the search was
    // abandoned.
    EXPECT_EQ(loop.test(s.c_str()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    expectHookReport(rec, err, "out of space");
    EXPECT_EQ(loop.get(0), nullptr);
    // The same object works again on a subject within the bound.
    EXPECT_EQ(loop.test("abab"), 1);
}

// Exponential backtracking has a bound too: such a search gives up with a
// report after a fixed number of steps (this pattern would otherwise take
// about 2^40 of them); an ordinary search of the same subject is unaffected.
TEST(RegEx, ExponentialBacktrackingGivesUp)
{
    // The b that a match needs is there, but before the run of a's.
    std::string s = "b" + std::string(40, 'a');
    // No b follows the a's, so the search would try the ways to divide the run. Three a's can be
    // divided by (a+)+ in 4 ways (aaa, aa a, a aa, a a a), and a further a doubles that.
    for (const char* pattern : {"(a+)+b", "(a|a)+b", "(aa|a)+b"}) {
        SCOPED_TRACE(pattern);
        RegEx bad(pattern);
        BoxRecorder rec;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bad.test(s.c_str()), 0);
        std::string err = testing::internal::GetCapturedStderr();
        expectHookReport(rec, err, "too much backtracking");
    }
    // The first greedy attempt on the run of a's already reaches the end of the subject, so
    // nothing has to be retried.
    RegEx fine("(a+)+$");
    EXPECT_EQ(fine.test(s.c_str()), 1);
}

}  // namespace
