// The wizard frame: page tables, the tab control that holds the pages, the
// main window and the full-screen backdrop, the frame's side of the page
// protocol (its messages are in setup/pageProtocol.h), software timers for
// pages, the message loop; and the finish dialog with the reader of the
// game's version file.
#pragma once
#include <windows.h>
#include "setup/pageProtocol.h"

enum {
    WIZARD_TAB_ID = 500,     // control id of the tab control
    // The frame's buttons. Quit carries the id of a dialog's cancel button,
    // so Esc, which the dialog manager turns into that id, means Quit.
    FRAME_QUIT_ID = IDCANCEL,
    FRAME_NEXT_ID = 501,     // the frame's default button: Enter presses it
    FRAME_BACK_ID = 502,
    FRAME_TIMER_ID = 10,     // the main window's system timer, keeps the loop turning
    FRAME_TIMER_PERIOD = 100,
    MAX_TIMERS = 8,
};

// One page of a wizard.
struct PageInfo {
    const char* title;   // English; translated when the page is created
    DLGPROC proc;
    int templateId;      // dialog template of the language library
    int textId;          // text shown by textDlgProc; 0 for other pages
};

// Creation parameter of every page (lParam of WM_INITDIALOG).
struct PageParam {
    int index;
    int textId;
};

struct WizInfo {
    int id;                 // control id of the tab control
    const PageInfo* pages;
    int count;
    int showTabs;
    HFONT font;
    int created;            // out: pages actually created
    int width, height;      // out: size given to the tab control
};

extern const PageInfo installPages[];
extern const int installPagesCount;
extern const PageInfo reinstallPages[];
extern const int reinstallPagesCount;
extern const PageInfo uninstallPages[];
extern const int uninstallPagesCount;
extern const PageInfo diagPages[];
extern const int diagPagesCount;
extern const PageInfo debugPages[];
extern const int debugPagesCount;

extern HWND hTabWnd, hQuitButton, hNextButton, hPrevButton;
extern HFONT hFrameFont;

HWND createWizardDialog(HWND parent, WizInfo& info);
void setCurTabSel(HWND tab, int n);
void centerWindow(HWND window, const RECT& rect);
// The window of page n of the tab control, or null.
HWND getPageWindow(HWND tab, int n);
// Moves the keyboard focus to a control of the wizard as Tab would: a push
// button becomes the one that Enter presses. Outside the wizard: SetFocus.
void setDialogFocus(HWND control);

INT_PTR CALLBACK textDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK nullDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT handleNotify(HWND window, int id, NMHDR* header);
void handlePaint(HWND window);

LRESULT CALLBACK SlideProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int performPaletteRealize(HWND window);
void SendMessageToChildren(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK ForwardProc(HWND child, LPARAM record);  // record: a MSG

// Frame construction, called by start-up in this order.
// Registers the main window's and the backdrop's classes; 0 on failure.
int registerWindowClasses();
// Creates the backdrop (with showSlides) and the main window and sets
// hSlideWnd, hMainWnd, hRootWnd; 0 when a window cannot be created.
int createFrameWindows();
// Font, wizard with the given pages, buttons, layout; selects page 0, shows
// the windows and starts the main window's timer.
void buildFrame(const PageInfo* pages, int count);
// Runs until the quit message; returns its exit code. Keys for the frame
// and its pages go through the dialog manager (Tab, Shift+Tab, Enter, Esc,
// arrows and mnemonics).
int runMessageLoop();

// Software timers for pages: delivered as WM_TIMER from the message loop.
struct wTimer {
    HWND hwnd;        // null: free slot
    int id;
    unsigned period;  // milliseconds
    unsigned last;    // time of the last firing or of the start

    wTimer() { stop(); }
    void start(HWND window, int timerId, unsigned periodMs, unsigned now);
    void stop();
    void poll(unsigned now);

    static wTimer timers[MAX_TIMERS];
    static void initAll();
    static wTimer* nextUnused();
    static wTimer* find(HWND window, int timerId);
    static void pollAll();
};

void setTimer(HWND window, int id, unsigned period);
void killTimer(HWND window, int id);

// The millisecond clock of the timers; timeGetTime unless a test replaces it.
typedef unsigned (*ClockHook)();
extern ClockHook timerClockHook;

// Modal dialogs of the program run through this hook (DialogBoxParamA by
// default), so that tests can answer them.
typedef INT_PTR (WINAPI* DialogBoxHook)(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
extern DialogBoxHook dialogBoxHook;
INT_PTR avDialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);

// ---- Finish dialog and version file ----------------------------------------

// 1 when the program may end, 0 when the user wants back into the wizard.
int doneDlg();
INT_PTR CALLBACK doneDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// First line of a version file: " %d.%d". 1 when both numbers were read; a
// file that exists but does not hold them gives 0 and 0.0; a missing file
// gives 0 and leaves the numbers alone.
int readVersionFile(const char* path, int& major, int& minor);
// The version file "aerovale.ver" of a game directory; 0.0 when unreadable.
int getInstalledVersion(const char* directory, int& major, int& minor);
// 1 when the installed directory's version is lower than the source's.
int isOldVersion(const char* installedDirectory, const char* sourceDirectory);
