#include "o/ConfigInterface.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <direct.h>
#include "o/BaseFile.h"
#include "o/FileSpec.h"
#include "o/ParseAny.h"
#include "o/cipherKey.h"
#include "o/staticString.h"
#include "o/trace.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "o/winUtil.h"

#define COUNTOF(a) (sizeof(a) / sizeof((a)[0]))

// Constructed in this order before the program starts: a plain keyword is
// answered by theConfiguration before languageConfig.
Configuration languageConfig;
Configuration theConfiguration;
Configuration globalConfig("global");
Configuration fortConfig("fort");

ConfigCallback theCallback = nullptr;
FindGameCDHook findGameCDHook = findGameCD;

const char* const searchPaths[6] = {
    ".\\", ".\\d\\", "..\\d\\", "..\\..\\d\\", "..\\", "..\\..\\",
};
const char cdKeyFile[] = "cd.aerovale.quorvex.vantorix";
const char rootDir[] = "";
const char dataDir[] = "d";
const char optionFileName[] = "options.cfg";

// Channel of the loader's diagnostic lines (trace, which shows nothing in
// this program).
enum { CONFIG_TRACE = 1 };

// The query buffers hold 512 characters, so values are cut at 511.
enum { QUERY_BUFFER = 512, PATH_BUFFER = 256 };

static int assertLoaded()
{
    ZASSERT(theConfiguration.isValid());
    return theConfiguration.isValid();
}

// ---------------------------------------------------------------------------
// Loading.

// Registers every *.kpak of a directory with `add`.
static void addArchivesOf(const char* directory, void (*add)(char*))
{
    char pattern[PATH_BUFFER];
    copyCut(pattern, makeFileSpec(FS_DIR, directory, FS_FILE, "*.kpak", 0), sizeof pattern);
    FileSpec archives(pattern);
    while (archives.isFound()) {
        char path[PATH_BUFFER];
        copyCut(path, archives.get(1), sizeof path);
        // An archive whose path does not fit cannot be opened by its name.
        if (path[0]) add(path);
        archives.findNext();
    }
}

static void addHD(char* path) { addHDArchive(path); }
static void addCD(char* path) { addCDArchive(path); }

void aerovaleLoadConfiguration(ConfigCallback callback, const char* args, int major, int minor)
{
    // 1. The data directory: where setup.cfg lies, near the program.
    char found[PATH_BUFFER] = "";
    unsigned i;
    for (i = 0; i < COUNTOF(searchPaths); i++) {
        char* path = makeFileSpec(FS_DIR, srcDir, FS_DIR, searchPaths[i], FS_FILE, "setup.cfg", 0);
        convertSlashes(path);
        if (FileExists(path)) {
            copyCut(found, path, sizeof found);
            break;
        }
    }
    ZASSERT(i<COUNTOF(searchPaths));
    if (i >= COUNTOF(searchPaths)) {
        // Reported; go on with the program's own directory, where every
        // configuration file is then missing.
        copyCut(found, makeFileSpec(FS_DIR, srcDir, FS_DIR, searchPaths[0], FS_FILE, "setup.cfg", 0),
                sizeof found);
        convertSlashes(found);
    }
    char dataDirectory[PATH_BUFFER];
    {
        FileSpec location(found);
        char drive[PATH_BUFFER];
        copyCut(drive, location.getDrive(), sizeof drive);
        snprintf(dataDirectory, sizeof dataDirectory, "%s%s", drive, location.getDir(-1));
    }

    // 2. The data root, the parent of the data directory, becomes the
    // current directory and is taken back as the system spells it.
    char root[PATH_BUFFER + 2];  // the data directory and ".." always fit
    snprintf(root, sizeof root, "%s..", dataDirectory);
    int result = _chdir(root);
    ZASSERT(result == 0);
    char* p = _getcwd(root, PATH_BUFFER);
    ZASSERT(p != NULL);
    if (!p) root[0] = 0;

    // 3. Hard-disk root and its archives.
    SetHDBasePath(root);
    addArchivesOf(root, addHD);

    // 4. The game CD, or the data root when there is none.
    char cdDirectory[PATH_BUFFER];
    if (findGameCDHook(cdDirectory, 255))
        addArchivesOf(cdDirectory, addCD);
    else
        copyCut(cdDirectory, root, sizeof cdDirectory);
    SetCDBasePath(cdDirectory);

    // 5. The personal file, named after the user.
    char personal[PATH_BUFFER] = "";
    const char* user = getenv("IDENTITY");
    if (!user || !*user) user = getenv("USER");
    if (user && *user && strlen(dataDirectory) + strlen(user) + 5 < sizeof personal)
        copyCut(personal, makeFileSpec(FS_DIR, dataDirectory, FS_FILE, user, FS_EXT, "cfg", 0),
                sizeof personal);

    // 6. The other files and the version lines.
    const char* names[] = {"user.cfg", "options.cfg", "dev.cfg", "setup.cfg", "demo.cfg"};
    char files[5][PATH_BUFFER];
    for (int f = 0; f < 5; f++)
        copyCut(files[f], makeFileSpec(FS_DIR, dataDirectory, FS_FILE, names[f], 0), PATH_BUFFER);
    char version[128];
    snprintf(version, sizeof version, "MAJOR_VERSION=%d;MINOR_VERSION=%d;version=\"v%d.%d\";",
             major, minor, major, minor);

    // 7. Highest precedence first.
    loadConfiguration(callback, args ? args : "", version, "@", personal,
                      files[0], files[1], files[2], files[4], files[3], (const char*)nullptr);

    // 8. Where the data and the CD are, after [END].
    configSetKeyword("InstallDir", root);
    configSetKeyword("CDDir", cdDirectory);
}

void loadConfiguration(ConfigCallback callback, ...)
{
    theCallback = callback;
    theConfiguration.clear();
    theConfiguration.envLookup = 1;
    theConfiguration.addSection("ARGS");
    trace(CONFIG_TRACE, "Args:\n");

    va_list ap;
    va_start(ap, callback);
    int fileMode = 0;
    const char* text;
    while ((text = va_arg(ap, const char*)) != nullptr) {
        if (!fileMode && text[0] != '@') {
            trace(CONFIG_TRACE, "%s\n", text);
            theConfiguration.addArgs(text);
            continue;
        }
        fileMode = 1;
        if (text[0] == '@') text++;
        if (!*text) continue;
        theConfiguration.addSection(FileSpec(text).getFile(1));
        trace(CONFIG_TRACE, "Loading \"%s\"\n", text);
        theConfiguration.addFile(text);
    }
    va_end(ap);
    theConfiguration.addSection("END");
}

void saveConfiguration(const char* path)
{
    if (!path) return;
    int sectionLength = 0;
    char* section = theConfiguration.getSection(FileSpec(path).getFile(1), sectionLength);
    int endLength = 0;
    char* end = theConfiguration.getSection("END", endLength);

    BaseFile file;
    file.open((char*)path, FM_CREATE, 1);
    file.setCryptKey(cipherKey);
    // The header goes in front unless the file's text already starts with
    // it (it was read back from an earlier save). A file without a section
    // of its own still gets the header, so that it reads back deciphered.
    if (!section || sectionLength < MAGIC_HEADER_LENGTH
        || memcmp(section, magicHeader, MAGIC_HEADER_LENGTH) != 0)
        file.write((void*)magicHeader, MAGIC_HEADER_LENGTH, -1);
    if (section && sectionLength > 0) file.write(section, sectionLength, -1);
    if (end && endLength > 0) file.write(end, endLength, -1);
    file.close();
    theConfiguration.modified = 0;
}

void aerovaleSaveConfiguration(const char* directory)
{
    char path[PATH_BUFFER];
    if (directory)
        copyCut(path, makeFileSpec(FS_DIR, directory, FS_DIR, rootDir, FS_DIR, dataDir,
                                   FS_FILE, optionFileName, 0), sizeof path);
    else
        copyCut(path, makeFileSpec(FS_DIR, rootDir, FS_DIR, dataDir, FS_FILE, optionFileName, 0),
                sizeof path);
    saveConfiguration(path);
}

void processConfig()
{
    if (theConfiguration.modified) aerovaleSaveConfiguration(nullptr);
}

void setLanguageConfig(const char* languageName)
{
    languageConfig.clear();
    char path[QUERY_BUFFER];
    copyCut(path, getConfigString("LanguageSpec", languageName), sizeof path);
    languageConfig.addFile(path);
}

int configLoaded() { return theConfiguration.isValid(); }

void configClear() { theConfiguration.clear(); }

// The one place where the loader reaches the drives and the file system's
// recursive search; CD-ROM drives exist only in the Windows build.
char* findGameCD(char* destBuf, int maxLen)
{
    ZASSERT(destBuf != NULL);
    ZASSERT(maxLen > 0);
    if (!destBuf || maxLen <= 0) return nullptr;
    char drives[129];
    unsigned total = utilGetCDDriveStrings(128, drives);
    if (total == 0 || total > 128 || !drives[0]) return nullptr;
    drives[128] = 0;
    for (char* root = drives; *root && root < drives + 128; root += strlen(root) + 1) {
        if (fileRecursiveFind(root, cdKeyFile, destBuf, maxLen, 2)) return destBuf;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Queries.

// While it lives, {local.1} to {local.3} stand for the given texts.
namespace {
struct LocalArguments {
    Configuration local;
    LocalArguments(const char* first, const char* second, const char* third) : local("local")
    {
        // Each line holds at most 255 characters.
        if (first) local.addString("1=\"%.250s\"", first);
        if (second) local.addString("2=\"%.250s\"", second);
        if (third) local.addString("3=\"%.250s\"", third);
    }
    ~LocalArguments() { local.clear(); }
};
}

// A pool block of `size` bytes holding text (cut to fit). The block is taken
// only once the text is complete: the lookups that produced it take pool
// blocks of their own ({@FILE.KEY} and missionSpec), and a block taken
// before them could be reached again by the ring while they run. Without a
// pool block (no memory) the text goes to a fallback buffer of this unit.
static char* poolCopy(const char* text, int size)
{
    char* block = staticString(size);
    if (!block) {
        static char fallback[QUERY_BUFFER];
        block = fallback;
        if (size > (int)sizeof fallback) size = (int)sizeof fallback;
    }
    copyCut(block, text, (size_t)size);
    return block;
}

char* getConfigString(const char* key, const char* first, const char* second, const char* third)
{
    assertLoaded();
    ConfigLock lock;
    LocalArguments arguments(first, second, third);
    char value[QUERY_BUFFER] = "";
    theConfiguration.getKeyword(key, value, QUERY_BUFFER);
    return poolCopy(value, QUERY_BUFFER);
}

char* getConfigString(const char* key, int index)
{
    char value[QUERY_BUFFER] = "";
    theConfiguration.getKeyword(key, value, sizeof value);
    return getStringIndex(value, index);
}

char* getStringIndex(const char* text, int index)
{
    if (!text || index < 0) return poolCopy("", QUERY_BUFFER);
    char list[1024];
    copyCut(list, text, sizeof list);
    char* item = list;
    for (int i = 0; i < index; i++) {
        item = strchr(item, ';');
        if (!item) return poolCopy("", QUERY_BUFFER);
        item++;
    }
    char* end = strchr(item, ';');
    if (end) *end = 0;
    return poolCopy(item, QUERY_BUFFER);
}

int getConfigInt(const char* key)
{
    assertLoaded();
    char value[QUERY_BUFFER] = "";
    theConfiguration.getKeyword(key, value, sizeof value);
    return atoi(value);
}

int configInt(const char* key, int& variable)
{
    assertLoaded();
    char value[QUERY_BUFFER] = "";
    if (!theConfiguration.getKeyword(key, value, sizeof value)) return 0;
    int number = atoi(value);
    if (number == variable) return 0;
    variable = number;
    return 1;
}

int configString(const char* key, char* variable)
{
    return configString(key, variable, QUERY_BUFFER);
}

int configString(const char* key, char* variable, int size)
{
    assertLoaded();
    if (!variable || size <= 0) return 0;
    char value[QUERY_BUFFER] = "";
    if (!theConfiguration.getKeyword(key, value, size < QUERY_BUFFER ? size : QUERY_BUFFER))
        return 0;
    if (strcmp(value, variable) == 0) return 0;
    strcpy(variable, value);
    return 1;
}

int configDynamicString(const char* key, char*& variable)
{
    char value[QUERY_BUFFER] = "";
    configString(key, value);
    if (!value[0]) return 0;
    if (variable && sameIgnoringCase(variable, value)) return 0;
    kFree(variable);
    size_t n = strlen(value) + 1;
    variable = (char*)kMalloc(n);
    if (variable) memcpy(variable, value, n);
    return 1;
}

int configEquals(const char* key, const char* text)
{
    assertLoaded();
    char value[QUERY_BUFFER] = "";
    if (!theConfiguration.getKeyword(key, value, sizeof value)) return 0;
    return sameIgnoringCase(value, text ? text : "");
}

int configEquals(const char* key, int number)
{
    int value = 0;
    return configInt(key, value) && value == number;
}

int configSetKeyword(const char* key, const char* value)
{
    assertLoaded();
    int replaced = theConfiguration.setKeyword(key, value);
    if (theCallback) theCallback();
    return replaced;
}

int configSetKeyword(const char* key, int number)
{
    char text[20];
    snprintf(text, sizeof text, "%d", number);
    return configSetKeyword(key, text);
}

int configSet(const char* text)
{
    if (!text) return 0;
    char* cursor = (char*)text;
    ParseWord key(cursor, (char*)"=");
    ParseWord value(cursor, (char*)"\n");
    const char* k = key;
    const char* v = value;
    if (!*k) {
        trace(CONFIG_TRACE, "No keyword specified.\n");
        return 0;
    }
    if (configSetKeyword(k, v))
        trace(CONFIG_TRACE, "%s = \"%s\"\n", k, v);
    else
        trace(CONFIG_TRACE, "ADDED keyword: %s = \"%s\"\n", k, v);
    return 0;
}

int configGet(const char* text)
{
    if (!text) return 0;
    char* cursor = (char*)text;
    ParseWord key(cursor, (char*)"=\n");
    const char* k = key;
    if (!*k) {
        trace(CONFIG_TRACE, "No keyword specified.\n");
        return 0;
    }
    char value[QUERY_BUFFER] = "";
    if (configString(k, value))
        trace(CONFIG_TRACE, "%s = \"%s\"\n", k, value);
    else
        trace(CONFIG_TRACE, "%s = UNASSIGNED\n", k);
    return 0;
}

// Interprets source into out, a buffer of size characters (LONGEST_SYMBOL
// when size is 0 or less). The text is built in a buffer of this request
// and copied at the end, so that out may be a pool block: the lookups that
// source starts never write into it.
char* configInterpret(char* out, const char* source, int size, const char* first,
                      const char* second, const char* third)
{
    assertLoaded();
    if (!out) return out;
    if (size <= 0 || size > LONGEST_SYMBOL) size = LONGEST_SYMBOL;
    ConfigLock lock;
    LocalArguments arguments(first, second, third);
    char* work = (char*)malloc(LONGEST_SYMBOL);
    if (!work) {
        out[0] = 0;
        return out;
    }
    work[0] = 0;
    theConfiguration.interpret(work, source, size);
    copyCut(out, work, (size_t)size);
    free(work);
    return out;
}

char* configInterpret(const char* source, int size, const char* first, const char* second,
                      const char* third)
{
    assertLoaded();
    if (size <= 0) size = QUERY_BUFFER;
    if (size > LONGEST_SYMBOL) size = LONGEST_SYMBOL;
    char* work = (char*)malloc((size_t)size);
    if (!work) return poolCopy("", 1);
    configInterpret(work, source, size, first, second, third);
    char* result = poolCopy(work, size);
    free(work);
    return result;
}
