// Messages between the wizard frame and its pages, all in the application
// range, in one place so that no two of them share a number. A page answers
// the frame's messages through its dialog result (DWLP_MSGRESULT), which the
// frame reads right after SendMessage returns.
#pragma once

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
