// Software timers of the frame: eight slots, firing strictly after their
// period on a replaceable clock, across the wrap of the millisecond counter.
#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include "setup/dialog.h"

namespace {

std::map<int, int> fired;  // timer id -> WM_TIMER count

LRESULT CALLBACK countingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        fired[(int)wParam]++;
        return 0;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

unsigned now = 0;
unsigned clock() { return now; }

class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA c = {};
            c.lpfnWndProc = countingProc;
            c.hInstance = GetModuleHandleA(NULL);
            c.lpszClassName = "TimerProbe";
            ASSERT_TRUE(RegisterClassA(&c));
            registered = true;
        }
        window = CreateWindowA("TimerProbe", "", 0, 0, 0, 1, 1, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_TRUE(window);
        fired.clear();
        saved = timerClockHook;
        timerClockHook = clock;
        wTimer::initAll();
    }
    void TearDown() override
    {
        timerClockHook = saved;
        wTimer::initAll();
        DestroyWindow(window);
    }
    HWND window = NULL;
    ClockHook saved = NULL;
};

TEST_F(Timers, NinthTimerIsIgnored)
{
    now = 1000;
    for (int id = 1; id <= 9; id++) setTimer(window, id, 50);
    EXPECT_EQ(nullptr, wTimer::nextUnused());
    EXPECT_EQ(nullptr, wTimer::find(window, 9));
    now += 51;
    wTimer::pollAll();
    for (int id = 1; id <= 8; id++) EXPECT_EQ(1, fired[id]) << id;
    EXPECT_EQ(0, fired[9]);

    killTimer(window, 4);
    EXPECT_EQ(nullptr, wTimer::find(window, 4));
    EXPECT_NE(nullptr, wTimer::nextUnused());
    setTimer(window, 9, 50);
    now += 51;
    wTimer::pollAll();
    EXPECT_EQ(1, fired[9]);
    EXPECT_EQ(1, fired[4]);
}

TEST_F(Timers, FiresOnlyAfterMoreThanItsPeriod)
{
    struct Case {
        unsigned start;
        unsigned offsets[4];  // polls, relative to the start
        int firings[4];       // cumulative count after each poll
    } cases[] = {
        {10000, {1, 99, 100, 101}, {0, 0, 0, 1}},
        {10000, {101, 150, 201, 202}, {1, 1, 1, 2}},
        {0xFFFFFFC0u, {64, 100, 101, 300}, {0, 0, 1, 2}},  // the counter wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        wTimer::initAll();
        fired.clear();
        now = c.start;
        setTimer(window, 3, 100);
        for (int i = 0; i < 4; i++) {
            now = c.start + c.offsets[i];
            wTimer::pollAll();
            EXPECT_EQ(c.firings[i], fired[3]) << "poll at +" << c.offsets[i];
        }
    }
}

}  // namespace

// This program is over within milliseconds of creating its first window;
// under heavy load Wine crashed now and then when a GUI process ended that
// early. Give Wine's window-system start-up a moment to finish first.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    MSG msg;
    for (int i = 0; i < 10; i++) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(30);
    }
    return rc;
}
