// Native (Linux) build only: the few Win32 declarations that the portable
// units use, mapped onto POSIX. The Windows build uses the real header.
#pragma once
#ifdef _WIN32
#error "native/compat/windows.h is for the native build only"
#endif
#include <stdint.h>
#include <stddef.h>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef void* HANDLE;
typedef void* HWND;
typedef long LONG;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_YESNO 0x4u
#define MB_ICONERROR 0x10u
#define MB_ICONQUESTION 0x20u
#define MB_ICONWARNING 0x30u
#define MB_ICONINFORMATION 0x40u
#define MB_TASKMODAL 0x2000u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
