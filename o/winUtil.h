// Registry access by path strings, and the file-system and shell operations
// that the C runtime does not offer: thin layers over the Win32 and COM calls.
//
// A registry path is "ROOT\key\path#valueName": the root is one of the six
// predefined key names (matched case-insensitively over the name's length),
// the value name follows the first "#"; without "#" (or with nothing after
// it) the key's default value is meant.
#pragma once
#include <windows.h>
#include <shlobj.h>

// ---- Registry paths ----------------------------------------------------

// The key when `text` begins with `rootName` (ignoring case, over the length
// of `rootName`), else 0.
HKEY testHKEY(const char* text, const char* rootName, HKEY key);

// Splits a registry path in place: cuts `text` at the first backslash (which
// must be there) and at the first "#" after it. *keyPath points to the key
// path, *valueName to the value name or is null without "#". 1 when the
// root matched one of the six names.
int parseRegKey(char* text, HKEY* root, char** keyPath, char** valueName);

int utilCreateRegKey(const char* regPath);
int utilDeleteRegKey(const char* regPath);
int utilSetRegString(const char* regPath, const char* text);
int utilSetRegValue(const char* regPath, const void* data, int size);
// Readers return the number of bytes stored (a text's NUL included), or 0
// when the value is missing, has another type or does not fit.
int utilGetRegString(const char* regPath, char* buffer, int size);
int utilGetRegValue(const char* regPath, void* buffer, int size);
// A 4-byte number as REG_DWORD (the type that the system's lists read).
int utilSetRegDword(const char* regPath, DWORD value);
// Any value with its type: the byte count, or -1 when the value is missing
// or does not fit. utilSetRegData writes it back with that type.
int utilGetRegData(const char* regPath, void* buffer, int size, DWORD* type);
int utilSetRegData(const char* regPath, DWORD type, const void* data, int size);
// Deletes the named value (a path without a value name deletes nothing).
int utilDeleteRegValue(const char* regPath);
// 1 when the key can be opened.
int utilRegKeyExists(const char* regPath);
// 1 when the key exists and has neither subkeys nor values.
int utilRegIsEmpty(const char* regPath);
// Older form used by the configuration store: "ROOT\key#sub" reads the
// default value of subkey "sub" of "key" ("ROOT\key#" the key's own), at
// most 79 characters, into dest.
int utilGetRegistryEntry(const char* regPath, char* dest);

// ---- File system and shell ----------------------------------------------

// Searches dir and up to `depth` levels of subdirectories (not those whose
// name begins with a dot) for an entry called `name` (ignoring case); on a
// match dest holds the directory that contains it, without a trailing
// backslash.
int fileRecursiveFind(const char* dir, const char* name, char* dest, int destSize, int depth);
// Deletes everything below dir (read-only files too) and dir itself; entries
// whose name begins with a dot stay, and so do the directories holding them.
// An empty dir, a relative path (it would be taken from the current
// directory) or a drive root, also one written with "." or ".." levels,
// is refused: nothing is deleted.
void fileRecursiveDel(const char* dir);
// Shell shortcut linkFile to target. COM must be initialised (utilInit).
int fileCreateLink(const char* target, const char* linkFile, const char* description,
                   const char* workingDir, const char* arguments);
int fileDirExists(const char* path);
int fileExists(const char* path);
// Creates every missing level of path ("C:\a\b" or "\\server\share\a").
// A backslash is appended to path when it lacks one, so the buffer needs
// room for one more character.
int fileCreateDir(char* path);
int fileCopy(const char* src, const char* dst);
// Internet shortcut: "[InternetShortcut]\nURL=" url "\n". A file that
// cannot be created throws EX_UNABLE_TO_OPEN_FILE (o/BaseFile.h).
int urlCreateLink(const char* url, const char* link);

int utilInit();
int utilShutdown();
// Writes the reboot marker into the Windows directory, schedules its removal
// through WININIT.INI's [Rename] section and restarts Windows.
int utilRebootSystem();
// The program part of a command line: path in double quotes when it holds
// a blank (and is not quoted already), so that the system does not take its
// first word for the program; else path as it is. 0 (dest empty) when it
// does not fit into size characters with its terminator.
int quoteProgramPath(char* dest, size_t size, const char* path);
// Starts "program args" (the program quoted by quoteProgramPath); with
// `wait`, returns once a program that reached its input-idle state has ended.
void utilStartProcess(const char* program, const char* args, int wait);
// Lets the user pick a folder; 1 when its path was stored in buffer.
int utilQueryDirectory(const char* title, char* buffer, int max_chars, HWND owner);
int CALLBACK browseProc(HWND window, UINT message, LPARAM lParam, LPARAM data);
// The CD-ROM drive roots, each terminated, with one more NUL at the end.
// Returns the byte count including the final NUL, 0 without a CD-ROM drive;
// when the list does not fit, buffer[0] is set to NUL.
unsigned utilGetCDDriveStrings(unsigned size, char* lpBuffer);

// ---- Hooks ----------------------------------------------------------------
// Plain function pointers, set to the real call; tests replace them so that
// nothing restarts, starts or blocks.

typedef BOOL (WINAPI* ExitWindowsHook)(UINT flags, DWORD reason);
typedef BOOL (WINAPI* CreateProcessHook)(LPCSTR application, LPSTR commandLine,
                                         LPSECURITY_ATTRIBUTES processAttributes,
                                         LPSECURITY_ATTRIBUTES threadAttributes,
                                         BOOL inheritHandles, DWORD flags, LPVOID environment,
                                         LPCSTR directory, LPSTARTUPINFOA startupInfo,
                                         LPPROCESS_INFORMATION processInfo);
typedef LPITEMIDLIST (WINAPI* BrowseForFolderHook)(LPBROWSEINFOA info);

extern ExitWindowsHook exitWindowsHook;          // ExitWindowsEx
extern CreateProcessHook createProcessHook;      // CreateProcessA
extern BrowseForFolderHook browseForFolderHook;  // SHBrowseForFolderA

void resetWinUtilHooks();
