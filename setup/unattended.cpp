#include "setup/unattended.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "o/winUtil.h"
#include "setup/Install.h"
#include "setup/InstallPage.h"
#include "setup/Uninstall.h"
#include "setup/UninstallPage.h"
#include "setup/report.h"
#include "setup/shellState.h"
#include "setup/testRun.h"

UnattendedWords unattendedWords;

// ---- Words ------------------------------------------------------------------

static const char* const valueWords[] = {"hd=", "dest=", "group=", "log=", "report="};

int isValueWord(const char* argument)
{
    if (!argument) return 0;
    for (const char* word : valueWords)
        if (!strncmp(argument, word, strlen(word))) return 1;
    return 0;
}

// The words that count wherever they stand in an argument, and those that
// only an argument beginning with them carries.
static const char* const anywhereWords[] = {"cwd",  "german", "portuguese", "english", "uninstall", "install",
                                            "diagnose", "tabs", "slides", "debug", "autoplay", "silent",
                                            "nogroup"};
static const char* const startWords[] = {"hd=", "dest=", "group=", "log=", "report=", "size=", "directx="};

static int isKnownWord(const char* argument)
{
    for (const char* word : startWords)
        if (!strncmp(argument, word, strlen(word))) return 1;
    for (const char* word : anywhereWords)
        if (strstr(argument, word)) return 1;
    return 0;
}

static int badWord(UnattendedWords& words, const char* format, const char* argument)
{
    if (words.errorFormat) return 0;
    words.errorFormat = format;
    copyCut(words.errorWord, argument, sizeof words.errorWord);
    return 0;
}

// A log= or report= file that cannot be used.
static int badFile(UnattendedWords& words, const char* format, const char* name)
{
    if (words.errorFormat) return 0;
    words.errorFormat = format;
    words.errorWord[0] = 0;
    words.errorFile = words.errorFileName;
    copyCut(words.errorFileName, name, sizeof words.errorFileName);
    return 0;
}

void unattendedWordError(const UnattendedWords& words, char* text, size_t size)
{
    text[0] = 0;
    if (!words.errorFormat) return;
    if (!words.errorFile) {
        xlat_snprintf(text, (int)size, XLAT(words.errorFormat), words.errorWord);
        return;
    }
    char full[MAX_PATH], reason[512];
    if (checkOutputFile(words.errorFile, full, reason, sizeof reason)) reason[0] = 0;
    xlat_snprintf(text, (int)size, XLAT(words.errorFormat), reason);
}

// The value of a word that begins `argument` into dest (MAX_PATH chars); 0
// when it does not fit (a value is never cut).
static int takeValue(const char* argument, const char* word, char* dest)
{
    const char* value = argument + strlen(word);
    if (strlen(value) >= MAX_PATH) return 0;
    strcpy(dest, value);
    return 1;
}

int defaultLogPath(char* path, size_t size)
{
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return 0;
    int written = snprintf(path, size, "%s%sAerovaleSetup.log", folder, folder[n - 1] == '\\' ? "" : "\\");
    return written > 0 && (size_t)written < size;
}

int readUnattendedWords(int argc, char** argv, UnattendedWords& words)
{
    memset(&words, 0, sizeof words);
    words.size = SILENT_SIZE_DEFAULT;
    words.mode = UNATTENDED_NONE;
    for (int i = 1; i < argc; i++)
        if (argv[i] && !isValueWord(argv[i]) && strstr(argv[i], "silent")) words.silent = 1;

    char logName[MAX_PATH] = "", reportName[MAX_PATH] = "";
    const char* debug = nullptr;
    const char* group = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a) continue;
        if (!strncmp(a, "dest=", 5)) {
            words.hasDest = 1;
            if (!takeValue(a, "dest=", words.dest)) badWord(words, "The destination of %s is too long.", a);
        } else if (!strncmp(a, "group=", 6)) {
            words.hasGroup = 1;
            group = a;
            if (!takeValue(a, "group=", words.group)) badWord(words, "The start menu folder of %s is too long.", a);
        } else if (!strncmp(a, "log=", 4)) {
            if (!takeValue(a, "log=", logName) || !logName[0]) badWord(words, "The word %s names no usable log file.", a);
        } else if (!strncmp(a, "report=", 7)) {
            if (!takeValue(a, "report=", reportName) || !reportName[0])
                badWord(words, "The word %s names no usable report file.", a);
        } else if (!strncmp(a, "size=", 5)) {
            if (!strcmp(a + 5, "min")) words.size = SILENT_SIZE_MIN;
            else if (!strcmp(a + 5, "max")) words.size = SILENT_SIZE_MAX;
            else badWord(words, "The word %s is not size=min or size=max.", a);
        } else if (!strncmp(a, "directx=", 8)) {
            if (!strcmp(a + 8, "skip")) words.installDirectX = 0;
            else if (!strcmp(a + 8, "install")) words.installDirectX = 1;
            else badWord(words, "The word %s is not directx=skip or directx=install.", a);
        } else if (isValueWord(a)) {
            // hd= belongs to the temporary uninstaller copy.
        } else {
            if (strstr(a, "nogroup")) words.noGroup = 1;
            // The mode words in the order the wizard's scan takes them.
            if (strstr(a, "uninstall")) words.mode = UNATTENDED_UNINSTALL;
            else if (strstr(a, "install")) words.mode = UNATTENDED_INSTALL;
            else if (strstr(a, "diagnose")) words.mode = UNATTENDED_DIAGNOSE;
            else if (strstr(a, "debug")) debug = a;
            if (words.silent && !isKnownWord(a)) badWord(words, "Setup does not know the word %s.", a);
        }
    }
    if (!words.silent) {
        // Without silent, the words of an unattended run do nothing: say so
        // rather than run a wizard that ignores them.
        words.errorFormat = nullptr;
        for (int i = 1; i < argc; i++) {
            const char* a = argv[i];
            if (!a || !strncmp(a, "hd=", 3)) continue;
            if (isValueWord(a) || !strncmp(a, "size=", 5) || !strncmp(a, "directx=", 8) || strstr(a, "nogroup"))
                return badWord(words, "The word %s is only used together with silent.", a);
        }
        return 1;
    }
    if (debug && words.mode == UNATTENDED_NONE) badWord(words, "The word %s has no unattended run.", debug);
    if (group && words.noGroup) badWord(words, "The words %s and nogroup contradict each other.", group);

    char error[512];
    if (logName[0] && !checkOutputFile(logName, words.log, error, sizeof error)) {
        words.log[0] = 0;
        badFile(words, "The log file cannot be used: %s", logName);
    }
    if (!words.log[0] && !defaultLogPath(words.log, sizeof words.log)) words.log[0] = 0;
    if (reportName[0] && !checkOutputFile(reportName, words.report, error, sizeof error)) {
        words.report[0] = 0;
        badFile(words, "The report file cannot be used: %s", reportName);
    }
    return words.errorFormat == nullptr;
}

// ---- The log ------------------------------------------------------------------

static HANDLE logFile = INVALID_HANDLE_VALUE;

// The log's lock: a diagnosis's workers may log too (through the boxes of
// the assertion routine). Made before the entry point.
static struct LogLock {
    CRITICAL_SECTION section;
    LogLock() { InitializeCriticalSection(&section); }
    void enter() { EnterCriticalSection(&section); }
    void leave() { LeaveCriticalSection(&section); }
} logLock;

int unattendedLogOpen()
{
    return logFile != INVALID_HANDLE_VALUE;
}

int openUnattendedLog(const char* path, int append, char* error, size_t errorSize)
{
    closeUnattendedLog();
    // The temporary uninstaller copy writes to the same log while the run
    // that started it waits: both keep it open, and every line goes to its
    // end.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        char reason[640];
        systemErrorText(GetLastError(), reason, sizeof reason);
        if (error) xlat_snprintf(error, (int)errorSize, XLAT("%s could not be written: %s"), path, reason);
        return 0;
    }
    logLock.enter();
    logFile = file;
    logLock.leave();
    messageBoxHook = unattendedMessageBox;
    return 1;
}

void closeUnattendedLog()
{
    logLock.enter();
    if (logFile != INVALID_HANDLE_VALUE) CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
    logLock.leave();
}

void unattendedLogText(const char* text)
{
    if (!text) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", now.wHour, now.wMinute, now.wSecond);
    // Every line of the text on a line of its own; blank lines and trailing
    // line ends are dropped, later lines are indented under the first.
    std::string out;
    const char* p = text;
    int first = 1;
    while (*p) {
        const char* end = p + strcspn(p, "\r\n");
        if (end > p) {
            out += first ? stamp : "         ";
            out.append(p, end - p);
            out += "\r\n";
            first = 0;
        }
        p = end;
        while (*p == '\r' || *p == '\n') p++;
    }
    if (first) return;
    logLock.enter();
    if (logFile != INVALID_HANDLE_VALUE) {
        DWORD written;
        SetFilePointer(logFile, 0, NULL, FILE_END);
        WriteFile(logFile, out.data(), (DWORD)out.size(), &written, NULL);
    }
    logLock.leave();
}

void unattendedLog(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    xlat_vsnprintf(line, sizeof line, format, args);
    va_end(args);
    unattendedLogText(line);
}

int defaultButtonOf(UINT flags)
{
    static const int buttons[][3] = {
        {IDOK, 0, 0},                    // MB_OK
        {IDOK, IDCANCEL, 0},             // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},    // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},         // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                // MB_YESNO
        {IDRETRY, IDCANCEL, 0},          // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
    };
    UINT type = flags & MB_TYPEMASK;
    if (type >= sizeof buttons / sizeof buttons[0]) return IDOK;
    UINT which = (flags & MB_DEFMASK) >> 8;
    if (which > 2 || !buttons[type][which]) which = 0;
    return buttons[type][which];
}

static const char* buttonName(int button)
{
    switch (button) {
    case IDYES: return XLAT("Yes");
    case IDNO: return XLAT("No");
    case IDCANCEL: return XLAT("Cancel");
    case IDRETRY: return XLAT("Retry");
    case IDABORT: return XLAT("Abort");
    case IDIGNORE: return XLAT("Ignore");
    case IDTRYAGAIN: return XLAT("Try Again");
    case IDCONTINUE: return XLAT("Continue");
    }
    return XLAT("OK");
}

int unattendedMessageBox(HWND, const char* text, const char* caption, UINT flags)
{
    char line[2048];
    snprintf(line, sizeof line, "%s: %s", caption ? caption : "", text ? text : "");
    unattendedLogText(line);
    int answer = defaultButtonOf(flags);
    // A question's answer is logged too: the run went on as it says.
    if ((flags & MB_TYPEMASK) != MB_OK) unattendedLog(XLAT("Answered: %s"), buttonName(answer));
    return answer;
}

// ---- Runs ---------------------------------------------------------------------

int unattendedRefusal()
{
    return unattendedWords.mode == UNATTENDED_DIAGNOSE ? (int)DIAGNOSIS_NOT_RUN : (int)SILENT_REFUSED;
}

int runUnattendedDiagnosis()
{
    if (!unattendedWords.report[0]) {
        unattendedLog("%s", XLAT("An unattended diagnosis needs report=\"FILE\" for its report."));
        return DIAGNOSIS_NOT_RUN;
    }
    unattendedLog("%s", XLAT("Running the network diagnostics."));
    testClearInfo();
    beginTests();
    DWORD start = GetTickCount();
    while (testGetRunning() != 0) {
        if (GetTickCount() - start > SILENT_DIAGNOSIS_LIMIT_MS) {
            unattendedLog(XLAT("The tests did not end within %d seconds and were canceled."),
                          SILENT_DIAGNOSIS_LIMIT_MS / 1000);
            cancelTests();
            break;
        }
        Sleep(100);
    }
    writeTestResultsToRegistry();

    int all = 1;
    for (int test = 0; test < NUM_TESTS; test++) {
        char status[TEST_STATUS_SIZE];
        testGetStatus(test, status);
        int reason = 0;
        if (testGetPassed(test, reason) != 1) all = 0;
        unattendedLog("%s%s", XLAT(testStatusTitle[test]), status);
    }
    char result[80];
    buildResultString(result);
    unattendedLog(XLAT("Result string: \"%s\""), result);

    char error[1024];
    if (!saveDiagnosticsReport(unattendedWords.report, error, sizeof error)) {
        unattendedLog(XLAT("The report was not saved.\n%s"), error);
        return DIAGNOSIS_NOT_RUN;
    }
    unattendedLog(XLAT("The report was saved to %s."), unattendedWords.report);

    // Without the socket layer no other test could run.
    int reason = 0;
    if (testGetPassed(TEST_SOCKET, reason) != 1) return DIAGNOSIS_NOT_RUN;
    return all ? DIAGNOSIS_PASSED : DIAGNOSIS_FAILED;
}

// ---- Installation -------------------------------------------------------------

static INT_PTR answerDirectX(HWND)
{
    unattendedLog(XLAT("DirectX: %s"), unattendedWords.installDirectX ? XLAT("install") : XLAT("skip"));
    return unattendedWords.installDirectX;
}

static char* heapCopy(const char* text)
{
    char* copy = (char*)kMalloc(strlen(text) + 1);
    if (copy) strcpy(copy, text);
    return copy;
}

int runUnattendedInstallation(void (*startWriting)())
{
    if (unattendedWords.mode == UNATTENDED_NONE && alreadyInstalled) {
        unattendedLog(XLAT("Aerovale is already installed in %s. Say silent install to install it again, or "
                           "uninstall silent to remove it."),
                      installDir);
        return SILENT_REFUSED;
    }
    // The install page's choice, from the words or the page's defaults.
    kFree(installDestDir);
    kFree(installDestStartFolder);
    installDestDir = installDestStartFolder = nullptr;
    doMaximalInstall = unattendedWords.size == SILENT_SIZE_MAX;
    if (sourceIsCD()) {
        installDestDir = heapCopy(unattendedWords.hasDest ? unattendedWords.dest : installDir);
    } else {
        if (unattendedWords.hasDest) {
            unattendedLog(XLAT("This copy of Aerovale stays where it is (%s): dest= cannot be used."), srcDir);
            return SILENT_REFUSED;
        }
        doMaximalInstall = 1;
    }
    const char* group = unattendedWords.noGroup ? "" : unattendedWords.hasGroup ? unattendedWords.group : installGroup;
    if (group[0]) installDestStartFolder = heapCopy(group);
    if ((sourceIsCD() && !installDestDir) || (group[0] && !installDestStartFolder)) {
        unattendedLog("%s", XLAT("Setup is out of memory."));
        return SILENT_REFUSED;
    }
    // Every refusal of the page ends the run here, before anything is
    // written; the reason has gone to the log through its box.
    char before[MAX_PATH];
    copyCut(before, installDestDir, sizeof before);
    if (!acceptInstallChoice(nullptr)) return SILENT_REFUSED;
    if (installDestDir && strcmp(before, installDestDir))
        unattendedLog(XLAT("The folder %s holds other files: the game goes into %s."), before, installDestDir);
    unattendedLog(XLAT("Installing to %s; start menu folder: %s; size: %s."),
                  installDestDir ? installDestDir : srcDir, installDestStartFolder ? installDestStartFolder : XLAT("none"),
                  doMaximalInstall ? XLAT("maximal") : XLAT("minimal"));

    // A reinstall elsewhere says before it starts that the earlier copy goes,
    // as the status page does.
    char earlier[MAX_PATH];
    if (earlierInstallationElsewhere(installDestDir ? installDestDir : srcDir, earlier, sizeof earlier))
        unattendedLog(XLAT("\nThe earlier installation in %s is removed once this one is complete.\n"), earlier);
    if (startWriting) startWriting();
    installStatusHook = unattendedLogText;
    directXQuestionHook = answerDirectX;
    int installed = performInstallation(nullptr, installDestDir, installDestStartFolder);
    installStatusHook = nullptr;
    if (!installed) {
        unattendedLog("%s", XLAT("The installation failed."));
        // What the rollback did: nothing left, or what stayed.
        unattendedLogText(installFailureText);
        return SILENT_FAILED;
    }
    return rebootRequired ? SILENT_RESTART_NEEDED : SILENT_DONE;
}

// ---- Removal ------------------------------------------------------------------

static HANDLE removalCopy = nullptr;

// Starts the temporary copy with this run's words before its hd=, and keeps
// its process.
static void startSilentCopy(const char* command)
{
    std::string line = command;
    size_t hd = line.find(" hd=\"");
    if (hd == std::string::npos) hd = line.size();
    std::string words = " silent";
    if (unattendedLogOpen() && unattendedWords.log[0]) words += std::string(" log=\"") + unattendedWords.log + "\"";
    line.insert(hd, words);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        DWORD code = GetLastError();
        char reason[640];
        systemErrorText(code, reason, sizeof reason);
        unattendedLog(XLAT("The temporary copy of the uninstaller could not be started: %s"), reason);
        return;
    }
    CloseHandle(pi.hThread);
    removalCopy = pi.hProcess;
}

// Whether path lies in the folder dir (or is it).
static int liesIn(const char* path, const char* dir)
{
    size_t n = strlen(dir);
    while (n > 0 && dir[n - 1] == '\\') n--;
    return n > 0 && !_strnicmp(path, dir, n) && (path[n] == 0 || path[n] == '\\');
}

int runUnattendedRemoval(void (*startWriting)())
{
    if (!alreadyInstalled) {
        unattendedLog("%s", XLAT("No installation of Aerovale is recorded on this computer. Nothing was removed."));
        return SILENT_REFUSED;
    }
    if (startWriting) startWriting();
    unattendedLog(XLAT("Removing Aerovale from %s."), installDir);
    // No folder of the game may be this process's current one while it
    // waits for its removal.
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n > 0 && n < sizeof windows) SetCurrentDirectoryA(windows);
    // The copy holds the install mutex while it works: this run lets go of
    // it for the copy to take.
    if (hInstallMutex) CloseHandle(hInstallMutex);
    hInstallMutex = NULL;
    removalCopy = nullptr;
    StartUninstallCopyHook start = startUninstallCopyHook;
    startUninstallCopyHook = startSilentCopy;
    initiateUninstall();
    startUninstallCopyHook = start;
    // Without its copy nothing was removed (the reason is in the log).
    if (!removalCopy) return SILENT_REFUSED;
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    if (liesIn(self, installDir)) {
        // This program is one of the files to remove: it must end for the
        // copy to delete it, so it cannot wait for the result.
        CloseHandle(removalCopy);
        unattendedLog(XLAT("Setup runs from the folder that it removes and cannot wait for the removal: the "
                           "temporary copy finishes it and adds its result to this log."));
        return SILENT_HANDED_OVER;
    }
    DWORD status = SILENT_FAILED;
    if (WaitForSingleObject(removalCopy, SILENT_REMOVAL_LIMIT_MS) != WAIT_OBJECT_0) {
        // A copy that hangs must not hang the administrator's script too.
        unattendedLog(XLAT("The temporary copy did not end within %d minutes; its result is not known."),
                      SILENT_REMOVAL_LIMIT_MS / 60000);
    } else if (!GetExitCodeProcess(removalCopy, &status)) {
        status = SILENT_FAILED;
    }
    CloseHandle(removalCopy);
    removalCopy = nullptr;
    return (int)status;
}

int removalStatus(int result)
{
    switch (result) {
    case UNINSTALL_REMOVED: return SILENT_DONE;
    case UNINSTALL_DECLINED: return SILENT_REFUSED;
    }
    return SILENT_FAILED;
}
