// The run of the diagnostics: its start and cancellation, the result string and its analysis, the summary in the registry.
#pragma once
#include "setup/tests.h"

void beginTests();
void cancelTests();
void beginConnectionTests();
void analyzeResults();
char result2letter(int passed);
void writeTestResultsToRegistry();
// The result string of the current outcomes into dest (80 characters).
void buildResultString(char* dest);

// Receives the result string from analyzeResults: the result analysis.
typedef void (*AnalysisProcessHook)(const char* resultString);
extern AnalysisProcessHook analysisProcessHook;

// How the last cancelTests left the connection worker: 1 when it had not
// ended yet (it then stops at its next look at the stop event, and its
// results are ignored), 0 when it had ended (or was not running). Cancelling
// never waits for it.
extern int connectionWorkerLeftRunning;

// Before the program ends: a running run is cancelled, and its workers are
// given up to waitMs to end. 1 when no worker runs any more; 0 when one
// still does (it may be inside a wait that cannot be cut short, such as an
// echo), and the program must then end without destroying its globals.
int testStopWorkersForExit(DWORD waitMs);
// Milliseconds the program waits for workers when it ends.
enum { EXIT_WORKER_WAIT_MS = 1000 };

