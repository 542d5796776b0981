// Every message box of the program goes through avMessageBox, so that tests
// can answer boxes (and read their text, caption and flags) instead of
// blocking on a window that nobody clicks.
#pragma once
#include <windows.h>

typedef int (*MessageBoxHook)(HWND owner, const char* text, const char* caption, UINT flags);

// The hook in force; by default the real MessageBoxA.
extern MessageBoxHook messageBoxHook;

// Shows a message box through the hook and returns its answer (IDOK, IDYES...).
int avMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

// Puts the real call back.
void resetMessageBoxHook();
