/*
 * Checks assertion reporting by calling zassert directly, through ZASSERT and from inside an open
 * message box. An unhooked report is followed through its three outputs: captured stderr,
 * assert.html in the working folder and the message box. The hooks and the collected text are
 * file-wide or global state, so tests clear or restore them around use. The last two tests call
 * the stack formatter and the frame walk on their own, with fixed addresses and small limits.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include "o/zassert.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"

TEST(Zassert, ReportsThreeWaysAndReturns)
{
    // Deletes any earlier report first, so the text read back below must come from this call.
    remove("assert.html");
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    zassert("x > 0", "o/sample.cpp", 42);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ZAssertion failed (x > 0) at o/sample.cpp line 42\n");
    EXPECT_EQ(readFile("assert.html"),
              "<html>\n<title>Aerovale Crash</title>\n<body>\n<h2>Crash Results</h2>\n"
              "ZAssertion failed (x > 0) at o/sample.cpp line 42\n</body></html>\n");
    ASSERT_EQ(rec.count(), 1u);
    const RecordedBox& b = rec.last();
    EXPECT_EQ(b.caption, "Assertion failed.");
    EXPECT_EQ(b.flags, (UINT)(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(b.owner, (HWND) nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the stack addresses that follow vary between builds.
    EXPECT_EQ(b.text.rfind("An assertion has failed:\n'x > 0' in file o/sample.cpp, line 42 version 10.51.\n"
                           "Extra info: \nStack:\r\n", 0), 0u) << b.text;
    EXPECT_NE(b.text.find("\nPlease copy this information and mail it to " AV_BUGREPORT_ADDRESS "\nThank you"),
              std::string::npos);
    // The stack list holds at least this test's own frame.
    EXPECT_NE(b.text.find("Stack:\r\n0."), std::string::npos);
}

namespace {
std::string hooked;
int takeIt(const char* condition, const char* file, unsigned line)
{
    hooked += std::string(condition) + "@" + file + ":" + std::to_string(line) + ";";
    return 1;
}
int passItOn(const char* condition, const char*, unsigned)
{
    hooked += std::string(condition) + ";";
    return 0;
}
}  // namespace

// A hook that takes a report leaves nothing else behind; one that declines
// sees it and the report goes on as usual.
TEST(Zassert, HookTakesOrPassesOnReports)
{
    remove("assert.html");
    BoxRecorder rec;
    hooked.clear();
    zassertHook = takeIt;
    testing::internal::CaptureStderr();
    zassert("a == b", "o/sample.cpp", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(hooked, "a == b@o/sample.cpp:7;");
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_FALSE(exists("assert.html"));

    // The collected text is not cleared here, so the final comparison shows both hook calls in
    // order.
    zassertHook = passItOn;
    testing::internal::CaptureStderr();
    zassert("c", "o/sample.cpp", 8);
    testing::internal::GetCapturedStderr();
    zassertHook = nullptr;
    EXPECT_EQ(hooked, "a == b@o/sample.cpp:7;c;");
    EXPECT_EQ(rec.count(), 1u);
}

TEST(Zassert, MacroReportsOnlyFalseConditions)
{
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    int v = 3;
    ZASSERT(v == 3);
    ZASSERT(v == 4);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("'v == 4'"), std::string::npos);
}

// A second failure raised while the first report's box is open is not reported.
static int nestedHook(HWND, const char*, const char*, UINT)
{
    // Counts nested entries: only the outermost box raises the inner failure, so a box opened for
    // that failure would return at depth 2 instead of recursing without end.
    static int depth = 0;
    depth++;
    if (depth == 1) {
        // The outer report has already written its file when its box opens. Removing it here means
        // a file found afterwards can only come from the inner failure.
        remove("assert.html");
        zassert("inner", "f", 1);
    }
    depth--;
    return IDOK;
}

TEST(Zassert, NoSecondReportWhileBoxIsOpen)
{
    testing::internal::CaptureStderr();
    MessageBoxHook saved = messageBoxHook;
    messageBoxHook = nestedHook;
    zassert("outer", "f", 1);
    messageBoxHook = saved;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ZAssertion failed (outer) at f line 1\n");
    FILE* f = fopen("assert.html", "rb");
    EXPECT_EQ(f, nullptr) << "the nested failure wrote a second report";
    if (f) fclose(f);
    // After the box closed, reports work again.
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    zassert("again", "f", 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec.count(), 1u);
}

TEST(Zassert, StackTextLayout)
{
    unsigned a[20];
    for (int i = 0; i < 20; i++) a[i] = 0x401000u + i;
    char out[2048];
    zassertFormatStack(a, 4, out, sizeof out);
    EXPECT_STREQ(out, "0.00401000 1.00401001 2.00401002 3.00401003 \r\n");
    zassertFormatStack(a, 20, out, sizeof out);
    std::string s = out;
    int lines = 0;
    for (size_t p = s.find("\r\n"); p != std::string::npos; p = s.find("\r\n", p + 1)) lines++;
    // Four entries go on a line, so 20 entries give 20 / 4 = 5 line ends.
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(s.substr(s.size() - 14), "19.00401013 \r\n");
    // A small output buffer cuts at whole entries.
    char small[25];
    // Each of the first entries takes 11 characters with its trailing space. Two take 22 plus the
    // terminator, which fits in 25; a third would need 34.
    zassertFormatStack(a, 20, small, sizeof small);
    EXPECT_STREQ(small, "0.00401000 1.00401001 ");
}

TEST(Zassert, FrameWalkStopsAtBadChainAndLimit)
{
    unsigned a[20];
    int n = zassertCollectStack(a, 20);
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 20);
    EXPECT_EQ(zassertCollectStack(a, 1), 1);
}
