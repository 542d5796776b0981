// The .kpak tool: create, list and extract round trips with and without the
// cipher, and its refusals of bad command lines and bad archives.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "tools/kpakTool.h"
#include "tests/support/files.h"

namespace {

// Calls the tool's entry point in process and judges it by its status, its captured text and the
// files it leaves behind. Tool calls go through run(), while writeArchive() bypasses the tool and
// uses the format library directly, so that tests can feed in member names and damaged bytes of
// their own choosing. Files have fixed names in the current folder, so two runs of these tests
// must not share that folder at the same time. What an earlier run left is still there, which is
// why several tests delete files before they create or check them.
struct Result {
    int status;
    std::string out, err;
};

// Takes the arguments by value because argv needs writable char pointers; they point into these
// copies, which live until kpakMain returns. An empty argument still gives a valid pointer, to its
// terminating zero.
Result run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    std::string program = "kpak";
    argv.push_back(&program[0]);
    for (std::string& a : args) argv.push_back(&a[0]);
    // Mode w+b empties the file, so text from the previous call cannot satisfy a later search.
    FILE* out = fopen("tool.out", "w+b");
    FILE* err = fopen("tool.err", "w+b");
    Result r;
    r.status = kpakMain((int)argv.size(), argv.data(), out, err);
    // Closing flushes the streams; reading the files back before that could miss buffered text.
    fclose(out);
    fclose(err);
    r.out = readFile("tool.out");
    r.err = readFile("tool.err");
    return r;
}

// Since 7 is odd, i * 7 alone would repeat every 256 bytes. Adding i >> 8 shifts each block by
// one: byte 0 is 0, byte 256 is 1793, which is 1 as a char. Bytes 4096 apart differ by 16, so a
// chunk that is repeated or out of place shows up in a comparison.
std::string binary(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += (char)(i * 7 + (i >> 8));
    return s;
}

// Writes an archive with the given members, then lets the caller break it.
void writeArchive(const char* path, const std::vector<std::pair<std::string, std::string>>& content,
                  void (*breakIt)(std::string&) = nullptr)
{
    // The members only point into content, so content must stay alive and unchanged until the
    // archive is written.
    std::vector<KRAMMember> m;
    for (auto& c : content) m.push_back({c.first.c_str(), c.second.data(), (int)c.second.size()});
    FILE* f = fopen(path, "w+b");
    // A failed ASSERT returns from this helper only; the calling test carries on and meets a
    // missing or incomplete archive.
    ASSERT_TRUE(f);
    ASSERT_EQ(1, kramWriteArchive(f, m.data(), (int)m.size(), nullptr, nullptr));
    fclose(f);
    if (breakIt) {
        std::string bytes = readFile(path);
        breakIt(bytes);
        writeFile(path, bytes);
    }
}

const std::string big = binary(10000);  // more than one 4096-byte chunk

// The capitals in Xlat.German tell lowered names from kept ones, and the empty file gives a member
// of size 0.
void makeSourceTree(const std::string& root)
{
    makeDir(root);
    makeDir(root + "/d");
    makeDir(root + "/d/sub");
    writeFile(root + "/setup.cfg", "Title=Aerovale\r\n");
    writeFile(root + "/d/Xlat.German", "Yes\tJa\n");
    writeFile(root + "/d/sub/empty.bin", "");
    writeFile(root + "/d/big.bin", big);
}

// The parameter says whether the archive is made with --cipher.
class RoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(RoundTrip, CreateListExtract)
{
    bool cipher = GetParam();
    // The tag gives each of the two parameter values its own source, archive and output names.
    std::string tag = cipher ? "enc" : "plain";
    std::string src = "src-" + tag, archive = tag + ".kpak", dest = "out-" + tag + "/inner";
    makeSourceTree(src);
    // Paths are in lower case because create lowers names unless told otherwise. A null content
    // stands for big, which starts with a zero byte and so would read as empty through a char
    // pointer.
    const char* expected[][2] = {{"/d/big.bin", nullptr}, {"/d/sub/empty.bin", ""},
                                 {"/d/xlat.german", "Yes\tJa\n"}, {"/setup.cfg", "Title=Aerovale\r\n"}};
    // Extraction makes the folders, also those above the one named.
    for (auto& e : expected) remove((dest + e[0]).c_str());
    // Inner folders come before outer ones, after their files are gone. The assertion that follows
    // makes sure the later comparison cannot pass on files from an earlier run.
    for (const std::string& d : {dest + "/d/sub", dest + "/d", dest, "out-" + tag}) removeDir(d);
    ASSERT_FALSE(exists("out-" + tag));

    std::vector<std::string> args = {"create", archive, src};
    if (cipher) args.insert(args.begin() + 1, "--cipher");
    Result r = run(args);
    ASSERT_EQ(0, r.status) << r.err;

    // The archive itself: members in name order with the names setup asks
    // for, each enciphered from its own first byte.
    FILE* f = fopen(archive.c_str(), "rb");
    ASSERT_TRUE(f);
    KRAMHeader h;
    int* offsets;
    char* dir;
    ASSERT_EQ(1, kramLoad(f, h, offsets, dir, nullptr));
    fclose(f);
    // Fatal on purpose: entries 0 to 3 are indexed below.
    ASSERT_EQ(4, h.fileCount);
    EXPECT_EQ(cipher ? KRAM_ENCIPHERED : 0, h.flags & KRAM_ENCIPHERED);
    EXPECT_STREQ("\\d\\big.bin", kramEntryName(dir, offsets, 0));
    EXPECT_STREQ("\\d\\sub\\empty.bin", kramEntryName(dir, offsets, 1));
    EXPECT_STREQ("\\d\\xlat.german", kramEntryName(dir, offsets, 2));
    EXPECT_STREQ("\\setup.cfg", kramEntryName(dir, offsets, 3));
    std::string raw = readFile(archive.c_str());
    // Entry offsets count from the start of the data block, not of the file.
    int at = h.dataOffset + kramEntryOffset(dir, offsets, 0);
    ASSERT_EQ(10000, kramEntrySize(dir, offsets, 0));
    size_t keyLen = strlen(cipherKey);
    int mismatches = 0;
    // The key index is the position within the member, not within the file. Mismatches are counted
    // so that a wrong key gives one failure instead of thousands.
    for (int i = 0; i < 10000; i++) {
        char want = cipher ? (char)(big[i] ^ cipherKey[i % keyLen]) : big[i];
        mismatches += raw[at + i] != want;
    }
    EXPECT_EQ(0, mismatches);
    // A later member must start at key byte 0 again. Without the cipher the XOR with 0 leaves the
    // plain 'T'.
    at = h.dataOffset + kramEntryOffset(dir, offsets, 3);
    EXPECT_EQ((char)('T' ^ (cipher ? cipherKey[0] : 0)), raw[at]);
    // The caller owns both arrays that kramLoad allocated.
    delete[] offsets;
    delete[] dir;

    r = run({"list", archive});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(cipher ? "4 members, enciphered" : "4 members, not enciphered")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("10000  \\d\\big.bin")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("0  \\d\\sub\\empty.bin")) << r.out;

    r = run({"extract", archive, dest});
    ASSERT_EQ(0, r.status) << r.err;
    for (auto& e : expected) EXPECT_EQ(e[1] ? e[1] : big, readFile((dest + e[0]).c_str())) << e[0];
}

INSTANTIATE_TEST_SUITE_P(Cipher, RoundTrip, ::testing::Values(false, true));

// The same tree without the option yields \d\xlat.german, as the round trip checks.
TEST(Kpak, KeepCaseKeepsTheNamesAsOnDisk)
{
    makeSourceTree("src-case");
    ASSERT_EQ(0, run({"create", "--keep-case", "case.kpak", "src-case"}).status);
    Result r = run({"list", "case.kpak"});
    EXPECT_NE(std::string::npos, r.out.find("\\d\\Xlat.German")) << r.out;
}

TEST(Kpak, HelpPrintsTheUsage)
{
    Result r = run({"--help"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("usage: kpak create"));
}

void badMagic(std::string& b) { b[8] = '3'; }
// Overwrites the first integer after the header with a value far too large for the directory of a
// one-member archive.
void badTable(std::string& b) { kramPutInt(&b[KRAM_HEADER_SIZE], 5000); }
void shortFile(std::string& b) { b.resize(30); }

// Status 2 stands for a bad command line, 1 for a file, folder or archive that cannot be used. Too
// many arguments get the same message as too few.
TEST(Kpak, RefusesBadCommandLinesAndArchives)
{
    makeDir("empty-src");
    writeArchive("magic.kpak", {{"\\a", "x"}}, badMagic);
    writeArchive("table.kpak", {{"\\a", "x"}}, badTable);
    writeArchive("short.kpak", {{"\\a", "x"}}, shortFile);
    writeFile("plain.txt", "not an archive at all, but longer than a header is long");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"frob"}, 2, "unknown command frob"},
        {{"create", "a.kpak"}, 2, "create needs ARCHIVE and FOLDER"},
        {{"create", "a.kpak", "empty-src", "more"}, 2, "create needs ARCHIVE and FOLDER"},
        {{"list", "--cipher", "magic.kpak"}, 2, "unknown option --cipher"},
        {{"extract", "magic.kpak"}, 2, "extract needs ARCHIVE and FOLDER"},
        {{"list", ""}, 2, "empty argument"},
        {{"create", "a.kpak", "no-such-folder"}, 1, "not a folder: no-such-folder"},
        {{"list", "no-such.kpak"}, 1, "cannot open no-such.kpak"},
        {{"list", "plain.txt"}, 1, "not a KRAM v0.2 archive"},
        {{"list", "magic.kpak"}, 1, "not a KRAM v0.2 archive"},
        {{"extract", "table.kpak", "out-table"}, 1, "directory entry outside the directory block"},
        {{"list", "short.kpak"}, 1, "shorter than the archive header"},
    };
    for (Case& c : cases) {
        Result r = run(c.args);
        std::string line;
        for (auto& a : c.args) line += a + " ";
        EXPECT_EQ(c.status, r.status) << line;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << line << "\n" << r.err;
    }
    // The damaged directory must be noticed before the output folder is made.
    EXPECT_FALSE(exists("out-table"));
}

// Covers climbing out directly or after a descent, a drive letter, and empty or dot parts. Names
// such as \a\.\evil would stay inside but are refused alike.
TEST(Kpak, ExtractRefusesNamesThatLeaveTheFolder)
{
    const char* names[] = {"\\..\\evil", "\\d\\..\\..\\evil", "c:\\evil", "\\", "\\a\\\\evil",
                           "\\a\\.\\evil", "\\d\\evil\\"};
    for (const char* name : names) {
        // The good member comes first, so a tool that checked names one by one while extracting
        // would already have created out-evil.
        writeArchive("evil.kpak", {{"\\d\\fine", "ok"}, {name, "boom"}});
        Result r = run({"extract", "evil.kpak", "out-evil"});
        EXPECT_EQ(1, r.status) << name;
        EXPECT_NE(std::string::npos, r.err.find("member name leaves the folder")) << name << r.err;
        // Refused before anything was written.
        EXPECT_FALSE(exists("out-evil")) << name;
        // This is where out-evil/../evil would land.
        EXPECT_FALSE(exists("evil")) << name;
    }
}

// Names that Windows cannot hold are refused, before anything is written.
TEST(Kpak, ExtractRefusesNamesThatWindowsCannotHold)
{
    // The device rows show that letter case is ignored, that folder parts count as well as the
    // last part, and that an extension, even after a blank, does not help.
    struct Case { const char* name; const char* why; } cases[] = {
        {"\\con", "is a Windows device name"},
        {"\\d\\NUL.cfg", "is a Windows device name"},
        {"\\aux\\x", "is a Windows device name"},
        {"\\d\\com1", "is a Windows device name"},
        {"\\Lpt9.txt", "is a Windows device name"},
        {"\\com0", "is a Windows device name"},
        {"\\d\\lpt\xb9.txt", "is a Windows device name"},  // LPT and a superscript one
        {"\\COM\xb3", "is a Windows device name"},
        {"\\prn .txt", "is a Windows device name"},
        {"\\d\\a<b", "holds a character that Windows forbids in names"},
        {"\\what?", "holds a character that Windows forbids in names"},
        {"\\x\"y", "holds a character that Windows forbids in names"},
        {"\\a|b", "holds a character that Windows forbids in names"},
        {"\\star*", "holds a character that Windows forbids in names"},
        {"\\d\\dot.", "ends in a dot or a blank, which Windows drops"},
    };
    for (const Case& c : cases) {
        writeArchive("device.kpak", {{"\\d\\fine", "ok"}, {c.name, "boom"}});
        Result r = run({"extract", "device.kpak", "out-device"});
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_NE(std::string::npos, r.err.find(c.why)) << c.name << "\n" << r.err;
        EXPECT_FALSE(exists("out-device")) << c.name;
    }
    // Names that only resemble them are extracted.
    writeArchive("near.kpak", {{"\\console", "1"}, {"\\com10", "2"}, {"\\nul1.txt", "3"}, {"\\com", "4"}});
    Result r = run({"extract", "near.kpak", "out-near"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("2", readFile("out-near/com10"));
}

// Archives below FOLDER, the one being written above all, are not packed.
TEST(Kpak, CreateLeavesArchivesOut)
{
    makeDir("src-self");
    writeFile("src-self/a.txt", "a");
    writeFile("src-self/old.KPAK", "not a member");
    // Both must be gone at the start: a self.dat from an earlier run has no .kpak ending and could
    // count as a second member of self.kpak. For the same reason self.kpak is written first in the
    // loop.
    remove("src-self/self.kpak");
    remove("src-self/self.dat");
    for (const char* archive : {"src-self/self.kpak", "src-self/self.dat"}) {
        // old.KPAK holds plain text, so its ending, in either case, keeps it out. self.dat lacks
        // that ending and has to be left out as the archive being written.
        for (int pass = 0; pass < 2; pass++) {  // the second finds the first's archive
            Result r = run({"create", archive, "src-self"});
            ASSERT_EQ(0, r.status) << r.err;
            Result l = run({"list", archive});
            // The colon and blank before the 1 keep a count such as 11 from matching.
            EXPECT_NE(std::string::npos, l.out.find(": 1 members")) << archive << "\n" << l.out;
            EXPECT_NE(std::string::npos, l.out.find("\\a.txt")) << l.out;
        }
    }
}

#ifndef _WIN32
// File names of this system are UTF-8; members carry setup's code page.
TEST(Kpak, CreateWritesNamesInWindows1252)
{
    makeDir("src-ansi");
    // The literal is split before the e because a hex escape takes in every hex digit that follows
    // it.
    writeFile("src-ansi/Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt", "1");  // ü, ß and the euro sign
    remove("ansi.kpak");
    Result r = run({"create", "ansi.kpak", "src-ansi"});
    ASSERT_EQ(0, r.status) << r.err;
    Result l = run({"list", "ansi.kpak"});
    EXPECT_NE(std::string::npos, l.out.find("\\gr\xfc\xdf" "e \x80.txt")) << l.out;

    for (const char* bad : {"src-bad1/\xe4\xb8\xad.txt",    // a CJK character: no mapping
                            "src-bad2/\xff\xfe.txt",         // not UTF-8
                            "src-bad3/\xc3.txt"}) {          // cut short
        // The first eight characters are the folder, such as src-bad1; each bad name gets its own,
        // so each refusal has a single cause.
        std::string dir = std::string(bad).substr(0, 8);
        makeDir(dir);
        writeFile(bad, "x");
        remove("bad.kpak");
        Result b = run({"create", "bad.kpak", dir});
        EXPECT_EQ(1, b.status) << bad;
        EXPECT_NE(std::string::npos, b.err.find("file name has no Windows-1252 spelling")) << b.err;
        EXPECT_FALSE(exists("bad.kpak"));
    }
}

// Extracting gives back the names this system spells in UTF-8, so that the
// folder packs again into the same members.
TEST(Kpak, ExtractWritesNamesInThisSystemsSpelling)
{
    // Byte FC becomes C3 BC on disk, DF becomes C3 9F and 80 becomes E2 82 AC; packing the folder
    // again must reverse this.
    writeArchive("spelled.kpak", {{"\\d\\gr\xfc\xdf" "e \x80.txt", "1"}});
    Result r = run({"extract", "spelled.kpak", "out-spelled"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("1", readFile("out-spelled/d/gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt"));
    remove("respelled.kpak");
    Result again = run({"create", "respelled.kpak", "out-spelled"});
    ASSERT_EQ(0, again.status) << again.err;
    Result l = run({"list", "respelled.kpak"});
    EXPECT_NE(std::string::npos, l.out.find("\\d\\gr\xfc\xdf" "e \x80.txt")) << l.out;

    // A byte that Windows-1252 leaves undefined has no spelling here.
    writeArchive("undefined.kpak", {{"\\a\x81.txt", "1"}});
    Result u = run({"extract", "undefined.kpak", "out-undefined"});
    EXPECT_EQ(1, u.status);
    EXPECT_NE(std::string::npos, u.err.find("holds a byte that Windows-1252 does not define")) << u.err;
    EXPECT_FALSE(exists("out-undefined"));
}
#endif

// Names are compared without regard to case even where the file system could hold both. The
// duplicate is only reported on the error stream, and the status stays 0.
TEST(Kpak, ExtractKeepsTheFirstOfEqualNames)
{
    writeArchive("twice.kpak", {{"\\d\\x.cfg", "first"}, {"\\D\\X.CFG", "second"}});
    remove("out-twice/d/x.cfg");
    Result r = run({"extract", "twice.kpak", "out-twice"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("first", readFile("out-twice/d/x.cfg"));
    EXPECT_NE(std::string::npos, r.err.find("skipping \\D\\X.CFG"));
}

#ifndef _WIN32
// Only a file system that tells letter cases apart can hold both files.
TEST(Kpak, CreateRefusesNamesEqualButForCase)
{
    makeDir("src-dup");
    writeFile("src-dup/A.txt", "1");
    writeFile("src-dup/a.txt", "2");
    remove("dup.kpak");
    // Without --keep-case both names are lowered to \a.txt. Create stops rather than choose one,
    // and leaves no archive.
    Result r = run({"create", "dup.kpak", "src-dup"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("two files give the member name \\a.txt")) << r.err;
    EXPECT_FALSE(exists("dup.kpak"));
}
#endif

}  // namespace
