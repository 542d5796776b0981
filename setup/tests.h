// The test record board of the network diagnostics: one record per test
// (status line, details text, outcome, reason, change counter) shared by the
// page thread and the test workers under one lock; the count of running
// test activities; the start and cancellation of a run with the inline
// socket test; the result string for the analysis and the summary value in
// the registry. The connection worker (Transmit and Receive) lives here too.
#pragma once
#include <winsock.h>
#include <windows.h>
#include "zacket/zaddress.h"

enum { NUM_TESTS = 5 };
enum { TEST_SOCKET = 0, TEST_PING = 1, TEST_DNS = 2, TEST_TRANSMIT = 3, TEST_RECEIVE = 4 };
enum { TEST_STATUS_SIZE = 80, TEST_DETAILS_SIZE = 2048, TEST_WORK_SIZE = 1024, DIAG_SETTING_SIZE = 80 };

// Letters of the tests in the result string, in test-code order ("BEFHI").
extern const char test2letter[NUM_TESTS + 1];
// Captions of the details text on the pages (English; pass through XLAT).
extern const char* const testStatusTitle[NUM_TESTS];

extern char testInfoStatus[NUM_TESTS][TEST_STATUS_SIZE];
extern char testInfoStrings[NUM_TESTS][TEST_DETAILS_SIZE];
extern int testInfoPassed[NUM_TESTS];
extern int testInfoReason[NUM_TESTS];
extern volatile LONG testInfoChanged[NUM_TESTS];
extern char workString[TEST_WORK_SIZE];
extern HANDLE testInfoMutex;
extern HANDLE testRunningMutex;
extern int testRunning;

extern HANDLE pingTestThread;
extern HANDLE lookupTestThread;
extern HANDLE connectionTestThread;
extern HANDLE connectionTestThreadDie;

extern char diagServer[DIAG_SETTING_SIZE];
extern char tcpXmitPortRange[DIAG_SETTING_SIZE];
extern int diagTCPRecvRemotePort;
extern char diagTCPRecvLocalPort[DIAG_SETTING_SIZE];

// The socket layer's start-up record is the packet library's wsaData.
extern int wsaDataInitialized;

// Labels of the simple diagnostics view, one per test; testSetStatus shows a
// hidden one. Filled by the diagnostics page, null while it does not exist.
extern HWND simpleTestLabelWnd[NUM_TESTS];

void createTestMutex();
void initDiagnostics();

void testClearInfo();
void testPrintf(int test, const char* format, ...);
void testSetStatus(int test, const char* format, ...);
void testSetPassed(int test, int passed, int reason);
// dest holds TEST_DETAILS_SIZE characters.
void testGetStrings(int test, char* dest);
// dest holds TEST_STATUS_SIZE characters.
void testGetStatus(int test, char* dest);
int testGetPassed(int test, int& reason);
void testSetChanged(int test);
void testClearChanged(int test);
void testSetRunning(int mode);
int testGetRunning();

void beginTests();
void fakeConnection();
void cancelTests();
void beginConnectionTests();

// Runs and the workers that belong to them. Every run (and every
// cancellation) raises the run generation; a worker is started with the
// generation of its run and joins it first thing. Once its generation is
// no longer the current one (its run was cancelled), everything the worker
// writes to the board, and its drop of the running count, is ignored: a
// cancelled worker is never killed, it runs out on its own.
extern volatile LONG testRunGeneration;
// Worker threads still alive, those of cancelled runs included.
extern volatile LONG testWorkersAlive;
// A worker's thread argument: its test code and the generation of its run.
LPVOID testWorkerArgument(int test, LONG generation);
// Called first by a worker thread with its argument: the test code.
int testJoinRun(LPVOID argument);
// 1 when the calling thread is a worker of a run that is no longer current.
int testWorkerIsStale();
// Starts `worker` suspended with a 4096-byte stack for `test` of the current
// run, its handle in `slot`; counted as running and resumed. 0 when it
// could not be created.
int testStartWorker(LPTHREAD_START_ROUTINE worker, HANDLE* slot, int test);
// The last call of a worker: if its run is current, it clears its handle
// slot (under the board lock) and then lowers the running count.
void testEndWorker(HANDLE* slot);
void analyzeResults();
char result2letter(int passed);
void writeTestResultsToRegistry();

// The result string of the current outcomes into dest (80 characters).
void buildResultString(char* dest);

// Receives the result string from analyzeResults: the result analysis.
typedef void (*AnalysisProcessHook)(const char* resultString);
extern AnalysisProcessHook analysisProcessHook;

// Limits of the steps that wait, so that a whole run ends well within the
// minute the page promises, whatever the network does (milliseconds). The
// Transmit test must be done within its part of the run, counted from the
// run's start, and everything else within the run's limit; the first
// Receive port always has the whole call-back wait.
enum {
    LOOKUP_LIMIT_MS = 8000,
    CONNECT_LIMIT_MS = 5000,
    REPLY_LIMIT_MS = 5000,
    CALLBACK_WAIT_MS = 30000,
    TRANSMIT_PHASE_LIMIT_MS = 18000,
    DIAG_RUN_LIMIT_MS = 56000,
};

// GetTickCount at the start of the current run.
extern volatile DWORD testRunStart;
// Milliseconds left until limitMs after the run's start (0 once past).
DWORD testRunTimeLeft(DWORD limitMs);

// How the last cancelTests left the connection worker: 1 when it had not
// ended yet (it then stops at its next look at the stop event, and its
// results are ignored), 0 when it had ended (or was not running). Cancelling
// never waits for it.
extern int connectionWorkerLeftRunning;

// Before the program ends: a running run is cancelled, and its workers are
// given up to waitMs to end. 1 when no worker runs any more; 0 when one
// still does (it may be inside a wait that cannot be cut short, such as an
// echo), and the program must then end without destroying its globals.
int testStopWorkersForExit(DWORD waitMs);
// Milliseconds the program waits for workers when it ends.
enum { EXIT_WORKER_WAIT_MS = 1000 };

// The connection worker; its argument comes from testWorkerArgument.
DWORD WINAPI connectionThread(LPVOID argument);
