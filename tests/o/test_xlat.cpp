#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/trace.h"
#include "o/xlat.h"
#include "o/xlatFormats.h"
#include "o/BaseFile.h"
#include "o/staticString.h"
#include "tests/support/boxes.h"

namespace {

// Collects what goes to the trace hook while it lives.
struct TraceRecorder {
    // The hook is a plain function without an object, so it finds the live recorder's list through
    // this pointer. Only one recorder may live at a time.
    static std::vector<std::string>* lines;
    std::vector<std::string> got;
    TraceHook previous;
    TraceRecorder() : previous(traceHook) { lines = &got; traceHook = hook; }
    ~TraceRecorder() { traceHook = previous; lines = nullptr; }
    static void hook(int level, const char* fmt, va_list ap)
    {
        char buf[512];
        vsnprintf(buf, sizeof buf, fmt, ap);
        // Stored as level, colon, text, which is why the expected lines below begin with "9:".
        if (lines) lines->push_back(std::to_string(level) + ":" + buf);
    }
};
std::vector<std::string>* TraceRecorder::lines = nullptr;

// Assertions report to a message box and stderr: answer and swallow them,
// counting the boxes.
struct Asserts {
    BoxRecorder boxes;
    // googletest allows one stderr capture at a time, so two of these must not be alive together.
    // Tests that need several give each its own block or loop turn.
    Asserts() { testing::internal::CaptureStderr(); }
    size_t count() { return boxes.count(); }
    ~Asserts() { testing::internal::GetCapturedStderr(); }
};

std::vector<std::string> configNames;
void recordLanguageConfig(const char* name) { configNames.push_back(name); }

unsigned short fakeLangId = 0;
unsigned short fakeUserLangId() { return fakeLangId; }

// Cuts results at 4095 characters; the longest text formatted here has 3001.
std::string fmt(const char* f, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, f);
    xlat_vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Must run before any test that chooses a language; -1 stands for none. The comparison is between
// pointers, so XLAT has to hand back the key itself and not a copy.
TEST(Xlat, BeforeAnyLanguageTheKeyIsShown)
{
    ASSERT_EQ(getCurrentLanguage(), -1);
    const char* key = "Some text";
    EXPECT_EQ(XLAT(key), key);
}

TEST(Xlat, PositionalFormats)
{
    // The number after the percent sign is the argument's index from 0, and the part between the
    // exclamation marks is the printf conversion. "%1!s! (%0!d!)" with 5 and "x" thus gives "x
    // (5)". One argument may be used several times, as 42 is in three layouts. The cases hold
    // finished texts because each call passes arguments of other types.
    struct Case { std::string got; const char* expect; };
    const Case cases[] = {
        {fmt("%1!s!-%0!s!", "a", "b"), "b-a"},
        {fmt("100%% done"), "100% done"},
        {fmt("100%% of %0!s!", "x"), "100% of x"},
        {fmt("%1!s! (%0!d!)", 5, "x"), "x (5)"},
        {fmt("[%0!5d!|%0!-3d!|%0!x!]", 42), "[   42|42 |2a]"},
        {fmt("%2!s!%0!s!", "a", "b", "c"), "ca"},
        {fmt("%0!c!%1!.2f!%2!lu!", 'q', 2.5, 7ul), "q2.507"},
        {fmt("%0!lld!/%1!s!", 1234567890123ll, "z"), "1234567890123/z"},
        {fmt("%d-%s %5.1f", 3, "x", 1.5), "3-x   1.5"},
        {fmt("%%d %0!s!%%", "a"), "%d a%"},
        {fmt(""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);

    // A literal run far longer than one working copy is kept whole.
    std::string longText(3000, 'x');
    EXPECT_EQ(fmt((longText + "%0!s!").c_str(), "!"), longText + "!");
}

TEST(Xlat, BoundedFormattingCutsAndCounts)
{
    char buf[16];
    memset(buf, '#', sizeof buf);
    // Returns the length of the whole text, as C99 snprintf does: "abcdef-ghij" has 11 characters,
    // while 8 bytes hold 7 of them and the NUL. The "#" at index 8 shows that nothing was written
    // past the given size.
    EXPECT_EQ(xlat_snprintf(buf, 8, "%0!s!-%1!s!", "abcdef", "ghij"), 11);
    EXPECT_STREQ(buf, "abcdef-");
    EXPECT_EQ(buf[8], '#');

    memset(buf, '#', sizeof buf);
    // Here the cut falls inside the argument that is printed second: 4 characters of "ghij", then
    // 3 of "abcdef".
    EXPECT_EQ(xlat_snprintf(buf, 8, "%1!s!%0!s!", "abcdef", "ghij"), 10);
    EXPECT_STREQ(buf, "ghijabc");
    EXPECT_EQ(buf[8], '#');

    memset(buf, '#', sizeof buf);
    EXPECT_EQ(xlat_snprintf(buf, 4, "%s", "abcdef"), 6);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');

    memset(buf, '#', sizeof buf);
    // A size of 1 has room for the terminator alone, yet the full length 3 is still returned.
    EXPECT_EQ(xlat_snprintf(buf, 1, "%0!s!", "abc"), 3);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], '#');

    // The unbounded form returns the length written.
    char big[64];
    EXPECT_EQ(xlat_sprintf(big, "%1!s!:%0!03d!", 7, "n"), 5);
    EXPECT_STREQ(big, "n:007");

    // The formatted static string goes through the same formatter and still
    // reports and cuts a text that does not fit its block.
    EXPECT_STREQ(staticString(20, "%1!s!+%0!s!", "a", "b"), "b+a");
    Asserts a;
    // The block of 4 takes three characters and the NUL. The check byte sits right behind it at
    // index 4 and must survive the cut.
    char* s = staticString(4, "%0!s!", "abcdefgh");
    EXPECT_EQ(a.count(), 1u);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(s[4], VERIFY_CHAR);
}

// Ordinary conversions before the first positional one take the arguments
// from the first one on, in order; positional ones may name any of them.
TEST(Xlat, PlainConversionsBeforeThePositionalOnesPass)
{
    // In "%s%s / %0!s!" the two plain conversions use up "a" and "b", and %0 then goes back to
    // "a", giving "ab / a".
    struct Case { const char* format; const char* expect; };
    const Case cases[] = {
        {"%s then %1!s!", "a then b"},
        {"%s%s / %0!s!", "ab / a"},
        {"[%3s] %1!s!", "[  a] b"},
    };
    for (const Case& c : cases) {
        Asserts a;
        EXPECT_EQ(fmt(c.format, "a", "b"), c.expect) << c.format;
        EXPECT_EQ(a.count(), 0u) << c.format;
    }
    Asserts a;
    char buf[32];
    // The number 12 is argument 0 even though a plain %d takes it, so "done" has index 1.
    EXPECT_EQ(xlat_snprintf(buf, sizeof buf, "%d files, %1!s!", 12, "done"), 14);
    EXPECT_STREQ(buf, "12 files, done");
    EXPECT_EQ(a.count(), 0u);
}

TEST(Xlat, BrokenFormatsAreReportedNotRun)
{
    struct Case { const char* format; const char* expect; };
    // None of these formats takes an argument from the list (none is
    // passed): the conversions that cannot be run are dropped or shown as
    // written, and each is reported once.
    const Case cases[] = {
        {"%0!s! %d", "a %d"},        // ordinary conversion after a positional one
        {"%0!s! %200!s!", "a "},     // index past the argument table
        {"%0!s!%1!n!", "a"},         // %n writes through an argument
        {"%0!s!%1!*d!", "a"},        // width from an argument
        {"%0!s!%1!ls!", "a"},        // wide string
        {"%0!s!%1!q!", "a"},         // no conversion letter
        {"%0!s! %1!s", "a %1!s"},    // unclosed
        {"%0!s! %", "a %"},          // lone percent sign at the end
    };
    for (const Case& c : cases) {
        Asserts a;
        // The second argument "b" appears in none of the expected texts: a conversion that is
        // refused prints no value.
        EXPECT_EQ(fmt(c.format, "a", "b"), c.expect) << c.format;
        EXPECT_EQ(a.count(), 1u) << c.format;
    }
    {
        // Two conversions naming one argument with different kinds of value.
        Asserts a;
        // The first use settles that argument 0 is a text; the later %0!f! would read it as a
        // floating-point number and is dropped.
        EXPECT_EQ(fmt("%0!s!%0!f!", "a"), "a");
        EXPECT_EQ(a.count(), 1u);
    }
}

// A text that ends right before an inaccessible page: reading past its
// terminator faults.
class GuardedText {
public:
    // Reserves two pages, blocks the second and places the text so that its NUL is the last byte
    // of the first. A text of 3 characters starts 4 bytes before the page boundary. The text and
    // its NUL must fit in one page.
    explicit GuardedText(const std::string& text)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page = si.dwPageSize;
        base = (char*)VirtualAlloc(NULL, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        // VirtualProtect fails without a place for the old protection, even though the value is
        // not used here.
        DWORD old;
        VirtualProtect(base + page, page, PAGE_NOACCESS, &old);
        at = base + page - text.size() - 1;
        memcpy(at, text.c_str(), text.size() + 1);
    }
    ~GuardedText() { VirtualFree(base, 0, MEM_RELEASE); }
    char* at;

private:
    char* base;
    DWORD page;
};

TEST(XlatParse, RecordsAndMalformedTexts)
{
    // A record is a "*" line, the key, a "-" line, the text and a "=" line; lines between records
    // are skipped. A marker counts by its first character, so "*k" opens a record and the k is
    // lost. The line break before a marker belongs to the marker: "k", a blank line and "-" give
    // the key "k\n". Inside a key a further "*" is content, and so is a further "-" inside a text.
    // A record without its "-" or "=" yields nothing.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> records;
    };
    const Case cases[] = {
        {"*\nk\n-\nt\n=\n", {{"k", "t"}}},
        {"*\nk\n-\nt\n=", {{"k", "t"}}},
        {"*\nk\n\n-\nt\n\n=\n", {{"k\n", "t\n"}}},
        {"*\n-\n=\n", {{"", ""}}},
        {"x\n*\na\nb\n-\nc\n-\nd\n=\ny\n*\n*\n-\n=", {{"a\nb", "c\n-\nd"}, {"*", ""}}},
        {"*k\n-x\n=y\n", {{"", ""}}},
        {"*\nk\nno minus\n=\n", {}},
        {"*\nk\n-\nno equals\n", {}},
        {"-\nk\n=\n", {}},
        {"*", {}},
        {"*\n", {}},
        {"*\nk\n-", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        GuardedText g(c.text);
        char* pos = g.at;
        LangTableNode node;
        std::vector<std::pair<std::string, std::string>> got;
        // Each call moves pos past the record it has read, and 0 means that no complete record
        // follows. The results are copied into strings because the same node is filled again in
        // the next turn.
        while (node.parse(german, pos)) {
            ASSERT_NE(node.key, nullptr);
            ASSERT_NE(node.texts[german], nullptr);
            EXPECT_EQ(node.texts[english], nullptr);
            got.push_back({node.key, node.texts[german]});
        }
        EXPECT_EQ(got, c.records) << c.text;
        // Asking again at the end must give 0 once more and must not read past the terminator,
        // which would fault on the blocked page.
        EXPECT_EQ(node.parse(german, pos), 0);
    }
}

TEST(XlatParse, BucketsKeepKeysInOrderAndRefuseDuplicates)
{
    // A bucket is a list behind a head node that holds no key of its own; the listing starts at
    // head.next. The nodes are locals of this test.
    LangTableNode head;
    head.clear();
    LangTableNode n[4];
    const char* keys[] = {"b", "a", "c", "b"};
    for (int i = 0; i < 4; i++) { n[i].clear(); n[i].key = (char*)keys[i]; }
    head.insertNode(&n[0]);
    head.insertNode(&n[1]);
    head.insertNode(&n[2]);
    std::string order;
    for (LangTableNode* p = head.next; p; p = p->next) order += p->key;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(head.findNode("c"), &n[2]);
    EXPECT_EQ(head.findNode("d"), nullptr);

    TraceRecorder tr;
    Asserts a;
    // The same key as n[0]: the newcomer is refused with one report and one trace line, and the
    // earlier node stays the one that is found.
    head.insertNode(&n[3]);
    EXPECT_EQ(a.count(), 1u);
    ASSERT_EQ(tr.got.size(), 1u);
    EXPECT_EQ(tr.got[0], "9:Duplicate key in language hash bucket: \"b\". Not added.\n");
    EXPECT_EQ(head.findNode("b"), &n[0]);

    EXPECT_EQ(Translator::keyToHash(""), 0);
    EXPECT_EQ(Translator::keyToHash("A"), 65);
    // The hash is the sum of the bytes modulo 256, taken as unsigned: 255 + 255 = 510 gives 254.
    // Signed characters would give a negative sum.
    EXPECT_EQ(Translator::keyToHash("\xff\xff"), (255 + 255) % 256);
}

TEST(XlatFiles, LoadAndLookUp)
{
    TraceRecorder tr;
    // German lies under the hard-disk root, Portuguese under the CD root.
    SetHDBasePath("fixtures\\xlat\\hd");
    SetCDBasePath("fixtures\\xlat\\cd");
    // Succeeds although there is no French file.
    EXPECT_EQ(initXlat(), 1);
    EXPECT_EQ(theTranslator.loadLanguage(french, "xlat.french"), 0);
    SetHDBasePath("");
    SetCDBasePath("");
    // Exactly one line is expected, the one for the explicit French load, so initXlat itself must
    // trace nothing.
    ASSERT_EQ(tr.got.size(), 1u);
    EXPECT_EQ(tr.got[0], "9:Failed to open the translation file \".\\d\\xlat.french\"\n");
    EXPECT_NE(theTranslator.textBuffer[german], nullptr);
    EXPECT_NE(theTranslator.textBuffer[portuguese], nullptr);
    EXPECT_EQ(theTranslator.textBuffer[french], nullptr);
    {
        // A language is loaded once.
        Asserts a;
        EXPECT_EQ(theTranslator.loadLanguage(german, "xlat.german"), 0);
        EXPECT_EQ(a.count(), 1u);
    }

    configNames.clear();
    xlatLanguageConfigHook = recordLanguageConfig;
    EXPECT_EQ(setCurrentLanguage(english), 1);
    // Returns 0 because nothing changes. The hook is not called either: the list of names checked
    // below has "english" once.
    EXPECT_EQ(setCurrentLanguage(english), 0);
    const char* hello = "Hello";
    // In English the key is the text, so the same pointer comes back without a table.
    EXPECT_EQ(XLAT(hello), hello);
    EXPECT_EQ(XLAT("Not in any table"), std::string("Not in any table"));

    EXPECT_EQ(setCurrentLanguage(german), 1);
    EXPECT_EQ(getCurrentLanguage(), german);
    struct Case { const char* key; const char* text; };
    // Keys are compared exactly, so "Passed" and "Passed\n" are two entries with different texts.
    // A key that the German table lacks gives the fixed "Untranslated text\n", not the key.
    const Case germanCases[] = {
        {"Hello", "Hallo"},
        {"Passed\n", "Bestanden\n"},
        {"Passed", "OK"},
        {"Dup", "second"},
        {"Line one\nLine two", "Zeile eins\n\nZeile zwei"},
        {"%0!s! of %1!s!", "%1!s! von %0!s!"},
        {"Last", "Untranslated text\n"},
        {"Only here", "Untranslated text\n"},
        {"Nowhere", "Untranslated text\n"},
        {"", "Untranslated text\n"},
    };
    for (const Case& c : germanCases) EXPECT_STREQ(XLAT(c.key), c.text) << c.key;
    // The translation swaps the two arguments while the caller passes them in the same order,
    // which is what the positional form allows.
    EXPECT_EQ(fmt(XLAT("%0!s! of %1!s!"), "a", "b"), "b von a");
    EXPECT_STREQ(langToLocalString(german), "Deutsch");

    EXPECT_EQ(setCurrentLanguage(portuguese), 1);
    // "Passed" and "Dup" have German texts, but a lookup uses the current language alone and does
    // not fall back to another.
    const Case portugueseCases[] = {
        {"Hello", "Ola"},
        {"Passed\n", "Aprovado\n"},
        {"Only here", "So aqui"},
        {"Passed", "Untranslated text\n"},
        {"Dup", "Untranslated text\n"},
    };
    for (const Case& c : portugueseCases) EXPECT_STREQ(XLAT(c.key), c.text) << c.key;

    // A language without a loaded table can still be chosen; its lookups then find nothing.
    EXPECT_EQ(setCurrentLanguage(french), 1);
    EXPECT_STREQ(XLAT("Hello"), "Untranslated text\n");
    EXPECT_EQ(configNames, (std::vector<std::string>{"english", "german", "portuguese", "french"}));
    {
        Asserts a;
        // The six languages are numbered from 0, so 6 is just out of range. It is reported and the
        // previous choice stays.
        EXPECT_EQ(setCurrentLanguage(6), 0);
        EXPECT_EQ(a.count(), 1u);
        EXPECT_EQ(getCurrentLanguage(), french);
    }
}

TEST(XlatFiles, EmptyAndOddTextsLoadSafely)
{
    std::unique_ptr<Translator> t(new Translator);
    struct Case { const char* text; const char* key; const char* expect; };
    // A line may end in CR LF, but a CR alone does not end one. The last two cases differ by one
    // trailing byte: the final byte of a text does not count, so a "=" in last place leaves the
    // record open, while "=x" closes it.
    const Case cases[] = {
        {"", "k", "Untranslated text\n"},
        {"\r", "k", "Untranslated text\n"},
        {"*\r\nk\r\n-\r\nv\r\n=\r\n", "k", "v"},
        {"*\rk\r-\rv\r=\r\n", "k", "Untranslated text\n"},
        {"*\nk\n-\nv\n=", "k", "Untranslated text\n"},
        {"*\nk\n-\nv\n=x", "k", "v"},
    };
    // The current language is static and thus shared with theTranslator, so it is saved here and
    // put back at the end.
    int saved = Translator::currentLanguage;
    Translator::currentLanguage = spanish;
    for (const Case& c : cases) {
        // A new object for each case, because loading the same language twice is refused.
        t.reset(new Translator);
        size_t n = strlen(c.text);
        // The byte at index n is left unset; the loader gets the length n and cannot count on a
        // terminator in the block.
        char* block = new char[n + 1];
        memcpy(block, c.text, n);
        EXPECT_EQ(t->loadLanguageText(spanish, block, (int)n), 1);
        EXPECT_STREQ(t->lookup(c.key), c.expect) << c.text;
    }
    Translator::currentLanguage = saved;
}

// A translation must convert the arguments of its English text the same
// way: one that does not is refused when its table loads (the English text
// is shown in its place), and the load reports all refused ones in one
// trace line instead of a box per entry.
TEST(XlatFiles, TranslationsThatConvertDifferentlyAreRefused)
{
    const char* key = "Failed to setup DirectX; error code %d";
    struct Case { const char* text; bool used; };
    const Case cases[] = {
        {"Fehler %s", false},           // a number taken as a string
        {"Fehler %0!s!", false},        // the same, positional
        {"Fehler %d %s", false},        // one argument more than given
        {"Fehler %d%n", false},         // writes through a missing argument
        {"Fehler %c", false},
        {"Fehler", false},              // argument unused
        {"Fehler %d", true},
        {"Fehler %0!d! (DirectX)", true},
    };
    int saved = Translator::currentLanguage;
    Translator::currentLanguage = german;
    for (const Case& c : cases) {
        TraceRecorder tr;
        Asserts a;
        std::unique_ptr<Translator> t(new Translator);
        // A good entry beside it stays in use.
        std::string file = std::string("*\n") + key + "\n-\n" + c.text + "\n=\n*\nHello %s\n-\nHallo %s\n=\n";
        char* block = new char[file.size() + 1];
        memcpy(block, file.c_str(), file.size());
        ASSERT_EQ(t->loadLanguageText(german, block, (int)file.size()), 1);
        EXPECT_STREQ(t->lookup("Hello %s"), "Hallo %s");
        const char* shown = t->lookup(key);
        EXPECT_STREQ(shown, c.used ? c.text : key) << c.text;
        if (c.used) {
            EXPECT_TRUE(tr.got.empty()) << c.text;
        } else {
            ASSERT_EQ(tr.got.size(), 1u) << c.text;
            EXPECT_NE(tr.got[0].find(key), std::string::npos) << tr.got[0];
            // Formatting what lookup gave is safe now.
            if (strcmp(shown, key) == 0) {
                EXPECT_EQ(fmt(shown, 5), "Failed to setup DirectX; error code 5");
            }
        }
        EXPECT_EQ(a.count(), 0u) << c.text;
    }
    {
        // Several refused entries of one file: still one trace line.
        TraceRecorder tr;
        std::unique_ptr<Translator> t(new Translator);
        std::string file = "*\nA %d\n-\nA %s\n=\n*\nB %s\n-\nB %d\n=\n*\nC %d\n-\nC %d\n=\n";
        char* block = new char[file.size() + 1];
        memcpy(block, file.c_str(), file.size());
        ASSERT_EQ(t->loadLanguageText(german, block, (int)file.size()), 1);
        EXPECT_STREQ(t->lookup("A %d"), "A %d");
        EXPECT_STREQ(t->lookup("B %s"), "B %s");
        EXPECT_STREQ(t->lookup("C %d"), "C %d");
        ASSERT_EQ(tr.got.size(), 1u);
        EXPECT_NE(tr.got[0].find("2 "), std::string::npos) << tr.got[0];
    }
    Translator::currentLanguage = saved;
    // The check that refuses them, which cdcheck uses too: %n is never a
    // conversion that a text may have.
    EXPECT_FALSE(xlatConversionMismatch("%d%n", "%d%n").empty());
    EXPECT_FALSE(xlatConversionMismatch(key, "Fehler %0!n!").empty());
}

// %n would write through an argument: it is never honoured, in a plain
// format or a positional one; the rest of the text is formatted.
TEST(Xlat, PercentNIsNeverHonoured)
{
    const char* formats[] = {"ab%n%d", "ab%0!n!%1!d!", "ab%hhn%d"};
    for (const char* f : formats) {
        Asserts a;
        int written = -7;
        EXPECT_EQ(fmt(f, &written, 3), "ab3") << f;
        EXPECT_EQ(written, -7) << f;
        EXPECT_EQ(a.count(), 1u) << f;
    }
}

TEST(XlatLanguages, NamesLettersAndNativeLanguage)
{
    const char* names[] = {"english", "french", "german", "spanish", "japanese", "portuguese"};
    for (int i = 0; i < NUM_LANGUAGES; i++) {
        EXPECT_STREQ(langToString(i), names[i]);
        EXPECT_EQ(langToChar(i), "EFGSJP"[i]);
        EXPECT_TRUE(isLangChar("EFGSJP"[i]));
        EXPECT_EQ(stringToLang(names[i]), i);
    }
    // Names must match whole and in lower case. Whatever does not match, a null pointer included,
    // gives english, so the result cannot tell an unknown name from the English one.
    const char* notLangs[] = {"German", "germ", "", "english ", nullptr};
    for (const char* s : notLangs) EXPECT_EQ(stringToLang(s), english);
    // The length 6 is given so that the NUL character is tested too; without it the string would
    // end before it.
    for (char c : std::string("eAZgx\0", 6)) EXPECT_FALSE(isLangChar(c));

    struct Case { unsigned short id; int lang; };
    // The low 10 bits of a Windows language id name the language and the rest the regional
    // variant: 0x0807 & 0x3FF is 7, the same as for 0x0407, so both give german. Ids outside the
    // supported languages, such as 16 or 0, give english.
    const Case cases[] = {
        {7, german}, {0x0407, german}, {0x0807, german}, {9, english}, {0x0409, english},
        {16, english}, {12, french}, {10, spanish}, {17, japanese}, {22, portuguese},
        {0x0416, portuguese}, {0x0416 & 0x3FF, portuguese}, {0, english}, {0x3FF, english},
    };
    UserLangIdHook saved = userLangIdHook;
    userLangIdHook = fakeUserLangId;
    for (const Case& c : cases) {
        fakeLangId = c.id;
        EXPECT_EQ(getNativeLanguage(), c.lang) << c.id;
    }
    userLangIdHook = saved;
    changeLanguageTo(german);
}

}  // namespace
