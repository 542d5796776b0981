#include "setup/tests.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/shellState.h"
#include "zacket/zaddress.h"
#include "zacket/zocket.h"

const char test2letter[NUM_TESTS + 1] = "BEFHI";
const char* const testStatusTitle[NUM_TESTS] = {
    "Details for Socket test: ",   "Details for Ping test: ",    "Details for DNS test: ",
    "Details for Transmit test: ", "Details for Receive test: ",
};

char testInfoStatus[NUM_TESTS][TEST_STATUS_SIZE];
char testInfoStrings[NUM_TESTS][TEST_DETAILS_SIZE];
int testInfoPassed[NUM_TESTS];
int testInfoReason[NUM_TESTS];
volatile LONG testInfoChanged[NUM_TESTS];
char workString[TEST_WORK_SIZE];
HANDLE testInfoMutex = NULL;
HANDLE testRunningMutex = NULL;
int testRunning = 0;

HANDLE pingTestThread = NULL;
HANDLE lookupTestThread = NULL;
HANDLE connectionTestThread = NULL;
HANDLE connectionTestThreadDie = NULL;

char diagServer[DIAG_SETTING_SIZE];
char tcpXmitPortRange[DIAG_SETTING_SIZE];
int diagTCPRecvRemotePort = 0;
char diagTCPRecvLocalPort[DIAG_SETTING_SIZE];

int wsaDataInitialized = 0;

TestStatusHook testStatusHook = NULL;


volatile LONG testRunGeneration = 1;
volatile LONG testWorkersAlive = 0;
volatile DWORD testRunStart = 0;

// The generation a worker thread belongs to, as 0x80000000 | generation;
// 0 (nothing stored) on every other thread.
static DWORD workerGenerationSlot = TLS_OUT_OF_INDEXES;
// A generation travels in a thread argument beside the test code.
enum { GENERATION_MASK = 0x0fffffff };


// ---- Locks ------------------------------------------------------------------

static int validTest(int test, const char* file, unsigned line)
{
    if (test >= 0 && test < NUM_TESTS) return 1;
    zassert("test >= 0 && test < NUM_TESTS", file, line);
    return 0;
}
#define VALID_TEST(t) validTest((t), __FILE__, __LINE__)

// Takes the board lock; 0 when it cannot be taken. A lock abandoned by a
// terminated worker is taken over.
static int lockBoard()
{
    if (!testInfoMutex) {
        zassert("testInfoMutex != NULL", __FILE__, __LINE__);
        return 0;
    }
    DWORD result = WaitForSingleObject(testInfoMutex, INFINITE);
    if (result == WAIT_FAILED) {
        zassert("result != WAIT_FAILED", __FILE__, __LINE__);
        return 0;
    }
    return 1;
}

static void unlockBoard() { ReleaseMutex(testInfoMutex); }

// Takes the board lock for a write: 0 when the lock cannot be taken or the
// caller is a worker of a cancelled run, whose writes are dropped.
static int lockBoardForWrite()
{
    if (!lockBoard()) return 0;
    if (!testWorkerIsStale()) return 1;
    unlockBoard();
    return 0;
}

static int lockRunning()
{
    if (!testRunningMutex) {
        zassert("testRunningMutex != NULL", __FILE__, __LINE__);
        return 0;
    }
    DWORD wres = WaitForSingleObject(testRunningMutex, INFINITE);
    if (wres == WAIT_FAILED) {
        zassert("wres != WAIT_FAILED", __FILE__, __LINE__);
        return 0;
    }
    return 1;
}

void createTestMutex()
{
    if (testInfoMutex) zassert("testInfoMutex == NULL", __FILE__, __LINE__);
    if (testRunningMutex) zassert("testRunningMutex == NULL", __FILE__, __LINE__);
    if (!testInfoMutex) testInfoMutex = CreateMutexA(NULL, FALSE, NULL);
    if (!testRunningMutex) testRunningMutex = CreateMutexA(NULL, FALSE, NULL);
    if (workerGenerationSlot == TLS_OUT_OF_INDEXES) workerGenerationSlot = TlsAlloc();
}

// ---- Runs and their workers -----------------------------------------------------

LPVOID testWorkerArgument(int test, LONG generation)
{
    return (LPVOID) (UINT_PTR) ((((DWORD) generation & GENERATION_MASK) << 3) | (DWORD) (test & 7));
}

int testJoinRun(LPVOID argument)
{
    DWORD packed = (DWORD) (UINT_PTR) argument;
    if (workerGenerationSlot != TLS_OUT_OF_INDEXES)
        TlsSetValue(workerGenerationSlot, (LPVOID) (UINT_PTR) (0x80000000u | (packed >> 3)));
    return (int) (packed & 7);
}

int testWorkerIsStale()
{
    if (workerGenerationSlot == TLS_OUT_OF_INDEXES) return 0;
    DWORD mine = (DWORD) (UINT_PTR) TlsGetValue(workerGenerationSlot);
    if (!mine) return 0;
    return (mine & GENERATION_MASK) != ((DWORD) testRunGeneration & GENERATION_MASK);
}

// Starts a new generation: whatever workers of the earlier one still do is
// ignored from now on. Under the board lock, so that no write of a worker
// is half-way through when its run ends.
void testNewGeneration()
{
    int locked = lockBoard();
    InterlockedIncrement(&testRunGeneration);
    if (locked) unlockBoard();
}

// ---- Settings -----------------------------------------------------------------

// Reads a text setting into a buffer of `size` characters, cut to fit.
static void readSetting(const char* key, char* dest, int size)
{
    dest[0] = 0;
    configString(key, dest, size);
}

void initDiagnostics()
{
    readSetting("diagServer", diagServer, sizeof diagServer);
    readSetting("diagTCPXmitPort", tcpXmitPortRange, sizeof tcpXmitPortRange);
    diagTCPRecvRemotePort = 0;
    configInt("diagTCPRecvRemotePort", diagTCPRecvRemotePort);
    readSetting("diagTCPRecvLocalPort", diagTCPRecvLocalPort, sizeof diagTCPRecvLocalPort);
}

// ---- Records ------------------------------------------------------------------

// Appends src to dest (a buffer of `size` characters), every LF as CR LF
// when `crlf` is set; what does not fit is cut off, never between the CR
// and the LF of a line end. `reserve` characters are kept free after the
// text (for the line end of a status line).
static void appendText(char* dest, const char* src, size_t size, int crlf, size_t reserve = 0)
{
    size_t n = strlen(dest);
    if (size < reserve + 1) return;
    size -= reserve;
    for (; *src; ++src) {
        if ((crlf && *src == '\n') || (src[0] == '\r' && src[1] == '\n')) {
            if (n + 2 >= size) break;
            dest[n++] = '\r';
            dest[n++] = '\n';
            if (*src == '\r') ++src;
        } else {
            if (n + 1 >= size) break;
            dest[n++] = *src;
        }
    }
    dest[n] = 0;
}

// Formats into workString (the lock is held); 0 when the text had to be cut.
static int formatWork(const char* format, va_list ap)
{
    if (format == workString) return 1;
    int need = xlat_vsnprintf(workString, TEST_WORK_SIZE, format, ap);
    return need < TEST_WORK_SIZE;
}

static void reportCut(int fitted)
{
    // Reported after the lock is released: the report shows a message box.
    if (!fitted) zassert("strlen(workString)<1024", __FILE__, __LINE__);
}

// Details that were cut: nothing more is added to them until they are
// cleared (the lock guards these with the records).
static char testInfoCut[NUM_TESTS];
// The details with what is added, before they are cut to fit.
static char detailsWork[TEST_DETAILS_SIZE + 2 * TEST_WORK_SIZE + 8];
enum { CUT_MARK_SIZE = 160 };

// Appends text to the details of a test (the lock is held), every LF as
// CR LF when `crlf` is set, and a CR LF after it when `endLine` is set.
// Details that would not fit end at the last whole line that leaves room
// for the translated mark that says they were cut, and take nothing more.
static void appendDetails(int test, const char* text, int crlf, int endLine)
{
    if (testInfoCut[test]) return;
    char* details = testInfoStrings[test];
    copyCut(detailsWork, details, sizeof detailsWork);
    appendText(detailsWork, text, sizeof detailsWork, crlf);
    if (endLine) appendText(detailsWork, "\r\n", sizeof detailsWork, 0);
    size_t length = strlen(detailsWork);
    if (length < TEST_DETAILS_SIZE) {
        memcpy(details, detailsWork, length + 1);
        return;
    }
    // The mark comes from the translation file: it is cut to a size of its
    // own before it is used.
    char mark[CUT_MARK_SIZE] = "";
    appendText(mark, XLAT("(The details are too long and were cut here.)\n"), sizeof mark, 1);
    size_t room = TEST_DETAILS_SIZE - 1 - strlen(mark);
    size_t end = room;
    while (end >= 2 && !(detailsWork[end - 2] == '\r' && detailsWork[end - 1] == '\n')) --end;
    if (end < 2) end = 0;  // a single line longer than the room: only the mark
    detailsWork[end] = 0;
    appendText(detailsWork, mark, sizeof detailsWork, 0);
    copyCut(details, detailsWork, TEST_DETAILS_SIZE);
    testInfoCut[test] = 1;
}

// The status of a test becomes workString (the lock is held); its line
// goes into the details too.
static void storeStatus(int test)
{
    copyCut(testInfoStatus[test], workString, TEST_STATUS_SIZE);
    appendDetails(test, workString, 0, 1);
    InterlockedIncrement(&testInfoChanged[test]);
}

// Shows the test's label on the simple view. It never waits for the page's
// thread, so a worker cannot block on a page that is waiting for it.
void testClearInfo()
{
    if (!lockBoardForWrite()) return;
    // A run's times count from here (beginTests follows at once).
    testRunStart = GetTickCount();
    for (int i = 0; i < NUM_TESTS; ++i) {
        testInfoChanged[i] = 0;
        testInfoPassed[i] = -1;
        testInfoStrings[i][0] = 0;
        testInfoCut[i] = 0;
        testInfoStatus[i][0] = 0;
        testInfoReason[i] = 0;
    }
    for (int i = 0; i < NUM_TESTS; ++i) {
        InterlockedIncrement(&testInfoChanged[i]);
        copyCut(testInfoStatus[i], XLAT("Not run"), TEST_STATUS_SIZE);
    }
    unlockBoard();
}

void testPrintf(int test, const char* format, ...)
{
    if (!VALID_TEST(test) || !lockBoardForWrite()) return;
    va_list ap;
    va_start(ap, format);
    int fitted = formatWork(format, ap);
    va_end(ap);
    appendDetails(test, workString, 1, 0);
    InterlockedIncrement(&testInfoChanged[test]);
    unlockBoard();
    reportCut(fitted);
}

void testSetStatus(int test, const char* format, ...)
{
    if (!VALID_TEST(test) || !lockBoardForWrite()) return;
    va_list ap;
    va_start(ap, format);
    int fitted = formatWork(format, ap);
    va_end(ap);
    storeStatus(test);
    unlockBoard();
    reportCut(fitted);
    TestStatusHook shown = testStatusHook;
    if (shown) shown(test);
}

void testSetPassed(int test, int passed, int reason)
{
    if (!VALID_TEST(test) || !lockBoardForWrite()) return;
    testInfoPassed[test] = passed;
    if (passed == 0) testSetStatus(test, XLAT("Failed"));
    if (test == TEST_TRANSMIT && passed == 0) {
        // A Receive result of its own no longer counts: its status line
        // must not go on saying what its outcome no longer is.
        if (testInfoPassed[TEST_RECEIVE] != -1) {
            testPrintf(TEST_RECEIVE, XLAT("The Transmit test failed, so this test counts as not run.\n"));
            testSetStatus(TEST_RECEIVE, XLAT("Not run"));
        }
        testSetPassed(TEST_RECEIVE, -1, 0);
    }
    testInfoReason[test] = reason;
    unlockBoard();
}

void testGetStrings(int test, char* dest)
{
    if (!VALID_TEST(test) || !lockBoard()) return;
    memcpy(dest, testInfoStrings[test], TEST_DETAILS_SIZE);
    dest[TEST_DETAILS_SIZE - 1] = 0;
    unlockBoard();
}

void testGetStatus(int test, char* dest)
{
    if (!VALID_TEST(test) || !lockBoard()) return;
    memcpy(dest, testInfoStatus[test], TEST_STATUS_SIZE);
    dest[TEST_STATUS_SIZE - 1] = 0;
    unlockBoard();
}

int testGetPassed(int test, int& reason)
{
    reason = -2;
    if (!VALID_TEST(test) || !lockBoard()) return 0;
    reason = testInfoReason[test];
    int passed = testInfoPassed[test];
    unlockBoard();
    return passed;
}

void testSetChanged(int test)
{
    if (!VALID_TEST(test) || !lockBoardForWrite()) return;
    InterlockedIncrement(&testInfoChanged[test]);
    unlockBoard();
}

void testClearChanged(int test)
{
    if (!VALID_TEST(test) || !lockBoardForWrite()) return;
    testInfoChanged[test] = 0;
    unlockBoard();
}

void testSetRunning(int mode)
{
    if (!lockRunning()) return;
    // A worker of a cancelled run no longer counts (the cancellation set
    // the count to 0, and a new run may be counting by now).
    if (testWorkerIsStale())
        ;
    else if (mode == 1)
        ++testRunning;
    else if (mode == 0)
        --testRunning;
    else if (mode == -1)
        testRunning = 0;
    ReleaseMutex(testRunningMutex);
}

int testGetRunning()
{
    if (!lockRunning()) return 0;
    int running = testRunning;
    ReleaseMutex(testRunningMutex);
    return running;
}

// ---- Workers -------------------------------------------------------------------

DWORD testRunTimeLeft(DWORD limitMs)
{
    DWORD used = GetTickCount() - testRunStart;
    return used >= limitMs ? 0 : limitMs - used;
}

// Takes a worker's handle out of its slot (the board lock is held), so that
// exactly one of the worker (at its end) and cancelTests closes it.
static HANDLE takeHandle(HANDLE* slot)
{
    HANDLE h = *slot;
    *slot = NULL;
    return h;
}

int testStartWorker(LPTHREAD_START_ROUTINE worker, HANDLE* slot, int test)
{
    DWORD id;
    HANDLE h = CreateThread(NULL, 4096, worker, testWorkerArgument(test, testRunGeneration), CREATE_SUSPENDED, &id);
    HANDLE old = NULL;
    if (lockBoard()) {
        old = takeHandle(slot);
        *slot = h;
        unlockBoard();
    }
    if (old) CloseHandle(old);
    if (!h) return 0;
    InterlockedIncrement(&testWorkersAlive);
    testSetRunning(1);
    ResumeThread(h);
    return 1;
}

void testEndWorker(HANDLE* slot)
{
    // Done with the socket layer: a new run may shut it down.
    InterlockedDecrement(&testWorkersAlive);
    HANDLE self = NULL;
    if (lockBoard()) {
        // A worker of a cancelled run leaves the slot alone: cancelTests
        // has taken its handle, and the slot may hold a new run's worker.
        if (!testWorkerIsStale()) self = takeHandle(slot);
        unlockBoard();
    }
    if (self) CloseHandle(self);
    // Only now may the page see the run end (and start another one).
    testSetRunning(0);
}

void testEndGeneration(HANDLE& ping, HANDLE& lookup, HANDLE& connection)
{
    if (lockBoard()) {
        InterlockedIncrement(&testRunGeneration);
        ping = takeHandle(&pingTestThread);
        lookup = takeHandle(&lookupTestThread);
        connection = takeHandle(&connectionTestThread);
        unlockBoard();
    }
}
