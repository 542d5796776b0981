// Build-time scanner of the texts that the program translates. It reads C++
// sources, reads their string literals as the compiler does (escape
// sequences decoded, adjacent literals joined) and writes every literal
// found in a translated place to a key list, one key a line:
//   file:line<TAB>key
// with backslash, control bytes and bytes above 126 written as escapes
// (\\ \n \t \r \xHH), so that a key with line ends stays on one line.
//
// Translated places are given as rules:
//   call:NAME   literals in the argument list of a call of NAME
//               (XLAT itself, and helpers that pass an argument to it)
//   init:NAME   literals of the initializer that follows NAME up to its ';'
//               (a table of texts, or a declaration of type NAME)
//   body:NAME   literals in the body of the function NAME
// A rule may be limited to one file: init:format@setup/Install.cpp.
// With --indirect NAME FILE, the calls of NAME whose argument holds no
// literal are written to FILE (file:line<TAB>argument), so that a test can
// make sure that a rule covers each of them.
//
// With --cpp FILE NAME the keys are also written as a C++ source that
// defines `const XlatKey NAME[]` (text and where it was found, ending with a
// null text) and `const int NAMECount`, so that a tool carries the list.
//
// Usage: xlatscan --root DIR --out FILE [--indirect NAME FILE] [--cpp FILE NAME] RULE... -- SOURCE...
// Paths in the list are relative to DIR.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

enum Kind { IDENT, STRING, PUNCT };

struct Token {
    Kind kind;
    std::string text;  // identifier, punctuator, or the decoded literal
    int line;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

class Lexer {
public:
    explicit Lexer(const std::string& text) : s(text) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        bool lastWasString = false;  // only blanks and comments since the last literal
        while (i < s.size()) {
            char c = s[i];
            if (c == '\n') {
                line++;
                i++;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                i++;
                continue;
            }
            if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {  // spliced line
                i += 2;
                line++;
                continue;
            }
            if (c == '/' && peek(1) == '/') {
                while (i < s.size() && s[i] != '\n') i++;
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                i += 2;
                while (i < s.size() && !(s[i] == '*' && peek(1) == '/')) {
                    if (s[i] == '\n') line++;
                    i++;
                }
                i += 2;
                continue;
            }
            int startLine = line;
            if (c == '"' || isPrefixedLiteral()) {
                std::string value = literal();
                if (lastWasString && !out.empty() && out.back().kind == STRING)
                    out.back().text += value;
                else
                    out.push_back({STRING, value, startLine});
                lastWasString = true;
                continue;
            }
            lastWasString = false;
            if (c == '\'') {
                charLiteral();
                out.push_back({PUNCT, "'", startLine});
                continue;
            }
            if (identStart(c)) {
                size_t b = i;
                while (i < s.size() && identChar(s[i])) i++;
                out.push_back({IDENT, s.substr(b, i - b), startLine});
                continue;
            }
            if (c >= '0' && c <= '9') {
                size_t b = i;
                // Numbers, with digit separators and exponents.
                while (i < s.size() && (identChar(s[i]) || s[i] == '.' || s[i] == '\'' ||
                                        ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                    i++;
                out.push_back({PUNCT, s.substr(b, i - b), startLine});
                continue;
            }
            // '=' alone starts an initializer; keep it apart from ==, <=, +=...
            if (peek(1) == '=' && strchr("=!<>+-*/%&|^", c)) {
                out.push_back({PUNCT, s.substr(i, 2), startLine});
                i += 2;
                continue;
            }
            out.push_back({PUNCT, std::string(1, c), startLine});
            i++;
        }
        return out;
    }

private:
    const std::string& s;
    size_t i = 0;
    int line = 1;

    char peek(size_t k) const { return i + k < s.size() ? s[i + k] : 0; }

    // u8"", u"", U"", L"" and the raw forms R"" u8R"" ...
    bool isPrefixedLiteral() const
    {
        size_t k = i;
        if (s.compare(k, 2, "u8") == 0)
            k += 2;
        else if (s[k] == 'u' || s[k] == 'U' || s[k] == 'L')
            k++;
        if (k < s.size() && s[k] == 'R') k++;
        return k > i && k < s.size() && s[k] == '"' && (i == 0 || !identChar(s[i - 1]));
    }

    std::string literal()
    {
        bool raw = false;
        while (s[i] != '"') {
            if (s[i] == 'R') raw = true;
            i++;
        }
        i++;  // opening quote
        std::string v;
        if (raw) {
            size_t open = s.find('(', i);
            if (open == std::string::npos) {
                i = s.size();
                return v;
            }
            std::string close = ")" + s.substr(i, open - i) + "\"";
            size_t end = s.find(close, open + 1);
            if (end == std::string::npos) end = s.size();
            v = s.substr(open + 1, end - open - 1);
            for (char ch : v)
                if (ch == '\n') line++;
            i = end == s.size() ? end : end + close.size();
            return v;
        }
        while (i < s.size() && s[i] != '"' && s[i] != '\n') {
            if (s[i] == '\\') {
                i++;
                v += escape();
            } else {
                v += s[i++];
            }
        }
        if (i < s.size() && s[i] == '"') i++;
        return v;
    }

    void charLiteral()
    {
        i++;
        while (i < s.size() && s[i] != '\'' && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
        if (i < s.size() && s[i] == '\'') i++;
    }

    // The escape after a backslash, as one byte.
    std::string escape()
    {
        if (i >= s.size()) return "";
        char c = s[i++];
        switch (c) {
        case 'n': return "\n";
        case 't': return "\t";
        case 'r': return "\r";
        case 'a': return "\a";
        case 'b': return "\b";
        case 'f': return "\f";
        case 'v': return "\v";
        case '\n': line++; return "";  // spliced line inside the literal
        case 'x': {
            unsigned value = 0;
            while (i < s.size() && hexValue(s[i]) >= 0) value = value * 16 + hexValue(s[i++]);
            return std::string(1, (char)(value & 0xff));
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned value = c - '0';
                for (int n = 0; n < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; n++) value = value * 8 + (s[i++] - '0');
                return std::string(1, (char)(value & 0xff));
            }
            return std::string(1, c);  // \\ \" \' \? and the rest stand for themselves
        }
    }
};

struct Rule {
    std::string kind, name, file;  // file empty: every file
};

struct Key {
    std::string file;
    int line;
    std::string text;
};

// A call of the --indirect function whose argument holds no literal: the
// texts it translates come from elsewhere, and some rule must list them.
struct Indirect {
    std::string file;
    int line;
    std::string argument;  // the argument's tokens
};

void collectStrings(const std::vector<Token>& t, size_t from, size_t to, const std::string& file, std::vector<Key>& keys)
{
    for (size_t k = from; k < to && k < t.size(); k++)
        if (t[k].kind == STRING) keys.push_back({file, t[k].line, t[k].text});
}

// The index just past the bracket that closes the one at `open`.
size_t matchClose(const std::vector<Token>& t, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < t.size(); k++) {
        if (t[k].kind != PUNCT) continue;
        const std::string& p = t[k].text;
        if (p == "(" || p == "[" || p == "{") depth++;
        if (p == ")" || p == "]" || p == "}") {
            if (--depth == 0) return k + 1;
        }
    }
    return t.size();
}

bool isPunct(const Token& t, const char* p) { return t.kind == PUNCT && t.text == p; }

bool hasString(const std::vector<Token>& t, size_t from, size_t to)
{
    for (size_t k = from; k < to && k < t.size(); k++)
        if (t[k].kind == STRING) return true;
    return false;
}

std::string joinTokens(const std::vector<Token>& t, size_t from, size_t to)
{
    std::string out;
    for (size_t k = from; k < to && k < t.size(); k++) {
        if (k > from && t[k].kind == IDENT && t[k - 1].kind == IDENT) out += ' ';
        out += t[k].text;
    }
    return out;
}

void findIndirect(const std::string& name, const std::vector<Token>& t, const std::string& file,
                  std::vector<Indirect>& found)
{
    for (size_t k = 0; k + 1 < t.size(); k++) {
        if (t[k].kind != IDENT || t[k].text != name || !isPunct(t[k + 1], "(")) continue;
        size_t end = matchClose(t, k + 1);
        if (end < t.size() && isPunct(t[end], "{")) continue;  // the function itself
        if (end < t.size() && t[end].kind == IDENT && t[end].text == "const") continue;
        if (!hasString(t, k + 1, end)) found.push_back({file, t[k].line, joinTokens(t, k + 2, end - 1)});
    }
}

void applyRule(const Rule& r, const std::vector<Token>& t, const std::string& file, std::vector<Key>& keys)
{
    for (size_t k = 0; k < t.size(); k++) {
        if (t[k].kind != IDENT || t[k].text != r.name) continue;
        if (r.kind == "call") {
            if (k + 1 < t.size() && isPunct(t[k + 1], "(")) collectStrings(t, k + 1, matchClose(t, k + 1), file, keys);
        } else if (r.kind == "init") {
            // Up to '=' at the declaration's own level: brackets of an array
            // size are skipped; anything that ends a declarator stops.
            size_t j = k + 1;
            while (j < t.size()) {
                if (isPunct(t[j], "[")) {
                    j = matchClose(t, j);
                    continue;
                }
                if (t[j].kind == PUNCT &&
                    (t[j].text == ";" || t[j].text == "{" || t[j].text == "}" || t[j].text == ")" || t[j].text == "(" ||
                     t[j].text == "," || t[j].text == "="))
                    break;
                j++;
            }
            if (j >= t.size() || !isPunct(t[j], "=")) continue;
            size_t end = j + 1;
            int depth = 0;
            for (; end < t.size(); end++) {
                if (t[end].kind != PUNCT) continue;
                const std::string& p = t[end].text;
                if (p == "(" || p == "[" || p == "{") depth++;
                if (p == ")" || p == "]" || p == "}") depth--;
                if ((p == ";" && depth <= 0) || depth < 0) break;
            }
            collectStrings(t, j + 1, end, file, keys);
        } else if (r.kind == "body") {
            if (k + 1 >= t.size() || !isPunct(t[k + 1], "(")) continue;
            size_t j = matchClose(t, k + 1);
            while (j < t.size() && t[j].kind == IDENT) j++;  // const, noexcept...
            if (j < t.size() && isPunct(t[j], "{")) collectStrings(t, j, matchClose(t, j), file, keys);
        }
    }
}

std::string escapeKey(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c > 0x7e) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}

bool readFile(const std::string& path, std::string& text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return true;
}

// A C++ string literal of the text: every byte outside printable ASCII (and
// quote, backslash, '?') as an octal escape, which never runs into the next
// character the way a hex escape does.
std::string cppLiteral(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '?') {
            char oct[8];
            snprintf(oct, sizeof oct, "\\%03o", c);
            out += oct;
        } else
            out += (char)c;
    }
    return out + "\"";
}

int usage()
{
    fprintf(stderr, "usage: xlatscan --root DIR --out FILE [--indirect NAME FILE] [--cpp FILE NAME] RULE... -- SOURCE...\n"
                    "  RULE: call:NAME | init:NAME | body:NAME, optionally @FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root, outPath, indirectName, indirectPath, cppPath, cppName;
    std::vector<Rule> rules;
    std::vector<std::string> sources;
    int a = 1;
    for (; a < argc; a++) {
        std::string arg = argv[a];
        if (arg == "--") {
            a++;
            break;
        }
        if (arg == "--root" && a + 1 < argc) {
            root = argv[++a];
        } else if (arg == "--out" && a + 1 < argc) {
            outPath = argv[++a];
        } else if (arg == "--cpp" && a + 2 < argc) {
            cppPath = argv[++a];
            cppName = argv[++a];
        } else if (arg == "--indirect" && a + 2 < argc) {
            indirectName = argv[++a];
            indirectPath = argv[++a];
        } else {
            size_t colon = arg.find(':');
            if (colon == std::string::npos) return usage();
            Rule r;
            r.kind = arg.substr(0, colon);
            r.name = arg.substr(colon + 1);
            size_t at = r.name.find('@');
            if (at != std::string::npos) {
                r.file = r.name.substr(at + 1);
                r.name = r.name.substr(0, at);
            }
            if ((r.kind != "call" && r.kind != "init" && r.kind != "body") || r.name.empty()) return usage();
            rules.push_back(r);
        }
    }
    for (; a < argc; a++) sources.push_back(argv[a]);
    if (outPath.empty() || rules.empty()) return usage();
    if (!root.empty() && root.back() != '/') root += '/';

    std::vector<Key> keys;
    std::vector<Indirect> indirect;
    for (const std::string& path : sources) {
        std::string text;
        if (!readFile(path, text)) {
            fprintf(stderr, "xlatscan: cannot read %s\n", path.c_str());
            return 1;
        }
        std::string name = path;
        if (!root.empty() && name.compare(0, root.size(), root) == 0) name = name.substr(root.size());
        std::vector<Token> tokens = Lexer(text).run();
        for (const Rule& r : rules)
            if (r.file.empty() || r.file == name) applyRule(r, tokens, name, keys);
        if (!indirectName.empty()) findIndirect(indirectName, tokens, name, indirect);
    }

    FILE* out = fopen(outPath.c_str(), "wb");
    if (!out) {
        fprintf(stderr, "xlatscan: cannot write %s\n", outPath.c_str());
        return 1;
    }
    for (const Key& k : keys) fprintf(out, "%s:%d\t%s\n", k.file.c_str(), k.line, escapeKey(k.text).c_str());
    if (fclose(out) != 0) return 1;
    if (!cppPath.empty()) {
        out = fopen(cppPath.c_str(), "wb");
        if (!out) {
            fprintf(stderr, "xlatscan: cannot write %s\n", cppPath.c_str());
            return 1;
        }
        fprintf(out, "// Written by xlatscan: the texts that the program translates.\n"
                     "struct XlatKey {\n    const char* text;\n    const char* where;\n};\n"
                     "extern const XlatKey %s[];\nextern const int %sCount;\n"
                     "const XlatKey %s[] = {\n", cppName.c_str(), cppName.c_str(), cppName.c_str());
        for (const Key& k : keys)
            fprintf(out, "    {%s, \"%s:%d\"},\n", cppLiteral(k.text).c_str(), k.file.c_str(), k.line);
        fprintf(out, "    {nullptr, nullptr},\n};\nconst int %sCount = %d;\n", cppName.c_str(), (int)keys.size());
        if (fclose(out) != 0) return 1;
    }
    if (!indirectPath.empty()) {
        out = fopen(indirectPath.c_str(), "wb");
        if (!out) {
            fprintf(stderr, "xlatscan: cannot write %s\n", indirectPath.c_str());
            return 1;
        }
        for (const Indirect& k : indirect) fprintf(out, "%s:%d\t%s\n", k.file.c_str(), k.line, k.argument.c_str());
        if (fclose(out) != 0) return 1;
    }
    return 0;
}
