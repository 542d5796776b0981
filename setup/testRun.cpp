// The run of the diagnostics: its start and cancellation, the result string and its analysis, the summary in the registry.
#include "setup/testRun.h"

#include <stdio.h>

#include "o/winUtil.h"
#include "o/xlat.h"
#include "setup/Analyze.h"
#include "setup/connectionTest.h"
#include "setup/ping.h"
#include "setup/shellState.h"
#include "setup/socketTest.h"

int connectionWorkerLeftRunning = 0;

AnalysisProcessHook analysisProcessHook = analysisProcess;

// The product key and the value that holds the summary of the last run.
static const char regPathDiagRoot[] = PRODUCT_REGISTRY_KEY;
static const char regPathDiagResults[] = PRODUCT_REGISTRY_KEY "#DiagResults";

void beginTests()
{
    testSetRunning(1);
    testNewGeneration();
    testRunStart = GetTickCount();
    if (!testSocketLayer()) {
        testSetRunning(0);
        return;
    }

    fakeConnection();
    startPingThread(TEST_PING);
    startLookupThread(TEST_DNS);
    beginConnectionTests();
    testSetRunning(0);
}

// Marks a test canceled after its worker was stopped.
static void markCanceled(int test)
{
    testSetPassed(test, 2, 0);
    testSetStatus(test, XLAT("Canceled"));
    testPrintf(test, "%s\n", XLAT("Canceled"));
    testPrintf(test, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - testRunStart));
}

// Cancelling never terminates a worker: a thread killed inside the loader,
// the name resolver or the heap would leave their locks held for ever. Nor
// does it wait for one. The run's generation ends instead, so that whatever
// its workers still write is dropped; the ping and lookup workers run out on
// their own (an echo or a look-up ends by itself within its limit), and the
// connection worker, which looks at its stop event in every wait, closes
// its sockets and ends at once.
void cancelTests()
{
    HANDLE ping = NULL, lookup = NULL, connection = NULL;
    testEndGeneration(ping, lookup, connection);
    if (ping) {
        markCanceled(TEST_PING);
        CloseHandle(ping);
    }
    if (lookup) {
        markCanceled(TEST_DNS);
        CloseHandle(lookup);
    }
    connectionWorkerLeftRunning = 0;
    if (connection) {
        if (connectionTestThreadDie) SetEvent(connectionTestThreadDie);
        connectionWorkerLeftRunning = WaitForSingleObject(connection, 0) != WAIT_OBJECT_0;
        markCanceled(TEST_TRANSMIT);
        markCanceled(TEST_RECEIVE);
        CloseHandle(connection);
    }
    testSetRunning(-1);
}

int testStopWorkersForExit(DWORD waitMs)
{
    if (testGetRunning() != 0) cancelTests();
    DWORD start = GetTickCount();
    while (testWorkersAlive > 0 && GetTickCount() - start < waitMs) Sleep(10);
    return testWorkersAlive == 0;
}

void beginConnectionTests()
{
    if (!connectionTestThreadDie)
        connectionTestThreadDie = CreateEventA(NULL, TRUE, FALSE, NULL);
    else
        ResetEvent(connectionTestThreadDie);
    testStartWorker(connectionThread, &connectionTestThread, TEST_TRANSMIT);
}

char result2letter(int passed)
{
    switch (passed) {
    case -1: return 'n';
    case 0: return 'f';
    case 1: return 'p';
    case 2: return 'c';
    default: return 'x';
    }
}

void buildResultString(char* dest)
{
    dest[0] = 0;
    size_t n = 0;
    for (int i = 0; i < NUM_TESTS; ++i)
        n += snprintf(dest + n, 80 - n, "%c%c%d ", test2letter[i], result2letter(testInfoPassed[i]),
                      testInfoReason[i]);
}

void analyzeResults()
{
    char result[80];
    buildResultString(result);
    if (analysisProcessHook) analysisProcessHook(result);
}

void writeTestResultsToRegistry()
{
    static const int counted[] = {TEST_SOCKET, TEST_DNS, TEST_TRANSMIT, TEST_RECEIVE};
    int summary = 1;
    for (int test : counted) {
        int reason;
        if (testGetPassed(test, reason) != 1) {
            summary = 0;
            break;
        }
    }
    unsigned char bytes[4] = {(unsigned char) summary, 0, 0, 0};
    utilCreateRegKey(regPathDiagRoot);
    utilSetRegValue(regPathDiagResults, bytes, 4);
}

