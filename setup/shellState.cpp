// Process-wide state of the setup shell (setup/shellState.h) and its error box.
#include "setup/shellState.h"

#include "o/messageBox.h"

HINSTANCE hInstance = NULL;
HINSTANCE hResInstance = NULL;
char strings[NUM_STRINGS][STRING_LENGTH];

// srcDir lives with the other start-up state that the library units read
// (o/runtime).
char installDir[SETUP_PATH] = "c:\\AerovaleDemo2";
char defaultInstallDir[SETUP_PATH] = "c:\\AerovaleDemo2";
char installGroup[SETUP_PATH] = "AerovaleDemo2";
char uninstallHDDir[SETUP_PATH];
int alreadyInstalled = 0;
LangId targetLang = english;
TabId defaultTab = TAB_INSTALL;
int showTabs = 0;
int showSlides = 1;
int autoplay = 0;
HANDLE hInstallMutex = NULL;

HWND hMainWnd = NULL;
HWND hSlideWnd = NULL;
HWND hRootWnd = NULL;
UiBitmap uibmSplash;

const char* const szAppName = strings[1];
const char szSlideName[] = "AVSlideShowWnd";
const char uninstallName[] = "~~~t~";
const char companyName[] = "Quorvex Entertainment";
const char gameName[] = "Aerovale Demo2";

const char regPathCompanyRoot[] = COMPANY_REGISTRY_KEY;

// The older edition's key lies under the company's key too.
#define OLD_EDITION_KEY COMPANY_REGISTRY_KEY "\\Aerovale"
const char regPathGameInstallDir[] = OLD_EDITION_KEY "#InstallDir";
const char regPathGameInstallGroup[] = OLD_EDITION_KEY "#InstallGroup";
const char regPathGameRoot[] = OLD_EDITION_KEY;
const char regPathGameUninstallRoot[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex Entertainment-Aerovale";
const char regPathProgramsFolder[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders#Programs";


void ErrorBox(int text)
{
    char message[STRING_LENGTH];
    if (!hResInstance || LoadStringA(hResInstance, text, message, sizeof message) <= 0)
        lstrcpynA(message, strings[18], sizeof message);
    avMessageBox(NULL, message, strings[17], MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Outcome of an installation in this run.
int rebootRequired = 0;
int installedState = 0;
char installedStartFolder[SETUP_PATH];
char installedDestDir[SETUP_PATH];
char installFailureText[1024];
