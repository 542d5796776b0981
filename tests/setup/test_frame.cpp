// The wizard frame with the real English language library: captions, the
// page protocol (refusing to be left, disabling and enabling the buttons),
// Finish and Quit through the finish dialog, the layout, the tabs mode and
// the message loop's software timers.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "setup/CopyProgress.h"
#include "setup/dialog.h"
#include "setup/wizards.h"
#include "tests/setup/shell.h"

namespace {

// What each scripted page answers and what it was asked.
struct Script {
    // refuseNext and refuseBack are answered as they stand, nonzero keeping the page; shownFlags
    // takes PAGE_NO_BACK and PAGE_NO_NEXT bits. They are read at each message, so a test can
    // change them while the frame is open.
    int refuseNext = 0, refuseBack = 0, shownFlags = 0;
    int shrinkTo[2] = {0, 0};  // a smaller page: its size in pixels
    int asked[3] = {0, 0, 0};  // WM_PAGE_NEXT, WM_PAGE_BACK, WM_PAGE_SHOWN received
    int timers = 0;
    int okPressed = 0;         // the page's own OK button
};
Script scripts[3];

// Each page stores its index in DWLP_USER at WM_INITDIALOG; the later messages use it to find the
// page's entry in scripts, where the answer comes from and the question is counted.
INT_PTR CALLBACK scriptedPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        int i = ((PageParam*)lParam)->index;
        SetWindowLongPtrA(page, DWLP_USER, i);
        if (scripts[i].shrinkTo[0])
            SetWindowPos(page, NULL, 0, 0, scripts[i].shrinkTo[0], scripts[i].shrinkTo[1], SWP_NOMOVE | SWP_NOZORDER);
        return TRUE;
    }
    Script& s = scripts[GetWindowLongPtrA(page, DWLP_USER)];
    switch (message) {
    // A dialog procedure's return value only says that the message was handled. The answer for the
    // sender travels in DWLP_MSGRESULT, so it has to be set before returning TRUE.
    case WM_PAGE_NEXT: s.asked[0]++; SetWindowLongPtrA(page, DWLP_MSGRESULT, s.refuseNext); return TRUE;
    case WM_PAGE_BACK: s.asked[1]++; SetWindowLongPtrA(page, DWLP_MSGRESULT, s.refuseBack); return TRUE;
    case WM_PAGE_SHOWN: s.asked[2]++; SetWindowLongPtrA(page, DWLP_MSGRESULT, s.shownFlags); return TRUE;
    case WM_TIMER: if (wParam == 5) s.timers++; return TRUE;
    // lParam holds the button's window for a real press; an IDOK command that comes from no
    // control has 0 there and is not counted.
    case WM_COMMAND: if (LOWORD(wParam) == IDOK && lParam) s.okPressed++; return TRUE;
    }
    return FALSE;
}

const PageInfo kPages[] = {
    {"Welcome", scriptedPage, IDD_TEXTPAGE, 0},
    {"Second", scriptedPage, IDD_TEXTPAGE, 0},
    {"Third", scriptedPage, IDD_TEXTPAGE, 0},
};

int finishCalls = 0;
INT_PTR finishAnswer = 0;
// Answers at once instead of opening a window. finishAnswer plays the dialog's result, 0 for back
// to the wizard and 1 for ending it, and the checks make sure the frame asks with the finish
// template, itself as owner and the real procedure.
INT_PTR WINAPI answerFinish(HINSTANCE, LPCSTR name, HWND owner, DLGPROC proc, LPARAM)
{
    EXPECT_EQ(IDD_FINISH, (int)(INT_PTR)name);
    EXPECT_EQ(hMainWnd, owner);
    EXPECT_EQ((DLGPROC)doneDlgProc, proc);
    finishCalls++;
    return finishAnswer;
}

// Height of a 16-unit push button of a page (the diagnostics view's Begin
// button), from a page made from the real template.
int pageButtonHeight()
{
    // The page needs a parent to be created in; destroying that parent takes the page along. If
    // the page cannot be made, r stays empty and the height is 0.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, NULL, NULL, NULL, NULL);
    HWND page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIAG_SIMPLE), parent, nullDlgProc, 0);
    RECT r = {0, 0, 0, 0};
    if (page) GetWindowRect(GetDlgItem(page, IDC_S_BEGIN), &r);
    DestroyWindow(parent);
    return r.bottom - r.top;
}

// Moves only when a test changes it, which makes the expiry of a timer independent of the
// machine's speed.
unsigned fakeNow = 5000;
unsigned fakeClock() { return fakeNow; }

// Builds real windows from the real library for each test. Tests that loop over cases call SetUp
// and TearDown themselves, so both have to work several times within one test.
class Frame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadShell();
        ASSERT_TRUE(hResInstance);
        ASSERT_TRUE(uibmSplash.isLoaded());
        ASSERT_EQ(1, registerWindowClasses());
    }

    void SetUp() override
    {
        for (Script& s : scripts) s = Script();
        finishCalls = 0;
        finishAnswer = 0;
        dialogBoxHook = answerFinish;
        defaultTab = TAB_INSTALL;
        alreadyInstalled = 0;
        installedState = 0;
        showTabs = 0;
        showSlides = 0;
        wTimer::initAll();
    }

    void TearDown() override
    {
        // A confirmed quit has already destroyed the frame. Otherwise the root goes, which with
        // the backdrop is hSlideWnd and takes hMainWnd with it.
        if (IsWindow(hRootWnd)) DestroyWindow(hRootWnd);
        // Empties the queue, so that a WM_QUIT left behind cannot end the next case's first pump.
        pumpMessages();
        DeleteObject(hFrameFont);
        hMainWnd = hSlideWnd = hRootWnd = hTabWnd = NULL;
        timerClockHook = defaultClock;
        wTimer::initAll();
    }

    // The windows must exist before buildFrame fills them with pages. Pumping afterwards lets
    // posted messages take effect before a test looks. The ASSERT leaves only this helper, not the
    // calling test.
    void build(const PageInfo* pages = kPages, int count = 3)
    {
        ASSERT_EQ(1, createFrameWindows());
        buildFrame(pages, count);
        pumpMessages();
    }

    // The id sent is 0, so the frame can tell its buttons apart only by the handle in lParam.
    // SendMessageA returns after the click is handled, and no pumping is needed before looking at
    // its direct effects.
    static void click(HWND button)
    {
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)button);
    }
    static int current() { return (int)GetWindowLongPtrA(hMainWnd, GWLP_USERDATA); }
    // A click on tab n of the tabs mode's strip.
    static void clickTab(int n)
    {
        RECT item;
        ASSERT_TRUE(SendMessageA(hTabWnd, TCM_GETITEMRECT, n, (LPARAM)&item));
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        // Mouse messages take client coordinates, the ones TCM_GETITEMRECT gives, so the middle of
        // the item can be used unconverted. The strip itself turns the press into the
        // notifications that change the page.
        SendMessageA(hTabWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(hTabWnd, WM_LBUTTONUP, 0, at);
        pumpMessages();
    }
    static HWND page(int n) { return getPageWindow(hTabWnd, n); }

    static ClockHook defaultClock;
};
// Taken during static initialisation, before a test can put fakeClock in; TearDown restores it.
ClockHook Frame::defaultClock = timerClockHook;

TEST_F(Frame, StartsOnTheFirstPageWithBackDisabled)
{
    build();
    EXPECT_EQ("Aerovale Setup:Welcome", windowText(hMainWnd));
    EXPECT_EQ(0, current());
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));
    EXPECT_TRUE(IsWindowEnabled(hNextButton));
    EXPECT_EQ("Next >", windowText(hNextButton));
    EXPECT_EQ("Quit", windowText(hQuitButton));
    EXPECT_TRUE(IsWindowVisible(page(0)));
    EXPECT_FALSE(IsWindowVisible(page(1)));
    EXPECT_EQ(1, scripts[0].asked[2]);
}

TEST_F(Frame, TextPagesShowTheirLibraryText)
{
    build(installPages, installPagesCount);
    EXPECT_EQ("Aerovale Setup:Welcome", windowText(hMainWnd));
    char expected[254];
    // The result above 0 rules out that two empty texts are compared. Strings 8 and 9 belong to
    // the first two pages.
    ASSERT_GT(LoadStringA(hResInstance, 8, expected, sizeof expected), 0);
    EXPECT_EQ(expected, windowText(GetDlgItem(page(0), IDC_PAGETEXT)));
    ASSERT_GT(LoadStringA(hResInstance, 9, expected, sizeof expected), 0);
    EXPECT_EQ(expected, windowText(GetDlgItem(page(1), IDC_PAGETEXT)));
}

TEST_F(Frame, NextAndBackMoveBetweenNeighbours)
{
    build();
    click(hNextButton);
    EXPECT_EQ(1, current());
    EXPECT_EQ("Aerovale Setup:Second", windowText(hMainWnd));
    EXPECT_FALSE(IsWindowVisible(page(0)));
    EXPECT_TRUE(IsWindowVisible(page(1)));
    EXPECT_TRUE(IsWindowEnabled(hPrevButton));
    EXPECT_EQ(1, scripts[0].asked[0]);

    click(hPrevButton);
    EXPECT_EQ(0, current());
    EXPECT_EQ(1, scripts[1].asked[1]);
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));
    EXPECT_EQ(2, scripts[0].asked[2]);
}

TEST_F(Frame, APageCanRefuseToBeLeft)
{
    scripts[0].refuseNext = 1;
    scripts[1].refuseBack = 1;
    build();
    click(hNextButton);
    EXPECT_EQ(0, current());
    // The refusal comes before the neighbour is shown, so page 1 has received no WM_PAGE_SHOWN.
    EXPECT_EQ(0, scripts[1].asked[2]);
    EXPECT_TRUE(IsWindowVisible(page(0)));

    scripts[0].refuseNext = 0;
    click(hNextButton);
    ASSERT_EQ(1, current());
    click(hPrevButton);
    EXPECT_EQ(1, current());
    EXPECT_EQ(1, scripts[1].asked[1]);
}

TEST_F(Frame, ShownFlagsDisableButtonsUntilThePageEnablesThem)
{
    // Set before build, because page 0 gives its flags while the frame is being built. Page 0 asks
    // only for Next to be disabled; Back is disabled there anyway, as nothing comes before it.
    scripts[1].shownFlags = PAGE_NO_BACK | PAGE_NO_NEXT;
    scripts[0].shownFlags = PAGE_NO_NEXT;
    build();
    EXPECT_FALSE(IsWindowEnabled(hNextButton));
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));
    SendMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 1, 0);
    click(hNextButton);
    ASSERT_EQ(1, current());
    EXPECT_FALSE(IsWindowEnabled(hNextButton));
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));

    // Another notification of the strip does not undo what the page asked.
    NMHDR other = {hTabWnd, WIZARD_TAB_ID, (UINT)NM_CLICK};
    SendMessageA(hMainWnd, WM_NOTIFY, WIZARD_TAB_ID, (LPARAM)&other);
    EXPECT_FALSE(IsWindowEnabled(hNextButton));
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));

    SendMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 1, 0);
    EXPECT_TRUE(IsWindowEnabled(hNextButton));
    EXPECT_FALSE(IsWindowEnabled(hPrevButton));
    SendMessageA(hMainWnd, WM_PAGE_ENABLEBACK, 1, 0);
    EXPECT_TRUE(IsWindowEnabled(hPrevButton));
    SendMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(hNextButton));
}

TEST_F(Frame, FinishAndQuitAskTheFinishDialog)
{
    struct Case {
        const char* how;
        bool fromLastPage;
        INT_PTR answer;
        bool ends;
    } cases[] = {
        {"Finish, back to install", true, 0, false},
        {"Finish, quit", true, 1, true},
        {"Quit, back to install", false, 0, false},
        {"Quit, quit", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SetUp();
        build();
        if (c.fromLastPage) {
            click(hNextButton);
            click(hNextButton);
            ASSERT_EQ(2, current());
            EXPECT_EQ("Finish", windowText(hNextButton));
        }
        finishAnswer = c.answer;
        click(c.fromLastPage ? hNextButton : hQuitButton);
        // True when the pump met WM_QUIT, which must happen only if the dialog's answer ends the
        // wizard.
        bool quit = pumpMessages();
        EXPECT_EQ(1, finishCalls);
        EXPECT_EQ(c.ends, quit);
        EXPECT_EQ(c.ends, !IsWindow(hMainWnd));
        if (!c.ends) {
            EXPECT_TRUE(IsWindowVisible(hMainWnd));
            EXPECT_EQ(c.fromLastPage ? 2 : 0, current());
        }
        TearDown();
    }
}

// Quit while the installation copies: the finish dialog's question; when
// confirmed, the copy is told to stop and the frame waits for its page to
// end the wizard (the installation takes away what it wrote first). The
// tabs strip cannot leave the page meanwhile.
TEST_F(Frame, QuitDuringTheCopyStopsItFirst)
{
    struct Case {
        INT_PTR answer;
        int reinstall;  // the reinstall wizard, which otherwise asks nothing
    } cases[] = {{0, 0}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        INT_PTR answer = c.answer;
        SCOPED_TRACE(std::string(answer ? "Quit Anyway" : "Back to Install") + (c.reinstall ? ", reinstall" : ""));
        SetUp();
        // With alreadyInstalled set and installedState 0, leaving would normally ask nothing; the
        // third case shows that a running copy still brings up the question.
        alreadyInstalled = c.reinstall;
        showTabs = 1;
        build();
        finishAnswer = answer;
        copyProgressBegin(12, 25);
        click(hQuitButton);
        EXPECT_FALSE(pumpMessages());
        EXPECT_EQ(1, finishCalls);
        EXPECT_TRUE(IsWindow(hMainWnd)) << "the frame went while the copy ran";
        EXPECT_EQ(answer != 0, copyStopRequested() != 0);
        // A confirmed quit hides the frame at once but keeps its window alive; going back leaves
        // it visible.
        EXPECT_EQ(answer == 0, IsWindowVisible(hMainWnd) != 0);
        clickTab(2);
        EXPECT_EQ(0, current()) << "the tabs left the copying page";
        // Ended in both outcomes, or the next case would start with a copy still running. Only
        // after it does the page's WM_PAGE_QUIT destroy the frame.
        copyProgressEnd();
        if (answer) {
            PostMessageA(hMainWnd, WM_PAGE_QUIT, 0, 0);
            EXPECT_TRUE(pumpMessages());
            EXPECT_FALSE(IsWindow(hMainWnd));
        }
        TearDown();
    }
}

TEST_F(Frame, LeavingTheDiagnoseWizardShowsNoFinishDialog)
{
    defaultTab = TAB_DIAGNOSE;
    build();
    click(hQuitButton);
    EXPECT_TRUE(pumpMessages());
    EXPECT_EQ(0, finishCalls);
    EXPECT_FALSE(IsWindow(hMainWnd));
}

TEST_F(Frame, LayoutFollowsTheSplashAndTheLargestPage)
{
    scripts[1].shrinkTo[0] = 200;
    scripts[1].shrinkTo[1] = 100;
    for (int slides = 0; slides < 2; slides++) {
        SCOPED_TRACE(slides ? "with backdrop" : "top-level");
        SetUp();
        scripts[1].shrinkTo[0] = 200;
        scripts[1].shrinkTo[1] = 100;
        showSlides = slides;
        build();
        ASSERT_EQ(slides ? hSlideWnd : hMainWnd, hRootWnd);
        const int W = 99, H = 355;
        RECT big;
        // Page 0 keeps its template size and is the largest, so it sets w and h for the strip.
        GetWindowRect(page(0), &big);
        int w = big.right - big.left, h = big.bottom - big.top;

        RECT tab = rectInParent(hTabWnd);
        EXPECT_EQ(W + 5, tab.left);
        EXPECT_EQ(5, tab.top);
        EXPECT_EQ(w, tab.right - tab.left);
        EXPECT_EQ(h, tab.bottom - tab.top);

        RECT small = rectInParent(page(1));
        EXPECT_EQ(200, small.right - small.left);
        // The smaller page is centred in the strip: with w = 400 and h = 300, a 200 x 100 page
        // sits at 100, 100.
        EXPECT_EQ((w - 200) / 2, small.left);
        EXPECT_EQ((h - 100) / 2, small.top);
        RECT first = rectInParent(page(0));
        EXPECT_EQ(0, first.left);
        EXPECT_EQ(0, first.top);

        // At 96 DPI: buttons as high as the pages' push buttons (16 dialog
        // units of the pages' font), Quit one button high under the bitmap.
        const int B = pageButtonHeight();
        // The content is as high as the taller column: bitmap plus Quit, or pages plus Back and
        // Next. With H = 355, B = 26 and h = 300 that is the greater of 387 and 341, so 387, and
        // Quit's top comes to 177 - 177 + 355 + 3 = 358, 3 pixels below the bitmap. A taller page
        // raises C and moves Quit down.
        int C = H + 6 + B > h + 15 + B ? H + 6 + B : h + 15 + B;
        RECT quit = rectInParent(hQuitButton);
        EXPECT_EQ(3, quit.left);
        EXPECT_EQ((C - B - 6) / 2 - H / 2 + H + 3, quit.top);
        EXPECT_EQ(W - 6, quit.right - quit.left);
        EXPECT_EQ(B, quit.bottom - quit.top);
        // m is the middle of the page area; Back, W wide, ends 5 pixels before it and Next begins
        // 5 pixels after it.
        int m = W + 5 + w / 2;
        RECT back = rectInParent(hPrevButton), next = rectInParent(hNextButton);
        EXPECT_EQ(m - 5 - W, back.left);
        EXPECT_EQ(m + 5, next.left);
        EXPECT_EQ(h + 10, back.top);
        EXPECT_EQ(h + 10, next.top);
        EXPECT_EQ(W, next.right - next.left);
        EXPECT_EQ(B, next.bottom - next.top);

        // Nothing is cut off by the window's edge.
        RECT client;
        GetClientRect(hMainWnd, &client);
        for (RECT r : {quit, back, next, tab}) {
            EXPECT_LE(r.right, client.right);
            EXPECT_LE(r.bottom, client.bottom);
        }
        if (slides) {
            RECT window;
            GetWindowRect(hMainWnd, &window);
            EXPECT_EQ(W + w + 10 + GetSystemMetrics(SM_CXDLGFRAME), window.right - window.left);
            EXPECT_EQ(C + GetSystemMetrics(SM_CYDLGFRAME), window.bottom - window.top);
            EXPECT_EQ(GetParent(hMainWnd), hSlideWnd);
            EXPECT_EQ("Aerovale Setup:Welcome", windowText(hSlideWnd));
        }
        TearDown();
    }
}

TEST_F(Frame, TabsModeShowsTheStripAndClicksChangePages)
{
    showTabs = 1;
    build();
    RECT pageRect;
    GetWindowRect(page(0), &pageRect);
    RECT tab = rectInParent(hTabWnd);
    RECT grown = {0, 0, pageRect.right - pageRect.left, pageRect.bottom - pageRect.top};
    // With TRUE, TCM_ADJUSTRECT turns a display area into the window size that holds it together
    // with the tabs. The strip must have just that size around the page.
    SendMessageA(hTabWnd, TCM_ADJUSTRECT, TRUE, (LPARAM)&grown);
    EXPECT_EQ(grown.right - grown.left, tab.right - tab.left);
    EXPECT_EQ(grown.bottom - grown.top, tab.bottom - tab.top);
    EXPECT_GT(tab.bottom - tab.top, pageRect.bottom - pageRect.top);

    clickTab(2);
    EXPECT_EQ(2, current());
    EXPECT_EQ("Aerovale Setup:Third", windowText(hMainWnd));
    EXPECT_FALSE(IsWindowVisible(page(0)));
    EXPECT_TRUE(IsWindowVisible(page(2)));
    // A tab click changes the page without sending WM_PAGE_NEXT to the one being left.
    EXPECT_EQ(0, scripts[0].asked[0]);
    EXPECT_EQ("Finish", windowText(hNextButton));
}

// A key as the message loop gets it from the keyboard, then the loop runs
// until everything it caused is done.
static void key(WPARAM vk)
{
    HWND focus = GetFocus();
    PostMessageA(focus ? focus : hMainWnd, WM_KEYDOWN, vk, 1);
    // Repeat count 1 in both; the top two bits set mark a key that was down and is now released.
    PostMessageA(focus ? focus : hMainWnd, WM_KEYUP, vk, 0xC0000001);
    // WM_QUIT is delivered only once the posted messages are used up, so the loop handles the key
    // before it returns.
    PostQuitMessage(0);
    runMessageLoop();
}

TEST_F(Frame, EnterIsNextWhileNextIsEnabledAndEscIsQuit)
{
    scripts[0].shownFlags = PAGE_NO_NEXT;
    build();
    key(VK_RETURN);
    EXPECT_EQ(0, current());
    EXPECT_EQ(0, scripts[0].asked[0]);

    SendMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 1, 0);
    key(VK_RETURN);
    EXPECT_EQ(1, current());
    EXPECT_EQ(1, scripts[0].asked[0]);

    finishAnswer = 0;
    key(VK_ESCAPE);
    EXPECT_EQ(1, finishCalls);
    EXPECT_TRUE(IsWindowVisible(hMainWnd));
    EXPECT_EQ(1, current());
}

TEST_F(Frame, TabReachesThePagesButtonsThenTheFramesAndEnterPressesTheFocusedOne)
{
    // A page with a button of its own (the uninstall page's template).
    const PageInfo pages[] = {
        {"Welcome", scriptedPage, IDD_UNINSTALL, 0},
        {"Second", scriptedPage, IDD_TEXTPAGE, 0},
    };
    build(pages, 2);
    SetForegroundWindow(hRootWnd);
    pumpMessages();
    ASSERT_EQ(hMainWnd, GetFocus());
    HWND pageButton = GetDlgItem(page(0), IDOK);
    // Shift+Tab from the frame itself goes round to the last button.
    BYTE keys[256];
    GetKeyboardState(keys);
    // Posted key messages do not change the keyboard state, and the dialog navigation reads Shift
    // from there; 0x80 marks it as held. It is cleared after the key, otherwise the Tabs below
    // would go backwards too.
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    key(VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(hQuitButton, GetFocus());
    // The page button at the end shows that the order wraps round; it also leaves the focus where
    // the Enter below is to press it.
    const HWND order[] = {pageButton, hNextButton, hQuitButton, pageButton};  // Back is disabled
    for (HWND expected : order) {
        key(VK_TAB);
        EXPECT_EQ(expected, GetFocus());
    }
    key(VK_RETURN);
    // Enter goes to the focused page button and not to Next, although Next is enabled, so page 0
    // is not asked to be left.
    EXPECT_EQ(1, scripts[0].okPressed);
    EXPECT_EQ(0, current());
    EXPECT_EQ(0, scripts[0].asked[0]);
}

TEST_F(Frame, FrameAndPagesShareOneBackgroundColour)
{
    for (int slides = 0; slides < 2; slides++) {
        SCOPED_TRACE(slides ? "with backdrop" : "top-level");
        SetUp();
        showSlides = slides;
        build();
        // Painting is forced now, because GetPixel reads what has been drawn and a pending
        // WM_PAINT would leave old pixels.
        RedrawWindow(hRootWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Between the splash picture and the pages; the text page's margin.
        HDC frameDC = GetDC(hMainWnd), pageDC = GetDC(page(0));
        // The pages begin 5 pixels right of the bitmap, so 2 pixels to its right lies on the
        // frame's own background.
        COLORREF frame = GetPixel(frameDC, uibmSplash.getWidth() + 2, 2);
        COLORREF pageColour = GetPixel(pageDC, 2, 2);
        ReleaseDC(hMainWnd, frameDC);
        ReleaseDC(page(0), pageDC);
        EXPECT_EQ(pageColour, GetSysColor(COLOR_3DFACE));
        EXPECT_EQ(frame, pageColour);
        TearDown();
    }
}

TEST_F(Frame, MessageLoopDeliversPageTimersAndReturnsTheQuitCode)
{
    timerClockHook = fakeClock;
    build();
    setTimer(page(0), 5, 100);
    // One past the 100 set above, so the timer is due. WM_NULL gives the loop something to handle
    // before WM_QUIT, and the quit code 7 has to come back unchanged.
    fakeNow += 101;
    PostMessageA(hMainWnd, WM_NULL, 0, 0);
    PostQuitMessage(7);
    EXPECT_EQ(7, runMessageLoop());
    EXPECT_EQ(1, scripts[0].timers);
}

// The titles of the install wizard's pages, on text pages.
const PageInfo kInstallTitles[] = {
    {"Welcome", scriptedPage, IDD_TEXTPAGE, 0},        {"About Diagnostics", scriptedPage, IDD_TEXTPAGE, 0},
    {"Diagnostics", scriptedPage, IDD_TEXTPAGE, 0},    {"System Information", scriptedPage, IDD_TEXTPAGE, 0},
    {"Install", scriptedPage, IDD_TEXTPAGE, 0},        {"Install Status", scriptedPage, IDD_TEXTPAGE, 0},
};

// Width and height of a text in a window's font, on one line.
SIZE textSize(HWND window, const char* text)
{
    HDC dc = GetDC(window);
    // A new DC starts with the system font, so measuring needs the window's own font selected; the
    // old one goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(window, WM_GETFONT, 0, 0));
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

// The tabs mode's strip shows every title whole, without scroll arrows.
void expectWholeStrip()
{
    RECT strip;
    GetClientRect(hTabWnd, &strip);
    int items = (int)SendMessageA(hTabWnd, TCM_GETITEMCOUNT, 0, 0);
    EXPECT_EQ(6, items);
    for (int i = 0; i < items; i++) {
        RECT item;
        ASSERT_TRUE(SendMessageA(hTabWnd, TCM_GETITEMRECT, i, (LPARAM)&item));
        char title[80] = "";
        TCITEMA t;
        memset(&t, 0, sizeof t);
        t.mask = TCIF_TEXT;
        t.pszText = title;
        t.cchTextMax = sizeof title;
        SendMessageA(hTabWnd, TCM_GETITEMA, i, (LPARAM)&t);
        SCOPED_TRACE(title);
        EXPECT_GE(item.left, 0);
        EXPECT_LE(item.right, strip.right) << "tab beyond the strip's end";
        EXPECT_LE(textSize(hTabWnd, title).cx, item.right - item.left) << "title cut off";
    }
    // A tab control that runs out of room adds an up-down child for scrolling. The pages are
    // children of the strip as well, hence the check of the class.
    for (HWND c = GetWindow(hTabWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        EXPECT_FALSE(windowClass(c) == "msctls_updown32" && IsWindowVisible(c)) << "scroll arrows on the strip";
}

TEST_F(Frame, TabsModeStripShowsEveryTitle)
{
    showTabs = 1;
    build(kInstallTitles, 6);
    expectWholeStrip();
}

// The frame at the DPI of this process (it is read when a process starts):
// run by FrameDpi below in a process of its own for each DPI.
TEST_F(Frame, FollowsTheSystemDpi)
{
    const char* want = getenv("AV_FRAME_DPI");
    if (!want) GTEST_SKIP() << "run by FrameDpi.ScalesAt96And120And144";
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    // Without this, a setting that did not take effect would let the three runs pass at one and
    // the same DPI.
    ASSERT_EQ(atoi(want), dpi) << "the prefix's DPI did not reach this process";

    static const PageInfo pages[] = {
        {"Diagnostics", nullDlgProc, IDD_DIAG_SIMPLE, 0},
        {"Install", nullDlgProc, IDD_INSTALL, 0},
    };
    for (int slides = 0; slides < 2; slides++) {
        SCOPED_TRACE(slides ? "with backdrop" : "top-level");
        SetUp();
        showSlides = slides;
        build(pages, 2);
        RECT begin;
        GetWindowRect(GetDlgItem(page(0), IDC_S_BEGIN), &begin);
        const int pageButton = begin.bottom - begin.top;
        RECT client, tab = rectInParent(hTabWnd);
        GetClientRect(hMainWnd, &client);
        // One font: the frame's buttons have the pages' font.
        LOGFONTA frameFont, pageFont;
        GetObjectA((HFONT)SendMessageA(hNextButton, WM_GETFONT, 0, 0), sizeof frameFont, &frameFont);
        GetObjectA((HFONT)SendMessageA(page(0), WM_GETFONT, 0, 0), sizeof pageFont, &pageFont);
        EXPECT_EQ(pageFont.lfHeight, frameFont.lfHeight);
        EXPECT_STREQ(pageFont.lfFaceName, frameFont.lfFaceName);
        for (HWND button : {hPrevButton, hNextButton, hQuitButton}) {
            RECT r = rectInParent(button);
            SCOPED_TRACE(windowText(button));
            // Two pixels of difference allow for rounding between dialog units and pixels.
            EXPECT_NEAR(pageButton, r.bottom - r.top, 2) << "not as high as the page's buttons";
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << "outside the window";
            // 8 pixels beyond the text leave room for the button's edges.
            EXPECT_LE(textSize(button, windowText(button).c_str()).cx + 8, r.right - r.left) << "caption cut off";
            RECT x;
            EXPECT_FALSE(IntersectRect(&x, &r, &tab)) << "over the pages";
        }
        EXPECT_TRUE(tab.left >= 0 && tab.top >= 0 && tab.right <= client.right && tab.bottom <= client.bottom);
        // Every control of the pages inside its own window.
        for (int n = 0; n < 2; n++) {
            RECT pageClient;
            GetClientRect(page(n), &pageClient);
            for (HWND c = GetWindow(page(n), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                RECT r = rectInParent(c);
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= pageClient.right && r.bottom <= pageClient.bottom)
                    << "control " << GetDlgCtrlID(c) << " of page " << n << " outside it";
            }
        }
        // Quit stays under the bitmap.
        EXPECT_GE(rectInParent(hQuitButton).top, uibmSplash.getHeight());
        EXPECT_LE(rectInParent(hQuitButton).right, uibmSplash.getWidth());
        TearDown();
    }
    SetUp();
    showTabs = 1;
    build(kInstallTitles, 6);
    expectWholeStrip();
}

}  // namespace

// Runs the check above in a process of its own at 96, 120 and 144 DPI. It
// sets the DPI of the whole prefix, so it runs alone (setup_test_frame_dpi).
TEST(FrameDpi, ScalesAt96And120And144)
{
    if (!getenv("AV_FRAME_DPI_RUNS")) GTEST_SKIP() << "runs alone as setup_test_frame_dpi";
    HKEY desktop;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &desktop, NULL));
    DWORD old = 0, size = sizeof old, type = 0;
    // Remembers value and type, or that there was none, so the end of the test can put the same
    // state back.
    bool hadOld = RegQueryValueExA(desktop, "LogPixels", NULL, &type, (BYTE*)&old, &size) == ERROR_SUCCESS;
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof self);
    for (DWORD dpi : {96u, 120u, 144u}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, (const BYTE*)&dpi, sizeof dpi);
        // The child inherits the environment; the variable lifts its skip and tells it which DPI
        // to expect.
        SetEnvironmentVariableA("AV_FRAME_DPI", std::to_string(dpi).c_str());
        // The path is quoted in case it has spaces, and a std::string supplies the writable buffer
        // CreateProcessA takes.
        std::string command = std::string("\"") + self + "\" --gtest_color=no --gtest_filter=Frame.FollowsTheSystemDpi";
        STARTUPINFOA si;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi));
        // After two minutes the wait gives up. A child still running then reports STILL_ACTIVE,
        // which is not 0, so the check below fails.
        WaitForSingleObject(pi.hProcess, 120000);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(0u, code) << "the frame's check failed at " << dpi << " DPI (its output is above)";
    }
    SetEnvironmentVariableA("AV_FRAME_DPI", NULL);
    // A value that was missing is deleted, not set to a default, so the key ends as it began.
    if (hadOld)
        RegSetValueExA(desktop, "LogPixels", 0, type, (const BYTE*)&old, sizeof old);
    else
        RegDeleteValueA(desktop, "LogPixels");
    RegCloseKey(desktop);
}
