// Checks of an analysis database against the runs the diagnostics can
// finish with: every result string that a finished run can produce is
// listed from the tests' outcomes and reason codes, and each entry of a
// database is matched against them. Used by the packagers' CD check and by
// the suite's test of the shipped databases.
#pragma once
#include <string>
#include <vector>

// The failure reasons that a finished run can leave, by test: the test's
// letter in the result string and its highest reason code (every code from
// 1 up to it can be left).
struct TestFailureReasons {
    char letter;
    const char* name;
    int lastReason;
};
extern const TestFailureReasons diagFailureReasons[5];

// Every result string that a finished run can produce (a run of which some
// tests may have been cancelled), each group followed by one space as the
// board builds it.
const std::vector<std::string>& finishedRunResults();

struct AnalysisFinding {
    int error;          // 1 an error, 0 a warning
    int line;           // line of the database file, 0 for the whole file
    std::string text;
};

// Loads the database file through the file layer (its search roots apply)
// and checks it: the file reads and holds entries; every pattern compiles;
// no problem, analysis or solution text is empty; every failure reason of
// every test is matched by some entry in some finished run (an error when
// not); every entry matches some finished run (a warning when not).
// Returns 0 when the file could not be read.
int checkAnalysisDatabase(const char* fileName, std::vector<AnalysisFinding>& findings);
