// The connection tests, Transmit and Receive, on one worker: probes to the root server and its call-back.
#include "setup/connectionTest.h"

#include <stdio.h>
#include <string.h>

#include "o/_p_packets.h"
#include "o/rangedecoder.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "o/zassert.h"
#include "setup/hostLookup.h"
#include "setup/tests.h"
#include "zacket/zaddress.h"
#include "zacket/zocket.h"

namespace {

enum { PROBE_LENGTH = 12, REPLY_BUFFER = 80 };
enum { REPLY_BAD_PREFIX, REPLY_MATCH, REPLY_DIFFERS, REPLY_INCOMPLETE };
// What a wait of the worker ended with.
enum { WAIT_DONE, WAIT_FAILED_NOW, WAIT_LIMIT, WAIT_STOPPED };
enum { REPLY_TIMED_OUT = -2 };

struct ConnectionRun {
    int test = TEST_TRANSMIT;
    SOCKET outbound = INVALID_SOCKET;
    SOCKET listening = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    unsigned long serverAddress = 0;  // network order
    int haveServerAddress = 0;
    int lookupTried = 0;              // the server's address is looked up once per run
    int tried[2] = {0, 0};
    int passed[2] = {0, 0};
    int strays = 0;                   // connections from other addresses on this port
    char buffer[REPLY_BUFFER];
    int replyCode = 0;
    int error = 0;  // the socket layer's error of the last wait for a reply
    DWORD phaseLimit = TRANSMIT_PHASE_LIMIT_MS;  // from the run's start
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

// How long a step may wait: its own limit, or less when the phase's time
// runs out first (byPhase is then set).
DWORD stepLimit(const ConnectionRun& run, DWORD own, int& byPhase)
{
    DWORD left = testRunTimeLeft(run.phaseLimit);
    byPhase = left < own;
    return byPhase ? left : own;
}

// Says which limit ended a wait: the step's own or the phase's.
void reportLimit(const ConnectionRun& run, const char* ownFormat, DWORD ownMs, int byPhase)
{
    if (byPhase)
        testPrintf(run.test, XLAT("The time limit of %d seconds for this test ran out.\n"),
                   (int) (run.phaseLimit / 1000));
    else
        testPrintf(run.test, ownFormat, (int) (ownMs / 1000));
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

// Waits from `start` until select reports s (writable when `writing`,
// readable otherwise, or failed), watching the stop event between the
// 1 ms waits: WAIT_DONE with what it saw in `ready` and `failed`,
// WAIT_FAILED_NOW with the socket layer's error of the select in `error`
// (0 otherwise), WAIT_STOPPED or WAIT_LIMIT.
int waitOnSocket(SOCKET s, int writing, DWORD start, DWORD limitMs, int& ready, int& failed, int& error)
{
    error = 0;
    ready = failed = 0;
    for (;;) {
        fd_set wanted, failures;
        FD_ZERO(&wanted);
        FD_ZERO(&failures);
        FD_SET(s, &wanted);
        FD_SET(s, &failures);
        timeval wait = {0, 1000};
        int r = writing ? select(0, NULL, &wanted, &failures, &wait) : select(0, &wanted, NULL, &failures, &wait);
        if (r == SOCKET_ERROR) {
            error = WSAGetLastError();
            return WAIT_FAILED_NOW;
        }
        if (r == 0) {
            if (stopRequested()) return WAIT_STOPPED;
            if (GetTickCount() - start >= limitMs) return WAIT_LIMIT;
            continue;
        }
        ready = FD_ISSET(s, &wanted) != 0;
        failed = FD_ISSET(s, &failures) != 0;
        return WAIT_DONE;
    }
}

// Connects s to address:port within limitMs, watching the stop event while
// it waits: WAIT_DONE when connected, WAIT_FAILED_NOW with the socket
// layer's error in `error` (read before anything else can change it;
// switching the socket back to blocking clears it), WAIT_LIMIT or
// WAIT_STOPPED.
int connectTo(SOCKET s, unsigned long address, int port, DWORD limitMs, int& error)
{
    error = 0;
    setBlocking(s, 0);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons((u_short) port);
    int result = WAIT_FAILED_NOW;
    DWORD start = GetTickCount();
    if (connect(s, (sockaddr*) &to, sizeof to) == 0) {
        result = WAIT_DONE;
    } else if ((error = WSAGetLastError()) == WSAEWOULDBLOCK) {
        int writable, failed;
        result = waitOnSocket(s, 1, start, limitMs, writable, failed, error);
        if (result == WAIT_DONE) {
            // The outcome of the connect is the socket's pending error.
            error = pendingError(s);
            if (error != 0 || !writable || failed) result = WAIT_FAILED_NOW;
        }
    }
    setBlocking(s, 1);
    return result;
}

// Waits up to limitMs for data on s and reads it once into the buffer: the
// length read, 0 for a closed connection, -1 for an error or a stop
// request, REPLY_TIMED_OUT when nothing came in time. The socket layer's
// error of a failed wait is left in run.error (0 when something was read
// or the peer closed).
int waitForReply(ConnectionRun& run, SOCKET s, DWORD limitMs)
{
    int readable, failed;
    switch (waitOnSocket(s, 0, GetTickCount(), limitMs, readable, failed, run.error)) {
    case WAIT_LIMIT:
        return REPLY_TIMED_OUT;
    case WAIT_DONE:
        break;
    default:
        return -1;
    }
    if (!readable) {
        run.error = pendingError(s);
        return -1;
    }
    int length = recv(s, run.buffer, REPLY_BUFFER, 0);
    if (length == SOCKET_ERROR) run.error = WSAGetLastError();
    return length;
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

// One look-up of the server's name within the step's limit; 1 when found.
int lookupServerOnce(ConnectionRun& run, int& stopped, int& limited)
{
    int byPhase;
    DWORD limit = stepLimit(run, LOOKUP_LIMIT_MS, byPhase);
    DWORD took = 0;
    unsigned long address = 0;
    LookupResult result = lookupWithin(diagServer, address, limit, stopRequested, &took);
    if (inet_addr(diagServer) == INADDR_NONE) testPrintf(run.test, XLAT("Look-up: %d ms\n"), (int) took);
    stopped = result == LOOKUP_STOPPED;
    limited = result == LOOKUP_TIMED_OUT;
    if (limited) {
        if (byPhase)
            reportLimit(run, NULL, 0, 1);
        else
            testPrintf(run.test, XLAT("No answer to the look-up of %s within %d seconds.\n"), diagServer,
                       (int) (LOOKUP_LIMIT_MS / 1000));
    }
    if (result != LOOKUP_FOUND) return 0;
    run.serverAddress = address;
    return 1;
}

// Finds the server's address from diagServer, reporting on the run's test.
// Done once per run: a look-up that failed is not repeated for every port.
// 0 when the address is not known (or the worker was asked to stop).
int resolveServer(ConnectionRun& run)
{
    run.lookupTried = 1;
    int stopped = 0, limited = 0;
    int found = lookupServerOnce(run, stopped, limited);
    // A name that was not found is asked for once more; one whose look-up
    // ran out of time is not.
    if (!found && !stopped && !limited) {
        testPrintf(run.test, XLAT("Name lookup of %s failed, trying again.\n"), diagServer);
        found = lookupServerOnce(run, stopped, limited);
    }
    if (stopped) return 0;
    if (!found) {
        testPrintf(run.test, XLAT("Unable to lookup %s\n"), diagServer);
        return 0;
    }
    run.haveServerAddress = 1;
    return 1;
}

// Connects the outbound socket to the server's port within the step's
// limit; 1 when connected, with the time it took in tookMs for the caller
// to print. A failure is printed with its time (and the socket layer's
// error, or the limit that ran out).
int connectToServer(ConnectionRun& run, int port, const char* failedFormat, DWORD& tookMs)
{
    int byPhase;
    DWORD limit = stepLimit(run, CONNECT_LIMIT_MS, byPhase);
    DWORD start = GetTickCount();
    int error;
    int result = connectTo(run.outbound, run.serverAddress, port, limit, error);
    tookMs = GetTickCount() - start;
    if (result == WAIT_DONE) return 1;
    testPrintf(run.test, XLAT("Connect: %d ms\n"), (int) tookMs);
    if (result == WAIT_LIMIT)
        reportLimit(run, XLAT("No connection within %d seconds.\n"), CONNECT_LIMIT_MS, byPhase);
    else if (result == WAIT_FAILED_NOW)
        testPrintf(run.test, failedFormat, error);
    return 0;
}

// Waits for the reply on s within the step's limit, printing how long it
// took (and the limit when it ran out): the length as waitForReply has it.
int awaitReply(ConnectionRun& run, SOCKET s)
{
    int byPhase;
    DWORD limit = stepLimit(run, REPLY_LIMIT_MS, byPhase);
    DWORD start = GetTickCount();
    int length = waitForReply(run, s, limit);
    testPrintf(run.test, XLAT("Reply: %d ms\n"), (int) (GetTickCount() - start));
    if (length == REPLY_TIMED_OUT) reportLimit(run, XLAT("No reply within %d seconds.\n"), REPLY_LIMIT_MS, byPhase);
    return length;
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
    if (!run.haveServerAddress && !resolveServer(run)) {
        if (!stopRequested()) testSetPassed(t, 0, 2);
        return;
    }
    if (stopRequested()) return;
    testSetStatus(t, XLAT("Connecting..."));
    if (!validPort(t, port)) {
        testSetPassed(t, 0, 3);
        return;
    }
    DWORD took;
    if (!connectToServer(run, port, XLAT("Connection failed. Code = %d\n"), took)) {
        if (!stopRequested()) testSetPassed(t, 0, 3);
        return;
    }
    testPrintf(t, XLAT("Connect: %d ms\n"), (int) took);
    testSetStatus(t, XLAT("Transmitting..."));
    run.request.code = 0;
    run.request.port = 0;
    int error;
    if (!sendProbe(run.outbound, run.request, error)) {
        testPrintf(t, XLAT("Send to root server failed. Code = %d\n"), error);
        testSetPassed(t, 0, 4);
        return;
    }
    testSetStatus(t, XLAT("Waiting for reply..."));
    int length = awaitReply(run, run.outbound);
    if (stopRequested()) return;
    if (length == REPLY_TIMED_OUT) {
        testSetPassed(t, 0, 9);
        return;
    }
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
// accepted socket is then open) or limitMs pass. A connection from any
// other address is closed and counted, and the wait goes on. 1 with the
// call-back, 0 without one, -1 when accepting failed, -2 when the wait
// failed (reported here).
int awaitCallback(ConnectionRun& run, DWORD limitMs)
{
    const int t = TEST_RECEIVE;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(run.listening, &readable);
        timeval wait = {0, 1000};
        int r = select(0, &readable, NULL, NULL, &wait);
        if (r == SOCKET_ERROR) {
            int error = WSAGetLastError();
            testPrintf(t, XLAT("Unable to select on listening socket. Code = %d\n"), error);
            testSetPassed(t, 0, 7);
            return -2;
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
        ++run.strays;
        closeSocket(run.accepted);
    }
    return 0;
}

// One port of the Receive test. 0 when the port could not be finished
// within the run's time limit (it then counts as not tried).
int receivePort(ConnectionRun& run, int port, int first)
{
    const int t = TEST_RECEIVE;
    ++run.tried[1];
    run.strays = 0;
    testSetStatus(t, XLAT("Listening on %d..."), port);
    testPrintf(t, XLAT("Testing receive on port %d.\n"), port);
    run.listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (run.listening == INVALID_SOCKET) {
        testPrintf(t, XLAT("Unable to create listening socket.\n"));
        testSetPassed(t, 0, 1);
        return 1;
    }
    if (!validPort(t, port)) {
        testSetPassed(t, 0, 2);
        return 1;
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
        return 1;
    }
    if (listen(run.listening, 1) != 0) {
        int error = WSAGetLastError();
        testPrintf(t, XLAT("Unable to listen to port %d. Code = %d\n"), port, error);
        testSetPassed(t, 0, 3);
        return 1;
    }
    testSetStatus(t, XLAT("Requesting connection..."));
    closeSocket(run.outbound);
    run.outbound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (run.outbound == INVALID_SOCKET) {
        testPrintf(t, XLAT("Unable to create outbound socket.\n"));
        testSetPassed(t, 0, 4);
        return 1;
    }
    testSetStatus(t, XLAT("Connecting..."));
    if (!validPort(t, diagTCPRecvRemotePort)) {
        testSetPassed(t, 0, 5);
        return 1;
    }
    DWORD took;
    if (!connectToServer(run, diagTCPRecvRemotePort, XLAT("Outbound connection failed. Code = %d\n"), took)) {
        if (!stopRequested()) testSetPassed(t, 0, 5);
        return 1;
    }
    run.request.code = 1;
    run.request.port = port;
    int error;
    // The request goes out before anything is written to the board.
    int sent = sendProbe(run.outbound, run.request, error);
    testPrintf(t, XLAT("Connect: %d ms\n"), (int) took);
    if (!sent) {
        testPrintf(t, XLAT("Request to callback failed. Code = %d\n"), error);
        testSetPassed(t, 0, 6);
        return 1;
    }
    testSetStatus(t, XLAT("Listening..."));
    // The first port waits the whole call-back time; later ones only as
    // long as the run's time allows.
    int byPhase = 0;
    DWORD limit = first ? (DWORD) CALLBACK_WAIT_MS : stepLimit(run, CALLBACK_WAIT_MS, byPhase);
    DWORD start = GetTickCount();
    int callback = awaitCallback(run, limit);
    testPrintf(t, XLAT("Call-back wait: %d ms\n"), (int) (GetTickCount() - start));
    if (stopRequested() || callback == -2) return 1;
    if (callback < 0) {
        testPrintf(t, XLAT("Accept failed. Code = %d\n"), run.error);
        testSetPassed(t, 0, 9);
        return 1;
    }
    if (callback == 0) {
        if (byPhase) {
            reportLimit(run, NULL, 0, 1);
            testPrintf(t, XLAT("Port %d was not tested to the end.\n"), port);
            --run.tried[1];
            return 0;
        }
        testPrintf(t, XLAT("Timed out without a connection from the server.\n"));
        if (run.strays > 0) {
            testPrintf(t, XLAT("Connections came only from other addresses than the server's.\n"));
            testSetPassed(t, 0, 16);
        } else {
            testSetPassed(t, 0, 8);
        }
        return 1;
    }
    testPrintf(t, XLAT("Received connection from remote host.\n"));
    testSetStatus(t, XLAT("Received, verifying..."));
    run.verification.code = 0;
    run.verification.port = 0;
    if (!sendProbe(run.accepted, run.verification, error)) {
        testPrintf(t, XLAT("Send on accepted socket failed. Code = %d\n"), error);
        testSetPassed(t, 0, 10);
        return 1;
    }
    int length = awaitReply(run, run.accepted);
    if (stopRequested()) return 1;
    if (length == REPLY_TIMED_OUT) {
        testSetPassed(t, 0, 17);
        return 1;
    }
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
    return 1;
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

// Says that the time of a phase ran out before `port` and the ports after it.
void reportPortsLeft(int test, DWORD phaseLimit, int port)
{
    testPrintf(test, XLAT("The time limit of %d seconds for this test ran out: port %d and the ports after it were not tried.\n"),
               (int) (phaseLimit / 1000), port);
}

// Starts a phase of the worker for `test` on the port list: its start time.
DWORD startPhase(ConnectionRun& run, RangeDecoder& ports, int test, DWORD phaseLimit, const char* portList)
{
    run.test = test;
    run.phaseLimit = phaseLimit;
    ports.set(portList);
    return GetTickCount();
}

void transmitPhase(ConnectionRun& run)
{
    RangeDecoder ports;
    DWORD start = startPhase(run, ports, TEST_TRANSMIT, TRANSMIT_PHASE_LIMIT_MS, tcpXmitPortRange);
    for (; ports.isValid(); ports.getNext()) {
        if (run.tried[0] > 0 && testRunTimeLeft(run.phaseLimit) == 0) {
            reportPortsLeft(TEST_TRANSMIT, run.phaseLimit, ports.get());
            break;
        }
        transmitPort(run, ports.get());
        closeSocket(run.outbound);
        if (stopRequested()) return;
        // Without the server's address no port can be tried.
        if (run.lookupTried && !run.haveServerAddress) break;
    }
    if (run.tried[0] > 0) testPrintf(TEST_TRANSMIT, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - start));
}

void receivePhase(ConnectionRun& run)
{
    RangeDecoder ports;
    DWORD start = startPhase(run, ports, TEST_RECEIVE, DIAG_RUN_LIMIT_MS, diagTCPRecvLocalPort);
    if (!ports.isValid()) return;
    // The server is looked up before any port is opened: a worker that is
    // cancelled in the look-up holds no port that the next run needs.
    if (!run.lookupTried) {
        testSetStatus(TEST_RECEIVE, XLAT("Looking up address of %s:%d..."), diagServer, diagTCPRecvRemotePort);
        resolveServer(run);
        if (stopRequested()) return;
    }
    if (!run.haveServerAddress) {
        ++run.tried[1];
        testPrintf(TEST_RECEIVE, XLAT("The server's address is not known, so no call-back can be requested.\n"));
        testSetPassed(TEST_RECEIVE, 0, 15);
    } else {
        int first = 1;
        // A stopped worker opens no listening port any more: the port may
        // be the next run's by now.
        for (; ports.isValid() && !stopRequested(); ports.getNext()) {
            // A later port is tried only while its whole call-back wait
            // still fits into the run's time.
            if (!first && testRunTimeLeft(run.phaseLimit) < (DWORD) (CONNECT_LIMIT_MS + CALLBACK_WAIT_MS)) {
                reportPortsLeft(TEST_RECEIVE, run.phaseLimit, ports.get());
                break;
            }
            int finished = receivePort(run, ports.get(), first);
            first = 0;
            closeSocket(run.listening);
            closeSocket(run.outbound);
            closeSocket(run.accepted);
            if (!finished) {
                ports.getNext();
                if (ports.isValid()) reportPortsLeft(TEST_RECEIVE, run.phaseLimit, ports.get());
                break;
            }
        }
        if (stopRequested()) return;
    }
    testPrintf(TEST_RECEIVE, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - start));
}

}  // namespace

DWORD WINAPI connectionThread(LPVOID argument)
{
    testJoinRun(argument);
    ConnectionRun run;
    testSetStatus(TEST_RECEIVE, XLAT("Waiting..."));
    if (socketTestPassed()) {
        transmitPhase(run);
        receivePhase(run);
        if (!stopRequested()) {
            if (run.passed[0] > 0 && run.passed[0] < run.tried[0]) testSetPassed(TEST_TRANSMIT, 0, 8);
            if (run.passed[1] > 0 && run.passed[1] < run.tried[1]) testSetPassed(TEST_RECEIVE, 0, 14);
            // Without a port of its own the Receive test did not run, and its
            // line says so instead of "Waiting...".
            if (run.tried[1] == 0) testSetStatus(TEST_RECEIVE, XLAT("Not run"));
        }
    }
    closeSocket(run.listening);
    closeSocket(run.outbound);
    closeSocket(run.accepted);
    testEndWorker(&connectionTestThread);
    return 0;
}
