// Translation files and positional formats: the input's first part is a
// translation file, looked up with the keys of the second part; the third
// part is a format given integer arguments for every position. A key whose
// conversions all take integers, or all take strings, is used as the
// program uses its texts: what the lookup gives (the translation, or the
// key where the translation converts differently) is formatted with
// arguments of the key's kinds.
#include <stdarg.h>
#include <ctype.h>
#include <string.h>
#include <string>
#include <vector>
#include "fuzz/quiet.h"
#include "o/xlat.h"
#include "o/xlatFormats.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    return 0;
}

static int format(char* dest, int size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = xlat_vsnprintf(dest, size, fmt, ap);
    va_end(ap);
    return n;
}

// The arguments given are integers: a format is used only when none of the
// letters of the conversions that take another kind of argument (strings,
// pointers, floating point, %n) or of the C library's own argument numbers
// appears in it at all, and when every ordinary conversion is complete (an
// unfinished one is the C library's undefined case, not this unit's).
// Widths are kept below 10000: a width of a thousand million is correct but
// takes the C library half a minute to count out.
static bool safeFormat(const std::string& f)
{
    if (f.find_first_of("spnaAeEfFgGSCm$*") != std::string::npos) return false;
    int run = 0;
    for (char c : f)
        if ((run = isdigit((unsigned char)c) ? run + 1 : 0) > 4) return false;
    for (size_t i = 0; i < f.size(); i++) {
        if (f[i] != '%') continue;
        size_t j = i + 1;
        if (j < f.size() && f[j] == '%') {
            i = j;
            continue;
        }
        size_t digits = j;
        while (j < f.size() && isdigit((unsigned char)f[j])) j++;
        if (j < f.size() && f[j] == '!' && j > digits) {
            // Positional: %N!spec!; xlat itself reads it.
            size_t close = f.find('!', j + 1);
            if (close == std::string::npos) return true;
            i = close;
            continue;
        }
        while (j < f.size() && strchr("-+ #.0123456789lhzjtLq", f[j])) j++;
        if (j >= f.size() || !strchr("diouxXc", f[j])) return false;
        i = j;
    }
    return true;
}

// The kind of arguments that every conversion of a key takes: 'i' for
// integers, 's' for strings, 0 for a key that takes none, mixes kinds, or
// has a conversion that neither argument list fits.
static char argumentKind(const char* key)
{
    std::vector<std::string> byArg;
    std::string error;
    if (!xlatConversions(key, byArg, error) || byArg.empty()) return 0;
    char kind = 0;
    for (const std::string& c : byArg) {
        if (c.empty() || c.size() > 5 || strchr(c.c_str(), '*')) return 0;
        char k = c.find_first_of("lLhjztqI") != std::string::npos ? 0 : strchr("diouxXc", c.back()) ? 'i' : c.back() == 's' ? 's' : 0;
        if (!k || (kind && k != kind)) return 0;
        kind = k;
    }
    return kind;
}

#define S8 "a", "bb", "ccc", "d", "e", "f", "g", "h"
#define S64 S8, S8, S8, S8, S8, S8, S8, S8
#define I8 1, 2, 3, 4, 5, 6, 7, 8
#define I64 I8, I8, I8, I8, I8, I8, I8, I8

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string part[3];
    fuzzSplit(data, size, part, 3);
    {
        Translator t;
        char* block = new char[part[0].size() + 1];
        memcpy(block, part[0].data(), part[0].size());
        int saved = Translator::currentLanguage;
        Translator::currentLanguage = german;
        t.loadLanguageText(german, block, (int)part[0].size());
        size_t at = 0;
        for (int i = 0; i < 32 && at <= part[1].size(); i++) {
            size_t end = part[1].find('\n', at);
            if (end == std::string::npos) end = part[1].size();
            std::string key = part[1].substr(at, end - at);
            const char* shown = t.lookup(key.c_str());
            char out[512];
            char kind = argumentKind(key.c_str());
            if (kind == 'i') format(out, sizeof out, shown, I64, I64);
            else if (kind == 's') format(out, sizeof out, shown, S64, S64);
            at = end + 1;
        }
        Translator::currentLanguage = saved;
    }
    std::string f = part[2].substr(0, part[2].find('\0'));
    if (f.size() > 2000 || !safeFormat(f)) return 0;
    char small[16], big[4096];
    // Integers fill the argument slots: every positional index up to the
    // limit finds one.
    format(small, sizeof small, f.c_str(), I64, I64, I8);
    format(big, sizeof big, f.c_str(), I64, I64, I8);
    format(nullptr, 0, f.c_str(), I64, I64, I8);
    return 0;
}
