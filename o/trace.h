// Diagnostic output of the library layers (the configuration loader, the
// translation tables): trace hands its text to traceHook, which by default
// discards it, so the program shows none of it; tests and debugging
// sessions set the hook to see it. flushTrace is called before an
// assertion report, for a hook that buffers.
#pragma once
#include <stdarg.h>

typedef void (*TraceHook)(int level, const char* fmt, va_list ap);
extern TraceHook traceHook;
void trace(int level, const char* fmt, ...);
void flushTrace();
