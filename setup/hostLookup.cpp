#include "setup/hostLookup.h"

#include <winsock.h>
#include <string.h>

#include "o/staticString.h"
#include "zacket/zaddress.h"

volatile LONG lookupHelpersAlive = 0;

namespace {

enum { JOB_PENDING, JOB_FOUND, JOB_NOT_FOUND };
enum { NAME_SIZE = 256, POLL_MS = 20 };

// One look-up on a helper thread, shared by everyone waiting for that name.
// Freed by whoever lets go of it last (the helper or a waiter).
struct LookupJob {
    volatile LONG refs;
    volatile LONG state;
    unsigned long address;
    char name[NAME_SIZE];
    LookupJob* next;
};

// Look-ups still running, guarded by a spin lock (held only for a few
// instructions; it needs nothing made or destroyed at start-up or exit).
LookupJob* pending = NULL;
volatile LONG pendingLock = 0;

void lockPending()
{
    while (InterlockedExchange(&pendingLock, 1) != 0) Sleep(0);
}

void unlockPending() { InterlockedExchange(&pendingLock, 0); }

void release(LookupJob* job)
{
    if (InterlockedDecrement(&job->refs) == 0) delete job;
}

void unlinkPending(LookupJob* job)
{
    for (LookupJob** at = &pending; *at; at = &(*at)->next)
        if (*at == job) {
            *at = job->next;
            break;
        }
}

DWORD WINAPI lookupHelper(LPVOID param)
{
    LookupJob* job = (LookupJob*) param;
    // A socket layer of its own: a new test run may shut the run's down
    // while this look-up still runs.
    WSADATA data;
    int started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    unsigned long found = 0;
    int ok = started && lookupHostAddress(job->name, found);
    if (started) WSACleanup();
    lockPending();
    job->address = found;
    job->state = ok ? JOB_FOUND : JOB_NOT_FOUND;
    // Later look-ups of this name ask the resolver afresh.
    unlinkPending(job);
    unlockPending();
    InterlockedDecrement(&lookupHelpersAlive);
    release(job);
    return 0;
}

// The running look-up of name, or a new one; null when no helper could be
// started. The caller holds a reference.
LookupJob* joinLookup(const char* name)
{
    lockPending();
    for (LookupJob* job = pending; job; job = job->next)
        if (strcmp(job->name, name) == 0) {
            InterlockedIncrement(&job->refs);
            unlockPending();
            return job;
        }
    LookupJob* job = new LookupJob();
    job->refs = 2;  // the helper's and the caller's
    job->state = JOB_PENDING;
    copyCut(job->name, name, NAME_SIZE);
    DWORD id;
    InterlockedIncrement(&lookupHelpersAlive);
    HANDLE helper = CreateThread(NULL, 0, lookupHelper, job, 0, &id);
    if (!helper) {
        InterlockedDecrement(&lookupHelpersAlive);
        unlockPending();
        delete job;
        return NULL;
    }
    CloseHandle(helper);
    job->next = pending;
    pending = job;
    unlockPending();
    return job;
}

}  // namespace

LookupResult lookupWithin(const char* name, unsigned long& address, DWORD limitMs, LookupStop stop, DWORD* tookMs)
{
    DWORD start = GetTickCount();
    if (tookMs) *tookMs = 0;
    unsigned long dotted = inet_addr(name);
    if (dotted != INADDR_NONE) {
        address = dotted;
        return LOOKUP_FOUND;
    }
    // (An empty name is asked for too: the resolver answers it with this
    // machine's own address.)
    if (strlen(name) >= NAME_SIZE) return LOOKUP_NOT_FOUND;
    LookupJob* job = joinLookup(name);
    if (!job) {
        // No thread to spare: the look-up runs here, without a limit.
        int ok = lookupHostAddress(name, address);
        if (tookMs) *tookMs = GetTickCount() - start;
        return ok ? LOOKUP_FOUND : LOOKUP_NOT_FOUND;
    }
    LookupResult result = LOOKUP_TIMED_OUT;
    for (;;) {
        LONG state = job->state;
        if (state != JOB_PENDING) {
            if (state == JOB_FOUND) address = job->address;
            result = state == JOB_FOUND ? LOOKUP_FOUND : LOOKUP_NOT_FOUND;
            break;
        }
        if (stop && stop()) {
            result = LOOKUP_STOPPED;
            break;
        }
        DWORD waited = GetTickCount() - start;
        if (waited >= limitMs) break;
        DWORD left = limitMs - waited;
        Sleep(left < POLL_MS ? left : POLL_MS);
    }
    if (tookMs) *tookMs = GetTickCount() - start;
    release(job);
    return result;
}
