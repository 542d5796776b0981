// The translation files of the demo CD cover every text the program passes
// through XLAT. The build lists those texts with the scanner of
// tests/setup/xlatscan (xlatkeys.txt in this program's working folder); this
// program loads both files through the real translator and checks that every
// listed text has a German and a Portuguese entry whose printf conversions
// are those of the English text.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "o/xlat.h"
#include "o/xlatFormats.h"
#include "tests/support/paths.h"
#include "tests/setup/translations.h"

namespace {

struct ScannedKey {
    std::string where;  // file:line of the literal
    std::string text;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The scanner's escapes: \\ \n \t \r \xHH.
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += (char)(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// A text as it is written in the sources, for messages.
std::string show(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + (char)c;
        else
            out += (char)c;
    }
    return out + "\"";
}

std::vector<ScannedKey> readKeys(const char* path)
{
    std::vector<ScannedKey> keys;
    FILE* f = fopen(path, "rb");
    if (!f) return keys;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        keys.push_back({line.substr(0, tab), unescape(line.substr(tab + 1))});
    }
    return keys;
}

const int kLanguages[] = {german, portuguese};

}  // namespace

TEST(XlatScan, ReadsLiteralsAsTheCompilerDoes)
{
    std::vector<ScannedKey> keys = readKeys("scansample.txt");
    std::vector<std::string> got;
    for (const ScannedKey& k : keys) got.push_back(k.where + " " + k.text);
    // Rules of the sample: call:XLAT call:helper init:table init:PageRow
    // init:format (this file only) body:name.
    std::vector<std::string> want = {
        "scansample.cpp.in:6 first",
        "scansample.cpp.in:6 second",
        "scansample.cpp.in:6 joined across lines",
        "scansample.cpp.in:8 Title one",
        "scansample.cpp.in:8 Title two",
        "scansample.cpp.in:14 plain",
        "scansample.cpp.in:15 tab\tnew\nquote\"back\\slash",
        "scansample.cpp.in:16 octal\101\0612 hex\x41" "1 \x7e",
        "scansample.cpp.in:17 either",
        "scansample.cpp.in:17 or",
        "scansample.cpp.in:18 raw \"text\"",
        "scansample.cpp.in:20 helper text %s\n",
        "scansample.cpp.in:21 only here",
        "scansample.cpp.in:21 and here",
        "scansample.cpp.in:23 spaced",
        "scansample.cpp.in:28 body one",
        "scansample.cpp.in:29 body two",
    };
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // The one XLAT call of the sample without a literal is listed apart.
    std::vector<ScannedKey> indirect = readKeys("scanindirect.txt");
    ASSERT_EQ(indirect.size(), 1u);
    EXPECT_EQ(indirect[0].where + " " + indirect[0].text, "scansample.cpp.in:19 row->title");
}

TEST(XlatScan, ConversionCheckSeesOrderCountAndMixing)
{
    struct Case {
        const char* key;
        const char* text;
        bool same;
    };
    const Case cases[] = {
        {"Port %d of %s", "%s: Port %d", false},
        {"Port %d of %s", "Auf %1!s!: Port %0!d!", true},
        {"Port %d of %s", "Auf %1!s!: Port %1!s!", false},  // argument 0 unused
        {"Port %d of %s", "Port %d", false},
        {"Port %d of %s", "Port %5d von %s", false},
        {"Port %d of %s", "Port %0!d! von %s", false},  // ordinary after positional
        {"Port %d of %s", "Port %d von %1!s!", true},    // ordinary before positional
        {"Port %d of %s", "Port %d von %0!s!", false},   // argument 0 converted two ways
        {"Port %*d of %s", "Port %*d von %2!s!", false},  // '*' before positional
        {"Port %d of %s", "Port %0!d von %1!s!", false},  // unclosed
        {"100%% of %s", "%s zu 100%%", true},
        {"Code:%d; Should be:%d\n", "Code:%d; erwartet:%d\n", true},
        {"len=%ld", "Länge=%d", false},
        {"no conversions", "keine", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlatConversionMismatch(c.key, c.text).empty(), c.same) << c.key << " / " << c.text;
}

// Every XLAT of a text that is not written at the call must have its texts
// listed by a rule of the scan (tests/setup/CMakeLists.txt, XLAT_RULES).
// A new such call fails here until a rule covers it and it is added below.
TEST(XlatCoverage, EveryIndirectTranslationIsCoveredByARule)
{
    struct Covered {
        const char* file;
        const char* argument;  // a trailing '[' matches any index
        const char* rule;
    };
    const Covered covered[] = {
        {"setup/Install.cpp", "format", "call:installError, init:format"},
        {"setup/Uninstall.cpp", "format", "call:refuse"},
        {"setup/diag.cpp", "english", "call:setBeginCaptions"},
        {"setup/diag.cpp", "testStatusTitle[", "init:testStatusTitle"},
        {"setup/report.cpp", "testStatusTitle[", "init:testStatusTitle"},
        {"setup/unattended.cpp", "testStatusTitle[", "init:testStatusTitle"},
        {"setup/unattended.cpp", "words.errorFormat", "call:badWord, call:badFile"},
        {"setup/dialog.cpp", "row.title", "init:PageInfo"},
        {"setup/sysinfo.cpp", "cpu", "init:cpu"},
        {"setup/ping.cpp", "icmpStatusText(status)", "init:icmpErrors, body:icmpStatusText"},
        {"o/xlat.cpp", "langToString(language)", "init:langNames"},
    };
    std::vector<ScannedKey> sites = readKeys("xlatindirect.txt");
    EXPECT_FALSE(sites.empty());
    std::string uncovered;
    for (const ScannedKey& site : sites) {
        std::string file = site.where.substr(0, site.where.rfind(':'));
        bool found = false;
        for (const Covered& c : covered) {
            std::string arg = c.argument;
            bool prefix = !arg.empty() && arg.back() == '[';
            if (file == c.file && (prefix ? site.text.compare(0, arg.size(), arg) == 0 : site.text == arg)) found = true;
        }
        if (!found) uncovered += "\n  " + site.where + " XLAT(" + site.text + ")";
    }
    EXPECT_TRUE(uncovered.empty()) << "translated texts that no rule of the scan lists:" << uncovered;
}

TEST(XlatCoverage, EveryTranslatedTextHasBothTranslations)
{
    std::vector<ScannedKey> keys = readKeys("xlatkeys.txt");
    // Each kind of place the build lists texts from shows up.
    std::set<std::string> texts;
    for (const ScannedKey& k : keys) texts.insert(k.text);
    for (const char* expected : {"Next >", "Welcome", "Install Status", "german", "bad route", "Success",
                                 "Details for Ping test: ", "Passed", "Begin Tests", "Pentium or compatible",
                                 "Unable to create a file on the local drive (%s)\n",
                                 "Maximal install requires %d bytes of free disk space.\n%s has %d bytes free",
                                 "The directory \"%s\" lies in the Windows directory. Setup does not remove anything "
                                 "there, so nothing was deleted."})
        EXPECT_EQ(texts.count(expected), 1u) << "not listed: " << show(expected);

    ASSERT_TRUE(loadDemoTranslations()) << "translation files missing from " << buildPath("demo-cd\\d");
    std::string missing;
    std::set<std::string> reported;
    for (int language : kLanguages) {
        setCurrentLanguage(language);
        for (const ScannedKey& k : keys) {
            const char* text = XLAT(k.text.c_str());
            if (strcmp(text, theTranslator.untranslated[language]) != 0) continue;
            std::string line = std::string("xlat.") + langToString(language) + ": " + k.where + " " + show(k.text);
            if (reported.insert(line).second) missing += "\n  " + line;
        }
    }
    setCurrentLanguage(english);
    EXPECT_TRUE(missing.empty()) << "texts without a translation:" << missing;
}

TEST(XlatCoverage, TranslationsKeepTheConversionsOfTheirKeys)
{
    ASSERT_TRUE(loadDemoTranslations());
    std::string wrong;
    int checked = 0;
    for (const LangTableNode& bucket : theTranslator.buckets) {
        for (const LangTableNode* node = bucket.next; node; node = node->next) {
            for (int language : kLanguages) {
                const char* text = node->texts[language];
                if (!text) continue;
                checked++;
                std::string why = xlatConversionMismatch(node->key, text);
                if (!why.empty())
                    wrong += std::string("\n  xlat.") + langToString(language) + ": " + show(node->key) + " -> " +
                             show(text) + ": " + why;
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(wrong.empty()) << "translations that format differently:" << wrong;
}
