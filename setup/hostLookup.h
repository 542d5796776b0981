// Name look-ups of the diagnostics with a time limit. The socket layer's
// resolver has none of its own (with a name server that drops queries it
// blocks for many seconds), so the look-up runs on a helper thread and the
// caller waits only as long as it is allowed to, or until it is asked to
// stop. A helper that is given up runs out on its own: it touches nothing
// but its own record, and a later look-up of the same name joins it instead
// of starting another.
#pragma once
#include <windows.h>

enum LookupResult { LOOKUP_FOUND, LOOKUP_NOT_FOUND, LOOKUP_TIMED_OUT, LOOKUP_STOPPED };

// Polled while the caller waits; nonzero ends the wait (LOOKUP_STOPPED).
typedef int (*LookupStop)();

// Looks name up within limitMs: its first IPv4 address in network order
// into address when found. A dotted address is taken as it stands. tookMs
// (when given) receives the milliseconds the caller waited.
LookupResult lookupWithin(const char* name, unsigned long& address, DWORD limitMs, LookupStop stop,
                          DWORD* tookMs = 0);

// Helper threads whose look-up has not ended yet.
extern volatile LONG lookupHelpersAlive;
