// The static string pool: short-lived strings cut one after the other from
// an 8192-byte ring, each followed by a guard byte that the next request
// checks. Callers copy a result that they keep.
//
// Every thread has a pool of its own (the diagnostics workers read the
// configuration, whose queries answer from the pool, while the interface
// thread does too), made on its first request and released when the thread
// ends. A result belongs to the thread that asked for it.
#pragma once
#include <stddef.h>

#define VERIFY_CHAR ((char)0xD5)

// How long a result lives, whatever its size and the sizes of the requests
// after it: it keeps its bytes while the next STATIC_STRING_LIFETIME
// requests of its thread are served, and may be reused by any later one.
enum { STATIC_STRING_LIFETIME = 7 };

// The calling thread's pool and its size (null and 0 before its first
// request). Plain thread-local data, which other units read directly.
extern __thread int staticStringMaxLen;
extern __thread char* theStaticString;

void initStaticString(int size);
// A block of at least allocLen bytes, followed by a guard byte. It comes
// from the ring unless it would reach a result that must still live (then,
// and for requests of a quarter of the pool or more, from the heap, freed
// again once its lifetime is over). Null only when there is no memory for
// it; callers check.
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

// For tests: the calling thread's cursor and the string it was handed last.
char* staticStringCursor();
char* staticStringPrior();
