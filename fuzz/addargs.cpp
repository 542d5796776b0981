// Argument strings of the command line: the input is the text after the
// program name; the keyword lines it yields are then looked up.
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
    std::string args = fuzzText(data, size);
    Configuration c;
    c.addArgs(args.c_str());
    static std::vector<char> out(LONGEST_SYMBOL);
    if (c.text) {
        // Every keyword the arguments set answers a lookup.
        std::string text = c.text;
        size_t at = 0;
        for (int i = 0; i < 32 && at < text.size(); i++) {
            size_t eq = text.find('=', at), end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (eq != std::string::npos && eq < end) c.getKeyword(text.substr(at, eq - at).c_str(), out.data());
            at = end + 1;
        }
    }
    return 0;
}
