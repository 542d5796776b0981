#include "o/winUtil.h"
#include <commctrl.h>
#include <string.h>
#include "o/BaseFile.h"
#include "o/staticString.h"
#include "o/zassert.h"

// Set statically to the real calls, so they work without any set-up. A replacement stays in force
// for the whole process until resetWinUtilHooks is called.
ExitWindowsHook exitWindowsHook = ExitWindowsEx;
CreateProcessHook createProcessHook = CreateProcessA;
BrowseForFolderHook browseForFolderHook = SHBrowseForFolderA;

void resetWinUtilHooks()
{
    exitWindowsHook = ExitWindowsEx;
    createProcessHook = CreateProcessA;
    browseForFolderHook = SHBrowseForFolderA;
}

// ---- Registry paths ----------------------------------------------------

enum { REG_PATH_BUFFER = 1024 };

// Text that goes on after the root name still matches. No name in parseRegKey's table is the
// beginning of another, so the order of that table does not matter.
HKEY testHKEY(const char* text, const char* rootName, HKEY key)
{
    if (_strnicmp(text, rootName, strlen(rootName)) == 0) return key;
    return 0;
}

// The text must be writable, and the results point into it. "HKEY_CURRENT_USER\Soft\App#Size"
// becomes the three strings "HKEY_CURRENT_USER", "Soft\App" and "Size". With an unknown root the
// result is 0, but the text is already cut and keyPath is set.
int parseRegKey(char* text, HKEY* root, char** keyPath, char** valueName)
{
    static const struct { const char* name; HKEY key; } roots[] = {
        { "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
        { "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
        { "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
        { "HKEY_USERS", HKEY_USERS },
        { "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG },
        { "HKEY_DYN_DATA", HKEY_DYN_DATA },
    };
    *root = 0;
    *keyPath = 0;
    *valueName = 0;
    char* slash = strchr(text, '\\');
    if (!slash) return 0;
    *slash = 0;
    *keyPath = slash + 1;
    // An empty name after "#" gives a pointer to an empty string, not null. setValue and getValue
    // rely on that difference when they insist on a name.
    char* hash = strchr(slash + 1, '#');
    if (hash) {
        *hash = 0;
        *valueName = hash + 1;
    }
    for (const auto& r : roots) {
        if (HKEY k = testHKEY(text, r.name, r.key)) {
            *root = k;
            return 1;
        }
    }
    return 0;
}

// A registry path cut into its parts, in a buffer of its own.
struct RegPath {
    // keyPath and valueName point into this array, so a plain copy of the struct would still refer
    // to the original's text.
    char text[REG_PATH_BUFFER];
    HKEY root;
    char* keyPath;
    char* valueName;

    int parse(const char* path)
    {
        // The caller's path is const and parseRegKey writes into its input, hence the copy.
        // strncpy adds no terminator when the source fills the space, so the last byte is set by
        // hand; at most 1023 characters are kept.
        strncpy(text, path, sizeof text - 1);
        text[sizeof text - 1] = 0;
        return parseRegKey(text, &root, &keyPath, &valueName);
    }
};

// Copies and splits the path and opens its key with full access.
static HKEY openRegPath(const char* regPath, RegPath& p)
{
    ZASSERT(regPath);
    if (!regPath || !p.parse(regPath)) return 0;
    HKEY key = 0;
    // On success the caller owns the handle and must close it. It also needs p afterwards, because
    // the value name lives there.
    if (RegOpenKeyExA(p.root, p.keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    return key;
}

// RegCreateKeyExA opens a key that is already there, so an existing key also gives 1. Missing
// levels above it are created too, and a "#" part of the path is ignored.
int utilCreateRegKey(const char* regPath)
{
    ZASSERT(regPath);
    RegPath p;
    if (!regPath || !p.parse(regPath)) return 0;
    HKEY key = 0;
    DWORD disposition;
    char emptyClass[1] = "";
    if (RegCreateKeyExA(p.root, p.keyPath, 0, emptyClass, 0, KEY_ALL_ACCESS, NULL, &key,
                        &disposition) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(key);
    return 1;
}

// RegDeleteKeyA refuses a key that still has subkeys, so a tree must be deleted from its leaves
// upwards.
int utilDeleteRegKey(const char* regPath)
{
    ZASSERT(regPath);
    RegPath p;
    if (!regPath || !p.parse(regPath)) return 0;
    // An empty key path would name the root key itself.
    if (!p.keyPath[0]) return 0;
    return RegDeleteKeyA(p.root, p.keyPath) == ERROR_SUCCESS;
}

// With needName set, a path without "#" is refused instead of silently writing the key's default
// value. Without it, a null valueName reaches RegSetValueExA and means that default value. The key
// must already exist, since it is opened and not created.
static int setValue(const char* regPath, DWORD type, const void* data, DWORD size, int needName)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return 0;
    int ok = 0;
    if (!needName || p.valueName)
        ok = RegSetValueExA(key, p.valueName, 0, type, (const BYTE*) data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

int utilSetRegString(const char* regPath, const char* text)
{
    if (!text) return 0;
    // The size of a REG_SZ value includes its terminator, hence the extra byte.
    return setValue(regPath, REG_SZ, text, (DWORD) strlen(text) + 1, 0);
}

int utilSetRegValue(const char* regPath, const void* data, int size)
{
    // Null data is accepted with size 0, which stores an empty value.
    if (size < 0 || (!data && size > 0)) return 0;
    return setValue(regPath, REG_BINARY, data, (DWORD) size, 1);
}

// Reads the value into buffer; the byte count when it has the wanted type.
static int getValue(const char* regPath, DWORD wanted, void* buffer, int size, int needName)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return 0;
    int result = 0;
    DWORD type = 0;
    DWORD count = size > 0 ? (DWORD) size : 0;
    // count goes in as the buffer's capacity and comes back as the bytes stored. A value that is
    // too large makes the query fail, giving 0. The type is known only after the read, so a value
    // of the wrong type gives 0 although the buffer may have been overwritten.
    if ((!needName || p.valueName) && buffer && size > 0 &&
        RegQueryValueExA(key, p.valueName, 0, &type, (BYTE*) buffer, &count) == ERROR_SUCCESS &&
        type == wanted)
        result = (int) count;
    RegCloseKey(key);
    return result;
}

int utilGetRegString(const char* regPath, char* buffer, int size)
{
    int n = getValue(regPath, REG_SZ, buffer, size, 0);
    // A text written by another program may lack its NUL: terminate it
    // when there is room, else it does not fit.
    if (n > 0 && buffer[n - 1] != 0) {
        // Three stored bytes "abc" in a buffer of 8 get their NUL at index 3; in a buffer of 3
        // there is no room for it and the result is 0.
        if (n >= size) return 0;
        buffer[n] = 0;
    }
    return n;
}

int utilGetRegValue(const char* regPath, void* buffer, int size)
{
    return getValue(regPath, REG_BINARY, buffer, size, 1);
}

int utilSetRegDword(const char* regPath, DWORD value)
{
    return setValue(regPath, REG_DWORD, &value, sizeof value, 1);
}

int utilGetRegData(const char* regPath, void* buffer, int size, DWORD* type)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return -1;
    DWORD t = 0;
    DWORD count = size > 0 ? (DWORD) size : 0;
    LONG status = RegQueryValueExA(key, p.valueName, 0, &t, (BYTE*) buffer, &count);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || !buffer) return -1;
    if (type) *type = t;
    return (int) count;
}

int utilSetRegData(const char* regPath, DWORD type, const void* data, int size)
{
    if (size < 0 || (!data && size > 0)) return 0;
    return setValue(regPath, type, data, (DWORD) size, 0);
}

int utilDeleteRegValue(const char* regPath)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return 0;
    // Without a value name nothing is deleted: the key's default value is
    // written by nobody here.
    int ok = p.valueName && p.valueName[0] && RegDeleteValueA(key, p.valueName) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

int utilRegKeyExists(const char* regPath)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return 0;
    RegCloseKey(key);
    return 1;
}

// A key that cannot be opened also gives 0, so 0 does not prove that the key has content.
int utilRegIsEmpty(const char* regPath)
{
    RegPath p;
    HKEY key = openRegPath(regPath, p);
    if (!key) return 0;
    char keyClass[128];
    DWORD classLen = 127;
    DWORD subKeys = 0, maxSubKeyLen, maxClassLen, values = 0, maxValueNameLen, maxValueLen, secDesc;
    FILETIME lastWrite;
    LONG status = RegQueryInfoKeyA(key, keyClass, &classLen, NULL, &subKeys, &maxSubKeyLen,
                                   &maxClassLen, &values, &maxValueNameLen, &maxValueLen,
                                   &secDesc, &lastWrite);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

int utilGetRegistryEntry(const char* regPath, char* dest)
{
    ZASSERT(regPath);
    ZASSERT(dest);
    if (!regPath || !dest) return 0;
    // A path lacking either separator is turned down quietly; an unknown root name, found by parse
    // below, is reported through zassert.
    if (!strchr(regPath, '\\') || !strchr(regPath, '#')) return 0;
    RegPath p;
    if (!p.parse(regPath)) {
        zassert("keyValue", __FILE__, __LINE__);
        return 0;
    }
    // valueName can be null despite the check above: in "HKEY_USERS#x\key" the only "#" stands
    // before the backslash, and parseRegKey searches after it.
    const char* sub = p.valueName ? p.valueName : "";
    HKEY key = 0;
    if (RegOpenKeyA(p.root, p.keyPath, &key) != ERROR_SUCCESS) return 0;
    char value[80];
    LONG len = sizeof value;
    LONG status = RegQueryValueA(key, sub, value, &len);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 0;
    // A value stored without its NUL is terminated after its bytes.
    if (len >= 0 && len < (LONG) sizeof value) value[len] = 0;
    value[sizeof value - 1] = 0;
    // dest has no stated size: it must hold 80 bytes, the longest text plus its terminator.
    strcpy(dest, value);
    return 1;
}

// ---- File system and shell ----------------------------------------------

// Depth-first search below path (len characters, no trailing backslash);
// path is extended in place and cut back on the way out.
static int findIn(char* path, size_t len, const char* name, char* dest, int destSize, int depth)
{
    char pattern[MAX_PATH + 2];
    if (len + 2 >= sizeof pattern) return 0;
    memcpy(pattern, path, len);
    strcpy(pattern + len, "\\*");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        // The name is tested before descending, and directories match as well as files. A
        // subdirectory listed earlier is searched completely first, so a deeper match there wins
        // over a later entry at this level.
        if (_stricmp(fd.cFileName, name) == 0) {
            if (destSize > 0) {
                strncpy(dest, path, destSize);
                dest[destSize - 1] = 0;
            }
            FindClose(h);
            return 1;
        }
        // Skipping names with a leading dot also keeps "." and ".." out, which would lead the
        // search back into the same or the parent directory.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && fd.cFileName[0] != '.' &&
            depth > 0) {
            size_t n = strlen(fd.cFileName);
            if (len + 1 + n < MAX_PATH) {
                path[len] = '\\';
                memcpy(path + len + 1, fd.cFileName, n + 1);
                int found = findIn(path, len + 1 + n, name, dest, destSize, depth - 1);
                // Siblings are built on the same buffer, so the parent's path must be back before
                // the next entry. dest was filled at the moment of the match and is not affected.
                path[len] = 0;
                if (found) {
                    FindClose(h);
                    return 1;
                }
            }
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return 0;
}

int fileRecursiveFind(const char* dir, const char* name, char* dest, int destSize, int depth)
{
    if (!dir || !name || !dest) return 0;
    char path[MAX_PATH];
    size_t len = strlen(dir);
    if (len >= sizeof path) return 0;
    memcpy(path, dir, len + 1);
    // findIn adds its own separator: "C:\Games\" is cut to 8 characters and then searched as
    // "C:\Games\*".
    if (len > 0 && path[len - 1] == '\\') path[--len] = 0;
    return findIn(path, len, name, dest, destSize, depth);
}

// dir + "\" + name into out (MAX_PATH characters); 0 when it does not fit.
static int joinPath(char* out, const char* dir, const char* name)
{
    size_t a = strlen(dir), b = strlen(name);
    // The longest result is 259 characters, which with the terminator fills MAX_PATH exactly.
    if (a + 1 + b >= MAX_PATH) return 0;
    memcpy(out, dir, a);
    out[a] = '\\';
    memcpy(out + a + 1, name, b + 1);
    return 1;
}

// Whether dir names a drive root or nothing at all (empty, a lone separator,
// C: or C:\, a server or a share): a tree to delete is never one of them.
static int isRootOrEmpty(const char* dir)
{
    size_t n = strlen(dir);
    while (n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/')) n--;
    if (n == 0) return 1;
    if (n == 2 && dir[1] == ':') return 1;
    // Separators are counted after the leading two and without trailing ones. "\\server\share\"
    // has one and counts as a root; "\\server\share\old" has two and does not.
    if ((dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/')) {
        int separators = 0;
        for (size_t i = 2; i < n; i++)
            if (dir[i] == '\\' || dir[i] == '/') separators++;
        return separators < 2;
    }
    return 0;
}

// Whether a tree may be deleted from dir: a full path (a drive and a
// separator, or a server share); a relative one would be taken from the
// current directory. Its "." and ".." levels are resolved first, so that
// C:\. or C:\Games\.. is seen as the root it names.
static int isDeletableTree(const char* dir)
{
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its terminator.
    int drive = ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')) && dir[1] == ':' &&
                (dir[2] == '\\' || dir[2] == '/');
    int share = (dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/');
    if (!drive && !share) return 0;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(dir, sizeof full, full, NULL);
    // When the buffer is too small, the call returns the size it needs, so a count of sizeof full
    // or more means that full is not usable. A path that cannot be resolved is refused.
    if (n == 0 || n >= sizeof full) return 0;
    return !isRootOrEmpty(full);
}

void fileRecursiveDel(const char* dir)
{
    if (!dir || !isDeletableTree(dir)) return;
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA fd;
    HANDLE h = joinPath(pattern, dir, "*") ? FindFirstFileA(pattern, &fd) : INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE) {
        char pending[MAX_PATH];
        pending[0] = 0;
        BOOL more = TRUE;
        while (more) {
            char child[MAX_PATH];
            if (fd.cFileName[0] != '.' && joinPath(child, dir, fd.cFileName)) {
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // A linked directory is removed as a link; what it
                    // points to lies outside the tree.
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) fileRecursiveDel(child);
                    RemoveDirectoryA(child);
                } else {
                    strcpy(pending, child);
                }
            }
            more = FindNextFileA(h, &fd);
            // The file goes only once the search has moved past it. Only
            // a file that refuses (read-only) has its attributes cleared:
            // that costs a system call per file that most never need.
            if (pending[0]) {
                if (!DeleteFileA(pending)) {
                    SetFileAttributesA(pending, FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(pending);
                }
                pending[0] = 0;
            }
        }
        FindClose(h);
    }
    RemoveDirectoryA(dir);
}

int fileCreateLink(const char* target, const char* linkFile, const char* description,
                   const char* workingDir, const char* arguments)
{
    IShellLinkA* link = 0;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  (void**) &link);
    if (FAILED(hr) || !link) return 0;
    link->SetPath(target);
    link->SetDescription(description);
    link->SetWorkingDirectory(workingDir);
    if (arguments) link->SetArguments(arguments);
    IPersistFile* file = 0;
    hr = link->QueryInterface(IID_IPersistFile, (void**) &file);
    if (SUCCEEDED(hr)) {
        WCHAR wide[MAX_PATH];
        // IPersistFile takes a wide path. The conversion returns 0 when the name with its
        // terminator does not fit into MAX_PATH characters, and the link is then not saved.
        if (linkFile && MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, MAX_PATH))
            hr = file->Save(wide, TRUE);
        else
            hr = E_INVALIDARG;
        file->Release();
    }
    link->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}

int fileDirExists(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out first or a missing path would pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int fileExists(const char* path)
{
    // A directory counts as existing too.
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

// Walks the path and cuts it at one backslash after another, so that each level exists before the
// next is made. "C:\a\b" becomes "C:\a\b\", then "C:\a" and "C:\a\b" are checked or created. On
// failure the levels already made stay.
int fileCreateDir(char* path)
{
    if (!path) return 0;
    size_t len = strlen(path);
    if (len == 0 || path[len - 1] != '\\') {
        path[len++] = '\\';
        path[len] = 0;
    }
    // A bare drive root such as "C:\" has three characters and names nothing to create.
    if (len < 4) return 0;
    char* p;
    if (path[1] == ':') {
        p = path + 3;
    } else if (path[0] == '\\' && path[1] == '\\') {
        // Skips the server name, which is no directory: for "\\server\share\a\" the first level
        // checked is "\\server\share".
        p = strchr(path + 2, '\\');
        if (!p) return 0;
        p++;
    } else {
        // Relative paths are not created: every caller passes a full one.
        return 0;
    }
    SECURITY_ATTRIBUTES sa = { sizeof sa, NULL, TRUE };
    for (; *p; p++) {
        if (*p != '\\') continue;
        *p = 0;
        // CreateDirectoryA fails for a directory that is already there, hence the test before it.
        // A file of that name still ends the walk with 0.
        if (!fileDirExists(path) && !CreateDirectoryA(path, &sa)) {
            *p = '\\';
            return 0;
        }
        *p = '\\';
    }
    return 1;
}

int fileCopy(const char* src, const char* dst)
{
    // FALSE lets the copy replace an existing destination file.
    return CopyFileA(src, dst, FALSE);
}

static const char urlPrefix[] = "[InternetShortcut]\nURL=";

int urlCreateLink(const char* url, const char* link)
{
    ZASSERT(url != NULL);
    ZASSERT(link != NULL);
    if (!url || !link) return 0;
    BaseFile file(link, FM_CREATE, 1);
    file.write(urlPrefix, sizeof urlPrefix - 1);
    file.write(url, (int) strlen(url));
    file.write("\n", 1);
    file.close();
    return 1;
}

int utilInit()
{
    HRESULT hr = CoInitialize(NULL);
    // S_FALSE means that COM was already initialised on this thread. It counts as success and
    // needs its own CoUninitialize, so each successful utilInit is paired with one utilShutdown on
    // the same thread.
    if (hr != S_OK && hr != S_FALSE) return 0;
    InitCommonControls();
    return 1;
}

int utilShutdown()
{
    CoUninitialize();
    return 1;
}

int utilRebootSystem()
{
    char dir[256];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) dir[0] = 0;
    // dir holds at most 255 characters and the longer of the two file names adds 13, so 300 bytes
    // are enough.
    char marker[300], wininit[300];
    strcpy(marker, dir);
    strcat(marker, "\\~~reboot.ini");
    strcpy(wininit, dir);
    strcat(wininit, "\\WININIT.INI");
    WritePrivateProfileStringA("Reboot", "Reboot", "0", marker);
    // In the [Rename] section a target of NUL means that the file is deleted at the next start.
    WritePrivateProfileStringA("Rename", "NUL", marker, wininit);
    return exitWindowsHook(EWX_REBOOT, 0);
}

int quoteProgramPath(char* dest, size_t size, const char* path)
{
    if (!dest || size == 0) return 0;
    dest[0] = 0;
    if (!path) path = "";
    int quote = strchr(path, ' ') && path[0] != '"';
    // A path of 15 characters with a blank, such as "C:\My App\a.exe", needs 17 with its quotes
    // and therefore a size of at least 18.
    size_t need = strlen(path) + (quote ? 2 : 0);
    if (need >= size) return 0;
    strcpy(dest, quote ? "\"" : "");
    strcat(dest, path);
    if (quote) strcat(dest, "\"");
    return 1;
}

void utilStartProcess(const char* program, const char* args, int wait)
{
    if (!program) program = "";
    if (!args) args = "";
    size_t plen = strlen(program);
    // Room for two quotes and a terminator, so quoteProgramPath cannot fail here. The allocation's
    // extra byte covers the blank before the arguments.
    size_t quoted = plen + 3;
    char* buffer = (char*) kMalloc(quoted + strlen(args) + 1);
    ZASSERT(buffer != NULL);
    if (!buffer) return;
    if (plen) {
        quoteProgramPath(buffer, quoted, program);
        strcat(buffer, " ");
        strcat(buffer, args);
    } else {
        strcpy(buffer, args);
    }
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof pi);
    // CreateProcessA may modify its command line, so it needs this writable buffer, which can be
    // freed as soon as the call returns.
    BOOL started = createProcessHook(NULL, buffer, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    kFree(buffer);
    if (!started) return;
    // A program without a message queue, such as a console program, makes this wait fail, and one
    // that is still busy after 5 seconds times out; in both cases the function returns without
    // waiting for the end.
    if (wait && WaitForInputIdle(pi.hProcess, 5000) == 0) {
        DWORD code;
        while (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE)
            WaitForSingleObject(pi.hProcess, 100);
    }
    // pi was zeroed, so a replaced hook that reports success without filling in handles leads to
    // no CloseHandle call.
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
}

int CALLBACK browseProc(HWND window, UINT message, LPARAM, LPARAM)
{
    // Sent once the dialog is ready, the first moment at which its window can be brought to the
    // front.
    if (message == BFFM_INITIALIZED) {
        BringWindowToTop(window);
        SetForegroundWindow(window);
        ShowWindow(window, SW_SHOW);
    }
    return 0;
}

int utilQueryDirectory(const char* title, char* buffer, int max_chars, HWND owner)
{
    // The shell writes up to MAX_PATH characters into the buffer and is not told its size.
    ZASSERT(max_chars >= _MAX_PATH);
    if (!buffer || max_chars < _MAX_PATH) return 0;
    IMalloc* allocator = 0;
    if (SHGetMalloc(&allocator) != S_OK || !allocator) return 0;
    BROWSEINFOA bi;
    memset(&bi, 0, sizeof bi);
    bi.hwndOwner = owner;
    bi.pidlRoot = NULL;
    // The dialog puts the display name here, so the buffer may have changed even when the result
    // is 0.
    bi.pszDisplayName = buffer;
    bi.lpszTitle = title;
    bi.ulFlags = 0;
    bi.lpfn = browseProc;
    bi.lParam = 0;
    LPITEMIDLIST item = browseForFolderHook(&bi);
    int result = 0;
    if (item) {
        // Fails for a pick that is no file system folder, which the zero flags allow. The item
        // list belongs to the caller and is freed in either case.
        result = SHGetPathFromIDListA(item, buffer) ? 1 : 0;
        allocator->Free(item);
    }
    allocator->Release();
    return result;
}

unsigned utilGetCDDriveStrings(unsigned size, char* lpBuffer)
{
    ZASSERT(lpBuffer != NULL);
    if (!lpBuffer) return 0;
    char drives[128];
    DWORD n = GetLogicalDriveStringsA(sizeof drives, drives);
    if (n == 0 || n > sizeof drives) return 0;
    unsigned total = 0;
    for (const char* root = drives; root < drives + n && *root; root += strlen(root) + 1) {
        if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
        unsigned len = (unsigned) strlen(root) + 1;
        // The strict comparison keeps a byte for the final NUL. total grows even when nothing is
        // copied, so the result is the size needed: "D:\" and "E:\" take 4 bytes each and give 9;
        // with a size of 8 the list is emptied and 9 is still returned.
        if (total + len < size) memcpy(lpBuffer + total, root, len);
        total += len;
    }
    if (total == 0) return 0;
    if (total + 1 > size) {
        if (size > 0) lpBuffer[0] = 0;
    } else {
        lpBuffer[total] = 0;
    }
    return total + 1;
}
