#include "o/staticString.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "o/xlat.h"
#include "o/zassert.h"

__thread int staticStringMaxLen = 0;
__thread char* theStaticString = nullptr;
static thread_local char* curPtr = nullptr;
static thread_local char* priorPtr = nullptr;

// The results that may still be in use: the last STATIC_STRING_LIFETIME + 1
// (the newest one included), in a ring indexed by the request's number. A
// request first ends the life of the result made LIFETIME + 1 requests
// before it, then takes a block that reaches none of the others.
namespace {
struct Result {
    char* at;
    int length;
    int onHeap;
};
enum { RESULTS = STATIC_STRING_LIFETIME + 1 };
struct ThreadPool {
    Result results[RESULTS];
    unsigned served;
    ~ThreadPool()
    {
        for (Result& r : results)
            if (r.onHeap) free(r.at);
        free(theStaticString);
        theStaticString = curPtr = priorPtr = nullptr;
        staticStringMaxLen = 0;
    }
};
thread_local ThreadPool pool;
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

// Whether the ring bytes [at, at + n) hold a part of a living result.
static int reachesLivingResult(const char* at, int n)
{
    for (const Result& r : pool.results) {
        if (!r.at || r.onHeap) continue;
        if (at < r.at + r.length + 1 && r.at < at + n) return 1;
    }
    return 0;
}

char* staticString(int allocLen)
{
    if (!theStaticString) initStaticString(8192);
    if (!theStaticString) return nullptr;
    ZASSERT(*(curPtr-1) == VERIFY_CHAR);
    Result& last = pool.results[(pool.served + RESULTS - 1) % RESULTS];
    if (last.onHeap && last.at) ZASSERT(last.at[last.length] == VERIFY_CHAR);
    if (allocLen < 0) allocLen = 0;

    Result& slot = pool.results[pool.served % RESULTS];
    if (slot.onHeap) free(slot.at);
    slot = Result{nullptr, 0, 0};

    char* block = nullptr;
    // Never a block smaller than asked: a large request gets its own.
    if (allocLen < (staticStringMaxLen >> 2)) {
        char* at = curPtr;
        int wrap = curPtr + allocLen + 1 >= theStaticString + staticStringMaxLen;
        if (wrap) at = theStaticString + 1;
        if (!reachesLivingResult(at, allocLen + 1)) {
            if (wrap) {
                curPtr = theStaticString;
                *curPtr++ = VERIFY_CHAR;
            }
            block = curPtr;
            curPtr += allocLen;
            *curPtr++ = VERIFY_CHAR;
        }
    }
    if (!block) {
        block = (char*)malloc((size_t)allocLen + 1);
        if (!block) return nullptr;
        block[allocLen] = VERIFY_CHAR;
        slot.onHeap = 1;
    }
    slot.at = block;
    slot.length = allocLen;
    pool.served++;
    priorPtr = block;
    return block;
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
