// The shipped analysis databases against the runs the diagnostics can
// finish with: every entry can match some finished run, and every failure
// reason of every test is explained by an entry.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "setup/AnalysisCheck.h"
#include "setup/Analyze.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

namespace {

std::string describe(const std::vector<AnalysisFinding>& findings)
{
    std::string out;
    for (const AnalysisFinding& f : findings)
        out += std::string("\n  ") + (f.error ? "error" : "warning") + " line " + std::to_string(f.line) + ": " +
               f.text;
    return out;
}

const char* const kLanguages[] = {"english", "german", "portuguese"};

// The header of the first entry of the language's shipped analysis
// database that matches the result string (entries take their slots in the
// order of their header lines).
std::string firstEntry(const char* language, const std::string& result)
{
    std::string name = buildPath("demo-cd") + "\\d\\analysis." + language;
    int size = 0;
    char* text = loadFile(name.c_str(), 0, &size, 1);
    if (!text) return "(no database)";
    text[size] = 0;
    std::vector<std::string> headers;
    for (char* line = text; line && *line;) {
        char* lf = strchr(line, '\n');
        std::string l(line, lf ? (size_t) (lf - line) : strlen(line));
        if (!l.empty() && l[0] == '[' && l.rfind(']') != std::string::npos) headers.push_back(l.substr(1, l.rfind(']') - 1));
        line = lf ? lf + 1 : nullptr;
    }
    ProblemDatabase db;
    db.parse(text, size);
    int found[MAX_PROBLEMS];
    if (db.processResultString(result.c_str(), found) == 0) return "(none)";
    return found[0] < (int) headers.size() ? headers[(size_t) found[0]] : "(unknown)";
}


}  // namespace

TEST(AnalysisDatabases, ShippedEntriesCanMatchAndEveryReasonIsExplained)
{
    SetHDBasePath(buildPath("demo-cd").c_str());
    for (const char* language : kLanguages) {
        std::vector<AnalysisFinding> findings;
        std::string name = std::string("d\\analysis.") + language;
        EXPECT_TRUE(checkAnalysisDatabase(name.c_str(), findings)) << name;
        EXPECT_TRUE(findings.empty()) << name << ":" << describe(findings);
    }
    SetHDBasePath("");
}

TEST(AnalysisDatabases, FinishedRunsAreTheResultStringsOfTheBoard)
{
    const std::vector<std::string>& runs = finishedRunResults();
    auto has = [&](const std::string& s) {
        for (const std::string& r : runs)
            if (r == s) return true;
        return false;
    };
    EXPECT_TRUE(has("Bp0 Ep0 Fp0 Hp0 Ip0 "));
    EXPECT_TRUE(has("Bf2 En0 Fn0 Hn0 In0 "));
    EXPECT_TRUE(has("Bp0 Ef1 Ff1 Hf2 If5 "));   // Receive runs after a failed Transmit
    EXPECT_TRUE(has("Bp0 Ep0 Fp0 Hf8 In0 "));   // mixed Transmit ports reset Receive
    EXPECT_TRUE(has("Bp0 Ec0 Fp0 Hc0 Ic0 "));
    EXPECT_TRUE(has("Bp0 Ep0 Fp0 Hn0 If14 "));
    EXPECT_TRUE(has("Bp0 Ef2 Ff1 Hf2 If15 "));  // no name found: no echo sent, no call-back asked for
    EXPECT_TRUE(has("Bp0 Ef3 Ff1 Hf3 If5 "));   // no network: every echo failed at once
    EXPECT_TRUE(has("Bp0 Ep0 Fp0 Hf9 If17 "));  // a server that does not answer
    for (const std::string& r : runs) {
        EXPECT_EQ(r.find("Ef4"), std::string::npos) << r;
        if (r.find("Hf8 ") != std::string::npos) {
            EXPECT_NE(r.find("Hf8 In0 "), std::string::npos) << r;
        }
        if (r.compare(0, 2, "Bf") == 0) {
            EXPECT_EQ(r.substr(4), "En0 Fn0 Hn0 In0 ");  // no worker starts
        }
        else
            EXPECT_EQ(r.compare(0, 4, "Bp0 "), 0) << r;
    }
}

// What a player sees first for the runs of a broken network, in every
// language: an entry that is true for what happened on the wire.
TEST(AnalysisDatabases, TheFirstEntrySaysWhatHappened)
{
    struct Case {
        const char* result;
        const char* first;
    } cases[] = {
        // No name is found (the name server drops queries): no echo sent,
        // no connection tried.
        {"Bp0 Ef2 Ff1 Hf2 If15 ", "Bp0 Ef2 Ff1 Hf2 "},
        // No network: every echo failed at once.
        {"Bp0 Ef3 Ff1 Hf2 If15 ", "Bp0 Ef3 Ff1 Hf[23] "},
        {"Bp0 Ef3 Ff1 Hf3 If5 ", "Bp0 Ef3 Ff1 Hf[23] "},
        // Echoes were sent and not answered, names fail.
        {"Bp0 Ef1 Ff1 Hf3 If5 ", "Bp0 Ef1 Ff1 Hf[23] "},
        {"Bp0 Ef2 Fp0 Hp0 Ip0 ", "Ef2 "},
        {"Bp0 Ef3 Fp0 Hp0 Ip0 ", "Ef3 "},
        {"Bp0 Ef1 Ff1 Hp0 Ip0 ", "Ef1 "},
        // Only the Transmit test had the address: the call-back requests.
        {"Bp0 Ep0 Fp0 Hn0 If15 ", "If15 "},
        {"Bp0 Ep0 Fp0 Hp0 If16 ", "If16 "},
        {"Bp0 Ep0 Fp0 Hp0 If8 ", "Hp0 If8 "},
        {"Bp0 Ep0 Fp0 Hf9 In0 ", "Hf9 "},
        {"Bp0 Ep0 Fp0 Hp0 If17 ", "If17 "},
        {"Bp0 Ep0 Fp0 Hf3 If5 ", "Ep0 Fp0 Hf3 "},
    };
    for (const char* language : kLanguages)
        for (const Case& c : cases) EXPECT_EQ(firstEntry(language, c.result), c.first) << language << ": " << c.result;
}

TEST(AnalysisDatabases, CheckReportsWhatAPlayerWouldMiss)
{
    struct Case {
        const char* text;
        int error;
        const char* finding;  // start of the expected finding's text
        int line;
    };
    const Case cases[] = {
        // A ping reason that no run ends with.
        {"[Bp0 ]\r\n-p-\r\nx\r\n-a-\r\ny\r\n-s-\r\nz\r\n[E[fc]4 ]\r\n-p-\r\nx\r\n-a-\r\ny\r\n-s-\r\nz\r\n", 0,
         "[E[fc]4 ]: no finished run can match this entry", 8},
        // An entry about the socket test matches every run but explains no
        // failure of the others.
        {"[Bp0 ]\r\n-p-\r\nx\r\n-a-\r\ny\r\n-s-\r\nz\r\n", 1, "no entry explains reason 9 of the Receive test (If9)",
         0},
        {"[If[0-9]+ ]\r\n-p-\r\nx\r\n-a-\r\n-s-\r\nz\r\n", 1, "[If[0-9]+ ]: the analysis text is empty", 1},
        {"[Hf1 ]\n-p-\nx\n-a-\ny\n-s-\nz\n", 1, "lines must end in CR LF", 0},
    };
    for (const Case& c : cases) {
        writeFile("analysis.fixture", c.text);
        std::vector<AnalysisFinding> findings;
        EXPECT_TRUE(checkAnalysisDatabase("analysis.fixture", findings));
        bool found = false;
        for (const AnalysisFinding& f : findings)
            if (f.error == c.error && f.line == c.line && f.text.compare(0, strlen(c.finding), c.finding) == 0)
                found = true;
        EXPECT_TRUE(found) << c.finding << " not in" << describe(findings);
    }
    std::vector<AnalysisFinding> none;
    EXPECT_FALSE(checkAnalysisDatabase("analysis.missing", none));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].error, 1);
}
