// Shared set-up of the installation and removal tests: small fixture CDs
// written at run time into a folder of the CD-ROM drive D: of the prefix,
// destinations under C:\avtest, and file and registry helpers.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "o/ConfigInterface.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "setup/shellState.h"
#include "tests/setup/shell.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

inline void makeDirs(const std::string& path)
{
    std::string p = path;
    if (p.empty() || p.back() != '\\') p += '\\';
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back(0);
    buf.push_back(0);
    fileCreateDir(buf.data());
}

inline void removeTree(const std::string& path)
{
    fileRecursiveDel(path.c_str());
}

// Copies the folder `from` with everything in it to `to` (made first).
inline void copyTree(const std::string& from, const std::string& to)
{
    makeDirs(to);
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = e.cFileName;
        if (name == "." || name == "..") continue;
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copyTree(from + "\\" + name, to + "\\" + name);
        else
            CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    } while (FindNextFileA(h, &e));
    FindClose(h);
}

inline std::string regString(const char* path)
{
    char buf[1024] = "";
    if (!utilGetRegString(path, buf, sizeof buf)) return "<missing>";
    return buf;
}

inline std::string programsFolder()
{
    char buf[256] = "";
    utilGetRegString("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders#Programs",
                     buf, 255);
    return buf;
}

// A fixture CD: D:\avtest\NAME\ with d\setup.cfg holding `config` and the
// given files (relative path, content). srcDir then names it, the global
// configuration is loaded from it, and the language is English.
struct FixtureFile {
    std::string path;
    std::string content;
};

inline std::string makeSource(const std::string& root, const std::string& config,
                              const std::vector<FixtureFile>& files)
{
    removeTree(root);
    makeDirs(root + "\\d");
    writeFile(root + "\\d\\setup.cfg", "[setup]\r\nLanguageSpec = d\\lang{local.1}.cfg\r\n" + config);
    for (const FixtureFile& f : files) {
        std::string full = root + "\\" + f.path;
        makeDirs(full.substr(0, full.find_last_of('\\')));
        writeFile(full, f.content);
    }
    snprintf(srcDir, sizeof srcDir, "%s\\", root.c_str());
    aerovaleLoadConfiguration(nullptr, nullptr, 10, 51);
    initXlat();
    setCurrentLanguage(english);
    targetLang = english;
    return srcDir;
}

inline std::string cdSource(const std::string& name, const std::string& config,
                            const std::vector<FixtureFile>& files = {})
{
    makeDirs("D:\\avtest");
    return makeSource("D:\\avtest\\" + name, config, files);
}

// A heap copy as the install page makes it (the engine releases it).
inline char* heapText(const char* text)
{
    if (!text) return nullptr;
    char* copy = (char*)kMalloc(strlen(text) + 1);
    strcpy(copy, text);
    return copy;
}

// Replaces the user's Programs folder value of the shell while it lives (a
// null text deletes it, so that it cannot be read) and puts the old one back.
class ProgramsFolderValue {
public:
    explicit ProgramsFolderValue(const char* value)
    {
        saved = programsFolder();
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (value)
            RegSetValueExA(key, "Programs", 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
        else
            RegDeleteValueA(key, "Programs");
        RegCloseKey(key);
    }
    ~ProgramsFolderValue()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegSetValueExA(key, "Programs", 0, REG_SZ, (const BYTE*)saved.c_str(), (DWORD)saved.size() + 1);
        RegCloseKey(key);
    }
    ProgramsFolderValue(const ProgramsFolderValue&) = delete;
    ProgramsFolderValue& operator=(const ProgramsFolderValue&) = delete;

private:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    std::string saved;
};
