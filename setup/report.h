// The diagnostics report: what the last run of the network tests found, as
// a plain text file that a player can send to support. It holds the date and
// time, setup's version and language, the Windows version, each test's
// status line, outcome, reason and details, the result string, the texts of
// the analysis entries that the result selects, and the lines of the System
// Information page. Lines end in CR LF; texts are in the program's code
// page, as it shows them.
//
// The diagnostics page saves it through the standard save dialog (the Save
// Report button of both views); an unattended diagnosis writes it to the
// file that its command line names.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <stddef.h>
#include <string>

// The report of the board's current results.
std::string diagnosticsReportText();

// Checks a file name that setup is to write (a report or a log) as given:
// not empty, a path that fits MAX_PATH written out in full (relative to the
// current directory), not a folder, in a folder that exists. 1 with the
// full path in `full` (MAX_PATH characters); 0 with the reason, translated,
// in `error`.
int checkOutputFile(const char* path, char* full, char* error, size_t errorSize);

// The system's text for an error code, without its line end, followed by
// the code.
void systemErrorText(DWORD code, char* text, size_t size);

// Writes `text` to the file `path` as a whole: into a new file next to it,
// which then replaces the file. A write that fails leaves the file as it
// was. 1 when written; 0 with the reason in `error`.
int writeWholeFile(const char* path, const std::string& text, char* error, size_t errorSize);

// Checks `path` and writes the report there; 0 with the reason in `error`.
int saveDiagnosticsReport(const char* path, char* error, size_t errorSize);

// The Save Report button: asks for a file with the save dialog (owner
// `owner`) and writes the report there, telling the player where it went
// or why it could not be written. Cancel writes nothing. 1 when written.
int saveReportWithDialog(HWND owner);

// The name the save dialog offers.
extern const char defaultReportName[];

// The save dialog; GetSaveFileNameA by default, replaced by tests.
typedef BOOL (WINAPI* SaveDialogHook)(OPENFILENAMEA* request);
extern SaveDialogHook saveDialogHook;
void resetSaveDialogHook();
