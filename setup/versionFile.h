// The game's version file (aerovale.ver): its reader and the comparison of two installations.
#pragma once

// First line of a version file: " %d.%d". 1 when both numbers were read; a
// file that exists but does not hold them gives 0 and 0.0; a missing file
// gives 0 and leaves the numbers alone.
int readVersionFile(const char* path, int& major, int& minor);
// The version file "aerovale.ver" of a game directory; 0.0 when unreadable.
int getInstalledVersion(const char* directory, int& major, int& minor);
// 1 when the installed directory's version is lower than the source's.
int isOldVersion(const char* installedDirectory, const char* sourceDirectory);
