#include "setup/tests.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/_p_packets.h"
#include "o/rangedecoder.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/Analyze.h"
#include "setup/setup.h"
#include "setup/ping.h"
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

HWND simpleTestLabelWnd[NUM_TESTS];

int connectionWorkerLeftRunning = 0;

volatile LONG testRunGeneration = 1;
volatile LONG testWorkersAlive = 0;

// The generation a worker thread belongs to, as 0x80000000 | generation;
// 0 (nothing stored) on every other thread.
static DWORD workerGenerationSlot = TLS_OUT_OF_INDEXES;
// A generation travels in a thread argument beside the test code.
enum { GENERATION_MASK = 0x0fffffff };

// WSAStartup calls of the runs not yet matched by a WSACleanup.
static int socketLayerStarts = 0;

AnalysisProcessHook analysisProcessHook = analysisProcess;

// The product key and the value that holds the summary of the last run.
static const char regPathDiagRoot[] = PRODUCT_REGISTRY_KEY;
static const char regPathDiagResults[] = PRODUCT_REGISTRY_KEY "#DiagResults";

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
static void newGeneration()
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

// The status of a test becomes workString (the lock is held). Its line
// goes into the details whole, or cut so that its CR LF still fits; a
// record without room for a character and the CR LF takes nothing more.
static void storeStatus(int test)
{
    copyCut(testInfoStatus[test], workString, TEST_STATUS_SIZE);
    char* details = testInfoStrings[test];
    if (strlen(details) + 3 < TEST_DETAILS_SIZE) {
        appendText(details, workString, TEST_DETAILS_SIZE, 0, 2);
        appendText(details, "\r\n", TEST_DETAILS_SIZE, 0);
    }
    InterlockedIncrement(&testInfoChanged[test]);
}

// Shows the test's label on the simple view. It never waits for the page's
// thread, so a worker cannot block on a page that is waiting for it.
static void showLabel(int test)
{
    HWND label = simpleTestLabelWnd[test];
    if (label && !IsWindowVisible(label)) ShowWindowAsync(label, SW_SHOW);
}

void testClearInfo()
{
    if (!lockBoardForWrite()) return;
    for (int i = 0; i < NUM_TESTS; ++i) {
        testInfoChanged[i] = 0;
        testInfoPassed[i] = -1;
        testInfoStrings[i][0] = 0;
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
    appendText(testInfoStrings[test], workString, TEST_DETAILS_SIZE, 1);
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
    showLabel(test);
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

// ---- A run ----------------------------------------------------------------------

void fakeConnection()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = 0;
    to.sin_port = 0;
    connect(s, (sockaddr*) &to, sizeof to);
}

void beginTests()
{
    testSetRunning(1);
    newGeneration();
    // The socket layer of the last run is shut down, but never under a
    // worker of a cancelled run that may still be using it (its sockets
    // would be closed under it, and their numbers handed out again).
    if (wsaDataInitialized && testWorkersAlive == 0) {
        for (; socketLayerStarts > 0; --socketLayerStarts) WSACleanup();
        wsaDataInitialized = 0;
    }
    if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0) {
        testPrintf(TEST_SOCKET, XLAT("TCP/IP Socket Layer Not Found\n"));
        testSetPassed(TEST_SOCKET, 0, 1);
        testSetRunning(0);
        return;
    }
    wsaDataInitialized = 1;
    ++socketLayerStarts;
    testPrintf(TEST_SOCKET,
               XLAT("TCP/IP Socket Layer Version %d.%d\n  desc = %s\n  status = %s\n  maxSockets = %d\n"),
               LOBYTE(wsaData.wVersion), HIBYTE(wsaData.wVersion), wsaData.szDescription,
               wsaData.szSystemStatus, (int) wsaData.iMaxSockets);

    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        testPrintf(TEST_SOCKET, XLAT("Unable to create socket\n"));
        testSetPassed(TEST_SOCKET, 0, 2);
        testSetRunning(0);
        return;
    }
    closesocket(s);
    if (hasIPXProtocol())
        testPrintf(TEST_SOCKET, XLAT("IPX Support detected.\n"));
    else
        testPrintf(TEST_SOCKET, XLAT("No IPX Support detected.\n"));
    testSetStatus(TEST_SOCKET, XLAT("Passed"));
    testSetPassed(TEST_SOCKET, 1, 0);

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
    testPrintf(test, "%s", XLAT("Canceled"));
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

// Cancelling never terminates a worker: a thread killed inside the loader,
// the name resolver or the heap would leave their locks held for ever. The
// run's generation ends instead, so that whatever its workers still write
// is dropped; the ping and lookup workers run out on their own (an echo or
// a lookup ends by itself), and the connection worker, which looks at its
// stop event in every wait, is given CONNECTION_STOP_WAIT_MS to stop.
void cancelTests()
{
    HANDLE ping = NULL, lookup = NULL, connection = NULL;
    if (lockBoard()) {
        InterlockedIncrement(&testRunGeneration);
        ping = takeHandle(&pingTestThread);
        lookup = takeHandle(&lookupTestThread);
        connection = takeHandle(&connectionTestThread);
        unlockBoard();
    }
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
        if (WaitForSingleObject(connection, CONNECTION_STOP_WAIT_MS) != WAIT_OBJECT_0) connectionWorkerLeftRunning = 1;
        markCanceled(TEST_TRANSMIT);
        markCanceled(TEST_RECEIVE);
        CloseHandle(connection);
    }
    testSetRunning(-1);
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

// ---- The connection worker ------------------------------------------------------

namespace {

enum { PROBE_LENGTH = 12, REPLY_BUFFER = 80 };
enum { REPLY_BAD_PREFIX, REPLY_MATCH, REPLY_DIFFERS, REPLY_INCOMPLETE };

struct ConnectionRun {
    int test = TEST_TRANSMIT;
    SOCKET outbound = INVALID_SOCKET;
    SOCKET listening = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    unsigned long serverAddress = 0;  // network order
    int haveServerAddress = 0;
    int tried[2] = {0, 0};
    int passed[2] = {0, 0};
    char buffer[REPLY_BUFFER];
    int replyCode = 0;
    int error = 0;  // the socket layer's error of the last wait for a reply
    ZRootLinkProbe request;
    ZRootLinkProbe2 verification;
};

// The worker stops when its stop event is set, or when its run is no longer
// the current one (a new run resets the event).
int stopRequested()
{
    if (testWorkerIsStale()) return 1;
    HANDLE die = connectionTestThreadDie;
    return die && WaitForSingleObject(die, 0) == WAIT_OBJECT_0;
}

// The error a socket holds (a failed non-blocking connect leaves it there).
int pendingError(SOCKET s)
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char*) &error, &length) != 0) return WSAGetLastError();
    return error;
}

void closeSocket(SOCKET& s)
{
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
}

void setBlocking(SOCKET s, int blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
}

// Connects s to address:port, watching the stop event while it waits. When
// it fails, `error` holds the socket layer's error, read before anything
// else can change it (switching the socket back to blocking clears it).
int connectTo(SOCKET s, unsigned long address, int port, int& error)
{
    error = 0;
    setBlocking(s, 0);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons((u_short) port);
    int ok = 0;
    if (connect(s, (sockaddr*) &to, sizeof to) == 0) {
        ok = 1;
    } else if ((error = WSAGetLastError()) == WSAEWOULDBLOCK) {
        for (;;) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait = {0, 100};
            int r = select(0, NULL, &writable, &failed, &wait);
            if (r == SOCKET_ERROR) {
                error = WSAGetLastError();
                break;
            }
            if (r == 0) {
                if (!stopRequested()) continue;
                error = WSAEINTR;
                break;
            }
            // The outcome of the connect is the socket's pending error.
            error = pendingError(s);
            ok = error == 0 && FD_ISSET(s, &writable) && !FD_ISSET(s, &failed);
            break;
        }
    }
    setBlocking(s, 1);
    return ok;
}

// Waits for data on s and reads it once into the buffer: the length read,
// 0 for a closed connection, -1 for an error or a stop request.
// The socket layer's error of a failed wait is left in run.error (0 when
// something was read or the peer closed).
int waitForReply(ConnectionRun& run, SOCKET s)
{
    run.error = 0;
    for (;;) {
        fd_set readable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&failed);
        FD_SET(s, &readable);
        FD_SET(s, &failed);
        timeval wait = {0, 100};
        int r = select(0, &readable, NULL, &failed, &wait);
        if (r == SOCKET_ERROR) {
            run.error = WSAGetLastError();
            return -1;
        }
        if (r == 0) {
            if (!stopRequested()) continue;
            run.error = WSAEINTR;
            return -1;
        }
        if (!FD_ISSET(s, &readable)) {
            run.error = pendingError(s);
            return -1;
        }
        int length = recv(s, run.buffer, REPLY_BUFFER, 0);
        if (length == SOCKET_ERROR) run.error = WSAGetLastError();
        return length;
    }
}

// Classifies a reply of `length` bytes against the expected code; a reply
// may come with the 4-byte prefix of a buffered packet (first word 4).
int checkReply(ConnectionRun& run, int length, int expectedCode)
{
    const unsigned char* packet = (const unsigned char*) run.buffer;
    if (length == PROBE_LENGTH + 4) {
        if ((packet[0] | (packet[1] << 8)) != 4) return REPLY_BAD_PREFIX;
        packet += 4;
        length = PROBE_LENGTH;
    }
    if (length != PROBE_LENGTH) return REPLY_INCOMPLETE;
    run.replyCode = (int) ((unsigned) packet[4] | ((unsigned) packet[5] << 8) | ((unsigned) packet[6] << 16) |
                           ((unsigned) packet[7] << 24));
    return run.replyCode == expectedCode ? REPLY_MATCH : REPLY_DIFFERS;
}

// A port from the settings must be one that TCP has; others are reported
// on the current test instead of being cut to 16 bits.
int validPort(int test, int port)
{
    if (port >= 1 && port <= 65535) return 1;
    testPrintf(test, XLAT("Port %d is not a valid TCP port.\n"), port);
    return 0;
}

// Sends the 12 bytes of a probe; when fewer went, `error` holds the socket
// layer's error (0 for a short send).
int sendProbe(SOCKET s, const BaseZacket& packet, int& error)
{
    int sent = send(s, (const char*) &packet, PROBE_LENGTH, 0);
    error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    return sent == PROBE_LENGTH;
}

// Finds the server's address from diagServer, reporting on the run's test.
int resolveServer(ConnectionRun& run)
{
    unsigned long address = inet_addr(diagServer);
    if (address == INADDR_NONE && !lookupHostAddress(diagServer, address)) {
        testPrintf(run.test, XLAT("Name lookup of %s failed, trying again.\n"), diagServer);
        if (!lookupHostAddress(diagServer, address)) {
            testPrintf(run.test, XLAT("Unable to lookup %s\n"), diagServer);
            return 0;
        }
    }
    run.serverAddress = address;
    run.haveServerAddress = 1;
    return 1;
}

void transmitPort(ConnectionRun& run, int port)
{
    const int t = TEST_TRANSMIT;
    ++run.tried[0];
    testPrintf(t, XLAT("Testing xmit on %s port %d\n"), "tcp", port);
    testSetStatus(t, XLAT("Creating socket..."));
    run.outbound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (run.outbound == INVALID_SOCKET) {
        testPrintf(t, XLAT("Unable to create socket\n"));
        testSetPassed(t, 0, 1);
        return;
    }
    testSetStatus(t, XLAT("Looking up address of %s:%d..."), diagServer, port);
    if (!resolveServer(run)) {
        testSetPassed(t, 0, 2);
        return;
    }
    if (stopRequested()) return;
    testSetStatus(t, XLAT("Connecting..."));
    if (!validPort(t, port)) {
        testSetPassed(t, 0, 3);
        return;
    }
    int error;
    if (!connectTo(run.outbound, run.serverAddress, port, error)) {
        testPrintf(t, XLAT("Connection failed. Code = %d\n"), error);
        testSetPassed(t, 0, 3);
        return;
    }
    testSetStatus(t, XLAT("Transmitting..."));
    run.request.code = 0;
    run.request.port = 0;
    if (!sendProbe(run.outbound, run.request, error)) {
        testPrintf(t, XLAT("Send to root server failed. Code = %d\n"), error);
        testSetPassed(t, 0, 4);
        return;
    }
    testSetStatus(t, XLAT("Waiting for reply..."));
    int length = waitForReply(run, run.outbound);
    switch (checkReply(run, length, 0)) {
    case REPLY_BAD_PREFIX:
        testPrintf(t, XLAT("Expected buffered packet. (len=%d). Code = %d\n"), length, run.error);
        testSetPassed(t, 0, 5);
        break;
    case REPLY_MATCH:
        testPrintf(t, XLAT("Connection to root succeed\n"));
        testSetStatus(t, XLAT("Passed"));
        testSetPassed(t, 1, 0);
        ++run.passed[0];
        break;
    case REPLY_DIFFERS:
        testPrintf(t, XLAT("Root server did not return correct code. Code:%d; Should be:%d\n"), run.replyCode, 0);
        testSetPassed(t, 0, 6);
        break;
    default:
        testPrintf(t, XLAT("Read incomplete packet. (len=%d should be=%d). Code = %d\n"), length, (int) PROBE_LENGTH,
                   run.error);
        testSetPassed(t, 0, 7);
        break;
    }
}

// Waits until the server's call-back arrives on the listening socket (the
// accepted socket is then open) or the deadline passes. A connection from
// any other address is closed and the wait goes on. 0 without a call-back.
int awaitCallback(ConnectionRun& run)
{
    const int t = TEST_RECEIVE;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < CALLBACK_WAIT_MS) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(run.listening, &readable);
        timeval wait = {0, 100};
        int r = select(0, &readable, NULL, NULL, &wait);
        if (r == SOCKET_ERROR) {
            int error = WSAGetLastError();
            testPrintf(t, XLAT("Unable to select on listening socket. Code = %d\n"), error);
            testSetPassed(t, 0, 7);
            return 0;
        }
        if (r == 0) {
            if (stopRequested()) return 0;
            continue;
        }
        sockaddr_in from;
        memset(&from, 0, sizeof from);
        int fromLength = sizeof from;
        run.accepted = accept(run.listening, (sockaddr*) &from, &fromLength);
        if (run.accepted == INVALID_SOCKET) {
            run.error = WSAGetLastError();
            return -1;
        }
        if (from.sin_family == AF_INET && from.sin_addr.s_addr == run.serverAddress) return 1;
        testPrintf(t, XLAT("Closed a connection from %s, which is not the server.\n"), inet_ntoa(from.sin_addr));
        closeSocket(run.accepted);
    }
    return 0;
}

void receivePort(ConnectionRun& run, int port)
{
    const int t = TEST_RECEIVE;
    ++run.tried[1];
    testSetStatus(t, XLAT("Listening on %d..."), port);
    testPrintf(t, XLAT("Testing receive on port %d.\n"), port);
    run.listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (run.listening == INVALID_SOCKET) {
        testPrintf(t, XLAT("Unable to create listening socket.\n"));
        testSetPassed(t, 0, 1);
        return;
    }
    if (!validPort(t, port)) {
        testSetPassed(t, 0, 2);
        return;
    }
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = INADDR_ANY;
    local.sin_port = htons((u_short) port);
    if (bind(run.listening, (sockaddr*) &local, sizeof local) != 0) {
        int error = WSAGetLastError();
        testPrintf(t, XLAT("Unable to bind to port %d. Code = %d\n"), port, error);
        testSetPassed(t, 0, 2);
        return;
    }
    if (listen(run.listening, 1) != 0) {
        int error = WSAGetLastError();
        testPrintf(t, XLAT("Unable to listen to port %d. Code = %d\n"), port, error);
        testSetPassed(t, 0, 3);
        return;
    }
    testSetStatus(t, XLAT("Requesting connection..."));
    closeSocket(run.outbound);
    run.outbound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (run.outbound == INVALID_SOCKET) {
        testPrintf(t, XLAT("Unable to create outbound socket.\n"));
        testSetPassed(t, 0, 4);
        return;
    }
    testSetStatus(t, XLAT("Connecting..."));
    // Without an address from the Transmit test the server is looked up now.
    if (!run.haveServerAddress && !resolveServer(run)) {
        testSetPassed(t, 0, 5);
        return;
    }
    if (!validPort(t, diagTCPRecvRemotePort)) {
        testSetPassed(t, 0, 5);
        return;
    }
    int error;
    if (!connectTo(run.outbound, run.serverAddress, diagTCPRecvRemotePort, error)) {
        testPrintf(t, XLAT("Outbound connection failed. Code = %d\n"), error);
        testSetPassed(t, 0, 5);
        return;
    }
    run.request.code = 1;
    run.request.port = port;
    if (!sendProbe(run.outbound, run.request, error)) {
        testPrintf(t, XLAT("Request to callback failed. Code = %d\n"), error);
        testSetPassed(t, 0, 6);
        return;
    }
    testSetStatus(t, XLAT("Listening..."));
    int callback = awaitCallback(run);
    if (callback < 0) {
        testPrintf(t, XLAT("Accept failed. Code = %d\n"), run.error);
        testSetPassed(t, 0, 9);
        return;
    }
    if (callback == 0) {
        testPrintf(t, XLAT("Timed out without a connection from the server.\n"));
        testSetPassed(t, 0, 8);
        return;
    }
    testPrintf(t, XLAT("Received connection from remote host.\n"));
    testSetStatus(t, XLAT("Received, verifying..."));
    run.verification.code = 0;
    run.verification.port = 0;
    if (!sendProbe(run.accepted, run.verification, error)) {
        testPrintf(t, XLAT("Send on accepted socket failed. Code = %d\n"), error);
        testSetPassed(t, 0, 10);
        return;
    }
    int length = waitForReply(run, run.accepted);
    switch (checkReply(run, length, 1)) {
    case REPLY_BAD_PREFIX:
        testPrintf(t, XLAT("Expected buffered packet. (len=%d). Code = %d\n"), length, run.error);
        testSetPassed(t, 0, 11);
        break;
    case REPLY_MATCH:
        testPrintf(t, XLAT("Received verification packet.\nReception on port %d validated.\n"), port);
        testSetStatus(t, XLAT("Passed"));
        testSetPassed(t, 1, 0);
        ++run.passed[1];
        break;
    case REPLY_DIFFERS:
        testPrintf(t, XLAT("Incorrect code received during validation. Code = %d\n"), run.replyCode);
        testSetPassed(t, 0, 12);
        break;
    default:
        testPrintf(t, XLAT("Read incomplete packet on accepted socket. (len = %d, should be=%d). Code = %d\n"),
                   length, (int) PROBE_LENGTH, run.error);
        testSetPassed(t, 0, 13);
        break;
    }
}

// Waits until the socket test has an outcome: 1 to go on, 0 to finish.
int socketTestPassed()
{
    for (;;) {
        int reason;
        switch (testGetPassed(TEST_SOCKET, reason)) {
        case 1:
            return 1;
        case 0:
            testSetStatus(TEST_TRANSMIT, XLAT("Unable to run"));
            testSetPassed(TEST_TRANSMIT, -1, 0);
            testSetStatus(TEST_RECEIVE, XLAT("Unable to run"));
            testSetPassed(TEST_RECEIVE, -1, 0);
            return 0;
        case -1:
            if (!connectionTestThreadDie)
                Sleep(1000);
            else
                WaitForSingleObject(connectionTestThreadDie, 1000);
            if (stopRequested()) return 0;
            break;
        default:
            return 0;
        }
    }
}

}  // namespace

DWORD WINAPI connectionThread(LPVOID argument)
{
    testJoinRun(argument);
    ConnectionRun run;
    testSetStatus(TEST_RECEIVE, XLAT("Waiting..."));
    if (socketTestPassed()) {
        RangeDecoder ports;
        run.test = TEST_TRANSMIT;
        ports.set(tcpXmitPortRange);
        for (; ports.isValid(); ports.getNext()) {
            transmitPort(run, ports.get());
            closeSocket(run.outbound);
            if (stopRequested()) break;
        }
        run.test = TEST_RECEIVE;
        ports.set(diagTCPRecvLocalPort);
        // A stopped worker opens no listening port any more: the port may be
        // the next run's by now.
        for (; ports.isValid() && !stopRequested(); ports.getNext()) {
            receivePort(run, ports.get());
            closeSocket(run.listening);
            closeSocket(run.outbound);
            closeSocket(run.accepted);
        }
        if (run.passed[0] > 0 && run.passed[0] < run.tried[0]) testSetPassed(TEST_TRANSMIT, 0, 8);
        if (run.passed[1] > 0 && run.passed[1] < run.tried[1]) testSetPassed(TEST_RECEIVE, 0, 14);
        // Without a port of its own the Receive test did not run, and its
        // line says so instead of "Waiting...".
        if (run.tried[1] == 0) testSetStatus(TEST_RECEIVE, XLAT("Not run"));
    }
    closeSocket(run.listening);
    closeSocket(run.outbound);
    closeSocket(run.accepted);
    testEndWorker(&connectionTestThread);
    return 0;
}
