// Fuzz builds only: counters of the reports the units made.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>

extern int fuzzAssertions;
extern int fuzzBoxes;
// Answers every message box quietly (call once, at start).
void fuzzQuiet();

// The input as text, cut at its first NUL.
inline std::string fuzzText(const uint8_t* data, size_t size)
{
    std::string s((const char*)data, size);
    return s.substr(0, s.find('\0'));
}

// Splits the input at NUL bytes into at most `parts` texts.
inline void fuzzSplit(const uint8_t* data, size_t size, std::string* out, int parts)
{
    std::string s((const char*)data, size);
    size_t at = 0;
    for (int i = 0; i < parts; i++) {
        if (at > s.size()) { out[i].clear(); continue; }
        size_t end = i == parts - 1 ? std::string::npos : s.find('\0', at);
        if (end == std::string::npos) end = s.size();
        out[i] = s.substr(at, end - at);
        at = end + 1;
    }
}
