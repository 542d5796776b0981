// The pages' side of the frame: timers, keyboard focus, centring, modal dialogs.
#include "setup/pageProtocol.h"

#include "setup/shellState.h"

static INT_PTR WINAPI realDialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    // The signature is that of DialogBoxHook, so this can serve as the hook's default; -1 or 0
    // from DialogBoxParamA on failure passes through unchanged.
    return DialogBoxParamA(module, name, owner, proc, param);
}
DialogBoxHook dialogBoxHook = realDialogBox;

INT_PTR avDialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    return dialogBoxHook(module, name, owner, proc, param);
}

void centerWindow(HWND window, const RECT& rect)
{
    RECT w;
    GetWindowRect(window, &w);
    // GetWindowRect gives screen coordinates, so only the size is taken from w; the position comes
    // from rect alone. For rect 0,0,400,300 and a window of 200 by 100 the new corner is 200 - 100
    // = 100 and 150 - 50 = 100.
    int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    int ww = w.right - w.left, wh = w.bottom - w.top;
    SetWindowPos(window, NULL, rect.left + rw / 2 - ww / 2, rect.top + rh / 2 - wh / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setDialogFocus(HWND control)
{
    if (hMainWnd && control && IsChild(hMainWnd, control))
        SendMessageA(hMainWnd, WM_NEXTDLGCTL, (WPARAM)control, TRUE);
    else if (control)
        SetFocus(control);
}

// ---- Software timers ---------------------------------------------------------------

static unsigned realClock()
{
    return timeGetTime();
}
ClockHook timerClockHook = realClock;

// The constructor of each element calls stop(), so the table starts out with free slots only.
wTimer wTimer::timers[MAX_TIMERS];

void wTimer::start(HWND window, int timerId, unsigned periodMs, unsigned now)
{
    hwnd = window;
    id = timerId;
    period = periodMs;
    last = now;
}

void wTimer::stop()
{
    hwnd = NULL;
    id = 0;
    period = 0;
    last = 0;
}

void wTimer::poll(unsigned now)
{
    // The unsigned difference stays right when the clock wraps: last 0xFFFFFFF0 and now 0x10 give
    // 32. The comparison is strict, so a period of 100 fires at 101 ms at the earliest.
    if (hwnd && now - last > period) {
        // Set before the message goes out: SendMessage returns only after the handler has run, and
        // a handler that pumps messages or stops this timer must find the slot already up to date.
        last = now;
        SendMessageA(hwnd, WM_TIMER, id, 0);
    }
}

void wTimer::initAll()
{
    for (int i = 0; i < MAX_TIMERS; i++) timers[i].stop();
}

wTimer* wTimer::nextUnused()
{
    for (int i = 0; i < MAX_TIMERS; i++)
        if (!timers[i].hwnd) return &timers[i];
    return NULL;
}

wTimer* wTimer::find(HWND window, int timerId)
{
    for (int i = 0; i < MAX_TIMERS; i++)
        if (timers[i].hwnd == window && timers[i].id == timerId) return &timers[i];
    return NULL;
}

void wTimer::pollAll()
{
    unsigned now = timerClockHook();
    for (int i = 0; i < MAX_TIMERS; i++) timers[i].poll(now);
}

void setTimer(HWND window, int id, unsigned period)
{
    wTimer* t = wTimer::nextUnused();
    // With all MAX_TIMERS slots taken no timer is started, and the caller is not told.
    if (t) t->start(window, id, period, timerClockHook());
}

void killTimer(HWND window, int id)
{
    wTimer* t = wTimer::find(window, id);
    if (t) t->stop();
}
