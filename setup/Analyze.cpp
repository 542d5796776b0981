/*
 * Matches a diagnostics result string against a file of problem descriptions and shows the
 * matching ones in a dialog. analysisInit loads the current language's file into the global
 * database, where parse cuts the text up in place, so that the texts of the entries point into the
 * one buffer the database owns. analysisProcess collects the matching entries and hands them to
 * ProblemDlgProc, which pages through them. Loading has to come first: with an empty database
 * nothing matches and the dialog shows its fallback texts.
 */
#include "setup/Analyze.h"

#include <new>
#include <stdio.h>
#include <string.h>
#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/regexp.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/pageProtocol.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"

ProblemDatabase problems;

// ---- Problem -----------------------------------------------------------------

Problem::Problem() : regex(nullptr), problemText(nullptr), analysisText(nullptr), solutionText(nullptr)
{
}

Problem::~Problem()
{
    clear();
}

// Deletes only the regex, which the entry owns; the texts point into the database's buffer and are
// merely dropped.
void Problem::clear()
{
    delete regex;
    regex = nullptr;
    problemText = analysisText = solutionText = nullptr;
}

// ---- ProblemDatabase -----------------------------------------------------------

ProblemDatabase::ProblemDatabase() : textBuffer(nullptr), textSize(0), probCount(0)
{
}

ProblemDatabase::~ProblemDatabase()
{
    clear();
}

void ProblemDatabase::clear()
{
    for (Problem& p : entries) p.clear();
    delete[] textBuffer;
    textBuffer = nullptr;
    textSize = 0;
    probCount = 0;
}

// Gives the start of the line after pos, or null when no line end is left. After a final line end
// that start is the terminator at textSize, for which the next call returns null.
char* ProblemDatabase::nextLine(char* pos)
{
    if (!pos || !textBuffer || pos < textBuffer || pos >= textBuffer + textSize) return nullptr;
    char* lf = (char*)memchr(pos, '\n', (size_t)(textBuffer + textSize - pos));
    return lf ? lf + 1 : nullptr;
}

int ProblemDatabase::load(const char* fileName)
{
    ZASSERT(textBuffer == NULL);
    // ZASSERT returns after its report, so this second test is what keeps an already loaded
    // database from being replaced.
    if (textBuffer) return 0;
    BaseFile file;
    try {
        file.open(fileName, FM_READ, 0);
    } catch (EX_UNABLE_TO_OPEN_FILE&) {
        return 0;
    }
    int size = file.size();
    char* text = size >= 0 ? new (std::nothrow) char[(size_t)size + 1] : nullptr;
    if (!text) {
        file.close();
        return 0;
    }
    // A short read leaves zeros, never stale memory.
    memset(text, 0, (size_t)size + 1);
    file.read(text, size, 0);
    file.close();
    parse(text, size);
    return 1;
}

// A text whose marker line follows its own first line at once is empty: it
// then starts at the NUL just written before the marker.
static char* endText(char* text, char* markerLine)
{
    // Overwrites the CR LF before the marker, so the text loses its last line break. When "-a-"
    // directly follows "-p-", text equals markerLine and the second NUL is returned as the empty
    // text.
    markerLine[-2] = 0;
    markerLine[-1] = 0;
    return text == markerLine ? markerLine - 1 : text;
}

// Takes ownership of text, a new[] block of at least size + 1 bytes, and drops whatever was loaded
// before. The states follow the order of the markers: 0 waits for the first "[pattern]" line, 1
// for "-p-", 2 for "-a-", 3 for "-s-" and 4 for the next header, which also ends the solution.
// Other lines are passed over; inside a text they simply stay part of it.
void ProblemDatabase::parse(char* text, int size)
{
    for (Problem& p : entries) p.clear();
    delete[] textBuffer;
    textBuffer = text;
    textSize = size;
    // Ends the last solution, which no further header closes, and stops the string functions at
    // the end of the buffer.
    textBuffer[size] = 0;
    probCount = 0;

    int state = 0;
    for (char* line = textBuffer; line;) {
        char* next = nextLine(line);
        switch (state) {
        case 0:
        case 4:
            if (line[0] == '[' && next) {
                next[-2] = 0;
                next[-1] = 0;
                // The last ']' closes the pattern, so a pattern may hold brackets itself:
                // "[B[pf]0]" gives "B[pf]0".
                char* close = strrchr(line, ']');
                if (!close) break;
                if (state == 4) {
                    // Ends the previous solution; an empty one (its header
                    // right after its marker) must not show this header.
                    Problem& previous = entries[probCount - 1];
                    previous.solutionText = endText(previous.solutionText, line);
                }
                // Tested only after the previous solution has been ended, so the last entry kept
                // does not run on into the rest of the file.
                if (probCount >= MAX_PROBLEMS) {
                    // The table is full: the rest of the file is not read.
                    zassert("probCount < MAX_PROBLEMS", __FILE__, __LINE__);
                    return;
                }
                *close = 0;
                int length = (int)(close - (line + 1));
                if (length > MAX_PATTERN) {
                    zassert("strlen(pattern) <= MAX_PATTERN", __FILE__, __LINE__);
                    length = MAX_PATTERN;
                }
                char wrapped[3 + MAX_PATTERN + 3 + 1];
                // Lets the pattern match anywhere in the result string, with group 1 marking the
                // part it covers: "Ef1" becomes ".*(Ef1).*". The buffer has room for three
                // characters on either side and the terminator.
                snprintf(wrapped, sizeof wrapped, ".*(%.*s).*", length, line + 1);
                Problem& entry = entries[probCount++];
                entry.clear();
                entry.regex = new RegEx(wrapped);
                state = 1;
            }
            break;
        case 1:
            if (strncmp(line, "-p-", 3) == 0 && next) {
                entries[probCount - 1].problemText = next;
                state = 2;
            }
            break;
        case 2:
            if (strncmp(line, "-a-", 3) == 0 && next) {
                Problem& entry = entries[probCount - 1];
                entry.problemText = endText(entry.problemText, line);
                entry.analysisText = next;
                state = 3;
            }
            break;
        case 3:
            if (strncmp(line, "-s-", 3) == 0 && next) {
                Problem& entry = entries[probCount - 1];
                entry.analysisText = endText(entry.analysisText, line);
                entry.solutionText = next;
                state = 4;
            }
            break;
        }
        line = next;
    }
}

// Fills indices with the numbers of the matching entries in file order and returns how many there
// are; the rest of the array is left untouched.
int ProblemDatabase::processResultString(const char* result, int (&indices)[MAX_PROBLEMS])
{
    int n = 0;
    if (!result) return 0;
    for (int i = 0; i < probCount && i < MAX_PROBLEMS; i++)
        if (entries[i].regex && entries[i].regex->test(result)) indices[n++] = i;
    return n;
}

Problem& ProblemDatabase::getProblem(int index)
{
    ZASSERT(index >= 0 && index < MAX_PROBLEMS);
    // The program goes on after a failed ZASSERT, so a bad index falls back to entry 0 instead of
    // reaching outside the table.
    if (index < 0 || index >= MAX_PROBLEMS) index = 0;
    return entries[index];
}

// ---- Loading and the dialog --------------------------------------------------

int analysisInit()
{
    int language = getCurrentLanguage();
    if (language < 0) language = english;
    const char* name = makeFileSpec(FS_DIR, dataDir, FS_FILE, "analysis", FS_EXT, langToString(language), 0);
    return problems.load(name);
}

// The dialog gets a pointer to state, which lives in this call's frame, so avDialogBox must not
// return before the dialog is done with it.
void analysisProcess(const char* resultString)
{
    ProblemDialogState state;
    memset(&state, 0, sizeof state);
    state.database = &problems;
    state.resultString = resultString ? resultString : "";
    state.count = problems.processResultString(state.resultString, state.matches);
    avDialogBox(hResInstance, MAKEINTRESOURCEA(IDD_PROBLEM), hMainWnd, ProblemDlgProc, (LPARAM)&state);
}

static const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// problem and analysis are pointed at existing texts, while support is formatted into the caller's
// buffer and cut to size, terminator included.
void unmatchedProblemTexts(const char* resultString, const char*& problem, const char*& analysis, char* support,
                           size_t size)
{
    // The first text is shown as it stands, in every language.
    problem = "Setup cannot decipher your test results.";
    analysis = XLAT("The combination results of the tests on your machine do not match any "
                    "combinations Setup is prepared to analyze.");
    xlat_snprintf(support, (int)size, XLAT("Contact customer support and provide the with this data: \"%s\"."),
                  resultString ? resultString : "");
}

static void showProblem(HWND dialog, ProblemDialogState& state)
{
    if (state.count <= 0) {
        const char* problem;
        const char* analysis;
        char support[PROBLEM_DETAIL_SIZE];
        unmatchedProblemTexts(state.resultString, problem, analysis, support, sizeof support);
        SetDlgItemTextA(dialog, IDC_P_PROBLEM, problem);
        SetDlgItemTextA(dialog, IDC_P_ANALYSIS, analysis);
        SetDlgItemTextA(dialog, IDC_P_SOLUTION, support);
        return;
    }
    Problem& p = state.database->getProblem(state.matches[state.position]);
    SetDlgItemTextA(dialog, IDC_P_PROBLEM, orEmpty(p.problemText));
    SetDlgItemTextA(dialog, IDC_P_ANALYSIS, orEmpty(p.analysisText));
    SetDlgItemTextA(dialog, IDC_P_SOLUTION, orEmpty(p.solutionText));
}

INT_PTR CALLBACK ProblemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, and messages can arrive before that.
    ProblemDialogState* state = (ProblemDialogState*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        state = (ProblemDialogState*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        if (!state) return TRUE;
        state->position = 0;
        if (state->count <= 1) {
            ShowWindow(GetDlgItem(dialog, IDC_P_PREV), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, IDC_P_NEXT), SW_HIDE);
        }
        showProblem(dialog, *state);
        // Enter presses OK.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    case WM_COMMAND:
        // Esc (the dialog manager's cancel, without a button of that id)
        // closes the dialog like its close box.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // A control's notification carries its window handle in lParam; zero means a menu or
        // accelerator, which is ignored. Esc arrives with zero here too, so it has to be handled
        // above.
        if (lParam == 0 || !state) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_P_PREV:
            if (state->count > 0) {
                // Adding count first keeps the remainder from going negative: with 3 matches,
                // position 0 gives (0 + 3 - 1) % 3 = 2, the last one.
                state->position = (state->position + state->count - 1) % state->count;
                showProblem(dialog, *state);
            }
            return TRUE;
        case IDC_P_NEXT:
            if (state->count > 0) {
                state->position = (state->position + 1) % state->count;
                showProblem(dialog, *state);
            }
            return TRUE;
        case IDOK:
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        // The caption's close box.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
