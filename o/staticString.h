// The static string pool: short-lived strings cut one after the other from
// an 8192-byte ring, each followed by a guard byte that the next request
// checks. Callers copy a result that they keep.
#pragma once
#include <stddef.h>

#define VERIFY_CHAR ((char)0xD5)

extern int staticStringMaxLen;
extern char* theStaticString;

void initStaticString(int size);
// A block of at least allocLen bytes, followed by a guard byte. Requests of
// a quarter of the pool or more come from the heap (they stay valid at
// least until the ring next wraps or four more such requests were served).
// Null only when there is no memory for it; callers check.
char* staticString(int allocLen);
// A block of allocLen bytes holding the formatted text (translation-aware
// formatting with positional conversions).
char* staticString(int allocLen, const char* fmt, ...);

void* kMalloc(size_t size);
void* kRealloc(void* block, size_t size);
void kFree(void* block);

// Empty hook that the configuration store calls.
void memSafe();

// Copies src (null counts as empty) into dest, a buffer of `size` bytes, cut
// to size - 1 characters and always terminated.
void copyCut(char* dest, const char* src, size_t size);

// 1 when a and b are equal ignoring the case of ASCII letters, comparing at
// most n characters (two texts that end together within them are equal).
// The same in every locale: names, keywords and file names of this kit are
// compared this way.
int sameIgnoringCase(const char* a, const char* b, size_t n = (size_t)-1);

// For tests: the pool's cursor and the string handed out last.
char* staticStringCursor();
char* staticStringPrior();
