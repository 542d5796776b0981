// The static string pool under random sequences of requests, plain and
// formatted, of any size the input names (beyond the pool's limit too).
// Every block is filled to its full size and must keep what was written
// into it while it is meant to live: a pool block until the ring comes back
// to it, so at least until the requests after it add up to less than the
// rest of the ring; a large block until four more large ones were made.
// A guard found overwritten (an assertion report), a text that does not
// fit its block, or a block whose content changed stops the run.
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
    bool large;
    bool alive;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<Block> live;
    int reports = fuzzAssertions;
    for (size_t i = 0; i + 2 < size; i += 3) {
        int request = data[i] | (data[i + 1] << 8);
        int op = data[i + 2];
        if (op & 0x80) request &= 0x7FF;   // mostly sizes that the ring serves
        char fill = (char)('a' + op % 26);
        char* cursor = staticStringCursor();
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
        bool large = request >= (staticStringMaxLen >> 2);
        if (!large) {
            // A block that does not start at the cursor comes from a wrap of
            // the ring, which frees the large blocks.
            if (block != cursor)
                for (Block& b : live)
                    if (b.large) b.alive = false;
        }

        // Blocks that must still hold their text: pool blocks that the ring
        // cannot have reached again, and the last four large blocks.
        int ringUsed = 0, largeSeen = 0;
        for (size_t k = live.size(); k-- > 0;) {
            Block& b = live[k];
            if (b.large) {
                if (large && ++largeSeen > 3) b.alive = false;
            } else {
                ringUsed += b.size + 1;
                if (ringUsed + request + 1 > staticStringMaxLen - (staticStringMaxLen >> 2) - 2)
                    b.alive = false;
            }
            if (!b.alive) continue;
            // Every 61st byte and the last: a later block that reached this
            // one covers at least one of them.
            for (int c = 0; c < b.size; c += 61)
                if (b.at[c] != b.fill) __builtin_trap();
            if (b.size && b.at[b.size - 1] != b.fill) __builtin_trap();
        }
        memset(block, fill, (size_t)request);
        live.push_back({block, request, fill, large, true});
        if (live.size() > 32) live.erase(live.begin());
    }
    if (fuzzAssertions != reports) __builtin_trap();
    return 0;
}
