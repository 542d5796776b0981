#include "setup/ping.h"

#include <stdio.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/staticString.h"
#include "o/xlat.h"
#include "setup/hostLookup.h"
#include "setup/tests.h"
#include "zacket/zaddress.h"

const char* icmpLibraryName = "ICMP.DLL";

const char* const icmpErrors[23] = {
    "General Failure",
    "buffer too small",
    "destination net unreachable",
    "destination host unreachable",
    "destination protocol unreachable",
    "destination port unreachable",
    "no resources",
    "bad option",
    "hardware error",
    "packet too big",
    "request timed out",
    "bad request",
    "bad route",
    "time-to-live expired in transit",
    "time-to-live expired in reassembly",
    "parameter problem",
    "source quence",
    "option too big",
    "bad destination",
    "address deleted",
    "spec. max transmit unit changed",
    "max transmit unit changed",
    "ip unloaded",
};

const char* icmpStatusText(unsigned long status)
{
    if (status == 0) return "Success";
    if (status > 11000 && status <= 11022) return icmpErrors[status - 11000];
    return "General Failure";
}

namespace {

// The records ICMP.DLL reads and fills, as it lays them out.
struct EchoOptions {
    unsigned char ttl;
    unsigned char tos;
    unsigned char flags;
    unsigned char optionsSize;
    unsigned char* optionsData;
};
struct EchoReply {
    unsigned long address;
    unsigned long status;
    unsigned long roundTripTime;
    unsigned short dataSize;
    unsigned short reserved;
    void* data;
    EchoOptions options;
};
static_assert(sizeof(EchoOptions) == 8 && sizeof(EchoReply) == 28, "ICMP records as the library has them");

typedef HANDLE(WINAPI* IcmpCreateFileFn)();
typedef DWORD(WINAPI* IcmpSendEchoFn)(HANDLE, unsigned long, void*, WORD, EchoOptions*, void*, DWORD, DWORD);
typedef BOOL(WINAPI* IcmpCloseHandleFn)(HANDLE);

// The IP status of a failure that names no status of its own.
enum { IP_GENERAL_FAILURE = 11050, IP_REQ_TIMED_OUT = 11010 };
// An echo that ends this much before its time-out failed at once (it did
// not wait for an answer).
enum { PING_FAILED_AT_ONCE_MS = 1000 };

// How long a look-up of the current run may take: its limit, or what is
// left of the run's time.
DWORD lookupLimit()
{
    DWORD left = testRunTimeLeft(DIAG_RUN_LIMIT_MS);
    return left < (DWORD) LOOKUP_LIMIT_MS ? left : (DWORD) LOOKUP_LIMIT_MS;
}

// An echo library as the page's thread loaded it for a run. Entries are
// never freed and their libraries never unloaded: a worker of a cancelled
// run may still be inside one when the next run starts.
struct EchoLibrary {
    char name[MAX_PATH];
    HMODULE module;
    DWORD loadError;      // when module is null
    const char* missing;  // a function the library lacks, or null
    IcmpCreateFileFn createFile;
    IcmpSendEchoFn sendEcho;
    IcmpCloseHandleFn closeHandle;
    EchoLibrary* next;
};

EchoLibrary* echoLibraries = NULL;           // every one loaded so far
EchoLibrary* volatile currentEcho = NULL;    // the one of the current run

// Reads the numbered list `format` (0 to 9) into names: the number of
// non-empty entries.
int readNameList(const char* format, char names[PING_HOSTS][PING_NAME_SIZE])
{
    int count = 0;
    for (int i = 0; i < PING_HOSTS; ++i) {
        char key[16];
        snprintf(key, sizeof key, format, i);
        names[i][0] = 0;
        configString(key, names[i], PING_NAME_SIZE);
        if (names[i][0]) ++count;
    }
    return count;
}

}  // namespace

void loadEchoLibrary()
{
    for (EchoLibrary* e = echoLibraries; e; e = e->next)
        if (e->module && _stricmp(e->name, icmpLibraryName) == 0) {
            currentEcho = e;
            return;
        }
    EchoLibrary* e = new EchoLibrary();
    copyCut(e->name, icmpLibraryName, sizeof e->name);
    e->module = LoadLibraryA(icmpLibraryName);
    if (!e->module) {
        e->loadError = GetLastError();
    } else {
        e->createFile = (IcmpCreateFileFn) (void*) GetProcAddress(e->module, "IcmpCreateFile");
        e->sendEcho = (IcmpSendEchoFn) (void*) GetProcAddress(e->module, "IcmpSendEcho");
        e->closeHandle = (IcmpCloseHandleFn) (void*) GetProcAddress(e->module, "IcmpCloseHandle");
        e->missing = !e->createFile    ? "IcmpCreateFile"
                     : !e->sendEcho    ? "IcmpSendEcho"
                     : !e->closeHandle ? "IcmpCloseHandle"
                                       : NULL;
    }
    e->next = echoLibraries;
    echoLibraries = e;
    currentEcho = e;
}

int ping(int test, const char* host, int count)
{
    EchoTally tally;
    return pingHost(test, host, count, tally);
}

int pingHost(int test, const char* host, int count, EchoTally& tally)
{
    int& echoesWaited = tally.waited;
    int& echoesFailed = tally.failedAtOnce;
    int& hostsUnresolved = tally.unresolved;
    const EchoLibrary* library = currentEcho;
    if (!library || !library->module) {
        testPrintf(test, XLAT("Unable to load %s (error %d); cannot ping.\n"), library ? library->name : icmpLibraryName,
                   library ? (int) library->loadError : 0);
        ++echoesFailed;
        return 0;
    }
    if (library->missing) {
        testPrintf(test, XLAT("%s has no function %s; cannot ping.\n"), library->name, library->missing);
        ++echoesFailed;
        return 0;
    }
    unsigned long address = 0;
    DWORD took = 0;
    LookupResult found = lookupWithin(host, address, lookupLimit(), testWorkerIsStale, &took);
    if (found == LOOKUP_STOPPED) return 0;
    if (inet_addr(host) == INADDR_NONE) testPrintf(test, XLAT("Look-up: %d ms\n"), (int) took);
    if (found != LOOKUP_FOUND) {
        if (found == LOOKUP_TIMED_OUT)
            testPrintf(test, XLAT("No answer to the look-up of %s within %d seconds.\n"), host, (int) (took / 1000));
        testPrintf(test, XLAT("Unable to lookup name: %s\n"), host);
        testSetPassed(test, 0, 2);
        ++hostsUnresolved;
        return 0;
    }
    HANDLE echo = library->createFile();
    if (echo == INVALID_HANDLE_VALUE || !echo) {
        testPrintf(test, XLAT("Unable to open an ICMP echo handle (error %d); cannot ping.\n"), (int) GetLastError());
        ++echoesFailed;
        return 0;
    }
    EchoOptions options;
    EchoReply reply;
    memset(&options, 0, sizeof options);

    int total = 0;
    // A worker whose run was cancelled sends no further echoes, and no echo
    // waits past the run's time limit.
    for (int i = 0; i < count && !testWorkerIsStale(); ++i) {
        DWORD left = testRunTimeLeft(DIAG_RUN_LIMIT_MS);
        if (left < PING_MIN_WAIT_MS) {
            testPrintf(test, XLAT("The time limit of %d seconds for this test ran out.\n"),
                       (int) (DIAG_RUN_LIMIT_MS / 1000));
            break;
        }
        DWORD wait = left < (DWORD) PING_TIMEOUT_MS ? left : (DWORD) PING_TIMEOUT_MS;
        // A fresh record for every echo: a call that fails may leave it
        // untouched, and must not show the previous echo's reply.
        memset(&reply, 0, sizeof reply);
        options.ttl = PING_TTL;
        DWORD start = GetTickCount();
        DWORD replies = library->sendEcho(echo, address, NULL, 0, &options, &reply, sizeof reply, wait);
        DWORD waited = GetTickCount() - start;
        unsigned long status = reply.status;
        if (replies == 0 && status == 0) {
            DWORD error = GetLastError();
            status = error ? error : (DWORD) IP_GENERAL_FAILURE;
        }
        if (replies == 0) {
            // No reply record: the time is how long the echo waited, not a
            // round trip.
            testPrintf(test, XLAT("no reply after %d ms, %s\n"), (int) waited, XLAT(icmpStatusText(status)));
            if (status == IP_REQ_TIMED_OUT || waited + PING_FAILED_AT_ONCE_MS >= wait)
                ++echoesWaited;
            else
                ++echoesFailed;
            continue;
        }
        testPrintf(test, XLAT("reply, %dmsec, %s\n"), (int) reply.roundTripTime, XLAT(icmpStatusText(status)));
        // Only a successful echo reply of the pinged host itself is an
        // answer; "unreachable" and the like come back as replies too.
        ++echoesWaited;
        if (reply.status != 0) continue;
        if (reply.address != address) {
            in_addr from;
            from.s_addr = reply.address;
            testPrintf(test, XLAT("The reply came from %s, not from the pinged host.\n"), inet_ntoa(from));
            continue;
        }
        ++total;
    }
    library->closeHandle(echo);
    return total;
}

unsigned long lookup(int test, const char* name)
{
    unsigned long found = 0;
    DWORD took = 0;
    LookupResult result = lookupWithin(name, found, lookupLimit(), testWorkerIsStale, &took);
    if (result == LOOKUP_STOPPED) return 0;
    if (result != LOOKUP_FOUND) {
        testPrintf(test, XLAT(" : Not found\n"));
        if (result == LOOKUP_TIMED_OUT)
            testPrintf(test, XLAT("No answer to the look-up of %s within %d seconds.\n"), name, (int) (took / 1000));
        testPrintf(test, XLAT("Look-up: %d ms\n"), (int) took);
        return 0;
    }
    in_addr address;
    address.s_addr = found;
    testPrintf(test, " = %s\n", inet_ntoa(address));
    if (inet_addr(name) == INADDR_NONE) testPrintf(test, XLAT("Look-up: %d ms\n"), (int) took);
    return address.s_addr;
}

DWORD WINAPI pingThread(LPVOID param)
{
    int test = testJoinRun(param);
    char hosts[PING_HOSTS][PING_NAME_SIZE];
    int n = readNameList("Ping%d", hosts);
    int success = 0;
    EchoTally tally;
    for (int j = 0; j < n && !success && !testWorkerIsStale(); ++j) {
        if (j > 0 && testRunTimeLeft(DIAG_RUN_LIMIT_MS) < PING_MIN_WAIT_MS) {
            testPrintf(test, XLAT("The time limit of %d seconds for this test ran out: %s and the hosts after it were not tried.\n"),
                       (int) (DIAG_RUN_LIMIT_MS / 1000), hosts[j]);
            break;
        }
        testSetStatus(test, XLAT("Testing %d of %d"), j + 1, n);
        testPrintf(test, XLAT("\nPinging %s\n"), hosts[j]);
        if (pingHost(test, hosts[j], PING_ECHOES, tally) > 0) success = 1;
    }
    testPrintf(test, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - testRunStart));
    if (success) {
        testSetStatus(test, XLAT("Passed"));
        testSetPassed(test, 1, 0);
    } else if (tally.waited > 0 || n == 0) {
        // Echoes went out and none was answered in time.
        testSetPassed(test, 0, 1);
    } else if (tally.failedAtOnce > 0) {
        // No echo could be sent at all.
        testSetPassed(test, 0, 3);
    } else {
        // No host's name was found: no echo was sent.
        testSetPassed(test, 0, 2);
    }
    testEndWorker(&pingTestThread);
    return 0;
}

DWORD WINAPI lookupThread(LPVOID param)
{
    int test = testJoinRun(param);
    char names[PING_HOSTS][PING_NAME_SIZE];
    int n = readNameList("PingName%d", names);
    int success = 0;
    for (int j = 0; j < n && !success && !testWorkerIsStale(); ++j) {
        if (j > 0 && testRunTimeLeft(DIAG_RUN_LIMIT_MS) == 0) {
            testPrintf(test, XLAT("The time limit of %d seconds for this test ran out: %s and the names after it were not tried.\n"),
                       (int) (DIAG_RUN_LIMIT_MS / 1000), names[j]);
            break;
        }
        testSetStatus(test, XLAT("Testing %d of %d"), j + 1, n);
        testPrintf(test, XLAT("Looking up %s"), names[j]);
        if (lookup(test, names[j])) success = 1;
    }
    testPrintf(test, XLAT("Test time: %d ms\n"), (int) (GetTickCount() - testRunStart));
    if (success) {
        testSetStatus(test, XLAT("Passed"));
        testSetPassed(test, 1, 0);
    } else {
        testSetPassed(test, 0, 1);
    }
    testEndWorker(&lookupTestThread);
    return 0;
}

// The echo library is loaded here, on the page's thread, before the worker
// starts: a worker never runs the loader, so a worker that is still busy
// when its run is cancelled holds no lock that the next run needs.
void startPingThread(int test)
{
    loadEchoLibrary();
    testStartWorker(pingThread, &pingTestThread, test);
}

void startLookupThread(int test) { testStartWorker(lookupThread, &lookupTestThread, test); }
