#include "o/kpakFormat.h"

#include <new>
#include <stdint.h>
#include <string.h>
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#include <immintrin.h>
#endif

// Bytes are widened to unsigned before shifting, because a top byte of 0x80 or more would not fit
// a signed int: FE FF FF FF gives -2.
int kramGetInt(const void* p)
{
    const unsigned char* b = (const unsigned char*)p;
    uint32_t v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return (int)v;
}

void kramPutInt(void* p, int v)
{
    unsigned char* b = (unsigned char*)p;
    uint32_t u = (uint32_t)v;
    b[0] = (unsigned char)u;
    b[1] = (unsigned char)(u >> 8);
    b[2] = (unsigned char)(u >> 16);
    b[3] = (unsigned char)(u >> 24);
}

void kramFormatMagic(char magic[KRAM_MAGIC_SIZE])
{
    // snprintf sets only 10 characters and a terminator; the other 9 bytes are written to the
    // archive too.
    memset(magic, 0, KRAM_MAGIC_SIZE);
    snprintf(magic, KRAM_MAGIC_SIZE, "KRAM v%d.%d%c", KRAM_MAJOR, KRAM_MINOR, 0x1A);
}

int kramMagicMatches(const char magic[KRAM_MAGIC_SIZE])
{
    char expected[KRAM_MAGIC_SIZE];
    kramFormatMagic(expected);
    // Equal as NUL-terminated texts: the expected tag and its terminator.
    return memcmp(magic, expected, strlen(expected) + 1) == 0;
}

// Fixed byte positions keep struct padding and host byte order out of the format; kramEncodeHeader
// must use the same ones.
void kramDecodeHeader(const unsigned char raw[KRAM_HEADER_SIZE], KRAMHeader& h)
{
    memcpy(h.magic, raw, KRAM_MAGIC_SIZE);
    h.fileCount = kramGetInt(raw + 20);
    h.flags = kramGetInt(raw + 24);
    h.tableOffset = kramGetInt(raw + 28);
    h.dirOffset = kramGetInt(raw + 32);
    h.dirSize = kramGetInt(raw + 36);
    h.dataOffset = kramGetInt(raw + 40);
}

void kramEncodeHeader(const KRAMHeader& h, unsigned char raw[KRAM_HEADER_SIZE])
{
    memcpy(raw, h.magic, KRAM_MAGIC_SIZE);
    kramPutInt(raw + 20, h.fileCount);
    kramPutInt(raw + 24, h.flags);
    kramPutInt(raw + 28, h.tableOffset);
    kramPutInt(raw + 32, h.dirOffset);
    kramPutInt(raw + 36, h.dirSize);
    kramPutInt(raw + 40, h.dataOffset);
}

// Stores only the pointer, so text has to outlive the call, as string literals do.
static int fail(const char** why, const char* text)
{
    if (why) *why = text;
    return 0;
}

int kramCheckHeader(const KRAMHeader& h, long long fileSize, const char** why)
{
    if (h.fileCount < 0) return fail(why, "negative member count");
    if (h.dirSize < 0) return fail(why, "negative directory size");
    // Computed in 64 bits because the table size can pass the int range: 600000000 members would
    // need 2400000000 bytes.
    if (h.tableOffset < 0 || (long long)h.tableOffset + 4LL * h.fileCount > fileSize)
        return fail(why, "offset table outside the file");
    if (h.dirOffset < 0 || (long long)h.dirOffset + h.dirSize > fileSize)
        return fail(why, "directory block outside the file");
    return 1;
}

int kramCheckTables(const KRAMHeader& h, const int* offsets, const char* directory,
                    long long fileSize, const char** why)
{
    for (int i = 0; i < h.fileCount; i++) {
        int e = offsets[i];
        // The >= leaves room for at least a terminator: with dirSize 20, entry 12 is refused (12 +
        // 8 = 20) and entry 11 has one byte left.
        if (e < 0 || (long long)e + KRAM_ENTRY_FIXED >= h.dirSize)
            return fail(why, "directory entry outside the directory block");
        const char* name = directory + e + KRAM_ENTRY_FIXED;
        if (!memchr(name, 0, (size_t)(h.dirSize - e - KRAM_ENTRY_FIXED)))
            return fail(why, "member name runs past the directory block");
        long long start = (long long)h.dataOffset + kramEntryOffset(directory, offsets, i);
        int size = kramEntrySize(directory, offsets, i);
        if (size < 0) return fail(why, "negative member size");
        if (start < 0 || start + size > fileSize) return fail(why, "member data outside the file");
    }
    return 1;
}

// The stream must stand at its beginning: the header is read from the current position, while
// later seeks are absolute.
int kramLoad(FILE* f, KRAMHeader& h, int*& offsets, char*& directory, const char** why)
{
    offsets = nullptr;
    directory = nullptr;
    unsigned char raw[KRAM_HEADER_SIZE];
    if (fread(raw, 1, sizeof raw, f) != sizeof raw) return fail(why, "shorter than the archive header");
    kramDecodeHeader(raw, h);
    if (!kramMagicMatches(h.magic)) return fail(why, "not a KRAM v0.2 archive");
    if (fseek(f, 0, SEEK_END) != 0) return fail(why, "cannot seek");
    long long fileSize = ftell(f);
    if (fileSize < 0) return fail(why, "cannot tell the file size");
    // Has to precede the allocations: it rules out negative counts and keeps both array sizes
    // within the file's size.
    if (!kramCheckHeader(h, fileSize, why)) return 0;

    int* table = new (std::nothrow) int[h.fileCount];
    if (!table) return fail(why, "out of memory for the offset table");
    char* dir = new (std::nothrow) char[h.dirSize];
    if (!dir) {
        delete[] table;
        return fail(why, "out of memory for the directory");
    }
    // From here on a fault is noted instead of returned, so that both arrays are freed in one
    // place.
    const char* fault = nullptr;
    if (fseek(f, h.tableOffset, SEEK_SET) != 0 ||
        fread(table, 4, (size_t)h.fileCount, f) != (size_t)h.fileCount)
        fault = "offset table cannot be read";
    else if (fseek(f, h.dirOffset, SEEK_SET) != 0 ||
             fread(dir, 1, (size_t)h.dirSize, f) != (size_t)h.dirSize)
        fault = "directory block cannot be read";
    if (!fault) {
        // Converted in place before kramCheckTables, which uses the values as host integers.
        for (int i = 0; i < h.fileCount; i++) table[i] = kramGetInt(&table[i]);
        kramCheckTables(h, table, dir, fileSize, &fault);
    }
    if (fault) {
        delete[] table;
        delete[] dir;
        return fail(why, fault);
    }
    offsets = table;
    directory = dir;
    return 1;
}

// The block loops below XOR whole blocks of W bytes from d with the laid-out
// key p, whose offset `off` follows them. p holds `period` bytes (a whole
// number of key lengths, at least four of the widest blocks) plus four blocks
// more, so that four blocks may start at any offset below the period; past
// the period the offset steps back by it, which keeps the phase. The step
// back is a conditional move taken every four blocks, not a branch: a
// mispredicted branch costs as much as dozens of blocks. The last len mod W
// bytes are left to the caller.
static inline size_t wrapped(size_t off, size_t period)
{
    return off - (off >= period ? period : 0);
}

// Four bytes at a time, for any processor.
static void xorWords(unsigned char* d, size_t len, const unsigned char* p, size_t period)
{
    size_t off = 0;
    for (size_t t = 0; t + 4 <= len; t += 4, off = wrapped(off + 4, period)) {
        uint32_t a, b;
        memcpy(&a, d + t, 4);
        memcpy(&b, p + off, 4);
        a ^= b;
        memcpy(d + t, &a, 4);
    }
}

// Widest XOR that the block loops may use: 4, 16, 32 or 64 bytes.
static size_t widest = 64;

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Sixteen bytes at a time on processors with SSE2, thirty-two with AVX2,
// sixty-four with AVX-512. The program itself is built for processors
// without any of them: only these functions are compiled for them, and they
// run only where the processor says (cpuid) that it has them. d is aligned
// to the block, so the stores are aligned; the key's loads need not be.
#define AV_XOR_BLOCKS(W, V, LOAD, LOADU, STORE, XOR)                                    \
    size_t t = 0, off = 0;                                                              \
    for (; t + 4 * W <= len; t += 4 * W, off = wrapped(off + 4 * W, period)) {          \
        V a0 = LOAD(d + t), a1 = LOAD(d + t + W), a2 = LOAD(d + t + 2 * W);             \
        V a3 = LOAD(d + t + 3 * W);                                                     \
        STORE(d + t, XOR(a0, LOADU(p + off)));                                          \
        STORE(d + t + W, XOR(a1, LOADU(p + off + W)));                                  \
        STORE(d + t + 2 * W, XOR(a2, LOADU(p + off + 2 * W)));                          \
        STORE(d + t + 3 * W, XOR(a3, LOADU(p + off + 3 * W)));                          \
    }                                                                                   \
    for (; t + W <= len; t += W, off = wrapped(off + W, period)) STORE(d + t, XOR(LOAD(d + t), LOADU(p + off)))

#define AV_LOAD16(q) _mm_load_si128((const __m128i*)(q))
#define AV_LOADU16(q) _mm_loadu_si128((const __m128i*)(q))
#define AV_STORE16(q, v) _mm_store_si128((__m128i*)(q), v)
#define AV_LOAD32(q) _mm256_load_si256((const __m256i*)(q))
#define AV_LOADU32(q) _mm256_loadu_si256((const __m256i*)(q))
#define AV_STORE32(q, v) _mm256_store_si256((__m256i*)(q), v)
#define AV_LOAD64(q) _mm512_load_si512((const void*)(q))
#define AV_LOADU64(q) _mm512_loadu_si512((const void*)(q))
#define AV_STORE64(q, v) _mm512_store_si512((void*)(q), v)

__attribute__((target("sse2"))) static void xorBlocks16(unsigned char* d, size_t len, const unsigned char* p,
                                                        size_t period)
{
    AV_XOR_BLOCKS(16, __m128i, AV_LOAD16, AV_LOADU16, AV_STORE16, _mm_xor_si128);
}

__attribute__((target("avx2"))) static void xorBlocks32(unsigned char* d, size_t len, const unsigned char* p,
                                                        size_t period)
{
    AV_XOR_BLOCKS(32, __m256i, AV_LOAD32, AV_LOADU32, AV_STORE32, _mm256_xor_si256);
}

__attribute__((target("avx512f"))) static void xorBlocks64(unsigned char* d, size_t len, const unsigned char* p,
                                                           size_t period)
{
    AV_XOR_BLOCKS(64, __m512i, AV_LOAD64, AV_LOADU64, AV_STORE64, _mm512_xor_si512);
}

#undef AV_XOR_BLOCKS
#undef AV_LOAD16
#undef AV_LOADU16
#undef AV_STORE16
#undef AV_LOAD32
#undef AV_LOADU32
#undef AV_STORE32
#undef AV_LOAD64
#undef AV_LOADU64
#undef AV_STORE64

// What the processor offers, asked once with cpuid: 64 with AVX-512
// Foundation, 32 with AVX2, 16 with SSE2, else 4; the wide registers count
// only when the operating system saves them (XCR0).
__attribute__((target("xsave"))) static size_t processorWidth()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 4;
    size_t width = (d & bit_SSE2) ? 16 : 4;
    const unsigned osSaves = bit_OSXSAVE | bit_AVX;
    if ((c & osSaves) != osSaves || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return width;
    unsigned long long saved = _xgetbv(0);
    if ((saved & 6) == 6 && (b & bit_AVX2)) width = 32;
    if ((saved & 0xE6) == 0xE6 && (b & bit_AVX512F)) width = 64;
    return width;
}

// The widest block the processor and kramXorSelect allow.
static size_t blockWidth()
{
    static const size_t width = processorWidth();
    return width < widest ? width : widest;
}

static void xorBlocks(size_t w, unsigned char* d, size_t len, const unsigned char* p, size_t period)
{
    switch (w) {
    case 64: xorBlocks64(d, len, p, period); break;
    case 32: xorBlocks32(d, len, p, period); break;
    case 16: xorBlocks16(d, len, p, period); break;
    default: xorWords(d, len, p, period);
    }
}
#else
static size_t blockWidth()
{
    return 4;
}

static void xorBlocks(size_t, unsigned char* d, size_t len, const unsigned char* p, size_t period)
{
    xorWords(d, len, p, period);
}
#endif

void kramXorSelect(int width)
{
    widest = width >= 64 ? 64 : width >= 32 ? 32 : width >= 16 ? 16 : 4;
}

// Byte by byte, for short pieces and long keys.
static void xorBytes(unsigned char* d, size_t len, const char* key, unsigned keyLen, unsigned phase)
{
    for (size_t i = 0; i < len; i++) {
        d[i] ^= (unsigned char)key[phase];
        if (++phase == keyLen) phase = 0;
    }
}

KeyXor::KeyXor(const char* k, unsigned n) : key(k), keyLen(k ? n : 0), period(0), laidOut(0)
{
    if (!keyLen || keyLen > MAX_KEY) return;
    // The key repeated to a whole number of key lengths of at least four
    // blocks (see the block loops). When it fits, the period is also a whole
    // number of blocks: the key's offset then stays a multiple of the block
    // in the aligned run buffer of apply, and all the loads are aligned.
    unsigned g = keyLen, h = BLOCK;
    while (h) {
        unsigned r = g % h;
        g = h;
        h = r;
    }
    unsigned unit = keyLen * (BLOCK / g);
    if (unit > MAX_UNIT) unit = keyLen;
    period = ((4 * BLOCK + unit - 1) / unit) * unit;
}

void KeyXor::apply(void* data, size_t len, unsigned position)
{
    if (!keyLen || !len) return;
    unsigned char* d = (unsigned char*)data;
    unsigned phase = position % keyLen;
    // Short pieces are not worth the laid-out key.
    if (len < SHORT || !period) {
        xorBytes(d, len, key, keyLen, phase);
        return;
    }
    if (!laidOut) {
        const unsigned want = (unsigned)sizeof pattern;
        unsigned filled = keyLen;
        memcpy(pattern, key, keyLen);
        while (filled < want) {
            unsigned n = filled < want - filled ? filled : want - filled;
            memcpy(pattern + filled, pattern, n);
            filled += n;
        }
        laidOut = 1;
    }
    // Up to the next block boundary byte by byte, so that the stores are
    // aligned; then whole blocks with the key from that phase on; then the
    // rest byte by byte. A long piece takes the key from an aligned copy, so
    // that its loads are aligned too; for a short one the copy would cost
    // more than it saves.
    size_t w = blockWidth();
    size_t lead = (size_t)(-(uintptr_t)d) & (w - 1);
    xorBytes(d, lead, key, keyLen, phase);
    phase = (unsigned)((phase + lead) % keyLen);
    size_t rest = len - lead, whole = rest - rest % w;
    const unsigned char* laid = pattern + phase;
    alignas(BLOCK) unsigned char run[MAX_UNIT + 4 * BLOCK];
    if (whole >= ALIGNED_FROM) {
        memcpy(run, laid, period + 4 * BLOCK);
        laid = run;
    }
    xorBlocks(w, d + lead, whole, laid, period);
    xorBytes(d + lead + whole, rest - whole, key, keyLen, (unsigned)((phase + whole) % keyLen));
}

void kramXor(void* data, size_t len, unsigned position, const char* key, unsigned keyLen)
{
    KeyXor(key, keyLen).apply(data, len, position);
}

int kramWriteArchive(FILE* f, const KRAMMember* members, int count, const char* key,
                     const char** why)
{
    if (count < 0) return fail(why, "negative member count");
    unsigned keyLen = key ? (unsigned)strlen(key) : 0;
    long long dirSize = 0;
    long long dataSize = 0;
    for (int i = 0; i < count; i++) {
        if (!members[i].name || members[i].size < 0 || (members[i].size && !members[i].data))
            return fail(why, "bad member");
        dirSize += KRAM_ENTRY_FIXED + (long long)strlen(members[i].name) + 1;
        dataSize += members[i].size;
    }
    // One 10-byte member named a.txt: dirSize is 8 + 5 + 1 = 14, dataOffset 44 + 4 + 14 = 62, and
    // the file 72 bytes.
    long long dataOffset = KRAM_HEADER_SIZE + 4LL * count + dirSize;
    // The positions and sizes written below are parts of this total, so past this test they fit an
    // int.
    if (dataOffset + dataSize > 0x7FFFFFFFLL) return fail(why, "archive would exceed 2 GB");

    KRAMHeader h;
    kramFormatMagic(h.magic);
    h.fileCount = count;
    h.flags = keyLen ? KRAM_ENCIPHERED : 0;
    h.tableOffset = KRAM_HEADER_SIZE;
    h.dirOffset = KRAM_HEADER_SIZE + 4 * count;
    h.dirSize = (int)dirSize;
    h.dataOffset = (int)dataOffset;
    unsigned char raw[KRAM_HEADER_SIZE];
    kramEncodeHeader(h, raw);
    int ok = fwrite(raw, 1, sizeof raw, f) == sizeof raw;

    // Must step exactly as dirSize was summed: after a.txt at 0, the next entry is at 14.
    int pos = 0;
    for (int i = 0; ok && i < count; i++) {
        unsigned char v[4];
        kramPutInt(v, pos);
        ok = fwrite(v, 1, 4, f) == 4;
        pos += KRAM_ENTRY_FIXED + (int)strlen(members[i].name) + 1;
    }
    int offset = 0;
    for (int i = 0; ok && i < count; i++) {
        unsigned char fixed[KRAM_ENTRY_FIXED];
        kramPutInt(fixed, offset);
        kramPutInt(fixed + 4, members[i].size);
        size_t n = strlen(members[i].name) + 1;
        ok = fwrite(fixed, 1, sizeof fixed, f) == sizeof fixed && fwrite(members[i].name, 1, n, f) == n;
        offset += members[i].size;
    }
    // Member data in big pieces: the system keeps a file written that way in
    // big units of its cache, which read back faster.
    KeyXor cipher(key, keyLen);
    const int PIECE = 65536;
    // Enciphering works on a copy, so the caller's data stays as it is.
    unsigned char* piece = keyLen ? new (std::nothrow) unsigned char[PIECE] : nullptr;
    if (keyLen && !piece) return fail(why, "out of memory");
    for (int i = 0; ok && i < count; i++) {
        const unsigned char* src = (const unsigned char*)members[i].data;
        if (!keyLen) {
            size_t n = (size_t)members[i].size;
            ok = !n || fwrite(src, 1, n, f) == n;
            continue;
        }
        for (int done = 0; ok && done < members[i].size;) {
            int n = members[i].size - done < PIECE ? members[i].size - done : PIECE;
            memcpy(piece, src + done, n);
            // done counts inside the member, so the key starts afresh with each one and runs on
            // across pieces: with a 12-byte key the second piece starts at key byte 65536 % 12 =
            // 4.
            cipher.apply(piece, n, (unsigned)done);
            ok = fwrite(piece, 1, n, f) == (size_t)n;
            done += n;
        }
    }
    delete[] piece;
    // Brings out write errors still held back by the stream's buffer.
    if (ok) ok = fflush(f) == 0;
    return ok ? 1 : fail(why, "write failed");
}
