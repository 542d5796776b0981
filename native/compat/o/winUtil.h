// Native build only: stands in for o/winUtil.h (the search path of the
// native build puts native/compat first). The registry and CD-ROM drives do
// not exist here, so the two lookups that the configuration store makes find
// nothing.
#pragma once
#include <windows.h>

// No registry: dest becomes empty and 0 is returned.
int utilGetRegistryEntry(const char* regPath, char* dest);
// No CD-ROM drives: 0 and an empty list.
unsigned utilGetCDDriveStrings(unsigned size, char* lpBuffer);
// Never reached without drives: finds nothing (0).
int fileRecursiveFind(const char* dir, const char* name, char* dest, int destSize, int depth);
