/*
 * Puts the diagnostics' results, the analysis of them and the system information into one plain
 * text and saves it to a file. The text is built in memory first, section by section, by helpers
 * that append to a shared string with CR LF line ends. Saving then checks the path, writes a
 * temporary file next to the target and moves it over the target. Failures on the way come back as
 * 0 with a readable reason in the caller's buffer. The button's function puts a save dialog in
 * front of this and shows the outcome in a message box.
 */
#include "setup/report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/Analyze.h"
#include "setup/shellState.h"
#include "setup/sysinfo.h"
#include "setup/testRun.h"

const char defaultReportName[] = "AerovaleDiagnostics.txt";

SaveDialogHook saveDialogHook = GetSaveFileNameA;

void resetSaveDialogHook()
{
    saveDialogHook = GetSaveFileNameA;
}

// ---- The text ---------------------------------------------------------------

// Appends `text` line by line, each line after `indent` and ended by CR LF,
// whatever line ends the text had (LF or CR LF). An empty text adds nothing.
static void appendLines(std::string& out, const char* text, const char* indent)
{
    if (!text) return;
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        size_t shown = n;
        // Only the shown length loses the CR; n still counts it, so that p moves past it to the
        // LF.
        if (shown > 0 && p[shown - 1] == '\r') shown--;
        // Empty lines get no indent, which keeps trailing blanks out of the report.
        if (shown > 0) out += indent;
        out.append(p, shown);
        out += "\r\n";
        p += n;
        if (*p) p++;
    }
}

// One formatted line, ended by CR LF.
static void appendf(std::string& out, const char* format, ...)
{
    // The size of this buffer bounds the formatted line, so longer texts such as details and
    // solutions go through appendLines, which appends straight to the string.
    char line[1024];
    va_list args;
    va_start(args, format);
    xlat_vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += "\r\n";
}

static const char* outcomeText(int passed)
{
    switch (passed) {
    case -1: return XLAT("Not run");
    case 0: return XLAT("Failed");
    case 1: return XLAT("Passed");
    case 2: return XLAT("Canceled");
    }
    // Reached for a value outside -1 to 2, so that an unknown outcome still shows up in the
    // report.
    return "?";
}

static void appendWindowsVersion(std::string& out)
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    // The Win32 version query tells by this size which layout of the record it was given, so it
    // must be set before the call.
    version.dwOSVersionInfoSize = sizeof version;
    if (!versionQueryHook(&version)) {
        appendf(out, XLAT("Windows version: %s"), XLAT("Unknown"));
        return;
    }
    // Ends the service pack text inside its array whatever the query left there, as it is printed
    // with %s below.
    version.szCSDVersion[sizeof version.szCSDVersion - 1] = 0;
    // Windows 95, 98 and Me keep the major and minor version in the high word of the build number.
    // The mask leaves the build: 0x040A07CE gives 0x07CE, which is 1998.
    appendf(out, XLAT("Windows version: %d.%d, build %d, platform %d %s"), (int)version.dwMajorVersion,
            (int)version.dwMinorVersion, (int)(version.dwBuildNumber & 0xFFFF), (int)version.dwPlatformId,
            version.szCSDVersion);
}

static void appendTests(std::string& out)
{
    for (int test = 0; test < NUM_TESTS; test++) {
        char status[TEST_STATUS_SIZE];
        char details[TEST_DETAILS_SIZE];
        testGetStatus(test, status);
        testGetStrings(test, details);
        int reason = 0;
        int passed = testGetPassed(test, reason);
        out += XLAT(testStatusTitle[test]);
        out += "\r\n";
        // appendf adds the line end itself, so the indent of a line has to be appended before the
        // call.
        out += "  ";
        appendf(out, XLAT("Status: %s"), status);
        out += "  ";
        appendf(out, XLAT("Outcome: %s, reason %d"), outcomeText(passed), reason);
        out += "  ";
        appendf(out, "%s", XLAT("Details:"));
        appendLines(out, details, "    ");
        out += "\r\n";
    }
}

static void appendAnalysis(std::string& out, const char* result)
{
    appendf(out, "%s", XLAT("Analysis"));
    int matches[MAX_PROBLEMS];
    // The return value is the number of entries of matches that were filled; each is an index for
    // getProblem. The order of the matches is the order in the report.
    int count = problems.processResultString(result, matches);
    // Without a match the same three headings are written with the general texts, so the section
    // has the same shape either way.
    if (count == 0) {
        const char* problem;
        const char* analysis;
        char support[PROBLEM_DETAIL_SIZE];
        unmatchedProblemTexts(result, problem, analysis, support, sizeof support);
        appendf(out, "%s", XLAT("Problem:"));
        appendLines(out, problem, "    ");
        appendf(out, "%s", XLAT("Analysis:"));
        appendLines(out, analysis, "    ");
        appendf(out, "%s", XLAT("Solution:"));
        appendLines(out, support, "    ");
        return;
    }
    for (int i = 0; i < count; i++) {
        Problem& p = problems.getProblem(matches[i]);
        appendf(out, XLAT("Entry %d of %d"), i + 1, count);
        appendf(out, "%s", XLAT("Problem:"));
        appendLines(out, p.problemText, "    ");
        appendf(out, "%s", XLAT("Analysis:"));
        appendLines(out, p.analysisText, "    ");
        appendf(out, "%s", XLAT("Solution:"));
        appendLines(out, p.solutionText, "    ");
        // Separates two entries only; the empty line after the last one comes from
        // diagnosticsReportText.
        if (i + 1 < count) out += "\r\n";
    }
}

std::string diagnosticsReportText()
{
    std::string out;
    appendf(out, "%s", XLAT("Aerovale Setup: diagnostics report"));
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[64];
    snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    appendf(out, XLAT("Date: %s"), date);
    appendf(out, XLAT("Setup version: %d.%d, language: %s"), (int)ZASSERT_MAJOR_VERSION, (int)ZASSERT_MINOR_VERSION,
            langToLocalString(targetLang));
    appendWindowsVersion(out);
    out += "\r\n";

    appendTests(out);

    char result[80];
    // The same string is printed and then analysed, so the analysis in the report belongs to the
    // result string shown above it.
    buildResultString(result);
    appendf(out, XLAT("Result string: \"%s\""), result);
    out += "\r\n";
    appendAnalysis(out, result);
    out += "\r\n";

    appendf(out, "%s", XLAT("System Information"));
    char sysinfo[SYSINFO_TEXT_SIZE];
    buildSysInfoText(sysinfo, sizeof sysinfo);
    // Passed through appendLines for its line ends; the empty indent keeps the text at the left
    // margin.
    appendLines(out, sysinfo, "");
    return out;
}

// ---- Files --------------------------------------------------------------------

void systemErrorText(DWORD code, char* text, size_t size)
{
    // The system's messages can contain inserts such as %1. No arguments are passed for them here,
    // so the call has to leave them as they are.
    char message[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, message,
                             sizeof message, NULL);
    while (n > 0 && (message[n - 1] == '\r' || message[n - 1] == '\n' || message[n - 1] == ' ')) message[--n] = 0;
    // Covers a code without a message as well as a message of nothing but blanks and line ends,
    // which the loop above cuts down to nothing.
    if (n == 0) copyCut(message, XLAT("Unknown error"), sizeof message);
    // The trimming lets the number follow on the same line: code 5 gives "Access is denied. (error
    // 5)" on an English system.
    xlat_snprintf(text, size, XLAT("%s (error %d)"), message, (int)code);
}

// On success full holds the absolute path and the result is 1; otherwise error holds the reason.
// The buffer full must have room for MAX_PATH characters. Nothing is created or opened here, so a
// later write can still fail.
int checkOutputFile(const char* path, char* full, char* error, size_t errorSize)
{
    full[0] = 0;
    if (!path || !path[0]) {
        copyCut(error, XLAT("No file name was given."), errorSize);
        return 0;
    }
    char* filePart = NULL;
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, &filePart);
    // On success the call returns the length without the terminator, which is below MAX_PATH; for
    // a buffer that is too small it returns the size needed. The contents of full are then no
    // path, so it is emptied.
    if (n == 0 || n >= MAX_PATH) {
        full[0] = 0;
        xlat_snprintf(error, errorSize, XLAT("The file name %s is too long."), path);
        return 0;
    }
    DWORD attributes = GetFileAttributesA(full);
    // Asked before the test for a missing file part, so an existing folder written with a trailing
    // backslash is reported as a folder. A path that ends in a backslash and does not exist gets
    // the next message.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        xlat_snprintf(error, errorSize, XLAT("%s is a folder, not a file."), full);
        return 0;
    }
    if (!filePart || !filePart[0]) {
        xlat_snprintf(error, errorSize, XLAT("%s names no file."), full);
        return 0;
    }
    // The folder part, up to and with the last separator.
    char folder[MAX_PATH];
    copyCut(folder, full, (size_t)(filePart - full) + 1);
    DWORD folderAttributes = GetFileAttributesA(folder);
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        xlat_snprintf(error, errorSize, XLAT("The folder %s does not exist."), folder);
        return 0;
    }
    return 1;
}

// Returns 0 in every case, so that a caller can report the failure and leave in one statement.
static int failWith(const char* path, DWORD code, char* error, size_t errorSize)
{
    char reason[640];
    systemErrorText(code, reason, sizeof reason);
    xlat_snprintf(error, errorSize, XLAT("%s could not be written: %s"), path, reason);
    return 0;
}

int writeWholeFile(const char* path, const std::string& text, char* error, size_t errorSize)
{
    char folder[MAX_PATH];
    copyCut(folder, path, sizeof folder);
    char* slash = strrchr(folder, '\\');
    if (slash) slash[1] = 0;
    else copyCut(folder, ".", sizeof folder);
    // A file of its own in the same folder, which then replaces the target:
    // a disk that fills up part way leaves the earlier file whole.
    // A read-only file is not replaced (the file system would let a
    // replacing move through on some systems).
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return failWith(path, ERROR_ACCESS_DENIED, error, errorSize);
    char temporary[MAX_PATH];
    // With 0 as its number the call picks an unused name and also creates the file. From here on
    // each way out that fails has to delete it.
    if (!GetTempFileNameA(folder, "avr", 0, temporary)) return failWith(path, GetLastError(), error, errorSize);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before DeleteFileA, which may set an error code of its own.
        DWORD code = GetLastError();
        DeleteFileA(temporary);
        return failWith(path, code, error, errorSize);
    }
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked for, so the count is compared too.
    BOOL ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL) && written == text.size();
    DWORD code = ok ? 0 : GetLastError();
    // CloseHandle stands first in the condition so that it runs after a failed write as well; the
    // file has to be closed before it can be moved or deleted, as it was opened without sharing. A
    // failure to close counts only when the write went well, so the first error is the one
    // reported.
    if (!CloseHandle(file) && ok) {
        ok = FALSE;
        code = GetLastError();
    }
    if (ok && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        ok = FALSE;
        code = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temporary);
        // A short write without an error code is a full disk.
        return failWith(path, code ? code : ERROR_DISK_FULL, error, errorSize);
    }
    return 1;
}

int saveDiagnosticsReport(const char* path, char* error, size_t errorSize)
{
    char full[MAX_PATH];
    // The path is checked before the report is built, so a bad name is refused without collecting
    // the system information.
    if (!checkOutputFile(path, full, error, errorSize)) return 0;
    // The full path is passed on because writeWholeFile looks for the folder by its last
    // backslash, and GetFullPathNameA has turned forward slashes into backslashes.
    return writeWholeFile(full, diagnosticsReportText(), error, errorSize);
}

// ---- The Save Report button -----------------------------------------------------

int saveReportWithDialog(HWND owner)
{
    char file[MAX_PATH];
    // The dialog shows this name as its suggestion and overwrites the buffer with the chosen path.
    copyCut(file, defaultReportName, sizeof file);
    // The filter: pairs of a shown name and a pattern, each ended by a NUL.
    char filter[256];
    size_t n = 0;
    const char* parts[] = {XLAT("Text files (*.txt)"), "*.txt", XLAT("All files (*.*)"), "*.*"};
    for (const char* part : parts) {
        size_t m = strlen(part);
        // Keeps room for the NUL of this part and for the one that ends the whole list; a
        // translated name may be longer than the English one.
        if (n + m + 2 >= sizeof filter) break;
        memcpy(filter + n, part, m + 1);
        n += m + 1;
    }
    // A second NUL in a row ends the list. The English parts take 19, 6, 16 and 4 bytes, so it
    // lands at index 45.
    filter[n] = 0;

    OPENFILENAMEA request;
    memset(&request, 0, sizeof request);
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.nFilterIndex = 1;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrTitle = XLAT("Save Report");
    // Added by the dialog when the user types a name without an extension, so "report" becomes
    // "report.txt".
    request.lpstrDefExt = "txt";
    // The dialog has to ask before overwriting, because writeWholeFile replaces an existing file
    // without a question. OFN_NOCHANGEDIR keeps browsing from changing the program's current
    // folder.
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // The dialog returns zero both for Cancel and for an error; only CommDlgExtendedError tells
    // them apart.
    if (!saveDialogHook(&request)) {
        // Cancel (no error) writes nothing and says nothing.
        DWORD problem = CommDlgExtendedError();
        if (problem == 0) return 0;
        char text[1024];
        if (problem == FNERR_BUFFERTOOSMALL)
            xlat_snprintf(text, sizeof text, "%s", XLAT("The file name is too long. The report was not saved."));
        else
            xlat_snprintf(text, sizeof text, XLAT("The save dialog failed (error %d). The report was not saved."),
                          (int)problem);
        avMessageBox(owner, text, XLAT("Save Report"), MB_OK | MB_ICONERROR);
        return 0;
    }
    file[sizeof file - 1] = 0;
    char error[1024];
    // Larger than error, so that the sentence in front of the reason fits as well.
    char text[1280];
    if (!saveDiagnosticsReport(file, error, sizeof error)) {
        xlat_snprintf(text, sizeof text, XLAT("The report was not saved.\n%s"), error);
        avMessageBox(owner, text, XLAT("Save Report"), MB_OK | MB_ICONERROR);
        return 0;
    }
    xlat_snprintf(text, sizeof text, XLAT("The report was saved to %s."), file);
    avMessageBox(owner, text, XLAT("Save Report"), MB_OK | MB_ICONINFORMATION);
    return 1;
}
