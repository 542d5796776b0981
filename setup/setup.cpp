#include "setup/setup.h"
#include "setup/shellState.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/runtime.h"
#include "o/trace.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/Analyze.h"
#include "setup/Install.h"
#include "setup/Uninstall.h"
#include "setup/dialog.h"
#include "setup/versionFile.h"
#include "setup/testRun.h"
#include "setup/unattended.h"
#include "setup/wizards.h"

// ---- start-up ----------------------------------------------------------

// Whether any argument after the program name contains `word`. The value
// of a word such as dest= (a path or a name) is not searched: a folder
// named Games\german neither chooses a language nor a mode.
static int argHas(int argc, char** argv, const char* word)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && !isValueWord(argv[i]) && strstr(argv[i], word)) return 1;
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

    // The old group's folder is emptied and given a shortcut that removes
    // the old directory. Its name comes from the registry: only a plain
    // folder name inside the Programs folder is touched, never "..", a root
    // or a drive, nor a path that does not fit.
    char group[SETUP_PATH], programs[SETUP_PATH], folder[SETUP_PATH];
    if (utilGetRegString(regPathGameInstallGroup, group, sizeof group) && group[0] &&
        readProgramsFolder(programs, sizeof programs)) {
        char link[SETUP_PATH] = "";
        if (startFolderPath(programs, group, folder, sizeof folder - 1))
            lstrcpynA(link, makeFileSpec(FS_DIR, folder, FS_FILE, "Uninstall Aerovale Demo", FS_EXT, "lnk", 0),
                      sizeof link);
        if (link[0]) {
            fileRecursiveDel(folder);
            fileCreateDir(folder);
            char target[SETUP_PATH];
            lstrcpynA(target, oldDir, sizeof target);
            stripTrailingSlashes(target);
            fileCreateLink("deltree", link, "Cheap uninstall of old Demo", target, target);
        } else {
            trace(1, "Old edition's start menu folder \"%s\" is not a folder inside the Programs folder: left alone.\n",
                  group);
        }
    }
    utilDeleteRegKey(regPathGameUninstallRoot);
    utilDeleteRegKey(regPathGameRoot);
    if (utilRegIsEmpty(regPathCompanyRoot)) utilDeleteRegKey(regPathCompanyRoot);
}

// ---- the start-up sequence ---------------------------------------------
// Each step that may end the program returns the exit code to end with, or
// GO_ON.

static const int GO_ON = -1;

// The mutex held by the setup that may install or remove: the wizard and
// the temporary uninstaller copy take the same one.
static const char installMutexName[] = "QuorvexInstallMutex";

struct StartArgs {
    int argc;
    char** argv;
    const char* programPath;  // argument 0
    const char* commandLine;  // the text after the program's name
};

// The page table that runs.
struct Wizard {
    const PageInfo* pages;
    int count;
};

static void initProcess(HINSTANCE instance)
{
    wTimer::initAll();
    InitCommonControls();
    utilInit();
    atexit(shutdownAtExit);
    hInstance = instance;
}

// srcDir: the program's directory, or the current one with cwd; the option
// markers are read from there.
static void findSourceDirectory(const StartArgs& args)
{
    char modulePath[SETUP_PATH] = "";
    GetModuleFileNameA(NULL, modulePath, sizeof modulePath);
    modulePath[sizeof modulePath - 1] = 0;
    char* lastSlash = strrchr(modulePath, '\\');
    if (lastSlash) lastSlash[1] = 0;
    char baseDir[512];
    lstrcpynA(baseDir, modulePath, sizeof baseDir);
    if (argHas(args.argc, args.argv, "cwd")) {
        if (!GetCurrentDirectoryA(sizeof baseDir, baseDir)) baseDir[0] = 0;
        ensureBackslash(baseDir, sizeof baseDir);
    }
    initAerovaleOptions(baseDir);
    lstrcpynA(srcDir, baseDir, sizeof srcDir);
}

// The system's language, replaced by a language marker, replaced by a
// language word of the command line.
static void chooseLanguage(const StartArgs& args)
{
    targetLang = getNativeLanguage() == german ? german : english;
    if (globalAerovaleOptions.language != -1) targetLang = (LangId)globalAerovaleOptions.language;
    for (int i = 1; i < args.argc; i++) {
        if (isValueWord(args.argv[i])) continue;
        if (strstr(args.argv[i], "german")) targetLang = german;
        if (strstr(args.argv[i], "portuguese")) targetLang = portuguese;
        if (strstr(args.argv[i], "english")) targetLang = english;
    }
    globalAerovaleOptions.language = targetLang;
}

// The language library (English when the language's own is missing) and
// its texts 0 to 25.
static int loadLanguageLibrary()
{
    if (targetLang == german) hResInstance = LoadLibraryA("avgermanres.dll");
    else if (targetLang == portuguese) hResInstance = LoadLibraryA("avportugueseres.dll");
    if (!hResInstance) hResInstance = LoadLibraryA("avenglishres.dll");
    if (!hResInstance) {
        avMessageBox(NULL, "Failed to load the localized resource file.", "Fatal Error", MB_OK | MB_ICONSTOP);
        return 1;
    }
    for (int i = 0; i < NUM_STRINGS; i++)
        if (LoadStringA(hResInstance, i, strings[i], STRING_LENGTH) <= 0) strings[i][0] = 0;
    return GO_ON;
}

// hd=DIR
static void readUninstallDirectory(const StartArgs& args)
{
    for (int i = 1; i < args.argc; i++)
        if (!strncmp(args.argv[i], "hd=", 3) && args.argv[i][3]) {
            lstrcpynA(uninstallHDDir, args.argv[i] + 3, sizeof uninstallHDDir - 1);
            ensureBackslash(uninstallHDDir, sizeof uninstallHDDir);
        }
}

// An earlier installation of this product that is not older than the
// source's copy counts as installed.
static void readEarlierInstallation()
{
    if (utilGetRegString(regPathInstallDir, installDir, sizeof installDir)) {
        // A folder deleted by hand has no version to compare: its start-menu
        // entries and uninstall entry are still there to remove.
        if (!fileExists(installDir)) {
            alreadyInstalled = 1;
            utilGetRegString(regPathInstallGroup, installGroup, sizeof installGroup);
        } else if (isOldVersion(installDir, srcDir)) {
            lstrcpynA(installDir, defaultInstallDir, sizeof installDir);
        } else {
            alreadyInstalled = 1;
            utilGetRegString(regPathInstallGroup, installGroup, sizeof installGroup);
        }
    } else {
        lstrcpynA(installDir, defaultInstallDir, sizeof installDir);
    }
}

// The temporary uninstaller copy removes the installation named by hd= and
// ends.
static int runUninstallerCopy(const StartArgs& args)
{
    if (!strstr(args.programPath, uninstallName)) return GO_ON;
    Sleep(2000);
    if (!uninstallHDDir[0]) return 0;
    // The translations come from the game's own tree, read into memory
    // before the tree goes: the copy has no data directory of its own.
    // It has no configuration either, so no language configuration is read.
    SetHDBasePath(uninstallHDDir);
    SetCDBasePath(uninstallHDDir);
    xlatLanguageConfigHook = nullptr;
    initXlat();
    setCurrentLanguage(targetLang);
    // The copy works as a setup: while it runs no other setup may install
    // (its removal would take the fresh installation). The wizard that
    // started it may still be on its way out.
    for (int waited = 0;; waited += 250) {
        hInstallMutex = CreateMutexA(NULL, FALSE, installMutexName);
        if (hInstallMutex && GetLastError() != ERROR_ALREADY_EXISTS) break;
        if (hInstallMutex) CloseHandle(hInstallMutex);
        hInstallMutex = NULL;
        if (waited >= 8000) {
            avMessageBox(NULL, XLAT("Another copy of Aerovale Setup is already running."), strings[17],
                         MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
            return unattendedWords.silent ? (int)SILENT_REFUSED : 0;
        }
        Sleep(250);
    }
    lstrcpynA(installDir, uninstallHDDir, sizeof installDir);
    if (!alreadyInstalled) installGroup[0] = 0;
    int result = performUninstall();
    reportUninstallResult(result);
    CloseHandle(hInstallMutex);
    hInstallMutex = NULL;
    if (!unattendedWords.silent) return 0;
    // An unattended removal's copy: the run that started it waits for this.
    int status = removalStatus(result);
    unattendedLog(XLAT("The temporary copy ends with exit status %d."), status);
    closeUnattendedLog();
    return status;
}

// The utility copy only shows its usage.
static int showUtilityUsage(const StartArgs& args)
{
    if (!(strstr(args.programPath, "avutil") || strstr(args.programPath, "AVUTIL")) ||
        strstr(args.commandLine, "diagnose") || strstr(args.commandLine, "uninstall"))
        return GO_ON;
    char usage[1024];
    wsprintfA(usage, strings[15], args.programPath, args.commandLine);
    avMessageBox(NULL, usage, strings[16], MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    return 0;
}

static int checkWindowsVersion()
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) {
        if (askBox(20, 21, MB_YESNO | MB_ICONWARNING | MB_TASKMODAL) == IDNO) return 0;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32s ||
               (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 4)) {
        askBox(23, 17, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 0;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (askBox(22, 21, MB_YESNO | MB_ICONWARNING | MB_TASKMODAL) == IDNO) return 0;
    }
    return GO_ON;
}

// Chinese, Japanese and Korean systems need the asian marker.
static int refuseAsianSystem()
{
    if (globalAerovaleOptions.asian) return GO_ON;
    int primary = GetUserDefaultLangID() & 0x3FF;
    if (primary == 4 || primary == 17 || primary == 18) {
        askBox(24, 17, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 0;
    }
    return GO_ON;
}

// The page table from the mode words, and the flags of the other words.
static int chooseWizard(const StartArgs& args, Wizard& wizard)
{
    wizard.pages = alreadyInstalled ? reinstallPages : installPages;
    wizard.count = alreadyInstalled ? reinstallPagesCount : installPagesCount;
    defaultTab = TAB_INSTALL;
    for (int i = 1; i < args.argc; i++) {
        const char* a = args.argv[i];
        if (isValueWord(a)) continue;
        if (strstr(a, "uninstall")) {
            if (!alreadyInstalled) return 0;
            defaultTab = TAB_UNINSTALL;
            wizard.pages = uninstallPages;
            wizard.count = uninstallPagesCount;
        } else if (strstr(a, "install")) {
            defaultTab = TAB_INSTALL;
            wizard.pages = alreadyInstalled ? reinstallPages : installPages;
            wizard.count = alreadyInstalled ? reinstallPagesCount : installPagesCount;
        } else if (strstr(a, "diagnose")) {
            defaultTab = TAB_DIAGNOSE;
            wizard.pages = diagPages;
            wizard.count = diagPagesCount;
        } else if (strstr(a, "tabs")) {
            showTabs = 1;
        } else if (strstr(a, "slides")) {
            showSlides = 0;
        } else if (strstr(a, "debug")) {
            wizard.pages = debugPages;
            wizard.count = debugPagesCount;
        } else if (strstr(a, "autoplay")) {
            autoplay = 1;
        }
    }
    return GO_ON;
}

// The game must not run while setup does.
static int refuseWhileGameRuns()
{
    HANDLE gameMutex = CreateMutexA(NULL, FALSE, "QuorvexAerovaleMutex");
    if (gameMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!autoplay)
            avMessageBox(NULL, XLAT("Please exit the game before running Setup."), strings[17], MB_OK | MB_ICONINFORMATION);
        CloseHandle(gameMutex);
        return 0;
    }
    if (gameMutex) CloseHandle(gameMutex);
    return GO_ON;
}

// Only one setup at a time; the mutex is held until the process ends.
static int takeInstallMutex()
{
    hInstallMutex = CreateMutexA(NULL, FALSE, installMutexName);
    if (hInstallMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!autoplay)
            avMessageBox(NULL, XLAT("Another copy of Aerovale Setup is already running."), strings[17],
                         MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return GO_ON;
}

// The global configuration, the translation tables, and the source
// directory that the configuration may redirect.
static void loadConfigurationAndTranslations()
{
    aerovaleLoadConfiguration(NULL, NULL, ZASSERT_MAJOR_VERSION, ZASSERT_MINOR_VERSION);
    initXlat();
    setCurrentLanguage(targetLang);
    configString("setupSrcDir", srcDir, sizeof srcDir);
}

// Whether a directory holds the named file.
static int holdsFile(const char* dir, const char* name)
{
    const char* path = makeFileSpec(FS_DIR, dir, FS_FILE, name, 0);
    return path[0] && fileExists(path) && !fileDirExists(path);
}

// The installed copy of setup (run from the game's folder) installs from
// the CD, never from the installed tree, which holds the CD's files under
// other names: without the CD it asks for it, naming the drive it was
// installed from.
static int findInstallSource(const Wizard& wizard)
{
    if (wizard.pages != installPages && wizard.pages != reinstallPages) return GO_ON;
    if (!holdsFile(srcDir, installedTreeMarker) || holdsFile(srcDir, cdKeyFile)) return GO_ON;
    char recorded[SETUP_PATH] = "";
    utilGetRegString(regPathCDDir, recorded, sizeof recorded);
    char drive[SETUP_PATH] = "";
    if (recorded[0]) lstrcpynA(drive, FileSpec(recorded).getDrive(), sizeof drive);
    while (true) {
        // The CD where it was installed from, or a game CD in any drive that
        // holds the setup configuration (not only the CD's marker).
        char cd[SETUP_PATH];
        if (recorded[0] && holdsFile(recorded, cdKeyFile)) {
            lstrcpynA(cd, recorded, sizeof cd);
        } else if (!findGameCDHook(cd, sizeof cd - 1) || !holdsFile(cd, "d\\setup.cfg")) {
            cd[0] = 0;
        }
        if (cd[0]) {
            lstrcpynA(srcDir, cd, sizeof srcDir - 1);
            ensureBackslash(srcDir, sizeof srcDir);
            SetCDBasePath(srcDir);
            return GO_ON;
        }
        char text[1024];
        if (drive[0])
            xlat_snprintf(text, sizeof text,
                          XLAT("Setup installs the game from the Aerovale CD. Please insert the CD into drive %s and choose Retry."),
                          drive);
        else
            lstrcpynA(text, XLAT("Setup installs the game from the Aerovale CD. Please insert the CD and choose Retry."),
                      sizeof text);
        // An unattended run logs the request once and is refused: nobody is
        // there to insert the CD.
        if (avMessageBox(NULL, text, strings[17], MB_RETRYCANCEL | MB_ICONINFORMATION) != IDRETRY ||
            unattendedWords.silent)
            return 0;
    }
}

static int loadSplash()
{
    if (uibmSplash.loadResource(hInstance, MAKEINTRESOURCEA(118))) return GO_ON;
    ErrorBox(6);
    return 1;
}

// Without its database the diagnostics run but cannot explain results.
static void loadAnalysisDatabase()
{
    if (!analysisInit())
        avMessageBox(NULL,
                     XLAT("Setup failed to load the diagnostic analysis database.\nAnalysis of diagnostic data will not be available.\n"),
                     XLAT("Analysis Database Not Found"), MB_OK | MB_ICONINFORMATION);
}

// The exit code, once no diagnostics worker runs any more. A worker that
// is still busy would use the translation tables and the configuration
// while the C runtime destroys them: the process then ends here, which
// stops every thread before anything is destroyed.
static int endWithoutWorkers(int code)
{
    if (!testStopWorkersForExit(EXIT_WORKER_WAIT_MS)) {
        utilShutdown();
        ExitProcess((UINT) code);
    }
    return code;
}

// The windows and the message loop; the quit message's code.
static int runWizard(const Wizard& wizard)
{
    if (!registerWindowClasses()) return 0;
    if (!createFrameWindows()) return 1;
    buildFrame(wizard.pages, wizard.count);
    int code = runMessageLoop();
    if (hInstallMutex) CloseHandle(hInstallMutex);
    hInstallMutex = NULL;
    return endWithoutWorkers(code);
}

// ---- Unattended runs ----------------------------------------------------

// The log of a silent run, and every message box routed to it; the
// uninstaller copy adds to the log of the run that started it. A log that
// cannot be opened gives way to the default one.
static void startUnattendedLog(const StartArgs& args)
{
    messageBoxHook = unattendedMessageBox;
    int append = strstr(args.programPath, uninstallName) != NULL;
    char error[1024] = "";
    int opened = unattendedWords.log[0] && openUnattendedLog(unattendedWords.log, append, error, sizeof error);
    char fallback[MAX_PATH];
    if (!opened && defaultLogPath(fallback, sizeof fallback) &&
        openUnattendedLog(fallback, append, error, sizeof error) && unattendedWords.log[0] &&
        strcmp(fallback, unattendedWords.log))
        unattendedLogText(error);
    unattendedLog("Aerovale Setup %d.%d: %s %s", (int)ZASSERT_MAJOR_VERSION, (int)ZASSERT_MINOR_VERSION,
                  args.programPath, args.commandLine);
}

// The exit code of a start-up step that ended the program: for a silent
// run, the refusal's status (the step has logged why, through its box).
static int ended(int code)
{
    if (!unattendedWords.silent) return code;
    int status = unattendedRefusal();
    unattendedLog(XLAT("Setup ends with exit status %d."), status);
    closeUnattendedLog();
    return status;
}

// A silent run, once the configuration, the translations and the
// diagnostics are ready. Nothing has been written before this point.
static int runSilently()
{
    char error[1400];
    int status;
    if (unattendedWords.errorFormat) {
        unattendedWordError(unattendedWords, error, sizeof error);
        unattendedLogText(error);
        status = unattendedRefusal();
    } else {
        // The old edition's clean-up that start-up does comes once every
        // check of the run has passed.
        if (unattendedWords.mode == UNATTENDED_DIAGNOSE) {
            cleanUpOldEdition();
            status = runUnattendedDiagnosis();
        } else if (unattendedWords.mode == UNATTENDED_UNINSTALL) {
            status = runUnattendedRemoval(cleanUpOldEdition);
        } else {
            status = runUnattendedInstallation(cleanUpOldEdition);
        }
    }
    unattendedLog(XLAT("Setup ends with exit status %d."), status);
    closeUnattendedLog();
    if (hInstallMutex) CloseHandle(hInstallMutex);
    hInstallMutex = NULL;
    return endWithoutWorkers(status);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int)
{
    const StartArgs args = {__argc, __argv, __argc > 0 && __argv[0] ? __argv[0] : "", cmdLine ? cmdLine : ""};
    Wizard wizard = {NULL, 0};
    int end;

    initProcess(instance);
    findSourceDirectory(args);
    chooseLanguage(args);
    int wordsRead = readUnattendedWords(args.argc, args.argv, unattendedWords);
    if (unattendedWords.silent) startUnattendedLog(args);
    if ((end = loadLanguageLibrary()) != GO_ON) return ended(end);
    if (!wordsRead && !unattendedWords.silent) {
        char error[1400];
        unattendedWordError(unattendedWords, error, sizeof error);
        avMessageBox(NULL, error, strings[17], MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    }
    readUninstallDirectory(args);
    readEarlierInstallation();
    if ((end = runUninstallerCopy(args)) != GO_ON) return end;
    if ((end = showUtilityUsage(args)) != GO_ON) return ended(end);
    if (!unattendedWords.silent) cleanUpOldEdition();
    if ((end = checkWindowsVersion()) != GO_ON) return ended(end);
    if ((end = refuseAsianSystem()) != GO_ON) return ended(end);
    createTestMutex();
    // A silent removal without an installation says so once the run's
    // translations are there.
    if ((end = chooseWizard(args, wizard)) != GO_ON && !unattendedWords.silent) return end;
    if ((end = refuseWhileGameRuns()) != GO_ON) return ended(end);
    if ((end = takeInstallMutex()) != GO_ON) return ended(end);
    loadConfigurationAndTranslations();
    if ((end = findInstallSource(wizard)) != GO_ON) return ended(end);
    if ((end = loadSplash()) != GO_ON) return ended(end);
    loadAnalysisDatabase();
    initDiagnostics();
    if (unattendedWords.silent) return runSilently();
    return runWizard(wizard);
}
