#include "o/runtime.h"

#include <stdio.h>
#include <string.h>
#include "o/BaseFile.h"
#include "o/xlat.h"

char srcDir[260];
AerovaleOptions globalAerovaleOptions;

const AerovaleOptions::LangOption AerovaleOptions::lOptTable[3] = {
    {"lang.english", english},
    {"lang.german", german},
    {"lang.portuguese", portuguese},
};

enum { OPTIONS_PATH_SIZE = 260 };

// Whether dir + name exists (can be opened for reading). A name that does
// not fit a path buffer counts as missing rather than being cut into the
// name of some other file.
static int markerExists(const char* dir, const char* name)
{
    char path[OPTIONS_PATH_SIZE];
    int n = snprintf(path, sizeof path, "%s%s", dir, name);
    if (n < 0 || n >= (int)sizeof path) return 0;
    return _FileExists(path);
}

AerovaleOptions::AerovaleOptions()
{
    reset();
}

void AerovaleOptions::reset()
{
    language = -1;
    asian = 0;
    noCSWindow = 0;
}

void AerovaleOptions::load(const char* baseDir)
{
    reset();
    if (!baseDir) baseDir = ".";
    size_t len = strlen(baseDir);
    // Too long to hold any marker path: nothing can be found there.
    if (len >= OPTIONS_PATH_SIZE) return;
    char dir[OPTIONS_PATH_SIZE + 4];
    strcpy(dir, baseDir);
    if (len > 0 && dir[len - 1] != '\\') strcat(dir, "\\");
    strcat(dir, "d\\");

    for (const LangOption& row : lOptTable) {
        if (markerExists(dir, row.fileName)) {
            language = row.language;
            break;
        }
    }
    asian = markerExists(dir, "asian") ? 1 : 0;
    noCSWindow = markerExists(dir, "noCSWindow") ? 1 : 0;
}

void initAerovaleOptions(const char* baseDir)
{
    globalAerovaleOptions.load(baseDir);
}
