// Fuzz builds only: assertion reports and message boxes are counted, not
// shown (a fuzzer meets them thousands of times a second).
#include "fuzz/quiet.h"

#include "o/messageBox.h"

int fuzzAssertions = 0;
int fuzzBoxes = 0;

extern "C" void __wrap__Z7zassertPKcS0_j(const char*, const char*, unsigned)
{
    fuzzAssertions++;
}

static int quietBox(HWND, const char*, const char*, UINT flags)
{
    fuzzBoxes++;
    return (flags & 0xF) == MB_YESNO ? IDNO : (flags & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
}

void fuzzQuiet() { messageBoxHook = quietBox; }
