#include "setup/InstallRecord.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "o/FileSpec.h"
#include "o/winUtil.h"
#include "setup/rebootReplace.h"
#include "setup/startFolder.h"

const char installedTreeMarker[] = "hd.aerovale.quorvex.vantorix";


// ---- The record file --------------------------------------------------------------

static std::string recordPath(const char* dir)
{
    const char* path = makeFileSpec(FS_DIR, dir, FS_FILE, installRecordName, 0);
    return path ? std::string(path) : std::string();
}

int writeInstallRecord(const char* dir, const InstallRecord& record)
{
    std::string path = recordPath(dir);
    if (path.empty()) return 0;
    std::string text = formatInstallRecord(record);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    ok = CloseHandle(file) && ok;
    return ok ? 1 : 0;
}

int readInstallRecord(const char* dir, InstallRecord& record)
{
    record.clear();
    std::string path = recordPath(dir);
    if (path.empty()) return 0;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(file, nullptr);
    int ok = 0;
    if (size != INVALID_FILE_SIZE && size <= MAX_RECORD_BYTES) {
        std::string text(size, '\0');
        DWORD got = 0;
        if (ReadFile(file, &text[0], size, &got, nullptr) && got == size)
            ok = parseInstallRecord(text.data(), text.size(), record);
    }
    CloseHandle(file);
    return ok;
}

// ---- The journal of the running installation -------------------------------------

namespace {

enum EntryKind { ENTRY_FOLDER, ENTRY_FILE, ENTRY_FONT, ENTRY_REGKEY, ENTRY_REGVALUE };

struct JournalEntry {
    EntryKind kind;
    std::string path;    // folder, file, font file, or registry path
    std::string backup;  // ENTRY_FILE: where the replaced file waits, or empty
    std::string regPath; // ENTRY_FONT: its registry value
    int existed = 0;     // registry: the key or value was there before
    DWORD type = 0;
    std::vector<char> data;
};

struct Journal {
    CRITICAL_SECTION lock;
    int open = 0;
    std::vector<JournalEntry> entries;
    std::vector<std::string> madeFolders;  // the folders of ENTRY_FOLDER entries
    std::string backupDir;  // ends in a backslash; empty until needed
    int backups = 0;
    Journal() { InitializeCriticalSection(&lock); }
};

Journal& journal()
{
    static Journal j;
    return j;
}

struct Locked {
    Locked() { EnterCriticalSection(&journal().lock); }
    ~Locked() { LeaveCriticalSection(&journal().lock); }
};

}  // namespace

static void closeJournal(Journal& j)
{
    if (!j.backupDir.empty()) RemoveDirectoryA(j.backupDir.c_str());
    j.entries.clear();
    j.madeFolders.clear();
    j.backupDir.clear();
    j.backups = 0;
    j.open = 0;
}

void journalBegin()
{
    Locked l;
    closeJournal(journal());
    journal().open = 1;
}

int journalOpen()
{
    Locked l;
    return journal().open;
}

void journalFolder(const char* path)
{
    Locked l;
    if (!journal().open) return;
    JournalEntry e;
    e.kind = ENTRY_FOLDER;
    e.path = path;
    journal().entries.push_back(e);
    journal().madeFolders.push_back(path);
}

// The folder where replaced files wait, made on first use.
static int makeBackupDir(Journal& j)
{
    if (!j.backupDir.empty()) return 1;
    char temp[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp - 40) return 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char dir[MAX_PATH + 64];
        snprintf(dir, sizeof dir, "%savsetup-%lu-%d", temp, GetCurrentProcessId(), attempt);
        if (CreateDirectoryA(dir, nullptr)) {
            j.backupDir = std::string(dir) + "\\";
            return 1;
        }
    }
    return 0;
}

// Whether path lies directly in a folder that this run made and is not
// itself one of them (the run may have made a folder of that name there).
static int inFolderMadeByRun(const Journal& j, const char* path)
{
    const char* slash = strrchr(path, '\\');
    if (!slash) return 0;
    size_t n = (size_t)(slash - path);
    int inside = 0;
    for (const std::string& folder : j.madeFolders) {
        if (!_stricmp(folder.c_str(), path)) return 0;
        if (folder.size() == n && !_strnicmp(folder.c_str(), path, n)) inside = 1;
    }
    return inside;
}

int journalFile(const char* path)
{
    Locked l;
    Journal& j = journal();
    if (!j.open) return 1;
    JournalEntry e;
    e.kind = ENTRY_FILE;
    e.path = path;
    // A file directly in a folder that this run made was not there before
    // the run, so it is not looked for: looking for a name that is not
    // there costs a search through the whole folder. (What the run wrote
    // there itself goes again without being moved aside: the roll-back
    // deletes it either way.)
    if (inFolderMadeByRun(j, path)) {
        j.entries.push_back(e);
        return 1;
    }
    DWORD attributes = GetFileAttributesA(path);
    // A folder of that name cannot be written over.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The file that this run replaces waits aside until the run is over.
        if (!makeBackupDir(j)) return 0;
        char name[32];
        snprintf(name, sizeof name, "%d", ++j.backups);
        e.backup = j.backupDir + name;
        // Attributes are changed only where they must be: each change costs
        // about as much as the move.
        int readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
        if (!MoveFileExA(path, e.backup.c_str(), MOVEFILE_COPY_ALLOWED)) {
            if (readOnly) SetFileAttributesA(path, attributes);
            return 0;
        }
        if (readOnly) SetFileAttributesA(e.backup.c_str(), attributes);
    }
    j.entries.push_back(e);
    return 1;
}

void journalFont(const char* file, const char* regPath)
{
    Locked l;
    if (!journal().open) return;
    JournalEntry e;
    e.kind = ENTRY_FONT;
    e.path = file;
    e.regPath = regPath;
    journal().entries.push_back(e);
}

void journalRegistry(const char* keyPath, const char* const* valueNames, int count)
{
    Locked l;
    Journal& j = journal();
    if (!j.open) return;
    JournalEntry key;
    key.kind = ENTRY_REGKEY;
    key.path = keyPath;
    key.existed = utilRegKeyExists(keyPath);
    j.entries.push_back(key);
    for (int i = 0; i < count; i++) {
        JournalEntry v;
        v.kind = ENTRY_REGVALUE;
        v.path = std::string(keyPath) + "#" + valueNames[i];
        std::vector<char> buffer(16384);
        int n = key.existed ? utilGetRegData(v.path.c_str(), buffer.data(), (int)buffer.size(), &v.type) : -1;
        v.existed = n >= 0;
        if (n > 0) v.data.assign(buffer.begin(), buffer.begin() + n);
        j.entries.push_back(v);
    }
}

void journalCommit()
{
    Locked l;
    Journal& j = journal();
    for (const JournalEntry& e : j.entries)
        if (e.kind == ENTRY_FILE && !e.backup.empty()) {
            SetFileAttributesA(e.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(e.backup.c_str());
        }
    closeJournal(j);
}

static std::wstring wideText(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
    w.resize(n - 1);
    return w;
}

// Deletes a file; 1 when it is gone or was not there (a folder of that name
// is no such file). A read-only file loses that attribute first, and gets it
// back when it still will not go. The attribute is touched only after the
// delete was refused: changing it costs about as much as the delete itself.
static int deleteFileW(const std::wstring& path)
{
    if (DeleteFileW(path.c_str())) return 1;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 1;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return 0;
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(path.c_str())) return 1;
    SetFileAttributesW(path.c_str(), attributes);
    return 0;
}

static int deleteFileA(const char* path)
{
    return deleteFileW(wideText(path));
}

int rollBackInstallation(std::vector<std::string>* left)
{
    Locked l;
    Journal& j = journal();
    std::vector<std::string> stayed;
    for (size_t i = j.entries.size(); i-- > 0;) {
        const JournalEntry& e = j.entries[i];
        switch (e.kind) {
        case ENTRY_FOLDER:
            // Only an empty folder goes: what stayed in it is listed itself.
            if (!RemoveDirectoryA(e.path.c_str()) && fileDirExists(e.path.c_str()) && stayed.empty())
                stayed.push_back(e.path);
            break;
        case ENTRY_FILE:
            if (!deleteFileA(e.path.c_str())) {
                stayed.push_back(e.path);
                break;
            }
            if (!e.backup.empty() && !MoveFileExA(e.backup.c_str(), e.path.c_str(),
                                                  MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING))
                stayed.push_back(e.path);
            break;
        case ENTRY_FONT:
            RemoveFontResourceA(e.path.c_str());
            utilDeleteRegValue(e.regPath.c_str());
            if (!deleteFileA(e.path.c_str())) stayed.push_back(e.path);
            SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
            break;
        case ENTRY_REGVALUE:
            if (e.existed)
                utilSetRegData(e.path.c_str(), e.type, e.data.data(), (int)e.data.size());
            else
                utilDeleteRegValue(e.path.c_str());
            break;
        case ENTRY_REGKEY:
            if (!e.existed && utilRegIsEmpty(e.path.c_str())) utilDeleteRegKey(e.path.c_str());
            break;
        }
    }
    // A backup that could not be put back stays where it waits.
    closeJournal(j);
    if (left) *left = stayed;
    return stayed.empty();
}

// ---- Removal ----------------------------------------------------------------------

static std::string ansiText(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.resize(n - 1);
    return s;
}

struct WideEntry {
    std::wstring name;
    DWORD attributes;
};

static std::vector<WideEntry> wideEntries(const std::wstring& dir)
{
    std::vector<WideEntry> entries;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
        if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
        entries.push_back({fd.cFileName, fd.dwFileAttributes});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return entries;
}

// One entry of a folder: a sub-folder with everything below it (a linked
// folder as the link only), or a file.
static void deleteWideEntry(const std::wstring& path, DWORD attributes, std::vector<std::string>& left)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!RemoveDirectoryW(path.c_str())) left.push_back(ansiText(path));
        } else {
            wideRecursiveDelete(path.c_str(), left);
        }
    } else if (!deleteFileW(path)) {
        left.push_back(ansiText(path));
    }
}

void wideRecursiveDelete(const wchar_t* dir, std::vector<std::string>& left)
{
    std::wstring base = dir;
    size_t before = left.size();
    for (const WideEntry& e : wideEntries(base)) deleteWideEntry(base + L"\\" + e.name, e.attributes, left);
    if (!RemoveDirectoryW(base.c_str()) && GetFileAttributesW(base.c_str()) != INVALID_FILE_ATTRIBUTES &&
        left.size() == before)
        left.push_back(ansiText(base));
}

// Whether `outer` is a folder that holds `inner` (both full, no trailing
// backslash).
static int holds(const std::string& outer, const char* inner)
{
    size_t n = outer.size();
    return n > 0 && !_strnicmp(outer.c_str(), inner, n) && inner[n] == '\\';
}

int removeInstalledTree(const char* full, std::vector<std::string>& left, int& inUse)
{
    inUse = 0;
    InstallRecord record;
    int hasRecord = readInstallRecord(full, record);
    const int whole = !hasRecord || record.destCreated;
    const std::wstring top = wideText(full);
    const std::wstring marker = wideText(installedTreeMarker);
    const std::wstring recordFile = wideText(installRecordName);
    size_t before = left.size();

    if (whole) {
        // Everything but the marker and the record, which go last.
        for (const WideEntry& e : wideEntries(top)) {
            if (!_wcsicmp(e.name.c_str(), marker.c_str()) || !_wcsicmp(e.name.c_str(), recordFile.c_str())) continue;
            deleteWideEntry(top + L"\\" + e.name, e.attributes, left);
        }
    } else {
        for (size_t i = record.files.size(); i-- > 0;) {
            if (!_stricmp(record.files[i].c_str(), installedTreeMarker)) continue;
            std::string path = std::string(full) + "\\" + record.files[i];
            if (!fileDirExists(path.c_str()) && !deleteFileA(path.c_str())) left.push_back(path);
        }
        // A folder that setup made inside is the game's own, with what the
        // game wrote there.
        for (size_t i = record.folders.size(); i-- > 0;) {
            std::string path = std::string(full) + "\\" + record.folders[i];
            if (fileDirExists(path.c_str())) wideRecursiveDelete(wideText(path.c_str()).c_str(), left);
        }
    }

    if (left.size() == before) {
        deleteFileW(top + L"\\" + recordFile);
        deleteFileW(top + L"\\" + marker);
        if (whole) RemoveDirectoryW(top.c_str());
        for (size_t i = record.createdAbove.size(); i-- > 0;)
            if (holds(record.createdAbove[i], full)) RemoveDirectoryA(record.createdAbove[i].c_str());
        return 1;
    }

    // What stayed (in use) goes at the next start of Windows; the marker and
    // a record of what is left stay, so that a later removal finishes.
    for (size_t i = before; i < left.size(); i++)
        if (ReplaceFileOnReboot(left[i].c_str(), nullptr)) inUse = 1;
    if (hasRecord && !record.destCreated) {
        InstallRecord rest = record;
        rest.files.clear();
        rest.folders.clear();
        for (const std::string& f : record.files) {
            std::string path = std::string(full) + "\\" + f;
            if (fileExists(path.c_str()) || !_stricmp(f.c_str(), installedTreeMarker)) rest.files.push_back(f);
        }
        for (const std::string& f : record.folders) {
            std::string path = std::string(full) + "\\" + f;
            if (fileDirExists(path.c_str())) rest.folders.push_back(f);
        }
        writeInstallRecord(full, rest);
    }
    return 0;
}

int removeStartFolderLinks(const char* group, const char* links, int created, std::vector<std::string>& left)
{
    if (!group || !group[0] || !isPlainStartFolder(group)) return 1;
    char programs[256];
    char folder[FS_WORK_BUFFER_SIZE];
    if (!readProgramsFolder(programs, 255)) return 0;
    if (!startFolderPath(programs, group, folder, sizeof folder)) return -1;
    std::string names = links ? links : "";
    size_t pos = 0;
    while (pos <= names.size()) {
        size_t end = names.find('|', pos);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || !isPlainStartFolder(name.c_str())) continue;
        const char* path = makeFileSpec(FS_DIR, folder, FS_FILE, name.c_str(), 0);
        if (path[0] && fileExists(path) && !fileDirExists(path)) {
            std::string p = path;
            if (!deleteFileA(p.c_str())) left.push_back(p);
        }
    }
    // RemoveDirectoryA removes only an empty folder.
    if (created) RemoveDirectoryA(folder);
    return 1;
}
