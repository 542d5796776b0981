// The user's Programs folder of the start menu and the game's folder in it.
#include "setup/startFolder.h"

#include <string.h>

#include "o/FileSpec.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "setup/InstallRecordText.h"
#include "setup/shellState.h"

int readProgramsFolder(char* programs, int size)
{
    if (!programs || size <= 0) return 0;
    programs[0] = 0;
    if (!utilGetRegString(regPathProgramsFolder, programs, size) || !programs[0]) {
        programs[0] = 0;
        return 0;
    }
    return 1;
}

int isPlainStartFolder(const char* group)
{
    // The rule of the paths of an installation record.
    return isRelativeBelow(group);
}

int startFolderPath(const char* programs, const char* group, char* folder, size_t size)
{
    folder[0] = 0;
    if (!programs || !programs[0] || !isPlainStartFolder(group)) return 0;
    const char* path = makeFileSpec(FS_DIR, programs, FS_FILE, group, 0);
    if (!path[0] || strlen(path) >= size) return 0;
    strcpy(folder, path);
    return 1;
}
