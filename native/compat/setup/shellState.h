// Native build only: stands in for setup/shellState.h (the search path of the
// native build puts native/compat first), for the one setup unit that builds
// natively, the analysis database of setup/Analyze: the program's globals
// that its dialog code names. No window exists in this build.
#pragma once
#include <windows.h>
#include "o/xlat.h"

extern HINSTANCE hResInstance;
extern HWND hMainWnd;
