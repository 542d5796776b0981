// The analysis database: the input's first part is a database file, parsed
// as the loader does; every line of the second part is a result string
// matched against its patterns, and every matching entry's texts are read.
#include <string.h>
#include "fuzz/quiet.h"
#include "setup/Analyze.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string part[2];
    fuzzSplit(data, size, part, 2);
    ProblemDatabase db;
    char* text = new char[part[0].size() + 1];
    memcpy(text, part[0].data(), part[0].size());
    text[part[0].size()] = 0;
    db.parse(text, (int)part[0].size());
    size_t at = 0;
    for (int i = 0; i < 16 && at <= part[1].size(); i++) {
        size_t end = part[1].find('\n', at);
        if (end == std::string::npos) end = part[1].size();
        std::string result = part[1].substr(at, end - at);
        at = end + 1;
        int matches[MAX_PROBLEMS];
        int n = db.processResultString(result.c_str(), matches);
        if (n < 0 || n > MAX_PROBLEMS) __builtin_trap();
        for (int k = 0; k < n; k++) {
            Problem& p = db.getProblem(matches[k]);
            for (const char* t : {p.problemText, p.analysisText, p.solutionText})
                if (t) (void)strlen(t);
        }
    }
    return 0;
}
