// Files moved or deleted when Windows next starts, and the Windows directory they are recorded in.
#include "setup/rebootReplace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

MoveFileExHook moveFileExHook = MoveFileExA;
WindowsDirectoryHook uninstallWindowsDirectory = GetWindowsDirectoryA;

// The Windows directory ending in a backslash.
void windowsDirectory(char* dir, UINT size)
{
    UINT n = uninstallWindowsDirectory(dir, size - 1);
    if (n == 0 || n >= size - 1) {
        dir[0] = 0;
        return;
    }
    if (dir[n - 1] != '\\') {
        dir[n] = '\\';
        dir[n + 1] = 0;
    }
}

// ---- ReplaceFileOnReboot ----------------------------------------------------

static const char renameHeader[] = "[Rename]\r\n";
enum { RENAME_HEADER_LENGTH = 10 };

static char* findBytes(char* text, size_t size, const char* what, size_t length)
{
    if (size < length) return nullptr;
    for (size_t i = 0; i + length <= size; i++)
        if (!memcmp(text + i, what, length)) return text + i;
    return nullptr;
}

// Puts "target=source" first into the [Rename] section of WinInit.Ini.
static BOOL addToWinInit(const char* source, const char* target)
{
    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    if (!windir[0]) return FALSE;
    char iniPath[MAX_PATH + 16];
    snprintf(iniPath, sizeof iniPath, "%sWinInit.Ini", windir);

    size_t lineLength = strlen(target ? target : "NUL") + strlen(source) + 3;
    char* line = (char*)malloc(lineLength + 1);
    if (!line) return FALSE;
    snprintf(line, lineLength + 1, "%s=%s\r\n", target ? target : "NUL", source);

    HANDLE file = CreateFileA(iniPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        free(line);
        return FALSE;
    }
    DWORD size = GetFileSize(file, nullptr);
    BOOL result = FALSE;
    if (size != INVALID_FILE_SIZE) {
        // Room for the line, a section header and a line end in front of it;
        // the bytes past the file's end read as zero.
        DWORD mappedSize = size + (DWORD)lineLength + RENAME_HEADER_LENGTH + 2;
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, mappedSize, nullptr);
        if (mapping) {
            char* text = (char*)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, mappedSize);
            if (text) {
                char* header = findBytes(text, size, renameHeader, RENAME_HEADER_LENGTH);
                char* insert;
                if (!header) {
                    // A last line without its line end would swallow the
                    // new header.
                    if (size > 0 && text[size - 1] != '\n') {
                        memcpy(text + size, "\r\n", 2);
                        size += 2;
                    }
                    memcpy(text + size, renameHeader, RENAME_HEADER_LENGTH);
                    size += RENAME_HEADER_LENGTH;
                    insert = text + size;
                } else {
                    insert = header + RENAME_HEADER_LENGTH;
                    memmove(insert + lineLength, insert, text + size - insert);
                }
                memcpy(insert, line, lineLength);
                size += (DWORD)lineLength;
                result = TRUE;
                UnmapViewOfFile(text);
            }
            CloseHandle(mapping);
        }
        // The mapping made the file longer than its text.
        SetFilePointer(file, size, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    CloseHandle(file);
    free(line);
    return result;
}

BOOL ReplaceFileOnReboot(const char* source, const char* target)
{
    if (!source) return FALSE;
    if (moveFileExHook(source, target, MOVEFILE_DELAY_UNTIL_REBOOT)) return TRUE;
    return addToWinInit(source, target);
}
