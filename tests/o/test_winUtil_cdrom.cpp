// The harness maps the folder cdrom of the build tree as CD-ROM drive D:.
// Other tests may fill the drive too, so this one uses names of its own.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/winUtil.h"
#include "tests/o/winUtilTest.h"

// The same folder as seen through the build tree's drive.
static std::string cdFolder() { return workDir().substr(0, 3) + "cdrom"; }

TEST(CDDrives, ListsTheCDRomDrive)
{
    ASSERT_EQ(GetDriveTypeA("D:\\"), (UINT) DRIVE_CDROM);
    struct Case { unsigned size; unsigned result; const char* bytes; unsigned nbytes; };
    const Case cases[] = {
        { 128, 5, "D:\\\0\0?", 6 },
        { 5, 5, "D:\\\0\0?", 6 },   // exactly fits
        { 4, 5, "\0??", 3 },        // does not fit: emptied
        { 1, 5, "\0?", 2 },
        { 0, 5, "?", 1 },           // no room at all: untouched
    };
    for (const Case& c : cases) {
        char buf[128];
        memset(buf, '?', sizeof buf);
        EXPECT_EQ(utilGetCDDriveStrings(c.size, buf), c.result) << c.size;
        EXPECT_EQ(std::string(buf, c.nbytes), std::string(c.bytes, c.nbytes)) << c.size;
    }
}

TEST(CDDrives, FindsMarkerOnTheDrive)
{
    std::string tree = cdFolder() + "\\winutil.cdtest";
    fileRecursiveDel(tree.c_str());
    makeTree(tree, { "data\\winutil.deep.mark" });
    std::string rootMark = cdFolder() + "\\winutil.root.mark";
    ASSERT_TRUE(writeFile(rootMark, "x"));

    struct Case { const char* dir; const char* name; int depth; int found; const char* dest; };
    const Case cases[] = {
        { "D:\\", "winutil.deep.mark", 2, 1, "D:\\winutil.cdtest\\data" },
        { "D:\\", "WINUTIL.DEEP.MARK", 2, 1, "D:\\winutil.cdtest\\data" },
        { "D:\\", "winutil.deep.mark", 1, 0, "" },
        { "D:\\", "winutil.root.mark", 0, 1, "D:" },
        { "D:", "winutil.root.mark", 0, 1, "D:" },
    };
    for (const Case& c : cases) {
        char dest[MAX_PATH] = "";
        EXPECT_EQ(fileRecursiveFind(c.dir, c.name, dest, sizeof dest, c.depth), c.found) << c.name << " " << c.depth;
        if (c.found) {
            EXPECT_STREQ(dest, c.dest);
        }
    }

    // Every listed drive root, searched as the loader does.
    char drives[128];
    ASSERT_GT(utilGetCDDriveStrings(sizeof drives, drives), 0u);
    int hits = 0;
    for (char* r = drives; *r; r += strlen(r) + 1) {
        char dest[MAX_PATH];
        if (fileRecursiveFind(r, "winutil.deep.mark", dest, sizeof dest, 2)) {
            hits++;
            EXPECT_STREQ(dest, "D:\\winutil.cdtest\\data");
        }
    }
    EXPECT_EQ(hits, 1);

    fileRecursiveDel(tree.c_str());
    DeleteFileA(rootMark.c_str());
}
