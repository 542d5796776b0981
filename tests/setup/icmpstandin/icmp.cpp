// Stand-in echo library of the ping tests, loaded in place of the system's:
// 127.0.0.1 answers, every other host never does (each echo ends at once
// with the status "request timed out"). With AV_ICMP_STANDIN=nohandle in
// the environment no echo handle can be opened. Built without
// IcmpSendEcho (ICMP_WITHOUT_SEND) it is a library that lacks a function.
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
    reply->address = address;
    if (address == 0x0100007F) {
        reply->status = 0;
        reply->roundTripTime = 1;
        return 1;
    }
    reply->status = 11010;
    reply->roundTripTime = 0;
    SetLastError(11010);
    return 0;
}
#endif

__declspec(dllexport) BOOL WINAPI IcmpCloseHandle(HANDLE handle) { return handle == echoHandle; }
}
