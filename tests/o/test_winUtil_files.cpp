/*
 * Runs the winUtil file helpers against real directory trees and compares the disk afterwards. A
 * test builds its own folder under workDir, mostly with makeTree, calls the helper and removes the
 * folder at the end; several first delete what an aborted run may have left. fileRecursiveDel is
 * thus both a subject of the tests and their cleanup. One test changes the current directory and
 * restores it before it ends.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/winUtil.h"
#include "tests/o/winUtilTest.h"

TEST(FileRecursiveFind, SearchesDepthFirstToTheGivenDepth)
{
    std::string base = workDir() + "\\find";
    fileRecursiveDel(base.c_str());
    makeTree(base, { "top.mark", "a\\b\\deep.mark", "a\\c\\", ".hidden\\inside.mark", "d\\.dotted" });

    // Depth counts the levels below dir: deep.mark lies in a\b, two levels down, so depth 2 finds
    // it and depth 1 does not. dest is the folder that holds the match, without a trailing
    // backslash even if dir had one.
    struct Case { std::string dir; const char* name; int depth; int found; std::string dest; };
    const Case cases[] = {
        { base, "deep.mark", 2, 1, base + "\\a\\b" },
        { base, "deep.mark", 1, 0, "" },
        { base + "\\", "deep.mark", 5, 1, base + "\\a\\b" },
        { base, "DEEP.Mark", 2, 1, base + "\\a\\b" },
        { base + "\\", "top.mark", 0, 1, base },
        { base, "b", 1, 1, base + "\\a" },              // directories match too
        { base, "inside.mark", 5, 0, "" },              // .hidden is not entered
        { base, ".hidden", 0, 1, base },                // but can itself be the match
        { base, ".dotted", 1, 1, base + "\\d" },
        { base + "\\missing", "top.mark", 2, 0, "" },
    };
    for (const Case& c : cases) {
        char dest[MAX_PATH] = "untouched";
        EXPECT_EQ(fileRecursiveFind(c.dir.c_str(), c.name, dest, sizeof dest, c.depth), c.found)
            << c.dir << " " << c.name << " " << c.depth;
        // What dest holds after a failed search is left unchecked.
        if (c.found) {
            EXPECT_EQ(std::string(dest), c.dest) << c.name;
        }
    }

    // dest is cut to its size, always terminated.
    char small[6];
    // The fill shows up in the comparison if no terminator is written; 6 bytes hold 5 characters
    // of the path.
    memset(small, '?', sizeof small);
    EXPECT_EQ(fileRecursiveFind(base.c_str(), "deep.mark", small, sizeof small, 2), 1);
    EXPECT_EQ(std::string(small), base.substr(0, 5));

    fileRecursiveDel(base.c_str());
}

TEST(FileRecursiveDel, RemovesReadOnlyFilesAndWholeTree)
{
    std::string base = workDir() + "\\del";
    makeTree(base, { "f1", "sub\\f2", "sub\\deeper\\f3", "empty\\" });
    // Windows refuses to delete a file with the read-only attribute, so the helper has to deal
    // with the attribute first.
    for (const char* ro : { "\\f1", "\\sub\\f2" })
        ASSERT_TRUE(SetFileAttributesA((base + ro).c_str(), FILE_ATTRIBUTE_READONLY));
    fileRecursiveDel(base.c_str());
    EXPECT_FALSE(exists(base));
    fileRecursiveDel(base.c_str());  // nothing there: nothing happens
    EXPECT_FALSE(exists(base));
}

TEST(FileRecursiveDel, DotNamedEntryKeepsItsDirectories)
{
    std::string base = workDir() + "\\keep";
    makeTree(base, { "a\\b\\.keep", "a\\other.txt", "a\\b\\gone.txt", "c\\f", ".dir\\inner" });
    // Names beginning with a dot are skipped, and a directory that still holds something stays:
    // .keep preserves a\b, a and the base, while c goes together with its one file.
    fileRecursiveDel(base.c_str());
    struct Case { const char* rel; bool stays; };
    const Case cases[] = {
        { "", true }, { "\\a", true }, { "\\a\\b", true }, { "\\a\\b\\.keep", true },
        { "\\.dir\\inner", true },
        { "\\a\\other.txt", false }, { "\\a\\b\\gone.txt", false }, { "\\c", false },
    };
    for (const Case& c : cases) EXPECT_EQ(exists(base + c.rel), c.stays) << c.rel;

    for (const char* f : { "\\a\\b\\.keep", "\\.dir\\inner" }) DeleteFileA((base + f).c_str());
    // Innermost first, because RemoveDirectoryA takes only empty directories.
    for (const char* d : { "\\a\\b", "\\a", "\\.dir", "" }) RemoveDirectoryA((base + d).c_str());
    EXPECT_FALSE(exists(base));
}

TEST(FileRecursiveDel, RelativePathsAreRefused)
{
    // A relative path is taken from the current directory, which is not
    // what a caller named: nothing is deleted, whatever the levels say.
    std::string base = workDir() + "\\rel";
    makeTree(base, { "f1", "sub\\f2" });
    char previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
    // C:sub names a drive but no root, so it is relative to the current directory of that drive.
    for (const char* dir : { ".", ".\\", "sub", "sub\\..", "C:sub" })
        fileRecursiveDel(dir);
    // Must come before the deletion below: Windows will not remove a directory that is a process's
    // current directory.
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(exists(base + "\\f1"));
    EXPECT_TRUE(exists(base + "\\sub\\f2"));
    // The same tree named in full goes, also through a ".." level.
    fileRecursiveDel((base + "\\sub\\..").c_str());
    EXPECT_FALSE(exists(base));
}

TEST(FileCreateDir, CreatesLevelByLevel)
{
    std::string base = workDir() + "\\mk";
    fileRecursiveDel(base.c_str());
    // fileCreateDir adds a missing trailing backslash in the caller's buffer, so the buffer needs
    // a spare byte beyond the path.
    char path[MAX_PATH + 1];
    strcpy(path, (base + "\\a\\b\\c").c_str());
    EXPECT_EQ(fileCreateDir(path), 1);
    EXPECT_EQ(std::string(path), base + "\\a\\b\\c\\");
    for (const char* d : { "", "\\a", "\\a\\b", "\\a\\b\\c" })
        EXPECT_EQ(fileDirExists((base + d).c_str()), 1) << d;
    EXPECT_EQ(fileCreateDir(path), 1);  // everything there already
    EXPECT_EQ(std::string(path), base + "\\a\\b\\c\\");

    // A level that is a file stops the walk; the path comes back whole.
    ASSERT_TRUE(writeFile(base + "\\file", "x"));
    strcpy(path, (base + "\\file\\x\\").c_str());
    EXPECT_EQ(fileCreateDir(path), 0);
    EXPECT_EQ(std::string(path), base + "\\file\\x\\");
    EXPECT_FALSE(exists(base + "\\file\\x"));

    struct Short { const char* in; const char* after; };
    // These hold no directory level to create, so the result is 0, but the closing backslash is
    // still added where it was absent.
    const Short shorts[] = { { "C:\\", "C:\\" }, { "C:", "C:\\" }, { "\\\\", "\\\\" }, { "", "\\" } };
    for (const Short& s : shorts) {
        strcpy(path, s.in);
        EXPECT_EQ(fileCreateDir(path), 0) << s.in;
        EXPECT_STREQ(path, s.after);
    }
    // A relative path is refused and creates nothing.
    strcpy(path, "rel\\sub");
    EXPECT_EQ(fileCreateDir(path), 0);
    EXPECT_FALSE(exists("rel"));

    fileRecursiveDel(base.c_str());
}

TEST(FileQueries, ExistsDirExistsAndCopy)
{
    std::string base = workDir() + "\\q";
    fileRecursiveDel(base.c_str());
    makeTree(base, { "file", "dir\\" });
    struct Case { std::string path; int exists; int dir; };
    const Case cases[] = {
        { base + "\\file", 1, 0 }, { base + "\\dir", 1, 1 }, { base + "\\dir\\", 1, 1 },
        { base + "\\none", 0, 0 }, { "", 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(fileDirExists(c.path.c_str()), c.dir) << c.path;
    }

    ASSERT_TRUE(writeFile(base + "\\src", "fresh contents"));
    ASSERT_TRUE(writeFile(base + "\\dst", "old"));
    EXPECT_NE(fileCopy((base + "\\src").c_str(), (base + "\\dst").c_str()), 0);  // overwrites
    EXPECT_EQ(readFile(base + "\\dst"), "fresh contents");
    EXPECT_EQ(fileCopy((base + "\\none").c_str(), (base + "\\dst2").c_str()), 0);
    // A copy whose source is missing must not leave an empty destination behind.
    EXPECT_FALSE(exists(base + "\\dst2"));
    fileRecursiveDel(base.c_str());
}
