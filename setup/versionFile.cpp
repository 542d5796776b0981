// The game's version file (aerovale.ver): its reader and the comparison of two installations.
#include "setup/versionFile.h"

#include <stdio.h>
#include <string.h>
#include "o/BaseFile.h"
#include "setup/shellState.h"

// Reads a version as two integers; isOldVersion gets one per directory through
// getInstalledVersion, which builds the path, and compares them. A failed open leaves the line
// empty, so it ends as 0.0 like unparsable text.
int readVersionFile(const char* path, int& major, int& minor)
{
    if (!path || !_FileExists(path)) return 0;
    char line[80];
    memset(line, 0, sizeof line);
    BaseFile file;
    if (file._open(path, FM_READ, 0)) {
        file.readLine(line, sizeof line - 1);
        file.close();
    }
    line[sizeof line - 1] = 0;
    int a = 0, b = 0;
    if (sscanf(line, " %d.%d", &a, &b) == 2) {
        major = a;
        minor = b;
        return 1;
    }
    major = 0;
    minor = 0;
    return 0;
}

int getInstalledVersion(const char* directory, int& major, int& minor)
{
    // Cleared first because readVersionFile leaves both numbers untouched when the file is
    // missing.
    major = 0;
    minor = 0;
    if (!directory) return 0;
    size_t n = strlen(directory);
    char path[SETUP_PATH + 32];
    if (snprintf(path, sizeof path, "%s%saerovale.ver", directory, n && directory[n - 1] != '\\' ? "\\" : "") >=
        (int)sizeof path)
        return 0;
    return readVersionFile(path, major, minor);
}

int isOldVersion(const char* installedDirectory, const char* sourceDirectory)
{
    int im = 0, in = 0, sm = 0, sn = 0;
    getInstalledVersion(installedDirectory, im, in);
    getInstalledVersion(sourceDirectory, sm, sn);
    // The minor number decides only between equal majors, and as an integer: 10.9 is older than
    // 10.51. A missing installation counts as 0.0.
    return im < sm || (im == sm && in < sn);
}
