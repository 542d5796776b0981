// The folder browser: once through the dialog hook (which drives the
// callback itself), once through the real dialog, answered from a timer.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "o/winUtil.h"
#include "tests/o/winUtilTest.h"
#include "tests/support/boxes.h"

class Browse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(utilInit(), 1); }
    static void TearDownTestSuite() { utilShutdown(); }
    void TearDown() override { resetWinUtilHooks(); }
};

static BROWSEINFOA seen;
static std::string browseResult;  // path handed back, empty: cancel
static bool shownOnInit;
static int browseCalls;

static LPITEMIDLIST WINAPI fakeBrowse(LPBROWSEINFOA bi)
{
    browseCalls++;
    seen = *bi;
    // Drive the callback as the dialog would, on a window of our own (a
    // child of the hidden owner, so that no top-level window is mapped).
    HWND w = CreateWindowA("STATIC", "browse", WS_CHILD, 0, 0, 50, 50, bi->hwndOwner, NULL, NULL, NULL);
    auto shown = [w] { return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0; };
    bool hiddenBefore = !shown();
    int r1 = bi->lpfn(w, BFFM_SELCHANGED, 0, 0);
    bool stillHidden = !shown();
    int r2 = bi->lpfn(w, BFFM_INITIALIZED, 0, bi->lParam);
    shownOnInit = hiddenBefore && stillHidden && shown() && r1 == 0 && r2 == 0;
    DestroyWindow(w);
    if (browseResult.empty()) return NULL;
    return ILCreateFromPathA(browseResult.c_str());
}

TEST_F(Browse, QueryDirectoryPassesTheChoiceOn)
{
    browseForFolderHook = fakeBrowse;
    HWND owner = CreateWindowA("STATIC", "owner", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    char buffer[MAX_PATH];

    browseResult = workDir();
    browseCalls = 0;
    EXPECT_EQ(utilQueryDirectory("Choose a folder", buffer, sizeof buffer, owner), 1);
    EXPECT_EQ(std::string(buffer), browseResult);
    ASSERT_EQ(browseCalls, 1);
    EXPECT_EQ(seen.hwndOwner, owner);
    EXPECT_EQ(seen.pidlRoot, (LPCITEMIDLIST) NULL);
    EXPECT_EQ(seen.pszDisplayName, buffer);
    EXPECT_STREQ(seen.lpszTitle, "Choose a folder");
    EXPECT_EQ(seen.ulFlags, 0u);
    EXPECT_EQ(seen.lpfn, (BFFCALLBACK) browseProc);
    EXPECT_EQ(seen.lParam, 0);
    EXPECT_TRUE(shownOnInit);

    browseResult.clear();  // the user cancels
    EXPECT_EQ(utilQueryDirectory("Choose a folder", buffer, sizeof buffer, owner), 0);

    // Too small a buffer is reported and never reaches the dialog.
    BoxRecorder rec;
    testing::internal::CaptureStderr();
    browseCalls = 0;
    EXPECT_EQ(utilQueryDirectory("t", buffer, 100, owner), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(browseCalls, 0);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_NE(rec.last().text.find("'max_chars >= _MAX_PATH'"), std::string::npos);
    DestroyWindow(owner);
}

// The real dialog, answered from a timer that fires inside its message loop:
// it selects a folder and presses OK, or presses Cancel.
static std::string chooseFolder;  // empty: cancel
static bool dialogWasShown;
static HWND foundDialog;

static BOOL CALLBACK findDialog(HWND w, LPARAM)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        foundDialog = w;
        return FALSE;
    }
    return TRUE;
}

static void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    foundDialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, 0);
    if (!foundDialog) return;
    KillTimer(NULL, timer);
    dialogWasShown = true;
    if (chooseFolder.empty()) {
        PostMessageA(foundDialog, WM_COMMAND, IDCANCEL, 0);
    } else {
        SendMessageA(foundDialog, BFFM_SETSELECTIONA, TRUE, (LPARAM) chooseFolder.c_str());
        PostMessageA(foundDialog, WM_COMMAND, IDOK, 0);
    }
}

TEST_F(Browse, RealFolderDialogIsAnswered)
{
    char buffer[MAX_PATH];
    for (const std::string& choice : { workDir(), std::string() }) {
        chooseFolder = choice;
        dialogWasShown = false;
        SetTimer(NULL, 0, 50, answerDialog);
        int r = utilQueryDirectory("Pick the test folder", buffer, sizeof buffer, NULL);
        EXPECT_TRUE(dialogWasShown);
        if (choice.empty()) {
            EXPECT_EQ(r, 0);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_STRCASEEQ(buffer, choice.c_str());
        }
    }
}
