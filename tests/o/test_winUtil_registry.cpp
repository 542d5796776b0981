/*
 * Runs the registry helpers against the real registry of the current user and checks their return
 * values as well as what they leave behind. The path-splitting test feeds texts to parseRegKey and
 * testHKEY and needs no keys. The fixture tests share one scratch subtree, which is deleted before
 * and after each of them, so each builds its keys with utilCreateRegKey before it writes values.
 * Plain Win32 registry calls give an independent view of types, sizes and existence. Reports about
 * bad arguments are counted through a BoxRecorder while stderr is captured.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/winUtil.h"
#include "tests/support/boxes.h"

// Everything happens below this key, removed before and after each test.
#define BASE "HKEY_CURRENT_USER\\Software\\AerovaleTests\\winUtil"

// Works depth first, because RegDeleteKeyA refuses a key that still has subkeys. If the key is
// absent, both the open and the final delete fail and are ignored, so a first run with nothing to
// remove passes through.
static void removeTree(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        char name[256];
        // Index 0 is asked for each time: deleting a subkey moves the others down, and a rising
        // index would skip some of them.
        while (RegEnumKeyA(key, 0, name, sizeof name) == ERROR_SUCCESS)
            removeTree(key, name);
        // Closed before the delete, since a deleted key lives on until its last handle is closed.
        RegCloseKey(key);
    }
    RegDeleteKeyA(root, path);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { removeTree(HKEY_CURRENT_USER, "Software\\AerovaleTests\\winUtil"); }
    void TearDown() override
    {
        removeTree(HKEY_CURRENT_USER, "Software\\AerovaleTests\\winUtil");
        // Removes the parent only when it is empty; if something else lies below it, the call
        // fails and the result is ignored.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\AerovaleTests");
    }
    // Asks Windows directly, not the helpers under test. The path is relative to
    // HKEY_CURRENT_USER, so it must not carry the root name that BASE starts with. Any failure to
    // open counts as "does not exist".
    static bool keyExists(const char* sub)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
};

TEST(RegistryPath, SplitsAndMatchesRoots)
{
    struct Case { const char* path; int ok; HKEY root; const char* key; const char* value; };
    const Case cases[] = {
        { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test#Name", 1, HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Name" },
        { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", 1, HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", nullptr },
        { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test#", 1, HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "" },
        { "hkey_local_machine\\x", 1, HKEY_LOCAL_MACHINE, "x", nullptr },
        { "HKEY_CLASSES_ROOT\\a", 1, HKEY_CLASSES_ROOT, "a", nullptr },
        { "Hkey_Current_User\\a\\b#c#d", 1, HKEY_CURRENT_USER, "a\\b", "c#d" },
        { "HKEY_USERS\\a", 1, HKEY_USERS, "a", nullptr },
        { "HKEY_CURRENT_CONFIG\\a", 1, HKEY_CURRENT_CONFIG, "a", nullptr },
        { "HKEY_DYN_DATA\\a", 1, HKEY_DYN_DATA, "a", nullptr },
        // Only the root name's length is compared.
        { "HKEY_CURRENT_USERXYZ\\a", 1, HKEY_CURRENT_USER, "a", nullptr },
        { "HKEY_USER\\a", 0, 0, "a", nullptr },
        { "HKLM\\a#v", 0, 0, "a", "v" },
    };
    for (const Case& c : cases) {
        char text[256];
        // parseRegKey takes a writable text, so each literal is copied first.
        strcpy(text, c.path);
        HKEY root = (HKEY) 1;
        char* key = nullptr;
        // Start value that differs from every expected result: a path without "#" has to set value
        // to NULL, not merely leave it alone.
        char* value = (char*) "unset";
        EXPECT_EQ(parseRegKey(text, &root, &key, &value), c.ok) << c.path;
        // The root is compared only on success. Key and value are checked either way, because an
        // unknown root such as HKLM still has its path split: "HKLM\a#v" gives 0, yet key "a" and
        // value "v".
        if (c.ok) {
            EXPECT_EQ(root, c.root) << c.path;
        }
        ASSERT_NE(key, nullptr) << c.path;
        EXPECT_STREQ(key, c.key) << c.path;
        if (c.value) {
            EXPECT_STREQ(value, c.value) << c.path;
        } else {
            EXPECT_EQ(value, nullptr) << c.path;
        }
    }
    // Without a backslash there is no key part to point at, so only the return value is checked
    // here.
    char noSlash[] = "HKEY_LOCAL_MACHINE";
    HKEY root;
    char *key, *value;
    EXPECT_EQ(parseRegKey(noSlash, &root, &key, &value), 0);

    // The match ignores case but needs the full root name: HKEY_USER is one letter short of
    // HKEY_USERS and gives 0.
    EXPECT_EQ(testHKEY("hkey_users", "HKEY_USERS", HKEY_USERS), HKEY_USERS);
    EXPECT_EQ(testHKEY("HKEY_USER", "HKEY_USERS", HKEY_USERS), (HKEY) 0);
}

// One malformed path goes through each helper. The readers all get the same buffer, and its text
// "keep" at the end shows that none of them wrote to it before failing.
TEST_F(Registry, PathWithoutBackslashFailsEverywhere)
{
    const char* p = "HKEY_CURRENT_USER";
    char buf[80] = "keep";
    EXPECT_EQ(utilCreateRegKey(p), 0);
    EXPECT_EQ(utilDeleteRegKey(p), 0);
    EXPECT_EQ(utilSetRegString(p, "x"), 0);
    EXPECT_EQ(utilSetRegValue(p, "x", 1), 0);
    EXPECT_EQ(utilGetRegString(p, buf, sizeof buf), 0);
    EXPECT_EQ(utilGetRegValue(p, buf, sizeof buf), 0);
    EXPECT_EQ(utilRegIsEmpty(p), 0);
    EXPECT_EQ(utilGetRegistryEntry(p, buf), 0);
    // A "#" does not make up for the missing backslash.
    EXPECT_EQ(utilGetRegistryEntry("HKEY_CURRENT_USER#x", buf), 0);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(Registry, StringsAndBinaryValues)
{
    // Writing needs an existing key; a failed write creates nothing.
    EXPECT_EQ(utilSetRegString(BASE "\\Sub#Name", "v"), 0);
    EXPECT_FALSE(keyExists("Software\\AerovaleTests\\winUtil"));
    // The parent was absent a line ago, so this one call has to create both levels. The part after
    // "#" plays no role in creating a key.
    ASSERT_EQ(utilCreateRegKey(BASE "\\Sub#ignored"), 1);
    EXPECT_TRUE(keyExists("Software\\AerovaleTests\\winUtil\\Sub"));

    EXPECT_EQ(utilSetRegString(BASE "\\Sub#Name", "hello"), 1);
    // Without a "#" the text goes into the default value of the key, which is queried below under
    // the name "".
    EXPECT_EQ(utilSetRegString(BASE "\\Sub", "by default"), 1);
    EXPECT_EQ(utilSetRegString(BASE "\\Sub#Other", ""), 1);
    const unsigned char bytes[] = { 1, 0, 2, 0xFF };
    EXPECT_EQ(utilSetRegValue(BASE "\\Sub#Bin", bytes, sizeof bytes), 1);
    EXPECT_EQ(utilSetRegValue(BASE "\\Sub", bytes, sizeof bytes), 0);  // needs a value name

    // As stored: types and sizes.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\AerovaleTests\\winUtil\\Sub", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type, size = 0;
    // With NULL for the data, the query gives only type and size.
    EXPECT_EQ(RegQueryValueExA(key, "Name", 0, &type, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD) REG_SZ);
    // The stored size counts the NUL: "hello" takes 5 + 1 bytes, and "by default" further down 10
    // + 1 = 11.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(key, "Bin", 0, &type, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD) REG_BINARY);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExA(key, "", 0, &type, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11u);
    RegCloseKey(key);

    // n is the expected return value, which counts the NUL. An empty text therefore gives 1 and
    // stays distinct from 0, the failure result.
    struct Read { const char* path; int n; const char* text; };
    const Read reads[] = {
        { BASE "\\Sub#Name", 6, "hello" },
        { BASE "\\sub#name", 6, "hello" },
        { BASE "\\Sub", 11, "by default" },
        { BASE "\\Sub#", 11, "by default" },
        { BASE "\\Sub#Other", 1, "" },
        { BASE "\\Sub#Bin", 0, nullptr },      // binary, not text
        { BASE "\\Sub#Missing", 0, nullptr },
        { BASE "\\Nope#Name", 0, nullptr },
    };
    for (const Read& r : reads) {
        char buf[64];
        // Filled with a visible character so that a missing terminator shows up in the comparison.
        memset(buf, '?', sizeof buf);
        EXPECT_EQ(utilGetRegString(r.path, buf, sizeof buf), r.n) << r.path;
        if (r.text) {
            EXPECT_STREQ(buf, r.text) << r.path;
        }
    }
    // One byte less than "hello" needs with its NUL. The text is refused, not cut.
    char small[5];
    EXPECT_EQ(utilGetRegString(BASE "\\Sub#Name", small, sizeof small), 0);  // does not fit

    unsigned char got[8] = { 0 };
    // Binary data returns its byte count, 4. One of the bytes is 0, so the content is compared
    // with memcmp and not as text.
    EXPECT_EQ(utilGetRegValue(BASE "\\Sub#Bin", got, sizeof got), 4);
    EXPECT_EQ(memcmp(got, bytes, 4), 0);
    EXPECT_EQ(utilGetRegValue(BASE "\\Sub#Name", got, sizeof got), 0);  // text, not binary
    EXPECT_EQ(utilGetRegValue(BASE "\\Sub#Bin", got, 3), 0);
    EXPECT_EQ(utilGetRegValue(BASE "\\Sub", got, sizeof got), 0);

    // A text stored without its NUL comes back terminated.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\AerovaleTests\\winUtil\\Sub", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // Written directly with size 3, because utilSetRegString stores the NUL as well.
    RegSetValueExA(key, "Bare", 0, REG_SZ, (const BYTE*) "abc", 3);
    RegCloseKey(key);
    char buf[8];
    memset(buf, '?', sizeof buf);
    int n = utilGetRegString(BASE "\\Sub#Bare", buf, sizeof buf);
    EXPECT_TRUE(n == 3 || n == 4) << n;  // the system may add the NUL itself
    EXPECT_STREQ(buf, "abc");
    // Three bytes hold the letters but not the terminator, so this fails even where only three
    // bytes are stored.
    EXPECT_EQ(utilGetRegString(BASE "\\Sub#Bare", buf, 3), 0);
}

// utilRegIsEmpty gives 0 both for a key that is missing and for one that has content, so the steps
// go from missing to empty to filled.
TEST_F(Registry, EmptinessAndDeletion)
{
    EXPECT_EQ(utilRegIsEmpty(BASE), 0);  // does not exist
    ASSERT_EQ(utilCreateRegKey(BASE), 1);
    EXPECT_EQ(utilRegIsEmpty(BASE), 1);
    EXPECT_EQ(utilRegIsEmpty(BASE "#whatever"), 1);
    ASSERT_EQ(utilSetRegString(BASE "#v", "x"), 1);
    EXPECT_EQ(utilRegIsEmpty(BASE), 0);
    ASSERT_EQ(utilCreateRegKey(BASE "\\Child"), 1);
    EXPECT_EQ(utilRegIsEmpty(BASE "\\Child"), 1);

    // Deep keys first, one per call.
    EXPECT_EQ(utilDeleteRegKey(BASE "\\Child#ignored"), 1);
    EXPECT_FALSE(keyExists("Software\\AerovaleTests\\winUtil\\Child"));
    EXPECT_EQ(utilDeleteRegKey(BASE "\\Child"), 0);
    // BASE still holds the value "v": values do not prevent a deletion, only subkeys do.
    EXPECT_EQ(utilDeleteRegKey(BASE), 1);
    EXPECT_FALSE(keyExists("Software\\AerovaleTests\\winUtil"));

    // An empty key path never reaches the root key itself.
    EXPECT_EQ(utilDeleteRegKey("HKEY_CURRENT_USER\\"), 0);
    EXPECT_TRUE(keyExists("Software"));
}

TEST_F(Registry, OlderFormReadsDefaultValues)
{
    ASSERT_EQ(utilCreateRegKey(BASE "\\Sub"), 1);
    ASSERT_EQ(utilSetRegString(BASE, "own default"), 1);
    ASSERT_EQ(utilSetRegString(BASE "\\Sub", "sub default"), 1);
    // A value with the same name as the subkey, so that a reader which mixed up the two would
    // return the wrong text.
    ASSERT_EQ(utilSetRegString(BASE "#Sub", "a named value"), 1);
    ASSERT_EQ(utilCreateRegKey(BASE "\\Long"), 1);
    // 79 characters and the NUL fill 80 bytes exactly; 80 characters would need 81.
    std::string s79(79, 'a'), s80(80, 'b');
    ASSERT_EQ(utilSetRegString(BASE "\\Long#", s79.c_str()), 1);
    ASSERT_EQ(utilCreateRegKey(BASE "\\Longer"), 1);
    ASSERT_EQ(utilSetRegString(BASE "\\Longer#", s80.c_str()), 1);

    struct Case { const char* path; int ok; std::string text; };
    const Case cases[] = {
        { BASE "#Sub", 1, "sub default" },   // the subkey's default, not the named value
        { BASE "#", 1, "own default" },
        { BASE "#Long", 1, s79 },
        { BASE "#Longer", 0, "" },           // does not fit in 80 bytes
        { BASE "#Missing", 0, "" },
        { BASE, 0, "" },                     // no "#"
        { "HKEY_CURRENT_USER\\Software\\AerovaleTests\\Nope#", 0, "" },
    };
    for (const Case& c : cases) {
        // Larger than the 80-byte limit, so that a text one byte too long would still land inside
        // the array and be noticed.
        char dest[100] = "untouched";
        EXPECT_EQ(utilGetRegistryEntry(c.path, dest), c.ok) << c.path;
        EXPECT_EQ(std::string(dest), c.ok ? c.text : "untouched") << c.path;
    }

    // A root that matches none of the six names is reported, then gives 0.
    BoxRecorder rec;
    // The report goes to stderr and to a message box, with the failed expression in parentheses in
    // the one and in quotes in the other.
    testing::internal::CaptureStderr();
    char dest[100] = "untouched";
    EXPECT_EQ(utilGetRegistryEntry("HKEY_NOWHERE\\Software#x", dest), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(keyValue)"), std::string::npos) << err;
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("'keyValue'"), std::string::npos);
    EXPECT_STREQ(dest, "untouched");
}

TEST(RegistryPreconditions, NullArgumentsAreReported)
{
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    char dest[80];
    EXPECT_EQ(utilGetRegistryEntry(nullptr, dest), 0);
    EXPECT_EQ(utilGetRegistryEntry("HKEY_CURRENT_USER\\Software#", nullptr), 0);
    EXPECT_EQ(utilCreateRegKey(nullptr), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Stops the test on a wrong count, as the lines below index the boxes in the order of the
    // three calls.
    ASSERT_EQ(rec.count(), 3u);
    EXPECT_NE(rec.boxes[0].text.find("'regPath'"), std::string::npos);
    EXPECT_NE(rec.boxes[1].text.find("'dest'"), std::string::npos);
    EXPECT_NE(rec.boxes[2].text.find("'regPath'"), std::string::npos);
}
