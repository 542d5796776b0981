// The .kpak archive format: its 44-byte header, the offset table, the
// directory block and the member data, and the repeating-key XOR cipher of
// enciphered members. Plain C++ and C streams only, so that the archive tool
// of the packagers builds from the same code on Linux as well.
//
// Layout (all integers 32-bit little-endian, offsets absolute):
//   header      magic "KRAM v0.2" 0x1A NUL (20 bytes), fileCount, flags,
//               tableOffset, dirOffset, dirSize, dataOffset
//   table       fileCount ints at tableOffset: entry i is the position of
//               directory entry i inside the directory block
//   directory   dirSize bytes at dirOffset; an entry is offset (relative to
//               dataOffset), size, NUL-terminated name
//   data        member i is size bytes at dataOffset + offset
#pragma once
#include <stddef.h>
#include <stdio.h>

enum {
    KRAM_HEADER_SIZE = 44,
    KRAM_MAGIC_SIZE = 20,
    KRAM_MAJOR = 0,
    KRAM_MINOR = 2,
    KRAM_ENCIPHERED = 2,   // flags bit: every member is enciphered on its own
    KRAM_ENTRY_FIXED = 8,  // offset and size in front of an entry's name
};

struct KRAMHeader {
    char magic[KRAM_MAGIC_SIZE];
    int fileCount;
    int flags;
    int tableOffset;
    int dirOffset;
    int dirSize;
    int dataOffset;
};

// Little-endian 32-bit integers at any alignment.
int kramGetInt(const void* p);
void kramPutInt(void* p, int v);

// The tag: "KRAM v0.2", the byte 0x1A, NUL; the rest of the 20 bytes zero.
void kramFormatMagic(char magic[KRAM_MAGIC_SIZE]);
// 1 when the tag (as a NUL-terminated text) is the expected one.
int kramMagicMatches(const char magic[KRAM_MAGIC_SIZE]);

void kramDecodeHeader(const unsigned char raw[KRAM_HEADER_SIZE], KRAMHeader& h);
void kramEncodeHeader(const KRAMHeader& h, unsigned char raw[KRAM_HEADER_SIZE]);

// Well-formedness, checked before anything is allocated or read: counts and
// sizes not negative, the table and the directory block inside the file.
// On failure *why (when given) names the fault.
int kramCheckHeader(const KRAMHeader& h, long long fileSize, const char** why);
// Checked once the tables are loaded: every entry's fixed part and its
// name's terminator inside the directory block, every size not negative and
// every member range inside the file.
int kramCheckTables(const KRAMHeader& h, const int* offsets, const char* directory,
                    long long fileSize, const char** why);

// Reads header, offset table and directory of an archive from an open stream
// and checks them. On success offsets and directory are new[] arrays owned by
// the caller (offsets holds fileCount ints in host order). On failure both are
// null and *why (when given) says what was wrong.
int kramLoad(FILE* f, KRAMHeader& h, int*& offsets, char*& directory, const char** why);

// Entry i of loaded tables (the caller passes 0 <= i < fileCount of tables
// that passed kramCheckTables).
inline const char* kramEntryName(const char* directory, const int* offsets, int i)
{
    return directory + offsets[i] + KRAM_ENTRY_FIXED;
}
inline int kramEntryOffset(const char* directory, const int* offsets, int i)
{
    return kramGetInt(directory + offsets[i]);
}
inline int kramEntrySize(const char* directory, const int* offsets, int i)
{
    return kramGetInt(directory + offsets[i] + 4);
}

// The repeating-key XOR of enciphered members and saved configuration files:
// the byte at logical position p is XORed with key[p mod keyLen]. The same
// operation enciphers and deciphers. Made once for a key, it is applied to
// any number of pieces at any positions; on the first piece long enough it
// lays the key out for block-wide XOR. Without a key (null or length 0) it
// changes nothing.
class KeyXor {
public:
    KeyXor(const char* key, unsigned keyLen);
    void apply(void* data, size_t len, unsigned position);

private:
    // Keys longer than MAX_KEY go byte by byte; see the constructor for
    // the others.
    enum { MAX_KEY = 512, MAX_UNIT = 2048, BLOCK = 64, SHORT = 128, ALIGNED_FROM = 16384 };
    const char* key;
    unsigned keyLen;
    unsigned period;  // of the laid-out key; 0 for keys longer than MAX_KEY (byte by byte)
    int laidOut;
    unsigned char pattern[MAX_KEY + MAX_UNIT + 4 * BLOCK];
};

// KeyXor applied once: XORs len bytes starting at key position `position`.
void kramXor(void* data, size_t len, unsigned position, const char* key, unsigned keyLen);
// For tests: the widest XOR that may be used, in bytes: 4 (the plain word
// loop), 16, 32 or 64 (the default; blocks are used where the processor has
// them).
void kramXorSelect(int width);

// One member for kramWriteArchive.
struct KRAMMember {
    const char* name;
    const void* data;
    int size;
};

// Writes a whole archive: header, table, directory, then the member data in
// the given order. With a key the archive is marked enciphered and every
// member is enciphered from its own first byte. Returns 1 when everything was
// written; *why (when given) names the fault otherwise.
int kramWriteArchive(FILE* f, const KRAMMember* members, int count, const char* key,
                     const char** why);
