// Configuration text with lookups: the first part of the input is a
// configuration's text, the second a second (named) configuration's, and
// every line of the third is a key to look up and a value to interpret
// (references, escapes, quotes, defaults, sections).
#include <string.h>
#include <vector>
#include "fuzz/quiet.h"
#include "o/config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string part[3];
    fuzzSplit(data, size, part, 3);
    Configuration c;
    c.envLookup = size & 1;
    c.append(part[0].c_str());
    Configuration named("m");
    named.append(part[1].c_str());
    static std::vector<char> out(LONGEST_SYMBOL);
    char small[17];
    size_t at = 0;
    const std::string& lines = part[2];
    int steps = 0;
    while (at <= lines.size() && steps++ < 24) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(at, end - at);
        at = end + 1;
        c.getKeyword(line.c_str(), out.data());
        c.getKeyword(line.c_str(), small, sizeof small);
        c.interpret(out.data(), line.c_str());
        c.interpret(small, line.c_str(), sizeof small);
        int length = 0;
        c.getSection(line.c_str(), length);
        delete[] c.dupSection(line.c_str());
        c.getSectionList(line.c_str(), small, sizeof small);
        c.getSectionList(line.c_str(), out.data());
        named.getKeyword(line.c_str(), out.data());
        if (line.size() & 1) c.setKeyword(line.c_str(), part[1].c_str());
        else c.removeKeyword(line.c_str());
        if (end == lines.size()) break;
    }
    return 0;
}
