// UiBitmap with the program's splash and the generated test pictures, and the
// status window with the real template of the English library.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include "setup/StatusWindow.h"
#include "setup/UiBitmap.h"
#include "tests/setup/shell.h"
#include "tests/support/boxes.h"

namespace {

std::string testArt(const char* name)
{
    return buildPath(std::string("setup\\res\\testart\\") + name);
}

TEST(UiBitmap, SplashHasA256EntryPalette)
{
    UiBitmap splash(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_SPLASH));
    ASSERT_TRUE(splash.isLoaded());
    EXPECT_EQ(99, splash.getWidth());
    EXPECT_EQ(355, splash.getHeight());
    EXPECT_NE(nullptr, splash.getBits());
    ASSERT_NE(nullptr, splash.getPalette());
    // With a null buffer GetPaletteEntries copies nothing and returns the palette's size, here
    // 256.
    EXPECT_EQ(256u, GetPaletteEntries(splash.getPalette(), 0, 0, NULL));
    PALETTEENTRY entry;
    ASSERT_EQ(1u, GetPaletteEntries(splash.getPalette(), 10, 1, &entry));
    EXPECT_EQ(PC_NOCOLLAPSE, entry.peFlags);
    // GetCurrentObject returns what is selected into the DC at that moment, so the picture and its
    // palette must both stay selected after loading.
    EXPECT_EQ((HGDIOBJ)splash.image, GetCurrentObject(splash.getDC(), OBJ_BITMAP));
    EXPECT_EQ((HGDIOBJ)splash.getPalette(), GetCurrentObject(splash.getDC(), OBJ_PAL));
}

// Each row gives a path, the expected return value and whether a palette must exist. A 24-bit
// picture loads but has no palette, and a refused file must leave the object empty, with width 0
// and a null DC.
TEST(UiBitmap, FilesWithAndWithoutPaletteAndRefusedOnes)
{
    struct Case {
        std::string path;
        int loaded;
        bool palette;
    } cases[] = {
        {testArt("rgb24.bmp"), 1, false},
        {testArt("rle8.bmp"), 0, false},
        {testArt("missing.bmp"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UiBitmap b;
        EXPECT_EQ(c.loaded, b.loadFile(c.path.c_str()));
        EXPECT_EQ(c.loaded, b.isLoaded());
        EXPECT_EQ(c.palette, b.getPalette() != NULL);
        if (!c.loaded) {
            EXPECT_EQ(0, b.getWidth());
            EXPECT_EQ(nullptr, b.getDC());
        } else {
            EXPECT_GT(b.getWidth(), 0);
            EXPECT_EQ(24, b.dib.dsBm.bmBitsPixel);
        }
    }
}

TEST(UiBitmap, LoadingTwiceIsAPreconditionViolation)
{
    BoxRecorder boxes;
    UiBitmap b(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_SUCCESS));
    ASSERT_TRUE(b.isLoaded());
    // Kept so that the check after the refused second load can tell that the first bitmap was not
    // replaced.
    HBITMAP first = b.image;
    EXPECT_EQ(0, b.loadResource(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_FAILURE)));
    ASSERT_EQ(1u, boxes.count());
    // The failed precondition is reported in a box that quotes its condition, and the recorder
    // captures that text.
    EXPECT_NE(std::string::npos, boxes.last().text.find("hImage == NULL"));
    EXPECT_EQ(first, b.image);
    EXPECT_EQ(56, b.getWidth());
}

// The callback takes no argument, so it can only count its calls in a variable outside the test.
int cancels = 0;
void onCancel() { cancels++; }

TEST(StatusWindow, ShowsProgressAndCancelsOnce)
{
    loadShell();
    StatusWindow s;
    ASSERT_EQ(1, s.create("Copying", onCancel, NULL));
    HWND w = s.window;
    EXPECT_EQ("Copying", windowText(w));
    // A second create while the window is open returns 0.
    EXPECT_EQ(0, s.create("Again", onCancel, NULL));
    EXPECT_EQ(1, s.set("file 3 of 7", 42));
    EXPECT_EQ("file 3 of 7", windowText(GetDlgItem(w, IDC_SW_STATUS)));
    EXPECT_EQ(42, (int)SendDlgItemMessageA(w, IDC_SW_PROGRESS, PBM_GETPOS, 0, 0));
    // With FALSE as wParam, PBM_GETRANGE returns the upper limit. It is 100, so the position 42
    // reads as 42 percent.
    EXPECT_EQ(100, (int)SendDlgItemMessageA(w, IDC_SW_PROGRESS, PBM_GETRANGE, FALSE, 0));
    EXPECT_EQ(1, s.setCaption("Installing"));
    EXPECT_EQ("Installing", windowText(w));

    cancels = 0;
    // SendMessage returns only after the window has handled the click, so the results can be
    // checked at once without pumping messages.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(w, IDCANCEL));
    EXPECT_EQ(1, cancels);
    EXPECT_EQ(nullptr, s.window);
    // The local copy of the handle is needed here, because the object's own one is already null.
    EXPECT_FALSE(IsWindow(w));

    // Once closed, each of these calls returns 0, and the cancel count stays at 1.
    EXPECT_EQ(0, s.setStatus("late"));
    EXPECT_EQ(0, s.set("late", 50));
    EXPECT_EQ(0, s.setProgress(50));
    EXPECT_EQ(0, s.setCaption("late"));
    EXPECT_EQ(0, s.setCallback(onCancel));
    EXPECT_EQ(1, cancels);

    // It can be opened again, and Cancel without a callback just closes it.
    ASSERT_EQ(1, s.create("Again", NULL, NULL));
    w = s.window;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(w, IDCANCEL));
    EXPECT_EQ(nullptr, s.window);
    // Still 1: the callback of the first opening does not carry over to a window created with
    // NULL.
    EXPECT_EQ(1, cancels);
}

}  // namespace
