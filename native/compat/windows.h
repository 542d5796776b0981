// Native (Linux) build only: the few Win32 declarations that the portable
// units use, mapped onto POSIX. The Windows build uses the real headers.
// Directory search, millisecond time, sleeping, message boxes (printed to
// standard error and answered with OK) and the user's language; the
// registry does not exist here.
#pragma once
#ifdef _WIN32
#error "native/compat/windows.h is for the native build only"
#endif
#include <stdint.h>
#include <stddef.h>
#include <string.h>
#include <strings.h>
#include <limits.h>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef long LONG;
typedef int INT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef uint16_t LANGID;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define WINAPI
#define CALLBACK

#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FILE_ATTRIBUTE_READONLY 0x01u
#define FILE_ATTRIBUTE_HIDDEN 0x02u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u

#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_YESNO 0x4u
#define MB_ICONHAND 0x10u
#define MB_ICONSTOP 0x10u
#define MB_ICONERROR 0x10u
#define MB_ICONQUESTION 0x20u
#define MB_ICONWARNING 0x30u
#define MB_ICONEXCLAMATION 0x30u
#define MB_ICONINFORMATION 0x40u
#define MB_TASKMODAL 0x2000u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

struct FILETIME { DWORD dwLowDateTime, dwHighDateTime; };
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow, dwReserved0, dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Directory search over opendir/fnmatch: the pattern's last component may
// hold * and ?, compared without regard to case like the Windows search.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// Files and directories, for the tests' fixtures.
BOOL CreateDirectoryA(const char* path, void* security);
BOOL RemoveDirectoryA(const char* path);
BOOL DeleteFileA(const char* path);
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
DWORD GetFileAttributesA(const char* path);
BOOL SetFileAttributesA(const char* path, DWORD attributes);

// Memory pages, for tests that put a buffer right before an inaccessible page.
#define MEM_COMMIT 0x1000u
#define MEM_RESERVE 0x2000u
#define MEM_RELEASE 0x8000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect);
BOOL VirtualProtect(void* address, size_t size, DWORD protect, DWORD* old);
BOOL VirtualFree(void* address, size_t size, DWORD type);
struct SYSTEM_INFO { DWORD dwPageSize; DWORD dwNumberOfProcessors; };
void GetSystemInfo(SYSTEM_INFO* info);

// Threads, for tests that act from a second thread.
typedef void* LPVOID;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 0x102u
HANDLE CreateThread(void* security, size_t stack, LPTHREAD_START_ROUTINE start, LPVOID arg,
                    DWORD flags, DWORD* id);
// Waits for a thread made by CreateThread (INFINITE only).
DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds);
BOOL CloseHandle(HANDLE thread);

// The C runtime's environment: "NAME=" removes NAME, like on Windows.
int _putenv(const char* assignment);

// The wall clock (UTC) and the process's scheduling class; the class is
// only reported, never changed.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetSystemTime(SYSTEMTIME* time);
#define NORMAL_PRIORITY_CLASS 0x20u
#define HIGH_PRIORITY_CLASS 0x80u
HANDLE GetCurrentProcess(void);
DWORD GetPriorityClass(HANDLE process);
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

DWORD GetTickCount(void);
void Sleep(DWORD milliseconds);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);
// The user's language: from AV_LANGID (a number) when set, else English (0x409).
LANGID GetUserDefaultLangID(void);
DWORD GetLastError(void);

// Windows and dialogs do not exist here: the dialog procedures of the units
// compile, and every window call fails (null, 0 or FALSE).
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#define MAKEINTRESOURCEA(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define LOWORD(l) ((WORD)((uintptr_t)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((uintptr_t)(l) >> 16) & 0xFFFF))
#define WM_CLOSE 0x0010u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define SW_HIDE 0
#define SW_SHOW 5
#define DWLP_USER 16
BOOL SetDlgItemTextA(HWND dialog, int item, const char* text);
HWND GetDlgItem(HWND dialog, int item);
BOOL ShowWindow(HWND window, int how);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND SetFocus(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

inline char* lstrcpynA(char* dest, const char* src, int size)
{
    if (size <= 0) return dest;
    strncpy(dest, src, size - 1);
    dest[size - 1] = 0;
    return dest;
}
#define _stricmp strcasecmp
#define _strnicmp strncasecmp
#define stricmp strcasecmp
#define strnicmp strncasecmp
