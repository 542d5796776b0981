/*
 * Checks the helpers that write shell shortcuts, write internet shortcuts and ask for a reboot,
 * mainly by reading back what they leave on disk. The suite calls utilInit once for the test
 * thread, because shell links are written and read through COM; one test starts a thread without
 * it to show the failure. The reboot test puts a recorder into exitWindowsHook so that the machine
 * keeps running, and TearDown puts the hooks back after each test.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/BaseFile.h"
#include "o/winUtil.h"
#include "tests/o/winUtilTest.h"
#include "tests/support/boxes.h"

class Shell : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(utilInit(), 1); }
    static void TearDownTestSuite() { utilShutdown(); }
    void TearDown() override { resetWinUtilHooks(); }
};

static std::string thisProgram()
{
    char buf[MAX_PATH];
    GetModuleFileNameA(NULL, buf, sizeof buf);
    return buf;
}

// What a shortcut file holds, read back through the shell-link object.
struct LinkContents {
    bool loaded = false;
    std::string path, description, workingDir, arguments;
};

// Gives loaded = false and empty texts if the object, its file interface or the load fails, so
// callers check loaded before they compare anything.
static LinkContents loadLink(const std::string& file)
{
    LinkContents c;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**) &link)))
        return c;
    IPersistFile* pf = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**) &pf))) {
        WCHAR wide[MAX_PATH];
        // IPersistFile takes a wide path; the length -1 converts the terminator too.
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(pf->Load(wide, STGM_READ))) {
            char buf[1024];
            c.loaded = true;
            // The buffer is emptied before each getter, so that one which writes nothing yields an
            // empty text and not the previous answer.
            buf[0] = 0; link->GetPath(buf, sizeof buf, NULL, 0); c.path = buf;
            buf[0] = 0; link->GetDescription(buf, sizeof buf); c.description = buf;
            buf[0] = 0; link->GetWorkingDirectory(buf, sizeof buf); c.workingDir = buf;
            buf[0] = 0; link->GetArguments(buf, sizeof buf); c.arguments = buf;
        }
        pf->Release();
    }
    link->Release();
    return c;
}

TEST_F(Shell, InitTwiceStillSucceeds)
{
    EXPECT_EQ(utilInit(), 1);  // COM already up on this thread
    // Pairs with the second utilInit, so that the one made for the suite still holds for the
    // following tests.
    EXPECT_EQ(utilShutdown(), 1);
}

TEST_F(Shell, ShortcutsLoadBack)
{
    std::string wd = workDir();
    std::string target = thisProgram();
    struct Case { const char* file; const char* description; const char* args; const char* expectArgs; };
    const Case cases[] = {
        { "\\with args.lnk", "Aerovale Demo", "-demo \"two words\"", "-demo \"two words\"" },
        { "\\no args.lnk", "Uninstall Aerovale", nullptr, "" },
    };
    for (const Case& c : cases) {
        std::string file = wd + c.file;
        // A file left by an earlier run could otherwise make a failed save look like a success.
        DeleteFileA(file.c_str());
        EXPECT_EQ(fileCreateLink(target.c_str(), file.c_str(), c.description, wd.c_str(), c.args), 1);
        LinkContents got = loadLink(file);
        ASSERT_TRUE(got.loaded) << file;
        // Compared without regard to case, as Windows treats file names.
        EXPECT_STRCASEEQ(got.path.c_str(), target.c_str());
        EXPECT_EQ(got.description, c.description);
        EXPECT_EQ(got.workingDir, wd);
        EXPECT_EQ(got.arguments, c.expectArgs);
        DeleteFileA(file.c_str());
    }
    // A folder that does not exist: nothing saved.
    std::string bad = wd + "\\no such dir\\x.lnk";
    EXPECT_EQ(fileCreateLink(target.c_str(), bad.c_str(), "d", wd.c_str(), nullptr), 0);
    EXPECT_FALSE(exists(bad));
}

TEST_F(Shell, InternetShortcutHoldsExactBytes)
{
    std::string file = workDir() + "\\Aerovale on the Web.url";
    // The shorter, empty address comes second and overwrites the same file, so the exact
    // comparison also shows that nothing of the longer text remains.
    for (const char* url : { "http://www.quorvex.example/aerovale/", "" }) {
        EXPECT_EQ(urlCreateLink(url, file.c_str()), 1);
        EXPECT_EQ(readFile(file), std::string("[InternetShortcut]\nURL=") + url + "\n");
    }
    DeleteFileA(file.c_str());

    std::string bad = workDir() + "\\no such dir\\x.url";
    // The two writers fail differently: urlCreateLink throws when the file cannot be opened, while
    // fileCreateLink returns 0.
    try {
        urlCreateLink("http://x/", bad.c_str());
        ADD_FAILURE() << "no exception";
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        EXPECT_EQ(std::string(e.getFilename()), bad);
    }

    BoxRecorder rec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(urlCreateLink(nullptr, file.c_str()), 0);
    EXPECT_EQ(urlCreateLink("http://x/", nullptr), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_NE(rec.boxes[0].text.find("'url != NULL'"), std::string::npos);
    EXPECT_NE(rec.boxes[1].text.find("'link != NULL'"), std::string::npos);
    // The file was deleted above, so its absence shows that the call with a null address created
    // nothing.
    EXPECT_FALSE(exists(file));
}

// The result of fileCreateLink becomes the exit code of the thread. No utilInit runs on this
// thread.
static DWORD WINAPI linkWithoutCom(LPVOID file)
{
    return fileCreateLink("C:\\windows\\notepad.exe", (const char*) file, "d", "C:\\", nullptr);
}

TEST_F(Shell, ShortcutNeedsComOnTheThread)
{
    std::string file = workDir() + "\\nocom.lnk";
    DeleteFileA(file.c_str());
    // The thread reads the characters of file directly; the string outlives it because of the wait
    // below.
    HANDLE t = CreateThread(NULL, 0, linkWithoutCom, (LPVOID) file.c_str(), 0, NULL);
    ASSERT_NE(t, (HANDLE) NULL);
    WaitForSingleObject(t, INFINITE);
    // Starts at a value other than 0, so that an exit code that was not fetched cannot pass as the
    // expected one.
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(exists(file));
}

// ---- Reboot ----

static UINT rebootFlags;
static int rebootCalls;
static BOOL rebootAnswer;
// Notes the request and returns the prepared answer without restarting anything.
static BOOL WINAPI recordReboot(UINT flags, DWORD)
{
    rebootCalls++;
    rebootFlags = flags;
    return rebootAnswer;
}

TEST_F(Shell, RebootLeavesMarkerAndRenameEntry)
{
    char windir[MAX_PATH];
    GetWindowsDirectoryA(windir, sizeof windir);
    std::string marker = std::string(windir) + "\\~~reboot.ini";
    std::string wininit = std::string(windir) + "\\WININIT.INI";
    DeleteFileA(marker.c_str());
    exitWindowsHook = recordReboot;
    // The marker and the rename entry are expected whether the system accepts or refuses the
    // reboot; only the return value follows the answer.
    for (BOOL answer : { TRUE, FALSE }) {
        rebootCalls = 0;
        rebootAnswer = answer;
        EXPECT_EQ(utilRebootSystem(), answer ? 1 : 0);
        EXPECT_EQ(rebootCalls, 1);
        EXPECT_EQ(rebootFlags, (UINT) EWX_REBOOT);
        char buf[MAX_PATH];
        GetPrivateProfileStringA("Reboot", "Reboot", "<none>", buf, sizeof buf, marker.c_str());
        EXPECT_STREQ(buf, "0");
        // On Windows 9x, an entry NUL=file in the Rename section has the file deleted at the next
        // start.
        GetPrivateProfileStringA("Rename", "NUL", "<none>", buf, sizeof buf, wininit.c_str());
        EXPECT_EQ(std::string(buf), marker);
    }
    // NULL as the text removes just this entry and leaves the rest of the system's file alone.
    WritePrivateProfileStringA("Rename", "NUL", NULL, wininit.c_str());
    DeleteFileA(marker.c_str());
}
