/*
 * Opens, reads, writes and finds files that lie on disk or as members inside archives. A relative
 * name is tried in a fixed order, both when opening and when testing existence: hard-disk root,
 * hard-disk archives, CD root, CD archives. The roots and the two archive lists are shared by the
 * whole program and must be set before the first relative lookup that needs them. An open member
 * goes through the same calls as a plain file, with positions counted from its own start. When a
 * key is set, reads and writes pass through a cipher driven by that position.
 */
#include "o/BaseFile.h"

#include <ctype.h>
#include <new>
#include <string.h>
#include <sys/stat.h>
#include <io.h>
#include "o/FileSpec.h"
#include "o/cipherKey.h"
#include "o/regexp.h"
#include "o/staticString.h"
#include "o/zassert.h"

// Joined to a name at each lookup, so a new root affects later lookups only; a file already open
// keeps its stream.
static char HDBasePath[BF_MAX_PATH];
static char CDBasePath[BF_MAX_PATH];
ArchiveList hdArchiveList;
ArchiveList cdArchiveList;

// Indexed by FileMode in _open, so the order must match that enumeration. "r+b" needs an existing
// file and keeps its bytes; "w+b" creates or empties it.
static const char* const modeToString[] = {"rb", "r+b", "w+b"};

// What the stream did last. OP_NONE means nothing since opening or the last positioning call, so
// either direction may follow directly.
enum { OP_NONE = 0, OP_READ = 1, OP_WRITE = 2 };
enum { CHUNK = 4096 };

// A name is absolute when it has a drive part: a drive letter and colon, or
// two leading separators.
static int isAbsolute(const char* name)
{
    char head[BF_MAX_PATH];
    // The drive part stands at the front, so cutting a long name does not change the answer.
    copyCut(head, name, sizeof head);
    // Wildcards play no part in the drive; without them FileSpec takes the
    // text as a plain path instead of starting a directory search.
    for (char* p = head; *p; p++)
        if (*p == '*' || *p == '?') *p = '_';
    FileSpec spec(head);
    return spec.getDrive()[0] != 0;
}

// The name under a root (in a path work buffer); null when the joined path
// could not be a path at all.
static char* joinRoot(const char* root, const char* name)
{
    // A null result travels on as "not there": _open and _FileExists answer 0 for it, and KillFile
    // tests for it.
    if (strlen(root) + strlen(name) + 3 > BF_MAX_PATH - 1) return nullptr;
    return makeFileSpec(FS_DIR, root, FS_FILE, name, 0);
}

// ---------------------------------------------------------------- roots

void SetHDBasePath(const char* path)
{
    ZASSERT(path && strlen(path) < BF_MAX_PATH);
    copyCut(HDBasePath, path, sizeof HDBasePath);
}

void SetCDBasePath(const char* path)
{
    ZASSERT(path && strlen(path) < BF_MAX_PATH);
    copyCut(CDBasePath, path, sizeof CDBasePath);
}

// Returns the live buffer, not a copy: the text a caller holds changes with the next
// SetHDBasePath.
char* GetHDBasePath() { return HDBasePath; }
char* GetCDBasePath() { return CDBasePath; }

void addHDArchive(const char* path) { hdArchiveList.addFile(path); }
void addCDArchive(const char* path) { cdArchiveList.addFile(path); }

// ---------------------------------------------------------------- exception

EX_UNABLE_TO_OPEN_FILE::EX_UNABLE_TO_OPEN_FILE()
{
    filename[0] = 0;
}

EX_UNABLE_TO_OPEN_FILE::EX_UNABLE_TO_OPEN_FILE(const char* name)
{
    copyCut(filename, name ? name : "(null)", sizeof filename);
}

// ---------------------------------------------------------------- BaseFile

BaseFile::BaseFile()
    : stream(nullptr), subfile(0), lastOp(OP_NONE), positionKnown(0), position(0), subFileStart(0),
      subFileSize(0),
      cryptKey(nullptr), cryptKeyLen(0), cipher(nullptr)
{
}

// The delegated constructor has finished before open runs, so if open throws, the destructor still
// runs and frees what was acquired.
BaseFile::BaseFile(const char* name, FileMode mode, int create) : BaseFile()
{
    open(name, mode, create);
}

BaseFile::~BaseFile()
{
    close();
    delete cipher;
    delete[] cryptKey;
}

[[noreturn]] static void cannotOpen(const char* name)
{
    printf("unable to open: %s\n", name ? name : "(null)");
    throw EX_UNABLE_TO_OPEN_FILE(name);
}

// Returns 0 only when no archive in the list has the name. A listed member whose archive cannot be
// opened throws, so open does not go on to a later place.
int BaseFile::openMember(const char* name, ArchiveList& list)
{
    KRAMFileInfo info;
    int encrypted = 0;
    char* archive = list.findFile(name, info, &encrypted);
    if (!archive) return 0;
    if (!_openSubFile(archive, info.offset, info.size)) throw EX_UNABLE_TO_OPEN_FILE(archive);
    if (encrypted) setCryptKey(cipherKey);
    return 1;
}

// Ends with an open stream or an exception. With FM_READWRITE and create, the first attempt may
// already create the file under the hard-disk root, so the later places count only when that
// fails. A member is opened for reading whatever the mode.
void BaseFile::open(const char* name, FileMode mode, int create)
{
    ZASSERT(!stream);
    if (!name) cannotOpen(name);
    if (!isAbsolute(name)) {
        if (_open(joinRoot(HDBasePath, name), mode, create)) return;
        if (openMember(name, hdArchiveList)) return;
        if (_open(joinRoot(CDBasePath, name), mode, create)) return;
        if (openMember(name, cdArchiveList)) return;
        cannotOpen(name);
    }
    if (_open(name, mode, create)) return;
    if (mode == FM_READ) {
        // Map the name back onto the roots: what follows the part it shares
        // with the hard-disk root is looked up like a relative name (the
        // plain hard-disk file was the attempt just made).
        const char* rest = name;
        // With root "C:\game\" and name "C:\game\a\b.txt" this leaves "a\b.txt". The comparison is
        // exact, so case counts.
        for (const char* root = HDBasePath; *rest && *rest == *root; rest++, root++) {
        }
        if (openMember(rest, hdArchiveList)) return;
        if (_open(joinRoot(CDBasePath, rest), mode, create)) return;
        if (openMember(rest, cdArchiveList)) return;
    }
    cannotOpen(name);
}

int BaseFile::_open(const char* path, FileMode mode, int create)
{
    subfile = 0;
    subFileStart = 0;
    subFileSize = 0;
    lastOp = OP_NONE;
    positionKnown = 0;
    ZASSERT(mode >= FM_READ && mode <= FM_CREATE);
    if (!path || mode < FM_READ || mode > FM_CREATE) return 0;
    stream = fopen(path, modeToString[mode]);
    // "r+b" was tried first because "w+b" would empty a file that exists.
    if (!stream && mode == FM_READWRITE && create) stream = fopen(path, "w+b");
    return stream != nullptr;
}

// start is the member's byte offset within the archive file. After the fseek, tell() gives 0.
int BaseFile::_openSubFile(const char* archivePath, int start, int size)
{
    stream = fopen(archivePath, "rb");
    if (!stream) return 0;
    subfile = 1;
    subFileStart = start;
    subFileSize = size;
    lastOp = OP_NONE;
    positionKnown = 0;
    fseek(stream, start, SEEK_SET);
    return 1;
}

// Copies the key, so the caller's text may go away afterwards. A null or empty key removes the
// cipher, and transfers are plain again.
void BaseFile::setCryptKey(const char* key)
{
    delete cipher;
    cipher = nullptr;
    delete[] cryptKey;
    cryptKey = nullptr;
    cryptKeyLen = 0;
    if (!key || !*key) return;
    cryptKeyLen = (unsigned)strlen(key);
    cryptKey = new char[cryptKeyLen + 1];
    memcpy(cryptKey, key, cryptKeyLen + 1);
    cipher = new KeyXor(cryptKey, cryptKeyLen);
}

// Does nothing when no stream is open, so an explicit close followed by the destructor is fine.
// The key and cipher stay until setCryptKey or the destructor removes them.
void BaseFile::close()
{
    if (!stream) return;
    fclose(stream);
    stream = nullptr;
    subfile = 0;
    subFileStart = 0;
    subFileSize = 0;
    lastOp = OP_NONE;
    positionKnown = 0;
}

// Counts from the member's start: with subFileStart 1000 and the stream at 1010 the answer is 10.
// The remembered position, when valid, saves asking the stream.
int BaseFile::tell()
{
    if (!stream) return 0;
    if (positionKnown) return position;
    return (int)ftell(stream) - subFileStart;
}

// A transfer of `done` of `wanted` bytes moved the position on; after a
// short one (end of file, an error) the stream is asked again.
void BaseFile::moved(size_t done, size_t wanted)
{
    if (done < wanted) positionKnown = 0;
    if (positionKnown) position += (int)done;
}

void BaseFile::seek(int offset, SeekMode origin)
{
    if (!stream) return;
    if (subfile) {
        switch (origin) {
        case SM_START: fseek(stream, (long)subFileStart + offset, SEEK_SET); break;
        case SM_CURRENT: fseek(stream, offset, SEEK_CUR); break;
        // The offset counts back from the member's end: start 1000, size 200 and offset 50 go to
        // 1150 in the archive.
        case SM_END: fseek(stream, (long)subFileStart + subFileSize - offset, SEEK_SET); break;
        default: return;
        }
    } else {
        fseek(stream, offset, origin == SM_START ? SEEK_SET : origin == SM_CURRENT ? SEEK_CUR : SEEK_END);
    }
    // The fseek already permits a change between reading and writing, so turn needs no second one;
    // the remembered position no longer holds.
    lastOp = OP_NONE;
    positionKnown = 0;
}

// Measures a plain file by going to its end and back. Because the stream returns to where it was,
// a remembered position stays valid and positionKnown is left alone.
int BaseFile::size()
{
    if (!stream) return 0;
    if (subfile) return subFileSize;
    long here = ftell(stream);
    fseek(stream, 0, SEEK_END);
    long n = ftell(stream);
    fseek(stream, here, SEEK_SET);
    lastOp = OP_NONE;
    return (int)n;
}

// Like feof, becomes true only after a read has gone beyond the end. In a member of 10 bytes,
// tell() is 10 after the last byte and the answer is still 0; one more byte makes it 11. This
// works because read does not stop at a member's end.
int BaseFile::eof()
{
    if (!stream) return 1;
    // A member at the very end of its archive cannot be read past without
    // the stream itself reaching its end.
    if (subfile) return tell() > subFileSize || feof(stream) ? 1 : 0;
    return feof(stream) ? 1 : 0;
}

// The C library requires a positioning call between reading and writing on an update stream.
// Seeking by 0 meets that without moving, so a remembered position survives.
void BaseFile::turn(int writing)
{
    int op = writing ? OP_WRITE : OP_READ;
    if (lastOp != OP_NONE && lastOp != op) fseek(stream, 0, SEEK_CUR);
    lastOp = op;
}

void BaseFile::read(void* buf, int len, int offset)
{
    if (!stream || !buf || len <= 0) return;
    // An offset of -1 means go on from the current position; other values count from the start of
    // the file or member.
    if (offset != -1) seek(offset, SM_START);
    turn(0);
    if (!cryptKey) {
        moved(fread(buf, 1, (size_t)len, stream), (size_t)len);
        return;
    }
    ZASSERT(cryptKeyLen != 0);
    // Read in pieces that stay in the processor's second-level cache and
    // decipher each while it is there, so that the bytes cross memory once
    // (reading everything first and deciphering afterwards fetches it back
    // from memory). Pieces much smaller than that cost more in system calls
    // than they save. A short read deciphers what arrived and leaves the
    // rest of the buffer alone.
    const size_t PIECE = 256 * 1024;
    // Taken before the first fread, because the cipher needs the position at which the data
    // begins, not where the stream ends up.
    int at = tell();
    char* out = (char*)buf;
    size_t want = (size_t)len, done = 0;
    while (done < want) {
        // A read of 600000 bytes goes in pieces of 262144, 262144 and 75712.
        size_t n = want - done < PIECE ? want - done : PIECE;
        size_t got = fread(out + done, 1, n, stream);
        // The cipher offset is the position within the file or member, so a read starting in the
        // middle deciphers the same as one from the start.
        cipher->apply(out + done, got, (unsigned)at + (unsigned)done);
        done += got;
        if (got < n) break;
    }
    // Set back to the start of the transfer, since moved adds the whole count at once or, after a
    // short read, drops the remembered position.
    position = at;
    positionKnown = 1;
    moved(done, want);
}

void BaseFile::read(char& c, int offset)
{
    read(&c, 1, offset);
}

void BaseFile::write(const void* buf, int len, int offset)
{
    ZASSERT(!subfile);
    if (!stream || subfile || !buf || len <= 0) return;
    if (offset != -1) seek(offset, SM_START);
    turn(1);
    if (!cryptKey) {
        moved(fwrite(buf, 1, (size_t)len, stream), (size_t)len);
        return;
    }
    ZASSERT(cryptKeyLen != 0);
    position = tell();
    positionKnown = 1;
    unsigned p = (unsigned)position;
    const char* src = (const char*)buf;
    char chunk[CHUNK];
    while (len > 0) {
        int n = len < CHUNK ? len : CHUNK;
        // Enciphered in a copy because the caller's buffer is const and must stay readable. 10000
        // bytes go as 4096, 4096 and 1808.
        memcpy(chunk, src, n);
        cipher->apply(chunk, n, p);
        size_t put = fwrite(chunk, 1, (size_t)n, stream);
        moved(put, (size_t)n);
        if (put < (size_t)n) return;
        p += n;
        src += n;
        len -= n;
    }
}

// Copies to this file's current position and puts src back where it was. A len of 0 means
// everything from start to the end of src. The bytes pass through read and write, so they are
// deciphered with the source's key and enciphered with this file's.
void BaseFile::copyFrom(BaseFile& src, int start, int len)
{
    if (!src.stream || !stream) return;
    if (len == 0) len = src.size() - start;
    int back = src.tell();
    src.seek(start, SM_START);
    char chunk[CHUNK];
    while (len > 0) {
        int n = len < CHUNK ? len : CHUNK;
        src.read(chunk, n);
        write(chunk, n);
        len -= n;
    }
    src.seek(back, SM_START);
}

// Stores the newline too but adds no terminating zero. Bytes beyond len are read and dropped, so
// the next call begins at the next line: "abcdef" with len 4 stores "abcd".
void BaseFile::readLine(char* buf, int len)
{
    if (!stream) return;
    for (int i = 0;; i++) {
        char c = 0;
        read(c);
        // Tested before storing, so the byte fetched beyond a member's end never reaches buf.
        if (eof() || ferror(stream)) return;
        if (i < len) buf[i] = c;
        if (c == '\n') return;
    }
}

// ---------------------------------------------------------------- free functions

char* loadFile(const char* name, int mustExist, int* outSize, int extra)
{
    // With mustExist a missing file gives null; without it the BaseFile constructor throws.
    if (mustExist && !FileExists(name)) return nullptr;
    BaseFile f(name, FM_READ, 1);
    if (!f.isOpen()) return nullptr;
    int n = f.size();
    if (n < 0) n = 0;
    // extra reserves room behind the contents, which is not filled here and not counted in
    // outSize. 10 bytes with extra 1 allocate 11; an empty file with extra 0 allocates 4. The
    // caller frees the buffer with delete[].
    long long want = (long long)n + extra;
    if (want < 4) want = 4;
    char* buf = new (std::nothrow) char[(size_t)want];
    if (!buf) return nullptr;
    f.read(buf, n);
    if (outSize) *outSize = n;
    f.close();
    return buf;
}

void saveFile(const char* name, const void* data, int len)
{
    BaseFile f(name, FM_READWRITE, 1);
    f.write(data, len, 0);
    f.close();
}

int _FileExists(const char* path)
{
    if (!path) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

// Follows the same order as BaseFile::open. where is written only for a plain file; for an archive
// member it keeps what the caller put there.
static int locate(const char* name, char** where)
{
    if (!name) return BF_NOT_FOUND;
    KRAMFileInfo info;
    char* p = joinRoot(HDBasePath, name);
    if (_FileExists(p)) { *where = p; return BF_FOUND_HD; }
    if (hdArchiveList.findFile(name, info, nullptr)) return BF_FOUND_HD_ARCHIVE;
    p = joinRoot(CDBasePath, name);
    if (_FileExists(p)) { *where = p; return BF_FOUND_CD; }
    if (cdArchiveList.findFile(name, info, nullptr)) return BF_FOUND_CD_ARCHIVE;
    return BF_NOT_FOUND;
}

// loadFile uses the result as a truth value, so BF_NOT_FOUND has to be 0.
int FileExists(const char* name)
{
    if (!name) return BF_NOT_FOUND;
    if (isAbsolute(name)) return _FileExists(name) ? BF_FOUND_ABSOLUTE : BF_NOT_FOUND;
    char* where = nullptr;
    return locate(name, &where);
}

// An absolute name is not checked for existence. When null is returned, code is left untouched.
char* ResolveFilename(const char* name, int* code)
{
    if (!name) return nullptr;
    // An absolute name or an archive member is answered with the caller's
    // own text.
    char* given = const_cast<char*>(name);
    if (isAbsolute(name)) {
        if (code) *code = BF_FOUND_ABSOLUTE;
        return given;
    }
    char* where = given;
    int found = locate(name, &where);
    if (found == BF_NOT_FOUND) return nullptr;
    if (code) *code = found;
    return where;
}

// A relative name is removed only under the hard-disk root; the CD root and archives are not
// consulted.
void KillFile(const char* name)
{
    if (!name) return;
    const char* path = isAbsolute(name) ? name : joinRoot(HDBasePath, name);
    if (path) unlink(path);
}

int isReadOnly(const char* name)
{
    ZASSERT(name && *name);
    if (!name || !*name) return 0;
    int code = 0;
    char* path = ResolveFilename(name, &code);
    ZASSERT(path);
    if (!path) return 0;
    // Members count as read-only because BaseFile::write refuses them; path is then just the
    // caller's name, not a file to stat.
    if (code == BF_FOUND_HD_ARCHIVE || code == BF_FOUND_CD_ARCHIVE) return 1;
    struct stat st;
    int ok = stat(path, &st) == 0;
    ZASSERT(ok);
    if (!ok) return 0;
    // 0x80 is the owner's write permission bit.
    return (st.st_mode & 0x80) ? 0 : 1;
}

// Takes the path as it stands, without the roots, and sets owner read and write (0x180).
void setReadWrite(const char* path)
{
    if (!path) return;
    _chmod(path, 0x180);
}

// ---------------------------------------------------------------- archives

ArchiveInfo::ArchiveInfo() : next(nullptr), offsets(nullptr), directory(nullptr)
{
    fileName[0] = 0;
    memset(&header, 0, sizeof header);
}

ArchiveInfo::ArchiveInfo(const char* path) : ArchiveInfo()
{
    // A path that does not fit is not cut: the cut path would name another file.
    if (!path || strlen(path) >= sizeof fileName) return;
    copyCut(fileName, path, sizeof fileName);
    FILE* f = fopen(path, "rb");
    if (!f) return;
    // If this or an earlier step fails, the object is left not valid, which ArchiveList::addFile
    // checks before linking it.
    kramLoad(f, header, offsets, directory, nullptr);
    fclose(f);
}

ArchiveInfo::~ArchiveInfo()
{
    cleanup();
    next = nullptr;
}

void ArchiveInfo::cleanup()
{
    delete[] offsets;
    delete[] directory;
    offsets = nullptr;
    directory = nullptr;
}

// The text lies inside the loaded directory, so the pointer is good only while this archive stays
// in memory.
char* ArchiveInfo::getFileName(int index)
{
    if (!isValid() || index < 0 || index >= header.fileCount) return nullptr;
    return directory + offsets[index] + KRAM_ENTRY_FIXED;
}

KRAMFileInfo ArchiveInfo::getFileInfo(int index)
{
    KRAMFileInfo info = {0, 0};
    if (!isValid() || index < 0 || index >= header.fileCount) return info;
    // The sum is a position in the archive file, ready for _openSubFile.
    info.offset = header.dataOffset + kramEntryOffset(directory, offsets, index);
    info.size = kramEntrySize(directory, offsets, index);
    return info;
}

int ArchiveInfo::findFile(const char* name)
{
    if (!isValid() || !name) return -1;
    if (name[0] == '.' && name[1] == '\\') name++;
    for (int i = 0; i < header.fileCount; i++)
        if (sameIgnoringCase(getFileName(i), name)) return i;
    return -1;
}

// A start equal to fileCount gives -1, which lets a list search move on when the last match was an
// archive's final entry.
int ArchiveInfo::findFile(int start, RegEx* regex)
{
    if (!isValid() || !regex || start < 0 || start >= header.fileCount) return -1;
    for (int i = start; i < header.fileCount; i++)
        if (regex->test(getFileName(i))) return i;
    return -1;
}

ArchiveList::ArchiveList()
{
}

ArchiveList::~ArchiveList()
{
    clear();
}

void ArchiveList::clear()
{
    ArchiveInfo* a = head.next;
    while (a) {
        ArchiveInfo* n = a->next;
        delete a;
        a = n;
    }
    head.next = nullptr;
}

// Appends at the end, so the order of adding is the order of searching. Returns 0 for a path
// already listed, ignoring case, and for an archive that does not load.
int ArchiveList::addFile(const char* path)
{
    if (!path) return 0;
    ArchiveInfo* last = &head;
    for (ArchiveInfo* a = head.next; a; a = a->next) {
        if (sameIgnoringCase(a->fileName, path)) return 0;
        last = a;
    }
    ArchiveInfo* a = new ArchiveInfo(path);
    if (!a->isValid()) {
        delete a;
        return 0;
    }
    last->next = a;
    return 1;
}

// The first archive holding the name wins. Returns that archive's path, owned by the list, while
// info tells where the member lies in it.
char* ArchiveList::findFile(const char* name, KRAMFileInfo& info, int* encrypted)
{
    if (encrypted) *encrypted = 0;
    info.offset = info.size = 0;
    for (ArchiveInfo* a = head.next; a; a = a->next) {
        int i = a->findFile(name);
        if (i < 0) continue;
        info = a->getFileInfo(i);
        if (encrypted) *encrypted = a->isEncrypted();
        return a->fileName;
    }
    return nullptr;
}

// archiveIndex and entryIndex form a cursor naming where to look next. A match at entry 4 of
// archive 1 leaves them at 1 and 5. When nothing is left both become -1, and further calls return
// null at once.
char* ArchiveList::findFile(int& archiveIndex, int& entryIndex, RegEx* regex)
{
    if (archiveIndex < 0) {
        archiveIndex = entryIndex = -1;
        return nullptr;
    }
    ArchiveInfo* a = head.next;
    int number = 0;
    for (; a && number < archiveIndex; a = a->next) number++;
    int start = entryIndex;
    // start applies only to the archive where the search resumes; later ones begin at entry 0.
    for (; a; a = a->next, number++, start = 0) {
        int k = a->findFile(start, regex);
        if (k >= 0) {
            archiveIndex = number;
            entryIndex = k + 1;
            return a->getFileName(k);
        }
    }
    archiveIndex = entryIndex = -1;
    return nullptr;
}

// Turns a wildcard pattern into a regular expression with lower-case letters: "Data?.K*" becomes
// "data.\.k.*". A null pattern gives an empty expression.
void SearchExpr::fromShell(const char* pattern)
{
    int out = 0;
    // One turn adds up to two characters, so starting no later than 252 leaves out at 254 at most,
    // with room for the final zero. A longer pattern is cut.
    for (const char* p = pattern; p && *p && out < 253; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '*') {
            expr[out++] = '.';
            expr[out++] = '*';
        } else if (c == '?') {
            expr[out++] = '.';
        } else if (strchr("()+.[\\]{|}^$", c)) {
            // '^' and '$' as well: they anchor wherever they stand, and a
            // name holding them must still match literally.
            expr[out++] = '\\';
            expr[out++] = (char)c;
        } else {
            expr[out++] = (char)tolower(c);
        }
        ZASSERT(out < 256);
    }
    expr[out] = 0;
}

// Already finds the first match, so current is valid before any findNext, or null when nothing
// matches.
ArchiveFind::ArchiveFind(ArchiveList* l, const char* pattern)
    : list(l), archiveIndex(0), entryIndex(0), regex(nullptr), current(nullptr)
{
    SearchExpr e(pattern);
    regex = new RegEx(e);
    if (list)
        current = list->findFile(archiveIndex, entryIndex, regex);
    else
        archiveIndex = entryIndex = -1;
}

ArchiveFind::~ArchiveFind()
{
    delete regex;
}

int ArchiveFind::findNext()
{
    current = list ? list->findFile(archiveIndex, entryIndex, regex) : nullptr;
    return current != nullptr;
}

// A non-null handle therefore starts with a match. The caller reads the name, calls archFindNext
// until it returns 0, then releases the handle with archFindClose.
static void* findFirst(ArchiveList& list, const char* pattern)
{
    ArchiveFind* f = new ArchiveFind(&list, pattern);
    if (!f->current) {
        delete f;
        return nullptr;
    }
    return f;
}

void* archFindFirstHD(const char* pattern) { return findFirst(hdArchiveList, pattern); }
void* archFindFirstCD(const char* pattern) { return findFirst(cdArchiveList, pattern); }

// The name belongs to the archive's directory, not to the handle, and is null once archFindNext
// has returned 0.
char* archFindGetName(void* handle)
{
    return handle ? ((ArchiveFind*)handle)->current : nullptr;
}

int archFindNext(void* handle)
{
    return handle ? ((ArchiveFind*)handle)->findNext() : 0;
}

void archFindClose(void* handle)
{
    delete (ArchiveFind*)handle;
}
