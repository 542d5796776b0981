#include "setup/diag.h"

#include <string.h>

#include "o/xlat.h"
#include "setup/pageProtocol.h"
#include "setup/report.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"

HWND comboDiagDialog = NULL;
HWND simpleDiagDialog = NULL;
HWND detailedDiagDialog = NULL;
HWND simpleDiagBeginButton = NULL;
HWND simpleDiagDetailsButton = NULL;
HWND simpleTestStatusWnd[NUM_TESTS];
HWND simpleTestLabelWnd[NUM_TESTS];

// A test's status line shows its label (from the workers too: the label is
// shown without waiting for this thread).
static void showLabel(int test)
{
    HWND label = simpleTestLabelWnd[test];
    if (label && !IsWindowVisible(label)) ShowWindowAsync(label, SW_SHOW);
}
HWND simpleAnalyzeTestButton = NULL;
HWND testStatusWnd[NUM_TESTS];
HWND detailButton[NUM_TESTS];
HWND beginTestButton = NULL;
HWND analyzeTestButton = NULL;
HWND detailList = NULL;
HWND detailTitle = NULL;
HWND hideDetailsButton = NULL;
HWND simpleSaveReportButton = NULL;
HWND saveReportButton = NULL;
int diagInfoWhichDetails = 0;

static void repaintNow(HWND window)
{
    // InvalidateRect with a null window would invalidate all windows on the desktop, and the
    // handles here are null once forgetView has run.
    if (!window) return;
    InvalidateRect(window, NULL, TRUE);
    UpdateWindow(window);
}

// Writes both Begin buttons, because the hidden view can be switched in during a run and must then
// offer the same action.
static void setBeginCaptions(const char* english)
{
    const char* text = XLAT(english);
    SetWindowTextA(simpleDiagBeginButton, text);
    SetWindowTextA(beginTestButton, text);
}

static void enableBegin(BOOL enable)
{
    EnableWindow(simpleDiagBeginButton, enable);
    EnableWindow(beginTestButton, enable);
}

// Save Report goes with Analyze: both speak of a run that has ended.
static void enableAnalyze(BOOL enable)
{
    EnableWindow(simpleAnalyzeTestButton, enable);
    EnableWindow(analyzeTestButton, enable);
    EnableWindow(simpleSaveReportButton, enable);
    EnableWindow(saveReportButton, enable);
}

// Whether the details text shows its last line (or has nothing to scroll).
static int showsNewestLine(HWND edit)
{
    SCROLLINFO si;
    memset(&si, 0, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(edit, SB_VERT, &si) || si.nMax <= 0) return 1;
    return si.nPos + (int)si.nPage > si.nMax;
}

// The details text of a test. The newest lines come at the end: a view that
// showed the end (or a test just chosen) keeps showing it; a view that the
// player scrolled up stays where it was.
static void showDetailsText(int test, int newTest)
{
    char text[TEST_DETAILS_SIZE];
    testGetStrings(test, text);
    if (!detailList) return;
    int follow = newTest || showsNewestLine(detailList);
    int first = (int)SendMessageA(detailList, EM_GETFIRSTVISIBLELINE, 0, 0);
    SetWindowTextA(detailList, text);
    if (follow) {
        int end = GetWindowTextLengthA(detailList);
        SendMessageA(detailList, EM_SETSEL, end, end);
        SendMessageA(detailList, EM_SCROLLCARET, 0, 0);
    } else if (first > 0) {
        SendMessageA(detailList, EM_LINESCROLL, 0, first);
    }
}

// ---- Views ---------------------------------------------------------------------

HWND createDetailedDiagWindow(HWND parent)
{
    // The final 1 arrives in diagDlgProc as the lParam of WM_INITDIALOG and selects the detailed
    // set-up. The global is assigned only after that message has been handled, so the set-up
    // cannot rely on it.
    detailedDiagDialog =
        CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIAG_DETAILED), parent, diagDlgProc, 1);
    return detailedDiagDialog;
}

HWND createSimpleDiagWindow(HWND parent)
{
    simpleDiagDialog = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIAG_SIMPLE), parent, diagDlgProc, 0);
    return simpleDiagDialog;
}

void handleSimpleInitDialog(HWND view)
{
    simpleDiagBeginButton = GetDlgItem(view, IDC_S_BEGIN);
    simpleDiagDetailsButton = GetDlgItem(view, IDC_S_DETAILS);
    for (int i = 0; i < NUM_TESTS; i++) {
        simpleTestStatusWnd[i] = GetDlgItem(view, IDC_S_STATUS0 + i);
        simpleTestLabelWnd[i] = GetDlgItem(view, IDC_S_LABEL0 + i);
    }
    testStatusHook = showLabel;
    simpleAnalyzeTestButton = GetDlgItem(view, IDC_S_ANALYZE);
    simpleSaveReportButton = GetDlgItem(view, IDC_S_SAVEREPORT);
    EnableWindow(simpleAnalyzeTestButton, FALSE);
    EnableWindow(simpleSaveReportButton, FALSE);
}

void handleDetailedInitDialog(HWND view)
{
    for (int i = 0; i < NUM_TESTS; i++) {
        testStatusWnd[i] = GetDlgItem(view, IDC_D_STATUS0 + i);
        detailButton[i] = GetDlgItem(view, IDC_D_DETAILS0 + i);
    }
    beginTestButton = GetDlgItem(view, IDC_D_BEGIN);
    analyzeTestButton = GetDlgItem(view, IDC_D_ANALYZE);
    detailList = GetDlgItem(view, IDC_D_DETAILLIST);
    detailTitle = GetDlgItem(view, IDC_D_DETAILTITLE);
    hideDetailsButton = GetDlgItem(view, IDC_D_HIDEDETAILS);
    saveReportButton = GetDlgItem(view, IDC_D_SAVEREPORT);
    EnableWindow(analyzeTestButton, FALSE);
    EnableWindow(saveReportButton, FALSE);
}

// Forgets the handles of a view that is going away, so that neither the
// page nor a worker touches its windows afterwards.
static void forgetView(HWND view)
{
    if (view == simpleDiagDialog) {
        simpleDiagDialog = simpleDiagBeginButton = simpleDiagDetailsButton = simpleAnalyzeTestButton = NULL;
        simpleSaveReportButton = NULL;
        for (int i = 0; i < NUM_TESTS; i++) simpleTestStatusWnd[i] = simpleTestLabelWnd[i] = NULL;
    } else if (view == detailedDiagDialog) {
        detailedDiagDialog = beginTestButton = analyzeTestButton = NULL;
        detailList = detailTitle = hideDetailsButton = saveReportButton = NULL;
        for (int i = 0; i < NUM_TESTS; i++) testStatusWnd[i] = detailButton[i] = NULL;
    }
}

// The change counter is cleared before the texts are fetched: a write that
// lands while they are shown raises it again and is shown on the next tick.
void updateDiagWindow()
{
    for (int i = 0; i < NUM_TESTS; i++) {
        if (detailTitle && GetWindowTextLengthA(detailTitle) == 0)
            SetWindowTextA(detailTitle, XLAT(testStatusTitle[0]));
        if (testInfoChanged[i] == 0) continue;
        testClearChanged(i);
        if (i == diagInfoWhichDetails) {
            showDetailsText(i, 0);
            repaintNow(detailList);
        }
        char status[TEST_STATUS_SIZE];
        testGetStatus(i, status);
        SetWindowTextA(testStatusWnd[i], status);
        SetWindowTextA(simpleTestStatusWnd[i], status);
        repaintNow(testStatusWnd[i]);
        repaintNow(simpleTestStatusWnd[i]);
    }
}

// Clicks and keys that reached the Begin buttons while a cancel was being
// handled were meant for "Cancel Tests": they are dropped, so that they do
// not start a new run once the caption reads "Begin Tests".
static void dropQueuedPresses()
{
    HWND buttons[] = {simpleDiagBeginButton, beginTestButton};
    MSG message;
    for (HWND button : buttons) {
        if (!button) continue;
        while (PeekMessageA(&message, button, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        while (PeekMessageA(&message, button, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }
}

void handleBeginTests(HWND view)
{
    if (testGetRunning() != 0) {
        cancelTests();
        setBeginCaptions("Begin Tests");
        dropQueuedPresses();
        return;
    }
    setBeginCaptions("Cancel Tests");
    enableBegin(TRUE);
    enableAnalyze(FALSE);
    for (int i = 0; i < NUM_TESTS; i++) {
        SetWindowTextA(testStatusWnd[i], "");
        SetWindowTextA(simpleTestStatusWnd[i], "");
    }
    testClearInfo();
    updateDiagWindow();
    beginTests();
    // A timer left from a cancelled run of this view is replaced, not doubled.
    killTimer(view, DIAG_TIMER_ID);
    setTimer(view, DIAG_TIMER_ID, DIAG_TIMER_PERIOD);
    repaintNow(view);
}

static void selectDetails(int test)
{
    int other = test != diagInfoWhichDetails;
    if (test != diagInfoWhichDetails && diagInfoWhichDetails >= 0) {
        SetWindowTextA(detailButton[diagInfoWhichDetails], XLAT("Details >>"));
        SetWindowTextA(detailTitle, XLAT(testStatusTitle[test]));
    }
    diagInfoWhichDetails = test;
    showDetailsText(test, other);
    for (int i = 0; i < NUM_TESTS; i++) SendMessageA(detailButton[i], BM_SETSTATE, FALSE, 0);
    SendMessageA(detailButton[test], BM_SETSTATE, TRUE, 0);
}

static void handleCommand(HWND view, HWND from)
{
    if (!from) return;
    if (from == simpleDiagDetailsButton) {
        ShowWindow(simpleDiagDialog, SW_HIDE);
        ShowWindow(detailedDiagDialog, SW_SHOW);
        repaintNow(simpleDiagDialog);
        repaintNow(detailedDiagDialog);
    } else if (from == hideDetailsButton) {
        ShowWindow(simpleDiagDialog, SW_SHOW);
        ShowWindow(detailedDiagDialog, SW_HIDE);
        repaintNow(simpleDiagDialog);
        repaintNow(detailedDiagDialog);
    } else if (from == analyzeTestButton || from == simpleAnalyzeTestButton) {
        analyzeResults();
    } else if (from == saveReportButton || from == simpleSaveReportButton) {
        saveReportWithDialog(hMainWnd ? hMainWnd : view);
    } else if (from == beginTestButton || from == simpleDiagBeginButton) {
        handleBeginTests(view);
    } else {
        for (int i = 0; i < NUM_TESTS; i++)
            if (from == detailButton[i]) selectDetails(i);
    }
}

static void handleTimer(HWND view)
{
    // The running count is read first: every worker writes its last line
    // before it lowers the count, so once it reads 0 this update shows all.
    int running = testGetRunning();
    updateDiagWindow();
    // Everything below runs on the first tick that reads 0. Stopping the timer there keeps the
    // results from being written again on later ticks.
    if (running != 0) return;
    setBeginCaptions("Begin Tests");
    enableAnalyze(TRUE);
    killTimer(view, DIAG_TIMER_ID);
    repaintNow(view);
    writeTestResultsToRegistry();
}

// Leaving during a run cancels it and disables Begin; the starting branch of handleBeginTests
// enables it again. Whatever results exist are written at once, without waiting for the workers.
static void handleLeave()
{
    if (testGetRunning() != 0) {
        cancelTests();
        setBeginCaptions("Begin Tests");
        enableBegin(FALSE);
    }
    writeTestResultsToRegistry();
}

// The details text is a multi-line edit, which keeps Tab, Enter and Esc for
// itself and hands them to its view: Tab and Shift+Tab then go on through
// the whole wizard, Enter presses nothing, Esc quits, as everywhere else.
static INT_PTR handleDetailsKeys(HWND view, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Outside the frame the message is declined, so the default dialog handling applies.
    if (!hMainWnd || !IsChild(hMainWnd, view)) return FALSE;
    if (message == WM_NEXTDLGCTL) SendMessageA(hMainWnd, WM_NEXTDLGCTL, wParam, lParam);
    else if (message == WM_CLOSE) PostMessageA(hMainWnd, WM_CLOSE, 0, 0);
    SetWindowLongPtrA(view, DWLP_MSGRESULT, 0);  // DM_GETDEFID: no default button here
    return TRUE;
}

INT_PTR CALLBACK diagDlgProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (lParam == 0)
            handleSimpleInitDialog(view);
        else
            handleDetailedInitDialog(view);
        SetFocus(simpleDiagBeginButton);
        return FALSE;
    case WM_SHOWWINDOW:
        if (!wParam) return FALSE;
        if (diagInfoWhichDetails >= 0 && diagInfoWhichDetails < NUM_TESTS) {
            SendMessageA(detailButton[diagInfoWhichDetails], BM_SETSTATE, TRUE, 0);
            SetWindowTextA(detailTitle, XLAT(testStatusTitle[diagInfoWhichDetails]));
        }
        setDialogFocus(view == detailedDiagDialog ? beginTestButton : simpleDiagBeginButton);
        return FALSE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        handleCommand(view, (HWND)lParam);
        return TRUE;
    case WM_TIMER:
        if (wParam != DIAG_TIMER_ID) return FALSE;
        handleTimer(view);
        return TRUE;
    case WM_PAGE_NEXT:
    case WM_PAGE_BACK:
        handleLeave();
        SetWindowLongPtrA(view, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_PAGE_SHOWN:
        handleBeginTests(view);
        SetWindowLongPtrA(view, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_DESTROY:
        killTimer(view, DIAG_TIMER_ID);
        // The wizard ends (Quit) during a run: the run is cancelled, and the
        // summary records it as not passed instead of keeping the last one.
        if (view == simpleDiagDialog && testGetRunning() != 0) {
            cancelTests();
            writeTestResultsToRegistry();
        }
        forgetView(view);
        return FALSE;
    case WM_NEXTDLGCTL:
    case DM_GETDEFID:
    case WM_CLOSE:
        return handleDetailsKeys(view, message, wParam, lParam);
    }
    return FALSE;
}

// ---- Page ----------------------------------------------------------------------

static SIZE windowSize(HWND window)
{
    // A view that could not be created counts as 0 by 0 and so does not affect the size of the
    // page.
    RECT r = {0, 0, 0, 0};
    if (window) GetWindowRect(window, &r);
    SIZE s = {r.right - r.left, r.bottom - r.top};
    return s;
}

INT_PTR CALLBACK diagnosticDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        createDetailedDiagWindow(page);
        createSimpleDiagWindow(page);
        SIZE d = windowSize(detailedDiagDialog), s = windowSize(simpleDiagDialog);
        // Width and height are chosen separately. Views of 300 by 200 and 250 by 260 give a page
        // of 300 by 260, with the first centred at (0, 30) and the second at (25, 0).
        int w = d.cx > s.cx ? d.cx : s.cx;
        int h = d.cy > s.cy ? d.cy : s.cy;
        SetWindowPos(page, NULL, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT area = {0, 0, w, h};
        if (detailedDiagDialog) centerWindow(detailedDiagDialog, area);
        if (simpleDiagDialog) centerWindow(simpleDiagDialog, area);
        ShowWindow(simpleDiagDialog, SW_SHOW);
        ShowWindow(detailedDiagDialog, SW_HIDE);
        comboDiagDialog = page;
        return TRUE;
    }
    case WM_SHOWWINDOW: {
        // The frame shows the page, not its views: the focus starts on the
        // Begin button of the view that is shown.
        if (!wParam) return FALSE;
        // (The page is not visible yet: look at the views' own style.)
        int detailed = detailedDiagDialog && (GetWindowLongA(detailedDiagDialog, GWL_STYLE) & WS_VISIBLE);
        HWND view = detailed ? detailedDiagDialog : simpleDiagDialog;
        HWND begin = view == detailedDiagDialog ? beginTestButton : simpleDiagBeginButton;
        if (begin) SetFocus(begin);
        return FALSE;
    }
    case WM_PAGE_NEXT:
    case WM_PAGE_BACK:
    case WM_PAGE_SHOWN: {
        // The simple view gets these messages even while the detailed one is shown, so a run
        // started by showing the page has its timer on the simple view. Without that view the
        // answer is 0, which blocks nothing.
        LRESULT answer = simpleDiagDialog ? SendMessageA(simpleDiagDialog, message, wParam, lParam) : 0;
        SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    case WM_DESTROY:
        if (page == comboDiagDialog) comboDiagDialog = NULL;
        return FALSE;
    }
    return FALSE;
}
