// The connection tests, Transmit and Receive, on one worker: probes to the root server and its call-back.
#pragma once
#include <windows.h>

// The connection worker; its argument comes from testWorkerArgument.
DWORD WINAPI connectionThread(LPVOID argument);
