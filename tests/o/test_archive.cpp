// Archive registration (tag, well-formedness), member lookup by name and the
// wildcard search over several archives.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>
#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "o/regexp.h"
#include "tests/support/archives.h"
#include "tests/support/boxes.h"

namespace {

// Pairs of member name and content. Their order sets the index by which getFileName finds them.
typedef KpakMembers Members;

// With a key the archive later answers isEncrypted with 1; without one it is stored plain.
std::string archiveBytes(const Members& content, const char* key = nullptr)
{
    return kpakImage(content, key);
}

int count(ArchiveList& list)
{
    int n = 0;
    // The head is only an anchor without an archive of its own, so counting starts at its
    // successor.
    for (ArchiveInfo* a = list.head.next; a; a = a->next) n++;
    return n;
}

// Field positions in an archive written by kramWriteArchive with two members
// "\a" (3 bytes) and "\bb" (4 bytes): header, table at 44, directory at 52
// (entries at 0 and 11, 23 bytes), data at 75.
const Members two = {{"\\a", "xyz"}, {"\\bb", "1234"}};
// The 44-byte header and two 4-byte table entries put the directory at 52. An entry is 4 bytes of
// offset, 4 of size and the name with its zero: 8 + 3 = 11 and 8 + 4 = 12, together 23. The data
// starts at 75, and 3 + 4 bytes end the file at 82.
enum { TABLE = 44, DIR = 52, DIR_SIZE = 23, DATA = 75, FILE_SIZE = 82 };

void put(std::string& b, int at, int v) { kramPutInt(&b[at], v); }

// The damage done by the later tables relies on these positions, so a change in the writer's
// layout shows up here first. Entry positions in the table count from the start of the directory,
// hence 11 and not 63.
TEST(Archive, LayoutOfTheFixture)
{
    std::string b = archiveBytes(two);
    ASSERT_EQ((size_t)FILE_SIZE, b.size());
    EXPECT_EQ(DIR, kramGetInt(&b[32]));
    EXPECT_EQ(DIR_SIZE, kramGetInt(&b[36]));
    EXPECT_EQ(DATA, kramGetInt(&b[40]));
    EXPECT_EQ(11, kramGetInt(&b[TABLE + 4]));
}

// One way to damage a good archive. The plain function pointer accepts lambdas only if they
// capture nothing, so a change can use just the string and the constants above.
struct Malformed {
    const char* what;
    void (*breakIt)(std::string&);
};

// Every archive here breaks the format in one way; each must be refused
// at registration, so that no later lookup reads outside its tables.
const Malformed malformed[] = {
    {"empty file", [](std::string& b) { b.clear(); }},
    {"shorter than the header", [](std::string& b) { b.resize(43); }},
    {"tag v0.3", [](std::string& b) { b[8] = '3'; }},
    {"tag without 0x1A", [](std::string& b) { b[9] = 0; }},
    {"tag not terminated", [](std::string& b) { b[10] = 'x'; }},
    {"negative count", [](std::string& b) { put(b, 20, -1); }},
    {"count beyond the file", [](std::string& b) { put(b, 20, 0x10000000); }},
    {"count one too many", [](std::string& b) { put(b, 20, 10); }},
    {"table outside the file", [](std::string& b) { put(b, 28, FILE_SIZE - 4); }},
    {"negative table offset", [](std::string& b) { put(b, 28, -8); }},
    {"directory outside the file", [](std::string& b) { put(b, 32, FILE_SIZE - 10); }},
    {"negative directory offset", [](std::string& b) { put(b, 32, -1); }},
    {"directory size beyond the file", [](std::string& b) { put(b, 36, 0x7FFFFFF0); }},
    {"negative directory size", [](std::string& b) { put(b, 36, -23); }},
    {"negative entry position", [](std::string& b) { put(b, TABLE + 4, -4); }},
    {"entry position past the block", [](std::string& b) { put(b, TABLE + 4, 5000); }},
    {"entry's fixed part crosses the block end", [](std::string& b) { put(b, TABLE + 4, DIR_SIZE - 6); }},
    {"name without terminator in the block", [](std::string& b) { b[DIR + DIR_SIZE - 1] = 'c'; }},
    {"block cut before a name ends", [](std::string& b) { put(b, 36, DIR_SIZE - 2); }},
    {"negative member size", [](std::string& b) { put(b, DIR + 11 + 4, -1); }},
    {"member past the file end", [](std::string& b) { put(b, DIR + 11 + 4, 5); }},
    {"member offset far out", [](std::string& b) { put(b, DIR + 11, 0x7FFFFFF0); }},
    {"member before the file start", [](std::string& b) { put(b, 40, -100); }},
};

TEST(Archive, MalformedArchivesAreRefused)
{
    // Several rows miss the limit narrowly. A count of 10 needs a table up to 44 + 40 = 84, past
    // the 82 bytes of the file, while 9 would still end at 80. An entry at 17 needs 8 fixed bytes,
    // up to 25 in a block of 23. A size of 5 for the second member, which starts at 78, ends at
    // 83.
    for (const Malformed& m : malformed) {
        // Each case starts from a fresh image, so that exactly one thing is wrong with it.
        std::string b = archiveBytes(two);
        m.breakIt(b);
        writeFile("bad.kpak", b);
        ArchiveInfo info("bad.kpak");
        EXPECT_FALSE(info.isValid()) << m.what;
        ArchiveList list;
        EXPECT_EQ(0, list.addFile("bad.kpak")) << m.what;
        EXPECT_EQ(0, count(list)) << m.what;
        // Non-zero start values show that a failed lookup clears the result instead of leaving it
        // alone.
        KRAMFileInfo fi = {7, 7};
        EXPECT_EQ(nullptr, list.findFile("\\bb", fi, nullptr)) << m.what;
        EXPECT_EQ(0, fi.offset + fi.size) << m.what;
    }
}

TEST(Archive, EdgesOfWellFormedArchivesAreAccepted)
{
    // These rows lie just inside the rules or change bytes that registration does not judge: those
    // from 11 to 19 after the tag, up to the count at 20, and the flags at 24. Members may overlap
    // as long as each lies within the file.
    struct Case {
        const char* what;
        void (*change)(std::string&);
    } cases[] = {
        {"as written (last name ends the block, last member ends the file)", [](std::string&) {}},
        {"tag followed by arbitrary bytes up to offset 19",
         [](std::string& b) { memset(&b[11], 'Q', 9); }},
        {"unknown flag bits", [](std::string& b) { put(b, 24, 0x7FFFFFF1); }},
        {"members sharing bytes", [](std::string& b) { put(b, DIR + 11, 0); }},
        {"no members at all", [](std::string& b) { put(b, 20, 0); put(b, 36, 0); }},
    };
    for (const Case& c : cases) {
        std::string b = archiveBytes(two);
        c.change(b);
        writeFile("edge.kpak", b);
        ArchiveList list;
        EXPECT_EQ(1, list.addFile("edge.kpak")) << c.what;
    }
    // The archive without members registers and finds nothing.
    ArchiveInfo none("edge.kpak");
    // The file still holds the last row of the table, so the case without members has to stay
    // last.
    ASSERT_TRUE(none.isValid());
    RegEx any("");
    EXPECT_EQ(-1, none.findFile("\\a"));
    EXPECT_EQ(-1, none.findFile(0, &any));
}

TEST(Archive, MissingFileAndLongPathAreRefused)
{
    ArchiveList list;
    EXPECT_EQ(0, list.addFile("no-such.kpak"));
    // A path of 300 characters is refused like a missing file: addFile returns 0 and the list
    // stays empty.
    EXPECT_EQ(0, list.addFile(std::string(300, 'x').c_str()));
    EXPECT_EQ(0, count(list));
}

TEST(Archive, LookupByName)
{
    writeFile("one.kpak", archiveBytes({{"\\d\\setup.cfg", "first"}, {"\\d\\x", "x"}}));
    // The setup.cfg name is in both archives, at different indexes and with different sizes, so
    // the size found tells which archive answered.
    writeFile("two.kpak", archiveBytes({{"\\e", "e"}, {"\\d\\setup.cfg", "second"}}, cipherKey));
    ArchiveList list;
    ASSERT_EQ(1, list.addFile("one.kpak"));
    ASSERT_EQ(1, list.addFile("two.kpak"));
    EXPECT_EQ(0, list.addFile("ONE.KPAK"));  // already registered, letter case ignored
    EXPECT_EQ(2, count(list));

    // A null archive means that no match is expected. One leading dot is dropped from a request,
    // so ".\e" finds "\e" but "..\e" does not; apart from letter case the rest must equal the
    // stored name.
    struct Case {
        const char* request;
        const char* archive;
        int size;
        int encrypted;
    } cases[] = {
        {".\\d\\setup.cfg", "one.kpak", 5, 0},  // the first registered answers
        {"\\D\\SETUP.CFG", "one.kpak", 5, 0},
        {"d\\setup.cfg", nullptr, 0, 0},       // no leading separator: no match
        {".\\e", "two.kpak", 1, 1},
        {"..\\e", nullptr, 0, 0},
        {"\\d\\x\\", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        KRAMFileInfo info = {9, 9};
        // The 9 must be overwritten in every row: a failed lookup sets the flag to 0 too.
        int encrypted = 9;
        char* found = list.findFile(c.request, info, &encrypted);
        EXPECT_STREQ(c.archive, found) << c.request;
        EXPECT_EQ(c.size, info.size) << c.request;
        EXPECT_EQ(c.encrypted, encrypted) << c.request;
        if (!found) {
            EXPECT_EQ(0, info.offset) << c.request;
        }
    }
    // The offset is absolute: the member's bytes lie there.
    KRAMFileInfo info;
    // The last argument may be null when the caller does not need the encryption flag.
    list.findFile("\\d\\setup.cfg", info, nullptr);
    // Must repeat the members of one.kpak exactly, since the offset found there is applied to this
    // image. That archive has no key, so its content can be compared directly.
    std::string b = archiveBytes({{"\\d\\setup.cfg", "first"}, {"\\d\\x", "x"}});
    EXPECT_EQ("first", b.substr(info.offset, info.size));

    ArchiveInfo* one = list.head.next;
    EXPECT_STREQ("\\d\\x", one->getFileName(1));
    // With two members the valid indexes are 0 and 1. Outside them the name is null and the file
    // information is zero.
    EXPECT_EQ(nullptr, one->getFileName(2));
    EXPECT_EQ(nullptr, one->getFileName(-1));
    KRAMFileInfo outside = one->getFileInfo(2);
    EXPECT_EQ(0, outside.offset + outside.size);
    EXPECT_EQ(0, one->isEncrypted());
    EXPECT_EQ(1, one->next->isEncrypted());

    // An ArchiveInfo without a file can still be asked: flags answer 0, searches -1 and names
    // null.
    ArchiveInfo invalid;
    RegEx any("");
    EXPECT_EQ(0, invalid.isValid());
    EXPECT_EQ(0, invalid.isEncrypted());
    EXPECT_EQ(-1, invalid.findFile("\\e"));
    EXPECT_EQ(-1, invalid.findFile(0, &any));
    EXPECT_EQ(nullptr, invalid.getFileName(0));
}

TEST(Archive, ShellPatternsBecomeExpressions)
{
    // A '*' becomes ".*" and a '?' becomes ".", letters turn to lower case, and characters with a
    // meaning in expressions get a backslash to stand for themselves.
    struct Case {
        const char* pattern;
        const char* expr;
    } cases[] = {
        {"*.CFG", ".*\\.cfg"},
        {"a?c", "a.c"},
        {"(x)+[y]{z}|\\", "\\(x\\)\\+\\[y\\]\\{z\\}\\|\\\\"},
        {"^a$", "\\^a\\$"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.expr, (char*)SearchExpr(c.pattern)) << c.pattern;

    // A long pattern is cut where every step still fits.
    BoxRecorder boxes;
    // Each '*' writes two characters, so 127 of them give 254, while 'a' adds one at a time and
    // stops at 253. The cut is silent: no box appears.
    EXPECT_EQ(254u, strlen(SearchExpr(std::string(300, '*').c_str()).expr));
    EXPECT_EQ(253u, strlen(SearchExpr(std::string(300, 'a').c_str()).expr));
    EXPECT_EQ(0u, boxes.count());

    struct Match {
        const char* pattern;
        const char* name;
        int matches;
    } matches[] = {
        {"*.CFG", "\\d\\setup.cfg", 1},
        {"*.CFG", "\\d\\SETUP.CFG", 0},  // stored capitals never match
        {"*.cfg", "\\d\\setupXcfg", 0},
        {"a?c", "abc", 1},
        {"a?c", "xabcx", 1},             // not anchored
        {"a?c", "a.c", 1},
        {"a?c", "ac", 0},
        {"*$*", "\\pay$.dat", 1},
        {"[1]", "\\[1].txt", 1},
    };
    for (const Match& m : matches) {
        // Only the pattern is turned to lower case; the name is tested as it stands, so callers
        // must pass it in lower case.
        RegEx r(SearchExpr(m.pattern));
        EXPECT_EQ(m.matches, r.test(m.name)) << m.pattern << " on " << m.name;
    }
}

TEST(Archive, WildcardSearchWalksTheArchivesInOrder)
{
    Members first, second = {{"\\s0.cfg", ""}, {"\\s1.txt", ""}, {"\\s2.cfg", ""}}, third = {{"\\t.txt", ""}};
    // Of the seven members only number 5 ends in .cfg, so the search has to pass over names before
    // and after the hit.
    for (int i = 0; i < 7; i++) first.push_back({"\\f" + std::to_string(i) + (i == 5 ? ".cfg" : ".txt"), ""});
    writeFile("first.kpak", archiveBytes(first));
    writeFile("second.kpak", archiveBytes(second));
    writeFile("third.kpak", archiveBytes(third));
    ArchiveList list;
    ASSERT_EQ(1, list.addFile("first.kpak"));
    ASSERT_EQ(1, list.addFile("second.kpak"));
    ASSERT_EQ(1, list.addFile("third.kpak"));

    // The constructor already looks for the first match, so current is tested before findNext is
    // called; calling findNext first would lose that match.
    ArchiveFind find(&list, "*.cfg");
    std::vector<std::string> seen;
    std::vector<std::pair<int, int>> cursors;
    for (int more = find.current != nullptr; more; more = find.findNext()) {
        seen.push_back(find.current);
        cursors.push_back({find.archiveIndex, find.entryIndex});
    }
    EXPECT_EQ((std::vector<std::string>{"\\f5.cfg", "\\s0.cfg", "\\s2.cfg"}), seen);
    // The cursor stands one past the match: "\f5.cfg" has index 5 and leaves 6. The third archive
    // has no match and adds nothing.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 6}, {1, 1}, {1, 3}}), cursors);
    EXPECT_EQ(-1, find.archiveIndex);
    EXPECT_EQ(-1, find.entryIndex);
    // After the end, both indexes stay at -1 and further calls keep answering 0.
    EXPECT_EQ(0, find.findNext());
    EXPECT_EQ(0, find.findNext());
    EXPECT_EQ(nullptr, find.current);

    ArchiveFind nothing(&list, "*.exe");
    EXPECT_EQ(nullptr, nothing.current);
    EXPECT_EQ(0, nothing.findNext());
}

}  // namespace
