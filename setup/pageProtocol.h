// What the pages may use of the frame: the messages between the wizard
// frame and its pages (all in the application range, in one place so that
// no two of them share a number), the pages' creation parameter, software
// timers, keyboard focus, centring and modal dialogs. A page answers
// the frame's messages through its dialog result (DWLP_MSGRESULT), which the
// frame reads right after SendMessage returns.
#pragma once
#include <windows.h>

enum PageMessage {
    WM_PAGE_NEXT = 0x8001,        // frame to page on Next: non-zero refuses
    WM_PAGE_BACK = 0x8002,        // frame to page on Back: non-zero refuses
    WM_PAGE_SHOWN = 0x8003,       // frame to page just shown: PageShownFlags
    WM_INSTALL_START = 0x8005,    // the install status page to itself: run the installation
    WM_PAGE_ENABLENEXT = 0x8007,  // page to main window: wParam != 0 enables Next
    WM_PAGE_ENABLEBACK = 0x8008,  // page to main window: the same for Back
    WM_PAGE_QUIT = 0x8009,        // page to main window: end the wizard (Quit was confirmed already)
};

// The answer of a page to WM_PAGE_SHOWN.
enum PageShownFlags {
    PAGE_NO_BACK = 1,
    PAGE_NO_NEXT = 2,
};

enum { MAX_TIMERS = 8 };

// Creation parameter of every page (lParam of WM_INITDIALOG).
struct PageParam {
    int index;
    int textId;
};

// Moves the keyboard focus to a control of the wizard as Tab would: a push
// button becomes the one that Enter presses. Outside the wizard: SetFocus.
void setDialogFocus(HWND control);
// Centres a window on a rectangle of its parent.
void centerWindow(HWND window, const RECT& rect);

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
