/*
 * Reports a failed check and then lets the program go on. zassert offers the failure to
 * zassertHook and, unless the hook takes it, writes it to standard error and assert.html, flushes
 * the trace and shows a message box with the call stack. zassertCollectStack gathers that stack by
 * following saved frame pointers within the limits from stackBounds, and zassertFormatStack turns
 * it into text. Where no stackBounds is built, the list of addresses is empty.
 */
#include "o/zassert.h"

#include <stdio.h>
#include <string.h>
#include <stdint.h>
#include <windows.h>
#include "o/messageBox.h"
#include "o/trace.h"

#ifndef AV_BUGREPORT_ADDRESS
// Has to be a string literal, since zassert joins it to the neighbouring literals of its message
// format.
#define AV_BUGREPORT_ADDRESS "support@quorvex.example"
#endif

void zassertFormatStack(const unsigned* addresses, int count, char* out, int size)
{
    if (!out || size <= 0) return;
    out[0] = 0;
    int used = 0;
    for (int i = 0; i < count; i++) {
        char entry[32];
        int n = snprintf(entry, sizeof entry, "%d.%08X %s", i, addresses[i], (i % 4) == 3 ? "\r\n" : "");
        // Adds whole entries only and keeps room for the terminator: the first entry takes 11
        // characters, so a size of 12 holds it and a size of 11 leaves the text empty.
        if (n < 0 || used + n >= size) break;
        memcpy(out + used, entry, n + 1);
        used += n;
    }
}

#if defined(_WIN32) && defined(__i386__)
// The bounds of the calling thread's stack, from its thread information block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
static void stackBounds(uintptr_t& low, uintptr_t& high)
{
    NT_TIB* tib = (NT_TIB*)NtCurrentTeb();
    low = (uintptr_t)tib->StackLimit;
    high = (uintptr_t)tib->StackBase;
}
#pragma GCC diagnostic pop
#define AV_HAVE_FRAME_WALK 1
#elif defined(__linux__)
#include <pthread.h>
static void stackBounds(uintptr_t& low, uintptr_t& high)
{
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    // If the attributes cannot be read, both bounds stay 0; no frame passes that test, so the walk
    // yields nothing.
    low = high = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        low = (uintptr_t)addr;
        high = low + size;
    }
}
#define AV_HAVE_FRAME_WALK 1
#endif

// Kept out of line so that frame 0 is this function's own and the first address collected lies in
// its caller.
__attribute__((noinline)) int zassertCollectStack(unsigned* addresses, int maximum)
{
    int n = 0;
#ifdef AV_HAVE_FRAME_WALK
    uintptr_t low, high;
    stackBounds(low, high);
    uintptr_t* frame = (uintptr_t*)__builtin_frame_address(0);
    while (n < maximum) {
        uintptr_t f = (uintptr_t)frame;
        // A frame must lie inside the stack with room for the saved frame
        // pointer and the return address, and be aligned.
        if (f < low || f + 2 * sizeof(uintptr_t) > high || (f & (sizeof(uintptr_t) - 1)))
            break;
        uintptr_t ret = frame[1];
        if (!ret) break;
        addresses[n++] = (unsigned)ret;
        uintptr_t* next = (uintptr_t*)frame[0];
        if ((uintptr_t)next <= f) break;  // the chain must move outwards
        frame = next;
    }
#endif
    return n;
}

ZassertHook zassertHook = nullptr;

void zassert(const char* condition, const char* file, unsigned line)
{
    // A report that fails inside itself is not made again; another thread's
    // report is its own.
    static thread_local int recurse = 0;
    if (recurse) return;
    recurse = 1;
    if (!condition) condition = "";
    if (!file) file = "";
    // recurse is already set, so an assertion failing inside the hook is dropped. Both ways out
    // reset it, or this thread would report nothing more.
    if (zassertHook && zassertHook(condition, file, line)) {
        recurse = 0;
        return;
    }

    fprintf(stderr, "ZAssertion failed (%s) at %s line %d\n", condition, file, (int)line);
    fflush(stderr);

    FILE* f = fopen("assert.html", "w+b");
    if (f) {
        // Unbuffered, so each piece is handed on at once instead of waiting for fclose.
        setvbuf(f, nullptr, _IONBF, 0);
        fputs("<html>\n<title>Aerovale Crash</title>\n<body>\n<h2>Crash Results</h2>\n", f);
        fprintf(f, "ZAssertion failed (%s) at %s line %d\n", condition, file, (int)line);
        fputs("</body></html>\n", f);
        fclose(f);
    }

    flushTrace();

    unsigned addresses[20];
    int count = zassertCollectStack(addresses, 20);
    char stack[2048];
    zassertFormatStack(addresses, count, stack, sizeof stack);

    // The condition and file texts are cut so that the message always fits.
    char message[4096];
    snprintf(message, sizeof message,
             "An assertion has failed:\n'%.1000s' in file %.400s, line %d version %d.%d.\n"
             "Extra info: %s\nStack:\r\n%s\nPlease copy this information and mail it to "
             AV_BUGREPORT_ADDRESS "\nThank you",
             condition, file, (int)line, ZASSERT_MAJOR_VERSION, ZASSERT_MINOR_VERSION, "", stack);
    avMessageBox(nullptr, message, "Assertion failed.", MB_OK | MB_ICONWARNING);
    recurse = 0;
}
