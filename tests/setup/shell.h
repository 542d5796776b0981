// Shared set-up of the setup program's GUI tests: the program module, the
// real English language library and its texts, the splash bitmap.
#pragma once
#include <windows.h>
#include <string>
#include "setup/res/resource.h"
#include "setup/shellState.h"
#include "setup/windowText.h"
#include "tests/support/paths.h"

inline void loadShell()
{
    if (hResInstance) return;
    hInstance = GetModuleHandleA(NULL);
    hResInstance = LoadLibraryA(buildPath("setup\\avenglishres.dll").c_str());
    for (int i = 0; i < NUM_STRINGS; i++) LoadStringA(hResInstance, i, strings[i], STRING_LENGTH);
    if (!uibmSplash.isLoaded()) uibmSplash.loadResource(hInstance, MAKEINTRESOURCEA(IDB_SPLASH));
}

// Dispatches everything queued; true when a quit message was among it.
inline bool pumpMessages()
{
    bool quit = false;
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            quit = true;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return quit;
}

inline RECT rectInParent(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), (POINT*)&r, 2);
    return r;
}
