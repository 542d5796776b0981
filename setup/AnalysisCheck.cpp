#include "setup/AnalysisCheck.h"

#include <stdio.h>
#include <string.h>

#include "o/BaseFile.h"
#include "o/regexp.h"
#include "o/zassert.h"
#include "setup/Analyze.h"

// In test-code order: Socket, Ping, DNS, Transmit, Receive.
const TestFailureReasons diagFailureReasons[5] = {
    {'B', "Socket", 2},
    {'E', "Ping", 3},
    {'F', "DNS", 1},
    {'H', "Transmit", 9},
    {'I', "Receive", 17},
};

namespace {

std::string group(char letter, char outcome, int reason)
{
    char text[16];
    snprintf(text, sizeof text, "%c%c%d ", letter, outcome, reason);
    return text;
}

// The outcomes a test can end with once its worker has run: passed, each
// failure reason, cancelled.
std::vector<std::string> endings(int test)
{
    const TestFailureReasons& t = diagFailureReasons[test];
    std::vector<std::string> out{group(t.letter, 'p', 0)};
    for (int r = 1; r <= t.lastReason; r++) out.push_back(group(t.letter, 'f', r));
    out.push_back(group(t.letter, 'c', 0));
    return out;
}

std::vector<std::string> buildResults()
{
    std::vector<std::string> results;
    // The socket layer fails: no worker starts and the other tests stay not
    // run.
    for (int r = 1; r <= diagFailureReasons[0].lastReason; r++)
        results.push_back(group('B', 'f', r) + "En0 Fn0 Hn0 In0 ");

    // The socket test passed: the connection tests. Transmit and Receive
    // each end passed, failed with a reason, or not run (an empty port
    // list); a Receive phase runs after every Transmit outcome. A mixed
    // Transmit (reason 8) sets Receive back to not run at the very end.
    // Cancelling the connection worker cancels both.
    std::vector<std::string> connection;
    std::vector<std::string> transmit = endings(3), receive = endings(4);
    transmit.pop_back();
    receive.pop_back();
    transmit.push_back("Hn0 ");
    receive.push_back("In0 ");
    for (const std::string& h : transmit) {
        if (h == "Hf8 ") {
            connection.push_back(h + "In0 ");
            continue;
        }
        for (const std::string& i : receive) connection.push_back(h + i);
    }
    connection.push_back("Hc0 Ic0 ");

    for (const std::string& e : endings(1))
        for (const std::string& f : endings(2))
            for (const std::string& c : connection) results.push_back("Bp0 " + e + f + c);
    return results;
}

// Reports of the regular-expression engine while a pattern compiles.
int compileReports = 0;
int countReport(const char*, const char*, unsigned)
{
    compileReports++;
    return 1;
}

bool emptyText(const char* text)
{
    if (!text) return true;
    for (const char* p = text; *p; p++)
        if (*p != '\r' && *p != '\n' && *p != ' ' && *p != '\t') return false;
    return true;
}

}  // namespace

const std::vector<std::string>& finishedRunResults()
{
    static const std::vector<std::string> results = buildResults();
    return results;
}

int checkAnalysisDatabase(const char* fileName, std::vector<AnalysisFinding>& findings)
{
    int size = 0;
    char* copy = nullptr;
    try {
        copy = loadFile(fileName, 1, &size, 1);
    } catch (EX_UNABLE_TO_OPEN_FILE&) {
        copy = nullptr;
    }
    if (!copy) {
        findings.push_back({1, 0, "the analysis database cannot be read"});
        return 0;
    }
    copy[size] = 0;

    // The header lines as the parser takes them, with their line numbers,
    // in the original text (the database cuts its own copy up).
    struct Header {
        int line;
        std::string pattern;
    };
    std::vector<Header> headers;
    bool crlf = true;
    {
        int line = 1;
        for (char* p = copy; p < copy + size; line++) {
            char* lf = (char*)memchr(p, '\n', (size_t)(copy + size - p));
            if (lf && (lf == p || lf[-1] != '\r')) crlf = false;
            if (*p == '[' && lf) {
                std::string text(p + 1, (size_t)(lf - p - 1));
                if (!text.empty() && text.back() == '\r') text.pop_back();
                size_t close = text.rfind(']');
                if (close != std::string::npos) headers.push_back({line, text.substr(0, close)});
            }
            if (!lf) break;
            p = lf + 1;
        }
    }
    if (!crlf)
        findings.push_back({1, 0, "lines must end in CR LF: the database cuts its texts at the two characters "
                                  "before each marker line"});

    ProblemDatabase db;
    ZassertHook previous = zassertHook;
    zassertHook = countReport;
    char* text = new char[(size_t)size + 1];
    memcpy(text, copy, (size_t)size + 1);
    compileReports = 0;
    db.parse(text, size);
    zassertHook = previous;
    delete[] copy;

    if ((int)headers.size() >= MAX_PROBLEMS)
        findings.push_back({1, headers[MAX_PROBLEMS - 1].line,
                            "the database holds " + std::to_string(headers.size()) + " entries; setup reads at most " +
                                std::to_string(MAX_PROBLEMS - 1) + " and reports an assertion"});
    if (db.probCount == 0) {
        findings.push_back({1, 0, "the analysis database holds no entry"});
        return 1;
    }

    // Entries in file order pair with the header lines that opened them;
    // when the parser skipped a header (one inside an entry's texts) the
    // pairing falls back to the entry's number.
    const std::vector<std::string>& results = finishedRunResults();
    // Where each entry's pattern matched in each run: start and length of
    // the pattern's part of the match, or start -1.
    struct Span {
        int start = -1;
        int length = 0;
    };
    std::vector<std::vector<Span>> matches((size_t)db.probCount, std::vector<Span>(results.size()));
    for (int i = 0; i < db.probCount; i++) {
        const Problem& p = db.entries[i];
        int line = i < (int)headers.size() ? headers[(size_t)i].line : 0;
        std::string pattern = i < (int)headers.size() ? headers[(size_t)i].pattern : std::string("?");
        std::string name = "[" + pattern + "]";
        if ((int)pattern.size() > MAX_PATTERN)
            findings.push_back({1, line, name + ": the pattern is longer than " + std::to_string(MAX_PATTERN) +
                                             " characters and is cut"});
        if (!p.regex || !p.regex->compiled()) {
            findings.push_back({1, line, name + ": the pattern does not compile"});
            continue;
        }
        if (emptyText(p.problemText)) findings.push_back({1, line, name + ": the problem text is empty"});
        if (emptyText(p.analysisText)) findings.push_back({1, line, name + ": the analysis text is empty"});
        if (emptyText(p.solutionText)) findings.push_back({1, line, name + ": the solution text is empty"});
        bool any = false;
        for (size_t r = 0; r < results.size(); r++) {
            if (p.regex->test(results[r].c_str())) {
                char part[RegEx::BUFFER_SIZE];
                Span& span = matches[(size_t)i][r];
                span.start = p.regex->getRealPos(1);
                span.length = p.regex->get(1, part) ? (int)strlen(part) : 0;
                any = true;
            }
        }
        if (!any) findings.push_back({0, line, name + ": no finished run can match this entry"});
    }

    // Every failure reason is explained: in some run that ends with it, some
    // entry matches with its pattern covering that test's group (an entry
    // about another test that happens to match the same run explains
    // nothing about this one).
    for (const TestFailureReasons& t : diagFailureReasons) {
        for (int reason = 1; reason <= t.lastReason; reason++) {
            std::string g = group(t.letter, 'f', reason);
            bool explained = false;
            for (size_t r = 0; r < results.size() && !explained; r++) {
                size_t at = results[r].find(g);
                if (at == std::string::npos) continue;
                int from = (int)at, to = (int)(at + g.size() - 1);  // the group without its space
                for (int i = 0; i < db.probCount && !explained; i++) {
                    const Span& span = matches[(size_t)i][r];
                    if (span.start >= 0 && span.start < to && span.start + span.length > from) explained = true;
                }
            }
            if (!explained)
                findings.push_back({1, 0, std::string("no entry explains reason ") + std::to_string(reason) +
                                              " of the " + t.name + " test (" + g.substr(0, g.size() - 1) + ")"});
        }
    }
    return 1;
}
