// Runs one of the kit's command-line tools from a test, its standard output
// and error going to files, and gives back its exit status and both texts.
#pragma once
#include <string>
#include <vector>

struct ToolRun {
    int status;  // the exit status, -1 when the tool did not end normally
    std::string out;
    std::string err;
};

// args: one argument each, none holding a blank. A run that a sanitizer
// reported (its status is AV_SANITIZER_EXITCODE of the test environment, or
// its standard error holds a report) fails the calling test, whatever
// status the test expects.
ToolRun runTool(const char* tool, const std::vector<std::string>& args);

// Whether a run's status or standard error shows a sanitizer's report.
bool sanitizerReported(int status, const std::string& err);
