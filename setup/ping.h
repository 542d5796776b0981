// The Ping and DNS tests of the diagnostics: each runs on a worker thread of
// its own and reports through the test record board. Ping sends ICMP echo
// requests through ICMP.DLL, loaded by name on the page's thread when the
// worker is started; DNS resolves host names through the socket layer.
#pragma once
#include <winsock.h>
#include <windows.h>

enum { PING_HOSTS = 10, PING_NAME_SIZE = 40, PING_ECHOES = 4, PING_TIMEOUT_MS = 8000, PING_TTL = 250 };
// An echo is not sent with less than this left of the run's time (ms).
enum { PING_MIN_WAIT_MS = 500 };

// Name under which ICMP.DLL is loaded (tests point it elsewhere).
extern const char* icmpLibraryName;

// Texts of the ICMP statuses 11000 to 11022, indexed by status - 11000.
extern const char* const icmpErrors[23];
// The (untranslated) text of an ICMP status.
const char* icmpStatusText(unsigned long status);

// Loads the echo library named by icmpLibraryName (once per name; it stays
// loaded) and makes it the one that ping uses. On the page's thread.
void loadEchoLibrary();
void startPingThread(int test);
void startLookupThread(int test);
// The number of successful echo replies from host itself in `count` tries.
int ping(int test, const char* host, int count);
// What the echoes of a worker came to besides the replies: echoes that
// waited for an answer (and got none, or not from the host), echoes that
// could not be sent or failed at once, hosts whose name was not found.
struct EchoTally {
    int waited = 0;
    int failedAtOnce = 0;
    int unresolved = 0;
};
// ping, adding to the worker's tally.
int pingHost(int test, const char* host, int count, EchoTally& tally);
// The first IPv4 address of name in network order, 0 when not found.
unsigned long lookup(int test, const char* name);

DWORD WINAPI pingThread(LPVOID test);
DWORD WINAPI lookupThread(LPVOID test);
