// Process-wide state of the setup shell: the program and language-library
// modules, the library's numbered texts, the directories and the mode that
// start-up works out, the frame's windows, the splash bitmap and the outcome
// of an installation; every unit of setup/ may read it.
#pragma once
#include <windows.h>
#include "o/xlat.h"
#include "setup/UiBitmap.h"

// The kind of wizard that runs.
enum TabId {
    TAB_DIAGNOSE = 0,
    TAB_INSTALL = 1,
    TAB_UNINSTALL = 2,
};

enum {
    NUM_STRINGS = 26,     // texts 0 to 25 of the language library
    STRING_LENGTH = 512,
    SETUP_PATH = 260,
};

extern HINSTANCE hInstance;     // the program itself
extern HINSTANCE hResInstance;  // the language library; null until loaded
extern char strings[NUM_STRINGS][STRING_LENGTH];

extern char srcDir[SETUP_PATH];             // ends in a backslash (defined in o/runtime)
extern char installDir[SETUP_PATH];
extern char defaultInstallDir[SETUP_PATH];
extern char installGroup[SETUP_PATH];
extern char uninstallHDDir[SETUP_PATH];     // from hd=, ends in a backslash; empty when none
extern int alreadyInstalled;
extern LangId targetLang;
extern TabId defaultTab;
extern int showTabs;
extern int showSlides;
extern int autoplay;
extern HANDLE hInstallMutex;

extern HWND hMainWnd;   // the wizard's main window
extern HWND hSlideWnd;  // the full-screen backdrop, or null
extern HWND hRootWnd;   // hSlideWnd when there is a backdrop, else hMainWnd
extern UiBitmap uibmSplash;

extern const char* const szAppName;  // class of the main window: text 1 of strings
extern const char szSlideName[];     // class of the backdrop
extern const char uninstallName[];   // mark in the name of the temporary uninstaller copy
extern const char companyName[];
extern const char gameName[];

// The company's key and the product's own key (registry path syntax of
// o/winUtil), written out once: the installation, the removal and the
// diagnostics build their paths from them.
#define COMPANY_REGISTRY_KEY "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment"
#define PRODUCT_REGISTRY_KEY COMPANY_REGISTRY_KEY "\\AerovaleDemo2"

// The company's key itself: removed when nothing is left in it.
extern const char regPathCompanyRoot[];

// Registry paths of the product's older edition.
extern const char regPathGameInstallDir[];
extern const char regPathGameInstallGroup[];
extern const char regPathGameRoot[];
extern const char regPathGameUninstallRoot[];
// The user's Programs folder of the start menu.
extern const char regPathProgramsFolder[];

// Outcome of an installation in this run, written by the installation
// engine (setup/Install) and read by the finish dialog.
extern int installedState;                      // 1 after a successful installation
extern int rebootRequired;                      // DirectX asked for a restart
extern char installedStartFolder[SETUP_PATH];   // empty when no start-menu folder was made
extern char installedDestDir[SETUP_PATH];
// After an installation that failed: what its rollback did (nothing left,
// or what stayed), for the finish dialog; empty otherwise.
extern char installFailureText[1024];

// Shows text `text` of the language library (text 18 when it cannot be
// loaded) with caption text 17, an error icon, task-modal.
void ErrorBox(int text);
