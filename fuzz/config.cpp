// The configuration, as the program reads it: the first part of the input
// is loaded as the main configuration's file, the second is the file that
// {@M1.KEY} references read (missionSpec names it), and every line of the
// third is a keyword to look up through the query functions, a text to
// interpret (with sizes beyond the pool's limit too) and, now and then, a
// keyword to set. Beside the sanitizers' findings, a query that registers
// configurations it does not remove, or whose result differs from the same
// lookup into a buffer of its own (a result overwritten by its own
// references), stops the run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "fuzz/quiet.h"
#include "o/BaseFile.h"
#include "o/ConfigInterface.h"
#include "o/config.h"

static void writeText(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    static char here[1024];
    if (!getcwd(here, sizeof here)) abort();
    SetHDBasePath(here);
    SetCDBasePath(here);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string part[3];
    fuzzSplit(data, size, part, 3);
    writeText("main.cfg", part[0]);
    writeText("M1.mis", part[1]);
    // Usually missionSpec leads to the second file; otherwise the input's own
    // definition (which may refer to files again) counts.
    const char* args = (size & 2) ? "" : "missionSpec={local.1}.mis";
    loadConfiguration(nullptr, args, "@", "main.cfg", (const char*)nullptr);

    int registered = totalConfigs;
    static std::vector<char> out(LONGEST_SYMBOL);
    char own[512];
    char small[17];
    size_t at = 0;
    const std::string& lines = part[2];
    int steps = 0;
    while (at <= lines.size() && steps++ < 16) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(at, end - at);
        at = end + 1;
        const char* key = line.c_str();

        std::string value = getConfigString(key);
        own[0] = 0;
        theConfiguration.getKeyword(key, own, sizeof own);
        if (value != own) __builtin_trap();
        getConfigString(key, "m1", "2", nullptr);
        getConfigString(key, (int)(line.size() % 5) - 1);
        getConfigInt(key);
        configString(key, own);
        configString(key, small, sizeof small);
        configEquals(key, "yes");
        configEquals(key, 1);
        int number = 0;
        configInt(key, number);
        char* dynamic = nullptr;
        configDynamicString(key, dynamic);
        free(dynamic);

        static const int sizes[] = {1, 17, 512, 2047, 2048, 4096, 8192, 0};
        int s = sizes[line.size() % 8];
        char* interpreted = configInterpret(key, s, "m1", key);
        if (interpreted && s > 0 && strlen(interpreted) >= (size_t)s) __builtin_trap();
        configInterpret(out.data(), key, s, "m1");
        theConfiguration.interpret(small, key, sizeof small);
        int length = 0;
        theConfiguration.getSection(key, length);
        delete[] theConfiguration.dupSection(key);
        theConfiguration.getSectionList(key, small, sizeof small);
        if (line.size() & 1) configSet(key);
        else configGet(key);
        if (totalConfigs != registered) __builtin_trap();
        if (end == lines.size()) break;
    }
    configClear();
    return 0;
}
