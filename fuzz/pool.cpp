// The static string pool under random sequences of requests, plain and
// formatted, of any size the input names (beyond the pool's limit too).
// Every block is filled to its full size and must keep what was written
// into it while the next STATIC_STRING_LIFETIME requests are served,
// whatever their sizes. A guard found overwritten (an assertion report), a
// text that does not fit its block, or a block whose content changed within
// its lifetime stops the run.
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "fuzz/quiet.h"
#include "o/staticString.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

namespace {
struct Block {
    char* at;
    int size;
    char fill;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The blocks of the last STATIC_STRING_LIFETIME requests, oldest first.
    std::vector<Block> live;
    int reports = fuzzAssertions;
    for (size_t i = 0; i + 2 < size; i += 3) {
        int request = data[i] | (data[i + 1] << 8);
        int op = data[i + 2];
        if (op & 0x80) request &= 0x7FF;   // mostly sizes that the ring serves
        char fill = (char)('a' + op % 26);
        char* block;
        if ((op & 0x40) && request >= 4) {
            // Texts that fit their block: a report would be a finding.
            std::string text((size_t)((request - 3) * (op & 7) / 8), fill);
            int f = (op >> 3) & 3;
            if (f == 0) block = staticString(request, "%s", text.c_str());
            else if (f == 1) block = staticString(request, "%1!s!%0!d!", 7, text.c_str());
            else block = staticString(request, "%d:%s", 7, text.c_str());
            if (block && strlen(block) >= (size_t)request) __builtin_trap();
        } else {
            block = staticString(request);
        }
        if (!block) continue;
        if (block[request] != VERIFY_CHAR) __builtin_trap();
        memset(block, fill, (size_t)request);
        // Every block of the lifetime still holds its text, after the new
        // one was written: every 61st byte and the last (a later block that
        // reached one covers one of them).
        for (const Block& b : live) {
            for (int c = 0; c < b.size; c += 61)
                if (b.at[c] != b.fill) __builtin_trap();
            if (b.size && b.at[b.size - 1] != b.fill) __builtin_trap();
        }
        live.push_back({block, request, fill});
        if (live.size() > (size_t)STATIC_STRING_LIFETIME) live.erase(live.begin());
    }
    if (fuzzAssertions != reports) __builtin_trap();
    return 0;
}
