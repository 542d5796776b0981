// The program's configuration: the main configuration assembled at start
// from an argument text, the version and the configuration files, and the
// queries through which the rest of the program reads and changes it. Every
// lookup starts from theConfiguration and follows the store's rules.
#pragma once
#include "o/cipherKey.h"
#include "o/config.h"
#include "o/runtime.h"    // srcDir, which the loader searches from

extern Configuration languageConfig;   // the current language's file
extern Configuration theConfiguration; // arguments, version, files, run-time keys
extern Configuration globalConfig;     // named "global": keys global.KEY
extern Configuration fortConfig;       // named "fort": keys fort.KEY

typedef void (*ConfigCallback)();
// Called after every configSetKeyword; null in this program.
extern ConfigCallback theCallback;

// Directories (relative to srcDir) searched for setup.cfg, in order.
extern const char* const searchPaths[6];
// Marker file at the top of the game CD.
extern const char cdKeyFile[];
// Where the options file is saved: [directory\]rootDir\dataDir\optionFileName.
extern const char rootDir[];
extern const char dataDir[];
extern const char optionFileName[];
// Written in front of every saved configuration file; its first and third
// characters are the cipher key's, so the enciphered file starts with zero
// bytes at offsets 0 and 2.
// The other three characters are fixed.
enum { MAGIC_HEADER_LENGTH = 5 };
inline constexpr char magicHeader[MAGIC_HEADER_LENGTH + 1] = {
    AV_CIPHER_KEY[0], 'A', AV_CIPHER_KEY[2], 'V', 'C', 0,
};

// Loading and saving.
void aerovaleLoadConfiguration(ConfigCallback callback, const char* args, int major, int minor);
// Texts up to a null: argument texts, then from the first one beginning with
// "@" on, configuration file paths (the "@" itself is dropped).
void loadConfiguration(ConfigCallback callback, ...);
void aerovaleSaveConfiguration(const char* directory);
void saveConfiguration(const char* path);
void processConfig();
void setLanguageConfig(const char* languageName);
int configLoaded();
void configClear();
char* findGameCD(char* destBuf, int maxLen);
// The CD search that aerovaleLoadConfiguration uses: findGameCD unless a
// tool that checks one given CD folder points it elsewhere.
typedef char* (*FindGameCDHook)(char* destBuf, int maxLen);
extern FindGameCDHook findGameCDHook;

// Queries. Results of getConfigString, getStringIndex and configInterpret
// lie in staticString buffers; values are cut at 511 characters.
char* getConfigString(const char* key, const char* first = nullptr,
                      const char* second = nullptr, const char* third = nullptr);
char* getConfigString(const char* key, int index);
char* getStringIndex(const char* text, int index);
int getConfigInt(const char* key);
int configInt(const char* key, int& variable);
// variable must hold 512 characters.
int configString(const char* key, char* variable);
// The same for a variable of `size` characters: the value is cut to fit.
int configString(const char* key, char* variable, int size);
// variable is null or a kMalloc'd text; the new text is kMalloc'd too.
int configDynamicString(const char* key, char*& variable);
int configEquals(const char* key, const char* text);
int configEquals(const char* key, int number);
int configSetKeyword(const char* key, const char* value);
int configSetKeyword(const char* key, int number);
int configSet(const char* text);
int configGet(const char* text);
// out receives at most size - 1 characters (size <= 0: no bound beyond the
// store's own limit).
char* configInterpret(char* out, const char* source, int size, const char* first = nullptr,
                      const char* second = nullptr, const char* third = nullptr);
char* configInterpret(const char* source, int size, const char* first = nullptr,
                      const char* second = nullptr, const char* third = nullptr);
