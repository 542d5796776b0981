// Token parsers and the range decoder: words, integers, the n-th word of a
// list and word-wrapped lines read from the input until it is used up, with
// separators, line lengths and list positions taken from its first bytes.
#include <string.h>
#include "fuzz/quiet.h"
#include "o/ParseAny.h"
#include "o/rangedecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    int maximum = data[0] % 100 - 5;  // a few below 1 as well
    int n = data[1] % 12 - 2;
    int which = data[2];
    std::string rest((const char*)data + 3, size - 3);
    std::string part[2];
    fuzzSplit((const uint8_t*)rest.data(), rest.size(), part, 2);
    const char* separators = (which & 1) && !part[1].empty() ? part[1].c_str() : nullptr;

    std::string text = part[0];
    char destination[80];
    const char* end = text.c_str() + text.size();
    const char* cursor = text.c_str();
    for (int i = 0; i < 200 && *cursor; i++) {
        const char* before = cursor;
        switch ((which >> 1) % 5) {
        case 0: cursor = ParseInto(destination, cursor, separators); break;
        case 1: { ParseWord w(cursor, separators); (void)(char*)w; break; }
        case 2: { ParseInt v(cursor); (void)(int)v; break; }
        case 3: { ParseList l(cursor, n, separators); (void)(char*)l; break; }
        case 4: { ParseLine l(cursor, maximum, which & 8, separators); (void)strlen(l); break; }
        }
        if (cursor < before || cursor > end) __builtin_trap();  // the cursor left the text
        if (cursor == before) break;
    }
    parseIntClamped(text.c_str());

    RangeDecoder d;
    d.set(text.c_str());
    for (int i = 0; i < 100000 && d.isValid(); i++) {
        d.get();
        d.getNext();
    }
    return 0;
}
