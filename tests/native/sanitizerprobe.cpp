// A program with a fault on request, for the test of the sanitizers' exit
// status: "exit1" ends with status 1 (as a tool does for bad input), "fault"
// ends with status 1 too, after a fault that the tree's sanitizer reports
// (a heap read past a block, or a data race under ThreadSanitizer).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <thread>

static int shared;

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    if (strcmp(argv[1], "exit1") == 0) return 1;
    if (strcmp(argv[1], "fault") != 0) return 2;
#if defined(__SANITIZE_THREAD__)
    std::thread other([] { shared++; });
    shared++;
    other.join();
    printf("%d\n", shared);
#else
    // The index is only known at run time, so the compiler sees no fault.
    volatile int past = 8;
    char* block = (char*)malloc(8);
    memset(block, 0, 8);
    printf("%d\n", block[past]);
    free(block);
#endif
    return 1;
}
