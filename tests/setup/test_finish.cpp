// The finish dialog (the real template of the English library, answered by
// pressing its buttons from inside its own message loop) and the version
// file reader.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include "o/winUtil.h"
#include "setup/dialog.h"
#include "setup/versionFile.h"
#include "tests/setup/shell.h"

namespace {

// What the dialog showed, recorded right after its initialisation.
struct Seen {
    std::string text, first, second, cancel;
    bool secondVisible, cancelVisible, picture;
} seen;
int pressButton = 0;
int dialogRuns = 0;

// Lets doneDlgProc handle each message first, so at WM_INITDIALOG the texts and button visibility
// it sets are already in place when they are recorded. The dialog is gone by the time doneDlg
// returns, hence the copies in seen.
INT_PTR CALLBACK pressingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = doneDlgProc(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        seen.text = windowText(GetDlgItem(dialog, IDC_F_TEXT));
        seen.first = windowText(GetDlgItem(dialog, IDC_F_FIRST));
        seen.second = windowText(GetDlgItem(dialog, IDC_F_SECOND));
        seen.cancel = windowText(GetDlgItem(dialog, IDCANCEL));
        // The control's own WS_VISIBLE bit is read, since IsWindowVisible also depends on the
        // parent and the dialog is not shown yet during WM_INITDIALOG.
        seen.secondVisible = GetWindowLongA(GetDlgItem(dialog, IDC_F_SECOND), GWL_STYLE) & WS_VISIBLE;
        seen.cancelVisible = GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & WS_VISIBLE;
        seen.picture = SendDlgItemMessageA(dialog, IDC_F_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
        HWND button = GetDlgItem(dialog, pressButton);
        // Posted, not sent: the click waits in the queue until the modal loop runs, after
        // initialisation has returned. A sent one would be handled in the middle of WM_INITDIALOG.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(pressButton, BN_CLICKED), (LPARAM)button);
    }
    return result;
}

// Takes the place of the modal dialog call: module, template name, owner and parameter pass
// through unchanged and only the procedure is swapped, after checking that doneDlg asked for its
// own. The dialog's result goes back to doneDlg.
INT_PTR WINAPI runPressing(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    dialogRuns++;
    EXPECT_EQ((DLGPROC)doneDlgProc, proc);
    return DialogBoxParamA(module, name, owner, pressingProc, param);
}

std::vector<std::string> started;
// Starts nothing: it keeps the command line and answers FALSE, so the caller is told that the
// start failed and gets no process handles to close.
BOOL WINAPI recordProcess(LPCSTR, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                          LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION)
{
    started.push_back(commandLine ? commandLine : "");
    return FALSE;
}
int reboots = 0;
BOOL WINAPI recordReboot(UINT, DWORD)
{
    reboots++;
    return TRUE;
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class Finish : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadShell(); }
    // Also called by the table test at the start of each row. Clearing seen keeps a dialog that
    // never opened from passing with the previous row's captions.
    void SetUp() override
    {
        dialogBoxHook = runPressing;
        createProcessHook = recordProcess;
        exitWindowsHook = recordReboot;
        started.clear();
        reboots = 0;
        dialogRuns = 0;
        seen = Seen();
        defaultTab = TAB_INSTALL;
        alreadyInstalled = 0;
        installedState = 0;
        rebootRequired = 0;
        installedStartFolder[0] = 0;
        installedDestDir[0] = 0;
        strcpy(installDir, "c:\\AerovaleDemo2");
        hMainWnd = NULL;
    }
    void TearDown() override { resetWinUtilHooks(); }
};

// State 1 expects the success text and state 0 the failure text; a required reboot changes the
// buttons to Reboot Now and a later choice. With installedDestDir empty, Play Now falls back to
// installDir, so the second row expects c:\AerovaleDemo2\aerovale.exe.
TEST_F(Finish, BothFormsAndTheirButtons)
{
    struct Case {
        const char* name;
        int state, reboot;
        const char* folder;
        const char* dest;
        int press;
        int result;
        const char* mentions;  // appears exactly once in the message
        const char* first;
        const char* second;    // null: hidden
        const char* cancel;    // null: hidden
        const char* program;   // started program, or null
        int reboots;
    } cases[] = {
        {"play now", 1, 0, "", "C:\\Games\\A", IDC_F_SECOND, 1, "\"C:\\Games\\A\" directory", "OK", "Play Now",
         nullptr, "C:\\Games\\A\\aerovale.exe", 0},
        {"play now from the install dir", 1, 0, "Aerovale Demo2", "", IDC_F_SECOND, 1,
         "\"Start/Programs/Aerovale Demo2\" menu", "OK", "Play Now", nullptr, "c:\\AerovaleDemo2\\aerovale.exe", 0},
        {"ok", 1, 0, "Aerovale Demo2", "C:\\Games\\A", IDC_F_FIRST, 1, "Start/Programs/Aerovale Demo2", "OK",
         "Play Now", nullptr, nullptr, 0},
        {"reboot now", 1, 1, "", "C:\\Games\\A", IDC_F_FIRST, 1, "DirectX drivers", "Reboot Now", "I'll reboot later",
         nullptr, nullptr, 1},
        {"reboot later", 1, 1, "", "C:\\Games\\A", IDC_F_SECOND, 1, "DirectX drivers", "Reboot Now",
         "I'll reboot later", nullptr, nullptr, 0},
        {"back to install", 0, 0, "", "", IDCANCEL, 0, "Aerovale did NOT install successfully.", "Quit Anyway",
         nullptr, "Back to Install", nullptr, 0},
        {"quit anyway", 0, 0, "", "", IDC_F_FIRST, 1, "NOT install", "Quit Anyway", nullptr, "Back to Install",
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        installedState = c.state;
        rebootRequired = c.reboot;
        strcpy(installedStartFolder, c.folder);
        strcpy(installedDestDir, c.dest);
        // A new unnamed mutex for each row, so that a Play Now row can show that the handle was
        // given up and the others can be closed below.
        hInstallMutex = CreateMutexA(NULL, FALSE, NULL);
        pressButton = c.press;

        EXPECT_EQ(c.result, doneDlg());
        EXPECT_EQ(1, dialogRuns);
        EXPECT_EQ(1, count(seen.text, c.mentions)) << seen.text;
        EXPECT_EQ(c.state == 1, seen.text.rfind("You have successfully installed Aerovale.\n\n", 0) == 0);
        EXPECT_EQ(c.first, seen.first);
        EXPECT_EQ(c.second != nullptr, seen.secondVisible);
        if (c.second) {
            EXPECT_EQ(c.second, seen.second);
        }
        EXPECT_EQ(c.cancel != nullptr, seen.cancelVisible);
        if (c.cancel) {
            EXPECT_EQ(c.cancel, seen.cancel);
        }
        EXPECT_TRUE(seen.picture);
        ASSERT_EQ(c.program ? 1u : 0u, started.size());
        if (c.program) {
            EXPECT_EQ(0u, started[0].find(c.program)) << started[0];
            EXPECT_EQ(nullptr, hInstallMutex);  // a Setup started by the game must not see this one
        }
        EXPECT_EQ(c.reboots, reboots);
        if (hInstallMutex) CloseHandle(hInstallMutex);
        hInstallMutex = NULL;
    }
}

// The dialog is left out for the diagnose tab whatever was installed, and for an existing
// installation unless installedState is set: {TAB_INSTALL, 1, 0} shows nothing, {TAB_INSTALL, 1,
// 1} does.
TEST_F(Finish, ShownOnlyAfterAnInstallWizardOrAnInstallation)
{
    struct Case {
        TabId tab;
        int installed, state;
        bool dialog;
    } cases[] = {
        {TAB_DIAGNOSE, 0, 0, false}, {TAB_DIAGNOSE, 0, 1, false}, {TAB_INSTALL, 1, 0, false},
        {TAB_UNINSTALL, 1, 0, false}, {TAB_INSTALL, 0, 0, true}, {TAB_INSTALL, 1, 1, true},
    };
    // The first button gives 1 in both forms, the same as when no dialog is shown, so doneDlg's
    // result is 1 in each row and dialogRuns alone tells the cases apart.
    pressButton = IDC_F_FIRST;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tab << c.installed << c.state);
        dialogRuns = 0;
        defaultTab = c.tab;
        alreadyInstalled = c.installed;
        installedState = c.state;
        EXPECT_EQ(1, doneDlg());
        EXPECT_EQ(c.dialog ? 1 : 0, dialogRuns);
    }
}

std::string here()
{
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\";
}

// Creates at most the last directory of the path and ignores a failure there, since it may exist
// already. Binary mode keeps \r\n and \n exactly as the test wrote them.
void writeFile(const std::string& path, const std::string& content)
{
    CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), NULL);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// The minor part is a whole number, so "10.5" gives 5 and not 50. "10\n11.2" fails because the
// first line has no minor part and the second is not tried. A line that cannot be read sets both
// numbers to 0, while a missing file leaves them alone.
TEST(VersionFile, ReadsTheFirstLine)
{
    struct Case {
        const char* content;  // null: no file
        int result, major, minor;
    } cases[] = {
        {" 10.51\r\nrest\r\n", 1, 10, 51},
        {"10.5", 1, 10, 5},
        {"\t  11.0 beta\n", 1, 11, 0},
        {"v10.51\n", 0, 0, 0},
        {"10\n11.2\n", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 7, 7},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        std::string path = here() + "ver" + std::to_string(i++) + ".txt";
        DeleteFileA(path.c_str());
        if (c.content) writeFile(path, c.content);
        int major = 7, minor = 7;
        EXPECT_EQ(c.result, readVersionFile(path.c_str(), major, minor));
        EXPECT_EQ(c.major, major);
        EXPECT_EQ(c.minor, minor);
    }
}

// The first line is 7 + 500 characters; the version stands at its start and survives the cut, and
// the 1.1 of the next line must not replace it.
TEST(VersionFile, LongFirstLineIsCutAtTheBuffer)
{
    std::string path = here() + "long.ver";
    writeFile(path, " 12.34 " + std::string(500, 'x') + "\n1.1\n");
    int major = 0, minor = 0;
    EXPECT_EQ(1, readVersionFile(path.c_str(), major, minor));
    EXPECT_EQ(12, major);
    EXPECT_EQ(34, minor);
}

TEST(VersionFile, OlderInstalledCopy)
{
    struct Case {
        const char* installed;  // version file content, null: none
        const char* source;
        int old;
    } cases[] = {
        {"10.5", "10.51", 1}, {"11.0", "10.51", 0}, {nullptr, nullptr, 0}, {"10.6", "10.51", 1},
        {"10.51", "10.51", 0}, {nullptr, "10.51", 1}, {"10.51", nullptr, 0}, {"9.99", "10.0", 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.installed ? c.installed : "-") << " vs " << (c.source ? c.source : "-"));
        std::string inst = here() + "inst" + std::to_string(i), src = here() + "src" + std::to_string(i) + "\\";
        i++;
        CreateDirectoryA(inst.c_str(), NULL);
        CreateDirectoryA(src.c_str(), NULL);
        if (c.installed) writeFile(inst + "\\aerovale.ver", std::string(c.installed) + "\r\n");
        if (c.source) writeFile(src + "aerovale.ver", std::string(c.source) + "\r\n");
        EXPECT_EQ(c.old, isOldVersion(inst.c_str(), src.c_str()));
    }
    // Unlike readVersionFile on a missing file, getInstalledVersion replaces the 5s with 0.
    int major = 5, minor = 5;
    EXPECT_EQ(0, getInstalledVersion((here() + "nowhere").c_str(), major, minor));
    EXPECT_EQ(0, major);
    EXPECT_EQ(0, minor);
}

}  // namespace
