// Small file helpers shared by the winUtil tests.
#pragma once
#include <windows.h>
#include <stdio.h>
#include <string>

inline std::string readAll(const std::string& path)
{
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

inline bool writeAll(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return true;
}

inline bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
        if (rel.back() != '\\') writeAll(base + "\\" + rel, "x");
    }
}
