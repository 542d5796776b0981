#include "setup/Install.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/runtime.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/InstallLists.h"
#include "setup/pageProtocol.h"
#include "setup/res/resource.h"
#include "setup/setup.h"
#include "setup/windowText.h"

#define PRODUCT_KEY "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2"
#define UNINSTALL_KEY \
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex Entertainment-AerovaleDemo2"
const char regPathRoot[] = PRODUCT_KEY;
const char regPathInstallDir[] = PRODUCT_KEY "#InstallDir";
const char regPathCDDir[] = PRODUCT_KEY "#CDDir";
const char regPathInstallGroup[] = PRODUCT_KEY "#InstallGroup";
const char regPathInstallMax[] = PRODUCT_KEY "#InstallMax";
const char regPathUninstallRoot[] = UNINSTALL_KEY;
const char regPathUninstallName[] = UNINSTALL_KEY "#DisplayName";
const char regPathUninstallString[] = UNINSTALL_KEY "#UninstallString";
const char regPathFonts[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts#";
const char installedTreeMarker[] = "hd.aerovale.quorvex.vantorix";

char* installDestDir = nullptr;
char* installDestStartFolder = nullptr;
int doMaximalInstall = 0;

int rebootRequired = 0;
int installedState = 0;
char installedStartFolder[SETUP_PATH];
char installedDestDir[SETUP_PATH];

// Status page controls, taken when the page is created.
static HWND captionWnd;
static HWND progressWnd;
static HWND finalMessageWnd;

static INT_PTR askDirectX(HWND owner)
{
    return DialogBoxParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIRECTX), owner, installDirectXProc, 0);
}

DiskFreeSpaceHook diskFreeSpaceHook = GetDiskFreeSpaceA;
DirectXQuestionHook directXQuestionHook = askDirectX;

void resetInstallHooks()
{
    diskFreeSpaceHook = GetDiskFreeSpaceA;
    directXQuestionHook = askDirectX;
}

// ---- Small helpers --------------------------------------------------------

static void installError(HWND owner, const char* format, const char* argument)
{
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT(format), argument);
    avMessageBox(owner, text, XLAT("Install Error"), MB_OK);
}

// The source counts as a CD when it lies on a CD-ROM drive or the
// configuration says to treat it as one.
static int sourceIsCD()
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

// A program path inside a command line: quoted when it holds a blank, so
// that the system does not split it there.
static void appendProgramPath(char* dest, size_t size, const char* path)
{
    const char* quote = strchr(path, ' ') ? "\"" : "";
    snprintf(dest, size, "%s%s%s", quote, path, quote);
}

// ---- Destination check ------------------------------------------------------

int validateDestDir(HWND owner, const char* destDir)
{
    if (!destDir) return 1;
    char root[FS_COMPONENT_SIZE];
    {
        FileSpec dest(destDir);
        copyCut(root, dest.getDrive(), sizeof root - 1);
    }
    size_t n = strlen(root);
    if (n == 0 || root[n - 1] != '\\') strcat(root, "\\");

    char text[1024];
    if (GetDriveTypeA(root) == DRIVE_CDROM) {
        xlat_snprintf(text, sizeof text, XLAT("The destination %s is on a CD-ROM. You cannot install to a CD-ROM."),
                      destDir);
        avMessageBox(owner, text, XLAT("Install Error"), MB_OK);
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
        avMessageBox(owner, text, XLAT("Install Error"), MB_OK);
        return 0;
    }
    return 1;
}

// ---- Status output ----------------------------------------------------------

void setCaption(const char* text)
{
    if (!captionWnd) return;
    if (!IsWindowVisible(captionWnd)) ShowWindow(captionWnd, SW_SHOW);
    SetWindowTextA(captionWnd, text);
    InvalidateRect(captionWnd, nullptr, TRUE);
    UpdateWindow(captionWnd);
}

void setStatus(const char* text)
{
    setCaption(text);
}

void setProgress(int percent)
{
    if (!progressWnd) return;
    if (!IsWindowVisible(progressWnd)) ShowWindow(progressWnd, SW_SHOW);
    SendMessageA(progressWnd, PBM_SETPOS, percent, 0);
    UpdateWindow(progressWnd);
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

    if (finalMessageWnd) {
        SetWindowTextA(finalMessageWnd, text);
        ShowWindow(finalMessageWnd, SW_SHOW);
        UpdateWindow(finalMessageWnd);
    }
    if (captionWnd) ShowWindow(captionWnd, SW_HIDE);
    if (progressWnd) ShowWindow(progressWnd, SW_HIDE);

    rebootRequired = rebootNeeded;
    installedState = 1;
    copyCut(installedStartFolder, startFolder, sizeof installedStartFolder);
    copyCut(installedDestDir, destDir ? destDir : srcDir, sizeof installedDestDir);
}

// ---- Copy, shortcut and font lists ------------------------------------------

void performFileCopy(const char* keywordFormat, const char* targetDir, const char* /*startFolder*/)
{
    char from[FS_WORK_BUFFER_SIZE];
    char to[FS_WORK_BUFFER_SIZE];
    char status[1024];
    ListReader list(keywordFormat, 0);
    while (list.next()) {
        CopyEntry entry;
        splitCopyEntry(list.value, entry);
        if (entry.kind != COPY_PATTERN) {
            copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, entry.source, 0), sizeof from);
            copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_FILE, entry.target, 0), sizeof to);
            xlat_snprintf(status, sizeof status, XLAT("Copying:%s\n    to\n%s"), from, to);
            setStatus(status);
            fileCopy(from, to);
            continue;
        }
        // A pattern: its directory part (without a drive) is kept below
        // both the source and the target directory.
        FileSpec match(makeFileSpec(FS_DIR, srcDir, FS_FILE, entry.source, 0));
        while (match.isFound()) {
            char name[FS_COMPONENT_SIZE];
            copyCut(name, match.getFile(1), sizeof name);
            if (entry.dirPart[0]) {
                copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_DIR, entry.dirPart, FS_FILE, name, 0), sizeof from);
                copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_DIR, entry.dirPart, FS_FILE, name, 0), sizeof to);
            } else {
                copyCut(from, makeFileSpec(FS_DIR, srcDir, FS_FILE, name, 0), sizeof from);
                copyCut(to, makeFileSpec(FS_DIR, targetDir, FS_FILE, name, 0), sizeof to);
            }
            xlat_snprintf(status, sizeof status, XLAT("Copying:%s\n    to\n%s"), from, to);
            setStatus(status);
            fileCopy(from, to);
            match.findNext();
        }
    }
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

void performShortcutInstall(const char* listName, const char* baseDir, const char* programsDir,
                            const char* startFolder)
{
    static const char* const missing[] = {"args != NULL", "linkTo != NULL", "desc != NULL", "workDir != NULL"};
    char status[1024];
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
        copyCut(targetPath, makeFileSpec(FS_DIR, baseDir, FS_FILE, target, 0), sizeof targetPath);
        copyCut(linkFile, makeFileSpec(FS_DIR, programsDir, FS_DIR, startFolder, FS_FILE, linkTo, FS_EXT, "lnk", 0),
                sizeof linkFile);
        copyCut(workPath, makeFileSpec(FS_DIR, baseDir, FS_DIR, workDir, 0), sizeof workPath);
        fileCreateLink(targetPath, linkFile, desc, workPath, args);
    }
}

void performFontInstall()
{
    char windowsDir[260];
    GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
    char value[512] = "";
    char key[80];
    char status[1024];
    for (int i = 0; i < MAX_FONT_ENTRIES; i++) {
        snprintf(key, sizeof key, "InstallFont%d", i);
        if (!configString(key, value)) break;
        char* fileName = value;
        char* fontName = requiredField(fileName, "fontName != NULL");
        if (!fontName) continue;
        char installed[FS_WORK_BUFFER_SIZE];
        copyCut(installed, makeFileSpec(FS_DIR, windowsDir, FS_DIR, "fonts", FS_FILE, fileName, 0), sizeof installed);
        if (_FileExists(installed)) continue;
        xlat_snprintf(status, sizeof status, XLAT("Installing Font:%s"), fileName);
        setStatus(status);
        fileCopy(makeFileSpec(FS_DIR, srcDir, FS_DIR, "d", FS_FILE, fileName, 0), installed);
        char regPath[1024];
        snprintf(regPath, sizeof regPath, "%s%s", regPathFonts, fontName);
        utilSetRegString(regPath, fileName);
        AddFontResourceA(installed);
        SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
}

// ---- The installation -------------------------------------------------------

// Creates one marker file holding "oink" unless it exists; throws
// EX_UNABLE_TO_OPEN_FILE when it cannot be created.
static void writeMarker(const char* path)
{
    if (_FileExists(path)) return;
    BaseFile marker;
    marker.open(path, FM_CREATE, 1);
    marker.write("oink", 4);
    marker.close();
}

static int createShortcuts(HWND owner, const char* base, const char* startFolder)
{
    setCaption(XLAT("Creating shortcuts"));
    char programs[256] = "";
    int result = utilGetRegString(regPathProgramsFolder, programs, 255);
    ZASSERT(result != 0);
    char folder[FS_WORK_BUFFER_SIZE + 1];
    copyCut(folder, makeFileSpec(FS_DIR, programs, FS_DIR, startFolder, 0), sizeof folder - 1);
    fileCreateDir(folder);
    performShortcutInstall("Shortcut", base, programs, startFolder);
    performShortcutInstall("DemoShortcut", base, programs, startFolder);
    performShortcutInstall("CDShortcut", srcDir, programs, startFolder);

    char value[512] = "";
    char key[80];
    char status[1024];
    for (int i = 0; i < MAX_LIST_ENTRIES; i++) {
        snprintf(key, sizeof key, "InetShortcut%d", i);
        if (!configString(key, value)) break;
        char* url = value;
        char* linkName = requiredField(url, "linkName != NULL");
        if (!linkName) continue;
        xlat_snprintf(status, sizeof status, XLAT("Adding shortcut to: %s."), url);
        setStatus(status);
        char linkFile[FS_WORK_BUFFER_SIZE];
        copyCut(linkFile, makeFileSpec(FS_DIR, programs, FS_DIR, startFolder, FS_FILE, linkName, FS_EXT, "url", 0),
                sizeof linkFile);
        // An internet shortcut that cannot be written ends the installation
        // like a marker file that cannot be written.
        try {
            urlCreateLink(url, linkFile);
        } catch (EX_UNABLE_TO_OPEN_FILE& e) {
            installError(owner, "Unable to create a file on the local drive (%s)\n", e.getFilename());
            return 0;
        }
    }
    return 1;
}

static void runDirectX(HWND owner, int& rebootNeeded)
{
    char directX[FS_WORK_BUFFER_SIZE];
    copyCut(directX, makeFileSpec(FS_DIR, srcDir, FS_DIR, "directX", 0), sizeof directX);
    if (!fileDirExists(directX)) return;
    if (!directXQuestionHook(owner)) return;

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
        avMessageBox(hRootWnd, text, XLAT("Install Error"), MB_OK | MB_ICONERROR);
    }
    if (library) FreeLibrary(library);
    if (kept > 0 && kept < sizeof previous) SetCurrentDirectoryA(previous);
}

int performInstallation(HWND owner, char* destDir, char* startFolder)
{
    if (destDir && !validateDestDir(owner, destDir)) return 0;
    const char* base = destDir ? destDir : srcDir;
    char value[512] = "";
    char key[80];
    char status[1024];

    setCaption(XLAT("Creating directories"));
    SET_PROGRESS(PS_CREATE_DIRECTORIES);
    if (destDir) {
        for (int i = 0; i < MAX_LIST_ENTRIES; i++) {
            snprintf(key, sizeof key, "MakeDir%d", i);
            if (!configString(key, value)) break;
            char path[FS_WORK_BUFFER_SIZE + 1];
            copyCut(path, makeFileSpec(FS_DIR, destDir, FS_DIR, value, 0), sizeof path - 1);
            snprintf(status, sizeof status, "Creating %s...", path);
            setStatus(status);
            if (!fileCreateDir(path)) {
                installError(owner, "Could not create directory %s. It this disk-drive read-only?\n", path);
                return 0;
            }
        }
    }

    setCaption(XLAT("Copying files"));
    SET_PROGRESS(PS_COPY_FILES);
    if (destDir) {
        performFileCopy("CopyFile%d", destDir);
        if (doMaximalInstall) performFileCopy("CopyFileMax%d", destDir);
    } else {
        performFileCopy("DemoCopyFile%d", srcDir);
    }

    setCaption(XLAT("Creating local files"));
    SET_PROGRESS(PS_LOCAL_FILES);
    try {
        char path[FS_WORK_BUFFER_SIZE];
        copyCut(path, makeFileSpec(FS_DIR, base, FS_FILE, installedTreeMarker, 0), sizeof path);
        writeMarker(path);
        char marker[80];
        snprintf(marker, sizeof marker, "lang.%s", langToString(getCurrentLanguage()));
        copyCut(path, makeFileSpec(FS_DIR, base, FS_DIR, "d", FS_FILE, marker, 0), sizeof path);
        writeMarker(path);
        if (globalAerovaleOptions.asian) {
            copyCut(path, makeFileSpec(FS_DIR, base, FS_DIR, "d", FS_FILE, "asian", 0), sizeof path);
            writeMarker(path);
        }
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        installError(owner, "Unable to create a file on the local drive (%s)\n", e.getFilename());
        return 0;
    }

    SET_PROGRESS(PS_SHORTCUTS);
    if (startFolder && !createShortcuts(owner, base, startFolder)) return 0;

    setCaption(XLAT("Setting up the registry"));
    SET_PROGRESS(PS_REGISTRY);
    utilCreateRegKey(regPathRoot);
    utilSetRegString(regPathInstallDir, base);
    utilSetRegString(regPathCDDir, srcDir);
    int maximal = doMaximalInstall;
    utilSetRegValue(regPathInstallMax, &maximal, 4);
    if (startFolder) utilSetRegString(regPathInstallGroup, startFolder);

    SET_PROGRESS(PS_UNINSTALL);
    setCaption(XLAT("Setting up uninstall"));
    char programName[512] = "";
    char arguments[512] = "";
    if (configString("uninstallProgName", programName) && configString("uninstallArgs", arguments)) {
        utilCreateRegKey(regPathUninstallRoot);
        utilSetRegString(regPathUninstallName, gameName);
        // The arguments follow the program path directly (their value
        // brings its own leading blank); a path with a blank is quoted.
        char command[1024];
        appendProgramPath(command, sizeof command, makeFileSpec(FS_DIR, base, FS_FILE, programName, 0));
        strncat(command, arguments, sizeof command - strlen(command) - 1);
        utilSetRegString(regPathUninstallString, command);
    }

    SET_PROGRESS(PS_FONTS);
    performFontInstall();

    SET_PROGRESS(PS_DIRECTX);
    int rebootNeeded = 0;
    runDirectX(owner, rebootNeeded);

    setCaption(XLAT("Install Completed"));
    SET_PROGRESS(PS_COMPLETED);
    setFinalMessage(rebootNeeded, startFolder, gameName, destDir);

    SetHDBasePath(base);
    SetCDBasePath(srcDir);
    configSetKeyword("InstallDir", base);
    configSetKeyword("CDDir", srcDir);
    configSetKeyword("currentLanguage", langToString(targetLang));
    try {
        aerovaleSaveConfiguration(base);
    } catch (EX_UNABLE_TO_OPEN_FILE& e) {
        // Everything else is in place; the game then starts with the
        // settings of the CD.
        installError(owner, "Unable to create a file on the local drive (%s)\n", e.getFilename());
    }

    if (installDestDir == destDir) installDestDir = nullptr;
    if (installDestStartFolder == startFolder) installDestStartFolder = nullptr;
    kFree(destDir);
    kFree(startFolder);
    return 1;
}

// ---- The install page -------------------------------------------------------

static void fillStartFolders(HWND page)
{
    HWND combo = GetDlgItem(page, IDC_STARTFOLDER);
    char programs[256] = "";
    int result = utilGetRegString(regPathProgramsFolder, programs, 255);
    ZASSERT(result != 0);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)gameName);
    char pattern[FS_WORK_BUFFER_SIZE];
    copyCut(pattern, makeFileSpec(FS_DIR, programs, FS_FILE, "*.*", 0), sizeof pattern);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!strcmp(entry.cFileName, ".") || !strcmp(entry.cFileName, "..")) continue;
        if (!strcmp(entry.cFileName, gameName)) continue;
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

static void showSourceLine(HWND page, int cd)
{
    char line[1024];
    if (cd) {
        snprintf(line, sizeof line, "Installing from: %s", srcDir);
        SetDlgItemTextA(page, IDC_SOURCELINE, line);
        ShowWindow(GetDlgItem(page, IDC_SOURCELINE), SW_HIDE);
    } else {
        xlat_snprintf(line, sizeof line, XLAT("DEMO VERSION will remain in place at\n  %s"), srcDir);
        SetDlgItemTextA(page, IDC_SOURCELINE, line);
        static const int hidden[] = {IDC_DESTDIR, IDC_BROWSE, IDC_DESTLABEL, IDC_MINIMAL, IDC_MAXIMAL, IDC_SIZEGROUP};
        for (int id : hidden) ShowWindow(GetDlgItem(page, id), SW_HIDE);
    }
}

// A control's whole text in a kMalloc buffer.
static char* dialogText(HWND page, int id)
{
    std::string text = windowText(GetDlgItem(page, id));
    char* copy = (char*)kMalloc(text.size() + 1);
    if (copy) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

INT_PTR CALLBACK installDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        fillStartFolders(page);
        CheckRadioButton(page, IDC_MINIMAL, IDC_MAXIMAL, IDC_MINIMAL);
        SetDlgItemTextA(page, IDC_DESTDIR, installDir);
        SetDlgItemTextA(page, IDC_STARTFOLDER, installGroup);
        ShowWindow(GetDlgItem(page, IDC_SPACENOTE), SW_HIDE);
        showSourceLine(page, sourceIsCD());
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) {
            HWND dest = GetDlgItem(page, IDC_DESTDIR);
            // A demo that stays in place hides the destination field. The
            // page itself is not visible yet: look at the field's own style.
            int shown = dest && (GetWindowLongA(dest, GWL_STYLE) & WS_VISIBLE);
            HWND focus = IsWindowEnabled(dest) && shown ? dest : GetDlgItem(page, IDC_STARTFOLDER);
            SetFocus(focus);
            if (focus == dest)
                SendMessageA(focus, EM_SETSEL, 0, -1);
            else
                SendMessageA(focus, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        }
        return TRUE;
    case WM_COMMAND:
        if (!lParam) return FALSE;
        if (LOWORD(wParam) == IDC_BROWSE) {
            char chosen[260] = "";
            if (utilQueryDirectory(XLAT("Install where?"), chosen, sizeof chosen, page)) {
                chosen[259] = 0;
                SetDlgItemTextA(page, IDC_DESTDIR, chosen);
            }
        } else if (LOWORD(wParam) == IDC_NOFOLDER && HIWORD(wParam) == 0) {
            int checked = SendMessageA((HWND)lParam, BM_GETCHECK, 0, 0) == BST_CHECKED;
            EnableWindow(GetDlgItem(page, IDC_STARTFOLDER), !checked);
        }
        return FALSE;
    case WM_PAGE_NEXT: {
        int cd = sourceIsCD();
        kFree(installDestDir);
        installDestDir = nullptr;
        doMaximalInstall = 0;
        if (cd)
            installDestDir = dialogText(page, IDC_DESTDIR);
        else
            doMaximalInstall = 1;
        kFree(installDestStartFolder);
        installDestStartFolder = nullptr;
        if (IsDlgButtonChecked(page, IDC_NOFOLDER) != BST_CHECKED)
            installDestStartFolder = dialogText(page, IDC_STARTFOLDER);
        if (IsDlgButtonChecked(page, IDC_MAXIMAL) == BST_CHECKED) doMaximalInstall = 1;
        SetWindowLongPtrA(page, DWLP_MSGRESULT, validateDestDir(page, installDestDir) ? 0 : 1);
        return TRUE;
    }
    }
    return FALSE;
}

// ---- The install status page ----------------------------------------------

INT_PTR CALLBACK installStatDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemTextA(page, IDC_DESTDIR, installDir);
        SetDlgItemTextA(page, IDC_STARTFOLDER, installGroup);
        int cd = sourceIsCD();
        char line[1024];
        if (cd) {
            snprintf(line, sizeof line, "Installing from: %s", srcDir);
            SetDlgItemTextA(page, IDC_SOURCELINE, line);
            ShowWindow(GetDlgItem(page, IDC_SOURCELINE), SW_HIDE);
        } else {
            xlat_snprintf(line, sizeof line, XLAT("DEMO VERSION will remain in place at %s"), srcDir);
            SetDlgItemTextA(page, IDC_SOURCELINE, line);
            static const int hidden[] = {IDC_DESTDIR, IDC_BROWSE, IDC_DESTLABEL, IDC_MINIMAL, IDC_MAXIMAL,
                                         IDC_SIZEGROUP};
            for (int id : hidden) ShowWindow(GetDlgItem(page, id), SW_HIDE);
        }
        captionWnd = GetDlgItem(page, IDC_STAGECAPTION);
        progressWnd = GetDlgItem(page, IDC_PROGRESS);
        finalMessageWnd = GetDlgItem(page, IDC_FINALMESSAGE);
        ShowWindow(captionWnd, SW_HIDE);
        ShowWindow(progressWnd, SW_HIDE);
        ShowWindow(finalMessageWnd, SW_HIDE);
        return TRUE;
    }
    case WM_SHOWWINDOW:
        if (wParam) UpdateWindow(page);
        return TRUE;
    case WM_PAGE_SHOWN: {
        char summary[1024];
        xlat_snprintf(summary, sizeof summary, XLAT("Installing to: %s\n\nStart Folder: %s\n"),
                      installDestDir ? installDestDir : XLAT("Current location"),
                      installDestStartFolder ? installDestStartFolder : XLAT("none"));
        SetDlgItemTextA(page, IDC_INSTALLSUMMARY, summary);
        UpdateWindow(page);
        PostMessageA(page, WM_INSTALL_START, 0, 0);
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PAGE_NO_BACK | PAGE_NO_NEXT);
        return TRUE;
    }
    case WM_INSTALL_START:
        if (performInstallation(page, installDestDir, installDestStartFolder))
            PostMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 1, 0);
        else
            PostMessageA(hMainWnd, WM_PAGE_ENABLEBACK, 1, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK installDirectXProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        char text[2048];
        copyCut(text,
                XLAT("Aerovale requires Microsoft's DirectX to run in fullscreen mode. Clicking \"Install DirectX\" "
                     "below will install DirectX onto your computer.\n\n"),
                sizeof text);
        strncat(text,
                XLAT("The installation may overwrite your current video drivers. If you know you already have "
                     "DirectX installed and want to keep your current video drivers, click \"Skip DirectX\" "
                     "below.\n"),
                sizeof text - strlen(text) - 1);
        SetDlgItemTextA(dialog, IDC_DX_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (!lParam) return FALSE;
        if (LOWORD(wParam) == IDC_DX_INSTALL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_DX_SKIP) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
