#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "o/config.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"

namespace {

std::string lookup(Configuration& c, const char* key, int* found = nullptr, int size = LONGEST_SYMBOL)
{
    // The filler makes a missing terminator visible. The zero set next gives an empty result when
    // getKeyword finds nothing and leaves the buffer alone, so size must be at least 1.
    std::vector<char> out(size, 'X');
    out[0] = 0;
    int f = c.getKeyword(key, out.data(), size);
    if (found) *found = f;
    return out.data();
}

}  // namespace

// Main paths of the value syntax, one configuration text, one table.
TEST(Config, ValuesAndReferences)
{
    Configuration c;
    // A reference is {name} or {name|default}. The backquote takes away the meaning of a brace,
    // quote or another backquote and writes a tab, line feed or carriage return for t, n and r;
    // before another letter, as in `q, it just disappears. Two slashes start a note unless they
    // are inside quotes.
    c.append(
        "[a]\n"
        "KEY = 1\n"
        "[b]\n"
        "KEY = 2\n"
        "KEYWORD = x\n"
        "SPACED x\n"
        "   indented\t=\t==v\n"
        "Q1 = \"a // b\" // note\n"
        "Q2 = a // b\n"
        "Q3 = \"x  \"\n"
        "Q4 = \"  x\"\n"
        "Q5 = a`\"b`\"c\n"
        "E1 = `{literal`}\n"
        "E2 = a`tb\n"
        "E3 = a``\n"
        "E4 = a`nb`rc`qd\n"
        "OTHER = 5\n"
        "R1 = {other}0\n"
        "R2 = {missing|7}\n"
        "R3 = x{missing}y\n"
        "N = 2\n"
        "K2 = two\n"
        "R4 = {K{N}}\n"
        "R5 = {missing|<{other}>}\n"
        "R6 = {missing|a`}b}\n"
        "R7 = {missing|}\n"
        "R8 = [{k{n}|none}] [{kn|{other}{other}}]\n"
        "R9 = {unterminated\n"
        "R10 = \"unterminated quote // kept\n"
        "R11 = {k{n}\n"
        "EMPTY =\n"
        "TRAIL = a \t \n");
    // Inner references are resolved first: in R4 {N} gives 2, which makes {K2} and then "two". A
    // default is used only if the name is missing and is itself resolved, as in R5. An empty
    // default counts as none, so R7 reports the name in capitals. A reference left open ends with
    // its line, so R11 still gives "two".
    struct Case { const char* key; const char* value; int found; } cases[] = {
        {"KEY", "1", 1},                 // first in text order, sections do not scope
        {"key", "1", 1},                 // case-insensitive
        {"KEYWORD", "x", 1},
        {"KEYW", "", 0},                 // the key must be followed by '='
        {"SPACED", "", 0},               // no '=' at all
        {"INDENTED", "v", 1},            // blanks before the key, '=' runs and tabs skipped
        {"Q1", "a // b", 1},
        {"Q2", "a", 1},
        {"Q3", "x", 1},                  // trailing blanks go after unquoting
        {"Q4", "  x", 1},
        {"Q5", "a\"b\"c", 1},
        {"E1", "{literal}", 1},
        {"E2", "a\tb", 1},
        {"E3", "a`", 1},
        {"E4", "a\nb\rcqd", 1},
        {"R1", "50", 1},
        {"R2", "7", 1},
        {"R3", "x{Not Found:MISSING}y", 1},
        {"R4", "two", 1},
        {"R5", "<5>", 1},
        {"R6", "a}b", 1},
        {"R7", "{Not Found:MISSING}", 1},
        {"R8", "[two] [55]", 1},
        {"R9", "{Not Found:UNTERMINATED}", 1},
        {"R10", "unterminated quote // kept", 1},
        {"R11", "two", 1},
        {"EMPTY", "", 1},
        {"TRAIL", "a", 1},
        {"NOWHERE", "", 0},
    };
    for (auto& t : cases) {
        int found = -1;
        EXPECT_EQ(lookup(c, t.key, &found), t.value) << t.key;
        EXPECT_EQ(found, t.found) << t.key;
    }
}

TEST(Config, NamedAndUnnamedConfigurationsAnswerInRegistrationOrder)
{
    Configuration named("Named");
    named.append("X = 9");
    Configuration first;
    first.append("Y = first\nA = {named.x}\nB = {x}\nC = {NAMED.X|d}");
    Configuration second;
    second.append("Y = second");

    // The name is stored with a dot, which nameLength counts, so it can be compared directly with
    // the start of a key such as "named.x". getConfigListItem wants the name without the dot,
    // complete, in any letter case.
    EXPECT_STREQ(named.name, "Named.");
    EXPECT_EQ(named.nameLength, 6);
    EXPECT_EQ(getConfigListItem("NAMED"), &named);
    EXPECT_EQ(getConfigListItem("name"), nullptr);
    EXPECT_EQ(getConfigListItem("Named."), nullptr);

    // Any configuration's getKeyword searches every registered one.
    EXPECT_EQ(lookup(named, "Y"), "second");
    EXPECT_EQ(lookup(first, "A"), "9");
    // A key without prefix is not looked up in a named configuration, so X = 9 stays hidden here
    // and in the last check below.
    EXPECT_EQ(lookup(first, "B"), "{Not Found:X}");
    EXPECT_EQ(lookup(first, "C"), "9");
    EXPECT_EQ(lookup(first, "named.x"), "9");
    int found = -1;
    EXPECT_EQ(lookup(first, "X", &found), "");
    EXPECT_EQ(found, 0);
}

TEST(Config, EmptyConfigurationAnswersNothing)
{
    Configuration other;
    other.append("K = v");
    Configuration empty;
    char out[16] = "untouched";
    // The object asked has no text and therefore answers 0 at once, although another registered
    // one defines K. The buffer is not touched, while interpret below empties it.
    EXPECT_EQ(empty.getKeyword("K", out), 0);
    EXPECT_STREQ(out, "untouched");
    empty.interpret(out, "text {K}");
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(empty.isValid());
    other.clear();
    EXPECT_FALSE(other.isValid());
}

TEST(Config, EnvironmentOnlyWithEnvLookup)
{
    _putenv("AVCFGTEST=from env");
    Configuration c;
    // The name is in both the text and the environment, so the value shows which was asked. The
    // underscore belongs to the reference only; the variable is named without it.
    c.append("V = {_AVCFGTEST}\n_AVCFGTEST = from text\nW = {_AVCFGUNSET|none}");
    EXPECT_EQ(lookup(c, "V"), "from text");
    // From here on the environment comes before the text. An unset variable still falls back to
    // the default.
    c.envLookup = 1;
    EXPECT_EQ(lookup(c, "V"), "from env");
    EXPECT_EQ(lookup(c, "W"), "none");
}

#ifdef _WIN32  // writes the Windows registry
TEST(Config, RegistryReferencesAreEscapedAndNotInterpretedAgain)
{
    HKEY key;
    // A failed creation ends the test here, since the calls below need a valid key handle.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\AvConfigTest\\Sub", &key), ERROR_SUCCESS);
    const char value[] = "C:\\{braced}";
    RegSetValueA(key, nullptr, REG_SZ, value, sizeof value);
    RegCloseKey(key);

    Configuration c;
    // The part after '#' names a subkey, and its default value is the answer. A missing one gives
    // an empty text instead of the "Not Found" mark, unless a default is given.
    c.append("R = [{&HKEY_CURRENT_USER\\Software\\AvConfigTest#Sub}]\n"
             "M = [{&HKEY_CURRENT_USER\\Software\\AvConfigTest#Missing}]\n"
             "D = [{&HKEY_CURRENT_USER\\Software\\AvConfigTest#Missing|dflt}]");
    // The braces of the value come back with backquotes before them, so they are not taken for a
    // reference.
    EXPECT_EQ(lookup(c, "R"), "[C:\\`{braced`}]");
    EXPECT_EQ(lookup(c, "M"), "[]");
    EXPECT_EQ(lookup(c, "D"), "[dflt]");
    // The subkey has to go first: Windows does not delete a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\AvConfigTest\\Sub");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\AvConfigTest");
}
#endif

TEST(Config, SetAndRemoveKeywords)
{
    Configuration routed("route");
    Configuration c;
    c.append("[s]\r\nA = 1\r\n\r\n\r\nB = 2\r\n  a=3\r\nC = 4");
    // The result tells whether the keyword existed: 0 for a new one, 1 for a replaced one. The new
    // line goes to the end, with the value in quotes and the key spelled as in the latest call.
    EXPECT_EQ(c.setKeyword("NEW", "x"), 0);
    EXPECT_EQ(c.setKeyword("new", "y"), 1);
    EXPECT_STREQ(c.text, "[s]\r\nA = 1\r\n\r\n\r\nB = 2\r\n  a=3\r\nC = 4\r\nnew = \"y\"\r\n");
    EXPECT_EQ(c.modified, 1);

    // Every definition goes, with the blank lines after it; blanks before
    // the key join the next line.
    EXPECT_EQ(c.removeKeyword("a"), 1);
    EXPECT_STREQ(c.text, "[s]\r\nB = 2\r\n  C = 4\r\nnew = \"y\"\r\n");
    EXPECT_EQ(c.removeKeyword("a"), 0);

    // A prefix routes the keyword to the named configuration.
    EXPECT_EQ(c.setKeyword("ROUTE.K", "v"), 0);
    EXPECT_STREQ(routed.text, "K = \"v\"\r\n");
    EXPECT_EQ(routed.modified, 1);
    EXPECT_EQ(lookup(c, "route.k"), "v");
    // No configuration is called "other", so the whole key, dot included, is stored in this one.
    EXPECT_EQ(c.setKeyword("other.K", "w"), 0);
    EXPECT_EQ(lookup(c, "other.K"), "w");

    Configuration empty;
    EXPECT_EQ(empty.removeKeyword("A"), 0);
}

TEST(Config, AppendAndArgumentStrings)
{
    writeFile("args.cfg", "FROMFILE = f\r\n");
    // Semicolons separate lines, and a word after '@' names a file to load. A file's text goes
    // before the lines given directly, even if it is named last. A null text means that nothing
    // was stored.
    struct Case { const char* args; const char* text; } cases[] = {
        {"a;b=2", "a\r\nb=2\r\n"},
        {"@missing.cfg;K=1", "\r\nK=1\r\n"},   // the semicolon after the word still breaks the line
        {"K=1;@args.cfg", "FROMFILE = f\r\nK=1\r\n"},
        {"@args.cfg", "FROMFILE = f\r\n"},
        {"@", nullptr},
        {"", nullptr},
        {"x\r\n\n", "x\r\n"},
    };
    for (auto& t : cases) {
        Configuration c;
        c.addArgs(t.args);
        if (t.text) EXPECT_STREQ(c.text, t.text) << t.args;
        else EXPECT_EQ(c.text, nullptr) << t.args;
    }
    Configuration c;
    c.append(nullptr);
    EXPECT_EQ(c.text, nullptr);
    // Line ends at the end of the added text, in whatever order, are replaced by one "\r\n"; those
    // inside it stay as they are.
    c.append("one\n\r");
    c.append("two\nthree");
    c.addSection("sec");
    c.addString("%s=%d", "n", 5);
    EXPECT_STREQ(c.text, "one\r\ntwo\nthree\r\n[sec]\r\nn=5\r\n");
}

TEST(Config, EncipheredFilesAreDecipheredPlainOnesKept)
{
    // Equal bytes give 0 under exclusive or, so starting the plain text with key bytes 0 and 2
    // puts zeros at these places of the enciphered file. The two assertions below confirm this
    // before the file is used.
    std::string plain = std::string{cipherKey[0], 'x', cipherKey[2]} + "FIRST = 1\r\nSECOND = 2\r\n";
    std::string scrambled = plain;
    kramXor(&scrambled[0], scrambled.size(), 0, cipherKey, cipherKeyLength);
    ASSERT_EQ(scrambled[0], 0);
    ASSERT_EQ(scrambled[2], 0);
    writeFile("scrambled.cfg", scrambled);
    writeFile("plain.cfg", "A = 1\nB = 2");
    // The length must be given because the first byte is a zero. The file is too short for a third
    // byte, and its text ends at once, leaving just the line end.
    writeFile("tiny.cfg", std::string("\0x", 2));

    Configuration s;
    s.addFile("scrambled.cfg");
    EXPECT_STREQ(s.text, plain.c_str());
    EXPECT_EQ(lookup(s, "SECOND"), "2");

    Configuration p;
    p.addFile("plain.cfg");
    // A missing file adds nothing, not even an empty line.
    p.addFile("missing.cfg");
    EXPECT_STREQ(p.text, "A = 1\nB = 2\r\n");

    Configuration t;
    t.addFile("tiny.cfg");
    EXPECT_STREQ(t.text, "\r\n");
}

TEST(Config, Sections)
{
    Configuration c;
    c.append("[lang.english]\n"
             "K = 1\n"
             "[other] [x] trailing\n"
             "L = 2\n"
             " [LANG.german][lang.x]\n"
             "M = 3\n"
             "[empty]\n"
             "[lang.last]");
    // Every header of a line names the same body; a body ends only at a
    // '[' in the first column.
    const char* shared = "L = 2\n [LANG.german][lang.x]\nM = 3\n";
    // The odd start value shows that a hit sets the length. Later 77 is used to show that a failed
    // search leaves it unchanged.
    int length = -5;
    char* body = c.getSection("OTHER", length);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, length), shared);
    body = c.getSection("lang.x", length);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, length), "M = 3\n");
    body = c.getSection("x", length);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, length), shared);
    // A name that starts with '[' is a prefix.
    body = c.getSection("[lang.e", length);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, length), "K = 1\n");

    body = c.getSection("empty", length);
    ASSERT_NE(body, nullptr);
    // An empty section has a body of length 0 when another line follows it. The header that ends
    // the text has no body at all and is treated as not found.
    EXPECT_EQ(length, 0);
    length = 77;
    EXPECT_EQ(c.getSection("lang.last", length), nullptr);
    EXPECT_EQ(c.getSection("lang", length), nullptr);
    EXPECT_EQ(c.getSection("nothing", length), nullptr);
    EXPECT_EQ(length, 77);

    // The caller owns the copy and must free it with delete[], which the array form of unique_ptr
    // does. Unlike getSection, dupSection answers null for an empty body too.
    std::unique_ptr<char[]> copy(c.dupSection("other"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), shared);
    EXPECT_EQ(c.dupSection("empty"), nullptr);
    EXPECT_EQ(c.dupSection("lang.last"), nullptr);

    char list[64] = "junk";
    // Names are chosen by their beginning in any letter case, and each is followed by a semicolon.
    // The section lang.last is left out because it has no body.
    EXPECT_STREQ(c.getSectionList("lang", list, sizeof list), "lang.english;LANG.german;lang.x;");
    EXPECT_STREQ(c.getSectionList("", list, sizeof list),
                 "lang.english;other;x;LANG.german;lang.x;empty;");
    // Only whole names are written: 13 characters for the first and 12 for the next do not fit
    // into 20.
    EXPECT_STREQ(c.getSectionList("lang", list, 20), "lang.english;");
    Configuration empty;
    EXPECT_STREQ(empty.getSectionList("", list), "");
    EXPECT_EQ(empty.getSection("a", length), nullptr);
}

TEST(Config, FortyFirstRegistrationIsReportedAndListStaysIntact)
{
    int before = totalConfigs;
    std::vector<std::unique_ptr<Configuration>> many;
    while (totalConfigs < MAX_CONFIGS) many.emplace_back(new Configuration("n"));
    std::vector<Configuration*> snapshot(configList, configList + MAX_CONFIGS);
    {
        // Declared before extra and so destroyed after it, which means that reports raised by the
        // destructor of extra are still caught.
        AssertionReports reports;
        Configuration extra("extra");
        EXPECT_TRUE(reports.saw("totalConfigs < MAX_CONFIGS"));
        EXPECT_EQ(totalConfigs, MAX_CONFIGS);
        EXPECT_EQ(std::vector<Configuration*>(configList, configList + MAX_CONFIGS), snapshot);
        EXPECT_EQ(getConfigListItem("extra"), nullptr);
    }
    // Destroying an object that never got a place must not take another one out of the list.
    EXPECT_EQ(std::vector<Configuration*>(configList, configList + MAX_CONFIGS), snapshot);
    many.clear();
    EXPECT_EQ(totalConfigs, before);
    // Removal closes the gaps, so the first places are filled again without holes.
    for (int i = 0; i < before; i++) EXPECT_NE(configList[i], nullptr);
}

TEST(Config, RemovingAnUnregisteredConfigurationIsReported)
{
    Configuration c;
    AssertionReports reports;
    int before = totalConfigs;
    removeFromConfigList(&c);
    EXPECT_EQ(totalConfigs, before - 1);
    removeFromConfigList(&c);
    EXPECT_TRUE(reports.saw("offset"));
    EXPECT_EQ(totalConfigs, before - 1);
    // Registered again so that the destructor of c finds its entry; by then reports is gone and
    // would no longer catch an assertion.
    addToConfigList(&c);
}

// Values, names and lines beyond the buffers are cut where documented; a
// reference without end stops.
TEST(Config, LimitsAndMalformedInput)
{
    AssertionReports reports;
    Configuration c;
    std::string big(9000, 'v');
    std::string bigName(9000, 'n');
    c.append(("BIG = " + big).c_str());
    c.append(("NAME = {" + bigName + "}").c_str());
    c.append(("DEEP = " + std::string(8000, '{') + "x").c_str());
    // SELF adds one character per level, so the length of its value shows the depth reached. TWICE
    // branches three ways at each level, which would explode if only the depth were limited.
    c.append("SELF = a{self}\nTWICE = {twice}{twice}{twice}\nREF = {big}");
    c.append("MANY = {big}{big}");

    std::string v = lookup(c, "BIG");
    EXPECT_EQ(v, std::string(LONGEST_SYMBOL - 1, 'v'));
    EXPECT_TRUE(reports.saw("raw-tempStorage < LONGEST_SYMBOL-1"));

    // A 512-character buffer gets 511 characters.
    EXPECT_EQ(lookup(c, "REF", nullptr, 512), std::string(511, 'v'));
    // One byte has room for the terminator only.
    EXPECT_EQ(lookup(c, "BIG", nullptr, 1), "");

    std::string n = lookup(c, "NAME");
    // The overlong name is cut and then looked up like any other, so the answer is the usual mark
    // for a missing keyword.
    EXPECT_EQ(n.substr(0, 11), "{Not Found:");
    EXPECT_LT(n.size(), (size_t)LONGEST_SYMBOL);

    EXPECT_LT(lookup(c, "DEEP").size(), (size_t)LONGEST_SYMBOL);
    // A loop is reported once for its lookup, however often it recurs.
    for (const char* looped : {"SELF", "TWICE"}) {
        size_t before = reports.boxes.count();
        std::string value = lookup(c, looped);
        // The outermost value counts as well, hence one 'a' more than the depth limit. TWICE has
        // no text outside its references and ends up empty.
        EXPECT_EQ(value, strcmp(looped, "SELF") == 0 ? std::string(MAX_REFERENCE_DEPTH + 1, 'a') : "");
        ASSERT_EQ(reports.boxes.count(), before + 1) << looped;
        EXPECT_NE(reports.boxes.last().text.find("reference depth and count within limits"), std::string::npos);
    }

    // The interpreted value is cut below LONGEST_SYMBOL and reported.
    size_t boxes = reports.boxes.count();
    std::string many = lookup(c, "MANY");
    EXPECT_EQ(many.size(), (size_t)LONGEST_SYMBOL - 1);
    EXPECT_GT(reports.boxes.count(), boxes);
    EXPECT_TRUE(reports.saw("(refined-original) < LONGEST_SYMBOL"));

    // Lines beyond 255 characters are cut after a report.
    Configuration s;
    s.setKeyword("LONG", std::string(300, 'w').c_str());
    EXPECT_TRUE(reports.saw("strlen(addMe)<256"));
    EXPECT_EQ(strlen(s.text), 255u + 2);
    // The line begins with LONG, blank, '=', blank and a quote, 8 characters, which leaves 247 of
    // the 255 for the value. The closing quote is lost in the cut, and the value is still read.
    EXPECT_EQ(lookup(s, "LONG"), std::string(255 - 8, 'w'));

    // A leading '[' is refused because getSection takes such a name for a prefix.
    s.addSection("[bad");
    EXPECT_TRUE(reports.saw("sectionName[0] != startSection"));
}

// A value that is too long to copy, met again and again in one request
// (every reference to it copies it), is reported once for the request, like
// its spent budget, instead of once per copy.
TEST(Config, EveryLimitIsReportedOncePerRequest)
{
    AssertionReports reports;
    Configuration c;
    std::string line = "L = ";
    while (line.size() < 8202) line += "{L}";
    c.append(line.c_str());
    c.append("V = {L}");
    struct Case { const char* key; int size; };
    const Case cases[] = {{"V", LONGEST_SYMBOL}, {"L", LONGEST_SYMBOL}, {"L", 512}};
    for (const Case& k : cases) {
        size_t before = reports.boxes.count();
        lookup(c, k.key, nullptr, k.size);
        std::vector<std::string> texts;
        for (size_t i = before; i < reports.boxes.count(); i++) texts.push_back(reports.boxes.boxes[i].text);
        EXPECT_GE(texts.size(), 1u) << k.key;
        EXPECT_LE(texts.size(), 3u) << k.key << ": " << texts.size() << " reports";
        for (const char* limit : {"raw-tempStorage < LONGEST_SYMBOL-1", LOOKUP_BUDGET_REPORT,
                                  "(refined-original) < LONGEST_SYMBOL"}) {
            int seen = 0;
            for (const std::string& t : texts) seen += t.find(limit) != std::string::npos;
            EXPECT_LE(seen, 1) << k.key << ": " << limit;
        }
    }
}
