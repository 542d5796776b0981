// The wizard frame: the tab control that holds the pages of the table it is
// handed, the main window and the full-screen backdrop, the frame's side of
// the page protocol (setup/pageProtocol), the message loop; and the finish
// dialog.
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
};

// One page of a wizard.
struct PageInfo {
    const char* title;   // English; translated when the page is created
    DLGPROC proc;
    int templateId;      // dialog template of the language library
    int textId;          // text shown by textDlgProc; 0 for other pages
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

extern HWND hTabWnd, hQuitButton, hNextButton, hPrevButton;
extern HFONT hFrameFont;

HWND createWizardDialog(HWND parent, WizInfo& info);
void setCurTabSel(HWND tab, int n);
// The window of page n of the tab control, or null.
HWND getPageWindow(HWND tab, int n);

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

// ---- Finish dialog -----------------------------------------------------------

// 1 when the program may end, 0 when the user wants back into the wizard.
int doneDlg();
INT_PTR CALLBACK doneDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
