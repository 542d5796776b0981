/*
 * Checks the word, integer, list and line readers, which take a cursor by reference, read one item
 * and leave the cursor where the next read begins. The helpers words and lines repeat such reads
 * until the cursor meets the terminating zero, so a table row tests both the items and the advance
 * between them. The other tests look at the cursor itself, at the length limits and at reads that
 * start at the end of the text.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/ParseAny.h"

namespace {

// Reads every word of a text (at most 10) with the given separators.
std::vector<std::string> words(const char* text, const char* separators)
{
    std::vector<std::string> out;
    char* cursor = (char*)text;
    // The bound of 10 ends the loop even when a read does not advance the cursor; the row then
    // fails instead of hanging.
    for (int i = 0; i < 10 && *cursor; i++) {
        ParseWord w(cursor, separators);
        out.push_back((char*)w);
    }
    return out;
}

struct WordCase {
    const char* text;
    const char* separators;
    std::vector<std::string> words;
};

TEST(ParseWord, Table)
{
    // A null separator set breaks at blanks, tabs, line feeds and commas, and a run of them counts
    // as one break. A given set replaces these: with " " the tab in "a\tb" stays in the word.
    // Quotes may open in mid-word and hide separators, but blanks at the end of a word go even if
    // they were quoted, so "\"   \"" gives an empty word.
    const WordCase cases[] = {
        {"   hello, world", nullptr, {"hello", "world"}},
        {"a , b", nullptr, {"a", "b"}},
        {"a,,\t\n b", nullptr, {"a", "b"}},
        {"\"a b\",c", nullptr, {"a b", "c"}},
        {"\"x,y\" z", nullptr, {"x,y", "z"}},
        {"\"   \",c", nullptr, {"", "c"}},
        {"ab\"c d\"e f", nullptr, {"abc de", "f"}},
        {"KEY = value", "=", {"KEY", "value"}},
        {"a\tb", " ", {"a\tb"}},
        {"", nullptr, {}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(words(c.text, c.separators), c.words);
    }
}

TEST(ParseWord, CursorPositions)
{
    const char* text = "   hello, world";
    char* cursor = (char*)text;
    ParseWord w(cursor);
    EXPECT_STREQ(w, "hello");
    // The comma at 8 and the blank at 9 are both separators here, so the cursor already stands on
    // the 'w' at 10.
    EXPECT_EQ(cursor, text + 10);

    // The separator set "=": the cursor stops just after '=', before the
    // blank, and the next read skips that blank.
    const char* kv = "KEY = value";
    char* c2 = (char*)kv;
    ParseWord key(c2, "=");
    EXPECT_STREQ(key, "KEY");
    EXPECT_EQ(c2, kv + 5);
    char word[80];
    EXPECT_EQ(ParseInto(word, c2, "="), kv + 11);
    EXPECT_STREQ(word, "value");

    // Reading at the end gives an empty word and stays there.
    char* end = (char*)kv + 11;
    ParseWord none(end);
    EXPECT_STREQ(none, "");
    EXPECT_EQ(end, kv + 11);
}

TEST(ParseWord, LongWordsAreCutAt78CharactersOfText)
{
    std::string text(100, 'w');
    text += " next";
    char* cursor = (char*)text.c_str();
    ParseWord first(cursor);
    EXPECT_EQ(strlen(first), 78u);
    ParseWord second(cursor);
    // The rest of a cut word is not dropped: 100 - 78 leaves 22 characters, which form the next
    // word.
    EXPECT_EQ(std::string(second), std::string(22, 'w'));
    ParseWord third(cursor);
    EXPECT_STREQ(third, "next");

    // Quotes count as text read, and the read stops inside the quotes.
    std::string quoted = "\"" + std::string(90, 'q') + "\"";
    cursor = (char*)quoted.c_str();
    ParseWord q(cursor);
    // The opening quote uses one of the 78 characters read, which leaves 77 for the word.
    EXPECT_EQ(strlen(q), 77u);
    EXPECT_EQ(cursor, quoted.c_str() + 78);
}

TEST(ParseInt, ValuesAsAtoiReadsThem)
{
    const char* text = "42, -7 12abc abc +5 99999999999 -99999999999";
    char* cursor = (char*)text;
    const int expected[] = {42, -7, 12, 0, 5, INT_MAX, INT_MIN};
    for (int v : expected) {
        ParseInt i(cursor);
        EXPECT_EQ((int)i, v);
    }
    // Seven reads end exactly at the terminator, so each consumed a whole word; the "abc" of
    // "12abc" is not left for the next read.
    EXPECT_EQ(*cursor, '\0');
}

TEST(ParseList, NthWord)
{
    const char* text = "a b c d";
    char* cursor = (char*)text;
    // Words are numbered from 1. After "c" at offset 4 the blank is skipped too, which gives 6.
    ParseList third(cursor, 3);
    EXPECT_STREQ(third, "c");
    EXPECT_EQ(cursor, text + 6);

    // With a number below 1 nothing is read and the cursor stays.
    for (int n : {0, -2}) {
        cursor = (char*)text;
        ParseList none(cursor, n);
        EXPECT_STREQ(none, "");
        EXPECT_EQ(cursor, text);
    }
    cursor = (char*)text;
    ParseList beyond(cursor, 6);
    EXPECT_STREQ(beyond, "");
    EXPECT_EQ(cursor, text + 7);
    cursor = (char*)"x;y;z";
    ParseList semi(cursor, 2, ";");
    EXPECT_STREQ(semi, "y");
}

// Cuts a whole text into lines.
std::vector<std::string> lines(const char* text, int maximum, int addNewline, const char* breaks)
{
    std::vector<std::string> out;
    char* cursor = (char*)text;
    for (int i = 0; i < 20 && *cursor; i++) {
        ParseLine l(cursor, maximum, addNewline, breaks);
        out.push_back((char*)l);
    }
    return out;
}

struct LineCase {
    const char* text;
    int maximum;
    int addNewline;
    const char* breaks;
    std::vector<std::string> lines;
};

TEST(ParseLine, Table)
{
    // A line ends at the last break character within the maximum. That character opens the next
    // line, where blanks are skipped but others stay: "a-b-c-d" at 4 gives "a-b", then "-c-d". A
    // line feed in the text ends the line and is kept, and addNewline does not double it.
    const LineCase cases[] = {
        {"the quick brown fox", 10, 0, " ", {"the quick", "brown fox"}},
        {"the quick brown fox", 10, 1, " ", {"the quick\n", "brown fox\n"}},
        {"ab\ncd ef", 10, 0, " ", {"ab\n", "cd ef"}},
        {"ab\ncd", 10, 1, " ", {"ab\n", "cd\n"}},
        {"  \r\rhi", 10, 0, " ", {"hi"}},
        {"one two three", 3, 0, " ", {"one", "two", "thr", "ee"}},
        {"a-b-c-d", 4, 0, "-", {"a-b", "-c-d"}},
        // No break within reach: the line is cut at the maximum.
        {"abcdefghij", 4, 0, " ", {"abcd", "efgh", "ij"}},
        {"abcdefghij klm", 4, 1, " ", {"abcd\n", "efgh\n", "ij\n", "klm\n"}},
        {"abcdef\ngh", 4, 0, " ", {"abcd", "ef\n", "gh"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lines(c.text, c.maximum, c.addNewline, c.breaks), c.lines);
    }
}

TEST(ParseLine, CursorAndBufferSize)
{
    const char* text = "the quick brown fox";
    char* cursor = (char*)text;
    {
        ParseLine l(cursor, 10, 1, " ");
        EXPECT_STREQ(l, "the quick\n");
        EXPECT_EQ(cursor, text + 9);  // the appended line feed does not count
    }
    // A huge maximum is no promise of a huge buffer; the line is the text.
    char* c2 = (char*)text;
    ParseLine all(c2, INT_MAX, 1, nullptr);
    EXPECT_STREQ(all, "the quick brown fox\n");
    EXPECT_EQ(*c2, '\0');
    char* c3 = (char*)text;
    // A maximum of 0 yields an empty line without line feed and no progress, so a loop over lines
    // needs a positive maximum.
    ParseLine zero(c3, 0, 1, " ");
    EXPECT_STREQ(zero, "");
    EXPECT_EQ(c3, text);
}

}  // namespace
