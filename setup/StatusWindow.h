// A modeless progress window: a caption, a status line, a progress bar from
// 0 to 100 and a Cancel button that calls back and closes the window.
#pragma once
#include <windows.h>

typedef void (*StatusCallback)();

class StatusWindow {
public:
    StatusWindow();
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    // 0 when already open or when the dialog cannot be created.
    int create(const char* caption, StatusCallback callback, HWND owner);
    void destroy();
    // Each returns 0 and does nothing while the window is closed.
    int setCaption(const char* text);
    int setStatus(const char* text);
    int setProgress(int percent);
    int setCallback(StatusCallback callback);
    int set(const char* text, int progress);

    static INT_PTR CALLBACK StatusDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window;
    StatusCallback callback;
};
