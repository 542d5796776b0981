/*
 * Turns a wrapping millisecond timer into seconds, as a raw clock and as a game clock that can be
 * stopped. initFullTime has to run first, since readings are measured against the base it stores
 * in milsAtStart and secsAtStart. Both clocks go through getSecsAndMils; getRealTime then takes
 * off the stopped time gathered by stopTime and resumeTime. setFrameTime samples both clocks and
 * derives the frame rates from the raw one.
 */
#include "zacket/fulltime.h"

#include <time.h>
#include <windows.h>
#include <mmsystem.h>
#include "o/zassert.h"

// Seconds from 1970-01-01 to 1996-12-31 00:00 UTC.
static const uint32_t kEpochShift = 851990400u;

uint32_t milsAtStart = 0;
uint32_t secsAtStart = 0;
int serverDiffMils = 0;
int timeStopped = 0;
FullTime whenStopped;
FullTime timeStoppedAccumulator;

FullTime frameTime;
FullTime uncorrectedFrameTime;
FullTime firstTime;
FullTime lastFrameElapsedTime;
FullTime frameTimes[10];
int globalFrameNumber = 0;
double thisFPS = 0.0, avgFPS = 0.0, avgSPF = 0.0;

static uint32_t realMilsClock()
{
    return (uint32_t)timeGetTime();
}

MilsClockHook milsClockHook = realMilsClock;

void resetMilsClockHook() { milsClockHook = realMilsClock; }

void initFullTime()
{
    // Raised priority so that the busy wait sees the change of second at once.
    HANDLE self = GetCurrentProcess();
    DWORD oldClass = GetPriorityClass(self);
    SetPriorityClass(self, HIGH_PRIORITY_CLASS);
    SYSTEMTIME st;
    GetSystemTime(&st);
    WORD second = st.wSecond;
    // Spins for up to a second until the wall clock ticks over, so that the timer base read next
    // matches the whole seconds time() returns.
    do {
        GetSystemTime(&st);
    } while (st.wSecond == second);
    milsAtStart = milsClockHook();
    secsAtStart = (uint32_t)time(nullptr) - kEpochShift;
    setFrameTime();
    if (oldClass) SetPriorityClass(self, oldClass);
}

void getSecsAndMils(uint32_t& secs, uint32_t& mils, int corrected)
{
    // Unsigned subtraction survives a timer wrap: base 0xFFFFFFFB and reading 5 give 10 ms.
    uint32_t elapsed = milsClockHook() - milsAtStart;
    int64_t ms = (int64_t)elapsed - (corrected ? (int64_t)serverDiffMils : 0)
                 + (int64_t)secsAtStart * 1000;
    // The clock wraps every 2^32 ms; users work with differences.
    uint32_t low = (uint32_t)(uint64_t)ms;
    secs = low / 1000u;
    mils = low % 1000u;
}

FullTime getUncorrectedTime()
{
    uint32_t secs, mils;
    getSecsAndMils(secs, mils, 0);
    return FullTime(secs + mils / 1000.0);
}

FullTime getRealTime()
{
    ZASSERT(serverDiffMils == 0 || timeStoppedAccumulator.seconds == 0.0);
    if (timeStopped > 0) return whenStopped;
    uint32_t secs, mils;
    getSecsAndMils(secs, mils, 1);
    double t = secs + mils / 1000.0;
    return FullTime(t - timeStoppedAccumulator.seconds);
}

int isTimeStopped() { return timeStopped > 0; }

void stopTime()
{
    // Must come before the increment: with timeStopped positive, getRealTime would return the old
    // whenStopped. Nested stops keep the first moment.
    if (timeStopped == 0) whenStopped = getRealTime();
    timeStopped++;
}

void resumeTime()
{
    if (timeStopped <= 0) return;
    // Stopped at 100 s and resumed at 103 s, the accumulator grows by 3 and the game clock
    // continues from 100.
    if (--timeStopped == 0) {
        // Read the running clock: the stopped period is what passed since
        // whenStopped.
        timeStoppedAccumulator.seconds += getRealTime().seconds - whenStopped.seconds;
    }
}

void resetStoppedTime() { timeStoppedAccumulator = FullTime(0.0); }

void setFrameTime()
{
    FullTime previous = frameTime;
    frameTime = getRealTime();
    uncorrectedFrameTime = getUncorrectedTime();
    if (firstTime.seconds == 0.0) firstTime = frameTime;
    lastFrameElapsedTime = FullTime(frameTime.seconds - previous.seconds);
    frameTimes[globalFrameNumber % 10] = uncorrectedFrameTime;
    if (globalFrameNumber > 0) {
        // In frame 12 the sample went to slot 2, and (12 + 9) % 10 = 1 holds frame 11.
        double d = uncorrectedFrameTime.seconds - frameTimes[(globalFrameNumber + 9) % 10].seconds;
        thisFPS = d > 0 ? 1.0 / d : -1.0;
    }
    if (globalFrameNumber > 10) {
        double d = uncorrectedFrameTime.seconds - frameTimes[(globalFrameNumber + 1) % 10].seconds;
        avgFPS = d > 0 ? 10.0 / d : -1.0;
        avgSPF = 1.0 / avgFPS;
    }
    globalFrameNumber++;
}

void sleepMils(int ms)
{
    Sleep(ms);
}
