// The configuration store: keyword lines and section headers in one text
// buffer per configuration, looked up with references resolved against every
// registered configuration, the environment, the registry and other
// configuration files.
#pragma once

// Longest raw value, reference name or default text (each holds at most
// LONGEST_SYMBOL - 1 characters); an interpreted value stays below it too.
#define LONGEST_SYMBOL 8192
// Capacity of the list of registered configurations.
#define MAX_CONFIGS 40
// Longest section name that getSectionList reports.
#define LONGEST_SECTION_NAME 79
// One lookup request (a top-level lookup with every lookup that its
// references start, {@FILE.KEY} and its missionSpec lookup included) has one
// budget: references nested (or chained through values) deeper than
// MAX_REFERENCE_DEPTH, and references beyond the first
// MAX_REFERENCES_PER_LOOKUP, give an empty text. This stops a value that
// refers to itself (once, twice, or through other files). The first
// reference of a request that finds the budget spent is reported through
// zassert with the text LOOKUP_BUDGET_REPORT; the rest of that request is
// quiet.
#define MAX_REFERENCE_DEPTH 16
#define MAX_REFERENCES_PER_LOOKUP 1024
#define LOOKUP_BUDGET_REPORT "reference depth and count within limits"

// Syntax characters of the text format.
extern const char escapeChar;                 // `
extern const char startKeyword;               // {
extern const char endKeyword;                 // }
extern const char defaultKeywordSeparator;    // |
extern const char startSection;               // [
extern const char endSection;                 // ]
extern const char prefixSeparator;            // .
extern const char commentSymbol[];            // //

class Configuration {
public:
    char* text;         // all lines, each ending in CR LF; null while empty
    int envLookup;      // {_NAME} may be answered from the environment
    char* name;         // name followed by '.', or "" when unnamed
    int nameLength;     // length of name including the dot; 0 when unnamed
    int modified;       // set by setKeyword on the configuration it changed

    explicit Configuration(const char* name = nullptr);
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    void clear();
    int isValid() const { return text != nullptr; }

    void append(const char* text);
    void addString(const char* format, ...);
    void addSection(const char* name);
    void addFile(const char* path);
    void addArgs(const char* args);

    // out receives at most outSize - 1 characters and a terminator; longer
    // values are cut there.
    int getKeyword(const char* key, char* out, int outSize = LONGEST_SYMBOL);
    void interpret(char* out, const char* source, int outSize = LONGEST_SYMBOL);

    int setKeyword(const char* key, const char* value);
    int removeKeyword(const char* key);

    char* getSection(const char* name, int& length);
    char* dupSection(const char* name);
    // out receives at most outSize - 1 characters; a name that would not fit
    // whole is left out.
    char* getSectionList(const char* prefix, char* out, int outSize = LONGEST_SYMBOL);

private:
    // Offsets in text of the places where the line search looks for a key
    // (the first non-blank character of each non-empty line), kept up to
    // date by every change of text, so that a lookup steps from line to
    // line instead of reading every character.
    int* lineIndex = nullptr;
    int lineCount = 0;
    void indexLines();

    struct Output;
    char* seekTo(const char* key) const;
    int findKeywordInData(const char* key, char* out) const;
    int interpretInto(Output& out, const char* source, int depth);
    const char* interpretKeyword(Output& out, const char* source, int depth);
    int getKeywordAndMovePtr(const char* name, const char* def, Output& out,
                             int marker, int depth);
};

// Lookups run on several threads at once (the diagnostics workers read
// their lists while the interface thread reads too). While a ConfigLock
// lives, no other thread looks a keyword up, changes a text or the list of
// configurations: every lookup and change holds one, and a query that
// registers a temporary configuration for its lookup (the local arguments
// of getConfigString) holds one across both, so that no other thread meets
// it in the list. A thread may hold several at once.
class ConfigLock {
public:
    ConfigLock();
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;
};

extern Configuration* configList[MAX_CONFIGS];
extern int totalConfigs;

void addToConfigList(Configuration* config);
void removeFromConfigList(Configuration* config);
Configuration* getConfigListItem(const char* name);
