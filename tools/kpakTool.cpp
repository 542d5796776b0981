/*
 * Packs folders into archives, lists archives and unpacks them. kpakMain parses the arguments and
 * hands over to create, list or extract. create collects files through walk, sorts and checks
 * their names, loads all contents and passes them to kramWriteArchive. list and extract both start
 * with openArchive, which fills a Loaded with the header and the member tables. Faults are printed
 * through Tool where they are found, and the exit status travels back as the return value. Both
 * writing commands check names before they write.
 */
#include "tools/kpakTool.h"

#include <algorithm>
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <set>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifdef _WIN32
#include <direct.h>
#endif
#include "o/cipherKey.h"
#include "o/kpakFormat.h"

namespace {

const char usageText[] =
    "usage: kpak create [--cipher] [--keep-case] ARCHIVE FOLDER\n"
    "       kpak list ARCHIVE\n"
    "       kpak extract ARCHIVE FOLDER\n"
    "       kpak --help\n"
    "\n"
    "create   packs every file below FOLDER into ARCHIVE. A file FOLDER/d/x.cfg\n"
    "         becomes the member \\d\\x.cfg, the name under which setup looks it\n"
    "         up; names are lowered (wildcard searches only match lower-case\n"
    "         names) unless --keep-case is given, and written in Windows-1252\n"
    "         (a name without such a spelling is refused). Archives (*.kpak,\n"
    "         and ARCHIVE itself) below FOLDER are not packed. --cipher\n"
    "         enciphers every member with the built-in key.\n"
    "list     prints the members: absolute offset, size and name.\n"
    "extract  writes every member below FOLDER (created when missing).\n"
    "         Member names that would leave FOLDER, Windows device names\n"
    "         (con, nul, com1, ...) and names with characters that Windows\n"
    "         forbids are refused. Names are written as this system spells\n"
    "         them (UTF-8 outside Windows), so the folder packs back the same.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad command line.\n";

// Counts bytes of the whole member name, folders and leading backslash included.
enum { MAX_MEMBER_NAME = 255 };

// Carries the streams through all commands. usage and failed print and return the exit status, so
// a command can leave with one return statement; walk and openArchive drop that value and signal
// failure in their own way.
struct Tool {
    FILE* out;
    FILE* err;

    int usage(const std::string& fault)
    {
        fprintf(err, "kpak: %s\n", fault.c_str());
        fprintf(err, "Try 'kpak --help'.\n");
        return 2;
    }

    int failed(const std::string& what)
    {
        fprintf(err, "kpak: %s\n", what.c_str());
        return 1;
    }
};

// The path joins its parts with slashes below the given folder; the name starts with a backslash
// and leaves that folder out.
struct SourceFile {
    std::string path;  // on disk
    std::string name;  // member name
};

// The cast matters because tolower is undefined for negative values, which bytes from 0x80 up
// become where char is signed. In the C locale only A to Z change, so accented letters keep their
// case.
std::string lowered(const std::string& s)
{
    std::string r = s;
    for (char& c : r) c = (char)tolower((unsigned char)c);
    return r;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that already exists counts as success, so members can share folders. The second
// isDirectory accepts one that appeared between the first test and the failed mkdir.
bool makeDirectory(const std::string& path)
{
    if (isDirectory(path)) return true;
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0 || isDirectory(path);
#else
    return mkdir(path.c_str(), 0777) == 0 || isDirectory(path);
#endif
}

// Creates path and the folders above it that are missing.
bool makeDirectories(const std::string& path)
{
    // Starts at 1 so that a leading slash does not yield an empty path. For "a/b/c" it makes "a",
    // then "a/b"; failures here are ignored because the last call decides the result.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/' || path[i] == '\\') makeDirectory(path.substr(0, i));
    return makeDirectory(path);
}

// Whether two paths name one file (the second need not exist).
bool sameFile(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    // Compares the absolute spellings without regard to case or slash direction, so it works for
    // an archive that does not exist yet.
    char fa[_MAX_PATH], fb[_MAX_PATH];
    if (!_fullpath(fa, a.c_str(), sizeof fa) || !_fullpath(fb, b.c_str(), sizeof fb)) return false;
    for (char* p = fa; *p; p++) if (*p == '/') *p = '\\';
    for (char* p = fb; *p; p++) if (*p == '/') *p = '\\';
    return _stricmp(fa, fb) == 0;
#else
    // Device and inode numbers identify the file, so different spellings and links to it match.
    // When either file is missing the answer is false.
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
#endif
}

bool isArchiveName(const std::string& name)
{
    return name.size() >= 5 && lowered(name.substr(name.size() - 5)) == ".kpak";
}

#ifndef _WIN32
// The Windows-1252 character of a Unicode code point, or 0 when it has none.
// Latin-1 maps to itself; the range 0x80 to 0x9F holds the characters below.
unsigned char windows1252(unsigned long u)
{
    // Entry i belongs to byte 0x80 + i, and 0 marks an undefined byte: 0x2122 at index 25 gives
    // 0x99. The table must stay equal to the one in fromWindows1252, or names change between
    // extracting and packing.
    static const unsigned short high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    // Code points 0x80 to 0x9F fail this test and match no table entry, so they end in 0. Code
    // point 0 also returns 0 and is refused by the caller.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return (unsigned char)u;
    for (int i = 0; i < 32; i++)
        if (high[i] && high[i] == u) return (unsigned char)(0x80 + i);
    return 0;
}

// A file name as this system spells it (UTF-8) turned into the ANSI code
// page that setup compares names in. False for a name that is not UTF-8 or
// holds a character that Windows-1252 cannot write.
bool toWindows1252(const std::string& utf8, std::string& ansi)
{
    ansi.clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        unsigned long u;
        int more;
        if (c < 0x80) { u = c; more = 0; }
        else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; more = 1; }
        else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; more = 2; }
        else if ((c & 0xF8) == 0xF0) { u = c & 0x07; more = 3; }
        else return false;
        // With two bytes in all, a lead byte at index 1 that needs one more gives 1 + 1 >= 2 and
        // is refused before the loop could read past the end.
        if (i + (size_t)more >= utf8.size()) return false;  // cut short
        for (int k = 1; k <= more; k++) {
            unsigned char d = (unsigned char)utf8[i + k];
            if ((d & 0xC0) != 0x80) return false;
            // Each following byte adds six bits. For 0xC3 0xA9, u starts as 3 and becomes (3 << 6)
            // | 0x29 = 0xE9.
            u = (u << 6) | (d & 0x3F);
        }
        static const unsigned long least[4] = {0, 0x80, 0x800, 0x10000};
        // The smallest value that needs each length. The bytes 0xC0 0xAF would decode to 0x2F, a
        // slash, but 0x2F is below 0x80 and so they are refused.
        if (u < least[more]) return false;  // an overlong form
        unsigned char a = windows1252(u);
        if (!a) return false;
        ansi += (char)a;
        i += (size_t)more + 1;
    }
    return true;
}

// A member name's level (Windows-1252) as this system spells file names
// (UTF-8), so that extracting and packing again gives the same member.
// False for a byte that Windows-1252 leaves undefined.
bool fromWindows1252(const std::string& ansi, std::string& utf8)
{
    static const unsigned short high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    utf8.clear();
    for (unsigned char c : ansi) {
        unsigned long u = c;
        // Only this range differs from Latin-1. Byte 0x80 becomes 0x20AC, which the last branch
        // below writes as 0xE2 0x82 0xAC; table values fit in 16 bits, so three bytes are enough.
        if (c >= 0x80 && c < 0xA0) {
            u = high[c - 0x80];
            if (!u) return false;
        }
        if (u < 0x80) {
            utf8 += (char)u;
        } else if (u < 0x800) {
            utf8 += (char)(0xC0 | (u >> 6));
            utf8 += (char)(0x80 | (u & 0x3F));
        } else {
            utf8 += (char)(0xE0 | (u >> 12));
            utf8 += (char)(0x80 | ((u >> 6) & 0x3F));
            utf8 += (char)(0x80 | (u & 0x3F));
        }
    }
    return true;
}
#endif

// Collects the regular files below dir, leaving out the archive being
// written and every other archive (an archive is never a member).
bool walk(Tool& t, const std::string& dir, const std::string& prefix, std::vector<SourceFile>& files,
          const std::string& archive)
{
    DIR* d = opendir(dir.c_str());
    if (!d) {
        t.failed("cannot read folder " + dir + ": " + strerror(errno));
        return false;
    }
    // The names are gathered and the folder closed before any recursion, so only one folder is
    // open at a time, however deep the tree.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& n : names) {
        std::string path = dir + "/" + n;
#ifdef _WIN32
        std::string name = prefix + "\\" + n;
#else
        std::string ansi;
        // Comes before the file is examined, so a name without a spelling stops the walk even for
        // an entry that would be skipped below.
        if (!toWindows1252(n, ansi)) {
            t.failed("file name has no Windows-1252 spelling: " + path);
            return false;
        }
        // The prefix is empty at the top, so a file x.cfg in folder d becomes "\d\x.cfg". The
        // prefix is already converted; only the new level needs it.
        std::string name = prefix + "\\" + ansi;
#endif
        struct stat st;
        // stat follows symbolic links, so a link to a file is packed with that file's contents,
        // and a link that leads nowhere ends the walk.
        if (stat(path.c_str(), &st) != 0) {
            t.failed("cannot examine " + path + ": " + strerror(errno));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            // The inner call has already reported its fault, so nothing is printed again.
            if (!walk(t, path, name, files, archive)) return false;
        } else if (S_ISREG(st.st_mode)) {
            // sameFile finds an older copy of the output archive under any extension;
            // isArchiveName catches the other archives by name alone.
            if (sameFile(path, archive) || isArchiveName(n)) {
                fprintf(t.err, "kpak: skipping %s (an archive)\n", path.c_str());
                continue;
            }
            files.push_back({path, name});
        } else {
            fprintf(t.err, "kpak: skipping %s (not a regular file)\n", path.c_str());
        }
    }
    return true;
}

// Replaces what data held. On false it may hold the part read before the error.
bool readWhole(const std::string& path, std::vector<unsigned char>& data)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// All names are checked and all contents held in memory before the archive is opened for writing,
// so a fault found up to then leaves an existing archive untouched.
int create(Tool& t, const std::string& archive, const std::string& folder, bool cipher, bool keepCase)
{
    if (!isDirectory(folder)) return t.failed("not a folder: " + folder);
    std::vector<SourceFile> files;
    if (!walk(t, folder, "", files, archive)) return 1;

    // Lowering must come before sorting, because the order has to be that of the stored names:
    // "\B" sorts before "\a", but "\b" after it.
    if (!keepCase)
        for (SourceFile& s : files) s.name = lowered(s.name);
    // Members in the order of their names, whatever order the folder lists.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    std::set<std::string> seen;
    // Both vectors get their full size at once. members points into contents and files, so none of
    // these may be resized or reordered until the archive is written.
    std::vector<std::vector<unsigned char>> contents(files.size());
    std::vector<KRAMMember> members(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].name.size() > MAX_MEMBER_NAME)
            return t.failed("member name longer than 255 characters: " + files[i].name);
        // The set holds lowered names even with --keep-case, so "\A.cfg" and "\a.cfg" clash there
        // too.
        if (!seen.insert(lowered(files[i].name)).second)
            return t.failed("two files give the member name " + files[i].name +
                            " (names are compared ignoring case)");
        if (!readWhole(files[i].path, contents[i]))
            return t.failed("cannot read " + files[i].path + ": " + strerror(errno));
        // The member size is stored as an int, and 0x7FFFFFFF is the largest value a 32-bit one
        // holds; the cast below relies on this test.
        if (contents[i].size() > 0x7FFFFFFF) return t.failed("file too large: " + files[i].path);
        members[i].name = files[i].name.c_str();
        members[i].data = contents[i].empty() ? nullptr : contents[i].data();
        members[i].size = (int)contents[i].size();
    }

    FILE* f = fopen(archive.c_str(), "wb");
    if (!f) return t.failed("cannot create " + archive + ": " + strerror(errno));
    const char* why = nullptr;
    int ok = kramWriteArchive(f, members.data(), (int)members.size(), cipher ? cipherKey : nullptr, &why);
    // Closing can fail while flushing buffered data. In that case why may still be null, and the
    // message falls back to "write failed".
    if (fclose(f) != 0) ok = 0;
    if (!ok) {
        // The file is removed after it is closed, so that no half-written archive stays behind.
        remove(archive.c_str());
        return t.failed("cannot write " + archive + ": " + (why ? why : "write failed"));
    }
    fprintf(t.out, "%s: %d members%s\n", archive.c_str(), (int)members.size(),
            cipher ? ", enciphered" : "");
    return 0;
}

// Owns the two tables that kramLoad fills in and frees them on every way out of a command. The
// null starting values make the destructor harmless when nothing was loaded. Pass it by reference:
// a copy would free the same arrays again.
struct Loaded {
    KRAMHeader h;
    int* offsets = nullptr;
    char* directory = nullptr;
    ~Loaded()
    {
        delete[] offsets;
        delete[] directory;
    }
};

// Returns the open file, which the caller must close, with the tables in a. A null result means
// the fault has been reported and the file is closed.
FILE* openArchive(Tool& t, const std::string& archive, Loaded& a)
{
    FILE* f = fopen(archive.c_str(), "rb");
    if (!f) {
        t.failed("cannot open " + archive + ": " + strerror(errno));
        return nullptr;
    }
    const char* why = nullptr;
    if (!kramLoad(f, a.h, a.offsets, a.directory, &why)) {
        fclose(f);
        t.failed(archive + ": malformed archive: " + (why ? why : "unreadable"));
        return nullptr;
    }
    return f;
}

int list(Tool& t, const std::string& archive)
{
    Loaded a;
    FILE* f = openArchive(t, archive, a);
    if (!f) return 1;
    // The listing needs only the loaded tables, so the file can be closed first.
    fclose(f);
    fprintf(t.out, "%s: %d members, %s\n", archive.c_str(), a.h.fileCount,
            (a.h.flags & KRAM_ENCIPHERED) ? "enciphered" : "not enciphered");
    // Entry offsets count from the start of the data area: with dataOffset 100, an entry offset of
    // 300 is printed as 400.
    for (int i = 0; i < a.h.fileCount; i++)
        fprintf(t.out, "%10d %10d  %s\n", a.h.dataOffset + kramEntryOffset(a.directory, a.offsets, i),
                kramEntrySize(a.directory, a.offsets, i), kramEntryName(a.directory, a.offsets, i));
    return 0;
}

// The folder levels of a member name below the extraction folder; false
// for a name that would leave it (drive, "..", empty levels).
bool safeLevels(const char* name, std::vector<std::string>& levels)
{
    levels.clear();
    const char* p = name;
    // Drops an optional ".\" or "\" at the start, so "\d\x.cfg", ".\d\x.cfg" and "d\x.cfg" give
    // the same levels. A second leading backslash remains and fails as an empty level.
    if (p[0] == '.' && p[1] == '\\') p++;
    if (*p == '\\') p++;
    std::string level;
    for (;; p++) {
        // The end of the name closes a level just as a separator does, so an empty name or one
        // ending in a backslash is refused. A slash counts as a separator too, or "a/../b" would
        // pass as one level.
        if (*p == '\\' || *p == '/' || *p == 0) {
            if (level.empty() || level == "." || level == "..") return false;
            levels.push_back(level);
            level.clear();
            if (!*p) return true;
        } else {
            unsigned char c = (unsigned char)*p;
            // Refusing the colon keeps out drive names such as "C:x".
            if (c == ':' || c < 0x20) return false;
            level += (char)c;
        }
    }
}

// Why Windows cannot hold a file or folder of this name (null when it
// can): device names (with or without an extension) and characters that
// Windows forbids in names, or drops from their end.
const char* windowsRefuses(const std::string& level)
{
    // The test for control characters comes first because strchr would also find a zero byte, at
    // the end of its string.
    for (unsigned char c : level)
        if (c < 0x20 || strchr("<>:\"/\\|?*", c)) return "holds a character that Windows forbids in names";
    // Needs a level that is not empty, since back() is undefined otherwise; safeLevels lets no
    // empty level through.
    char last = level.back();
    if (last == '.' || last == ' ') return "ends in a dot or a blank, which Windows drops";
    // Cuts at the first dot, then strips blanks: "NUL.tar.gz" gives "nul" and "con .cfg" gives
    // "con". Without a dot the whole level is taken.
    std::string base = lowered(level.substr(0, level.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const devices[] = {"con", "prn", "aux", "nul"};
    for (const char* d : devices)
        if (base == d) return "is a Windows device name";
    // COM0 to COM9 and LPT0 to LPT9, and with a superscript digit one, two
    // or three (Windows-1252 0xB9, 0xB2, 0xB3).
    unsigned char digit = base.size() == 4 ? (unsigned char)base[3] : 0;
    // The length must be exactly four, so "com1.cfg" is refused while "com10" and "com" pass.
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)
        && ((digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3))
        return "is a Windows device name";
    return nullptr;
}

// Works in two passes over the members: the first turns names into checked folder levels and marks
// repeats, the second creates folders and writes files. A fault in the second pass stops the work
// and leaves the files written so far.
int extract(Tool& t, const std::string& archive, const std::string& folder)
{
    Loaded a;
    FILE* f = openArchive(t, archive, a);
    if (!f) return 1;
    // One flag in the header covers the archive, so either all members are deciphered or none.
    bool enciphered = (a.h.flags & KRAM_ENCIPHERED) != 0;
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> paths(a.h.fileCount);
    std::vector<bool> shadowed(a.h.fileCount, false);
    std::set<std::string> seen;
    for (int i = 0; i < a.h.fileCount; i++) {
        const char* name = kramEntryName(a.directory, a.offsets, i);
        if (!safeLevels(name, paths[i])) {
            fclose(f);
            return t.failed(archive + ": member name leaves the folder: " + name);
        }
        for (std::string& l : paths[i]) {
            if (const char* why = windowsRefuses(l)) {
                fclose(f);
                return t.failed(archive + ": member name " + name + " " + why + " (" + l + ")");
            }
#ifndef _WIN32
            std::string spelled;
            if (!fromWindows1252(l, spelled)) {
                fclose(f);
                return t.failed(archive + ": member name " + name + " holds a byte that Windows-1252 does not define");
            }
            // Replaces the level inside paths, since l is a reference. It must follow
            // windowsRefuses, which looks for single Windows-1252 bytes such as 0xB9 that UTF-8
            // spells differently.
            l = spelled;
#endif
        }
        // Joins the lowered levels, so "\D\x.cfg" and "d/X.cfg" both give "d\x.cfg\" and count as
        // equal. No level can contain a backslash, so different level lists cannot give the same
        // key.
        std::string key;
        for (const std::string& l : paths[i]) key += lowered(l) + "\\";
        // Only the first of equal names is ever found by setup.
        shadowed[i] = !seen.insert(key).second;
    }
    // The first step that touches the disk, reached only when every member name has passed.
    if (!makeDirectories(folder)) {
        fclose(f);
        return t.failed("cannot create folder " + folder + ": " + strerror(errno));
    }
    int written = 0;
    for (int i = 0; i < a.h.fileCount; i++) {
        const char* name = kramEntryName(a.directory, a.offsets, i);
        if (shadowed[i]) {
            fprintf(t.err, "kpak: skipping %s (an earlier member has the same name)\n", name);
            continue;
        }
        std::string path = folder;
        // Stops before the last level, which is the file itself. For folder "out" and "\d\x.cfg"
        // it creates "out/d", and the file becomes "out/d/x.cfg".
        for (size_t l = 0; l + 1 < paths[i].size(); l++) {
            path += "/" + paths[i][l];
            if (!makeDirectory(path)) {
                fclose(f);
                return t.failed("cannot create folder " + path + ": " + strerror(errno));
            }
        }
        path += "/" + paths[i].back();
        int size = kramEntrySize(a.directory, a.offsets, i);
        long start = (long)a.h.dataOffset + kramEntryOffset(a.directory, a.offsets, i);
        std::vector<unsigned char> data((size_t)size);
        // Seeks for each member, since skipped members leave gaps and nothing here relies on the
        // data lying in table order. A short read counts as a failure.
        if (fseek(f, start, SEEK_SET) != 0 || (!data.empty() && fread(data.data(), 1, data.size(), f) != data.size())) {
            fclose(f);
            return t.failed(archive + ": cannot read member " + name);
        }
        if (enciphered) kramXor(data.data(), data.size(), 0, cipherKey, cipherKeyLength);
        FILE* o = fopen(path.c_str(), "wb");
        // An empty member writes nothing (fwrite must not be given a null buffer).
        bool ok = o && (data.empty() || fwrite(data.data(), 1, data.size(), o) == data.size());
        // An opened file is closed even after a failed write, and a failure to close makes the
        // member fail.
        if (o && fclose(o) != 0) ok = false;
        if (!ok) {
            fclose(f);
            return t.failed("cannot write " + path + ": " + strerror(errno));
        }
        // Leaves out the skipped repeats, so the final count can be lower than the one list
        // prints.
        written++;
    }
    fclose(f);
    fprintf(t.out, "%s: %d members extracted to %s\n", archive.c_str(), written, folder.c_str());
    return 0;
}

}  // namespace

int kpakMain(int argc, char** argv, FILE* out, FILE* err)
{
    Tool t{out, err};
    // Leaves out the program name. With argc 0 both ends of the range are argv, which gives an
    // empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (args.empty()) return t.usage("no command given");
    // Help is looked for among all arguments before anything else is judged, so it wins even after
    // a wrong command or option.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            fputs(usageText, out);
            return 0;
        }
    std::string command = args[0];
    bool cipher = false, keepCase = false;
    std::vector<std::string> operands;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        // Options may stand before, between or after the operands, but only create knows any:
        // "list --cipher" falls through to the unknown option message. A lone "-" is taken as an
        // operand.
        if (command == "create" && a == "--cipher")
            cipher = true;
        else if (command == "create" && a == "--keep-case")
            keepCase = true;
        else if (a.size() > 1 && a[0] == '-')
            return t.usage("unknown option " + a + " for " + command);
        else if (a.empty())
            return t.usage("empty argument");
        else
            operands.push_back(a);
    }
    if (command == "create") {
        if (operands.size() != 2) return t.usage("create needs ARCHIVE and FOLDER");
        return create(t, operands[0], operands[1], cipher, keepCase);
    }
    if (command == "list") {
        if (operands.size() != 1) return t.usage("list needs ARCHIVE");
        return list(t, operands[0]);
    }
    if (command == "extract") {
        if (operands.size() != 2) return t.usage("extract needs ARCHIVE and FOLDER");
        return extract(t, operands[0], operands[1]);
    }
    // Reached only when the arguments themselves were in order; an unknown option or empty
    // argument after an unknown command is reported first.
    return t.usage("unknown command " + command);
}
