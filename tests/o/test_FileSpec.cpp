/*
 * Pins how FileSpec joins path components, takes paths apart again and walks wildcard matches on
 * disk. The build tests feed kind and text pairs to makeFileSpec and check the joined path, the
 * rejected orders and the exact length limits. Its results live in a shared ring of static work
 * buffers, so a pointer from one call is good only until the ring comes round to it. The search
 * tests share a small directory tree made once for their fixture, and use a FileSpec as a cursor:
 * setting a pattern does the first search, isFound tells whether there is a current match, and
 * findNext moves on.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string.h>
#include <string>
#include <time.h>
#include <vector>
#include "o/FileSpec.h"

namespace {

// One argument pair for makeFileSpec: the kind says how the text is joined. The text may be null,
// as in the padding that build adds.
struct Pair { int kind; const char* text; };

// Up to four components; a kind of 0 ends the list early.
std::string build(std::vector<Pair> parts)
{
    // Pads the list with kind 0 so that the fixed call below has four pairs to read. An empty list
    // therefore starts with the terminator and yields an empty path. A fifth component would be
    // dropped by the resize without notice.
    parts.resize(4, Pair{0, nullptr});
    // The return type copies the text out of the work buffer, so the result outlives later calls
    // that reuse it.
    return makeFileSpec(parts[0].kind, parts[0].text, parts[1].kind, parts[1].text,
                        parts[2].kind, parts[2].text, parts[3].kind, parts[3].text, 0);
}

TEST(FileSpecHelpers, InPlaceStringHelpers)
{
    // The slash, dot and extension rows show the limits of each helper: text made up of slashes or
    // dots alone keeps one of them, a dot in a directory part is no extension, and neither is the
    // dot that starts a name such as .profile.
    struct Case { char* (*fn)(char*); const char* in; const char* out; };
    const Case cases[] = {
        {flipSlashes, "a\\b/c", "a/b\\c"},
        {stripLeadingSlashes, "\\\\a\\", "a\\"},
        {stripTrailingSlashes, "a\\\\", "a"},
        {stripTrailingSlashes, "\\", "\\"},
        {stripTrailingSlashes, "\\\\\\", "\\"},
        {stripLeadingDots, "..a.", "a."},
        {stripTrailingDots, "a..", "a"},
        {stripTrailingDots, "...", "."},
        {stripLastExt, "a.tar.gz", "a.tar"},
        {stripLastExt, "d.x\\file", "d.x\\file"},
        {stripLastExt, "c:name", "c:name"},
        {stripLastExt, ".profile", ".profile"},
        {stripAllExt, "a.tar.gz", "a"},
        {stripAllExt, "d.x\\f.a.b", "d.x\\f"},
        {stripAllExt, "", ""},
    };
    for (const Case& c : cases) {
        // The helpers write into their argument, so each literal is first copied to a writable
        // buffer. The check reads the returned pointer, which is the one callers should go on
        // with.
        char buf[64];
        strcpy(buf, c.in);
        char* r = c.fn(buf);
        EXPECT_STREQ(r, c.out) << c.in;
    }
    char s[] = "a/b\\c";
    // Unlike flipSlashes, which swaps both kinds, this one turns forward slashes into backslashes
    // and leaves existing backslashes alone. The buffer itself is checked here, not a return
    // value.
    convertSlashes(s);
    EXPECT_STREQ(s, "a\\b\\c");
}

TEST(FileSpecBuild, ComponentsMakePaths)
{
    // Separators at a joint collapse to one: "C:/Games/" and "/Aerovale" give C:\Games\Aerovale\.
    // A path with neither drive nor root gets ".\" in front, a leading slash on the first
    // directory is kept as the root, and slashes around a file name are dropped. Without a file
    // the path ends in a backslash.
    struct Case { std::vector<Pair> parts; const char* path; };
    const Case cases[] = {
        {{{FS_DIR, "d"}, {FS_FILE, "analysis"}, {FS_EXT, "txt"}}, ".\\d\\analysis.txt"},
        {{{FS_DIR, "C:\\Games\\"}, {FS_DIR, "\\Aerovale"}, {FS_FILE, "setup.cfg"}},
         "C:\\Games\\Aerovale\\setup.cfg"},
        {{{FS_DIR, "C:/Games/"}, {FS_DIR, "/Aerovale"}, {FS_FILE, "setup.cfg"}},
         "C:\\Games\\Aerovale\\setup.cfg"},
        {{{FS_DRIVE, "C"}, {FS_DIR, "Games"}}, "C:\\Games\\"},
        {{{FS_DRIVE, "C:"}, {FS_DIR, "Games"}, {FS_FILE, "x"}}, "C:\\Games\\x"},
        {{{FS_DRIVE, "\\\\server\\"}, {FS_DIR, "share"}}, "\\\\server\\share\\"},
        {{{FS_FILE, "readme.txt"}}, ".\\readme.txt"},
        {{{FS_FILE, "\\\\readme.txt\\"}}, ".\\readme.txt"},
        {{{FS_DIR, "c:\\x"}, {FS_DIR, ".."}}, "c:\\x\\..\\"},
        {{{FS_DIR, "\\root"}, {FS_DIR, "\\\\sub\\\\"}}, "\\root\\sub\\"},
        {{{FS_DIR, ""}, {FS_FILE, "*.kpak"}}, ".\\*.kpak"},
        {{{FS_FILE, "demo"}, {FS_EXT, ".cfg"}}, ".\\demo.cfg"},
        {{{FS_FILE, "a"}, {FS_EXT, "tar"}, {FS_EXT, ".gz."}}, ".\\a.tar.gz"},
        {{{FS_FILE, "a."}, {FS_EXT, "x"}}, ".\\a.x"},
        {{{FS_DIR, "d"}, {FS_FILE, nullptr}}, ".\\d\\"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.parts), c.path) << c.path;
}

TEST(FileSpecBuild, WrongOrdersThrow)
{
    // The accepted order is drive, directories, file, extensions. Directories and extensions may
    // repeat, a drive or file may not, and an extension needs a file before it. Unknown kinds
    // throw as well, whether they come first or later.
    const std::vector<Pair> cases[] = {
        {{FS_FILE, "f"}, {FS_DIR, "d"}},
        {{FS_FILE, "f"}, {FS_EXT, "e"}, {FS_DIR, "d"}},
        {{FS_FILE, "f"}, {FS_FILE, "g"}},
        {{FS_DIR, "d"}, {FS_DRIVE, "C"}},
        {{FS_DRIVE, "C"}, {FS_DRIVE, "D"}},
        {{FS_DIR, "d"}, {FS_EXT, "e"}},
        {{FS_EXT, "e"}},
        {{-5, "x"}},
        {{FS_DIR, "d"}, {7, "x"}},
    };
    for (const auto& c : cases) EXPECT_THROW(build(c), EX_FILESPEC);
}

TEST(FileSpecBuild, PathsThatDoNotFitAreEmptyNeverCut)
{
    // Mark every work buffer, so that a write past the result shows.
    memset(FileSpec::workBuffers, 'Z', sizeof FileSpec::workBuffers);
    std::string longDir(300, 'd'), huge(5000, 'f');
    char* r = makeFileSpec(FS_DIR, longDir.c_str(), FS_FILE, huge.c_str(), FS_EXT, huge.c_str(), 0);
    EXPECT_STREQ(r, "");
    // workBuffer is the index of the buffer handed out last, so this is the slot the following
    // request would take. Its 'Z' shows that the oversized build neither ran on into it nor used
    // it up.
    int next = (FileSpec::workBuffer + 1) % FS_WORK_BUFFERS;
    EXPECT_EQ(FileSpec::workBuffers[next][0], 'Z');

    // The limit is exact: 255 characters are a path, 256 are none; a
    // component of 259 characters is taken, one of 260 is not.
    struct Case {
        // With dir200, 200 characters, one separator and 54 more make 255. If the directory
        // already ends in a separator, 201 and 54 make the same 255. In the row with 258 'b's the
        // component is 259 long and accepted, but the closing backslash takes the path to 260. The
        // "..\" row gives 5 + 3 + 240 = 248.
        std::string dir, file;
        size_t length;  // of the result, 0 for none
    };
    const std::string dir200 = "C:\\" + std::string(197, 'a');  // 200 characters
    const Case cases[] = {
        {dir200, std::string(54, 'f'), 255},         // C:\aaa...\ and 54 more
        {dir200, std::string(55, 'f'), 0},           // one more
        {dir200 + "\\", std::string(54, 'f'), 255},  // the separator is not counted twice
        {"\\" + std::string(258, 'b'), "", 0},       // the component fits, the path does not
        {"C:\\x", std::string(260, 'f'), 0},         // a component too long
        {"C:\\x", "..\\" + std::string(240, 'f'), 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.size());
        // An empty file text stands for a call without any file component, so that the row tests
        // the directory alone.
        char* p = c.file.empty() ? makeFileSpec(FS_DIR, c.dir.c_str(), 0)
                                 : makeFileSpec(FS_DIR, c.dir.c_str(), FS_FILE, c.file.c_str(), 0);
        EXPECT_EQ(strlen(p), c.length);
    }
    // A component is not taken in part: 250 separators and a name are 261
    // characters, whose tail would be another name.
    std::string sub = std::string(250, '\\') + "abcdefghijk";
    EXPECT_STREQ(makeFileSpec(FS_DRIVE, "C", FS_DIR, "x", FS_DIR, sub.c_str(), 0), "");
    // Skipping two separators leaves 248 + 11 = 259 characters, which is just accepted. The
    // surplus separators then collapse, so the component's length is judged before it is cleaned
    // up.
    EXPECT_STREQ(makeFileSpec(FS_DRIVE, "C", FS_DIR, "x", FS_DIR, sub.c_str() + 2, 0), "C:\\x\\abcdefghijk\\");

    // A FileSpec that does not fit holds no path and finds nothing; every
    // part taken from it is empty.
    FileSpec fs(huge.c_str());
    EXPECT_STREQ(fs.path, "");
    EXPECT_EQ(fs.isFound(), 0);
    EXPECT_STREQ(fs.get(1), "");
    EXPECT_STREQ(fs.getFile(1), "");
    EXPECT_EQ(fs.findNext(), 0);
    // 253 characters with the ".\" before them fit exactly.
    FileSpec edge(std::string(253, 'e').c_str());
    EXPECT_EQ(strlen(edge.path), 255u);
    // No such file exists: a path without wildcards counts as found without proof that it is on
    // disk.
    EXPECT_EQ(edge.isFound(), 1);
    FileSpec over(std::string(254, 'e').c_str());
    EXPECT_STREQ(over.path, "");
    std::string deep;
    for (int i = 0; i < 85; i++) deep += "\\ab";
    FileSpec d(deep.c_str());
    // The 85 pieces of three characters make 255. The last "ab" is the file name, so the directory
    // part is two shorter and holds 84 directories. An index beyond them gives an empty string.
    EXPECT_EQ(strlen(d.getDir(-1)), 255u - 2);
    EXPECT_STREQ(d.getDir(3), "\\ab\\");
    EXPECT_STREQ(d.getDir(200), "");
}

TEST(FileSpecPool, TenResultsStayIntactTheEleventhReusesTheFirst)
{
    char* results[11];
    char expect[11][8];
    for (int i = 0; i < 11; i++) {
        sprintf(expect[i], "f%d", i);
        results[i] = makeFileSpec(FS_DRIVE, expect[i], 0);
    }
    // Starts at 1 because the eleventh request has already overwritten the first result. Requests
    // 1 to 10 must still hold their text and lie in ten different buffers.
    for (int i = 1; i < 11; i++) {
        EXPECT_EQ(std::string(results[i]), std::string(expect[i]) + ":");
        for (int j = 1; j < i; j++) EXPECT_NE(results[i], results[j]);
    }
    EXPECT_EQ(results[10], results[0]);
    EXPECT_STREQ(results[0], "f10:");

    // The index advances by one modulo ten and the buffer comes back zeroed.
    int before = FileSpec::workBuffer;
    char* b = FileSpec::getNextWorkBuffer();
    EXPECT_EQ(FileSpec::workBuffer, (before + 1) % 10);
    // The index is advanced first and then used, so it names the buffer just returned rather than
    // the next free one.
    EXPECT_EQ(b, FileSpec::workBuffers[FileSpec::workBuffer]);
    for (int i = 0; i < FS_WORK_BUFFER_SIZE; i++) ASSERT_EQ(b[i], 0);
}

TEST(FileSpecParts, PlainPathsAreTakenApart)
{
    // Expected answers by getter: whole and rel are get(1) and get(0), where rel loses a leading
    // ".\" but keeps "..\". dir is the full directory part, and dir0 to dir2 are single
    // directories, empty past the last. file and name are getFile(1) and getFile(0), and ext
    // includes its dot. A server name such as \\server takes the place of the drive. For .profile
    // both name and ext are the whole text, although stripLastExt leaves such a name alone.
    struct Case {
        const char* text;
        const char* whole; const char* rel;
        const char* drive; const char* dir;
        const char* dir0; const char* dir1; const char* dir2;
        const char* file; const char* name; const char* ext;
    };
    const Case cases[] = {
        {"C:\\Games\\Aerovale\\x.dat", "C:\\Games\\Aerovale\\x.dat", "C:\\Games\\Aerovale\\x.dat",
         "C:", "\\Games\\Aerovale\\", "\\Games\\", "\\Aerovale\\", "", "x.dat", "x", ".dat"},
        {"setup.cfg", ".\\setup.cfg", "setup.cfg", "", ".\\", "\\", "", "", "setup.cfg", "setup", ".cfg"},
        {"d/f", ".\\d\\f", "d\\f", "", ".\\d\\", ".\\", "\\d\\", "", "f", "f", ""},
        {"/top/f", "\\top\\f", "\\top\\f", "", "\\top\\", "\\top\\", "", "", "f", "f", ""},
        {".\\d\\f", ".\\d\\f", "d\\f", "", ".\\d\\", ".\\", "\\d\\", "", "f", "f", ""},
        {"..\\d\\f", "..\\d\\f", "..\\d\\f", "", "..\\d\\", "..\\", "\\d\\", "", "f", "f", ""},
        {"C:\\x.dat", "C:\\x.dat", "C:\\x.dat", "C:", "\\", "\\", "", "", "x.dat", "x", ".dat"},
        {"\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt",
         "\\\\server", "\\share\\", "\\share\\", "", "", "f.txt", "f", ".txt"},
        {"\\\\server", "\\\\server", "\\\\server", "\\\\server", "", "", "", "", "server", "server", ""},
        {".\\.profile", ".\\.profile", ".profile", "", ".\\", "\\", "", "", ".profile", ".profile", ".profile"},
        {"C:name.a.b", "C:name.a.b", "C:name.a.b", "C:", "", "", "", "", "name.a.b", "name.a", ".b"},
        {"d.x\\file", "d.x\\file", "d.x\\file", "", "\\", "\\", "", "", "file", "file", ""},
    };
    for (const Case& c : cases) {
        FileSpec fs(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fs.isFound(), 1);
        EXPECT_STREQ(fs.get(1), c.whole);
        EXPECT_STREQ(fs.get(0), c.rel);
        EXPECT_STREQ(fs.getDrive(), c.drive);
        EXPECT_STREQ(fs.getDir(-1), c.dir);
        EXPECT_STREQ(fs.getDir(0), c.dir0);
        EXPECT_STREQ(fs.getDir(1), c.dir1);
        EXPECT_STREQ(fs.getDir(2), c.dir2);
        EXPECT_STREQ(fs.getFile(1), c.file);
        EXPECT_STREQ(fs.getFile(0), c.name);
        EXPECT_STREQ(fs.getExt(), c.ext);
    }
}

TEST(FileSpecParts, StripExtOnPath)
{
    FileSpec fs("C:\\a.b\\f.tar.gz");
    // stripExt changes the stored path, hence the new set before the second call. An argument of 0
    // removes the last extension, 1 removes all of them, and the dot in the directory a.b survives
    // both.
    fs.stripExt(0);
    EXPECT_STREQ(fs.get(1), "C:\\a.b\\f.tar");
    fs.set("C:\\a.b\\f.tar.gz");
    fs.stripExt(1);
    EXPECT_STREQ(fs.get(1), "C:\\a.b\\f");
}

// A small tree in the test's working folder.
class FileSpecSearch : public ::testing::Test {
protected:
    static void touch(const char* name)
    {
        FILE* f = fopen(name, "wb");
        // A failed assertion leaves only this helper, so the set-up carries on with the remaining
        // files.
        ASSERT_NE(f, nullptr) << name;
        fputs("x", f);
        fclose(f);
    }
    // Runs once before the first test of the fixture. Results of CreateDirectoryA are ignored, so
    // a tree left by an earlier run does no harm, and touch rewrites its files. The directory
    // sub.kpak has a name that fits the archive pattern, to show that matches include directories.
    static void SetUpTestSuite()
    {
        CreateDirectoryA("tree", NULL);
        CreateDirectoryA("tree\\sub.kpak", NULL);
        CreateDirectoryA("tree\\other", NULL);
        touch("tree\\a.kpak");
        touch("tree\\b.kpak");
        touch("tree\\c.txt");
        touch("tree\\other\\d.kpak");
        touch("here.fsx");
    }
    // Collects every match of a pattern, as full paths or as bare names. The constructor has
    // already found the first match, so each one is read before findNext replaces it. The order of
    // matches depends on the file system, hence the sort.
    static std::vector<std::string> walk(const char* pattern, int whole)
    {
        std::vector<std::string> out;
        FileSpec fs(pattern);
        while (fs.isFound()) {
            out.push_back(whole ? fs.get(1) : fs.getFile(1));
            fs.findNext();
        }
        // No further match once the end is reached.
        EXPECT_EQ(fs.findNext(), 0);
        EXPECT_EQ(fs.isFound(), 0);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(FileSpecSearch, PatternsEnumerateMatches)
{
    typedef std::vector<std::string> V;
    EXPECT_EQ(walk("tree\\*.kpak", 1), (V{"tree\\a.kpak", "tree\\b.kpak", "tree\\sub.kpak"}));
    EXPECT_EQ(walk("tree/*.kpak", 1), (V{"tree\\a.kpak", "tree\\b.kpak", "tree\\sub.kpak"}));
    EXPECT_EQ(walk("tree\\?.txt", 1), (V{"tree\\c.txt"}));
    // The entries "." and ".." are reported like any others, so a caller that walks a directory
    // must skip them itself.
    EXPECT_EQ(walk("tree\\*", 0), (V{".", "..", "a.kpak", "b.kpak", "c.txt", "other", "sub.kpak"}));
    EXPECT_EQ(walk("tree\\other\\*.kpak", 1), (V{"tree\\other\\d.kpak"}));
    // A match in the current directory has no directory part.
    EXPECT_EQ(walk("*.fsx", 1), (V{"here.fsx"}));
    EXPECT_EQ(walk("*.fsx", 0), (V{"here.fsx"}));
    EXPECT_EQ(walk("tree\\*.none", 1), V{});
    EXPECT_EQ(walk("nowhere\\*", 1), V{});
}

TEST_F(FileSpecSearch, FailedAndRestartedSearches)
{
    FileSpec fs("tree\\*.none");
    EXPECT_EQ(fs.isFound(), 0);
    EXPECT_STREQ(fs.get(1), "");
    EXPECT_STREQ(fs.get(0), "");
    EXPECT_STREQ(fs.getDir(-1), "");
    EXPECT_EQ(fs.findNext(), 0);

    // A new pattern on the same object closes the old search first; a plain
    // path after a search is found and ends the search.
    fs.set("tree\\*.txt");
    ASSERT_EQ(fs.isFound(), 1);
    EXPECT_STREQ(fs.get(1), "tree\\c.txt");
    fs.set("tree\\*.kpak");
    ASSERT_EQ(fs.isFound(), 1);
    // Which of the three matches comes first is up to the file system, so only the directory
    // prefix is compared.
    EXPECT_EQ(std::string(fs.get(1)).substr(0, 5), "tree\\");
    fs.set("tree\\c.txt");
    EXPECT_EQ(fs.isFound(), 1);
    // A zero handle means that no search is open, and findNext then has nothing to continue.
    EXPECT_EQ(fs.findHandle, (HANDLE)0);
    EXPECT_EQ(fs.findNext(), 0);

    // A pattern too long for the path matches nothing, instead of searching
    // with a cut pattern.
    std::string pattern = "tree\\" + std::string(250, '*') + ".none";
    FileSpec p(pattern.c_str());
    EXPECT_EQ(p.isFound(), 0);
    EXPECT_STREQ(p.get(1), "");
    EXPECT_EQ(p.findNext(), 0);
}

TEST_F(FileSpecSearch, AMatchThatDoesNotFitHasNoPath)
{
    // "long\\" and a name of 250 characters fit (255); one of 251 does not.
    // The long match is found with an empty path, never a shorter name,
    // and the matches after it keep their directory.
    CreateDirectoryA("long", NULL);
    const std::string fits = std::string(246, 'f') + ".lng";
    const std::string over = std::string(247, 'o') + ".lng";
    touch(("long\\" + fits).c_str());
    touch(("long\\" + over).c_str());
    touch("long\\z.lng");
    std::vector<std::string> seen;
    FileSpec fs("long\\*.lng");
    // The loop has to test isFound and not the path: an empty path here is a match that did not
    // fit, and stopping at it could miss those that follow.
    while (fs.isFound()) {
        seen.push_back(fs.get(1));
        fs.findNext();
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"", "long\\" + fits, "long\\z.lng"}));
    // The files go first because RemoveDirectoryA removes only an empty directory.
    DeleteFileA(("long\\" + fits).c_str());
    DeleteFileA(("long\\" + over).c_str());
    DeleteFileA("long\\z.lng");
    RemoveDirectoryA("long");
}

TEST_F(FileSpecSearch, ModificationTime)
{
    FileSpec fs("tree\\a.kpak");
    long now = (long)time(NULL);
    long t = fs.getTime();
    // A day of slack on either side allows for clock and time zone differences, while still
    // proving that the value counts seconds on the same scale as time().
    EXPECT_GT(t, now - 24 * 3600);
    EXPECT_LT(t, now + 24 * 3600);
    FileSpec missing("tree\\missing.dat");
    // A plain path counts as found even when the file is missing, so a time of 0 is what reveals
    // its absence. A search without a match gives 0 too.
    EXPECT_EQ(missing.getTime(), 0);
    FileSpec none("tree\\*.none");
    EXPECT_EQ(none.getTime(), 0);
}

}  // namespace
