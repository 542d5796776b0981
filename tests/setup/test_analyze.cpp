// The analysis database: its parsing rules, matching on result strings,
// the limits of its table and of a pattern, the problem dialog with its
// wrapping navigation, and the shipped databases of the three languages.
#include <gtest/gtest.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "o/BaseFile.h"
#include "o/regexp.h"
#include "o/xlat.h"
#include "setup/Analyze.h"
#include "tests/setup/problemdriver.h"
#include "tests/setup/shell.h"
#include "tests/support/boxes.h"

using problemdriver::Driver;
using problemdriver::shown;

namespace {

// Writes text to a file of the working folder and loads it into db.
int loadText(ProblemDatabase& db, const std::string& text)
{
    FILE* f = fopen("db.txt", "wb");
    if (!f) return 0;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    db.clear();
    return db.load("db.txt");
}

std::string entry(const std::string& pattern, const std::string& p, const std::string& a, const std::string& s)
{
    return "[" + pattern + "]\r\n-p-\r\n" + p + "\r\n-a-\r\n" + a + "\r\n-s-\r\n" + s + "\r\n";
}

std::vector<int> matches(ProblemDatabase& db, const char* result)
{
    int indices[MAX_PROBLEMS];
    int n = db.processResultString(result, indices);
    return std::vector<int>(indices, indices + n);
}

const char kAllPassed[] = "Bp0 Ep0 Fp0 Hp0 Ip0 ";

TEST(ProblemDatabase, ParsesEntriesAndTheirTexts)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    std::string text = "Comment lines before the first header\r\n[not a header of its own\r\n"
                       "[Hf3]\r\nignored between header and marker\r\n-p-\r\nNo connection.\r\n"
                       "-a-\r\nFirst line.\r\nSecond line.\r\n-s- trailing words are ignored\r\nCheck the cable.\r\n"
                       "[E[fc]1]\r\n-p-\r\n-a-\r\n-s-\r\nLast solution\r\n";
    ASSERT_EQ(1, loadText(db, text));
    // The second line is examined as a header but holds no ']'.
    ASSERT_EQ(2, db.probCount);
    EXPECT_STREQ("No connection.", db.getProblem(0).problemText);
    EXPECT_STREQ("First line.\r\nSecond line.", db.getProblem(0).analysisText);
    EXPECT_STREQ("Check the cable.", db.getProblem(0).solutionText);
    // Empty texts stay empty; the last solution runs to the end of the file.
    EXPECT_STREQ("", db.getProblem(1).problemText);
    EXPECT_STREQ("", db.getProblem(1).analysisText);
    EXPECT_STREQ("Last solution\r\n", db.getProblem(1).solutionText);
    EXPECT_EQ(0u, boxes.count());
}

// An empty solution text ends where the next entry's header begins: it
// reads empty, not as the next pattern.
TEST(ProblemDatabase, AnEmptySolutionBeforeAnotherEntryStaysEmpty)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    ASSERT_EQ(1, loadText(db, "[Ff1]\r\n-p-\r\nP1\r\n-a-\r\nA1\r\n-s-\r\n" + entry("Hf3", "P2", "A2", "S2")));
    ASSERT_EQ(2, db.probCount);
    EXPECT_STREQ("A1", db.getProblem(0).analysisText);
    EXPECT_STREQ("", db.getProblem(0).solutionText);
    EXPECT_STREQ("P2", db.getProblem(1).problemText);
    EXPECT_EQ(std::vector<int>{1}, matches(db, "Bp0 Ep0 Fp0 Hf3 In0 "));
    EXPECT_EQ(0u, boxes.count());
}

TEST(ProblemDatabase, MatchesPatternsAnywhereInTheResultString)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    ASSERT_EQ(1, loadText(db, entry("Hf3", "a", "b", "c") + entry("E[fc]1", "a", "b", "c") +
                                  entry("Bp0 Ep0 Fp0 H", "a", "b", "c") + entry("If(1[0-3])", "a", "b", "c")));
    ASSERT_EQ(4, db.probCount);
    struct Case {
        const char* result;
        std::vector<int> expected;
    } cases[] = {
        {kAllPassed, {2}},
        {"Bp0 Ep0 Fp0 Hf3 In0 ", {0, 2}},
        {"Bp0 Ef1 Fp0 Hp0 Ip0 ", {1}},
        {"Bp0 Ep0 Fp0 Hf2 In0 ", {2}},
        {"Bp0 Ef1 Ff1 Hf3 In0 ", {0, 1}},
        {"Bp0 Ec1 Fc0 Hc0 Ic0 ", {1}},
        {"Bp0 Ep0 Fp0 Hp0 If12 ", {2, 3}},
        {"Bp0 Ep0 Fp0 Hp0 If14 ", {2}},
        {"Bf1 En0 Fn0 Hn0 In0 ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, matches(db, c.result)) << c.result;
}

TEST(ProblemDatabase, FilesThatGiveNoEntries)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    // LF-only line ends: the cut at a header's end removes its ']'.
    ASSERT_EQ(1, loadText(db, "[Hf3]\n-p-\nx\n-a-\ny\n-s-\nz\n[Ff1]\n-p-\nx\n-a-\ny\n-s-\nz\n"));
    EXPECT_EQ(0, db.probCount);
    EXPECT_TRUE(matches(db, "Bp0 Ep0 Ff1 Hf3 In0 ").empty());
    // A header on the file's last line, and a file without headers.
    ASSERT_EQ(1, loadText(db, "text\r\n[Hf3]"));
    EXPECT_EQ(0, db.probCount);
    ASSERT_EQ(1, loadText(db, ""));
    EXPECT_EQ(0, db.probCount);
    // A file that is not there.
    db.clear();
    EXPECT_EQ(0, db.load("no such database.txt"));
    EXPECT_EQ(nullptr, db.textBuffer);
    EXPECT_EQ(0u, boxes.count());
}

TEST(ProblemDatabase, TooManyEntriesAreReadUpToWhatFits)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    std::string text;
    for (int i = 0; i < MAX_PROBLEMS + 6; i++) {
        std::string n = std::to_string(i);
        text += entry("X" + n + " ", "problem " + n, "analysis " + n, "solution " + n);
    }
    ASSERT_EQ(1, loadText(db, text));
    EXPECT_EQ(MAX_PROBLEMS, db.probCount);
    EXPECT_STREQ("solution 63", db.getProblem(MAX_PROBLEMS - 1).solutionText);
    EXPECT_EQ(std::vector<int>{63}, matches(db, "X63 "));
    EXPECT_TRUE(matches(db, "X64 ").empty());
    ASSERT_EQ(1u, boxes.count());
    EXPECT_NE(std::string::npos, boxes.last().text.find("probCount < MAX_PROBLEMS")) << boxes.last().text;
}

TEST(ProblemDatabase, AnOverLongPatternIsCut)
{
    BoxRecorder boxes;
    ProblemDatabase db;
    std::string kept(MAX_PATTERN, 'a');
    ASSERT_EQ(1, loadText(db, entry(kept + "bbbbbbbbbb", "p", "a", "s") + entry(kept, "p2", "a2", "s2")));
    ASSERT_EQ(2, db.probCount);
    EXPECT_EQ(1u, boxes.count());
    // Both keep the first 77 characters: a subject of exactly those matches.
    EXPECT_EQ((std::vector<int>{0, 1}), matches(db, kept.c_str()));
    EXPECT_STREQ("s", db.getProblem(0).solutionText);
}

class ProblemDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadShell(); }
    void TearDown() override { problems.clear(); }
    BoxRecorder boxes;
};

TEST_F(ProblemDialog, PagesThroughTheMatchesAndWraps)
{
    ASSERT_EQ(1, loadText(problems, entry("Hf3", "first", "A1", "S1") + entry("Ff1", "unmatched", "-", "-") +
                                        entry("Bp0", "second", "A2", "S2") + entry("In0", "third", "A3", "S3")));
    Driver driver({IDC_P_NEXT, IDC_P_NEXT, IDC_P_NEXT, IDC_P_PREV, IDC_P_PREV});
    analysisProcess("Bp0 Ep0 Fp0 Hf3 In0 ");
    ASSERT_EQ(1, shown.opened);
    EXPECT_EQ("Bp0 Ep0 Fp0 Hf3 In0 ", shown.resultString);
    EXPECT_TRUE(shown.prevVisible);
    EXPECT_TRUE(shown.nextVisible);
    std::vector<std::string> expected = {"first", "second", "third", "first", "third", "second"};
    EXPECT_EQ(expected, shown.problem);
    EXPECT_EQ("A2", shown.analysis[1]);
    // The last solution runs to the end of the file.
    EXPECT_EQ("S3\r\n", shown.solution[2]);
}

TEST_F(ProblemDialog, OneMatchHidesTheNavigation)
{
    ASSERT_EQ(1, loadText(problems, entry("Hf3", "only", "why", "what")));
    Driver driver;
    analysisProcess("Bp0 Ep0 Fp0 Hf3 In0 ");
    ASSERT_EQ(1, shown.opened);
    EXPECT_FALSE(shown.prevVisible);
    EXPECT_FALSE(shown.nextVisible);
    EXPECT_EQ(std::vector<std::string>{"only"}, shown.problem);
    EXPECT_EQ(std::vector<std::string>{"why"}, shown.analysis);
    EXPECT_EQ(std::vector<std::string>{"what\r\n"}, shown.solution);
}

TEST_F(ProblemDialog, NoMatchAsksToContactSupport)
{
    // Also what an empty (unloaded) database gives.
    Driver driver;
    analysisProcess(kAllPassed);
    ASSERT_EQ(1, shown.opened);
    EXPECT_FALSE(shown.nextVisible);
    EXPECT_EQ("Setup cannot decipher your test results.", shown.problem[0]);
    EXPECT_EQ("The combination results of the tests on your machine do not match any combinations Setup is "
              "prepared to analyze.",
              shown.analysis[0]);
    EXPECT_EQ(std::string("Contact customer support and provide the with this data: \"") + kAllPassed + "\".",
              shown.solution[0]);
}

// The current language's database from the data directory of the search
// roots (here the demo CD tree as the CD root).
TEST(AnalysisInit, LoadsTheCurrentLanguagesDatabase)
{
    BoxRecorder boxes;
    int language = Translator::currentLanguage;
    SetCDBasePath(buildPath("demo-cd\\").c_str());
    struct Case {
        int language;
        const char* socketProblem;
    } cases[] = {
        {english, "The TCP/IP network software could not be started."},
        {german, "Die TCP/IP-Netzwerksoftware konnte nicht gestartet werden."},
        {portuguese, "O software de rede TCP/IP n\xE3o p\xF4" "de ser iniciado."},
    };
    for (const Case& c : cases) {
        Translator::currentLanguage = c.language;
        problems.clear();
        ASSERT_EQ(1, analysisInit()) << c.language;
        std::vector<int> m = matches(problems, "Bf1 En0 Fn0 Hn0 In0 ");
        ASSERT_FALSE(m.empty());
        EXPECT_STREQ(c.socketProblem, problems.getProblem(m[0]).problemText);
    }
    // No database for the language: nothing is loaded.
    SetCDBasePath("");
    problems.clear();
    EXPECT_EQ(0, analysisInit());
    EXPECT_EQ(0, problems.probCount);
    Translator::currentLanguage = language;
    EXPECT_EQ(0u, boxes.count());
}

// The shipped databases: every failure reason of every test is explained by
// an entry made for that reason (one that does not also match the same run
// with an unknown reason), each entry has its three texts.
TEST(ShippedDatabases, ExplainEveryReason)
{
    struct Reasons {
        int test, first, last;
    } reasons[] = {{0, 1, 2}, {1, 1, 1}, {2, 1, 1}, {3, 1, 8}, {4, 1, 14}};  // Ping's reason 2 never ends a run
    const char letters[] = "BEFHI";
    for (const char* language : {"english", "german", "portuguese"}) {
        SCOPED_TRACE(language);
        BoxRecorder boxes;
        ProblemDatabase db;
        ASSERT_EQ(1, db.load(buildPath(std::string("demo-cd\\d\\analysis.") + language).c_str()));
        EXPECT_EQ(0u, boxes.count()) << (boxes.count() ? boxes.last().text : "");
        EXPECT_GE(db.probCount, 20);
        EXPECT_LT(db.probCount, MAX_PROBLEMS);
        for (int i = 0; i < db.probCount; i++) {
            Problem& p = db.getProblem(i);
            ASSERT_TRUE(p.regex && p.regex->compiled()) << i;
            EXPECT_TRUE(p.problemText && *p.problemText && p.analysisText && *p.analysisText && p.solutionText &&
                        *p.solutionText)
                << i;
        }
        for (const Reasons& r : reasons) {
            for (int reason = r.first; reason <= r.last; reason++) {
                // The failed test with the outcomes a run then has: the tests
                // after a failed Socket test do not run, Receive does not run
                // after a failed Transmit test; all others passed.
                auto result = [&](int why) {
                    std::string s;
                    for (int t = 0; t < 5; t++) {
                        char group[16];
                        char outcome = t == r.test ? 'f' : 'p';
                        int shownReason = t == r.test ? why : 0;
                        if ((r.test == 0 && t > 0) || (r.test == 3 && t == 4)) outcome = 'n', shownReason = 0;
                        snprintf(group, sizeof group, "%c%c%d ", letters[t], outcome, shownReason);
                        s += group;
                    }
                    return s;
                };
                std::string run = result(reason), unknown = result(99);
                bool explained = false;
                for (int m : matches(db, run.c_str())) {
                    std::vector<int> other = matches(db, unknown.c_str());
                    if (std::find(other.begin(), other.end(), m) == other.end()) explained = true;
                }
                EXPECT_TRUE(explained) << run;
            }
        }
        // Runs without a failure and the usual combinations are explained too.
        for (const char* run : {kAllPassed, "Bp0 Ep0 Ff1 Hf2 In0 ", "Bp0 Ef1 Fp0 Hp0 Ip0 ", "Bp0 Ef1 Ff1 Hf2 In0 ",
                                "Bp0 Ep0 Fp0 Hp0 If8 ", "Bp0 Ec0 Fc0 Hc0 Ic0 "})
            EXPECT_FALSE(matches(db, run).empty()) << run;
    }
}

}  // namespace
