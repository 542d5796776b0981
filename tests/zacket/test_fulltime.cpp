#include <gtest/gtest.h>
#include "zacket/fulltime.h"

// A hand-driven millisecond timer.
static uint32_t fakeMils = 0;
static uint32_t fakeClock() { return fakeMils; }

class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        milsClockHook = fakeClock;
        fakeMils = 0;
        milsAtStart = 0;
        secsAtStart = 0;
        serverDiffMils = 0;
        timeStopped = 0;
        whenStopped = timeStoppedAccumulator = FullTime();
        frameTime = uncorrectedFrameTime = firstTime = lastFrameElapsedTime = FullTime();
        for (FullTime& t : frameTimes) t = FullTime();
        globalFrameNumber = 0;
        thisFPS = avgFPS = avgSPF = 0.0;
    }
    void TearDown() override { resetMilsClockHook(); }
};

TEST_F(Clock, SecsAndMilsSplitAndCorrection)
{
    struct Case { uint32_t start, now, secsBase; int diff, corrected; uint32_t secs, mils; };
    const Case cases[] = {
        {1000, 3500, 2, 0, 0, 4, 500},          // the worked example
        {1000, 3500, 2, 700, 0, 4, 500},        // the offset only counts when corrected
        {1000, 3500, 2, 700, 1, 3, 800},
        {1000, 3500, 2, -1500, 1, 6, 0},        // a server ahead of us
        {0xFFFFFF00u, 0x100, 0, 0, 0, 0, 512},  // the timer wrapped in between
        {0, 1, 4294968, 0, 0, 0, 705},          // the sum wraps at 2^32 ms
    };
    for (const Case& c : cases) {
        milsAtStart = c.start;
        fakeMils = c.now;
        secsAtStart = c.secsBase;
        serverDiffMils = c.diff;
        uint32_t s = 99, m = 99;
        getSecsAndMils(s, m, c.corrected);
        EXPECT_EQ(s, c.secs) << c.now << " diff " << c.diff;
        EXPECT_EQ(m, c.mils) << c.now << " diff " << c.diff;
    }
    serverDiffMils = 0;
    milsAtStart = 1000;
    fakeMils = 3500;
    secsAtStart = 2;
    EXPECT_DOUBLE_EQ(getUncorrectedTime().seconds, 4.5);
}

TEST_F(Clock, NestedStopsCutTheStoppedPeriodOut)
{
    fakeMils = 10000;
    EXPECT_DOUBLE_EQ(getRealTime(), 10.0);
    resumeTime();  // without a stop: nothing changes
    EXPECT_EQ(timeStopped, 0);
    EXPECT_DOUBLE_EQ(timeStoppedAccumulator, 0.0);

    stopTime();
    fakeMils = 11000;
    stopTime();
    EXPECT_EQ(isTimeStopped(), 1);
    EXPECT_DOUBLE_EQ(whenStopped, 10.0);
    fakeMils = 12000;
    EXPECT_DOUBLE_EQ(getRealTime(), 10.0);
    EXPECT_DOUBLE_EQ(getRealTime(), 10.0);
    resumeTime();
    EXPECT_EQ(isTimeStopped(), 1);
    fakeMils = 13000;
    EXPECT_DOUBLE_EQ(getRealTime(), 10.0);
    resumeTime();
    EXPECT_EQ(isTimeStopped(), 0);
    // The game time goes on from where it stopped, not from the raw time.
    EXPECT_DOUBLE_EQ(getRealTime(), 10.0);
    fakeMils = 13250;
    EXPECT_DOUBLE_EQ(getRealTime(), 10.25);
    EXPECT_DOUBLE_EQ(getUncorrectedTime(), 13.25);
    EXPECT_DOUBLE_EQ(timeStoppedAccumulator, 3.0);
    resetStoppedTime();
    EXPECT_DOUBLE_EQ(getRealTime(), 13.25);
}

TEST_F(Clock, FrameRates)
{
    fakeMils = 5000;
    setFrameTime();
    EXPECT_EQ(globalFrameNumber, 1);
    EXPECT_DOUBLE_EQ(firstTime, 5.0);
    EXPECT_DOUBLE_EQ(thisFPS, 0.0);  // one frame gives no rate yet
    fakeMils = 5250;
    setFrameTime();
    EXPECT_DOUBLE_EQ(thisFPS, 4.0);
    EXPECT_DOUBLE_EQ(lastFrameElapsedTime, 0.25);
    EXPECT_DOUBLE_EQ(firstTime, 5.0);
    setFrameTime();  // no time passed
    EXPECT_DOUBLE_EQ(thisFPS, -1.0);
    for (int i = 3; i < 11; i++) {
        fakeMils += 100;
        setFrameTime();
        EXPECT_DOUBLE_EQ(avgFPS, 0.0) << "frame " << i;
    }
    fakeMils += 100;
    setFrameTime();  // the twelfth frame: nine frames of 100 ms behind it
    EXPECT_EQ(globalFrameNumber, 12);
    EXPECT_NEAR(avgFPS, 10.0 / 0.9, 1e-9);
    EXPECT_NEAR(avgSPF, 0.09, 1e-9);
    EXPECT_NEAR(thisFPS, 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(uncorrectedFrameTime, 6.15);
}

TEST_F(Clock, InitTakesTheFirstFrame)
{
    resetMilsClockHook();
    initFullTime();
    EXPECT_EQ(globalFrameNumber, 1);
    EXPECT_GT(secsAtStart, 0u);
    // Only the low 32 bits of the millisecond count are kept.
    double base = (double)(uint32_t)((uint64_t)secsAtStart * 1000u) / 1000.0;
    EXPECT_NEAR(getUncorrectedTime().seconds, base, 2.0);
}
