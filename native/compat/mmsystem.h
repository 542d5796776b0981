// Native build only: the multimedia timer as milliseconds since an arbitrary start.
#pragma once
#include <windows.h>
DWORD timeGetTime(void);
