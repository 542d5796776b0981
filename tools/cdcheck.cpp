// cdcheck: checks a game CD folder before it is pressed, with the program's
// own units (configuration store and loader, file layer and archives,
// translator, analysis database, regular expressions), so that what it
// accepts is what setup accepts. Findings come in the form compilers use,
//   PATH:LINE: error: what is wrong      (or warning:, and PATH: without a line)
// sorted by file and line, PATH being the folder argument joined with the
// CD-relative name; then "N errors, M warnings" on standard error.
// Exit status: 0 clean, 1 findings (errors; warnings too with --werror),
// 2 bad command line or a folder that cannot be read.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <direct.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/FileSpec.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "o/regexp.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "o/xlatFormats.h"
#include "o/zassert.h"
#include "setup/AnalysisCheck.h"
#include "setup/InstallLists.h"
#include "tools/cdcheckImage.h"

// The texts that the program translates, listed at build time by the same
// scan as the translation coverage test (cmake/xlatkeys.cmake).
struct XlatKey {
    // The untranslated text, which is also the key that the translator's table is searched with.
    // The same text may occur in several entries; checkTranslations handles the first and skips
    // the others.
    const char* text;
    // Place of use, shown in parentheses when a translation is missing so that the text can be
    // found in the program.
    const char* where;
};
// The array carries no end mark, so loops over it must stop at cdcheckXlatKeysCount.
extern const XlatKey cdcheckXlatKeys[];
extern const int cdcheckXlatKeysCount;

// The free disk space the install page asks for (setup/Install.h).
enum { MIN_INSTALL_SPACE = 0xF00000, MAX_INSTALL_SPACE = 0x1E00000 };

namespace {

const char usageText[] =
    "usage: cdcheck [options] CDFOLDER\n"
    "       cdcheck [options] IMAGE.iso\n"
    "Checks a game CD folder as setup will read it: layout, configuration,\n"
    "installation lists, archives, translations and analysis databases;\n"
    "or an ISO 9660 image as the CD it will become (Linux build).\n"
    "  --lang LANG    check only this language (english, german, portuguese);\n"
    "                 may be given more than once; default: all three\n"
    "  --quiet        print the findings only, no summary\n"
    "  --werror       warnings fail the check too (exit status 1)\n"
    "  --format=json  the findings as a JSON array, one object per finding\n"
    "                 (severity, file, line, language, message)\n"
    "Findings: PATH:LINE: error: message (or warning:), sorted by file and line;\n"
    "the summary \"N errors, M warnings\" goes to standard error.\n"
    "Exit status: 0 clean, 1 findings, 2 bad command line or unreadable folder.\n";

// One finding. file is CD-relative with backslashes; line 0 for the whole
// file; languages: the languages in which it holds (empty: it does not
// depend on the language).
struct Finding {
    int error;
    std::string file;
    int line;
    std::string message;
    std::set<int> languages;
    size_t order;  // when it was found, for a stable order within a line
};
std::vector<Finding> findings;

// The language whose installation is being checked, -1 while the checks do
// not depend on it.
int checkedLanguage = -1;

void reportText(int error, const std::string& file, int line, const std::string& text)
{
    Finding f{error, file, line, text, {}, findings.size()};
    if (checkedLanguage >= 0) f.languages.insert(checkedLanguage);
    findings.push_back(f);
}

void report(int error, const std::string& file, int line, const char* format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    reportText(error, file, line, text);
}

// A CD-relative name as this system writes paths.
std::string shownName(const std::string& name)
{
    std::string out = name;
#ifndef _WIN32
    std::replace(out.begin(), out.end(), '\\', '/');
#endif
    return out;
}

// A text for a message: line ends shown as \n, long texts cut.
std::string shown(const char* text, size_t maximum = 70)
{
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        // out already holds the opening quote, so with the default of 70 a plain text shows 70
        // characters before the dots. An escape such as \n counts as two. A text of exactly 70
        // characters ends the loop first and gets no dots.
        if (out.size() > maximum) {
            out += "...";
            break;
        }
        if (*p == '\n')
            out += "\\n";
        else if (*p == '\r')
            out += "\\r";
        else if (*p == '\t')
            out += "\\t";
        else
            out += *p;
    }
    return out + "\"";
}

// Folds ASCII letters and leaves other bytes alone, independent of the locale. Keywords and file
// names go through it before they are stored in a set or map and again before they are looked up;
// a lookup without it would miss names written in capitals.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// Reports of the assertion routine while the units run; a lookup that hits
// a limit reports through it.
std::vector<std::string> assertions;
// Installed as zassertHook by main. It collects the condition texts instead of stopping the run,
// so one bad file does not hide the findings of the files after it. The text is copied into a
// string, so the list does not depend on the caller's pointer.
int takeAssertion(const char* condition, const char*, unsigned)
{
    assertions.push_back(condition);
    return 1;
}

// Reports that a check left behind (a unit refusing what it read) become
// errors of the file being checked.
void flushAssertions(const std::string& file)
{
    for (const std::string& a : assertions)
        report(1, file, 0, "reading it makes the program report a failed assertion (%s)", a.c_str());
    // Emptied here so that the next file is not blamed for the same reports.
    assertions.clear();
}

// ---- Files of the CD ---------------------------------------------------------
// The tool works from the CD folder (the current directory), so CD-relative
// names are the paths it opens.

bool isFile(const std::string& path)
{
    // False for a missing path as well as for a folder, so callers need no separate test for
    // existence.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that cannot be examined counts as 0 bytes, which leaves the sums of the installation
// lists unchanged. The wide type keeps those sums from overflowing when many files are added up.
long long fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// The regular files that a shell pattern of the CD matches (FileSpec's
// search, as the engine enumerates it), CD-relative.
std::vector<std::string> patternMatches(const std::string& pattern, const std::string& dirPart)
{
    std::vector<std::string> out;
    // The search starts from the current directory, so it depends on main having changed to the CD
    // folder.
    FileSpec match(makeFileSpec(FS_DIR, ".", FS_FILE, pattern.c_str(), 0));
    while (match.isFound()) {
        // The search gives the name without its folder, so dirPart is put back in front. It is
        // joined as it stands and must bring its own separator.
        std::string name = dirPart + match.getFile(1);
        if (isFile(name)) out.push_back(name);
        // Must run for skipped folders too, or the loop would stay on the same match.
        match.findNext();
    }
    return out;
}

// Every file and folder of the CD below dir (CD-relative, "" for the
// root), each folder before what it holds. Listed with the system's own
// calls, so that paths longer than setup's buffers are seen too.
struct TreeEntry {
    std::string path;
    bool dir;
};

void listTree(const std::string& dir, std::vector<TreeEntry>& out, int depth = 0)
{
    if (depth > 32) return;
    std::vector<std::string> names;
    std::string at = dir.empty() ? "." : dir;
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((at + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
#else
    if (DIR* d = opendir(at.c_str())) {
        while (dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
#endif
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        std::string path = dir.empty() ? name : dir + "\\" + name;
        if (isDir(path)) {
            out.push_back({path, true});
            listTree(path, out, depth + 1);
        } else if (isFile(path))
            out.push_back({path, false});
    }
}

// The characters of a name: on Linux names are UTF-8, on Windows one byte
// is one letter of the code page.
size_t nameLength(const std::string& name)
{
#ifdef _WIN32
    return name.size();
#else
    size_t n = 0;
    for (unsigned char c : name) n += (c & 0xC0) != 0x80;
    return n;
#endif
}

// What the image maker does to the tree: an ISO 9660 image with Joliet
// names holds names of up to 64 characters (longer ones are cut without a
// word), 8 levels of folders (the root is the first) and paths of up to
// 255 characters; names that differ only in letter case are
// one name for the system that reads the pressed CD, which finds only one
// of them.
enum { ISO_NAME_LENGTH = 64, ISO_LEVELS = 8, ISO_PATH_LENGTH = 255 };

void checkImageNames(const std::vector<TreeEntry>& tree, bool fromImage)
{
    std::map<std::string, std::string> byLowerName;
    for (const TreeEntry& e : tree) {
        size_t slash = e.path.find_last_of('\\');
        std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        auto twin = byLowerName.find(lower(e.path));
        if (twin != byLowerName.end())
            report(1, e.path, 0, "this %s and %s differ only in letter case: the pressed CD keeps only one of them",
                   e.dir ? "folder" : "file", shownName(twin->second).c_str());
        else
            byLowerName[lower(e.path)] = e.path;
        // An image holds what it holds: what its maker cut is found as it
        // reads the image.
        if (fromImage) continue;
        if (nameLength(name) > ISO_NAME_LENGTH)
            report(1, e.path, 0, "the name has %d characters: an ISO 9660 image holds %d in a name (Joliet), and the "
                                 "image maker cuts the rest without a word",
                   (int)nameLength(name), ISO_NAME_LENGTH);
        int level = 2 + (int)std::count(e.path.begin(), e.path.end(), '\\');
        if (e.dir && level == ISO_LEVELS + 1)
            report(1, e.path, 0, "this folder lies at level %d of the CD (the root is level 1): an ISO 9660 image "
                                 "holds %d levels, and image makers move deeper folders elsewhere in its ISO 9660 "
                                 "names or refuse them",
                   level, ISO_LEVELS);
        if (nameLength(e.path) > ISO_PATH_LENGTH)
            report(1, e.path, 0, "the path has %d characters: an ISO 9660 image holds paths of up to %d",
                   (int)nameLength(e.path), ISO_PATH_LENGTH);
    }
}

// A name below the destination or the CD that leaves it (a drive, a root
// or a ".." part), by the rule with which the installation refuses it.
bool leavesFolder(const char* name) { return listNameLeavesFolder(name) != 0; }

// The directory part of a relative name ("d\x.cfg" gives "d"), or "".
std::string dirOf(const std::string& name)
{
    // The result has no trailing backslash. checkDirectoryList strips its entries to the same
    // form, so that the two can be compared.
    size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// ---- Configuration ------------------------------------------------------------

struct Where {
    // CD-relative name of the configuration file, as it is printed in findings.
    std::string file;
    // Counted from 1.
    int line = 0;
};
// The first definition of each keyword in the order of precedence of the
// main configuration (lower-cased keyword), and of each language file.
std::map<std::string, Where> definitions;
std::map<int, std::map<std::string, Where>> languageDefinitions;

// Every keyword line of the main configuration's files, and of each
// language file: their references are resolved in each language.
struct KeyLine {
    std::string file;
    int line;
    std::string key;
    std::string text;
};
std::vector<KeyLine> mainLines;
std::map<int, std::vector<KeyLine>> languageLines;

// Where the keyword that setup reads in the language being checked is
// defined: the main configuration answers first, then the language file.
const Where* definitionOf(const std::string& key)
{
    auto it = definitions.find(lower(key));
    if (it != definitions.end()) return &it->second;
    auto language = languageDefinitions.find(checkedLanguage);
    if (language == languageDefinitions.end()) return nullptr;
    auto own = language->second.find(lower(key));
    return own == language->second.end() ? nullptr : &own->second;
}

void reportAtKey(int error, const std::string& key, const char* format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    const Where* where = definitionOf(key);
    if (where)
        report(error, where->file, where->line, "%s", text);
    else
        report(error, "d\\setup.cfg", 0, "%s", text);
}

// A configuration file's text as addFile reads it: deciphered when its
// bytes 0 and 2 are zero.
bool readConfigText(const std::string& path, std::string& text)
{
    // On failure the function returns false and leaves text as it was, so a caller that ignores
    // the result should pass an empty string.
    int size = 0;
    char* data = nullptr;
    try {
        data = loadFile(path.c_str(), 1, &size, 1);
    } catch (EX_UNABLE_TO_OPEN_FILE&) {
        data = nullptr;
    }
    if (!data) return false;
    // The size test comes first because data[2] does not exist in a shorter file. Plain text does
    // not have zero bytes at these places, so it passes through unchanged.
    if (size >= 3 && data[0] == 0 && data[2] == 0) kramXor(data, (size_t)size, 0, cipherKey, cipherKeyLength);
    // The length is given explicitly, so zero bytes in a damaged file do not cut the text short.
    text.assign(data, (size_t)size);
    // The buffer from loadFile belongs to this function; the text has been copied out by now.
    delete[] data;
    return true;
}

// A letter of Windows-1252 in UTF-8, for showing how setup reads a text.
std::string cp1252AsUtf8(unsigned char c)
{
    static const unsigned short high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    unsigned code = c < 0x80 ? c : c < 0xA0 ? high[c - 0x80] : c;
    std::string out;
    if (code < 0x80)
        out += (char)code;
    else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
    return out;
}

// The length of the UTF-8 sequence of more than one byte at text[i], or 0.
size_t utf8Sequence(const std::string& text, size_t i)
{
    unsigned char c = (unsigned char)text[i];
    size_t length = c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    if (!length || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++)
        if (((unsigned char)text[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

// The form of a text file that setup reads as Windows-1252 with LF or CR LF
// line ends: a UTF-8 byte-order mark, lines ending in a CR alone (setup ends
// lines at LF, so two lines become one) and a file saved as UTF-8 (every
// letter beyond ASCII shows as two or three) are errors.
void checkTextForm(const std::string& path, const std::string& text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        report(1, path, 1, "the file begins with a UTF-8 byte-order mark: setup reads its three bytes as letters "
                           "at the start of the first line; save the file in Windows-1252 without it");
    int line = 1;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            report(1, path, line,
                   "a line ends with a CR alone: setup ends lines at LF (or CR LF), so it reads this line and the "
                   "next as one");
            break;
        }
        line += text[i] == '\n';
    }
    size_t first = std::string::npos;
    int firstLine = 0;
    line = 1;
    for (size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        line += c == '\n';
        if (c < 0x80) continue;
        size_t length = utf8Sequence(text, i);
        if (!length) return;  // a byte of Windows-1252: not UTF-8
        if (first == std::string::npos) {
            first = i;
            firstLine = line;
        }
        i += length - 1;
    }
    if (first == std::string::npos) return;
    size_t from = first, to = first;
    while (from > 0 && from > first - 30 && (unsigned char)text[from - 1] > ' ') from--;
    while (to < text.size() && to < first + 30 && (unsigned char)text[to] > ' ') to++;
    std::string word = text.substr(from, to - from), misread;
    for (unsigned char c : word) misread += cp1252AsUtf8(c);
    report(1, path, firstLine, "the file is saved as UTF-8, but setup reads it as Windows-1252: \"%s\" shows as \"%s\"",
           word.c_str(), misread.c_str());
}

// The lines of a text, split at LF, CR or both (as the store reads them).
std::vector<std::string> splitLines(const std::string& text)
{
    // Empty lines are kept, so index plus 1 is the line number in the file. "a\r\n\nb" gives "a",
    // "" and "b": the CR takes the LF after it along, and the second LF ends an empty line.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
        } else
            line += c;
    }
    // Keeps a last line without a line end. A text that does end with one gets no extra empty
    // line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Interprets one keyword line on its own, as a lookup of the keyword would
// interpret it, and reports missing references, loops and overlong values.
void checkReferences(const std::string& file, int lineNumber, const std::string& key, const std::string& line)
{
    // A store of its own holds just this one line, so the value comes from this line even if
    // another definition of the keyword wins in the main configuration.
    Configuration scratch("cdcheck");
    scratch.envLookup = 1;
    scratch.append(line.c_str());
    // The vector starts out filled with zeros, so a lookup that writes nothing leaves an empty
    // value.
    std::vector<char> out(LONGEST_SYMBOL);
    // Drops older reports, so that what is in the list after the lookup was caused by this line.
    assertions.clear();
    scratch.getKeyword(("cdcheck." + key).c_str(), out.data(), (int)out.size());
    // Moved to a local copy and cleared, so that the next flushAssertions does not report them a
    // second time.
    std::vector<std::string> seen = assertions;
    assertions.clear();
    for (const std::string& a : seen) {
        std::string l = lower(a);
        // The kind of failure is recognised by words in the condition text. Rewording those
        // assertions in the configuration store would send them to the general message below.
        if (l.find("reference") != std::string::npos || l.find("depth") != std::string::npos ||
            l.find("budget") != std::string::npos)
            report(1, file, lineNumber,
                   "%s: its references loop or exceed what one lookup may resolve (setup reads an empty text)",
                   key.c_str());
        else
            report(1, file, lineNumber, "%s: looking it up fails: %s", key.c_str(), a.c_str());
    }
    std::string value(out.data());
    std::set<std::string> missing;
    // The store leaves "{Not Found:NAME}" in the value for a reference it could not resolve, and
    // the loop collects these marks. The mark's fixed part has 11 characters: in "{Not Found:FOO}"
    // at 0 the brace is at 14, so the name has 14 - 0 - 11 = 3 characters. Without a closing brace
    // the rest of the value is the name.
    for (size_t at = value.find("{Not Found:"); at != std::string::npos; at = value.find("{Not Found:", at + 1)) {
        size_t end = value.find('}', at);
        std::string name = value.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
        // {local.N} stands for an argument that the caller binds.
        if (name.compare(0, 6, "LOCAL.") == 0) continue;
        // A name that one line refers to several times is reported once for that line.
        if (missing.insert(name).second)
            report(0, file, lineNumber, "%s: the reference {%s} names a keyword without a value and has no default",
                   key.c_str(), name.c_str());
    }
    // One byte of the list buffer is needed for the terminating NUL.
    if (value.size() > LIST_VALUE_SIZE - 1)
        report(0, file, lineNumber, "%s: the value has %d characters; setup reads only the first %d", key.c_str(),
               (int)value.size(), LIST_VALUE_SIZE - 1);
}

// Checks every line of one configuration file. The files of the main
// configuration record their definitions; a language file (one of several
// alternatives, behind the main configuration) is compared with them and
// records its own. The references of the lines are resolved later, in each
// language.
void checkConfigFile(const std::string& path, int language = -1)
{
    bool languageFile = language >= 0;
    std::string text;
    if (!readConfigText(path, text)) return;
    checkTextForm(path, text);
    std::vector<std::string> lines = splitLines(text);
    std::map<std::string, int> here;
    for (size_t n = 0; n < lines.size(); n++) {
        int lineNumber = (int)n + 1;
        const std::string& line = lines[n];
        size_t s = 0;
        while (s < line.size() && blank(line[s])) s++;
        if (s == line.size() || line.compare(s, 2, "//") == 0) continue;
        if (line[s] == '[') {
            if (line.find(']', s) == std::string::npos)
                report(0, path, lineNumber, "a section header without its closing ']'");
            continue;
        }
        size_t eq = line.find('=', s);
        if (eq == std::string::npos || eq == s) {
            report(0, path, lineNumber, "neither a keyword line, a section header nor a comment: setup ignores it");
            continue;
        }
        size_t keyEnd = eq;
        while (keyEnd > s && blank(line[keyEnd - 1])) keyEnd--;
        std::string key = line.substr(s, keyEnd - s);
        if (key.find_first_of(" \t") != std::string::npos) {
            report(0, path, lineNumber, "the keyword %s holds a blank; setup reads it only under that whole name",
                   shown(key.c_str()).c_str());
        }
        int quotes = 0;
        for (size_t i = eq + 1; i < line.size(); i++)
            if (line[i] == '"' && line[i - 1] != '`') quotes++;
        if (quotes % 2) report(0, path, lineNumber, "%s: a quote is not closed, so the rest of the line is the value",
                               key.c_str());
        std::string k = lower(key);
        auto first = definitions.find(k);
        auto local = here.find(k);
        if (first != definitions.end())
            report(0, path, lineNumber, "%s is defined again; the definition at %s:%d wins", key.c_str(),
                   shownName(first->second.file).c_str(), first->second.line);
        else if (local != here.end())
            report(0, path, lineNumber, "%s is defined again; the definition at %s:%d wins", key.c_str(),
                   shownName(path).c_str(), local->second);
        else if (!languageFile)
            definitions[k] = {path, lineNumber};
        else if (local == here.end())
            languageDefinitions[language][k] = {path, lineNumber};
        if (local == here.end()) here[k] = lineNumber;
        (languageFile ? languageLines[language] : mainLines).push_back({path, lineNumber, key, line.substr(s)});
    }
}

// ---- Values of the keywords setup reads -----------------------------------------

bool matches(const char* pattern, const std::string& text)
{
    // The expression may match any part of the text, so callers that mean the whole value anchor
    // their pattern with ^ and $.
    RegEx rx(pattern);
    return rx.test(text.c_str()) != 0;
}

// Takes items separated by commas, each a port or FROM-TO. "80,2300-2400" counts as two items.
// Empty items, as in "80,,443", are passed over, but a value made of nothing else is refused. On
// refusal why holds the end of a sentence that the caller completes; on success it is not touched.
bool validPortList(const std::string& value, std::string& why)
{
    int sections = 0;
    size_t at = 0;
    while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        std::string item = value.substr(at, comma - at);
        at = comma + 1;
        if (item.empty()) continue;
        if (!matches("^[0-9]+(-[0-9]+)?$", item)) {
            why = "the item " + shown(item.c_str()) + " is not a port or a range FROM-TO without blanks";
            return false;
        }
        // atoi stops at the dash, so "2300-2400" gives 2300 here and the upper end is read from
        // behind the dash. A single port is treated as a range of one.
        int low = atoi(item.c_str());
        size_t dash = item.find('-');
        int high = dash == std::string::npos ? low : atoi(item.c_str() + dash + 1);
        if (low < 1 || low > 65535 || high < 1 || high > 65535) {
            why = "the item " + shown(item.c_str()) + " lies outside the ports 1 to 65535";
            return false;
        }
        sections++;
    }
    if (sections == 0) {
        why = "it holds no port";
        return false;
    }
    // A range counts as one item, however many ports it spans.
    if (sections > 19) {
        why = "it holds " + std::to_string(sections) + " items; at most 19 are read";
        return false;
    }
    return true;
}

// Accepts a dotted IPv4 address or a host name of at most maximum characters. As with
// validPortList, why is set when the result is false.
bool validAddress(const std::string& value, size_t maximum, std::string& why)
{
    if (value.size() > maximum) {
        why = "it is longer than " + std::to_string(maximum) + " characters";
        return false;
    }
    if (matches("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$", value)) {
        int part[4];
        sscanf(value.c_str(), "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]);
        for (int p : part)
            if (p > 255) {
                why = "a part of the address is above 255";
                return false;
            }
        return true;
    }
    // Letters, digits, dots and hyphens, with a letter or digit at both ends. The optional group
    // lets a name of one character pass.
    if (!matches("^[A-Za-z0-9]([-A-Za-z0-9.]*[A-Za-z0-9])?$", value)) {
        why = "it is neither a dotted IPv4 address nor a host name";
        return false;
    }
    return true;
}

void reportNeverRead(const std::string& name, int maxEntries, const ListReader* list);

void checkKeywordValues()
{
    std::string value, why;
    value = getConfigString("forceInstallOption");
    if (!value.empty() && !matches("^-?[0-9]+$", value))
        reportAtKey(1, "forceInstallOption", "forceInstallOption = %s is not a number", shown(value.c_str()).c_str());

    value = getConfigString("diagTCPRecvRemotePort");
    if (value.empty())
        reportAtKey(0, "diagTCPRecvRemotePort", "diagTCPRecvRemotePort has no value: the receive test cannot run");
    else if (!matches("^[0-9]+$", value) || atoi(value.c_str()) < 1 || atoi(value.c_str()) > 65535)
        reportAtKey(1, "diagTCPRecvRemotePort", "diagTCPRecvRemotePort = %s is not a port (1 to 65535)",
                    shown(value.c_str()).c_str());

    for (const char* key : {"diagTCPXmitPort", "diagTCPRecvLocalPort"}) {
        value = getConfigString(key);
        if (value.empty())
            reportAtKey(0, key, "%s has no value: its connection test has no port to try", key);
        else if (!validPortList(value, why))
            reportAtKey(1, key, "%s = %s is not a port list: %s", key, shown(value.c_str()).c_str(), why.c_str());
    }

    value = getConfigString("diagServer");
    if (value.empty())
        reportAtKey(0, "diagServer", "diagServer has no value: the connection tests have no server");
    else if (!validAddress(value, 79, why))
        reportAtKey(1, "diagServer", "diagServer = %s is not an address: %s", shown(value.c_str()).c_str(),
                    why.c_str());

    for (const char* list : {"Ping", "PingName"}) {
        int count = 0, firstEmpty = -1;
        for (int i = 0; i < 10; i++) {
            char key[32];
            snprintf(key, sizeof key, "%s%d", list, i);
            value = getConfigString(key);
            if (value.empty()) {
                if (firstEmpty < 0) firstEmpty = i;
                continue;
            }
            count++;
            if (!validAddress(value, 39, why))
                reportAtKey(1, key, "%s = %s is not an address: %s", key, shown(value.c_str()).c_str(), why.c_str());
            if (firstEmpty >= 0 && firstEmpty < i)
                reportAtKey(0, key,
                            "%s is set but %s%d is empty: the test counts the values set and reads %s0 onwards, "
                            "so it tries the empty entry instead of this one",
                            key, list, firstEmpty, list);
        }
        if (count == 0)
            report(0, "d\\setup.cfg", 0, "no %s0 to %s9: the %s test fails at once", list, list,
                   strcmp(list, "Ping") == 0 ? "Ping" : "DNS");
        reportNeverRead(list, 10, nullptr);
    }
}

// ---- Installation lists -----------------------------------------------------------

struct Installed {
    // Files of the minimal installation, which the maximal one copies too. Filled by the CopyFile
    // list, so that list has to be checked before anything is looked up here.
    std::set<std::string> files;     // lower-cased, below the destination
    // Leaves out files that are already in the set above; a name is therefore in one of the two at
    // most.
    std::set<std::string> maxOnly;   // only a maximal installation copies these
    // Without trailing backslashes, to match what dirOf gives.
    std::set<std::string> madeDirs;  // MakeDir entries, lower-cased
    // maxBytes includes minBytes: 10 MB in the minimal list and 5 MB in the maximal list give 10
    // and 15.
    long long minBytes = 0, maxBytes = 0;
};

// A name below the destination as setup's paths reach it: letter case
// ignored, "." parts and doubled separators dropped (".\\d" is "d").
std::string normalName(const std::string& name)
{
    std::string out, part;
    std::string s = lower(name) + "\\";
    for (char c : s) {
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "\\") + part;
        part.clear();
    }
    return out;
}

// Entries of a numbered list that setup never reads: keyword lines of the
// list's name whose index lies beyond its limit, is written with leading
// zeros, or (with the reader of the list, once it has ended) follows the
// entry that ended it.
void reportNeverRead(const std::string& name, int maxEntries, const ListReader* list)
{
    std::string prefix = lower(name);
    std::vector<const KeyLine*> lines;
    for (const KeyLine& k : mainLines) lines.push_back(&k);
    for (const KeyLine& k : languageLines[checkedLanguage]) lines.push_back(&k);
    std::set<std::string> reported;
    for (const KeyLine* k : lines) {
        std::string key = lower(k->key);
        if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) continue;
        std::string digits = key.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!reported.insert(key).second) continue;
        bool zeros = digits.size() > 1 && digits[0] == '0';
        long index = digits.size() > 6 ? 999999 : atol(digits.c_str());
        if (zeros)
            report(1, k->file, k->line, "%s is never read: setup numbers the entries %s0, %s1, ... without leading zeros",
                   k->key.c_str(), name.c_str(), name.c_str());
        else if (index >= maxEntries)
            report(1, k->file, k->line, "%s is never read: setup reads only %s0 to %s%d", k->key.c_str(),
                   name.c_str(), name.c_str(), maxEntries - 1);
        else if (list && list->end != LIST_FULL && index > list->index)
            report(1, k->file, k->line, "%s is never read: the list ends at %s, %s", k->key.c_str(), list->key,
                   list->end == LIST_REPEATED ? "whose value repeats what the entry before it left"
                                              : "which has no value");
    }
}

void reportUnread(const ListReader& list, const char* format, int isName, int maxEntries)
{
    std::string endKey = list.key;
    if (list.end == LIST_REPEATED && list.index == 0 && !getConfigString(endKey.c_str())[0])
        reportAtKey(0, endKey, "%s is empty, which ends the list before its first entry", endKey.c_str());
    else if (list.end == LIST_REPEATED)
        reportAtKey(0, endKey,
                    "%s has the value that the list's buffer already holds, which ends the list: it and the "
                    "entries after it are not read",
                    endKey.c_str());
    std::string name = format;
    if (!isName) name = name.substr(0, name.find('%'));
    reportNeverRead(name, maxEntries, &list);
}

void checkDirectoryList(Installed& installed)
{
    ListReader list("MakeDir%d", 0);
    while (list.next()) {
        if (leavesFolder(list.value))
            reportAtKey(1, list.key, "%s = %s names a drive, a root or a '..' part; directories lie below the "
                                     "destination",
                        list.key, list.value);
        else {
            // Setup creates every level of the path.
            std::string d = normalName(list.value);
            for (size_t at = d.find('\\'); at != std::string::npos; at = d.find('\\', at + 1))
                installed.madeDirs.insert(d.substr(0, at));
            installed.madeDirs.insert(d);
        }
    }
    reportUnread(list, "MakeDir%d", 0, MAX_LIST_ENTRIES);
}

// kind 0: every installation, 1: maximal only, 2: a demo that stays in place.
void checkCopyList(const char* format, int kind, Installed& installed)
{
    ListReader list(format, 0);
    while (list.next()) {
        std::string raw = list.value;
        CopyEntry entry;
        splitCopyEntry(list.value, entry);
        if (entry.kind == COPY_RENAMED && (!entry.source[0] || !entry.target[0])) {
            reportAtKey(1, list.key, "%s = %s: a renamed copy needs both names (source,target)", list.key,
                        raw.c_str());
            continue;
        }
        if (leavesFolder(entry.source) || leavesFolder(entry.target)) {
            reportAtKey(1, list.key, "%s = %s names a drive, a root or a '..' part", list.key, raw.c_str());
            continue;
        }
        std::vector<std::string> targets;
        long long bytes = 0;
        if (entry.kind == COPY_PATTERN) {
            std::vector<std::string> found = patternMatches(entry.source, entry.dirPart);
            if (found.empty())
                reportAtKey(1, list.key, "the pattern %s of %s matches no file on the CD", entry.source, list.key);
            for (const std::string& f : found) {
                targets.push_back(f);
                bytes += fileSize(f);
            }
        } else {
            if (!isFile(entry.source))
                reportAtKey(1, list.key, "%s copies %s, which the CD does not hold", list.key, entry.source);
            else
                bytes += fileSize(entry.source);
            targets.push_back(entry.target);
        }
        for (const std::string& named : targets) {
            std::string t = normalName(named);
            std::string dir = dirOf(t);
            if (kind != 2 && !dir.empty() && !installed.madeDirs.count(dir))
                reportAtKey(1, list.key, "%s copies into %s\\, which no MakeDir entry creates: the copy fails",
                            list.key, dirOf(named).c_str());
            if (kind == 2 && !dir.empty() && !isDir(dirOf(named)))
                reportAtKey(1, list.key, "%s copies into %s\\, which the CD does not hold: the copy fails",
                            list.key, dirOf(named).c_str());
            if (kind == 0) installed.files.insert(t);
            if (kind == 1 && !installed.files.count(t)) installed.maxOnly.insert(t);
        }
        if (kind == 0) installed.minBytes += bytes;
        if (kind != 2) installed.maxBytes += bytes;
    }
    reportUnread(list, format, 0, MAX_LIST_ENTRIES);
}

// inDestination: the target is a file of the installed directory (else of
// the CD). alsoInstalled: a target of the CD that, after an installation
// from the CD, is taken from the destination as well (the demo list shares
// the installed directory as its base).
void checkShortcutList(const char* name, bool inDestination, const Installed& installed, bool alsoInstalled = false)
{
    ListReader list(name, 1);
    while (list.next()) {
        std::string raw = list.value;
        ShortcutEntry entry;
        if (splitShortcutEntry(list.value, entry) < 5) {
            reportAtKey(1, list.key,
                        "%s = %s needs five fields (target,args,linkName,description,workDir); setup makes no "
                        "shortcut of it",
                        list.key, raw.c_str());
            continue;
        }
        if (!entry.linkName[0]) reportAtKey(1, list.key, "%s has an empty link name", list.key);
        std::string target = normalName(entry.target);
        if (leavesFolder(entry.target) || leavesFolder(entry.workDir)) {
            reportAtKey(1, list.key, "%s = %s names a drive, a root or a '..' part", list.key, raw.c_str());
        } else if (inDestination) {
            if (installed.maxOnly.count(target))
                reportAtKey(1, list.key,
                            "%s points at %s, which only a maximal installation copies: after the minimal "
                            "installation, which the install page preselects, the shortcut leads nowhere",
                            list.key, entry.target);
            else if (!installed.files.count(target))
                reportAtKey(1, list.key, "%s points at %s, which the installation does not put in the destination",
                            list.key, entry.target);
        } else if (!isFile(entry.target)) {
            reportAtKey(1, list.key, "%s points at %s, which the CD does not hold", list.key, entry.target);
        } else if (alsoInstalled && !installed.files.count(target)) {
            reportAtKey(0, list.key,
                        "%s points at %s; after an installation from the CD it points into the destination, where "
                        "the installation does not put it",
                        list.key, entry.target);
        }
    }
    reportUnread(list, name, 1, MAX_LIST_ENTRIES);
}

void checkInstallation()
{
    Installed installed;
    checkDirectoryList(installed);
    checkCopyList("CopyFile%d", 0, installed);
    checkCopyList("CopyFileMax%d", 1, installed);
    checkCopyList("DemoCopyFile%d", 2, installed);
    checkShortcutList("Shortcut", true, installed);
    checkShortcutList("DemoShortcut", false, installed, true);
    checkShortcutList("CDShortcut", false, installed);

    {
        ListReader list("InetShortcut%d", 0);
        while (list.next()) {
            std::string raw = list.value;
            char* linkName = splitListField(list.value);
            if (!linkName || !list.value[0] || !linkName[0])
                reportAtKey(1, list.key, "%s = %s needs a URL and a link name (url,linkName)", list.key, raw.c_str());
        }
        reportUnread(list, "InetShortcut%d", 0, MAX_LIST_ENTRIES);
    }
    {
        ListReader list("InstallFont%d", 0, MAX_FONT_ENTRIES);
        while (list.next()) {
            std::string raw = list.value;
            char* fontName = splitListField(list.value);
            if (!fontName || !fontName[0]) {
                reportAtKey(1, list.key, "%s = %s needs a file and a font name (fileName,fontName)", list.key,
                            raw.c_str());
                continue;
            }
            std::string file = std::string("d\\") + list.value;
            if (!isFile(file))
                reportAtKey(1, list.key, "%s installs the font %s, which the CD does not hold", list.key,
                            shownName(file).c_str());
        }
        reportUnread(list, "InstallFont%d", 0, MAX_FONT_ENTRIES);
    }

    if (isDir("directX") && !isFile("directX\\dsetup.dll"))
        report(1, "directX\\dsetup.dll", 0, "the CD has a directX folder, so setup offers DirectX, but its "
                                            "dsetup.dll is missing");

    std::string program = getConfigString("uninstallProgName");
    std::string args = getConfigString("uninstallArgs");
    if (program.empty() != args.empty())
        reportAtKey(0, program.empty() ? "uninstallArgs" : "uninstallProgName",
                    "uninstallProgName and uninstallArgs are both needed; without one setup makes no uninstall "
                    "entry");
    if (!program.empty() && !args.empty()) {
        if (!installed.files.count(normalName(program)))
            reportAtKey(1, "uninstallProgName", "uninstallProgName = %s is not a program the installation copies",
                        program.c_str());
        if (args[0] != ' ')
            reportAtKey(0, "uninstallArgs", "uninstallArgs does not begin with a blank, so it is glued to the "
                                            "program's name");
    }

    if (installed.minBytes > MIN_INSTALL_SPACE)
        report(0, "d\\setup.cfg", 0, "the install page asks for %d bytes for a minimal installation, but its lists "
                                     "copy %lld bytes",
               (int)MIN_INSTALL_SPACE, installed.minBytes);
    if (installed.maxBytes > MAX_INSTALL_SPACE)
        report(0, "d\\setup.cfg", 0, "the install page asks for %d bytes for a maximal installation, but its lists "
                                     "copy %lld bytes",
               (int)MAX_INSTALL_SPACE, installed.maxBytes);
}

// ---- Archives ---------------------------------------------------------------------

// Members that hold text: configuration files, the version file, readmes
// and the like. Only for these can a wrong key show: other members (maps,
// sounds) hold any bytes, and for them cdcheck checks that they read to
// their end within the archive.
bool textName(const std::string& name)
{
    std::string n = lower(name);
    for (const char* ext : {".cfg", ".txt", ".ver", ".ini", ".url", ".english", ".german", ".portuguese"})
        if (n.size() >= strlen(ext) && n.compare(n.size() - strlen(ext), std::string::npos, ext) == 0) return true;
    return false;
}

// What a member's bytes look like, gathered piece by piece: text in a
// single-byte code page has no NUL and hardly another control byte; UTF-16
// text (little-endian, as Windows writes it) starts with its byte-order
// mark or has a zero in every high byte of its mostly Latin letters. A
// member enciphered with another key, or not at all, is neither.
struct TextSigns {
    long long bytes = 0, zeros = 0, control = 0, oddZeros = 0, evenZeros = 0;
    unsigned char first[2] = {0, 0};

    void add(const char* data, size_t n)
    {
        for (size_t i = 0; i < n; i++, bytes++) {
            unsigned char c = (unsigned char)data[i];
            if (bytes < 2) first[bytes] = c;
            if (c == 0) {
                zeros++;
                (bytes & 1 ? oddZeros : evenZeros)++;
            } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\t')
                control++;
        }
    }
    bool text() const
    {
        if (zeros == 0) return control * 50 <= bytes;
        if (bytes % 2) return false;
        if ((first[0] == 0xFF && first[1] == 0xFE) || (first[0] == 0xFE && first[1] == 0xFF)) return true;
        return evenZeros == 0 && oddZeros * 10 >= (bytes / 2) * 9;
    }
};

// Members are read in pieces of this size, so that the memory cdcheck
// needs does not grow with the members.
enum { MEMBER_PIECE = 256 * 1024 };

// One member of an archive, for the search order of the archives.
struct MemberOf {
    std::string archive;
    int entry;
};
// The members that setup finds (lower-cased names): the first entry, of the
// first archive in the order setup registers them.
std::map<std::string, MemberOf> firstMembers;

void checkArchive(const std::string& path, bool registeredBySetup)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        report(1, path, 0, "the archive cannot be opened");
        return;
    }
    KRAMHeader h;
    int* offsets = nullptr;
    char* directory = nullptr;
    const char* why = nullptr;
    int loaded = kramLoad(f, h, offsets, directory, &why);
    fclose(f);
    ArchiveInfo registered(path.c_str());
    if (!loaded || !registered.isValid()) {
        report(1, path, 0, "setup does not register this archive: %s", why ? why : "it cannot be read");
        delete[] offsets;
        delete[] directory;
        return;
    }
    bool enciphered = (h.flags & KRAM_ENCIPHERED) != 0;
    static std::vector<char> piece(MEMBER_PIECE);
    for (int i = 0; i < h.fileCount; i++) {
        const char* name = kramEntryName(directory, offsets, i);
        KRAMFileInfo info = registered.getFileInfo(i);
        std::string lookup = lower(name);
        if (registeredBySetup) {
            auto first = firstMembers.find(lookup);
            if (first == firstMembers.end())
                firstMembers[lookup] = {path, i};
            else if (first->second.archive == path)
                report(0, path, 0, "the member %s is listed again (entry %d, first at entry %d): setup reads the first",
                       name, i, first->second.entry);
            else
                report(0, path, 0, "the member %s is shadowed by the one in %s, which setup searches first", name,
                       shownName(first->second.archive).c_str());
        }
        BaseFile member;
        if (!member._openSubFile(path.c_str(), info.offset, info.size)) {
            report(1, path, 0, "the member %s cannot be opened", name);
            continue;
        }
        if (enciphered) member.setCryptKey(cipherKey);
        // Only text members have signs to look for.
        bool lookAtText = enciphered && textName(name);
        TextSigns signs;
        int reached = 0;
        while (reached < info.size) {
            int want = info.size - reached < MEMBER_PIECE ? info.size - reached : (int)MEMBER_PIECE;
            member.read(piece.data(), want, -1);
            int now = member.tell();
            if (now <= reached) break;
            if (lookAtText) signs.add(piece.data(), (size_t)(now - reached));
            reached = now;
        }
        member.close();
        if (reached != info.size) {
            report(1, path, 0, "the member %s reads only %d of its %d bytes", name, reached, info.size);
            continue;
        }
        if (lookAtText && !signs.text())
            report(1, path, 0, "the member %s does not decipher to text with this build's key", name);
    }
    delete[] offsets;
    delete[] directory;
}

void checkArchives(const std::vector<std::string>& tree)
{
    // Setup registers the archives of the CD root (the data root), in the
    // order the pressed CD lists them: by name.
    std::vector<std::string> archives;
    for (const std::string& file : tree) {
        std::string l = lower(file);
        if (l.size() > 5 && l.compare(l.size() - 5, 5, ".kpak") == 0) archives.push_back(file);
    }
    std::stable_sort(archives.begin(), archives.end(), [](const std::string& a, const std::string& b) {
        bool rootA = a.find('\\') == std::string::npos, rootB = b.find('\\') == std::string::npos;
        if (rootA != rootB) return rootA;
        return a < b;
    });
    for (const std::string& file : archives) {
        assertions.clear();
        checkArchive(file, file.find('\\') == std::string::npos);
        flushAssertions(file);
    }
}

// ---- Translations -------------------------------------------------------------------

void checkTranslations(int language)
{
    std::string name = std::string("d\\xlat.") + langToString(language);
    if (!isFile(name)) {
        report(1, name, 0, "the translation file is missing: every translated text shows as \"Untranslated text\"");
        return;
    }
    {
        std::string text;
        readConfigText(name, text);
        checkTextForm(name, text);
        if (text.empty() || text.back() != '\n')
            report(1, name, 0, "the file does not end with a line end, so its last record is lost");
    }
    // The record of a key in the file (CRs dropped, as the translator
    // reads it), for the line of a finding.
    std::string raw;
    readConfigText(name, raw);
    std::string plain;
    for (char c : raw)
        if (c != '\r') plain += c;
    auto recordLine = [&](const char* key) {
        size_t at = plain.find(std::string("\n") + key + "\n-");
        if (at == std::string::npos) return 0;
        int line = 1;
        for (size_t i = 0; i < at; i++) line += plain[i] == '\n';
        return line;  // the '*' line before the key
    };
    Translator translator;
    assertions.clear();
    if (!translator.loadLanguage(language, (std::string("xlat.") + langToString(language)).c_str())) {
        report(1, name, 0, "the translation file cannot be read");
        return;
    }
    flushAssertions(name);
    std::set<std::string> used;
    for (int i = 0; i < cdcheckXlatKeysCount; i++) {
        const XlatKey& k = cdcheckXlatKeys[i];
        if (!used.insert(k.text).second) continue;
        LangTableNode* node = translator.buckets[Translator::keyToHash(k.text)].findNode(k.text);
        if (!node || !node->texts[language]) {
            report(1, name, 0, "no translation of %s (%s)", shown(k.text).c_str(), k.where);
            continue;
        }
        std::string mismatch = xlatConversionMismatch(k.text, node->texts[language]);
        if (!mismatch.empty())
            report(1, name, recordLine(k.text), "the translation of %s formats differently: %s", shown(k.text).c_str(),
                   mismatch.c_str());
    }
    for (const LangTableNode& bucket : translator.buckets)
        for (const LangTableNode* node = bucket.next; node; node = node->next)
            if (node->texts[language] && !used.count(node->key))
                report(0, name, recordLine(node->key), "the entry %s is used by no text of the program",
                       shown(node->key).c_str());
}

// ---- Analysis databases ---------------------------------------------------------------

void checkAnalysis(int language)
{
    std::string name = std::string("d\\analysis.") + langToString(language);
    if (!isFile(name)) {
        report(1, name, 0, "the analysis database is missing: setup shows no analysis in this language");
        return;
    }
    std::string text;
    if (readConfigText(name, text)) checkTextForm(name, text);
    std::vector<AnalysisFinding> found;
    assertions.clear();
    checkAnalysisDatabase(name.c_str(), found);
    assertions.clear();
    for (const AnalysisFinding& f : found) report(f.error, name, f.line, "%s", f.text.c_str());
}

// ---- Layout and loading -----------------------------------------------------------------

char cdFolder[BF_MAX_PATH];

// The CD that the loader looks for is the folder being checked.
char* thisCD(char* dest, int size)
{
    // Takes the place of the search through the drives. The marker is looked for in the current
    // directory, which main has set to the CD folder; without it the loader is told that there is
    // no CD.
    if (!_FileExists(cdKeyFile)) return nullptr;
    copyCut(dest, cdFolder, (size_t)size);
    return dest;
}

// ---- Output -----------------------------------------------------------------------

// The languages of a finding for a message: "" when it holds in every
// checked language (or does not depend on one).
std::string languageText(const std::set<int>& languages, const char* joiner)
{
    std::string out;
    size_t n = 0;
    for (int l : languages) {
        if (n++) out += n == languages.size() ? joiner : ", ";
        out += langToString(l);
    }
    return out;
}

// A text as a JSON string. Bytes of a valid UTF-8 sequence pass as they
// are (names of the Linux file system); any other byte is a letter of
// Windows-1252, the code page of the CD's texts.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else if (c < 0x80)
            out += (char)c;
        else if (size_t length = utf8Sequence(text, i)) {
            out.append(text, i, length);
            i += length - 1;
        } else
            out += cp1252AsUtf8(c);
    }
    return out + "\"";
}

std::string folderArgument;

// The path a packager opens from where cdcheck was started.
std::string displayPath(const std::string& file)
{
    std::string folder = folderArgument;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
#ifdef _WIN32
    const char* separator = "\\";
#else
    const char* separator = "/";
#endif
    if (folder.empty()) return shownName(file);
    if (file.empty()) return folder;
    if (folder.back() == '/' || folder.back() == '\\') separator = "";
    return folder + separator + shownName(file);
}

// Merges findings that are the same in several languages (one finding,
// reported once; in every checked language it needs no language at all),
// and sorts them by file and line.
std::vector<Finding> mergedFindings(const std::vector<int>& checked)
{
    std::vector<Finding> out;
    std::map<std::string, size_t> seen;
    for (const Finding& f : findings) {
        std::string key = std::to_string(f.error) + '\n' + f.file + '\n' + std::to_string(f.line) + '\n' + f.message;
        auto it = seen.find(key);
        if (it == seen.end()) {
            seen[key] = out.size();
            out.push_back(f);
            continue;
        }
        Finding& first = out[it->second];
        if (first.languages.empty() || f.languages.empty())
            first.languages.clear();
        else
            first.languages.insert(f.languages.begin(), f.languages.end());
    }
    for (Finding& f : out)
        if (f.languages.size() == checked.size()) f.languages.clear();
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        std::string fa = lower(a.file), fb = lower(b.file);
        if (fa != fb) return fa < fb;
        if (a.line != b.line) return a.line < b.line;
        return a.order < b.order;
    });
    return out;
}

void printFindings(const std::vector<Finding>& list, bool json)
{
    if (json) printf("[");
    size_t n = 0;
    for (const Finding& f : list) {
        std::string path = displayPath(f.file);
        std::string languages = languageText(f.languages, " and ");
        if (json) {
            printf("%s\n  {\"severity\": \"%s\", \"file\": %s, \"line\": %d, \"language\": %s, \"message\": %s}",
                   n++ ? "," : "", f.error ? "error" : "warning", jsonString(path).c_str(), f.line,
                   languages.empty() ? "null" : jsonString(languageText(f.languages, ",")).c_str(),
                   jsonString(f.message).c_str());
            continue;
        }
        std::string where = f.line > 0 ? path + ":" + std::to_string(f.line) : path;
        printf("%s: %s: %s%s\n", where.c_str(), f.error ? "error" : "warning", f.message.c_str(),
               languages.empty() ? "" : (" (in " + languages + ")").c_str());
    }
    if (json) printf("%s]\n", n ? "\n" : "");
}

std::string counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Returns the exit status for a bad command line, so main can report and leave in one statement.
// With a null problem it prints the usage text alone.
int usage(const char* problem)
{
    if (problem) fprintf(stderr, "cdcheck: %s\n", problem);
    fputs(usageText, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> languages;
    const char* folder = nullptr;
    bool quiet = false, werror = false, json = false;
    for (int a = 1; a < argc; a++) {
        std::string arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            fputs(usageText, stdout);
            return 0;
        }
        if (arg == "--quiet") {
            quiet = true;
            continue;
        }
        if (arg == "--werror") {
            werror = true;
            continue;
        }
        if (arg.compare(0, 9, "--format=") == 0) {
            std::string format = arg.substr(9);
            if (format != "json" && format != "text") return usage(("unknown format: " + format).c_str());
            json = format == "json";
            continue;
        }
        if (arg == "--lang") {
            if (a + 1 >= argc) return usage("--lang needs a language");
            std::string name = argv[++a];
            int language = -1;
            for (int l : {english, german, portuguese})
                if (name == langToString(l)) language = l;
            if (language < 0) return usage(("unknown language: " + name).c_str());
            bool known = false;
            for (int l : languages) known |= l == language;
            if (!known) languages.push_back(language);
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option: " + arg).c_str());
        } else if (folder) {
            return usage("only one CD folder is checked at a time");
        } else {
            folder = argv[a];
        }
    }
    if (!folder) return usage("no CD folder given");
    if (languages.empty()) languages = {english, german, portuguese};

    folderArgument = folder;
    zassertHook = takeAssertion;
    struct stat st;
    // An image is checked as the folder of its files.
    std::string scratch;
    if (stat(folder, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<ImageFinding> cut;
        std::string why;
        if (!imageSupported()) {
            imageToFolder(folder, "", cut, why);
            fprintf(stderr, "cdcheck: %s: %s\n", folder, why.c_str());
            return 2;
        }
        scratch = makeScratchFolder();
        if (scratch.empty() || !imageToFolder(folder, scratch, cut, why)) {
            fprintf(stderr, "cdcheck: %s: the image cannot be read: %s\n", folder,
                    scratch.empty() ? "no folder for its files" : why.c_str());
            removeScratchFolder(scratch);
            return 2;
        }
        for (const ImageFinding& f : cut) reportText(1, f.path, 0, f.message);
        folder = scratch.c_str();
    }
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || _chdir(folder) != 0 ||
        !_getcwd(cdFolder, sizeof cdFolder)) {
        fprintf(stderr, "cdcheck: %s: the CD folder cannot be read\n", folder);
        return 2;
    }

    // Layout of the CD root.
    if (!isFile(cdKeyFile)) report(1, cdKeyFile, 0, "the CD marker is missing: setup does not recognise the CD");
    for (const char* file : {"setup.exe", "avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"})
        if (!isFile(file)) report(1, file, 0, "missing from the CD root");

    // setup.cfg, found by setup's own search from the CD root.
    copyCut(srcDir, ".\\", sizeof srcDir);
    int found = -1;
    for (int i = 0; i < 6 && found < 0; i++) {
        char* path = makeFileSpec(FS_DIR, srcDir, FS_DIR, searchPaths[i], FS_FILE, "setup.cfg", 0);
        convertSlashes(path);
        if (FileExists(path)) found = i;
    }
    bool configured = found == 1;
    if (found < 0)
        report(1, "d\\setup.cfg", 0, "setup.cfg is not on the CD: setup finds no configuration");
    else if (found == 0)
        report(1, "setup.cfg", 0, "setup.cfg lies in the CD root: setup takes the folder above the CD as its data "
                                  "root; it belongs in d\\");
    else if (found > 1)
        report(1, "d\\setup.cfg", 0, "setup.cfg is not on the CD; setup would take the one at %s outside it",
               searchPaths[found]);

    if (configured) {
        findGameCDHook = thisCD;
        assertions.clear();
        aerovaleLoadConfiguration(nullptr, nullptr, 10, 51);
        for (const std::string& a : assertions) report(1, "d\\setup.cfg", 0, "loading reports: %s", a.c_str());
        assertions.clear();
        xlatLanguageConfigHook = setLanguageConfig;
        // The configuration files in the order of their precedence.
        for (const char* file : {"user.cfg", "options.cfg", "dev.cfg", "demo.cfg", "setup.cfg"}) {
            std::string path = std::string("d\\") + file;
            if (isFile(path)) checkConfigFile(path);
        }
        // The language configurations that LanguageSpec names.
        for (int language : languages) {
            std::string path = getConfigString("LanguageSpec", langToString(language));
            if (path.empty()) {
                reportAtKey(1, "LanguageSpec", "LanguageSpec names no configuration for %s", langToString(language));
                continue;
            }
            if (!isFile(path)) {
                report(1, path, 0, "the configuration of %s that LanguageSpec names is missing",
                       langToString(language));
                continue;
            }
            assertions.clear();
            setLanguageConfig(langToString(language));
            flushAssertions(path);
            checkConfigFile(path, language);
        }
        // What setup reads depends on the language: a language file sets
        // what the main configuration leaves open (a readme's name, a list
        // entry). Everything it can reach is resolved in each language in
        // turn; a finding that holds in only some of them says which.
        for (int language : languages) {
            assertions.clear();
            setLanguageConfig(langToString(language));
            assertions.clear();
            checkedLanguage = language;
            for (const KeyLine& k : mainLines) checkReferences(k.file, k.line, k.key, k.text);
            for (const KeyLine& k : languageLines[language]) checkReferences(k.file, k.line, k.key, k.text);
            checkKeywordValues();
            checkInstallation();
            checkedLanguage = -1;
        }
    }

    std::vector<TreeEntry> entries;
    listTree("", entries);
    checkImageNames(entries, !scratch.empty());
    std::vector<std::string> tree;
    for (const TreeEntry& e : entries)
        if (!e.dir) tree.push_back(e.path);
    checkArchives(tree);

    for (int language : languages) {
        if (language != english) checkTranslations(language);
        checkAnalysis(language);
    }

    if (!scratch.empty()) {
        if (_chdir("/") == 0) removeScratchFolder(scratch);
    }
    std::vector<Finding> list = mergedFindings(languages);
    printFindings(list, json);
    size_t errors = 0, warnings = 0;
    for (const Finding& f : list) (f.error ? errors : warnings)++;
    fflush(stdout);
    if (!quiet)
        fprintf(stderr, "cdcheck: %s, %s\n", counted(errors, "error", "errors").c_str(),
                counted(warnings, "warning", "warnings").c_str());
    return errors || (werror && warnings) ? 1 : 0;
}
