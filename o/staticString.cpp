#include "o/staticString.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "o/xlat.h"
#include "o/zassert.h"

int staticStringMaxLen = 0;
char* theStaticString = nullptr;
static char* curPtr = nullptr;
static char* priorPtr = nullptr;

// Requests of a quarter of the pool or more would take too much of the
// ring: they are served from the heap instead, each block followed by a
// guard byte like a pool string. A heap block lives as long as a pool string
// would at least: until the ring next wraps, or until HEAP_BLOCKS newer heap
// blocks were handed out. The last ones are freed at exit.
enum { HEAP_BLOCKS = 4 };
static char* heapBlocks[HEAP_BLOCKS];
static int heapNext = 0;

static void freeHeapBlocks()
{
    for (int i = 0; i < HEAP_BLOCKS; i++) {
        free(heapBlocks[i]);
        heapBlocks[i] = nullptr;
    }
    heapNext = 0;
}

namespace {
struct HeapBlocksAtExit {
    ~HeapBlocksAtExit() { freeHeapBlocks(); }
} heapBlocksAtExit;
}

static char* heapBlock(int allocLen)
{
    char* block = (char*)malloc((size_t)allocLen + 1);
    if (!block) return nullptr;
    block[allocLen] = VERIFY_CHAR;
    free(heapBlocks[heapNext]);
    heapBlocks[heapNext] = block;
    heapNext = (heapNext + 1) % HEAP_BLOCKS;
    return block;
}

void initStaticString(int size)
{
    ZASSERT(!theStaticString);
    if (theStaticString) return;
    if (size < 8) size = 8;
    theStaticString = (char*)calloc(1, size);
    if (!theStaticString) return;
    staticStringMaxLen = size;
    curPtr = theStaticString;
    *curPtr++ = VERIFY_CHAR;
}

char* staticString(int allocLen)
{
    if (!theStaticString) initStaticString(8192);
    if (!theStaticString) return nullptr;
    ZASSERT(*(curPtr-1) == VERIFY_CHAR);
    if (allocLen < 0) allocLen = 0;
    // Never a block smaller than asked: a large request gets its own.
    if (allocLen >= (staticStringMaxLen >> 2)) {
        priorPtr = heapBlock(allocLen);
        return priorPtr;
    }
    if (curPtr + allocLen + 1 >= theStaticString + staticStringMaxLen) {
        curPtr = theStaticString;
        *curPtr++ = VERIFY_CHAR;
        freeHeapBlocks();
    }
    priorPtr = curPtr;
    curPtr += allocLen;
    *curPtr++ = VERIFY_CHAR;
    return priorPtr;
}

char* staticString(int allocLen, const char* fmt, ...)
{
    char* result = staticString(allocLen);
    if (result && fmt && fmt != result) {
        // Formatted with the block's bound, so that a long text is reported
        // and cut instead of running over the guard byte.
        va_list ap;
        va_start(ap, fmt);
        int n = xlat_vsnprintf(result, allocLen > 0 ? allocLen : 0, fmt, ap);
        va_end(ap);
        ZASSERT(n >= 0 && (unsigned)n<(unsigned int)allocLen);
    }
    return result;
}

void* kMalloc(size_t size) { return malloc(size); }
void* kRealloc(void* block, size_t size) { return realloc(block, size); }
void kFree(void* block) { free(block); }

void memSafe()
{
}

void copyCut(char* dest, const char* src, size_t size)
{
    if (size == 0) return;
    if (!src) src = "";
    size_t n = 0;
    while (n + 1 < size && src[n]) n++;
    memmove(dest, src, n);
    dest[n] = 0;
}

int sameIgnoringCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return 0;
        if (!x) return 1;
    }
    return 1;
}

char* staticStringCursor() { return curPtr; }
char* staticStringPrior() { return priorPtr; }
