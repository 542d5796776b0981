// Small file helpers shared by the winUtil tests.
#pragma once
#include <windows.h>
#include <stdio.h>
#include <string>
#include "tests/support/files.h"

// The test's working folder as a full Windows path, without trailing backslash.
inline std::string workDir()
{
    char buf[MAX_PATH];
    GetCurrentDirectoryA(sizeof buf, buf);
    std::string s = buf;
    if (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

// Creates base and below it the entries given (relative names; each holds
// "x"; a name ending in a backslash is a directory).
inline void makeTree(const std::string& base, std::initializer_list<const char*> entries)
{
    CreateDirectoryA(base.c_str(), NULL);
    for (const char* e : entries) {
        std::string rel = e;
        for (size_t i = rel.find('\\'); i != std::string::npos; i = rel.find('\\', i + 1))
            CreateDirectoryA((base + "\\" + rel.substr(0, i)).c_str(), NULL);
        if (rel.back() != '\\') writeFile(base + "\\" + rel, "x");
    }
}
