// Unattended runs for administrators and support: the word silent with
// install (or alone), uninstall or diagnose runs no wizard. What the wizard
// would show goes to a log file instead (every message box of the program is
// routed there and answered with its default button), the choices of the
// install page come from words of the command line, and the exit status
// says what happened.
//
//   dest="DIR"        destination (default: the install page's)
//   group="NAME"      start-menu folder, or nogroup for none
//   size=min|max      minimal (default) or maximal installation
//   directx=skip|install   the DirectX question (skip by default)
//   log="FILE"        the log (default: AerovaleSetup.log in the temporary folder)
//   report="FILE"     the report of an unattended diagnosis
#pragma once
#include <windows.h>
#include <stdarg.h>
#include <stddef.h>

enum UnattendedMode {
    UNATTENDED_NONE = 0,  // the wizard runs
    UNATTENDED_INSTALL,
    UNATTENDED_UNINSTALL,
    UNATTENDED_DIAGNOSE,
};

// Exit statuses of an unattended installation or removal.
enum {
    SILENT_DONE = 0,            // installed (removed)
    SILENT_REFUSED = 1,         // refused before anything was written
    SILENT_FAILED = 2,          // failed; what this run wrote is removed again
    SILENT_RESTART_NEEDED = 3,  // installed, but Windows must restart first
    SILENT_HANDED_OVER = 4,     // removal handed to the temporary copy, which logs its result
};
// Exit statuses of an unattended diagnosis.
enum {
    DIAGNOSIS_PASSED = 0,     // every test passed
    DIAGNOSIS_FAILED = 1,     // a test did not pass
    DIAGNOSIS_NOT_RUN = 2,    // the tests could not run (or the report not be written)
};

enum { SILENT_SIZE_DEFAULT = -1, SILENT_SIZE_MIN = 0, SILENT_SIZE_MAX = 1 };

// The words of an unattended run, as the command line gives them.
struct UnattendedWords {
    int silent;
    UnattendedMode mode;   // chosen by the mode words (install, uninstall, diagnose)
    int hasDest;
    char dest[MAX_PATH];
    int hasGroup;
    char group[MAX_PATH];
    int noGroup;
    int size;              // SILENT_SIZE_...
    int installDirectX;
    char log[MAX_PATH];    // full path; the default log when none was given
    char report[MAX_PATH]; // full path, or empty
    // The first bad word: the English format of its error and the word,
    // formatted (and so translated) when it is reported; null when none.
    const char* errorFormat;
    char errorWord[MAX_PATH + 16];
    const char* errorFile;  // log= or report= that cannot be used: its name as given
    char errorFileName[MAX_PATH];
};

// Whether an argument is one of the words that carry a value (hd=, dest=,
// group=, log=, report=): its value is a path or a name, which is never
// searched for the other words.
int isValueWord(const char* argument);

// Reads the unattended words of argv[1..argc-1] into `words`. Returns 0
// when a word is bad: an unknown word or an unusable value (in silent
// mode), a word that only silent takes (without it).
int readUnattendedWords(int argc, char** argv, UnattendedWords& words);
// The error of the bad word, in the current language.
void unattendedWordError(const UnattendedWords& words, char* text, size_t size);

// The log file that is used without log=: AerovaleSetup.log in the
// temporary folder. 0 when that path does not fit.
int defaultLogPath(char* path, size_t size);

// ---- The log ----------------------------------------------------------------

// Opens the log (`append` keeps what it holds) and routes every message box
// of the program to it. 0 with the reason in `error` when it cannot be
// opened.
int openUnattendedLog(const char* path, int append, char* error, size_t errorSize);
// One line (several for a text with line ends, the later ones indented),
// after the time of day. The format is translated by the caller.
void unattendedLog(const char* format, ...);
void unattendedLogText(const char* text);
void closeUnattendedLog();
// Whether a log is open.
int unattendedLogOpen();

// The message-box hook of an unattended run: the box's caption and text go
// to the log, and the answer is the box's default button.
int unattendedMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
// The default button of a box of these flags (IDOK, IDYES, IDNO, ...).
int defaultButtonOf(UINT flags);

// ---- The runs -----------------------------------------------------------------

// The words of this process (read by start-up).
extern UnattendedWords unattendedWords;

// The exit status for a run that start-up ended before it began: refused.
int unattendedRefusal();

// The unattended diagnosis: the five tests, the analysis and the report.
// Milliseconds it waits for the tests before it cancels them.
enum { SILENT_DIAGNOSIS_LIMIT_MS = 300000 };
int runUnattendedDiagnosis();

// The unattended installation with the install page's checks and the
// engine of the wizard; SILENT_... status. startWriting (null: none) runs
// once every check has passed, before the first write.
int runUnattendedInstallation(void (*startWriting)());
// The unattended removal: the temporary copy of the wizard's removal,
// started with silent and this run's log, and waited for; its status.
// startWriting as above.
int runUnattendedRemoval(void (*startWriting)());
// Milliseconds the removal waits for its temporary copy.
enum { SILENT_REMOVAL_LIMIT_MS = 600000 };
// The exit status of an unattended removal's copy for a result of
// performUninstall.
int removalStatus(int result);
