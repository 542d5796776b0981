// Path building and taking apart. Paths are Windows paths: backslash
// separators, a drive as a letter and a colon, a network path starting with
// two separators. Every string result lies in one of ten static work
// buffers of 256 characters (of the calling thread) that are handed out in
// turn, so that results can be nested without allocating; callers copy what
// they keep.
//
// Lengths: a built path and a FileSpec path hold at most 255 characters and
// a component at most 259. A path that does not fit is never cut to a
// shorter one (that would name another file): makeFileSpec then returns an
// empty string, and a FileSpec holds an empty path with nothing found.
#pragma once
#include <windows.h>

static const char dirChar = '\\';
static const char dirString[] = "\\";
// Makes a bare name explicitly relative to the current directory.
static const char dirNormal[] = ".\\";

// In-place helpers on a writable NUL-terminated string. Where noted, the
// scan from the end never looks at the first character.
char* flipSlashes(char* s);            // '\' <-> '/'
void convertSlashes(char* s);          // '\' and '/' -> dirChar
char* stripLeadingSlashes(char* s);    // pointer past leading dirChars
char* stripTrailingSlashes(char* s);   // cuts trailing dirChars; first survives
char* stripLeadingDots(char* s);       // pointer past leading dots
char* stripTrailingDots(char* s);      // cuts trailing dots; first survives
char* stripLastExt(char* s);           // cuts at the last dot of the last component
char* stripAllExt(char* s);            // cuts the last component at its first dot

// Component kinds of makeFileSpec; the argument list ends with the kind 0.
enum {
    FS_DRIVE = -1,  // a letter with or without colon, or a network prefix
    FS_DIR = -2,    // one or more directory levels
    FS_FILE = -3,   // a file name, possibly with extension
    FS_EXT = -4     // one extension, with or without its dot
};

// Thrown by makeFileSpec for components in an order that makes no path.
class EX_FILESPEC {};

// makeFileSpec(FS_DIR, base, FS_DIR, "directX", FS_FILE, name, 0):
// pairs of a kind and a component text, ended by 0. The result lies in a
// work buffer; it is empty when the path does not fit (255 characters) or a
// component is longer than 259 characters.
char* makeFileSpec(int kind, ...);

enum { FS_WORK_BUFFERS = 10, FS_WORK_BUFFER_SIZE = 256, FS_COMPONENT_SIZE = 260 };

class FileSpec {
public:
    char path[FS_WORK_BUFFER_SIZE];
    // 0: no search; INVALID_HANDLE_VALUE: the last search found nothing.
    HANDLE findHandle;
    // 1 when path is meaningful (always for a plain path; for a pattern,
    // whether there is a current match). A match whose path does not fit
    // is found with an empty path.
    int found;

    // Each thread has its own ten (a configuration lookup on a worker thread
    // builds paths too).
    static thread_local char workBuffers[FS_WORK_BUFFERS][FS_WORK_BUFFER_SIZE];
    static thread_local int workBuffer;

    explicit FileSpec(const char* text);
    ~FileSpec();
    FileSpec(const FileSpec&) = delete;
    FileSpec& operator=(const FileSpec&) = delete;

    // A plain path, or a pattern holding '*' or '?' whose first match is
    // looked up at once.
    void set(const char* text);
    int findNext();
    int isFound() const { return found; }

    char* get(int whole);
    char* getDrive();
    char* getDir(int index);
    char* getFile(int withExt);
    char* getExt();
    int getTime();
    void stripExt(int all);

    // Advances to the next of the ten buffers, zeroes it and returns it.
    static char* getNextWorkBuffer();

private:
    // The directory part of the current search's matches.
    char matchDir[FS_WORK_BUFFER_SIZE];

    void closeSearch();
    void takeMatch(const char* name);
};
