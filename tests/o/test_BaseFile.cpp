// File access: the lookup order across the two roots and their archives,
// member views, the cipher, line reading and the free functions.
#include <gtest/gtest.h>

#include <direct.h>
#include <io.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "tests/support/archives.h"
#include "tests/support/boxes.h"

namespace {

std::string cwd()
{
    char buf[260];
    return _getcwd(buf, sizeof buf) ? buf : "";
}

// Test bytes that do not simply repeat every 256: the shifted term adds 1 per 128 bytes. With step
// 3, byte 0 is 0 and byte 256 is 768 + 2, cut to 2, so a chunk read from the wrong place shows up.
std::string pattern(int n, int step)
{
    std::string s;
    for (int i = 0; i < n; i++) s += (char)(i * step + (i >> 7));
    return s;
}

// The cipher as the tests expect it: byte i is combined with key byte i modulo the key length,
// counted from the start of data. XOR undoes itself, so the same function enciphers and deciphers.
std::string xored(const std::string& data)
{
    std::string s = data;
    size_t keyLen = strlen(cipherKey);
    for (size_t i = 0; i < s.size(); i++) s[i] ^= cipherKey[i % keyLen];
    return s;
}

// Reads from offset 0 explicitly, so the result does not depend on where earlier reads left f. An
// empty file is not read at all.
std::string readAll(BaseFile& f)
{
    std::string s(f.size(), 0);
    if (!s.empty()) f.read(&s[0], (int)s.size(), 0);
    return s;
}

// Opens name for reading; the content, or "throws:<filename>".
std::string openAndRead(const char* name)
{
    try {
        BaseFile f(name, FM_READ, 1);
        return readAll(f);
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        return std::string("throws:") + e.getFilename();
    }
}

// The archive lists and root paths are globals, so they are reset both before and after each test.
// The directories and their files stay on disk between tests; a test that needs a name to be
// absent must remove it first.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        hdArchiveList.clear();
        cdArchiveList.clear();
        // The result is ignored because the directory usually exists already from the test before.
        _mkdir("hd");
        _mkdir("cd");
        _mkdir("arch");
        SetHDBasePath("hd");
        SetCDBasePath("cd");
    }
    void TearDown() override
    {
        hdArchiveList.clear();
        cdArchiveList.clear();
        SetHDBasePath("");
        SetCDBasePath("");
    }

    // The four places: plain files under both roots and one archive each
    // (the CD's enciphered).
    void fourPlaces()
    {
        // Each content names its place and file: HDA-b is b.txt in the hard-disk archive. a.txt is
        // in all four places, b.txt in three, c.txt in two and e.txt in one, so each name is
        // answered by a different place.
        writeFile("hd/a.txt", "HD-a");
        writeFile("cd/a.txt", "CD-a");
        writeFile("cd/b.txt", "CD-b");
        writeFile("cd/c.txt", "CD-c");
        // Files left by other tests under the hard-disk root would hide the archive and CD copies.
        remove("hd/b.txt");
        remove("hd/c.txt");
        writeFile("arch/hd.kpak", kpakImage({{"\\a.txt", "HDA-a"}, {"\\b.txt", "HDA-b"}}));
        writeFile("arch/cd.kpak", kpakImage({{"\\a.txt", "CDA-a"}, {"\\b.txt", "CDA-b"},
                                              {"\\c.txt", "CDA-c"}, {"\\e.txt", "CDA-e"}},
                                             cipherKey));
        // Registration comes after the archives are written, because a path that does not exist is
        // not added to the list.
        addHDArchive("arch\\hd.kpak");
        addCDArchive("arch\\cd.kpak");
    }
};

// Opening, FileExists and ResolveFilename must agree on the place, numbered 1 to 4 in lookup
// order. For a plain file the resolved name is a path through its root; for an archive member it
// is the name as it was given.
TEST_F(Files, RelativeNamesAreLookedUpInFourPlacesInOrder)
{
    fourPlaces();
    struct Case {
        const char* name;
        const char* content;
        int code;
        const char* resolved;
    } cases[] = {
        {"\\a.txt", "HD-a", 1, ".\\hd\\a.txt"},     // plain hard-disk file before everything
        {"\\b.txt", "HDA-b", 2, "\\b.txt"},         // hard-disk archive before the CD root
        {".\\c.txt", "CD-c", 3, ".\\cd\\.\\c.txt"}, // CD root before the CD archive
        {"\\E.TXT", "CDA-e", 4, "\\E.TXT"},         // enciphered CD member, deciphered
        {"\\none.txt", "throws:\\none.txt", 0, nullptr},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        std::string got = openAndRead(c.name);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.content, got) << c.name;
        EXPECT_EQ(c.code ? "" : std::string("unable to open: ") + c.name + "\n", printed) << c.name;
        EXPECT_EQ(c.code, FileExists(c.name)) << c.name;
        // ResolveFilename leaves the code alone when nothing is found, so 99 must survive for the
        // missing name.
        int code = 99;
        EXPECT_STREQ(c.resolved, ResolveFilename(c.name, &code)) << c.name;
        EXPECT_EQ(c.code ? c.code : 99, code) << c.name;
    }
}

TEST_F(Files, AbsoluteNamesAreMappedBackOntoTheRootsForReading)
{
    fourPlaces();
    std::string root = cwd() + "\\hd";
    // With an absolute root, a name below it can be cut back to its rest: root\b.txt becomes
    // \b.txt, which is then looked up in the other places.
    SetHDBasePath(root.c_str());
    std::string a = root + "\\a.txt", b = root + "\\b.txt", c = root + "\\c.txt";
    std::string none = root + "\\none.txt";
    EXPECT_EQ("HD-a", openAndRead(a.c_str()));
    EXPECT_EQ("HDA-b", openAndRead(b.c_str()));  // the rest \b.txt in the hard-disk archive
    EXPECT_EQ("CD-c", openAndRead(c.c_str()));   // ... and under the CD root
    testing::internal::CaptureStdout();
    EXPECT_EQ("throws:" + none, openAndRead(none.c_str()));
    EXPECT_EQ("unable to open: " + none + "\n", testing::internal::GetCapturedStdout());

    // Not mapped back by the existence tests.
    EXPECT_EQ(5, FileExists(a.c_str()));
    EXPECT_EQ(0, FileExists(b.c_str()));
    int code = 0;
    // This compares pointers: an absolute name is handed back as the caller's own string. The code
    // is 5 although b.txt is not on disk, so here 5 does not prove that the file exists.
    EXPECT_EQ(b.c_str(), ResolveFilename(b.c_str(), &code));
    EXPECT_EQ(5, code);

    // Writing an absolute name never looks at the roots.
    testing::internal::CaptureStdout();
    // The same name could be read above through the archive, but opening for writing without the
    // create flag needs the plain file.
    try {
        BaseFile f(b.c_str(), FM_READWRITE, 0);
        ADD_FAILURE() << "opened";
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        EXPECT_EQ(b, e.getFilename());
    }
    EXPECT_EQ("unable to open: " + b + "\n", testing::internal::GetCapturedStdout());
}

TEST_F(Files, ModesAndTheCreateFlag)
{
    fourPlaces();
    remove("hd/new1.txt");
    remove("hd/new2.txt");
    remove("hd/new3.txt");
    {
        // The block closes both files before their contents are read back. FM_READWRITE with the
        // flag set creates a missing file just as FM_CREATE does.
        BaseFile f("\\new1.txt", FM_CREATE, 1);
        f.write("one", 3);
        BaseFile g("\\new2.txt", FM_READWRITE, 1);
        g.write("two", 3);
    }
    EXPECT_EQ("one", readFile("hd/new1.txt"));
    EXPECT_EQ("two", readFile("hd/new2.txt"));
    testing::internal::CaptureStdout();
    // Output is captured only to keep the expected "unable to open" message out of the test log.
    EXPECT_THROW(BaseFile("\\new3.txt", FM_READWRITE, 0), EX_UNABLE_TO_OPEN_FILE);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("<missing>", readFile("hd/new3.txt"));

    // A member opens read only whatever the mode; writing to it is refused.
    BoxRecorder boxes;
    BaseFile m("\\b.txt", FM_READWRITE, 0);
    EXPECT_EQ(1u, m.subfile);
    // The refusal is one message box, not an exception, and the member's bytes stay as they were.
    m.write("XX", 2, 0);
    EXPECT_EQ(1u, boxes.count());
    EXPECT_EQ("HDA-b", readAll(m));
}

// A member view must behave like a file of its own although it is a range inside the archive.
// view.bin therefore has a member before it and one after it, and plain.bin holds the same bytes
// for comparison.
TEST_F(Files, MemberViews)
{
    std::string view = pattern(100, 3);
    writeFile("arch/views.kpak", kpakImage({{"\\pad", "0123456789AB"}, {"\\view.bin", view}, {"\\tail.txt", "1.2"}}));
    writeFile("hd/plain.bin", view);
    addHDArchive("arch\\views.kpak");
    KRAMFileInfo info;
    ASSERT_TRUE(hdArchiveList.findFile("\\view.bin", info, nullptr));

    // The leading dot is dropped for the archive lookup: .\view.bin finds the member \view.bin.
    BaseFile f(".\\view.bin", FM_READ, 1);
    EXPECT_EQ(1u, f.subfile);
    EXPECT_EQ(0, f.tell());
    // tell counts from the member's first byte, while the stream beneath stands at the member's
    // offset in the archive.
    EXPECT_EQ(info.offset, (int)ftell(f.stream));
    EXPECT_EQ(100, f.size());
    char c = 0;
    f.seek(0, SM_END);
    EXPECT_EQ(100, f.tell());
    // In a member, SM_END takes a distance back from the end: 100 - 10 = 90.
    f.seek(10, SM_END);
    EXPECT_EQ(90, f.tell());
    f.read(c);
    EXPECT_EQ(view[90], c);
    f.seek(5, SM_START);
    f.seek(3, SM_CURRENT);
    EXPECT_EQ(8, f.tell());
    f.seek(50, (SeekMode)7);  // unknown origin: position unchanged
    EXPECT_EQ(8, f.tell());
    char four[4];
    // The third argument is an offset from the start, and the position moves along with it: 10 + 4
    // = 14.
    f.read(four, 4, 10);
    EXPECT_EQ(view.substr(10, 4), std::string(four, 4));
    EXPECT_EQ(14, f.tell());

    std::string all(100, 0);
    f.read(&all[0], 100, 0);
    EXPECT_EQ(view, all);
    EXPECT_EQ(0, f.eof());
    // Reading exactly to the end does not set eof; the next read does. More archive bytes follow
    // this member, so the end must come from the member's size and not from the stream.
    f.read(c);
    EXPECT_EQ(1, f.eof());

    BaseFile p("\\plain.bin", FM_READ, 1);
    EXPECT_EQ(0u, p.subfile);
    // A plain file takes a signed offset from the end, so the same position 90 needs -10 here.
    p.seek(-10, SM_END);
    EXPECT_EQ(90, p.tell());
    p.seek(0, SM_START);
    p.read(&all[0], 100);
    EXPECT_EQ(0, p.eof());
    p.read(c);
    EXPECT_EQ(1, p.eof());

    // The last member ends with the archive file: reading past it is
    // still seen as the end, and reading a line there comes to an end.
    BaseFile t("\\tail.txt", FM_READ, 1);
    char line[16];
    // The fill shows how far readLine wrote: three characters and then an untouched '#', with no
    // terminator.
    memset(line, '#', sizeof line);
    t.readLine(line, sizeof line);
    EXPECT_EQ("1.2#", std::string(line, 4));
    EXPECT_EQ(1, t.eof());
}

TEST_F(Files, TheCipherRestartsAtEveryMembersFirstByte)
{
    std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string image = kpakImage({{"\\first", alphabet}, {"\\two", alphabet}}, cipherKey);
    writeFile("arch/enc.kpak", image);
    addHDArchive("arch\\enc.kpak");
    KRAMFileInfo info;
    int encrypted = 0;
    ASSERT_TRUE(hdArchiveList.findFile("\\two", info, &encrypted));
    EXPECT_EQ(1, encrypted);
    // If the offset were a multiple of the key length, a key that ran on from the archive's start
    // would give the same bytes as one that restarts, and the test would prove nothing.
    EXPECT_NE(0, info.offset % (int)strlen(cipherKey));  // not aligned by chance
    EXPECT_EQ(xored(alphabet), image.substr(info.offset, info.size));

    EXPECT_EQ(alphabet, openAndRead("\\first"));
    BaseFile two("\\two", FM_READ, 1);
    EXPECT_STREQ(cipherKey, two.cryptKey);
    char part[5];
    // Starting in the middle must also start in the middle of the key: offset 7 is the letter H,
    // deciphered with the key position for 7.
    two.read(part, 5, 7);
    EXPECT_EQ("HIJKL", std::string(part, 5));
    EXPECT_EQ(alphabet, readAll(two));

    int size = 0;
    char* loaded = loadFile("\\two", 1, &size, 1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(alphabet, std::string(loaded, size));
    delete[] loaded;
}

TEST_F(Files, PositionsWhileDeciphering)
{
    writeFile("arch/lines.kpak", kpakImage({{"\\pad", "pad"}, {"\\lines.txt", "one\ntwo\nthree"}}, cipherKey));
    addHDArchive("arch\\lines.kpak");
    BaseFile f("\\lines.txt", FM_READ, 1);
    // tell must count delivered bytes only: 4, 8, then 13. The last line has no newline, so
    // readLine runs into the end and eof becomes 1.
    struct Step {
        const char* line;
        int tell;
        int eof;
    } steps[] = {{"one\n", 4, 0}, {"two\n", 8, 0}, {"three", 13, 1}};
    for (const Step& s : steps) {
        char buf[16];
        memset(buf, 0, sizeof buf);
        // The buffer is zeroed and one byte is held back because readLine adds no terminator,
        // which EXPECT_STREQ needs.
        f.readLine(buf, sizeof buf - 1);
        EXPECT_STREQ(s.line, buf);
        EXPECT_EQ(s.tell, f.tell()) << s.line;
        EXPECT_EQ(s.eof, f.eof()) << s.line;
    }
    char c = 0;
    f.seek(2, SM_START);
    f.read(c);
    EXPECT_EQ('e', c);
    EXPECT_EQ(3, f.tell());
    // The end distance also sets the key position: 13 - 3 = 10, and with "three" starting at 8
    // that is the r. One byte later tell gives 11.
    f.seek(3, SM_END);
    f.read(c);
    EXPECT_EQ('r', c);
    EXPECT_EQ(11, f.tell());

    // A short read at the end of an enciphered plain file.
    BaseFile w;
    // The key is set before open, so already the first write is enciphered.
    w.setCryptKey(cipherKey);
    w.open("\\short.bin", FM_CREATE, 1);
    w.write("12345", 5);
    EXPECT_EQ(5, w.tell());
    char ten[10] = "#########";
    // Ten bytes are asked for at offset 2 of 5, so only three arrive. The rest of the buffer must
    // keep its '#': deciphering may touch only the bytes really read.
    w.read(ten, 10, 2);
    EXPECT_EQ("345######", std::string(ten, 9));
    EXPECT_EQ(5, w.tell());
    EXPECT_EQ(1, w.eof());
}

// In a plain file the key position is the file position modulo the key length, whoever wrote the
// bytes and in however many calls.
TEST_F(Files, CipherOnPlainFilesFollowsTheFilePosition)
{
    std::string data = pattern(10000, 5);  // more than one 4096-byte chunk
    {
        BaseFile w;
        w.setCryptKey(cipherKey);
        w.open("\\secret.bin", FM_CREATE, 1);
        w.write(data.data(), 3000);
        // The second write continues the key at position 3000, so the file equals one unbroken run
        // of xored over all 10000 bytes.
        w.write(data.data() + 3000, 7000);
    }
    EXPECT_EQ(xored(data), readFile("hd/secret.bin"));
    BaseFile r;
    r.setCryptKey(cipherKey);
    r.open("\\secret.bin", FM_READ, 1);
    EXPECT_EQ(data, readAll(r));
    BaseFile later;
    later.setCryptKey(cipherKey);
    later.open("\\secret.bin", FM_READ, 1);
    std::string part(100, 0);
    // The first read of a fresh object starts at offset 5, so the key position cannot come from
    // bytes read before.
    later.read(&part[0], 100, 5);
    EXPECT_EQ(data.substr(5, 100), part);

    // The key survives close; an empty key switches the cipher off.
    later.close();
    later.open("\\secret.bin", FM_READ, 1);
    EXPECT_EQ(data, readAll(later));
    // The file stays open; from here on its raw, enciphered bytes are returned.
    later.setCryptKey("");
    EXPECT_EQ(nullptr, later.cryptKey);
    EXPECT_EQ(0u, later.cryptKeyLen);
    EXPECT_EQ(xored(data), readAll(later));
}

TEST_F(Files, ReadAfterWriteOnOneStream)
{
    BaseFile f("\\rw.bin", FM_CREATE, 1);
    f.write("abcdef", 6);
    f.seek(0, SM_START);
    char two[2];
    f.read(two, 2);
    // A C stream needs a positioning call between reading and writing, so write must make it
    // itself. XY goes to offsets 2 and 3, right after the bytes just read, and the next read goes
    // on at 4 with "ef".
    f.write("XY", 2);  // changes direction without a seek of the caller
    f.read(two, 2);
    EXPECT_EQ("ef", std::string(two, 2));
    f.close();
    EXPECT_EQ("abXYef", readFile("hd/rw.bin"));
}

// readLine keeps the line end, including \r, and stores at most len characters. It moves past the
// whole line even when it stores less: "abcdef\n" with len 3 stores "abc" and leaves the position
// at 7.
TEST_F(Files, ReadLine)
{
    struct Case {
        const char* content;
        int len;
        const char* stored;
        int position;
    } cases[] = {
        {"1.2", 80, "1.2", 3},
        {"1.2\r\nnext", 80, "1.2\r\n", 5},
        {"abcdef\nx", 3, "abc", 7},  // the rest of the line is consumed and dropped
        {"\n", 80, "\n", 1},
        {"", 80, "", 0},
    };
    for (const Case& c : cases) {
        writeFile("hd/line.txt", c.content);
        BaseFile f("\\line.txt", FM_READ, 1);
        char buf[100];
        memset(buf, '#', sizeof buf);
        f.readLine(buf, c.len);
        size_t n = strlen(c.stored);
        EXPECT_EQ(c.stored, std::string(buf, n)) << c.content;
        EXPECT_EQ('#', buf[n]) << c.content;  // no terminator, nothing more
        EXPECT_EQ(c.position, f.tell()) << c.content;
    }
}

TEST_F(Files, LoadAndSave)
{
    testing::internal::CaptureStdout();
    // With 1 as second argument a missing file gives null and prints nothing; with 0, below, it
    // throws and prints the message.
    EXPECT_EQ(nullptr, loadFile("\\missing.cfg", 1, nullptr, 0));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    try {
        loadFile("\\missing.cfg", 0, nullptr, 0);
        ADD_FAILURE() << "loaded";
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        EXPECT_STREQ("\\missing.cfg", e.getFilename());
    }
    EXPECT_EQ("unable to open: \\missing.cfg\n", testing::internal::GetCapturedStdout());

    writeFile("hd/empty.cfg", "");
    // Any value other than 0, to show that the size is written for an empty file too.
    int size = 7;
    char* empty = loadFile("\\empty.cfg", 1, &size, 0);
    // An empty file still gives a buffer that the caller must delete, so null means only that the
    // file was not found.
    EXPECT_NE(nullptr, empty);
    EXPECT_EQ(0, size);
    delete[] empty;

    writeFile("hd/s.txt", "0123456789");
    // saveFile overwrites from the start of an existing file: "abc" replaces "012" and the other
    // seven bytes remain.
    saveFile("\\s.txt", "abc", 3);
    EXPECT_EQ("abc3456789", readFile("hd/s.txt"));  // not truncated
    remove("hd/fresh.txt");
    saveFile("\\fresh.txt", "new", 3);
    // The last argument asks for one byte beyond the content; size does not count it, so it is the
    // index of that byte.
    char* fresh = loadFile("\\fresh.txt", 1, &size, 1);
    ASSERT_NE(nullptr, fresh);
    fresh[size] = 0;  // the extra byte is there to be written
    EXPECT_STREQ("new", fresh);
    delete[] fresh;
}

TEST_F(Files, CopyFrom)
{
    std::string data = pattern(10000, 11);
    writeFile("hd/src.bin", data);
    BaseFile src("\\src.bin", FM_READ, 1);
    // A position away from both the start and the copied range, to show below that copyFrom puts
    // the source back where it was.
    src.seek(17, SM_START);
    {
        BaseFile dst("\\part.bin", FM_CREATE, 1);
        dst.write("<", 1);
        // Copies 5000 bytes from source offset 100 to the current position of dst, which ends up
        // behind them; the two brackets show both.
        dst.copyFrom(src, 100, 5000);
        dst.write(">", 1);
    }
    EXPECT_EQ(17, src.tell());
    EXPECT_EQ("<" + data.substr(100, 5000) + ">", readFile("hd/part.bin"));
    {
        BaseFile dst("\\rest.bin", FM_CREATE, 1);
        // A length of 0 means everything from the offset on, here the last 1000 bytes.
        dst.copyFrom(src, 9000, 0);
    }
    EXPECT_EQ(data.substr(9000), readFile("hd/rest.bin"));

    // From an enciphered member: the copy is deciphered.
    writeFile("arch/copy.kpak", kpakImage({{"\\m", data}}, cipherKey));
    addHDArchive("arch\\copy.kpak");
    BaseFile member("\\m", FM_READ, 1);
    {
        BaseFile dst("\\fromMember.bin", FM_CREATE, 1);
        dst.copyFrom(member, 0, 0);
    }
    EXPECT_EQ(data, readFile("hd/fromMember.bin"));
}

TEST_F(Files, RootsAndRegistration)
{
    BoxRecorder boxes;
    // 255 characters and the terminator just fit the root buffer, so this is accepted without a
    // box; one character more brings a box and is cut.
    std::string longest(255, 'r');
    SetHDBasePath(longest.c_str());
    EXPECT_EQ(longest, GetHDBasePath());
    EXPECT_EQ(0u, boxes.count());
    std::string tooLong(256, 'q');
    SetCDBasePath(tooLong.c_str());
    EXPECT_EQ(1u, boxes.count());
    EXPECT_EQ(tooLong.substr(0, 255), GetCDBasePath());  // cut, never past the buffer

    // Both roots empty: the current directory.
    SetHDBasePath("");
    SetCDBasePath("");
    writeFile("setup.cfg", "x=1\n");
    EXPECT_EQ(1, FileExists("setup.cfg"));
    EXPECT_STREQ(".\\setup.cfg", ResolveFilename("setup.cfg", nullptr));

    writeFile("arch/reg.kpak", kpakImage({{"\\r", "r"}}));
    addHDArchive("arch\\reg.kpak");
    // The same archive in other letter case is not added twice, and the missing one is skipped,
    // which leaves one entry.
    addHDArchive("ARCH\\REG.KPAK");
    addHDArchive("arch\\no-such.kpak");
    int n = 0;
    // The list's head is an entry of its own without an archive, so counting starts behind it.
    for (ArchiveInfo* a = hdArchiveList.head.next; a; a = a->next) n++;
    EXPECT_EQ(1, n);
    EXPECT_EQ(nullptr, cdArchiveList.head.next);
}

TEST_F(Files, AMemberWhoseArchiveVanishedCannotBeOpened)
{
    writeFile("arch/gone.kpak", kpakImage({{"\\g.txt", "g"}}));
    addHDArchive("arch\\gone.kpak");
    // The member is still found, because the list keeps what it learned at registration; only
    // opening the archive then fails. The exception therefore names the archive and not the
    // member, and no message is printed.
    remove("arch/gone.kpak");
    testing::internal::CaptureStdout();
    try {
        BaseFile f("\\g.txt", FM_READ, 1);
        ADD_FAILURE() << "opened";
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        EXPECT_STREQ("arch\\gone.kpak", e.getFilename());
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(Files, ReadOnlyKillAndExceptionNames)
{
    fourPlaces();
    BoxRecorder boxes;
    writeFile("hd/ro.txt", "ro");
    EXPECT_EQ(0, isReadOnly("\\ro.txt"));
    _chmod("hd/ro.txt", _S_IREAD);
    EXPECT_EQ(1, isReadOnly("\\ro.txt"));
    // Takes the real path, not a name below the root. It also lets the next run write ro.txt
    // again.
    setReadWrite("hd\\ro.txt");
    EXPECT_EQ(0, isReadOnly("\\ro.txt"));
    EXPECT_EQ(1, isReadOnly("\\b.txt"));  // archive member
    EXPECT_EQ(0u, boxes.count());
    // A missing file also gives 0, with a message box to tell it from a writable one.
    EXPECT_EQ(0, isReadOnly("\\none.txt"));
    EXPECT_EQ(1u, boxes.count());

    writeFile("hd/k.txt", "k");
    writeFile("cd/k.txt", "k");
    KillFile("\\k.txt");
    EXPECT_EQ("<missing>", readFile("hd/k.txt"));
    EXPECT_EQ("k", readFile("cd/k.txt"));  // the CD root is never touched
    // A name found only in an archive leaves the member as it was.
    KillFile("\\b.txt");
    EXPECT_EQ("HDA-b", openAndRead("\\b.txt"));

    EXPECT_STREQ("(null)", EX_UNABLE_TO_OPEN_FILE(nullptr).getFilename());
    EXPECT_STREQ("", EX_UNABLE_TO_OPEN_FILE().getFilename());
    EXPECT_EQ(std::string(255, 'n'), EX_UNABLE_TO_OPEN_FILE(std::string(400, 'n').c_str()).getFilename());
}

TEST_F(Files, SearchHandlesOverTheRegisteredArchives)
{
    writeFile("arch/h1.kpak", kpakImage({{"\\d\\a.cfg", ""}, {"\\d\\b.txt", ""}}));
    writeFile("arch/h2.kpak", kpakImage({{"\\d\\c.cfg", ""}}));
    writeFile("arch/c1.kpak", kpakImage({{"\\d\\z.cfg", ""}}));
    addHDArchive("arch\\h1.kpak");
    addHDArchive("arch\\h2.kpak");
    addCDArchive("arch\\c1.kpak");

    std::string names;
    // The pattern ignores letter case, and the search runs on from h1 into h2 while skipping
    // b.txt.
    void* h = archFindFirstHD("\\d\\*.CFG");
    ASSERT_NE(nullptr, h);
    // The handle already stands on the first match, so the name is taken before the first
    // archFindNext.
    do names += std::string(archFindGetName(h)) + " ";
    while (archFindNext(h));
    // Asking again after the end is allowed and gives 0 again; the handle still has to be closed.
    EXPECT_EQ(0, archFindNext(h));
    archFindClose(h);
    EXPECT_EQ("\\d\\a.cfg \\d\\c.cfg ", names);

    // The star also matches backslashes, so a pattern without a directory finds \d\z.cfg. The
    // hard-disk archives are not searched: there is no second match.
    h = archFindFirstCD("*.cfg");
    ASSERT_NE(nullptr, h);
    EXPECT_STREQ("\\d\\z.cfg", archFindGetName(h));
    EXPECT_EQ(0, archFindNext(h));
    archFindClose(h);

    // No match gives null instead of an empty handle; the other calls accept null, so a caller may
    // close without a check.
    EXPECT_EQ(nullptr, archFindFirstHD("*.exe"));
    EXPECT_EQ(nullptr, archFindGetName(nullptr));
    EXPECT_EQ(0, archFindNext(nullptr));
    archFindClose(nullptr);
}

}  // namespace
