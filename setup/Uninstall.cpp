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
#include "setup/Install.h"
#include "setup/InstallRecord.h"
#include "setup/rebootReplace.h"
#include "setup/shellState.h"

// The language libraries that travel with the temporary copy.
const char* const travellingLibraries[TRAVELLING_LIBRARIES] = {"avenglishres.dll", "avgermanres.dll",
                                                               "avportugueseres.dll"};

static void startCopy(const char* command)
{
    utilStartProcess(nullptr, command, 0);
}

StartUninstallCopyHook startUninstallCopyHook = startCopy;

void resetUninstallHooks()
{
    moveFileExHook = MoveFileExA;
    uninstallWindowsDirectory = GetWindowsDirectoryA;
    startUninstallCopyHook = startCopy;
}

// ---- The temporary copy -----------------------------------------------------

// The directory that the uninstaller removes: the installation recorded in
// the registry when there is one (setup may run from the CD, whose root is
// then the hard-disk root), else the tree this program runs from.
const char* directoryToRemove()
{
    return alreadyInstalled && installDir[0] ? installDir : GetHDBasePath();
}

// ---- The removal --------------------------------------------------------------

static void refuse(const char* format, const char* directory)
{
    char text[1024];
    xlat_snprintf(text, sizeof text, XLAT(format), directory);
    avMessageBox(nullptr, text, strings[25], MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// The directory to remove as a full path without a trailing backslash: 1,
// or 2 when it no longer exists; 0 (an empty text) with the reason shown
// when it is not an installed game.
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

    // A folder deleted by hand: the start-menu entries and the uninstall
    // entry are still to be removed.
    if (!fileExists(full)) return 2;
    char marker[MAX_PATH + 64];
    snprintf(marker, sizeof marker, "%s\\%s", full, installedTreeMarker);
    if (!_FileExists(marker)) {
        refuse("The directory \"%s\" does not hold an installed copy of the game, so nothing was deleted.", dir);
        return 0;
    }
    return 1;
}

// What a removal left behind, one line each, for the failure message.
static char leftover[2048];

static void addLeftoverLine(const char* line)
{
    size_t used = strlen(leftover);
    if (used + strlen(line) + 2 >= sizeof leftover) return;
    if (used) strcat(leftover, "\n");
    strcat(leftover, line);
}

static void addLeftover(const char* format, const char* name)
{
    char line[768];
    xlat_snprintf(line, sizeof line, XLAT(format), name);
    addLeftoverLine(line);
}

// The start-menu step: the shortcut files that the installation recorded,
// and the folder when setup made it and nothing else is left in it.
static void removeStartFolder(const char* links, int created)
{
    std::vector<std::string> left;
    int done = removeStartFolderLinks(installGroup, links, created, left);
    // Never a path relative to the current directory.
    if (done == 0)
        addLeftover("The start menu folder %s was not removed: the Programs folder of your Start menu cannot be found.",
                    installGroup);
    else if (done < 0)
        addLeftover("The start menu folder %s was not removed: its path is too long.", installGroup);
    for (const std::string& path : left) addLeftoverLine(path.c_str());
}

// Set by performUninstall: the files that stayed are scheduled for deletion
// at the next start of Windows; the folder was gone before.
static int leftInUse;
static int folderWasGone;
static char goneFolder[MAX_PATH];

int performUninstall()
{
    leftover[0] = 0;
    leftInUse = 0;
    folderWasGone = 0;
    char full[MAX_PATH];
    int tree = checkInstalledTree(installDir, full, sizeof full);
    if (!tree) return UNINSTALL_DECLINED;

    // The question says what goes: the game's own folder with everything in
    // it, or only the game's files from a folder that was there before.
    char question[2048];
    snprintf(question, sizeof question, strings[19], installDir);
    InstallRecord record;
    if (tree == 1) {
        char note[1024];
        if (readInstallRecord(full, record) && !record.destCreated)
            xlat_snprintf(note, sizeof note,
                          XLAT("\n\nThe folder %s was there before the game: only the game's own files are removed from it."),
                          full);
        else
            xlat_snprintf(note, sizeof note,
                          XLAT("\n\nThe folder %s is removed with everything in it, saved games too."), full);
        strncat(question, note, sizeof question - strlen(question) - 1);
    }
    if (avMessageBox(nullptr, question, strings[25], MB_YESNO | MB_ICONQUESTION) != IDYES) return UNINSTALL_DECLINED;

    // What the installation recorded about its start-menu folder, read
    // before the product key goes.
    char links[4096] = "";
    int created = 0;
    utilGetRegString(regPathInstallGroupLinks, links, sizeof links);
    if (!utilGetRegValue(regPathInstallGroupCreated, &created, sizeof created)) created = 0;

    char windir[MAX_PATH + 2];
    windowsDirectory(windir, sizeof windir);
    SetCurrentDirectoryA(windir);
    int treeDone = 1;
    if (tree == 1) {
        std::vector<std::string> left;
        int inUse = 0;
        treeDone = removeInstalledTree(full, left, inUse);
        for (const std::string& path : left) addLeftoverLine(path.c_str());
        leftInUse = inUse;
    } else {
        folderWasGone = 1;
        copyCut(goneFolder, full, sizeof goneFolder);
    }

    removeStartFolder(links, created);

    // An incomplete removal keeps the entries, so that it can be finished
    // later from "Add or remove programs" or the start menu.
    if (treeDone) {
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        if (utilRegIsEmpty(regPathCompanyRoot)) utilDeleteRegKey(regPathCompanyRoot);
    }

    char self[256] = "";
    GetModuleFileNameA(nullptr, self, 255);
    ReplaceFileOnReboot(self, nullptr);
    for (const char* library : travellingLibraries) {
        char path[MAX_PATH + 32];
        snprintf(path, sizeof path, "%s%s", windir, library);
        ReplaceFileOnReboot(path, nullptr);
    }
    return leftover[0] ? UNINSTALL_INCOMPLETE : UNINSTALL_REMOVED;
}

const char* uninstallLeftover()
{
    return leftover;
}

void reportUninstallResult(int result)
{
    if (result == UNINSTALL_DECLINED) return;
    if (result == UNINSTALL_REMOVED && folderWasGone) {
        char text[1024];
        xlat_snprintf(text, sizeof text,
                      XLAT("The folder %s was already gone. Setup removed the game's start menu entries and its uninstall entry."),
                      goneFolder);
        avMessageBox(nullptr, text, strings[14], MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
        return;
    }
    if (result == UNINSTALL_REMOVED) {
        avMessageBox(nullptr, strings[12], strings[14], MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
        return;
    }
    char text[STRING_LENGTH + sizeof leftover + 512];
    snprintf(text, sizeof text, "%s\n\n%s", strings[13], leftover);
    if (leftInUse) {
        strncat(text, "\n\n", sizeof text - strlen(text) - 1);
        strncat(text, XLAT("These files are in use. A restart of Windows finishes their removal; then remove Aerovale once more."),
                sizeof text - strlen(text) - 1);
    }
    avMessageBox(nullptr, text, strings[14], MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}
