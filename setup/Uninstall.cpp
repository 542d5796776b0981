#include "setup/Uninstall.h"

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/pageProtocol.h"
#include "setup/Install.h"
#include "setup/res/resource.h"
#include "setup/setup.h"

const char regPathCompanyRoot[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment";

// The language libraries that travel with the temporary copy.
static const char* const travellingLibraries[] = {"avenglishres.dll", "avgermanres.dll"};

MoveFileExHook moveFileExHook = MoveFileExA;
WindowsDirectoryHook uninstallWindowsDirectory = GetWindowsDirectoryA;

void resetUninstallHooks()
{
    moveFileExHook = MoveFileExA;
    uninstallWindowsDirectory = GetWindowsDirectoryA;
}

// The Windows directory ending in a backslash.
static void windowsDirectory(char* dir, UINT size)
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

// ---- The temporary copy -----------------------------------------------------

int initiateUninstall()
{
    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    char self[256] = "";
    GetModuleFileNameA(nullptr, self, 255);

    char temp[FS_WORK_BUFFER_SIZE];
    copyCut(temp, makeFileSpec(FS_DIR, windir, FS_FILE, uninstallName, FS_EXT, "exe", 0), sizeof temp);
    // A copy left read-only by an earlier run must not stop this one.
    _chmod(temp, _S_IREAD | _S_IWRITE);
    fileCopy(self, temp);
    _chmod(temp, _S_IREAD | _S_IWRITE);

    // The hd= argument opens a quote that is never closed: it runs to the
    // end of the line, blanks included. The program path is quoted when it
    // holds a blank.
    char command[1024];
    const char* quote = strchr(temp, ' ') ? "\"" : "";
    snprintf(command, sizeof command, "%s%s%s %s hd=\"%s", quote, temp, quote,
             langToString(getCurrentLanguage()), GetHDBasePath());

    for (const char* library : travellingLibraries) {
        char from[FS_WORK_BUFFER_SIZE];
        copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, library, 0), sizeof from);
        fileCopy(from, makeFileSpec(FS_DIR, windir, FS_FILE, library, 0));
    }

    utilStartProcess(nullptr, command, 0);
    PostQuitMessage(0);
    return 1;
}

// ---- The removal --------------------------------------------------------------

static void refuse(const char* format, const char* directory)
{
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT(format), directory);
    avMessageBox(nullptr, text, strings[25], MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// The directory to remove as a full path without a trailing backslash, or
// an empty text with the reason shown when it is not an installed game.
static int checkInstalledTree(const char* dir, char* full, size_t size)
{
    full[0] = 0;
    char* filePart = nullptr;
    DWORD n = dir[0] ? GetFullPathNameA(dir, (DWORD)size, full, &filePart) : 0;
    if (n == 0 || n >= size) {
        refuse("The directory \"%s\" cannot be removed: it does not name an installed game.", dir);
        return 0;
    }
    while (n > 0 && full[n - 1] == '\\') full[--n] = 0;

    // A drive root: "C:", or a network share "\\server\share" with nothing below.
    int root = n <= 2;
    if (full[0] == '\\' && full[1] == '\\') {
        const char* server = strchr(full + 2, '\\');
        root = !server || !strchr(server + 1, '\\');
    }
    if (root) {
        refuse("The directory \"%s\" is the root of a drive. Setup removes only the directory of an installed game, so nothing was deleted.",
               dir);
        return 0;
    }

    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    size_t w = strlen(windir);
    if (w > 0 && windir[w - 1] == '\\') windir[--w] = 0;
    if (w > 0 && !_strnicmp(full, windir, w) && (full[w] == 0 || full[w] == '\\')) {
        refuse("The directory \"%s\" lies in the Windows directory. Setup does not remove anything there, so nothing was deleted.",
               dir);
        return 0;
    }

    char marker[MAX_PATH + 64];
    snprintf(marker, sizeof marker, "%s\\%s", full, installedTreeMarker);
    if (!_FileExists(marker)) {
        refuse("The directory \"%s\" does not hold an installed copy of the game, so nothing was deleted.", dir);
        return 0;
    }
    return 1;
}

// Whether a recorded start-menu folder names a folder inside the Programs
// folder: not empty, not rooted, no drive and no ".." level. The folder name
// comes from the registry; a value such as "..\.." must not make the
// removal delete the Programs folder's parents.
static int isPlainStartFolder(const char* group)
{
    if (!group[0] || group[0] == '\\' || group[0] == '/' || strchr(group, ':')) return 0;
    const char* level = group;
    while (*level) {
        size_t n = strcspn(level, "\\/");
        size_t dots = 0;
        while (dots < n && level[dots] == '.') dots++;
        if (n == 0 || dots == n) return 0;  // empty level, "." or ".."
        level += n;
        if (*level) level++;
    }
    return 1;
}

int performUninstall()
{
    char full[MAX_PATH];
    if (!checkInstalledTree(installDir, full, sizeof full)) return 0;

    char question[1024];
    snprintf(question, sizeof question, strings[19], installDir);
    if (avMessageBox(nullptr, question, strings[25], MB_YESNO) != IDYES) return 0;

    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    SetCurrentDirectoryA(windir);
    fileRecursiveDel(full);

    if (installGroup[0] && isPlainStartFolder(installGroup)) {
        char programs[256] = "";
        int result = utilGetRegString(regPathProgramsFolder, programs, 255);
        ZASSERT(result != 0);
        char folder[FS_WORK_BUFFER_SIZE];
        copyCut(folder, makeFileSpec(FS_DIR, programs, FS_FILE, installGroup, 0), sizeof folder);
        fileRecursiveDel(folder);
    }

    utilDeleteRegKey(regPathUninstallRoot);
    utilDeleteRegKey(regPathRoot);
    if (utilRegIsEmpty(regPathCompanyRoot)) utilDeleteRegKey(regPathCompanyRoot);

    char self[256] = "";
    GetModuleFileNameA(nullptr, self, 255);
    ReplaceFileOnReboot(self, nullptr);
    for (const char* library : travellingLibraries) {
        char path[MAX_PATH + 32];
        snprintf(path, sizeof path, "%s%s", windir, library);
        ReplaceFileOnReboot(path, nullptr);
    }
    return 1;
}

// ---- The uninstall page -------------------------------------------------------

INT_PTR CALLBACK uninstallDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(page, IDC_UN_HDROOT, GetHDBasePath());
        SetDlgItemTextA(page, IDC_UN_GROUP, installGroup);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) SetFocus(GetDlgItem(page, IDOK));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK || !lParam) return FALSE;
        initiateUninstall();
        return TRUE;
    case WM_PAGE_NEXT:
        initiateUninstall();
        return TRUE;
    }
    return FALSE;
}
