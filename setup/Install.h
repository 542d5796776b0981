// Installation: the install page (destination, start-menu folder, minimal
// or maximal), the destination check, and the engine behind the install
// status page that creates directories, copies files, writes the marker
// files, shortcuts, registry values, uninstall entry and fonts, offers the
// DirectX setup of the CD and saves the options file of the installed game.
#pragma once
#include <windows.h>
#include "setup/setup.h"

// Registry paths of the product (gameName and the Programs folder's path
// are the shell's, in setup/setup.h).
extern const char regPathRoot[];
extern const char regPathInstallDir[];
extern const char regPathCDDir[];
extern const char regPathInstallGroup[];
extern const char regPathInstallMax[];
extern const char regPathUninstallRoot[];
extern const char regPathUninstallName[];
extern const char regPathUninstallString[];
// Registered fonts: the font name follows as value name.
extern const char regPathFonts[];
// Marker file at the top of every installed tree; the uninstaller removes
// only directories that hold it.
extern const char installedTreeMarker[];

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
// in setup/setup.h and defined here.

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

// 1 when the destination may be used (null: no destination, always 1);
// otherwise shows why on owner and returns 0.
int validateDestDir(HWND owner, const char* destDir);

// The whole installation; 1 when it completed. destDir null installs a demo
// in place (the source directory); startFolder null makes no shortcuts.
int performInstallation(HWND owner, char* destDir, char* startFolder);
// One copy list ("CopyFile%d" and the like) from the source directory into
// targetDir. The third argument is not used.
void performFileCopy(const char* keywordFormat, const char* targetDir, const char* startFolder = nullptr);
// One shortcut list (listName0, listName1, ...) into programsDir\startFolder.
void performShortcutInstall(const char* listName, const char* baseDir, const char* programsDir,
                            const char* startFolder);
void performFontInstall();

// Status page output.
void setCaption(const char* text);
void setStatus(const char* text);
void setProgress(int percent);
// Composes the closing text and stores the outcome; gameName is not used.
void setFinalMessage(int rebootNeeded, const char* startFolder, const char* gameName, const char* destDir);

INT_PTR CALLBACK installDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK installStatDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK installDirectXProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Hooks ----------------------------------------------------------------
// Set to the real calls; tests replace them.

typedef BOOL (WINAPI* DiskFreeSpaceHook)(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                         LPDWORD freeClusters, LPDWORD totalClusters);
extern DiskFreeSpaceHook diskFreeSpaceHook;  // GetDiskFreeSpaceA

// Asks whether to run the DirectX setup: non-zero installs. By default the
// modal dialog 141 of the language library with installDirectXProc.
typedef INT_PTR (*DirectXQuestionHook)(HWND owner);
extern DirectXQuestionHook directXQuestionHook;

void resetInstallHooks();
