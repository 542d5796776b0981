/*
 * Wraps one modeless dialog whose handle doubles as the open flag, so the setters refuse work
 * while it is null. create stores the object's address in the dialog, where the dialog procedure
 * finds it again when Cancel is pressed. The creating thread must keep dispatching messages, or
 * Cancel goes unnoticed.
 */
#include "setup/StatusWindow.h"
#include <commctrl.h>
#include "setup/res/resource.h"
#include "setup/shellState.h"

StatusWindow::StatusWindow() : window(NULL), callback(NULL) {}

StatusWindow::~StatusWindow()
{
    if (window) destroy();
}

int StatusWindow::create(const char* caption, StatusCallback cb, HWND owner)
{
    if (window) return 0;
    HWND w = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_STATUSWINDOW), owner, StatusDlgProc, 0);
    if (!w) return 0;
    window = w;
    callback = cb;
    // Messages sent during CreateDialogParamA arrive before this pointer is stored, so
    // StatusDlgProc must cope with a null one.
    SetWindowLongPtrA(window, DWLP_USER, (LONG_PTR)this);
    SendDlgItemMessageA(window, IDC_SW_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessageA(window, IDC_SW_PROGRESS, PBM_SETPOS, 0, 0);
    setCaption(caption);
    return 1;
}

void StatusWindow::destroy()
{
    if (window) DestroyWindow(window);
    window = NULL;
}

int StatusWindow::setCaption(const char* text)
{
    if (!window) return 0;
    SetWindowTextA(window, text ? text : "");
    return 1;
}

int StatusWindow::setStatus(const char* text)
{
    if (!window) return 0;
    SetDlgItemTextA(window, IDC_SW_STATUS, text ? text : "");
    return 1;
}

int StatusWindow::setProgress(int percent)
{
    if (!window) return 0;
    SendDlgItemMessageA(window, IDC_SW_PROGRESS, PBM_SETPOS, percent, 0);
    return 1;
}

int StatusWindow::setCallback(StatusCallback cb)
{
    if (!window) return 0;
    callback = cb;
    return 1;
}

int StatusWindow::set(const char* text, int progress)
{
    // Separate calls, since a direct && would skip the bar when the text fails.
    int a = setStatus(text);
    int b = setProgress(progress);
    return a && b;
}

INT_PTR CALLBACK StatusWindow::StatusDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the Cancel button's notification (lParam: the control) counts.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam != 0) {
        StatusWindow* self = (StatusWindow*)GetWindowLongPtrA(dialog, DWLP_USER);
        if (self) {
            // Runs while the window is still open; if the callback closes it, the destroy that
            // follows does nothing.
            if (self->callback) self->callback();
            self->destroy();
        }
        return TRUE;
    }
    return FALSE;
}
