// Regular expressions: the input's first part is the pattern, the second
// the subject; a compiled pattern is tested and every sub-match read.
#include "fuzz/quiet.h"
#include "o/regexp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string part[2];
    fuzzSplit(data, size, part, 2);
    if (part[0].size() > 512 || part[1].size() > 4096) return 0;
    RegEx r(part[0].c_str());
    std::string subject = part[1].substr(0, part[1].find('\0'));
    if (r.test(subject.c_str())) {
        char buffer[9];
        for (int i = -1; i <= NSUBEXP; i++) {
            r.get(i);
            r.get(i, buffer, 8, i & 3);
            r.getPos(i);
            r.getRealPos(i);
        }
    }
    return 0;
}
