// Shared by the diagnostics tests: a configuration with the diagnostics
// settings, one whole run of the tests, and the board read back.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <ctype.h>
#include <stdlib.h>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>

#include "o/ConfigInterface.h"
#include "setup/testRun.h"
#include "tools/rootsimCore.h"

namespace diagtest {

struct Outcome {
    int passed;
    int reason;
};

inline Outcome outcome(int test)
{
    Outcome o;
    o.passed = testGetPassed(test, o.reason);
    return o;
}

inline std::string rawDetails(int test)
{
    char text[TEST_DETAILS_SIZE];
    testGetStrings(test, text);
    return text;
}

// The lines of the details that give a step's or a test's time in
// milliseconds ("Connect: 3 ms"), by their start.
inline bool isTimingLine(const std::string& line)
{
    static const char* const starts[] = {"Look-up: ", "Connect: ", "Reply: ", "Call-back wait: ", "Test time: "};
    for (const char* start : starts) {
        std::string s = start;
        if (line.compare(0, s.size(), s) != 0) continue;
        size_t i = s.size(), digits = 0;
        while (i < line.size() && isdigit((unsigned char) line[i])) ++i, ++digits;
        if (digits > 0 && line.substr(i) == " ms\r\n") return true;
    }
    return false;
}

// The milliseconds of every timing line of text that follows `before` and
// starts with `label` (as "Connect: "), in order.
inline std::vector<long> timings(const std::string& text, const std::string& before, const std::string& label)
{
    std::vector<long> found;
    const std::string lead = before + label;
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1))
        found.push_back(strtol(text.c_str() + at + lead.size(), nullptr, 10));
    return found;
}

// A details text without its timing lines, whose figures differ from run
// to run.
inline std::string untimed(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        end = end == std::string::npos ? text.size() : end + 2;
        std::string line = text.substr(at, end - at);
        if (!isTimingLine(line)) out += line;
        at = end;
    }
    return out;
}

// The details of a test without their timing lines (rawDetails has them).
inline std::string details(int test) { return untimed(rawDetails(test)); }

inline std::string status(int test)
{
    char text[TEST_STATUS_SIZE];
    testGetStatus(test, text);
    return text;
}

// Loads a configuration holding `settings` ("key=value" texts) and reads the
// diagnostics settings from it. The board's locks are made on first use.
inline void configure(std::initializer_list<const char*> settings)
{
    static bool made = false;
    if (!made) {
        createTestMutex();
        made = true;
    }
    const char* a[16] = {};
    int n = 0;
    for (const char* s : settings)
        if (n < 15) a[n++] = s;
    loadConfiguration(nullptr, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                      a[13], a[14], (const char*) nullptr);
    initDiagnostics();
}

// Waits up to `limitMs` for the run to end; false (after cancelling it) when
// it did not. The limit only keeps a broken run from hanging the program.
inline bool awaitEnd(DWORD limitMs)
{
    DWORD start = GetTickCount();
    while (testGetRunning() != 0) {
        if (GetTickCount() - start > limitMs) {
            cancelTests();
            return false;
        }
        Sleep(5);
    }
    // The workers leave their handles last.
    while (pingTestThread || lookupTestThread || connectionTestThread) {
        if (GetTickCount() - start > limitMs) return false;
        Sleep(1);
    }
    return true;
}

// One whole run of the five tests, as the page starts it.
inline bool runDiagnostics(DWORD limitMs = 20000)
{
    testClearInfo();
    beginTests();
    return awaitEnd(limitMs);
}

// The simulator inside this program, for one test.
class Server {
public:
    explicit Server(RootSimOptions options)
    {
        std::string error;
        server = rootSimStart(options, error);
        EXPECT_NE(server, nullptr) << error;
    }
    ~Server() { rootSimStop(server); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    int callbacks() const { return rootSimCallbacks(server); }
    int resets() const { return rootSimResets(server); }
    int rejected() const { return rootSimRejected(server); }

private:
    RootSim* server;
};

}  // namespace diagtest
