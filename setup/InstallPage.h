// The install page, the install status page (the installation's report on screen) and the DirectX question.
#pragma once
#include <windows.h>

// The checks of the install page's Next on the chosen installDestDir and
// installDestStartFolder: a destination that is not a full path, is a drive
// root, lies in the Windows directory or is too long is refused as typed; an
// existing folder that holds other files than an installation of the game
// gets the game's own folder inside it (installDestDir then names that, and
// the page shows it); then validateDestDir and validateStartFolder. 1 when
// the installation may start; else the reason was shown on owner.
int acceptInstallChoice(HWND owner);

// The engine's checks and the installation (setup/Install.h) with their
// boxes owned by owner (null: none) and shown on the status page, where it
// exists.
int validateDestLocation(HWND owner, const char* destDir);
int validateDestDir(HWND owner, const char* destDir);
int validateStartFolder(HWND owner, const char* startFolder);
int performInstallation(HWND owner, char* destDir, char* startFolder);

INT_PTR CALLBACK installDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK installStatDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK installDirectXProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Handles the messages that wait for the interface thread (the frame's
// keyboard handling included) between the pieces of the copy; set to the
// real one, tests replace it.
typedef void (*CopyMessageHook)();
extern CopyMessageHook copyMessageHook;
void handleWaitingMessages();

// ---- Hooks ----------------------------------------------------------------

// Asks whether to run the DirectX setup: non-zero installs. By default the
// modal dialog 141 of the language library with installDirectXProc.
typedef INT_PTR (*DirectXQuestionHook)(HWND owner);
extern DirectXQuestionHook directXQuestionHook;

// Puts this unit's hooks and the engine's (setup/Install.h) back to the real calls.
void resetInstallHooks();
