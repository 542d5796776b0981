// The transport's clock: seconds as a double, counted from a fixed base and
// read through the millisecond multimedia timer. Three views: the raw time,
// the game time (shifted by an offset to a server's clock, with stopped
// periods cut out) and the frame times sampled once per frame.
#pragma once
#include <stdint.h>

// A point in time or a span, in seconds.
struct FullTime {
    double seconds;
    FullTime() : seconds(0.0) {}
    FullTime(double s) : seconds(s) {}
    operator double() const { return seconds; }
};

// A FullTime that starts stopped at 0.0; a field type of packet classes.
struct Timer : FullTime {
    Timer() { stop(); }
    void stop() { seconds = 0.0; }
};

// Seed of a random sequence that both ends of a connection share; a field
// type of packet classes.
struct SyncRand {
    int seed;
    SyncRand() : seed(0) {}
};

// Clock base: multimedia-timer reading and wall-clock seconds since
// 1996-12-31 00:00 UTC at the moment the base was taken.
extern uint32_t milsAtStart;
extern uint32_t secsAtStart;
// Milliseconds by which the corrected clock runs behind the raw clock.
extern int serverDiffMils;
extern int timeStopped;
extern FullTime whenStopped;
extern FullTime timeStoppedAccumulator;

extern FullTime frameTime;
extern FullTime uncorrectedFrameTime;
extern FullTime firstTime;
extern FullTime lastFrameElapsedTime;
extern FullTime frameTimes[10];
extern int globalFrameNumber;
extern double thisFPS, avgFPS, avgSPF;

// The millisecond timer behind the clock (timeGetTime by default); tests
// put a counter of their own here.
typedef uint32_t (*MilsClockHook)();
extern MilsClockHook milsClockHook;
void resetMilsClockHook();

void initFullTime();
void getSecsAndMils(uint32_t& secs, uint32_t& mils, int corrected);
FullTime getUncorrectedTime();
FullTime getRealTime();
int isTimeStopped();
void stopTime();
void resumeTime();
void resetStoppedTime();
void setFrameTime();
void sleepMils(int ms);
