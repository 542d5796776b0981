// Stand-in echo library of the ping tests, loaded in place of the system's.
// What a host does depends on its address:
//   127.0.0.1  answers (status success, from itself)
//   127.0.0.3  a router answers "destination host unreachable" (a reply,
//              but not a success)
//   127.0.0.4  a success reply that comes from 127.0.0.5, not the host
//   127.0.0.6  "time-to-live expired in transit" from a router
//   127.0.0.7  blocks until the manual-reset event AvIcmpStandinRelease is
//              set (it sets the event AvIcmpStandinEntered on the way in),
//              then times out
//   127.0.0.8  answers every other echo; in between the call fails without
//              touching the reply record (as the system's library may)
//   others     never answer: each echo ends at once with "request timed out"
// With AV_ICMP_STANDIN=nohandle in the environment no echo handle can be
// opened. Built without IcmpSendEcho (ICMP_WITHOUT_SEND) it is a library
// that lacks a function.
#include <windows.h>
#include <string.h>

namespace {
struct Reply {
    unsigned long address;
    unsigned long status;
    unsigned long roundTripTime;
    unsigned short dataSize;
    unsigned short reserved;
    void* data;
    unsigned char options[8];
};
HANDLE const echoHandle = (HANDLE) 0x1234;
#ifndef ICMP_WITHOUT_SEND
const unsigned long GENERAL_FAILURE = 11050, TIMED_OUT = 11010, HOST_UNREACHABLE = 11003, TTL_EXPIRED = 11013;
LONG alternate = 0;

unsigned long loopback(int last) { return 0x0000007F | ((unsigned long) last << 24); }

DWORD answer(Reply* reply, unsigned long from, unsigned long status, unsigned long time)
{
    reply->address = from;
    reply->status = status;
    reply->roundTripTime = time;
    return 1;
}

DWORD noAnswer(Reply* reply, unsigned long address)
{
    reply->address = address;
    reply->status = TIMED_OUT;
    reply->roundTripTime = 0;
    SetLastError(TIMED_OUT);
    return 0;
}

// Blocks the calling echo until the test releases it (bounded, so that a
// test that forgets cannot keep a thread for ever).
void block()
{
    HANDLE entered = CreateEventA(NULL, FALSE, FALSE, "AvIcmpStandinEntered");
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, "AvIcmpStandinRelease");
    if (entered) SetEvent(entered);
    if (release) WaitForSingleObject(release, 60000);
    if (entered) CloseHandle(entered);
    if (release) CloseHandle(release);
}
#endif
}  // namespace

extern "C" {

__declspec(dllexport) HANDLE WINAPI IcmpCreateFile()
{
    char mode[32] = "";
    GetEnvironmentVariableA("AV_ICMP_STANDIN", mode, sizeof mode);
    if (strcmp(mode, "nohandle") == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return echoHandle;
}

#ifndef ICMP_WITHOUT_SEND
__declspec(dllexport) DWORD WINAPI IcmpSendEcho(HANDLE handle, unsigned long address, void*, WORD, void*,
                                                void* replyBuffer, DWORD replySize, DWORD)
{
    if (handle != echoHandle || replySize < sizeof(Reply)) return 0;
    Reply* reply = (Reply*) replyBuffer;
    if (address == loopback(1)) return answer(reply, address, 0, 1);
    if (address == loopback(3)) return answer(reply, loopback(254), HOST_UNREACHABLE, 2);
    if (address == loopback(4)) return answer(reply, loopback(5), 0, 1);
    if (address == loopback(6)) return answer(reply, loopback(254), TTL_EXPIRED, 2);
    if (address == loopback(7)) {
        block();
        return noAnswer(reply, address);
    }
    if (address == loopback(10)) {
        // No network: the echo fails at once, the record left alone.
        SetLastError(GENERAL_FAILURE);
        return 0;
    }
    if (address == loopback(8)) {
        if (InterlockedIncrement(&alternate) % 2 == 1) return answer(reply, address, 0, 1);
        SetLastError(TIMED_OUT);
        return 0;
    }
    return noAnswer(reply, address);
}
#endif

__declspec(dllexport) BOOL WINAPI IcmpCloseHandle(HANDLE handle) { return handle == echoHandle; }
}
