// The assertion routine behind every checked precondition: it reports the
// failure (standard error, assert.html, a message box) and returns, so the
// program goes on after it.
#pragma once

void zassert(const char* condition, const char* file, unsigned line);

// When set, every report is offered to the hook first; a hook that returns
// non-zero has taken it, and nothing is printed, written or shown. Tools
// that run the program's units over files (and count what went wrong) set
// it; the program leaves it null.
typedef int (*ZassertHook)(const char* condition, const char* file, unsigned line);
extern ZassertHook zassertHook;

#define ZASSERT(cond) \
    do { if (!(cond)) zassert(#cond, __FILE__, __LINE__); } while (0)

// Version shown in the report (the same numbers start-up passes on as
// MAJOR_VERSION and MINOR_VERSION).
enum { ZASSERT_MAJOR_VERSION = 10, ZASSERT_MINOR_VERSION = 51 };

// Formats up to `count` return addresses (innermost first) as the report's
// stack text: "%d.%08X " per entry, "\r\n" after every fourth one.
// Writes at most `size` characters including the terminator.
void zassertFormatStack(const unsigned* addresses, int count, char* out, int size);

// Collects up to `maximum` return addresses by following the frame chain
// from the caller's frame outwards; a frame pointer that does not lie in the
// thread's stack, is misaligned or does not move outwards ends the list.
int zassertCollectStack(unsigned* addresses, int maximum);
