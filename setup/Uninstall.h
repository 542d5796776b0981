// Removal of an installed game in two processes: the uninstall page
// (setup/UninstallPage) starts a temporary copy of the program in the
// Windows directory and quits; the copy removes the installed tree, the start-menu folder and the registry
// entries, and schedules its own deletion for the next start of Windows.
#pragma once
#include <windows.h>
#include "setup/rebootReplace.h"

// The temporary copy is uninstallName (setup/shellState.h) with the extension
// exe in the Windows directory.

// The directory that the removal takes: the installation recorded in the
// registry when there is one, else the tree this program runs from.
const char* directoryToRemove();
// The language libraries that travel with the temporary copy into the
// Windows directory (and are cleaned from there by the removal).
enum { TRAVELLING_LIBRARIES = 3 };
extern const char* const travellingLibraries[TRAVELLING_LIBRARIES];
// Results of performUninstall.
enum {
    UNINSTALL_DECLINED = 0,     // the user said No, or the directory is no installed game: nothing touched
    UNINSTALL_REMOVED = 1,      // everything is gone
    UNINSTALL_INCOMPLETE = -1,  // removed as far as possible; uninstallLeftover says what stayed
};
// Removes the game named by installDir (and installGroup): the installed
// tree, the shortcuts the installation recorded in its start-menu folder
// (and the folder when setup made it and it is then empty), the registry
// entries.
int performUninstall();
// What the last removal left behind (paths, one a line), or empty.
const char* uninstallLeftover();
// The uninstaller copy's closing message for a result of performUninstall:
// text 12, or text 13 with what stayed; nothing after No (nothing happened,
// and a refusal has shown its own reason).
void reportUninstallResult(int result);

// ---- Hooks ----------------------------------------------------------------
// Set to the real calls; tests replace them so that nothing is scheduled for
// the prefix's next start and no file lands in the real Windows directory.

// moveFileExHook and uninstallWindowsDirectory: setup/rebootReplace.h.

// Starts the temporary copy's command line; utilStartProcess without
// waiting by default (an unattended removal adds its words and waits).
typedef void (*StartUninstallCopyHook)(const char* command);
extern StartUninstallCopyHook startUninstallCopyHook;

void resetUninstallHooks();
