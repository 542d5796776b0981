#include "setup/setup.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/runtime.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/Analyze.h"
#include "setup/Install.h"
#include "setup/Uninstall.h"
#include "setup/dialog.h"
#include "setup/tests.h"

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

const char regPathGameInstallDir[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\Aerovale#InstallDir";
const char regPathGameInstallGroup[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\Aerovale#InstallGroup";
const char regPathGameRoot[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\Aerovale";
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

// ---- start-up ----------------------------------------------------------

// Whether any argument after the program name contains `word`.
static int argHas(int argc, char** argv, const char* word)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && strstr(argv[i], word)) return 1;
    return 0;
}

static void ensureBackslash(char* dir, int size)
{
    size_t n = strlen(dir);
    if (n > 0 && dir[n - 1] != '\\' && (int)n + 1 < size) {
        dir[n] = '\\';
        dir[n + 1] = 0;
    }
}

// Releases COM when the process ends.
static void shutdownAtExit()
{
    utilShutdown();
}

static int askBox(int text, int caption, UINT flags)
{
    return avMessageBox(NULL, strings[text], strings[caption], flags);
}

// The old demo edition kept its key under the name Aerovale; a copy older
// than 10.6 (or without a readable version file) is cleaned up.
static void cleanUpOldEdition()
{
    char oldDir[SETUP_PATH];
    if (!utilGetRegString(regPathGameInstallDir, oldDir, sizeof oldDir)) return;
    int major = 0, minor = 0;
    int known = getInstalledVersion(oldDir, major, minor);
    int old = !known || major < 10 || (major == 10 && minor <= 5);
    if (!old) return;

    char group[SETUP_PATH], programs[SETUP_PATH];
    if (utilGetRegString(regPathGameInstallGroup, group, sizeof group) && group[0] &&
        utilGetRegString(regPathProgramsFolder, programs, sizeof programs) && programs[0]) {
        char folder[SETUP_PATH];
        lstrcpynA(folder, makeFileSpec(FS_DIR, programs, FS_DIR, group, 0), sizeof folder);
        fileRecursiveDel(folder);
        fileCreateDir(folder);
        char target[SETUP_PATH];
        lstrcpynA(target, oldDir, sizeof target);
        stripTrailingSlashes(target);
        char link[SETUP_PATH];
        lstrcpynA(link, makeFileSpec(FS_DIR, folder, FS_FILE, "Uninstall Aerovale Demo", FS_EXT, "lnk", 0), sizeof link);
        fileCreateLink("deltree", link, "Cheap uninstall of old Demo", target, target);
    }
    utilDeleteRegKey(regPathGameUninstallRoot);
    utilDeleteRegKey(regPathGameRoot);
    if (utilRegIsEmpty(regPathCompanyRoot)) utilDeleteRegKey(regPathCompanyRoot);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int)
{
    int argc = __argc;
    char** argv = __argv;
    const char* programPath = argc > 0 && argv[0] ? argv[0] : "";
    const char* commandLine = cmdLine ? cmdLine : "";

    // 1.
    wTimer::initAll();
    InitCommonControls();
    utilInit();
    atexit(shutdownAtExit);
    hInstance = instance;

    // 2. The directory setup runs from.
    char modulePath[SETUP_PATH] = "";
    GetModuleFileNameA(NULL, modulePath, sizeof modulePath);
    modulePath[sizeof modulePath - 1] = 0;
    char* lastSlash = strrchr(modulePath, '\\');
    if (lastSlash) lastSlash[1] = 0;
    char baseDir[512];
    lstrcpynA(baseDir, modulePath, sizeof baseDir);
    if (argHas(argc, argv, "cwd")) {
        if (!GetCurrentDirectoryA(sizeof baseDir, baseDir)) baseDir[0] = 0;
        ensureBackslash(baseDir, sizeof baseDir);
    }
    // 3.
    initAerovaleOptions(baseDir);
    lstrcpynA(srcDir, baseDir, sizeof srcDir);

    // 4. Language.
    targetLang = getNativeLanguage() == german ? german : english;
    if (globalAerovaleOptions.language != -1) targetLang = (LangId)globalAerovaleOptions.language;
    for (int i = 1; i < argc; i++) {
        if (strstr(argv[i], "german")) targetLang = german;
        if (strstr(argv[i], "portuguese")) targetLang = portuguese;
        if (strstr(argv[i], "english")) targetLang = english;
    }
    globalAerovaleOptions.language = targetLang;

    // 5. The language library.
    if (targetLang == german) hResInstance = LoadLibraryA("avgermanres.dll");
    else if (targetLang == portuguese) hResInstance = LoadLibraryA("avportugueseres.dll");
    if (!hResInstance) hResInstance = LoadLibraryA("avenglishres.dll");
    if (!hResInstance) {
        avMessageBox(NULL, "Failed to load the localized resource file.", "Fatal Error", MB_OK | MB_ICONSTOP);
        return 1;
    }
    // 6.
    for (int i = 0; i < NUM_STRINGS; i++)
        if (LoadStringA(hResInstance, i, strings[i], STRING_LENGTH) <= 0) strings[i][0] = 0;

    // 7. hd=DIR
    for (int i = 1; i < argc; i++)
        if (!strncmp(argv[i], "hd=", 3) && argv[i][3]) {
            lstrcpynA(uninstallHDDir, argv[i] + 3, sizeof uninstallHDDir - 1);
            ensureBackslash(uninstallHDDir, sizeof uninstallHDDir);
        }

    // 8. An earlier installation of this product.
    if (utilGetRegString(regPathInstallDir, installDir, sizeof installDir)) {
        if (isOldVersion(installDir, srcDir)) {
            lstrcpynA(installDir, defaultInstallDir, sizeof installDir);
        } else {
            alreadyInstalled = 1;
            utilGetRegString(regPathInstallGroup, installGroup, sizeof installGroup);
        }
    } else {
        lstrcpynA(installDir, defaultInstallDir, sizeof installDir);
    }

    // 9. The temporary uninstaller copy.
    if (strstr(programPath, uninstallName)) {
        Sleep(2000);
        if (!uninstallHDDir[0]) return 0;
        lstrcpynA(installDir, uninstallHDDir, sizeof installDir);
        if (!alreadyInstalled) installGroup[0] = 0;
        int removed = performUninstall();
        avMessageBox(NULL, strings[removed ? 12 : 13], strings[14], MB_OK | MB_TASKMODAL);
        return 0;
    }

    // 10. The utility copy.
    if ((strstr(programPath, "avutil") || strstr(programPath, "AVUTIL")) &&
        !strstr(commandLine, "diagnose") && !strstr(commandLine, "uninstall")) {
        char usage[1024];
        wsprintfA(usage, strings[15], programPath, commandLine);
        avMessageBox(NULL, usage, strings[16], MB_OK | MB_TASKMODAL);
        return 0;
    }

    // 11. The old demo edition.
    cleanUpOldEdition();

    // 12. Windows version.
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) {
        if (askBox(20, 21, MB_YESNO | MB_TASKMODAL) == IDNO) return 0;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32s ||
               (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 4)) {
        askBox(23, 17, MB_OK | MB_TASKMODAL);
        return 0;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (askBox(22, 21, MB_YESNO | MB_TASKMODAL) == IDNO) return 0;
    }

    // 13. Chinese, Japanese and Korean systems.
    if (!globalAerovaleOptions.asian) {
        int primary = GetUserDefaultLangID() & 0x3FF;
        if (primary == 4 || primary == 17 || primary == 18) {
            askBox(24, 17, MB_OK | MB_TASKMODAL);
            return 0;
        }
    }

    // 14.
    createTestMutex();

    // 15. The wizard.
    const PageInfo* pages = alreadyInstalled ? reinstallPages : installPages;
    int pageCount = alreadyInstalled ? reinstallPagesCount : installPagesCount;
    defaultTab = TAB_INSTALL;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (strstr(a, "uninstall")) {
            if (!alreadyInstalled) return 0;
            defaultTab = TAB_UNINSTALL;
            pages = uninstallPages;
            pageCount = uninstallPagesCount;
        } else if (strstr(a, "install")) {
            defaultTab = TAB_INSTALL;
            pages = alreadyInstalled ? reinstallPages : installPages;
            pageCount = alreadyInstalled ? reinstallPagesCount : installPagesCount;
        } else if (strstr(a, "diagnose")) {
            defaultTab = TAB_DIAGNOSE;
            pages = diagPages;
            pageCount = diagPagesCount;
        } else if (strstr(a, "tabs")) {
            showTabs = 1;
        } else if (strstr(a, "slides")) {
            showSlides = 0;
        } else if (strstr(a, "debug")) {
            pages = debugPages;
            pageCount = debugPagesCount;
        } else if (strstr(a, "autoplay")) {
            autoplay = 1;
        }
    }

    // 16. The game must not run.
    HANDLE gameMutex = CreateMutexA(NULL, FALSE, "QuorvexAerovaleMutex");
    if (gameMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!autoplay)
            avMessageBox(NULL, XLAT("Please exit the game before running Setup."), strings[17], MB_OK | MB_ICONINFORMATION);
        CloseHandle(gameMutex);
        return 0;
    }
    if (gameMutex) CloseHandle(gameMutex);

    // 17. Only one Setup at a time.
    hInstallMutex = CreateMutexA(NULL, FALSE, "QuorvexInstallMutex");
    if (hInstallMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!autoplay)
            avMessageBox(NULL, XLAT("Another copy of Aerovale Setup is already running."), strings[17],
                         MB_OK | MB_ICONINFORMATION);
        return 0;
    }

    // 18. - 20. Configuration and translations.
    aerovaleLoadConfiguration(NULL, NULL, ZASSERT_MAJOR_VERSION, ZASSERT_MINOR_VERSION);
    initXlat();
    setCurrentLanguage(targetLang);
    configString("setupSrcDir", srcDir, sizeof srcDir);

    // 21. The splash bitmap.
    if (!uibmSplash.loadResource(hInstance, MAKEINTRESOURCEA(118))) {
        ErrorBox(6);
        return 1;
    }
    // 22. The analysis database of the diagnostics.
    if (!analysisInit())
        avMessageBox(NULL,
                     XLAT("Setup failed to load the diagnostic analysis database.\nAnalysis of diagnostic data will not be available.\n"),
                     XLAT("Analysis Database Not Found"), MB_OK | MB_ICONINFORMATION);

    // 23. The diagnostics' settings.
    initDiagnostics();

    // 24. - 27. Windows and the message loop.
    if (!registerWindowClasses()) return 0;
    if (!createFrameWindows()) return 1;
    buildFrame(pages, pageCount);
    int code = runMessageLoop();
    if (hInstallMutex) CloseHandle(hInstallMutex);
    hInstallMutex = NULL;
    return code;
}
