#include "o/trace.h"

static void discardTrace(int, const char*, va_list) {}
TraceHook traceHook = discardTrace;

void trace(int level, const char* fmt, ...)
{
    if (!traceHook) return;
    va_list ap;
    va_start(ap, fmt);
    traceHook(level, fmt, ap);
    va_end(ap);
}

// Nothing is buffered: the hook sees every text as it is traced.
void flushTrace()
{
}
