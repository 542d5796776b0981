/*
 * Locates the build tree from the program's own file, so the result does not depend on the folder
 * a test is started in.
 */
#include "tests/support/paths.h"
#include <windows.h>

std::string buildRoot()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string dir(path, n);
    while (true) {
        size_t slash = dir.find_last_of('\\');
        if (slash == std::string::npos) return std::string();
        dir.resize(slash);
        if (GetFileAttributesA((dir + "\\CMakeCache.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
            return dir + "\\";
    }
}

std::string buildPath(const std::string& relative)
{
    return buildRoot() + relative;
}

std::string workingFolder()
{
    static std::string wd;
    if (wd.empty()) {
        char buf[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
        // When buf is too small the call returns the size needed; wd then stays empty and the next
        // call asks again.
        wd.assign(buf, n < sizeof buf ? n : 0);
    }
    return wd;
}
