#include "setup/ping.h"

#include <stdio.h>
#include <string.h>

#include "o/ConfigInterface.h"
#include "o/xlat.h"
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

void endWorker(HANDLE* slot)
{
    testSetRunning(0);
    if (HANDLE self = (HANDLE) InterlockedExchangePointer((PVOID*) slot, NULL)) CloseHandle(self);
}

void startWorker(LPTHREAD_START_ROUTINE worker, HANDLE* slot, int test)
{
    DWORD id;
    HANDLE h = CreateThread(NULL, 4096, worker, (LPVOID) (INT_PTR) test, CREATE_SUSPENDED, &id);
    *slot = h;
    if (!h) return;
    testSetRunning(1);
    ResumeThread(h);
}

}  // namespace

int ping(int test, const char* host, int count)
{
    HMODULE icmp = LoadLibraryA(icmpLibraryName);
    if (!icmp) {
        testPrintf(test, XLAT("Unable to load %s (error %d); cannot ping.\n"), icmpLibraryName, (int) GetLastError());
        return 0;
    }
    IcmpCreateFileFn createFile = (IcmpCreateFileFn) (void*) GetProcAddress(icmp, "IcmpCreateFile");
    IcmpSendEchoFn sendEcho = (IcmpSendEchoFn) (void*) GetProcAddress(icmp, "IcmpSendEcho");
    IcmpCloseHandleFn closeHandle = (IcmpCloseHandleFn) (void*) GetProcAddress(icmp, "IcmpCloseHandle");
    const char* missing = !createFile ? "IcmpCreateFile" : !sendEcho ? "IcmpSendEcho" : !closeHandle ? "IcmpCloseHandle" : 0;
    if (missing) {
        testPrintf(test, XLAT("%s has no function %s; cannot ping.\n"), icmpLibraryName, missing);
        FreeLibrary(icmp);
        return 0;
    }
    HANDLE echo = createFile();
    if (echo == INVALID_HANDLE_VALUE || !echo) {
        testPrintf(test, XLAT("Unable to open an ICMP echo handle (error %d); cannot ping.\n"), (int) GetLastError());
        FreeLibrary(icmp);
        return 0;
    }
    EchoOptions options;
    EchoReply reply;
    memset(&options, 0, sizeof options);
    memset(&reply, 0, sizeof reply);

    int total = 0;
    unsigned long address = inet_addr(host);
    if (address == INADDR_NONE && !lookupHostAddress(host, address)) {
        testPrintf(test, XLAT("Unable to lookup name: %s\n"), host);
        testSetPassed(test, 0, 2);
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        options.ttl = PING_TTL;
        total += (int) sendEcho(echo, address, NULL, 0, &options, &reply, sizeof reply, PING_TIMEOUT_MS);
        testPrintf(test, XLAT("reply, %dmsec, %s\n"), (int) reply.roundTripTime, XLAT(icmpStatusText(reply.status)));
    }
    closeHandle(echo);
    FreeLibrary(icmp);
    return total;
}

unsigned long lookup(int test, const char* name)
{
    unsigned long found = 0;
    if (!lookupHostAddress(name, found)) {
        testPrintf(test, XLAT(" : Not found\n"));
        return 0;
    }
    in_addr address;
    address.s_addr = found;
    testPrintf(test, " = %s\n", inet_ntoa(address));
    return address.s_addr;
}

DWORD WINAPI pingThread(LPVOID param)
{
    int test = (int) (INT_PTR) param;
    char hosts[PING_HOSTS][PING_NAME_SIZE];
    int n = readNameList("Ping%d", hosts);
    int success = 0;
    for (int j = 0; j < n && !success; ++j) {
        testSetStatus(test, XLAT("Testing %d of %d"), j + 1, n);
        testPrintf(test, XLAT("\nPinging %s\n"), hosts[j]);
        if (ping(test, hosts[j], PING_ECHOES) > 0) success = 1;
    }
    if (success) {
        testSetStatus(test, XLAT("Passed"));
        testSetPassed(test, 1, 0);
    } else {
        testSetPassed(test, 0, 1);
    }
    endWorker(&pingTestThread);
    return 0;
}

DWORD WINAPI lookupThread(LPVOID param)
{
    int test = (int) (INT_PTR) param;
    char names[PING_HOSTS][PING_NAME_SIZE];
    int n = readNameList("PingName%d", names);
    int success = 0;
    for (int j = 0; j < n && !success; ++j) {
        testSetStatus(test, XLAT("Testing %d of %d"), j + 1, n);
        testPrintf(test, XLAT("Looking up %s"), names[j]);
        if (lookup(test, names[j])) success = 1;
    }
    if (success) {
        testSetStatus(test, XLAT("Passed"));
        testSetPassed(test, 1, 0);
    } else {
        testSetPassed(test, 0, 1);
    }
    endWorker(&lookupTestThread);
    return 0;
}

void startPingThread(int test) { startWorker(pingThread, &pingTestThread, test); }

void startLookupThread(int test) { startWorker(lookupThread, &lookupTestThread, test); }
