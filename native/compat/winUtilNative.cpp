// Native build only: the lookups of native/compat/o/winUtil.h.
#include "o/winUtil.h"

int utilGetRegistryEntry(const char*, char* dest)
{
    // No size is passed, so dest needs room for at least the terminator.
    if (dest) dest[0] = 0;
    return 0;
}

unsigned utilGetCDDriveStrings(unsigned size, char* lpBuffer)
{
    // With size 0 not even the terminator fits, so nothing is written.
    if (lpBuffer && size > 0) lpBuffer[0] = 0;
    return 0;
}

int fileRecursiveFind(const char*, const char*, char* dest, int destSize, int)
{
    if (dest && destSize > 0) dest[0] = 0;
    return 0;
}
