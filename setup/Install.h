// The installation engine: the destination checks and the installation
// that creates directories, copies files, writes the marker files,
// shortcuts, registry values, uninstall entry and fonts, offers the DirectX
// setup of the CD and saves the options file of the installed game. It
// tells and asks through an InstallReport (setup/InstallReport); the pages
// that show it are in setup/InstallPage.
#pragma once
#include <windows.h>
#include "setup/InstallRecord.h"
#include "setup/InstallReport.h"
#include "setup/startFolder.h"
#include "setup/shellState.h"

// Registry paths of the product (gameName and the Programs folder's path
// are the shell's, in setup/shellState.h).
extern const char regPathRoot[];
extern const char regPathInstallDir[];
extern const char regPathCDDir[];
extern const char regPathInstallGroup[];
extern const char regPathInstallMax[];
// What the installation did in its start-menu folder: whether setup made
// the folder (4-byte int 1 or 0), and the shortcut files it wrote there
// (names relative to the folder, "|" between them). Removal deletes those
// files, and the folder only when setup made it and nothing else is left.
extern const char regPathInstallGroupCreated[];
extern const char regPathInstallGroupLinks[];
extern const char regPathUninstallRoot[];
extern const char regPathUninstallName[];
extern const char regPathUninstallString[];
// Registered fonts: the font name follows as value name.
extern const char regPathFonts[];

// Free disk space needed for the two kinds of installation.
enum {
    MIN_INSTALL_SPACE = 0xF00000,
    MAX_INSTALL_SPACE = 0x1E00000,
};

// Chosen on the install page, read by the engine. Heap strings (kMalloc)
// or null; the engine releases them after a successful installation.
extern char* installDestDir;
extern char* installDestStartFolder;
extern int doMaximalInstall;

// The outcome of the installation (installedState, rebootRequired,
// installedStartFolder, installedDestDir) is declared with the shell's state
// in setup/shellState.h; the engine writes it.

// Stages of the installation; the progress bar shows step * 100 / 8 percent.
enum ProgressSteps {
    PS_CREATE_DIRECTORIES = 0,
    PS_COPY_FILES = 1,
    PS_LOCAL_FILES = 2,
    PS_SHORTCUTS = 3,
    PS_REGISTRY = 4,
    PS_UNINSTALL = 5,
    PS_FONTS = 6,
    PS_DIRECTX = 7,
    PS_COMPLETED = 8,
};
#define SET_PROGRESS(step) setProgress((int)(step) * 100 / PS_COMPLETED)

// Whether the source is a CD (or the configuration says to treat it as
// one): the game is then installed into a destination; else it is a demo
// that stays where it is.
int sourceIsCD();

// 1 when the destination may be used (null: no destination, always 1);
// otherwise tells the report why and returns 0: the checks of
// validateDestLocation, a folder that holds files but no installation of
// the game, a CD-ROM, too little free space.
int validateDestDir(InstallReport& report, const char* destDir);
// The root whose free space the destination check measures, ending in a
// backslash: the drive ("C:\\"), or for a network destination the share
// ("\\\\server\\share\\").
void destinationRoot(const char* destDir, char* root, size_t size);
// The checks of the destination as typed: a full path (drive or network
// share), not a drive root, not the Windows directory or inside it, and
// short enough for the longest file the installation writes into it.
int validateDestLocation(InstallReport& report, const char* destDir);
// The start-menu folder (null: none, always 1): a plain folder name, a
// readable Programs folder, and room for the longest shortcut file.
int validateStartFolder(InstallReport& report, const char* startFolder);

// The game's own folder name: the last level of defaultInstallDir.
const char* gameFolderName();
// A folder picked with Browse, with the game's folder name appended unless
// it already ends in it; 0 when that does not fit (out holds the choice).
int browsedDestination(const char* chosen, char* out, size_t size);
// The destination for a typed one: an existing folder that holds anything
// but an installation of the game gets the game's folder inside it; else
// the text as it is. 0 when that does not fit (out holds the text).
int gameDestination(const char* typed, char* out, size_t size);
// Length of the longest path below the destination that the installation
// writes, and of the longest shortcut file name in the start-menu folder,
// from the configuration's lists.
int longestInstalledName();
int longestShortcutName();
// Whether a full path (no trailing backslash) is the Windows directory or
// lies inside it.
int isInWindowsDirectory(const char* full);

// Whether the registry records an installation of the game in another
// folder than base (neither inside the other, and marked as installed):
// its full path into earlierFull. A reinstall into base removes it once it
// is complete.
int earlierInstallationElsewhere(const char* base, char* earlierFull, size_t size);

// The whole installation; 1 when it completed. A run that fails is rolled
// back: everything it wrote goes again and what it replaced comes back;
// installFailureText (setup/shellState.h) then says what happened. destDir null installs a demo
// in place (the source directory); startFolder null makes no shortcuts.
// Everything it shows, tells and asks goes to report.
int performInstallation(InstallReport& report, char* destDir, char* startFolder);
// Whether the last failed installation left something on the disk.
int installFailureLeftFiles();
// One copy list ("CopyFile%d" and the like) from the source directory into
// targetDir. The third argument is not used. A copy that fails is reported
// with the file's name and ends the list: 0.
int performFileCopy(const char* keywordFormat, const char* targetDir, const char* startFolder = nullptr);
// One shortcut list (listName0, listName1, ...) into programsDir\startFolder.
// A shortcut that fails is reported and the list goes on; 0 then. An
// existing file that no earlier installation wrote is left alone.
int performShortcutInstall(const char* listName, const char* baseDir, const char* programsDir,
                           const char* startFolder);
// The font list; a font that cannot be copied is reported, not registered,
// and ends the list: 0.
int performFontInstall();

// Receives every caption and status line of the installation and its
// closing text (an unattended installation logs them); null by default.
typedef void (*InstallStatusHook)(const char* text);
extern InstallStatusHook installStatusHook;

// What the running installation shows, through its report.
void setCaption(const char* text);
void setStatus(const char* text);
void setProgress(int percent);
// Composes the closing text and stores the outcome; gameName is not used.
void setFinalMessage(int rebootNeeded, const char* startFolder, const char* gameName, const char* destDir);

// ---- Hooks ----------------------------------------------------------------
// Set to the real calls; tests replace them.

typedef BOOL (WINAPI* DiskFreeSpaceHook)(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                         LPDWORD freeClusters, LPDWORD totalClusters);
extern DiskFreeSpaceHook diskFreeSpaceHook;  // GetDiskFreeSpaceA

