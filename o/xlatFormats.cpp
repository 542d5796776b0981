#include "o/xlatFormats.h"

#include <string.h>

#include "o/xlat.h"

// The printf conversions of a format, by argument index ("d", "5d", "s"),
// from ordinary conversions in their order and positional ones ("%1!s!")
// after them; an index that no conversion uses stays empty. False with a
// reason for a format that xlat_sprintf would refuse.
bool xlatConversions(const char* fmt, std::vector<std::string>& byArg, std::string& error)
{
    byArg.clear();
    // Ordinary conversions before the first positional one take the
    // arguments from the first one on, as xlat_sprintf does; one with a '*'
    // (two arguments) cannot, and none may follow a positional one.
    bool starred = false, positional = false;
    for (const char* p = fmt; *p; p++) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        const char* q = p + 1;
        if (*q >= '0' && *q <= '9') {
            const char* d = q;
            unsigned index = 0;
            while (*d >= '0' && *d <= '9' && index < 1000) index = index * 10 + (*d++ - '0');
            if (*d == '!') {
                const char* close = strchr(d + 1, '!');
                if (!close || close == d + 1 || index >= XLAT_MAX_ARGS) {
                    error = "unclosed or empty positional conversion";
                    return false;
                }
                if (starred) {
                    error = "a '*' width or precision before a positional conversion";
                    return false;
                }
                positional = true;
                std::string conversion(d + 1, close);
                if (conversion.back() == 'n') {
                    error = "%n (it would write through an argument)";
                    return false;
                }
                if (byArg.size() <= index) byArg.resize(index + 1);
                if (!byArg[index].empty() && byArg[index] != conversion) {
                    error = "argument " + std::to_string(index) + " converted two ways";
                    return false;
                }
                byArg[index] = conversion;
                p = close;
                continue;
            }
        }
        while (*q && strchr("-+ #0", *q)) q++;
        while ((*q >= '0' && *q <= '9') || *q == '*') q++;
        if (*q == '.') {
            q++;
            while ((*q >= '0' && *q <= '9') || *q == '*') q++;
        }
        if ((q[0] == 'h' && q[1] == 'h') || (q[0] == 'l' && q[1] == 'l'))
            q += 2;
        else if (*q && strchr("hlLzjt", *q))
            q++;
        if (!*q || !strchr("diouxXeEfFgGaAcspn", *q)) {
            error = "unknown conversion at \"" + std::string(p) + "\"";
            return false;
        }
        if (*q == 'n') {
            error = "%n (it would write through an argument)";
            return false;
        }
        if (positional) {
            error = "an ordinary conversion after a positional one";
            return false;
        }
        if (memchr(p, '*', (size_t)(q - p))) starred = true;
        byArg.push_back(std::string(p + 1, q + 1));
        p = q;
    }
    return true;
}

// Empty when text converts the same arguments the same way as key.
std::string xlatConversionMismatch(const char* key, const char* text)
{
    std::vector<std::string> want, got;
    std::string error;
    if (!xlatConversions(key, want, error)) return "English text: " + error;
    if (!xlatConversions(text, got, error)) return error;
    if (want == got) return "";
    std::string w, g;
    for (const std::string& s : want) w += " %" + (s.empty() ? std::string("(unused)") : s);
    for (const std::string& s : got) g += " %" + (s.empty() ? std::string("(unused)") : s);
    return "conversions" + g + " instead of" + w;
}

