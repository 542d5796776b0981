// Stand-in for the game program on the demo CD: a small window that holds
// the game's mutex while it runs (so that setup refuses to run beside it)
// and shows the directory it was started from and whether the game data
// archive lies there. Its title is "Aerovale - DIRECTORY" so that a driver
// program can read it from outside.
#include <windows.h>
#include <stdio.h>
#include <string.h>

static char line[1024];

static LRESULT CALLBACK gameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        InflateRect(&r, -10, -10);
        DrawTextA(dc, line, -1, &r, DT_LEFT | DT_WORDBREAK);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "QuorvexAerovaleMutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "Aerovale is already running.", "Aerovale", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    char dir[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, dir, sizeof dir);
    char* slash = strrchr(dir, '\\');
    if (slash) *slash = 0;
    char archive[MAX_PATH + 16];
    snprintf(archive, sizeof archive, "%s\\aerovale.kpak", dir);
    int data = GetFileAttributesA(archive) != INVALID_FILE_ATTRIBUTES;
    snprintf(line, sizeof line,
             "Aerovale (demo stand-in)\n\nInstalled in: %s\nGame data (aerovale.kpak): %s\n\nClose this window to end.",
             dir, data ? "found" : "missing");

    WNDCLASSA wc = {};
    wc.lpfnWndProc = gameProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "AerovaleGameWindow";
    RegisterClassA(&wc);
    char title[MAX_PATH + 16];
    snprintf(title, sizeof title, "Aerovale - %s", dir);
    HWND window = CreateWindowA("AerovaleGameWindow", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                480, 200, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
