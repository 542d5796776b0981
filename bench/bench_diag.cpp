// Wall time and CPU time of whole diagnostics runs (the five tests) against
// the root-server simulator, started as a program of its own on loopback.
//   bench_diag.exe [runs [simulator options...]]
// (run from build/bench: it starts ..\tools\rootsim.exe; options such as
// --no-callback show what a failing run costs)
#include <winsock.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "o/ConfigInterface.h"
#include "setup/testRun.h"

// A FILETIME counts 100 ns units in two 32-bit halves. The high half is widened before the shift,
// which would otherwise lose it: high 1, low 0 is 4294967296 units, about 429.5 s.
static double seconds(const FILETIME& t) { return (((ULONGLONG) t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7; }

// Sums the time of all threads of this process; the simulator is a separate process, so its work
// is not counted.
static double cpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return seconds(kernel) + seconds(user);
}

// Probes with a real connection that is closed at once, so the simulator sees one extra connection
// before the first run.
static bool serverListening(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons((u_short) port);
    bool ok = connect(s, (sockaddr*) &to, sizeof to) == 0;
    closesocket(s);
    return ok;
}

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    // atoi gives 0 for text that is not a number, so such an argument means one run.
    if (runs < 1) runs = 1;
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    std::string line = "..\\tools\\rootsim.exe --port 47480 --seconds 300";
    for (int i = 2; i < argc; ++i) line += std::string(" ") + argv[i];
    // CreateProcessA wants a writable, zero-terminated command line, hence the copy.
    std::vector<char> command(line.begin(), line.end());
    command.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, command.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "bench_diag: cannot start ..\\tools\\rootsim.exe (error %lu)\n", GetLastError());
        return 1;
    }
    // Only a 200th failed probe brings tries to 200; success leaves it lower. The sleeps add up to
    // about 5 s.
    int tries = 0;
    while (!serverListening(47480) && ++tries < 200) Sleep(25);
    if (tries >= 200) {
        fprintf(stderr, "bench_diag: the simulator does not listen\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    createTestMutex();
    // Both remote ports must match the --port value in the simulator's command line.
    loadConfiguration(nullptr, "diagServer=127.0.0.1", "diagTCPXmitPort=47480", "diagTCPRecvRemotePort=47480",
                      "diagTCPRecvLocalPort=47481", "Ping0=127.0.0.1", "PingName0=localhost", (const char*) nullptr);
    initDiagnostics();
    int status = 0;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        double cpu0 = cpuSeconds();
        QueryPerformanceCounter(&start);
        testClearInfo();
        beginTests();
        while (testGetRunning() != 0) Sleep(1);
        QueryPerformanceCounter(&end);
        double cpu = cpuSeconds() - cpu0;
        if (cpu < 0) cpu = 0;
        double wall = (double) (end.QuadPart - start.QuadPart) / frequency.QuadPart;
        char result[80];
        buildResultString(result);
        printf("run %d: wall %.3f s, cpu %.3f s, results %s\n", i + 1, wall, cpu, result);
        // One failed test in any run makes the exit status 1, unless simulator options were given,
        // since those may provoke failures on purpose.
        for (int t = 0; t < NUM_TESTS; ++t)
            if (testInfoPassed[t] != 1 && argc <= 2) status = 1;
        // A new local port each run: the last one may still be held by the
        // closed call-back connection.
        loadConfiguration(nullptr, "diagServer=127.0.0.1", "diagTCPXmitPort=47480", "diagTCPRecvRemotePort=47480",
                          i % 2 ? "diagTCPRecvLocalPort=47481" : "diagTCPRecvLocalPort=47482", "Ping0=127.0.0.1",
                          "PingName0=localhost", (const char*) nullptr);
        // Run 1 uses 47481, i = 0 then sets 47482 for run 2, and i = 1 returns to 47481 for run 3.
        initDiagnostics();
    }
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status;
}
