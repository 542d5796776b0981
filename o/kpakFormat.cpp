#include "o/kpakFormat.h"

#include <new>
#include <stdint.h>
#include <string.h>
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#include <immintrin.h>
#endif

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

static int fail(const char** why, const char* text)
{
    if (why) *why = text;
    return 0;
}

int kramCheckHeader(const KRAMHeader& h, long long fileSize, const char** why)
{
    if (h.fileCount < 0) return fail(why, "negative member count");
    if (h.dirSize < 0) return fail(why, "negative directory size");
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
    if (!kramCheckHeader(h, fileSize, why)) return 0;

    int* table = new (std::nothrow) int[h.fileCount];
    if (!table) return fail(why, "out of memory for the offset table");
    char* dir = new (std::nothrow) char[h.dirSize];
    if (!dir) {
        delete[] table;
        return fail(why, "out of memory for the directory");
    }
    const char* fault = nullptr;
    if (fseek(f, h.tableOffset, SEEK_SET) != 0 ||
        fread(table, 4, (size_t)h.fileCount, f) != (size_t)h.fileCount)
        fault = "offset table cannot be read";
    else if (fseek(f, h.dirOffset, SEEK_SET) != 0 ||
             fread(dir, 1, (size_t)h.dirSize, f) != (size_t)h.dirSize)
        fault = "directory block cannot be read";
    if (!fault) {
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
// key p, starting at offset `off` into it. p holds `period` bytes (a whole
// number of key lengths) plus one block more, so a block may start at any
// offset below `period`. The loops go a run at a time: the blocks that start
// below the period, read from consecutive key bytes; the next run starts one
// period back, which keeps the phase. The last len mod W bytes are left to
// the caller.

// Blocks of W bytes in the run that starts at offset off, with `left` bytes
// still to do.
static inline size_t blocksInRun(size_t left, size_t off, size_t period, size_t W)
{
    size_t n = (period - off + W - 1) / W;
    return n < left / W ? n : left / W;
}

static inline size_t afterRun(size_t off, size_t bytes, size_t period)
{
    off += bytes;
    return off >= period ? off - period : off;
}

// Four bytes at a time, for any processor.
static void xorWords(unsigned char* d, size_t len, const unsigned char* p, size_t period, size_t off)
{
    for (size_t t = 0, n; (n = blocksInRun(len - t, off, period, 4)) != 0; off = afterRun(off, n * 4, period)) {
        for (size_t i = 0; i < n * 4; i += 4) {
            uint32_t a, b;
            memcpy(&a, d + t + i, 4);
            memcpy(&b, p + off + i, 4);
            a ^= b;
            memcpy(d + t + i, &a, 4);
        }
        t += n * 4;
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
__attribute__((target("sse2"))) static void xorBlocks16(unsigned char* d, size_t len, const unsigned char* p,
                                                          size_t period, size_t off)
{
    for (size_t t = 0, n; (n = blocksInRun(len - t, off, period, 16)) != 0; off = afterRun(off, n * 16, period)) {
        for (size_t i = 0; i < n * 16; i += 16) {
            __m128i a = _mm_load_si128((const __m128i*)(d + t + i));
            __m128i k = _mm_loadu_si128((const __m128i*)(p + off + i));
            _mm_store_si128((__m128i*)(d + t + i), _mm_xor_si128(a, k));
        }
        t += n * 16;
    }
}

__attribute__((target("avx2"))) static void xorBlocks32(unsigned char* d, size_t len, const unsigned char* p,
                                                          size_t period, size_t off)
{
    for (size_t t = 0, n; (n = blocksInRun(len - t, off, period, 32)) != 0; off = afterRun(off, n * 32, period)) {
        for (size_t i = 0; i < n * 32; i += 32) {
            __m256i a = _mm256_load_si256((const __m256i*)(d + t + i));
            __m256i k = _mm256_loadu_si256((const __m256i*)(p + off + i));
            _mm256_store_si256((__m256i*)(d + t + i), _mm256_xor_si256(a, k));
        }
        t += n * 32;
    }
}

__attribute__((target("avx512f"))) static void xorBlocks64(unsigned char* d, size_t len, const unsigned char* p,
                                                             size_t period, size_t off)
{
    for (size_t t = 0, n; (n = blocksInRun(len - t, off, period, 64)) != 0; off = afterRun(off, n * 64, period)) {
        for (size_t i = 0; i < n * 64; i += 64) {
            __m512i a = _mm512_load_si512((const void*)(d + t + i));
            __m512i k = _mm512_loadu_si512((const void*)(p + off + i));
            _mm512_store_si512((void*)(d + t + i), _mm512_xor_si512(a, k));
        }
        t += n * 64;
    }
}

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

static void xorBlocks(size_t w, unsigned char* d, size_t len, const unsigned char* p, size_t period, size_t off)
{
    switch (w) {
    case 64: xorBlocks64(d, len, p, period, off); break;
    case 32: xorBlocks32(d, len, p, period, off); break;
    case 16: xorBlocks16(d, len, p, period, off); break;
    default: xorWords(d, len, p, period, off);
    }
}
#else
static size_t blockWidth()
{
    return 4;
}

static void xorBlocks(size_t, unsigned char* d, size_t len, const unsigned char* p, size_t period, size_t off)
{
    xorWords(d, len, p, period, off);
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
    // The key repeated to a whole number of key lengths of at least RUN
    // bytes: the block loops go a period at a time, and a long period keeps
    // the cost of each turn small. When it fits, the period is also a whole
    // number of blocks, so that every period starts at the same place of the
    // aligned run buffer in apply and all the loads are aligned.
    unsigned g = keyLen, h = BLOCK;
    while (h) {
        unsigned r = g % h;
        g = h;
        h = r;
    }
    unsigned unit = keyLen * (BLOCK / g);
    if (unit > MAX_UNIT) unit = keyLen;
    period = ((RUN + unit - 1) / unit) * unit;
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
    // rest byte by byte. A piece of more than one period takes the key from
    // an aligned copy, so that its loads are aligned too.
    size_t w = blockWidth();
    size_t lead = (size_t)(-(uintptr_t)d) & (w - 1);
    xorBytes(d, lead, key, keyLen, phase);
    phase = (unsigned)((phase + lead) % keyLen);
    size_t rest = len - lead, whole = rest - rest % w;
    if (whole <= period) {
        xorBlocks(w, d + lead, whole, pattern + phase, period, 0);
    } else {
        alignas(BLOCK) unsigned char run[RUN + MAX_UNIT + BLOCK];
        memcpy(run, pattern + phase, period + BLOCK);
        xorBlocks(w, d + lead, whole, run, period, 0);
    }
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
    long long dataOffset = KRAM_HEADER_SIZE + 4LL * count + dirSize;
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
            cipher.apply(piece, n, (unsigned)done);
            ok = fwrite(piece, 1, n, f) == (size_t)n;
            done += n;
        }
    }
    delete[] piece;
    if (ok) ok = fflush(f) == 0;
    return ok ? 1 : fail(why, "write failed");
}
