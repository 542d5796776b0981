#include "setup/Install.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "o/config.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/runtime.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/CopyProgress.h"
#include "setup/InstallLists.h"
#include "setup/InstallReport.h"
#include "setup/InstallRecord.h"
#include "setup/versionFile.h"
#include "setup/shellState.h"

#define PRODUCT_KEY PRODUCT_REGISTRY_KEY
#define UNINSTALL_KEY \
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex Entertainment-AerovaleDemo2"
const char regPathRoot[] = PRODUCT_KEY;
const char regPathInstallDir[] = PRODUCT_KEY "#InstallDir";
const char regPathCDDir[] = PRODUCT_KEY "#CDDir";
const char regPathInstallGroup[] = PRODUCT_KEY "#InstallGroup";
const char regPathInstallMax[] = PRODUCT_KEY "#InstallMax";
const char regPathInstallGroupCreated[] = PRODUCT_KEY "#InstallGroupCreated";
const char regPathInstallGroupLinks[] = PRODUCT_KEY "#InstallGroupLinks";
const char regPathUninstallRoot[] = UNINSTALL_KEY;
const char regPathUninstallName[] = UNINSTALL_KEY "#DisplayName";
const char regPathUninstallString[] = UNINSTALL_KEY "#UninstallString";
const char regPathFonts[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts#";

char* installDestDir = nullptr;
char* installDestStartFolder = nullptr;
int doMaximalInstall = 0;

DiskFreeSpaceHook diskFreeSpaceHook = GetDiskFreeSpaceA;

// ---- Small helpers --------------------------------------------------------

static void tellError(InstallReport& report, const char* text)
{
    report.tell(text, XLAT("Install Error"), MB_OK | MB_ICONERROR);
}

static void tellError(const char* text)
{
    tellError(currentInstallReport(), text);
}

static void installError(const char* format, const char* argument)
{
    // The pass that measures the copy lists leaves the telling to the copy.
    if (copyMeasuring()) return;
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT(format), argument);
    tellError(text);
}

// The source counts as a CD when it lies on a CD-ROM drive or the
// configuration says to treat it as one.
int sourceIsCD()
{
    FileSpec source(srcDir);
    char root[FS_COMPONENT_SIZE];
    copyCut(root, source.getDrive(), sizeof root - 1);
    strcat(root, "\\");
    if (GetDriveTypeA(root) == DRIVE_CDROM) return 1;
    // Pages made before a configuration is loaded (tests of the frame) see
    // no forced option.
    return configLoaded() && getConfigInt("forceInstallOption") != 0;
}


// ---- The record of the running installation ---------------------------------

// What this installation owns below base, written as its record at the end.
static InstallRecord runRecord;
static char runBase[FS_WORK_BUFFER_SIZE + 1];

// A path below base, relative to it; null for anything else.
static const char* belowBase(const char* path)
{
    size_t n = strlen(runBase);
    while (n > 0 && runBase[n - 1] == '\\') n--;
    if (n == 0 || _strnicmp(path, runBase, n) != 0 || path[n] != '\\' || !path[n + 1]) return nullptr;
    return path + n + 1;
}

// A file this run wrote: in the record when it lies below base.
static void recordWritten(const char* path, unsigned long long bytes)
{
    const char* relative = belowBase(path);
    if (!relative) return;
    runRecord.addFile(relative);
    runRecord.bytes += bytes;
}

static void recordWritten(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    unsigned long long bytes = 0;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        bytes = ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    recordWritten(path, bytes);
}

// Creates every missing level of path as fileCreateDir does, entering each
// level it makes into the journal, and into the record: the destination
// itself, the levels above it and those below it.
static int createFolderRecorded(char* path)
{
    size_t len = strlen(path);
    if (len == 0 || path[len - 1] != '\\') {
        path[len++] = '\\';
        path[len] = 0;
    }
    char* p;
    if (len >= 4 && path[1] == ':') {
        p = path + 3;
    } else if (len >= 4 && path[0] == '\\' && path[1] == '\\' && (p = strchr(path + 2, '\\')) != nullptr) {
        // A share is reached, never made: its levels start below it.
        p = strchr(p + 1, '\\');
        if (!p) return fileDirExists(path);
        p++;
    } else {
        return 0;
    }
    char baseFull[FS_WORK_BUFFER_SIZE + 1];
    copyCut(baseFull, runBase, sizeof baseFull);
    size_t b = strlen(baseFull);
    while (b > 0 && baseFull[b - 1] == '\\') baseFull[--b] = 0;
    for (; *p; p++) {
        if (*p != '\\') continue;
        *p = 0;
        if (!fileDirExists(path)) {
            if (!CreateDirectoryA(path, nullptr)) {
                *p = '\\';
                return 0;
            }
            journalFolder(path);
            if (!_stricmp(path, baseFull))
                runRecord.destCreated = 1;
            else if (const char* relative = belowBase(path))
                runRecord.addFolder(relative);
            else if (!_strnicmp(baseFull, path, strlen(path)) && baseFull[strlen(path)] == '\\')
                runRecord.createdAbove.push_back(path);
        }
        *p = '\\';
    }
    return 1;
}

// ---- Destination rules ------------------------------------------------------

const char* gameFolderName()
{
    const char* name = strrchr(defaultInstallDir, '\\');
    return name ? name + 1 : defaultInstallDir;
}

// The last level of a path (trailing separators ignored) equals name,
// ignoring case.
static int endsWithFolder(const char* path, const char* name)
{
    size_t n = strlen(path);
    while (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/')) n--;
    size_t m = strlen(name);
    if (m == 0 || n < m || _strnicmp(path + n - m, name, m) != 0) return 0;
    return n == m || path[n - m - 1] == '\\' || path[n - m - 1] == '/' || path[n - m - 1] == ':';
}

// dir followed by the game's own folder name, into out; 0 when it does not
// fit (out then holds dir unchanged).
static int appendGameFolder(const char* dir, char* out, size_t size)
{
    copyCut(out, dir, size);
    const char* path = makeFileSpec(FS_DIR, dir, FS_FILE, gameFolderName(), 0);
    if (!path[0] || strlen(path) >= size) return 0;
    strcpy(out, path);
    return 1;
}

int browsedDestination(const char* chosen, char* out, size_t size)
{
    if (endsWithFolder(chosen, gameFolderName())) {
        copyCut(out, chosen, size);
        return strlen(chosen) < size;
    }
    return appendGameFolder(chosen, out, size);
}

// Whether dir exists and holds something (any entry but "." and "..").
static int folderHoldsAnything(const char* dir)
{
    if (!fileDirExists(dir)) return 0;
    const char* pattern = makeFileSpec(FS_DIR, dir, FS_FILE, "*", 0);
    if (!pattern[0]) return 1;  // cannot be looked into: count it as used
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int any = 0;
    do {
        if (strcmp(entry.cFileName, ".") && strcmp(entry.cFileName, "..")) any = 1;
    } while (!any && FindNextFileA(search, &entry));
    FindClose(search);
    return any;
}

// Whether dir is a folder of someone else: it exists, is not empty, and
// holds no installation of this game.
static int isForeignFolder(const char* dir)
{
    if (!folderHoldsAnything(dir)) return 0;
    const char* marker = makeFileSpec(FS_DIR, dir, FS_FILE, installedTreeMarker, 0);
    return !marker[0] || !_FileExists(marker);
}

int gameDestination(const char* typed, char* out, size_t size)
{
    copyCut(out, typed, size);
    if (strlen(typed) >= size) return 0;
    if (!isForeignFolder(typed)) return 1;
    return appendGameFolder(typed, out, size);
}

// The longest path below the destination that the installation writes: the
// directory list, the copy lists (patterns with their matches on the
// source), the marker files and the saved options file. Read with the same
// list rules as the installation itself.
int longestInstalledName()
{
    size_t longest = strlen(installedTreeMarker);
    char marker[80];
    snprintf(marker, sizeof marker, "d\\lang.%s", langToString(getCurrentLanguage()));
    if (strlen(marker) > longest) longest = strlen(marker);
    if (strlen("d\\options.cfg") > longest) longest = strlen("d\\options.cfg");
    if (!configLoaded()) return (int)longest;

    const char* lists[] = {"MakeDir%d", "CopyFile%d", doMaximalInstall ? "CopyFileMax%d" : nullptr};
    for (const char* name : lists) {
        if (!name) continue;
        // MakeDir entries end in the separator that fileCreateDir adds.
        size_t extra = name[0] == 'M' ? 1 : 0;
        ListReader list(name, 0);
        while (list.next()) {
            size_t n = strlen(list.value) + extra;
            if (!extra) {
                CopyEntry entry;
                splitCopyEntry(list.value, entry);
                n = strlen(entry.target);
                if (entry.kind == COPY_PATTERN) {
                    // The pattern's directory part and each match's name.
                    n = 0;
                    FileSpec match(makeFileSpec(FS_DIR, srcDir, FS_FILE, entry.source, 0));
                    for (; match.isFound(); match.findNext()) {
                        size_t m = strlen(entry.dirPart) + strlen(match.getFile(1));
                        if (m > n) n = m;
                    }
                }
            }
            if (n > longest) longest = n;
        }
    }
    return (int)longest;
}

// The longest shortcut file name (with its extension) that the shortcut
// lists put into the start-menu folder.
int longestShortcutName()
{
    size_t longest = 0;
    if (!configLoaded()) return 0;
    // Each link name gets a three-letter extension.
    static const char* const shortcutLists[] = {"Shortcut", "DemoShortcut", "CDShortcut"};
    for (const char* name : shortcutLists) {
        ListReader list(name, 1);
        while (list.next()) {
            ShortcutEntry entry;
            if (splitShortcutEntry(list.value, entry) >= 3 && strlen(entry.linkName) + 4 > longest)
                longest = strlen(entry.linkName) + 4;
        }
    }
    ListReader inet("InetShortcut%d", 0);
    while (inet.next()) {
        char* linkName = splitListField(inet.value);
        if (linkName && strlen(linkName) + 4 > longest) longest = strlen(linkName) + 4;
    }
    return (int)longest;
}

// ---- Destination check ------------------------------------------------------

// The destination written out in full (drive, no "." or ".." levels, no
// trailing separator), or 0 when it names no full path.
static int fullDestination(const char* destDir, char* full, DWORD size)
{
    full[0] = 0;
    int drive = isalpha((unsigned char)destDir[0]) && destDir[1] == ':' && (destDir[2] == '\\' || destDir[2] == '/');
    int network = (destDir[0] == '\\' || destDir[0] == '/') && (destDir[1] == '\\' || destDir[1] == '/');
    if (!drive && !network) return 0;
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(destDir, size, full, &filePart);
    if (n == 0 || n >= size) return 0;
    while (n > 0 && full[n - 1] == '\\') full[--n] = 0;
    return 1;
}

// A drive root: "C:", or a network share "\\server\share" with nothing below.
static int isDriveRoot(const char* full)
{
    if (full[0] == '\\' && full[1] == '\\') {
        const char* server = strchr(full + 2, '\\');
        return !server || !strchr(server + 1, '\\');
    }
    return strlen(full) <= 2;
}

int isInWindowsDirectory(const char* full)
{
    char windir[MAX_PATH + 1] = "";
    UINT w = GetWindowsDirectoryA(windir, sizeof windir);
    if (w == 0 || w >= sizeof windir) return 0;
    while (w > 0 && windir[w - 1] == '\\') windir[--w] = 0;
    return w > 0 && !_strnicmp(full, windir, w) && (full[w] == 0 || full[w] == '\\');
}

static int refuseDest(InstallReport& report, const char* format, const char* destDir)
{
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT(format), destDir);
    tellError(report, text);
    return 0;
}

int validateDestLocation(InstallReport& report, const char* destDir)
{
    if (!destDir) return 1;
    // Every file the installation writes must fit into a path: one that
    // does not would be written under a shorter, wrong name.
    size_t typedLength = strlen(destDir);
    while (typedLength > 0 && destDir[typedLength - 1] == '\\') typedLength--;
    const size_t longest = FS_WORK_BUFFER_SIZE - 2 - (size_t)longestInstalledName();
    char full[MAX_PATH * 2];
    int complete = fullDestination(destDir, full, sizeof full);
    if (!complete && typedLength <= longest)
        return refuseDest(report, "The destination \"%s\" is not a complete path. Please give a drive and a folder, such as c:\\AerovaleDemo2.", destDir);
    if (typedLength > longest || strlen(full) > longest)
        return refuseDest(report, "The destination %s is too long for the game's files. Please choose a shorter path.", destDir);
    if (isDriveRoot(full))
        return refuseDest(report, "The destination %s is the root of a drive. Please choose a folder on it for the game.", destDir);
    if (isInWindowsDirectory(full))
        return refuseDest(report, "The destination %s lies in the Windows directory. Please choose another folder for the game.", destDir);
    return 1;
}

void destinationRoot(const char* destDir, char* root, size_t size)
{
    root[0] = 0;
    if (destDir[0] == '\\' && destDir[1] == '\\') {
        // A network destination: the share is what holds its space,
        // \\server\share\ (the server alone answers for no disk).
        const char* share = strchr(destDir + 2, '\\');
        const char* end = share ? strchr(share + 1, '\\') : nullptr;
        size_t n = end ? (size_t)(end - destDir) : strlen(destDir);
        if (n + 2 > size) return;
        memcpy(root, destDir, n);
        root[n] = 0;
    } else {
        FileSpec dest(destDir);
        copyCut(root, dest.getDrive(), size - 1);
    }
    size_t n = strlen(root);
    if (n == 0 || root[n - 1] != '\\') strcat(root, "\\");
}

int validateDestDir(InstallReport& report, const char* destDir)
{
    if (!destDir) return 1;
    if (!validateDestLocation(report, destDir)) return 0;
    // Installing straight into another program's or the user's folder would
    // make its removal delete everything in it; the install page puts the
    // game into a folder of its own there (gameDestination).
    if (isForeignFolder(destDir))
        return refuseDest(report, "The folder %s already holds files that are not part of Aerovale. Please choose another folder for the game.", destDir);
    char root[FS_COMPONENT_SIZE];
    destinationRoot(destDir, root, sizeof root);

    char text[1024];
    if (GetDriveTypeA(root) == DRIVE_CDROM) {
        xlat_snprintf(text, sizeof text, XLAT("The destination %s is on a CD-ROM. You cannot install to a CD-ROM."),
                      destDir);
        tellError(report, text);
        return 0;
    }

    // Counted in 64 bits: a drive with 4 GiB or more free must not look
    // nearly full because the product wrapped around.
    unsigned long long freeBytes = 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (diskFreeSpaceHook(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        freeBytes = (unsigned long long)freeClusters * bytesPerSector * sectorsPerCluster;
    unsigned needed = doMaximalInstall ? MAX_INSTALL_SPACE : MIN_INSTALL_SPACE;
    if (freeBytes < needed) {
        const char* format = doMaximalInstall
                                 ? "Maximal install requires %d bytes of free disk space.\n%s has %d bytes free"
                                 : "Minimal install required %d bytes of free disk space.\n%s has %d bytes free";
        xlat_snprintf(text, sizeof text, XLAT(format), (int)needed, root, (int)freeBytes);
        tellError(report, text);
        return 0;
    }
    return 1;
}

// ---- Status output ----------------------------------------------------------

InstallStatusHook installStatusHook = nullptr;

void setCaption(const char* text)
{
    if (installStatusHook) installStatusHook(text);
    currentInstallReport().status(text);
}

void setStatus(const char* text)
{
    setCaption(text);
}

void setProgress(int percent)
{
    currentInstallReport().progress(percent);
}

void setFinalMessage(int rebootNeeded, const char* startFolder, const char* /*gameName*/, const char* destDir)
{
    char text[2048];
    char sentence[1024];
    copyCut(text, XLAT("The game has installed successfully."), sizeof text);
    if (rebootNeeded)
        strncat(text, XLAT("\nDue to Microsoft's DirectX, you will need to reboot before playing the game."),
                sizeof text - strlen(text) - 1);
    strncat(text, "\n\n", sizeof text - strlen(text) - 1);
    if (startFolder)
        xlat_snprintf(sentence, sizeof sentence,
                      XLAT("You can play the game by selecting \"Aerovale\" from the \"Start/Programs/%s\" menu."),
                      startFolder);
    else
        xlat_snprintf(sentence, sizeof sentence,
                      XLAT("You can play the game by running \"Aerovale\" from the \"%s\" directory."),
                      destDir ? destDir : srcDir);
    strncat(text, sentence, sizeof text - strlen(text) - 1);
    if (installStatusHook) installStatusHook(text);
    currentInstallReport().finalText(text, 1);

    rebootRequired = rebootNeeded;
    installedState = 1;
    copyCut(installedStartFolder, startFolder, sizeof installedStartFolder);
    copyCut(installedDestDir, destDir ? destDir : srcDir, sizeof installedDestDir);
}

// ---- Copy, shortcut and font lists ------------------------------------------

// Copies one file with its status line; a copy that fails, or a path that
// does not fit, is reported with the file's name: 0.
static int copyOne(const char* from, const char* to, const char* name)
{
    char status[1024];
    if (copyMeasuring()) return copyMeasure(from);
    if (!from[0] || !to[0]) {
        installError("The path of %s is too long. The file was not copied.", name);
        return 0;
    }
    xlat_snprintf(status, sizeof status, XLAT("Copying:%s\n    to\n%s"), from, to);
    setStatus(status);
    // A file that is there already waits aside until the installation is
    // over (a file in use cannot be moved and is not overwritten); a copy
    // that fails part way is in the journal, so that it goes again.
    unsigned long long bytes = 0;
    if (journalFile(to) && copyFileInPieces(from, to, &bytes)) {
        recordWritten(to, bytes);
        return 1;
    }
    // Stopped by the player: no failure to tell.
    if (copyStopRequested()) return 0;
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT("Setup could not copy %s\nto %s.\nThe installation is not complete."), from,
                  to);
    tellError(text);
    return 0;
}

int performFileCopy(const char* keywordFormat, const char* targetDir, const char* /*startFolder*/)
{
    char from[FS_WORK_BUFFER_SIZE];
    char to[FS_WORK_BUFFER_SIZE];
    ListReader list(keywordFormat, 0);
    while (list.next()) {
        CopyEntry entry;
        splitCopyEntry(list.value, entry);
        if (entry.kind != COPY_PATTERN) {
            copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, entry.source, 0), sizeof from);
            copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_FILE, entry.target, 0), sizeof to);
            if (!copyOne(from, to, entry.source)) return 0;
            continue;
        }
        // A pattern: its directory part (without a drive) is kept below
        // both the source and the target directory.
        const char* pattern = makeFileSpec(FS_DIR, srcDir, FS_FILE, entry.source, 0);
        if (!pattern[0]) {
            installError("The path of %s is too long. The file was not copied.", entry.source);
            return 0;
        }
        FileSpec match(pattern);
        while (match.isFound()) {
            char name[FS_COMPONENT_SIZE];
            copyCut(name, match.getFile(1), sizeof name);
            // A match whose path does not fit has no name to copy under.
            if (!name[0]) {
                installError("The path of %s is too long. The file was not copied.", entry.source);
                return 0;
            }
            if (entry.dirPart[0]) {
                copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_DIR, entry.dirPart, FS_FILE, name, 0), sizeof from);
                copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_DIR, entry.dirPart, FS_FILE, name, 0), sizeof to);
            } else {
                copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, name, 0), sizeof from);
                copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_FILE, name, 0), sizeof to);
            }
            // A pattern copies files; the directories it matches (".",
            // ".." and the like) are not copies that failed.
            if (!fileDirExists(from) && !copyOne(from, to, name)) return 0;
            match.findNext();
        }
    }
    return 1;
}

// The installation that the registry records, read before this one writes
// anything: a reinstall elsewhere takes it away once this one is complete.
struct EarlierInstallation {
    char dir[SETUP_PATH] = "";
    char group[SETUP_PATH] = "";
    char links[4096] = "";
    int groupCreated = 0;
};
static EarlierInstallation earlier;

static void readEarlier()
{
    earlier = EarlierInstallation();
    if (!utilGetRegString(regPathInstallDir, earlier.dir, sizeof earlier.dir)) earlier.dir[0] = 0;
    if (!utilGetRegString(regPathInstallGroup, earlier.group, sizeof earlier.group)) earlier.group[0] = 0;
    if (!utilGetRegString(regPathInstallGroupLinks, earlier.links, sizeof earlier.links)) earlier.links[0] = 0;
    if (!utilGetRegValue(regPathInstallGroupCreated, &earlier.groupCreated, sizeof earlier.groupCreated))
        earlier.groupCreated = 0;
}

// Cuts text at its first comma and returns what follows. Without a comma
// (or without text) the failed precondition `expected` is reported and the
// result is null.
static char* requiredField(char* text, const char* expected)
{
    char* rest = splitListField(text);
    if (!rest) zassert(expected, __FILE__, __LINE__);
    return rest;
}

// The shortcut files that this installation wrote into its start-menu
// folder ("|" between the names, relative to the folder), and those that
// an earlier installation into the same folder recorded: removal deletes
// exactly these, and an existing file of that name that is not listed
// belongs to another program and is left alone.
static char groupLinks[4096];
static char previousGroupLinks[4096];

static int nameListed(const char* list, const char* name)
{
    size_t n = strlen(name);
    for (const char* p = list; *p;) {
        const char* end = strchr(p, '|');
        size_t m = end ? (size_t)(end - p) : strlen(p);
        if (m == n && !_strnicmp(p, name, n)) return 1;
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

static void recordGroupLink(const char* name)
{
    if (nameListed(groupLinks, name)) return;
    size_t used = strlen(groupLinks);
    // A name that does not fit the record is not deleted by the removal:
    // the safe side.
    if (used + strlen(name) + 2 > sizeof groupLinks) return;
    if (used) strcat(groupLinks, "|");
    strcat(groupLinks, name);
}

// Whether the shortcut file `linkFile` (named `name` in the folder) may be
// written: it does not exist yet, or an earlier installation wrote it.
static int linkIsOurs(const char* linkFile, const char* name)
{
    if (!fileExists(linkFile) || nameListed(previousGroupLinks, name)) return 1;
    installError("The shortcut %s belongs to another program. Setup left it as it is.", linkFile);
    return 0;
}

int performShortcutInstall(const char* listName, const char* baseDir, const char* programsDir,
                           const char* startFolder)
{
    static const char* const missing[] = {"args != NULL", "linkTo != NULL", "desc != NULL", "workDir != NULL"};
    char status[1024];
    int all = 1;
    ListReader list(listName, 1);
    while (list.next()) {
        ShortcutEntry entry;
        int fields = splitShortcutEntry(list.value, entry);
        if (fields < 5) {
            // Every missing field is reported; such an entry makes no shortcut.
            for (int f = fields - 1; f < 4; f++) zassert(missing[f], __FILE__, __LINE__);
            continue;
        }
        char* target = entry.target;
        char* args = entry.args;
        char* linkTo = entry.linkName;
        char* desc = entry.description;
        char* workDir = entry.workDir;

        xlat_snprintf(status, sizeof status, XLAT("Adding shortcut: \"%s\"."), desc);
        setStatus(status);
        char targetPath[FS_WORK_BUFFER_SIZE];
        char linkFile[FS_WORK_BUFFER_SIZE];
        char workPath[FS_WORK_BUFFER_SIZE];
        char linkName[FS_WORK_BUFFER_SIZE];
        copyCut(targetPath, makeFileSpec(FS_DIR, baseDir, FS_FILE, target, 0), sizeof targetPath);
        copyCut(linkFile, makeFileSpec(FS_DIR, programsDir, FS_DIR, startFolder, FS_FILE, linkTo, FS_EXT, "lnk", 0),
                sizeof linkFile);
        copyCut(workPath, makeFileSpec(FS_DIR, baseDir, FS_DIR, workDir, 0), sizeof workPath);
        snprintf(linkName, sizeof linkName, "%s.lnk", linkTo);
        if (!targetPath[0] || !linkFile[0] || !workPath[0]) {
            installError("The path of the shortcut %s is too long. The shortcut was not created.", linkName);
            all = 0;
            continue;
        }
        if (!linkIsOurs(linkFile, linkName)) continue;
        if (journalFile(linkFile) && fileCreateLink(targetPath, linkFile, desc, workPath, args)) {
            recordGroupLink(linkName);
        } else {
            installError("Setup could not create the shortcut %s.", linkFile);
            all = 0;
        }
    }
    return all;
}

int performFontInstall()
{
    char windowsDir[260];
    GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
    char status[1024];
    ListReader fonts("InstallFont%d", 0, MAX_FONT_ENTRIES);
    while (fonts.next()) {
        char* fileName = fonts.value;
        char* fontName = requiredField(fileName, "fontName != NULL");
        if (!fontName) continue;
        char installed[FS_WORK_BUFFER_SIZE];
        char source[FS_WORK_BUFFER_SIZE];
        copyCut(installed, makeFileSpec(FS_DIR, windowsDir, FS_DIR, "fonts", FS_FILE, fileName, 0), sizeof installed);
        copyCut(source, makeFileSpec(FS_DIR, srcDir, FS_DIR, "d", FS_FILE, fileName, 0), sizeof source);
        if (installed[0] && _FileExists(installed)) continue;
        xlat_snprintf(status, sizeof status, XLAT("Installing Font:%s"), fileName);
        setStatus(status);
        // A font whose file is not in the fonts directory is not registered.
        if (!copyOne(source, installed, fileName)) return 0;
        char regPath[1024];
        snprintf(regPath, sizeof regPath, "%s%s", regPathFonts, fontName);
        utilSetRegString(regPath, fileName);
        journalFont(installed, regPath);
        runRecord.addFont(fileName);
        AddFontResourceA(installed);
        SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    return 1;
}

// ---- The installation -------------------------------------------------------

// The copy lists of this installation; 0 when a copy failed or was stopped.
static int copyLists(const char* destDir)
{
    if (!destDir) return performFileCopy("DemoCopyFile%d", srcDir);
    return performFileCopy("CopyFile%d", destDir) && (!doMaximalInstall || performFileCopy("CopyFileMax%d", destDir));
}

// Creates one marker file holding "oink" unless it exists; throws
// EX_UNABLE_TO_OPEN_FILE when it cannot be created.
static void writeMarker(const char* path)
{
    if (_FileExists(path)) return;
    if (!journalFile(path)) throw EX_UNABLE_TO_OPEN_FILE(path);
    BaseFile marker;
    marker.open(path, FM_CREATE, 1);
    marker.write("oink", 4);
    marker.close();
    recordWritten(path);
}

// Whether setup made the start-menu folder of this installation; recorded
// with the installation, so that removal takes away only a folder of its own.
static int groupCreated;

// The shortcut step. A shortcut that fails is reported and the installation
// goes on: the game and its uninstall entry do not depend on it.
static void createShortcuts(const char* base, const char* startFolder)
{
    setCaption(XLAT("Creating shortcuts"));
    char programs[256];
    char folder[FS_WORK_BUFFER_SIZE + 1];
    // The install page and validateStartFolder have checked both.
    if (!readProgramsFolder(programs, 255) || !startFolderPath(programs, startFolder, folder, sizeof folder - 1))
        return;

    // An earlier installation into the same folder (as readEarlier found
    // it): its record says which shortcuts are ours and whether setup made
    // the folder.
    int previousCreated = 0;
    previousGroupLinks[0] = 0;
    if (earlier.group[0] && !_stricmp(earlier.group, startFolder)) {
        copyCut(previousGroupLinks, earlier.links, sizeof previousGroupLinks);
        previousCreated = earlier.groupCreated;
    }
    groupCreated = fileDirExists(folder) ? previousCreated == 1 : 1;
    if (!createFolderRecorded(folder)) {
        installError("Could not create directory %s. It this disk-drive read-only?\n", folder);
        groupCreated = 0;
        return;
    }
    performShortcutInstall("Shortcut", base, programs, startFolder);
    performShortcutInstall("DemoShortcut", base, programs, startFolder);
    performShortcutInstall("CDShortcut", srcDir, programs, startFolder);

    char status[1024];
    ListReader inet("InetShortcut%d", 0);
    while (inet.next()) {
        char* url = inet.value;
        char* linkName = requiredField(url, "linkName != NULL");
        if (!linkName) continue;
        xlat_snprintf(status, sizeof status, XLAT("Adding shortcut to: %s."), url);
        setStatus(status);
        char linkFile[FS_WORK_BUFFER_SIZE];
        char name[FS_WORK_BUFFER_SIZE];
        copyCut(linkFile, makeFileSpec(FS_DIR, programs, FS_DIR, startFolder, FS_FILE, linkName, FS_EXT, "url", 0),
                sizeof linkFile);
        snprintf(name, sizeof name, "%s.url", linkName);
        if (!linkFile[0]) {
            installError("The path of the shortcut %s is too long. The shortcut was not created.", name);
            continue;
        }
        if (!linkIsOurs(linkFile, name)) continue;
        try {
            if (!journalFile(linkFile)) throw EX_UNABLE_TO_OPEN_FILE(linkFile);
            urlCreateLink(url, linkFile);
            recordGroupLink(name);
        } catch (EX_UNABLE_TO_OPEN_FILE& e) {
            installError("Unable to create a file on the local drive (%s)\n", e.getFilename());
        }
    }
}

int validateStartFolder(InstallReport& report, const char* startFolder)
{
    if (!startFolder) return 1;
    char text[1024];
    if (!isPlainStartFolder(startFolder)) {
        xlat_snprintf(text, sizeof text,
                      XLAT("The start menu folder \"%s\" is not a plain folder name. Please give a name without a "
                           "drive, \"..\" or a leading backslash."),
                      startFolder);
        tellError(report, text);
        return 0;
    }
    char programs[256];
    if (!readProgramsFolder(programs, 255)) {
        tellError(report, XLAT("Setup cannot find the Programs folder of your Start menu, so it cannot make a "
                               "start menu folder. Please choose to create no start menu folder."));
        return 0;
    }
    // The longest shortcut file of the lists must fit below the folder.
    char folder[FS_WORK_BUFFER_SIZE];
    if (!startFolderPath(programs, startFolder, folder, sizeof folder) ||
        strlen(folder) + 1 + longestShortcutName() > FS_WORK_BUFFER_SIZE - 1) {
        xlat_snprintf(text, sizeof text,
                      XLAT("The start menu folder %s is too long for the game's shortcuts. Please choose a shorter "
                           "name."),
                      folder[0] ? folder : startFolder);
        tellError(report, text);
        return 0;
    }
    return 1;
}

static void runDirectX(int& rebootNeeded)
{
    char directX[FS_WORK_BUFFER_SIZE];
    copyCut(directX, makeFileSpec(FS_DIR, srcDir, FS_DIR, "directX", 0), sizeof directX);
    if (!fileDirExists(directX)) return;
    if (!currentInstallReport().askDirectX()) return;

    setCaption(XLAT("Installing DirectX"));
    // The setup library is looked for in its own directory; the current
    // directory is put back afterwards so that nothing that runs later (the
    // game started from the finish page) inherits a directory on the CD.
    char previous[MAX_PATH] = "";
    DWORD kept = GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(directX);
    typedef int(WINAPI * DirectXSetupFunction)(HWND, LPSTR, DWORD);
    HMODULE library = LoadLibraryA("dsetup.dll");
    DirectXSetupFunction setupFunction =
        library ? (DirectXSetupFunction)(void*)GetProcAddress(library, "DirectXSetupA") : nullptr;
    int result = -1;
    if (setupFunction) result = setupFunction(hRootWnd, directX, 0xA3F);
    if (result == 1) {
        rebootNeeded = 1;
    } else if (result != 0) {
        char text[512];
        xlat_snprintf(text, sizeof text, XLAT("Failed to setup DirectX; error code %d"), result);
        tellError(text);
    }
    if (library) FreeLibrary(library);
    if (kept > 0 && kept < sizeof previous) SetCurrentDirectoryA(previous);
}

// Builds one path for the installation into out (FS_WORK_BUFFER_SIZE + 1
// characters); a path that does not fit is reported: 0.
static int installPath(char* out, const char* built, const char* name)
{
    copyCut(out, built, FS_WORK_BUFFER_SIZE);
    if (out[0]) return 1;
    installError("The path of %s is too long. The file was not copied.", name);
    return 0;
}

// A directory as a full path without a trailing backslash; 0 when it has none.
static int fullDirectory(const char* dir, char* full, DWORD size)
{
    char* filePart = nullptr;
    DWORD n = dir && dir[0] ? GetFullPathNameA(dir, size, full, &filePart) : 0;
    if (n == 0 || n >= size) return 0;
    while (n > 0 && full[n - 1] == '\\') full[--n] = 0;
    return n > 0;
}

// Whether the installation in dir is another one than base (neither inside
// the other, and marked as installed); its full path into earlierFull.
static int installedElsewhere(const char* dir, const char* base, char* earlierFull, size_t size)
{
    char a[MAX_PATH], b[MAX_PATH];
    if (!fullDirectory(dir, a, sizeof a) || !fullDirectory(base, b, sizeof b)) return 0;
    size_t na = strlen(a), nb = strlen(b);
    // The same folder, or one inside the other: nothing to take away.
    if (!_stricmp(a, b)) return 0;
    if ((na < nb && !_strnicmp(a, b, na) && b[na] == '\\') || (nb < na && !_strnicmp(a, b, nb) && a[nb] == '\\'))
        return 0;
    const char* marker = makeFileSpec(FS_DIR, a, FS_FILE, installedTreeMarker, 0);
    if (!marker[0] || !_FileExists(marker) || strlen(a) >= size) return 0;
    strcpy(earlierFull, a);
    return 1;
}

int earlierInstallationElsewhere(const char* base, char* earlierFull, size_t size)
{
    char dir[SETUP_PATH] = "";
    if (!base || !utilGetRegString(regPathInstallDir, dir, sizeof dir)) return 0;
    return installedElsewhere(dir, base, earlierFull, size);
}

// After a successful reinstall into another folder or start-menu folder:
// the earlier installation's files, folders and shortcuts go, so that one
// removal later takes everything. What stays is said in the closing text.
static void removeEarlier(const char* base, const char* startFolder, std::vector<std::string>& left)
{
    char earlierFull[MAX_PATH];
    if (earlier.dir[0] && installedElsewhere(earlier.dir, base, earlierFull, sizeof earlierFull)) {
        int inUse = 0;
        removeInstalledTree(earlierFull, left, inUse);
    }
    if (earlier.group[0] && (!startFolder || _stricmp(earlier.group, startFolder)))
        removeStartFolderLinks(earlier.group, earlier.links, earlier.groupCreated, left);
}

// The record starts from the earlier installation into the same folder, so
// that it still names what that one installed; a marked folder from before
// records was the game's own.
static void beginRecord(const char* base)
{
    runRecord.clear();
    copyCut(runBase, base, sizeof runBase);
    size_t n = strlen(runBase);
    while (n > 0 && runBase[n - 1] == '\\') runBase[--n] = 0;
    if (readInstallRecord(runBase, runRecord)) return;
    runRecord.clear();
    const char* marker = makeFileSpec(FS_DIR, runBase, FS_FILE, installedTreeMarker, 0);
    if (marker[0] && _FileExists(marker)) runRecord.destCreated = 1;
}

static const char* const productValues[] = {"InstallDir", "CDDir", "InstallGroup", "InstallMax",
                                             "InstallGroupCreated", "InstallGroupLinks"};
static const char* const uninstallValues[] = {"DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion",
                                               "Publisher", "InstallLocation", "EstimatedSize", "NoModify",
                                               "NoRepair"};

// The uninstall entry's values besides its name and command, as the
// system's list of programs shows them.
static void writeUninstallDetails(const char* base)
{
    char path[1024];
    auto value = [&](const char* name) {
        snprintf(path, sizeof path, "%s#%s", regPathUninstallRoot, name);
        return path;
    };
    const char* icon = makeFileSpec(FS_DIR, base, FS_FILE, "aerovale.exe", 0);
    if (icon[0]) utilSetRegString(value("DisplayIcon"), icon);
    int major = 0, minor = 0;
    if (getInstalledVersion(base, major, minor)) {
        char version[32];
        snprintf(version, sizeof version, "%d.%d", major, minor);
        utilSetRegString(value("DisplayVersion"), version);
    }
    utilSetRegString(value("Publisher"), companyName);
    utilSetRegString(value("InstallLocation"), runBase);
    utilSetRegDword(value("NoModify"), 1);
    utilSetRegDword(value("NoRepair"), 1);
}

// ---- The player's options ------------------------------------------------------

// The settings that setup itself writes into the options file.
static const char* const setupOptionKeys[] = {"InstallDir", "CDDir", "currentLanguage"};

// The keyword that a line of a configuration text defines, or empty (a
// comment, a blank line, a section).
static std::string optionKey(const std::string& line)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '/' || line[start] == ';' || line[start] == '[' ||
        line[start] == '\r')
        return std::string();
    size_t end = line.find_first_of(" \t=\r", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

static int isSetupOptionKey(const std::string& key)
{
    for (const char* k : setupOptionKeys)
        if (!_stricmp(key.c_str(), k)) return 1;
    return 0;
}

static std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(pos, end + 1 - pos));
        pos = end + 1;
    }
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\r\n";
    return lines;
}

// The text of an options file (enciphered or plain) without its header;
// 0 when there is none.
static int readOptionsText(const char* path, std::string& text)
{
    text.clear();
    if (!path[0] || !fileExists(path) || fileDirExists(path)) return 0;
    Configuration file("playeroptions");
    file.addSection("player");
    file.addFile(path);
    int length = 0;
    const char* body = file.getSection("player", length);
    if (body && length > 0) text.assign(body, (size_t)length);
    if (text.compare(0, MAGIC_HEADER_LENGTH, magicHeader, MAGIC_HEADER_LENGTH) == 0) text.erase(0, MAGIC_HEADER_LENGTH);
    file.clear();
    return 1;
}

// The options file that a reinstall finds: the player's, in the folder it
// installs into or else in the earlier installation's; empty when none.
static std::string playerOptions;
static int havePlayerOptions;

static void keepPlayerOptions(const char* base)
{
    havePlayerOptions = 0;
    for (const char* dir : {base, (const char*)earlier.dir}) {
        if (!dir || !dir[0]) continue;
        const char* path = makeFileSpec(FS_DIR, dir, FS_DIR, "d", FS_FILE, "options.cfg", 0);
        char copy[FS_WORK_BUFFER_SIZE];
        copyCut(copy, path, sizeof copy);
        if (readOptionsText(copy, playerOptions)) {
            havePlayerOptions = 1;
            return;
        }
    }
}

// The saved options file with the player's settings: the player's lines
// (setup's own settings are set anew), then the keywords of the CD's file
// that the player's lacks, and setup's settings.
static void mergePlayerOptions(const char* path)
{
    if (!havePlayerOptions) return;
    std::string saved;
    if (!readOptionsText(path, saved)) return;
    std::vector<std::string> keys;
    std::string merged;
    for (const std::string& line : textLines(playerOptions)) {
        std::string key = optionKey(line);
        if (!key.empty() && isSetupOptionKey(key)) continue;
        if (!key.empty()) keys.push_back(key);
        merged += line;
    }
    for (const std::string& line : textLines(saved)) {
        std::string key = optionKey(line);
        if (key.empty()) continue;
        int known = 0;
        for (const std::string& k : keys) known = known || !_stricmp(k.c_str(), key.c_str());
        if (!known) merged += line;
    }
    // The header is glued to the first line, which must be a comment.
    if (!optionKey(merged.substr(0, merged.find('\n'))).empty())
        merged = "// The player's settings, then those of the CD.\r\n" + merged;
    BaseFile file;
    file.open(path, FM_CREATE, 1);
    file.setCryptKey(cipherKey);
    file.write(magicHeader, MAGIC_HEADER_LENGTH, -1);
    file.write(merged.data(), (int)merged.size(), -1);
    file.close();
}

// Everything after the checks; 0 when a step failed (reported), and then
// the caller rolls back what the journal holds.
static int installSteps(char* destDir, char* startFolder, const char* base, int& rebootNeeded)
{
    char status[1024];

    // An entry that would write outside the game folder stops the
    // installation before anything is written.
    char badKey[LIST_KEY_SIZE], badValue[LIST_VALUE_SIZE], badEntry[LIST_KEY_SIZE + LIST_VALUE_SIZE + 3];
    if (findListEntryLeavingFolder(doMaximalInstall, destDir == nullptr, badKey, sizeof badKey, badValue,
                                   sizeof badValue)) {
        snprintf(badEntry, sizeof badEntry, "%s = %s", badKey, badValue);
        installError("The entry %s of the CD names a place outside the game folder. Nothing was installed.",
                     badEntry);
        return 0;
    }

    // The uninstall command is made first: one that cannot be recorded
    // stops the installation before anything is written.
    char programName[512] = "";
    char arguments[512] = "";
    char command[1024] = "";
    int withUninstall = configString("uninstallProgName", programName) && configString("uninstallArgs", arguments);
    if (withUninstall) {
        // The arguments follow the program path directly (their value
        // brings its own leading blank); a path with a blank is quoted.
        const char* program = makeFileSpec(FS_DIR, base, FS_FILE, programName, 0);
        if (!program[0] || !quoteProgramPath(command, sizeof command, program) ||
            strlen(command) + strlen(arguments) >= sizeof command) {
            installError("The uninstall command for %s is too long to be recorded.", programName);
            return 0;
        }
        strcat(command, arguments);
    }

    setCaption(XLAT("Creating directories"));
    SET_PROGRESS(PS_CREATE_DIRECTORIES);
    if (destDir) {
        // The destination itself first: whether setup made it decides what
        // its removal takes.
        char path[FS_WORK_BUFFER_SIZE + 2];
        copyCut(path, runBase, FS_WORK_BUFFER_SIZE);
        if (!createFolderRecorded(path)) {
            installError("Could not create directory %s. It this disk-drive read-only?\n", runBase);
            return 0;
        }
        ListReader dirs("MakeDir%d", 0);
        while (dirs.next()) {
            const char* value = dirs.value;
            if (!installPath(path, makeFileSpec(FS_DIR, destDir, FS_DIR, value, 0), value)) return 0;
            snprintf(status, sizeof status, "Creating %s...", path);
            setStatus(status);
            if (!createFolderRecorded(path)) {
                installError("Could not create directory %s. It this disk-drive read-only?\n", path);
                return 0;
            }
        }
    }

    // A copy that fails has been reported; the tree is then incomplete, so
    // nothing records it as installed.
    setCaption(XLAT("Copying files"));
    SET_PROGRESS(PS_COPY_FILES);
    // The lists twice: first their bytes are counted, then the copy fills
    // its share of the bar by them.
    copyMeasureBegin();
    copyLists(destDir);
    copyProgressBegin(PS_COPY_FILES * 100 / PS_COMPLETED, PS_LOCAL_FILES * 100 / PS_COMPLETED);
    int copied = copyLists(destDir);
    copyProgressEnd();
    if (!copied) return 0;

    setCaption(XLAT("Creating local files"));
    SET_PROGRESS(PS_LOCAL_FILES);
    try {
        char path[FS_WORK_BUFFER_SIZE + 1];
        if (!installPath(path, makeFileSpec(FS_DIR, base, FS_FILE, installedTreeMarker, 0), installedTreeMarker))
            return 0;
        writeMarker(path);
        char marker[80];
        snprintf(marker, sizeof marker, "lang.%s", langToString(getCurrentLanguage()));
        if (!installPath(path, makeFileSpec(FS_DIR, base, FS_DIR, "d", FS_FILE, marker, 0), marker)) return 0;
        writeMarker(path);
        if (globalAerovaleOptions.asian) {
            if (!installPath(path, makeFileSpec(FS_DIR, base, FS_DIR, "d", FS_FILE, "asian", 0), "asian")) return 0;
            writeMarker(path);
        }
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        installError("Unable to create a file on the local drive (%s)\n", e.getFilename());
        return 0;
    }

    SET_PROGRESS(PS_SHORTCUTS);
    groupLinks[0] = 0;
    groupCreated = 0;
    if (startFolder) createShortcuts(base, startFolder);

    setCaption(XLAT("Setting up the registry"));
    SET_PROGRESS(PS_REGISTRY);
    // What the keys held before, for a rollback.
    journalRegistry(regPathCompanyRoot, nullptr, 0);
    journalRegistry(regPathRoot, productValues, (int)(sizeof productValues / sizeof productValues[0]));
    journalRegistry(regPathUninstallRoot, uninstallValues, (int)(sizeof uninstallValues / sizeof uninstallValues[0]));
    utilCreateRegKey(regPathRoot);
    utilSetRegString(regPathInstallDir, base);
    utilSetRegString(regPathCDDir, srcDir);
    int maximal = doMaximalInstall;
    utilSetRegValue(regPathInstallMax, &maximal, 4);
    if (startFolder) {
        utilSetRegString(regPathInstallGroup, startFolder);
        utilSetRegString(regPathInstallGroupLinks, groupLinks);
        int created = groupCreated;
        utilSetRegValue(regPathInstallGroupCreated, &created, 4);
    } else {
        // No start-menu folder now: an earlier one is not this installation's.
        char name[1024];
        for (const char* v : {"InstallGroup", "InstallGroupLinks", "InstallGroupCreated"}) {
            snprintf(name, sizeof name, "%s#%s", regPathRoot, v);
            utilDeleteRegValue(name);
        }
    }

    SET_PROGRESS(PS_UNINSTALL);
    setCaption(XLAT("Setting up uninstall"));
    if (withUninstall) {
        utilCreateRegKey(regPathUninstallRoot);
        utilSetRegString(regPathUninstallName, gameName);
        utilSetRegString(regPathUninstallString, command);
        writeUninstallDetails(base);
    }

    // A font that could not be copied has been reported and is not
    // registered; the installation did not complete.
    SET_PROGRESS(PS_FONTS);
    if (!performFontInstall()) return 0;

    SET_PROGRESS(PS_DIRECTX);
    runDirectX(rebootNeeded);

    setCaption(XLAT("Install Completed"));
    SET_PROGRESS(PS_COMPLETED);
    // The options file is saved before the closing text: a game without it
    // has not installed successfully.
    SetHDBasePath(base);
    SetCDBasePath(srcDir);
    configSetKeyword("InstallDir", base);
    configSetKeyword("CDDir", srcDir);
    configSetKeyword("currentLanguage", langToString(targetLang));
    char options[FS_WORK_BUFFER_SIZE + 1];
    char record[FS_WORK_BUFFER_SIZE + 1];
    if (!installPath(options, makeFileSpec(FS_DIR, base, FS_DIR, "d", FS_FILE, "options.cfg", 0), "options.cfg") ||
        !installPath(record, makeFileSpec(FS_DIR, base, FS_FILE, installRecordName, 0), installRecordName))
        return 0;
    try {
        if (!journalFile(options)) throw EX_UNABLE_TO_OPEN_FILE(options);
        aerovaleSaveConfiguration(base);
        mergePlayerOptions(options);
        recordWritten(options);
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        installError("Unable to create a file on the local drive (%s)\n", e.getFilename());
        return 0;
    }
    // The size that the system's list shows, in KB rounded up.
    if (withUninstall) {
        char size[1024];
        snprintf(size, sizeof size, "%s#EstimatedSize", regPathUninstallRoot);
        utilSetRegDword(size, (DWORD)((runRecord.bytes + 1023) / 1024));
    }
    // The record last: it names everything above.
    if (!journalFile(record) || !writeInstallRecord(runBase, runRecord)) {
        installError("Unable to create a file on the local drive (%s)\n", record);
        return 0;
    }
    return 1;
}

// A failed installation: everything it wrote goes again, what it replaced
// comes back; the status page says what happened and the finish dialog
// repeats it.
// Whether the last failed installation left something behind.
static int failureLeftFiles = 0;

int installFailureLeftFiles()
{
    return failureLeftFiles;
}

static void failInstallation()
{
    std::vector<std::string> left;
    failureLeftFiles = 0;
    if (rollBackInstallation(&left)) {
        copyCut(installFailureText, XLAT("Aerovale was not installed; nothing was left on your disk."),
                sizeof installFailureText);
    } else {
        failureLeftFiles = 1;
        std::string list;
        for (const std::string& path : left) list += "\n" + path;
        xlat_snprintf(installFailureText, sizeof installFailureText,
                      XLAT("Aerovale was not installed. Setup could not remove what it had written here:%s"),
                      list.c_str());
    }
    currentInstallReport().finalText(installFailureText, 0);
}

int performInstallation(InstallReport& report, char* destDir, char* startFolder)
{
    InstallReportScope scope(report);
    // An empty start-folder text is no start-menu folder, not the Programs
    // folder itself.
    char* heapFolder = startFolder;
    if (startFolder && !startFolder[0]) startFolder = nullptr;
    installFailureText[0] = 0;
    if (destDir && !validateDestDir(report, destDir)) return 0;
    if (!validateStartFolder(report, startFolder)) return 0;
    const char* base = destDir ? destDir : srcDir;

    readEarlier();
    keepPlayerOptions(base);
    beginRecord(base);
    journalBegin();
    int rebootNeeded = 0;
    if (!installSteps(destDir, startFolder, base, rebootNeeded)) {
        failInstallation();
        return 0;
    }
    journalCommit();
    std::vector<std::string> left;
    removeEarlier(base, startFolder, left);
    setFinalMessage(rebootNeeded, startFolder, gameName, destDir);

    if (installDestDir == destDir) installDestDir = nullptr;
    if (installDestStartFolder == heapFolder) installDestStartFolder = nullptr;
    kFree(destDir);
    kFree(heapFolder);
    return 1;
}
