// Start-up state of the program that the library units read: the program's
// own directory, and the options that an earlier Setup or installation
// leaves as marker files in the data directory "d\" under a base directory
// (the language to speak, and two flags).
#pragma once

// The program's directory (ending in a backslash), set by start-up before
// the configuration is loaded; setup.cfg is searched for relative to it.
extern char srcDir[260];

class AerovaleOptions {
public:
    // A language marker file and the language it selects.
    struct LangOption {
        const char* fileName;
        int language;
    };
    // Tested in this order; the first marker that exists wins.
    static const LangOption lOptTable[3];

    int language;             // LangId; -1 when no language marker was found
    unsigned asian : 1;       // the marker "asian" exists
    unsigned noCSWindow : 1;  // the marker "noCSWindow" exists (not used by setup)

    AerovaleOptions();
    void reset();
    // Reads the markers of baseDir\d\ (".\d\" for a null baseDir).
    void load(const char* baseDir);
};

extern AerovaleOptions globalAerovaleOptions;

void initAerovaleOptions(const char* baseDir);
