#include <gtest/gtest.h>
#include <direct.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "o/ConfigInterface.h"
#include "o/BaseFile.h"
#include "o/cipherKey.h"
#include "o/kpakFormat.h"
#include "o/staticString.h"
#include "o/trace.h"
#include "o/xlat.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"

// The tests run in order in one process: the global configuration, the
// current directory and the search roots carry over, so every test that
// needs a loaded configuration loads it itself, with absolute paths.
namespace {

// The working folder of this program, taken before any load moves it.
const std::string base = [] {
    char b[MAX_PATH];
    return std::string(_getcwd(b, sizeof b));
}();

std::string at(const std::string& relative) { return base + "\\" + relative; }

std::string deciphered(std::string bytes)
{
    if (!bytes.empty()) kramXor(&bytes[0], bytes.size(), 0, cipherKey, cipherKeyLength);
    return bytes;
}

std::string value(const char* key) { return getConfigString(key); }

void loadFrom(const std::string& programDir, const char* args = nullptr)
{
    snprintf(srcDir, sizeof srcDir, "%s\\", programDir.c_str());
    _putenv("IDENTITY=");
    _putenv("USER=pat");
    aerovaleLoadConfiguration(nullptr, args, 10, 51);
}

std::string currentDir()
{
    char b[MAX_PATH];
    return _getcwd(b, sizeof b);
}

int callbacks = 0;
void countCallback() { callbacks++; }

}  // namespace

TEST(ConfigInterface, QueriesBeforeLoadingAreReported)
{
    AssertionReports reports;
    ASSERT_FALSE(configLoaded());
    EXPECT_EQ(getConfigInt("NUM"), 0);
    EXPECT_TRUE(reports.saw("theConfiguration.isValid()"));
    EXPECT_STREQ(getConfigString("NUM"), "");
    size_t before = reports.boxes.count();
    EXPECT_STREQ(getConfigString("NUM", 0), "");   // the list form does not assert
    EXPECT_EQ(reports.boxes.count(), before);
}

TEST(ConfigInterface, LoadOrderAndPrecedence)
{
    // Other tests running at the same time lay out CDs of their own on D:,
    // so the CD is looked for before and after the load.
    char cd[256];
    std::string root = at("fixtures\\config\\game");
    std::string cdBefore = findGameCD(cd, 255) ? std::string(cd) : root;
    loadFrom(at("fixtures\\config\\game\\setup"), "G=args;MINOR_VERSION=7");
    ASSERT_TRUE(configLoaded());
    EXPECT_EQ(theConfiguration.envLookup, 1);

    // setup.cfg lies in ..\d\ of the program: its parent is the data root.
    EXPECT_EQ(value("InstallDir"), root);
    EXPECT_EQ(currentDir(), root);
    std::string cdAfter = findGameCD(cd, 255) ? std::string(cd) : root;
    std::string cdDir = value("CDDir");
    EXPECT_TRUE(cdDir == cdBefore || cdDir == cdAfter) << cdDir << " is neither " << cdBefore << " nor " << cdAfter;

    char sections[512];
    EXPECT_STREQ(theConfiguration.getSectionList("", sections, sizeof sections),
                 "ARGS;pat.cfg;user.cfg;options.cfg;dev.cfg;demo.cfg;setup.cfg;END;");

    struct Case { const char* key; const char* value; } cases[] = {
        {"A", "setup"}, {"B", "demo"}, {"C", "dev"}, {"D", "options"}, {"E", "user"},
        {"F", "personal"}, {"G", "args"},
        {"MAJOR_VERSION", "10"},        // the version lines come before the personal file
        {"MINOR_VERSION", "7"},         // and after the argument text
        {"version", "v10.51"},
        {"TITLE", "First mission / !"}, // {@FILE.KEY} through missionSpec
        {"NOPE", ""},
    };
    for (auto& t : cases) EXPECT_EQ(value(t.key), t.value) << t.key;

    // InstallDir and CDDir stand after [END], once each.
    std::string text = theConfiguration.text;
    size_t end = text.find("[END]");
    EXPECT_LT(end, text.find("InstallDir = \"" + root + "\""));
    configSetKeyword("InstallDir", "X:\\elsewhere");
    configSetKeyword("InstallDir", "X:\\again");
    text = theConfiguration.text;
    EXPECT_EQ(text.find("InstallDir"), text.rfind("InstallDir"));
    EXPECT_LT(end, text.find("InstallDir = \"X:\\again\""));
}

TEST(ConfigInterface, ProgramBesideSetupCfgAndMissingSetupCfg)
{
    loadFrom(at("fixtures\\config\\flat"));
    EXPECT_EQ(value("InstallDir"), at("fixtures\\config"));
    EXPECT_EQ(value("FLAT"), "1");

    AssertionReports reports;
    loadFrom(at("fixtures\\config\\none\\a\\b"), "K=1");
    EXPECT_TRUE(reports.saw("i<COUNTOF(searchPaths)"));
    EXPECT_EQ(value("K"), "1");
    EXPECT_EQ(value("version"), "v10.51");
}

TEST(ConfigInterface, Queries)
{
    loadFrom(at("fixtures\\config\\game\\setup"));
    EXPECT_STREQ(getConfigString("LanguageSpec", "german"), "d\\langgerman.cfg");
    EXPECT_STREQ(getConfigString("GREETING", "you"), "hello you and nobody");
    EXPECT_STREQ(getConfigString("GREETING", "you", "me", "them"), "hello you and me");

    struct Index { int index; const char* item; } items[] = {
        {0, "a"}, {1, "b"}, {2, "c"}, {3, ""}, {-1, ""},
    };
    for (auto& t : items) EXPECT_STREQ(getConfigString("LIST", t.index), t.item) << t.index;
    EXPECT_STREQ(getStringIndex(";x;", 0), "");
    EXPECT_STREQ(getStringIndex(";x;", 1), "x");
    EXPECT_STREQ(getStringIndex(";x;", 2), "");
    EXPECT_STREQ(getStringIndex(";x;", 3), "");

    EXPECT_EQ(getConfigInt("NUM"), 42);
    EXPECT_EQ(getConfigInt("NOPE"), 0);
    int n = 42;
    EXPECT_EQ(configInt("NUM", n), 0);
    n = 7;
    EXPECT_EQ(configInt("NOPE", n), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(configInt("NUM", n), 1);
    EXPECT_EQ(n, 42);

    char s[512] = "setup";
    EXPECT_EQ(configString("A", s), 0);
    EXPECT_EQ(configString("NOPE", s), 0);
    EXPECT_STREQ(s, "setup");
    EXPECT_EQ(configString("B", s), 1);
    EXPECT_STREQ(s, "demo");
    char small[4] = "xyz";
    EXPECT_EQ(configString("LanguageSpec", small, sizeof small), 1);
    EXPECT_STREQ(small, "d\\l");
    EXPECT_EQ(configString("LanguageSpec", small, sizeof small), 0);

    char* dynamic = nullptr;
    EXPECT_EQ(configDynamicString("EMPTY", dynamic), 0);
    EXPECT_EQ(dynamic, nullptr);
    EXPECT_EQ(configDynamicString("YES", dynamic), 1);
    EXPECT_STREQ(dynamic, "YES");
    char* kept = dynamic;
    EXPECT_EQ(configDynamicString("YES", dynamic), 0);
    EXPECT_EQ(dynamic, kept);
    EXPECT_EQ(configDynamicString("A", dynamic), 1);
    EXPECT_STREQ(dynamic, "setup");
    kFree(dynamic);

    struct Equal { const char* key; const char* text; int result; } equals[] = {
        {"YES", "yes", 1}, {"YES", "no", 0}, {"NOPE", "", 0}, {"EMPTY", "", 1},
    };
    for (auto& t : equals) EXPECT_EQ(configEquals(t.key, t.text), t.result) << t.key;
    EXPECT_EQ(configEquals("NUM", 42), 1);
    EXPECT_EQ(configEquals("NUM", 41), 0);
    EXPECT_EQ(configEquals("ZERO", 0), 0);   // a value of 0 never counts
    EXPECT_EQ(configEquals("NOPE", 0), 0);

    char out[64] = "";
    EXPECT_STREQ(configInterpret(out, "{A}-{local.1}-{local.3|none}", sizeof out, "one"),
                 "setup-one-none");
    EXPECT_STREQ(configInterpret(out, "0123456789{A}", 8), "0123456");
    EXPECT_STREQ(configInterpret("[{local.2}]", 32, "a", "b"), "[b]");
    // The temporary "local" configuration is gone after every query.
    EXPECT_EQ(getConfigListItem("local"), nullptr);
    EXPECT_STREQ(getConfigString("X", "1"), "");
    EXPECT_EQ(getConfigListItem("local"), nullptr);
}

TEST(ConfigInterface, SettingKeywordsAndLanguage)
{
    callbacks = 0;
    loadConfiguration(countCallback, "K=1", "@", at("fixtures\\config\\game\\d\\setup.cfg").c_str(),
                      (const char*)nullptr);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(configSetKeyword("K", "2"), 1);
    EXPECT_EQ(configSetKeyword("NEWKEY", 5), 0);
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(value("K"), "2");
    EXPECT_EQ(getConfigInt("NEWKEY"), 5);

    // global.KEY and fort.KEY go to their named configurations.
    configSetKeyword("global.G1", "g");
    configSetKeyword("FORT.F1", "f");
    EXPECT_STREQ(globalConfig.text, "G1 = \"g\"\r\n");
    EXPECT_STREQ(fortConfig.text, "F1 = \"f\"\r\n");
    EXPECT_EQ(value("global.g1"), "g");
    EXPECT_EQ(value("G1"), "");
    globalConfig.clear();
    fortConfig.clear();

    configSet("  SPACED = \"a value\"  ");
    EXPECT_EQ(value("SPACED"), "a value");
    std::string before = theConfiguration.text;
    configSet("= novalue");
    EXPECT_EQ(theConfiguration.text, before);
    EXPECT_EQ(configGet("SPACED"), 0);

    // The language file answers only what the main configuration leaves open.
    SetHDBasePath((char*)at("fixtures\\config\\game").c_str());
    setLanguageConfig("german");
    EXPECT_EQ(value("SHARED"), "main");
    EXPECT_EQ(value("ONLYLANG"), "ja");
    setLanguageConfig("klingon");
    EXPECT_EQ(value("ONLYLANG"), "");
    EXPECT_FALSE(languageConfig.isValid());

    char sections[128];
    loadConfiguration(nullptr, "a=1", "b=2;c=3", "@x\\missing.cfg", "", "@other", (const char*)nullptr);
    EXPECT_STREQ(theConfiguration.text,
                 "[ARGS]\r\na=1\r\nb=2\r\nc=3\r\n[missing.cfg]\r\n[other]\r\n[END]\r\n");
    EXPECT_STREQ(theConfiguration.getSectionList("", sections, sizeof sections),
                 "ARGS;missing.cfg;other;");
    configClear();
    EXPECT_FALSE(configLoaded());
}

namespace {
std::string traced;
void recordTrace(int, const char* fmt, va_list ap)
{
    char line[512];
    vsnprintf(line, sizeof line, fmt, ap);
    traced += line;
}
}  // namespace

TEST(ConfigInterface, SetAndGetTexts)
{
    TraceHook previous = traceHook;
    traceHook = recordTrace;
    traced.clear();
    loadConfiguration(nullptr, "A=1", "@", "x\\none.cfg", (const char*)nullptr);
    EXPECT_EQ(traced, "Args:\nA=1\nLoading \"x\\none.cfg\"\n");

    struct Case { int set; const char* text; const char* trace; const char* value; } cases[] = {
        {1, "NEW = \"a b\"", "ADDED keyword: NEW = \"a b\"\n", "a b"},
        {1, "new=c\nignored", "new = \"c\"\n", "c"},
        {1, " = x", "No keyword specified.\n", nullptr},
        {0, "NEW", "NEW = \"c\"\n", nullptr},
        {0, "A=", "A = \"1\"\n", nullptr},
        {0, "MISSING", "MISSING = UNASSIGNED\n", nullptr},
        {0, "", "No keyword specified.\n", nullptr},
    };
    for (auto& t : cases) {
        traced.clear();
        EXPECT_EQ(t.set ? configSet(t.text) : configGet(t.text), 0);
        EXPECT_EQ(traced, t.trace) << t.text;
        if (t.value) {
            EXPECT_EQ(value("NEW"), t.value) << t.text;
        }
    }
    traceHook = previous;
}

// The saved options file: enciphered, the header glued to the options
// file's first line, the run-time keywords after it, a single header after
// saving a file that was itself read back.
TEST(ConfigInterface, SavedOptionsFile)
{
    std::string tree = at("save");
    for (const char* dir : {"save", "save\\d", "out", "out\\d"}) CreateDirectoryA(at(dir).c_str(), nullptr);
    writeFile(tree + "\\d\\setup.cfg", "S = setup\r\n");
    writeFile(tree + "\\d\\options.cfg", "OPT = first\r\nOPT2 = second\r\n");
    DeleteFileA(at("out\\d\\options.cfg").c_str());

    loadFrom(tree + "\\d");
    std::string cdDir = value("CDDir");
    configSetKeyword("currentLanguage", "german");
    EXPECT_EQ(theConfiguration.modified, 1);
    aerovaleSaveConfiguration(at("out").c_str());
    EXPECT_EQ(theConfiguration.modified, 0);

    std::string bytes = readFile(at("out\\d\\options.cfg"));
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[2], 0);
    std::string expected = std::string(magicHeader) + "OPT = first\r\nOPT2 = second\r\n"
        + "InstallDir = \"" + tree + "\"\r\nCDDir = \"" + cdDir + "\"\r\ncurrentLanguage = \"german\"\r\n";
    EXPECT_EQ(deciphered(bytes), expected);

    // Read back: deciphered, the header in front of the first line.
    {
        Configuration back;
        back.addFile(at("out\\d\\options.cfg").c_str());
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(std::string(back.text), expected);
        char v[64];
        EXPECT_EQ(back.getKeyword("OPT2", v, sizeof v), 1);
        EXPECT_STREQ(v, "second");
        EXPECT_EQ(back.getKeyword("currentLanguage", v, sizeof v), 1);
        EXPECT_STREQ(v, "german");
    }

    // Saving into the tree's own options file (relative to the hard-disk
    // root) and loading it again: the first line is lost to the header, the
    // rest reads back.
    configSetKeyword("first", "yes");
    processConfig();
    EXPECT_EQ(theConfiguration.modified, 0);
    loadFrom(tree + "\\d");
    EXPECT_EQ(value("first"), "yes");
    EXPECT_EQ(value("OPT2"), "second");
    EXPECT_EQ(value("OPT"), "");
    // Saving that text again keeps a single header.
    configSetKeyword("second", "yes");
    processConfig();
    std::string again = deciphered(readFile(tree + "\\d\\options.cfg"));
    EXPECT_EQ(again.compare(0, MAGIC_HEADER_LENGTH, magicHeader), 0);
    EXPECT_EQ(again.find(magicHeader, 1), std::string::npos);
    EXPECT_NE(again.find("OPT2 = second\r\n"), std::string::npos);
    EXPECT_NE(again.find("first = \"yes\"\r\n"), std::string::npos);
    EXPECT_NE(again.find("second = \"yes\"\r\n"), std::string::npos);

    // A file without a section of its own gets the header and the END text.
    saveConfiguration(at("out\\d\\extra.cfg").c_str());
    std::string extra = deciphered(readFile(at("out\\d\\extra.cfg")));
    EXPECT_EQ(extra.compare(0, MAGIC_HEADER_LENGTH, magicHeader), 0);
    EXPECT_NE(extra.find("second = \"yes\"\r\n"), std::string::npos);
}

void writeArchive(const std::string& path, const char* member, const char* key)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    KRAMMember m{member, "data", 4};
    EXPECT_EQ(kramWriteArchive(f, &m, 1, key, nullptr), 1);
    fclose(f);
}

// The game CD (drive D: of the test prefix is a CD-ROM drive on the build
// tree's folder cdrom): found by its marker, it becomes the CD root and its
// archives are registered, as are those of the hard-disk root.
#ifdef _WIN32  // needs the prefix's CD-ROM drive
TEST(ConfigInterface, GameCDAndArchives)
{
    ASSERT_EQ(GetDriveTypeA("D:\\"), (UINT)DRIVE_CDROM);
    std::string cdFolder = base.substr(0, 3) + "cdrom\\config.cdtest";
    for (const std::string& dir : {at("arch"), at("arch\\d"), cdFolder, cdFolder + "\\disk"})
        CreateDirectoryA(dir.c_str(), nullptr);
    writeFile(at("arch\\d\\setup.cfg"), "S = 1\r\n");
    writeArchive(at("arch\\hd.kpak"), "hdonly.txt", nullptr);
    writeFile(cdFolder + "\\disk\\cd.aerovale.quorvex.vantorix", "");
    writeArchive(cdFolder + "\\disk\\cd.kpak", "cdonly.txt", cipherKey);

    char cd[256];
    ASSERT_NE(findGameCD(cd, sizeof cd), nullptr);
    if (strcmp(cd, "D:\\config.cdtest\\disk") != 0) {
        // The drive is shared: another test's CD tree came first.
        EXPECT_NE(readFile(std::string(cd) + "\\cd.aerovale.quorvex.vantorix"), "<missing>");
        GTEST_SKIP() << "another game CD on D: is found first: " << cd;
    }
    EXPECT_EQ(findGameCD(cd, 6), cd);   // cut at the capacity
    EXPECT_STREQ(cd, "D:\\co");

    loadFrom(at("arch\\d"));
    EXPECT_EQ(value("CDDir"), "D:\\config.cdtest\\disk");
    EXPECT_STREQ(GetCDBasePath(), "D:\\config.cdtest\\disk");
    EXPECT_EQ(value("InstallDir"), at("arch"));
    EXPECT_STREQ(GetHDBasePath(), at("arch").c_str());
    EXPECT_EQ(FileExists("hdonly.txt"), 2);
    EXPECT_EQ(FileExists("cdonly.txt"), 4);
    EXPECT_EQ(FileExists("d\\setup.cfg"), 1);

    DeleteFileA((cdFolder + "\\disk\\cd.aerovale.quorvex.vantorix").c_str());
    EXPECT_EQ(findGameCD(cd, sizeof cd), nullptr);
}
#endif

TEST(ConfigInterface, MagicHeaderAndFindGameCDPreconditions)
{
    EXPECT_EQ(strlen(magicHeader), (size_t)MAGIC_HEADER_LENGTH);
    EXPECT_EQ(magicHeader[0], cipherKey[0]);
    EXPECT_EQ(magicHeader[2], cipherKey[2]);

    AssertionReports reports;
    char b[8];
    EXPECT_EQ(findGameCD(nullptr, 10), nullptr);
    EXPECT_TRUE(reports.saw("destBuf != NULL"));
    EXPECT_EQ(findGameCD(b, 0), nullptr);
    EXPECT_TRUE(reports.saw("maxLen > 0"));
}

// Hostile references through {@FILE.KEY}: the missionSpec lookup of a
// reference is part of the request that met it, and results are never
// overwritten by the pool blocks of their own references.
TEST(ConfigInterface, FileReferencesShareOneBudgetAndKeepTheirResult)
{
    std::string twenty;
    for (int i = 0; i < 20; i++) twenty += "{@m1.title},";
    loadFrom(at("fixtures\\config\\game\\setup"));
    ASSERT_TRUE(configLoaded());
    configSetKeyword("TWENTY", twenty.c_str());
    configSetKeyword("LOOP", "{@loop.key}");

    std::string expected;
    for (int i = 0; i < 20; i++) expected += "First mission,";
    {
        AssertionReports reports;
        EXPECT_EQ(value("TWENTY"), expected);
        char* interpreted = configInterpret("{TWENTY}", 1024);
        EXPECT_EQ(std::string(interpreted), expected);
        EXPECT_EQ(reports.boxes.count(), 0u);
    }

    // A missionSpec whose value refers to a file again: the chain ends
    // within the request's depth, with one report and no overflow of the
    // list of configurations.
    int registered = totalConfigs;
    configSetKeyword("missionSpec", "{@again.x}");
    {
        AssertionReports reports;
        EXPECT_EQ(value("LOOP"), "{Not Found:@LOOP.KEY}");
        ASSERT_EQ(reports.boxes.count(), 1u);
        EXPECT_NE(reports.boxes.last().text.find(LOOKUP_BUDGET_REPORT), std::string::npos);
        EXPECT_FALSE(reports.saw("totalConfigs < MAX_CONFIGS"));
        // The next request has a budget of its own (and is reported again).
        EXPECT_EQ(value("LOOP"), "{Not Found:@LOOP.KEY}");
        EXPECT_EQ(reports.boxes.count(), 2u);
    }
    EXPECT_EQ(totalConfigs, registered);

    // configInterpret with a size beyond the pool's limit writes into a
    // block of that size (a cut block overflows under the sanitizers).
    configSetKeyword("missionSpec", "d\\{local.1}.mis");
    std::string longSource(3000, 'x');
    longSource += "{@m1.title}";
    char* big = configInterpret(longSource.c_str(), 4096);
    EXPECT_EQ(std::string(big), std::string(3000, 'x') + "First mission");
    char* cut = configInterpret(longSource.c_str(), 2048);
    EXPECT_EQ(std::string(cut), std::string(2047, 'x'));
}

// The diagnostics workers read their lists at the same time, with
// {@FILE.KEY} references among them and queries that bind {local.1}: every
// reader gets its own right values, however the threads interleave.
TEST(ConfigInterface, ThreadsReadReferencesAtTheSameTime)
{
    loadFrom(at("fixtures\\config\\game\\setup"));
    ASSERT_TRUE(configLoaded());
    configSetKeyword("Ping0", "{@m1.title}");
    configSetKeyword("PingName0", "{@m1.title} for {GREETING}");
    int registered = totalConfigs;
    BoxRecorder reports;
    const int threads = 4, reads = 3000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, &wrong] {
            const char* who = (t & 1) ? "odd" : "even";
            std::string greeting = std::string("hello ") + who + " and nobody";
            for (int i = 0; i < reads; i++) {
                char v[512] = "";
                switch ((i + t) % 3) {
                case 0:
                    configString("Ping0", v);
                    if (strcmp(v, "First mission") != 0) wrong++;
                    break;
                case 1:
                    if (greeting != getConfigString("GREETING", who)) wrong++;
                    break;
                default:
                    if (std::string("First mission for ") + greeting
                        != configInterpret("{PingName0}", 512, who))
                        wrong++;
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(totalConfigs, registered);
    EXPECT_EQ(reports.count(), 0u);
}
