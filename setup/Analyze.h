// Result analysis of the network diagnostics: the analysis database of the
// current language (entries of a pattern over the result string and three
// texts: problem, analysis, solution), the matching of a result string
// against it, and the modal dialog through which the player pages through
// the matching problems.
//
// Database file: CR LF text lines. An entry is a header line "[pattern]"
// (the pattern runs to the last ']' of the line), a "-p-" line, the problem
// text, a "-a-" line, the analysis text, a "-s-" line and the solution
// text, which runs to the next header or the end of the file. Lines before
// the first header and between a header and its "-p-" are ignored.
#pragma once
#include <windows.h>

class RegEx;

enum {
    MAX_PROBLEMS = 64,
    MAX_PATTERN = 77,          // characters of a header's pattern that are kept
    PROBLEM_DETAIL_SIZE = 512, // the "contact support" text of an unmatched result
};

struct Problem {
    RegEx* regex;  // owned; null when the entry has none
    char* problemText;
    char* analysisText;
    char* solutionText;

    Problem();
    ~Problem();
    Problem(const Problem&) = delete;
    Problem& operator=(const Problem&) = delete;
    void clear();
};

class ProblemDatabase {
public:
    ProblemDatabase();
    ~ProblemDatabase();
    ProblemDatabase(const ProblemDatabase&) = delete;
    ProblemDatabase& operator=(const ProblemDatabase&) = delete;

    // Reads and parses a database file (through the file layer's search
    // roots). 1 when the file was read; 0 when it could not be opened, its
    // size read or its buffer allocated. Nothing may be loaded yet.
    int load(const char* fileName);
    // Parses text (size bytes followed by a NUL, allocated with new[]) that
    // the database takes over; used by load.
    void parse(char* text, int size);
    // Writes the slot of every entry whose pattern matches `result`, in file
    // order, into `indices`; returns the number of matches.
    int processResultString(const char* result, int (&indices)[MAX_PROBLEMS]);
    Problem& getProblem(int index);
    // The position just after the next LF from pos on, or null when there is
    // none before the end of the text.
    char* nextLine(char* pos);
    // Forgets the text and every entry.
    void clear();

    char* textBuffer;  // the whole file plus a NUL; entry texts point into it
    int textSize;
    Problem entries[MAX_PROBLEMS];
    int probCount;
};

extern ProblemDatabase problems;

// Loads d\analysis.<language> of the current language into `problems`.
int analysisInit();
// Matches the result string and shows the problem dialog (owner hMainWnd)
// until it is closed.
void analysisProcess(const char* resultString);

// The texts shown for a result string that matches no entry: the problem
// and analysis texts, and the solution text that asks to pass the result
// string on to support (into `support`, `size` characters).
void unmatchedProblemTexts(const char* resultString, const char*& problem, const char*& analysis, char* support,
                           size_t size);

// The problem dialog (template 133); its creation parameter is a
// ProblemDialogState.
struct ProblemDialogState {
    ProblemDatabase* database;
    int matches[MAX_PROBLEMS];
    int count;
    int position;
    const char* resultString;
};
INT_PTR CALLBACK ProblemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
