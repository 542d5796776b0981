// The text of a window, read the same way by the program, by the wizard
// walker and by the tests, which read the windows of another process.
#pragma once
#include <windows.h>
#include <string>

// The whole text of window w (empty for a null or vanished window).
// A window of this process is asked directly. A window of another process is
// asked with WM_GETTEXTLENGTH and WM_GETTEXT, which the system carries across
// processes (GetWindowText does not ask another process's window), waiting
// at most waitMs for each answer of its thread; when that thread does not
// answer in time, the copy that the window manager keeps is taken instead
// (for a top-level window its caption).
inline std::string windowText(HWND w, unsigned waitMs = 2000)
{
    if (!w) return std::string();
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) {
        int length = GetWindowTextLengthA(w);
        if (length <= 0) return std::string();
        std::string s((size_t)length + 1, '\0');
        int got = GetWindowTextA(w, &s[0], length + 1);
        s.resize(got > 0 ? (size_t)got : 0);
        return s;
    }
    DWORD_PTR length = 0, got = 0;
    if (SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, waitMs, &length)) {
        if (length == 0) return std::string();
        std::string s((size_t)length + 1, '\0');
        if (SendMessageTimeoutA(w, WM_GETTEXT, (WPARAM)length + 1, (LPARAM)&s[0], SMTO_ABORTIFHUNG, waitMs, &got)) {
            s.resize(got < length ? (size_t)got : (size_t)length);
            return s;
        }
    }
    char kept[1024] = "";
    int n = GetWindowTextA(w, kept, sizeof kept);
    return std::string(kept, n > 0 ? (size_t)n : 0);
}

// The class name of window w (empty for a null or vanished window).
inline std::string windowClass(HWND w)
{
    char name[64] = "";
    if (w) GetClassNameA(w, name, sizeof name);
    return name;
}
