// The test record board of the network diagnostics: one record per test
// (status line, details text, outcome, reason, change counter) shared by the
// page thread and the test workers under one lock; the count of running
// test activities; the run generation and the workers' slots; the settings
// and time limits that the tests read. The tests (setup/socketTest,
// setup/ping, setup/connectionTest) write here; the run control
// (setup/testRun) starts and cancels them.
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

// Called by testSetStatus (on the thread that set it, outside the board's
// lock) with the test whose status line changed; the diagnostics page
// shows the test's label with it. Null: nothing.
typedef void (*TestStatusHook)(int test);
extern TestStatusHook testStatusHook;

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
// A new run's generation (under the board lock).
void testNewGeneration();
// A cancelled run's end: its generation is over, and the workers' handles
// are taken out of their slots (null where none ran).
void testEndGeneration(HANDLE& ping, HANDLE& lookup, HANDLE& connection);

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

