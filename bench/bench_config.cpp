// Lookups per second of getConfigString for a keyword near the end of a
// 16 KB configuration whose value holds one reference.
//   bench_config [lookups]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <string>
#include "o/ConfigInterface.h"

// Writes a configuration file, loads it, and times repeated lookups of one keyword whose value
// refers to another. One lookup is compared with the expected expansion before the clock starts,
// so a wrong result ends the run with status 1 instead of being timed. The file is removed only
// after a full run.
int main(int argc, char** argv)
{
    int lookups = argc > 1 ? atoi(argv[1]) : 20000;
    if (lookups <= 0) lookups = 20000;

    // About 16 KB of keyword lines; the reference's target lies halfway.
    std::string text;
    int line = 0;
    // The loop stops at 16322 bytes after 498 lines; the two lines added below bring 60 more, so
    // the text ends at 16382, just under 16 KB.
    while (text.size() < 16 * 1024 - 64) {
        char buffer[80];
        if (line == 350)
            snprintf(buffer, sizeof buffer, "ServerName = root.example.net\r\n");
        else
            snprintf(buffer, sizeof buffer, "Keyword%04d = value of line %d\r\n", line, line);
        text += buffer;
        line++;
    }
    text += "RootServer = \"{ServerName}:3999\" // near the end\r\n";
    text += "Last = 1\r\n";
    FILE* f = fopen("bench.cfg", "wb");
    if (!f) {
        fprintf(stderr, "bench_config: cannot write bench.cfg\n");
        return 1;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);

    loadConfiguration(nullptr, "", "@", "bench.cfg", (const char*)nullptr);
    const char* v = getConfigString("RootServer");
    if (strcmp(v, "root.example.net:3999") != 0) {
        fprintf(stderr, "bench_config: unexpected value \"%s\"\n", v);
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    // Summing the lengths and printing the sum keeps the loop's work in use; 20000 lookups of the
    // 21-character value give 420000.
    size_t total = 0;
    for (int i = 0; i < lookups; i++) total += strlen(getConfigString("RootServer"));
    auto end = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(end - start).count();
    if (seconds <= 0) seconds = 1e-9;
    printf("configuration: %zu bytes, %d lines\n", strlen(theConfiguration.text), line + 2);
    printf("getConfigString: %d lookups in %.3f s: %.0f lookups/s, %.2f us per lookup (%zu)\n",
           lookups, seconds, lookups / seconds, seconds * 1e6 / lookups, total);
    remove("bench.cfg");
    return 0;
}
