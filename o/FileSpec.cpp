#include "o/FileSpec.h"

#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include "o/staticString.h"
#include "o/zassert.h"

thread_local char FileSpec::workBuffers[FS_WORK_BUFFERS][FS_WORK_BUFFER_SIZE];
thread_local int FileSpec::workBuffer = 0;

// Appends src to the string in a buffer of `size` bytes, cutting what does
// not fit (at most size - 1 characters stay, always terminated). 0 when
// something was cut.
static int appendCut(char* dst, const char* src, size_t size)
{
    size_t len = strnlen(dst, size - 1);
    dst[len] = 0;
    while (*src && len + 1 < size) dst[len++] = *src++;
    dst[len] = 0;
    return *src == 0;
}

static int endsWith(const char* s, char c)
{
    size_t len = strlen(s);
    return len > 0 && s[len - 1] == c;
}

// ---------------------------------------------------------------------------
// In-place helpers

char* flipSlashes(char* s)
{
    if (!s) return s;
    for (char* p = s; *p; p++) {
        if (*p == '\\') *p = '/';
        else if (*p == '/') *p = '\\';
    }
    return s;
}

void convertSlashes(char* s)
{
    if (!s) return;
    for (char* p = s; *p; p++)
        if (*p == '\\' || *p == '/') *p = dirChar;
}

char* stripLeadingSlashes(char* s)
{
    if (!s) return s;
    while (*s == dirChar) s++;
    return s;
}

char* stripTrailingSlashes(char* s)
{
    if (!s) return s;
    size_t len = strlen(s);
    while (len > 1 && s[len - 1] == dirChar) s[--len] = 0;
    return s;
}

char* stripLeadingDots(char* s)
{
    if (!s) return s;
    while (*s == '.') s++;
    return s;
}

char* stripTrailingDots(char* s)
{
    if (!s) return s;
    size_t len = strlen(s);
    while (len > 1 && s[len - 1] == '.') s[--len] = 0;
    return s;
}

char* stripLastExt(char* s)
{
    if (!s) return s;
    for (size_t i = strlen(s); i-- > 1;) {
        if (s[i] == dirChar || s[i] == ':') break;
        if (s[i] == '.') { s[i] = 0; break; }
    }
    return s;
}

char* stripAllExt(char* s)
{
    if (!s) return s;
    for (size_t i = strlen(s); i-- > 1;) {
        if (s[i] == dirChar || s[i] == ':') break;
        if (s[i] == '.') s[i] = 0;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Path builder

char* makeFileSpec(int kind, ...)
{
    char* result = FileSpec::getNextWorkBuffer();
    const size_t size = FS_WORK_BUFFER_SIZE;
    char component[FS_COMPONENT_SIZE];
    int previous = 0;
    int dirSeen = 0;
    int bad = 0;
    int fits = 1;

    va_list ap;
    va_start(ap, kind);
    while (kind != 0) {
        const char* text = va_arg(ap, const char*);
        if (!text) text = "";
        if (strlen(text) >= sizeof component) fits = 0;
        copyCut(component, text, sizeof component);
        convertSlashes(component);
        char* c = component;

        if (kind == FS_DRIVE) {
            if (previous != 0) { bad = 1; break; }
            stripTrailingSlashes(c);
            fits &= appendCut(result, c, size);
            if (*c && c[0] != dirChar && !endsWith(c, ':')) fits &= appendCut(result, ":", size);
        } else if (kind == FS_DIR) {
            if (previous == FS_FILE || previous == FS_EXT) { bad = 1; break; }
            if (dirSeen) c = stripLeadingSlashes(c);
            dirSeen = 1;
            stripTrailingSlashes(c);
            if (previous == 0) {
                if (!strchr(c, dirChar) && !strchr(c, ':')) fits &= appendCut(result, dirNormal, size);
            } else if (*result && !endsWith(result, dirChar) && c[0] != dirChar) {
                fits &= appendCut(result, dirString, size);
            }
            fits &= appendCut(result, c, size);
            if (!endsWith(result, dirChar)) fits &= appendCut(result, dirString, size);
        } else if (kind == FS_FILE) {
            if (previous == FS_FILE || previous == FS_EXT) { bad = 1; break; }
            c = stripLeadingSlashes(c);
            stripTrailingSlashes(c);
            if (previous == 0) {
                if (!strchr(c, dirChar)) fits &= appendCut(result, dirNormal, size);
            } else if (!endsWith(result, dirChar)) {
                fits &= appendCut(result, dirString, size);
            }
            fits &= appendCut(result, c, size);
        } else if (kind == FS_EXT) {
            if (previous != FS_FILE && previous != FS_EXT) { bad = 1; break; }
            c = stripLeadingDots(c);
            stripTrailingDots(c);
            if (!endsWith(result, '.')) fits &= appendCut(result, ".", size);
            fits &= appendCut(result, c, size);
        } else {
            bad = 1;
            break;
        }
        previous = kind;
        kind = va_arg(ap, int);
    }
    va_end(ap);
    if (bad) throw EX_FILESPEC();
    // A path that does not fit would name another file: the result is then
    // empty, which every caller takes as "no path".
    if (!fits) result[0] = 0;
    return result;
}

// ---------------------------------------------------------------------------
// FileSpec

char* FileSpec::getNextWorkBuffer()
{
    workBuffer = (workBuffer + 1) % FS_WORK_BUFFERS;
    memset(workBuffers[workBuffer], 0, FS_WORK_BUFFER_SIZE);
    return workBuffers[workBuffer];
}

FileSpec::FileSpec(const char* text) : findHandle(0), found(0)
{
    path[0] = 0;
    matchDir[0] = 0;
    set(text);
}

FileSpec::~FileSpec()
{
    closeSearch();
}

void FileSpec::closeSearch()
{
    if (findHandle != 0 && findHandle != INVALID_HANDLE_VALUE) FindClose(findHandle);
    findHandle = 0;
}

// Puts a match's name into path in place of what follows the last
// separator (the pattern's name part, or the previous match). A match whose
// path does not fit is found but holds no path, so that the caller sees it
// instead of a shorter name; the search keeps its directory for the next.
void FileSpec::takeMatch(const char* name)
{
    if (!path[0]) copyCut(path, matchDir, sizeof path);
    char* sep = strrchr(path, dirChar);
    if (sep) sep[1] = 0;
    else path[0] = 0;
    copyCut(matchDir, path, sizeof matchDir);
    if (!appendCut(path, name, sizeof path)) path[0] = 0;
}

void FileSpec::set(const char* text)
{
    ZASSERT(text != NULL);
    if (!text) text = "";

    // A bare name is made explicitly relative. A text that starts with a
    // forward slash is rooted like one starting with a backslash.
    path[0] = 0;
    if (!strpbrk(text, "\\:") && text[0] != '/') copyCut(path, dirNormal, sizeof path);
    int fits = appendCut(path, text, sizeof path);
    convertSlashes(path);
    found = 1;

    closeSearch();

    // A path cut to fit would name another file: the FileSpec then holds no
    // path and reports nothing found.
    if (!fits) {
        path[0] = 0;
        found = 0;
        return;
    }

    if (strpbrk(text, "*?")) {
        // The pattern goes to the system as given, with its separators made
        // uniform so that the matches' paths can be taken apart.
        copyCut(path, text, sizeof path);
        convertSlashes(path);
        found = 0;
        // A pattern cut to fit would search for something else: it matches
        // nothing.
        if (strlen(text) >= sizeof path) {
            path[0] = 0;
            findHandle = INVALID_HANDLE_VALUE;
            return;
        }
        WIN32_FIND_DATAA data;
        findHandle = FindFirstFileA(path, &data);
        if (findHandle == INVALID_HANDLE_VALUE) {
            path[0] = 0;
            return;
        }
        found = 1;
        data.cFileName[sizeof data.cFileName - 1] = 0;
        takeMatch(data.cFileName);
    }
}

int FileSpec::findNext()
{
    if (findHandle == 0 || findHandle == INVALID_HANDLE_VALUE) {
        found = 0;
        return found;
    }
    if (found) {
        WIN32_FIND_DATAA data;
        found = FindNextFileA(findHandle, &data) ? 1 : 0;
        if (found) {
            data.cFileName[sizeof data.cFileName - 1] = 0;
            takeMatch(data.cFileName);
        }
    }
    return found;
}

char* FileSpec::get(int whole)
{
    char* result = getNextWorkBuffer();
    // whole = 0 drops the ".\" that set puts before a bare name; any other
    // path is copied whole.
    size_t skip = (!whole && strncmp(path, dirNormal, 2) == 0) ? 2 : 0;
    copyCut(result, path + skip, FS_WORK_BUFFER_SIZE);
    return result;
}

char* FileSpec::getDrive()
{
    char* result = getNextWorkBuffer();
    copyCut(result, path, FS_WORK_BUFFER_SIZE);
    if (result[0] == dirChar && result[1] == dirChar) {
        char* sep = strchr(result + 2, dirChar);
        if (sep) *sep = 0;
    } else {
        char* colon = strchr(result, ':');
        if (colon) colon[1] = 0;
        else result[0] = 0;
    }
    return result;
}

// The next separator at or after pos. When dots lie just before it (at or
// after pos), the search result starts at the first of them, so that the
// "." of ".\" and the ".." of "..\" are directory levels of their own.
// *sepAt receives the separator itself.
static const char* findSeparator(const char* pos, const char** sepAt)
{
    const char* sep = strchr(pos, dirChar);
    *sepAt = sep;
    if (!sep) return NULL;
    const char* start = sep;
    while (start > pos && start[-1] == '.') start--;
    return start;
}

char* FileSpec::getDir(int index)
{
    char* result = getNextWorkBuffer();
    const char* p = path;
    if (p[0] == dirChar && p[1] == dirChar) p += 2;

    const char* sep;
    if (index < 0) {
        const char* start = findSeparator(p, &sep);
        // A path without any separator has no directory part.
        if (!start) return result;
        const char* last = strrchr(path, dirChar);
        size_t n = (size_t)(last - start) + 1;
        if (n > FS_WORK_BUFFER_SIZE - 1) n = FS_WORK_BUFFER_SIZE - 1;
        memcpy(result, start, n);
        result[n] = 0;
        return result;
    }

    const char* pos = p;
    for (int level = 0; level <= index; level++) {
        const char* start = findSeparator(pos, &sep);
        if (!start || !strchr(sep + 1, dirChar)) {
            result[0] = 0;
            if (start && level == 0 && index == 0) copyCut(result, dirString, FS_WORK_BUFFER_SIZE);
            return result;
        }
        const char* end = strchr(start + 1, dirChar);
        size_t n = (size_t)(end - start);
        if (n > FS_WORK_BUFFER_SIZE - 2) n = FS_WORK_BUFFER_SIZE - 2;
        memcpy(result, start, n);
        result[n] = 0;
        // Go on just after this level's start: after its separator, or at
        // the separator that follows a dot level.
        pos = start == sep ? sep + 1 : sep;
    }
    if (!endsWith(result, dirChar)) appendCut(result, dirString, FS_WORK_BUFFER_SIZE);
    return result;
}

char* FileSpec::getFile(int withExt)
{
    char* result = getNextWorkBuffer();
    const char* name = path;
    for (size_t i = strlen(path); i-- > 0;) {
        if (path[i] == dirChar || path[i] == ':') { name = path + i + 1; break; }
    }
    // A path without separator (a pattern's match in the current directory)
    // is a file name as a whole.
    copyCut(result, name, FS_WORK_BUFFER_SIZE);
    if (!withExt) stripLastExt(result);
    return result;
}

char* FileSpec::getExt()
{
    char* result = getNextWorkBuffer();
    for (size_t i = strlen(path); i-- > 0;) {
        if (path[i] == dirChar || path[i] == ':') break;
        if (path[i] == '.') { copyCut(result, path + i, FS_WORK_BUFFER_SIZE); break; }
    }
    return result;
}

int FileSpec::getTime()
{
    struct _stat st;
    if (_stat(path, &st) != 0) return 0;
    return (int)st.st_mtime;
}

void FileSpec::stripExt(int all)
{
    if (all) stripAllExt(path);
    else stripLastExt(path);
}
