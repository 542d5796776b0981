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

void initStaticString(int size)
{
    ZASSERT(!theStaticString);
    if (theStaticString) return;
    if (size < 8) size = 8;
    staticStringMaxLen = size;
    theStaticString = (char*)calloc(1, size);
    curPtr = theStaticString;
    *curPtr++ = VERIFY_CHAR;
}

char* staticString(int allocLen)
{
    if (!theStaticString) initStaticString(8192);
    ZASSERT(*(curPtr-1) == VERIFY_CHAR);
    ZASSERT(allocLen < staticStringMaxLen >> 2);
    // A request that breaks the limit (already reported) or a negative one
    // still gets a block that lies inside the pool.
    if (allocLen < 0) allocLen = 0;
    if (allocLen >= (staticStringMaxLen >> 2)) allocLen = (staticStringMaxLen >> 2) - 1;
    if (curPtr + allocLen + 1 >= theStaticString + staticStringMaxLen) {
        curPtr = theStaticString;
        *curPtr++ = VERIFY_CHAR;
    }
    priorPtr = curPtr;
    curPtr += allocLen;
    *curPtr++ = VERIFY_CHAR;
    return priorPtr;
}

char* staticString(int allocLen, const char* fmt, ...)
{
    char* result = staticString(allocLen);
    if (fmt && fmt != result) {
        // The block is allocLen bytes long (possibly cut to the pool's limit
        // above): format with that bound so that a long text is reported and
        // cut instead of running over the guard byte.
        int room = (int)(curPtr - 1 - result);
        va_list ap;
        va_start(ap, fmt);
        int n = xlat_vsnprintf(result, room > 0 ? room : 0, fmt, ap);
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

char* staticStringCursor() { return curPtr; }
char* staticStringPrior() { return priorPtr; }
