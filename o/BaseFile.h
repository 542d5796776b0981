// File access for everything the program reads or writes.
//
// A name without a drive is looked up, in this order, as a plain file under
// the hard-disk root, as a member of an archive registered for the hard disk,
// as a plain file under the CD root, and as a member of an archive registered
// for the CD. A member is opened as a read-only view of its byte range inside
// the archive file and then behaves like a plain file. Members of enciphered
// archives are deciphered on reading; a caller may set a key of its own on
// any file (repeating-key XOR, the key position following the file position).
//
// Archives (.kpak): each holds a directory that is read into memory once at
// registration; lookups then never touch the disk. An archive that breaks the
// format (counts, offsets or names outside the file or its directory block,
// negative sizes) is refused at registration.
#pragma once
#include <stdio.h>
#include "o/kpakFormat.h"

class RegEx;
class ArchiveList;

enum { BF_MAX_PATH = 256 };

enum FileMode : int {
    FM_READ = 0,       // "rb": existing file, read only
    FM_READWRITE = 1,  // "r+b"; with the create flag a missing file is made ("w+b")
    FM_CREATE = 2,     // "w+b": created or truncated
};

enum SeekMode : int {
    SM_START = 0,
    SM_CURRENT = 1,
    SM_END = 2,  // on a member view a positive offset goes back from the end
};

// Location codes of FileExists and ResolveFilename.
enum {
    BF_NOT_FOUND = 0,
    BF_FOUND_HD = 1,          // plain file under the hard-disk root
    BF_FOUND_HD_ARCHIVE = 2,  // member of a hard-disk archive
    BF_FOUND_CD = 3,          // plain file under the CD root
    BF_FOUND_CD_ARCHIVE = 4,  // member of a CD archive
    BF_FOUND_ABSOLUTE = 5,    // the name has a drive and was taken unchanged
};

// Thrown (by value) when a file cannot be opened.
class EX_UNABLE_TO_OPEN_FILE {
public:
    EX_UNABLE_TO_OPEN_FILE();
    explicit EX_UNABLE_TO_OPEN_FILE(const char* name);  // null is kept as "(null)"
    const char* getFilename() const { return filename; }
    char filename[BF_MAX_PATH];
};

class BaseFile {
public:
    BaseFile();
    // Opens at once; throws what open throws.
    BaseFile(const char* name, FileMode mode, int create);
    ~BaseFile();
    BaseFile(const BaseFile&) = delete;
    BaseFile& operator=(const BaseFile&) = delete;

    // Locates the name through the roots and archives and opens it; throws
    // EX_UNABLE_TO_OPEN_FILE. Mode and create flag apply to plain files; an
    // archive member is always read only. The object must be closed.
    void open(const char* name, FileMode mode, int create);
    // Opens exactly `path`; 1 when a stream is open.
    int _open(const char* path, FileMode mode, int create);
    // Opens the byte range [start, start + size) of an archive file as a view.
    int _openSubFile(const char* archivePath, int start, int size);

    // A null or empty key switches the cipher off.
    void setCryptKey(const char* key);
    void close();  // the key stays set
    int isOpen() { return stream != nullptr; }

    int tell();
    void seek(int offset, SeekMode origin);
    int size();
    int eof();

    // offset -1: the current position; otherwise an absolute position (inside
    // a member, relative to its first byte). Short reads leave the rest of
    // buf as it was.
    void read(void* buf, int len, int offset = -1);
    void read(char& c, int offset = -1);
    void write(const void* buf, int len, int offset = -1);
    // Appends len bytes of src from start on (0: up to src's end) at this
    // file's position; src's position is restored.
    void copyFrom(BaseFile& src, int start, int len);
    // Reads up to and including a newline; at most len bytes are stored, the
    // rest of a longer line is consumed. Stores no terminator.
    void readLine(char* buf, int len);

    FILE* stream;
    unsigned subfile : 1;
    // The direction of the last transfer (0 none since the last positioning,
    // 1 read, 2 write): a change of direction first re-synchronises the
    // stream, as C streams require.
    unsigned lastOp : 2;
    // The logical position (as tell gives it) while it is known without
    // asking the stream, which costs a system call per ask.
    unsigned positionKnown : 1;
    int position;
    int subFileStart;
    int subFileSize;
    char* cryptKey;
    unsigned cryptKeyLen;

private:
    // The cipher of cryptKey, made with the key, so that its key lay-out
    // serves every read and write of the file.
    KeyXor* cipher;
    void turn(int writing);
    void moved(size_t done, size_t wanted);
    int openMember(const char* name, ArchiveList& list);
};

struct KRAMFileInfo {
    int offset;  // absolute offset of the member's first byte in the archive
    int size;
};

// One registered archive: its header, offset table and directory in memory.
class ArchiveInfo {
public:
    ArchiveInfo();                          // empty and invalid
    explicit ArchiveInfo(const char* path); // reads the archive; invalid on any fault
    ~ArchiveInfo();
    ArchiveInfo(const ArchiveInfo&) = delete;
    ArchiveInfo& operator=(const ArchiveInfo&) = delete;

    void cleanup();
    int isValid() { return offsets != nullptr && directory != nullptr; }
    int isEncrypted() { return isValid() && (header.flags & KRAM_ENCIPHERED) ? 1 : 0; }
    // Name of entry index; null when invalid or index out of range. Points
    // into the directory and lives as long as this object.
    char* getFileName(int index);
    // {0, 0} when invalid or index out of range.
    KRAMFileInfo getFileInfo(int index);
    // First entry with that name (letter case ignored; a leading ".\" loses
    // its dot), -1 when none.
    int findFile(const char* name);
    // First entry from start on whose name the expression matches, -1 when
    // none or start is outside the table.
    int findFile(int start, RegEx* regex);

    ArchiveInfo* next;
    char fileName[BF_MAX_PATH];
    KRAMHeader header;
    int* offsets;
    char* directory;
};

// The archives of one place, searched in the order of registration.
class ArchiveList {
public:
    ArchiveList();
    ~ArchiveList();
    ArchiveList(const ArchiveList&) = delete;
    ArchiveList& operator=(const ArchiveList&) = delete;

    // 1 when read and appended; 0 when the path is registered already
    // (letter case ignored) or the archive cannot be read or is malformed.
    int addFile(const char* path);
    // The path of the first archive that holds name; info gets the member's
    // offset and size and encrypted (when given) the archive's cipher flag.
    // Not found: null, {0, 0}, 0.
    char* findFile(const char* name, KRAMFileInfo& info, int* encrypted);
    // The next member name matching regex at or after the cursor (archive
    // number, entry number), which moves past it; null and (-1, -1) at the end.
    char* findFile(int& archiveIndex, int& entryIndex, RegEx* regex);
    // Forgets every registered archive.
    void clear();

    ArchiveInfo head;  // never valid; head.next begins the chain
};

// A regular expression made from a shell pattern: '*' any run, '?' one
// character, everything else literal and lowered. Not anchored.
class SearchExpr {
public:
    explicit SearchExpr(const char* pattern) { fromShell(pattern); }
    void fromShell(const char* pattern);
    operator char*() { return expr; }
    char expr[256];
};

// One wildcard search over the members of an archive list.
class ArchiveFind {
public:
    ArchiveFind(ArchiveList* list, const char* pattern);
    ~ArchiveFind();
    ArchiveFind(const ArchiveFind&) = delete;
    ArchiveFind& operator=(const ArchiveFind&) = delete;
    int findNext();

    ArchiveList* list;
    int archiveIndex;
    int entryIndex;
    RegEx* regex;
    char* current;
};

// Search roots (at most BF_MAX_PATH - 1 characters) and archive registration.
void SetHDBasePath(const char* path);
void SetCDBasePath(const char* path);
char* GetHDBasePath();
char* GetCDBasePath();
void addHDArchive(const char* path);
void addCDArchive(const char* path);

extern ArchiveList hdArchiveList;
extern ArchiveList cdArchiveList;

// Wildcard search over the registered archives. A handle is null when nothing
// matches; the names point into the archives' directories.
void* archFindFirstHD(const char* pattern);
void* archFindFirstCD(const char* pattern);
char* archFindGetName(void* handle);
int archFindNext(void* handle);
void archFindClose(void* handle);

// The whole file in a new buffer of max(size + extra, 4) bytes (free it with
// delete[]); the extra bytes are not initialised. With mustExist a missing
// file gives null quietly; otherwise a missing file throws.
char* loadFile(const char* name, int mustExist, int* outSize, int extra);
// Writes len bytes at position 0; an existing file is not truncated.
void saveFile(const char* name, const void* data, int len);
int _FileExists(const char* path);
int FileExists(const char* name);
// The path to open (the joined path for plain files, the name itself for
// archive members and absolute names) or null; code gets the location.
char* ResolveFilename(const char* name, int* code);
void KillFile(const char* name);
int isReadOnly(const char* name);
void setReadWrite(const char* path);
