// Shared by the ping tests: one worker run and the reply lines it printed.
#pragma once
#include <string>

#include "setup/ping.h"
#include "tests/setup/diagrun.h"

namespace diagtest {

// Runs the ping worker (or the lookup worker) alone to its end, on a socket
// layer started as a run starts it.
inline bool runWorker(bool pingWorker)
{
    static WSADATA data;
    static int started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    EXPECT_TRUE(started);
    testClearInfo();
    testSetRunning(-1);
    if (pingWorker)
        startPingThread(TEST_PING);
    else
        startLookupThread(TEST_DNS);
    return awaitEnd(60000);
}

inline int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace diagtest
