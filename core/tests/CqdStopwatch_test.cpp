/*
 * Checks a stopwatch that adds up finished intervals in milliseconds and reports the running one
 * separately, and the split of a number of seconds into days, hours, minutes and seconds.
 */
#include "core/CqdStopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sleeps only guarantee a lower bound; the upper bound is loose so a busy machine passes.
TEST(CqdStopwatch, AccumulatesIntervalsAndResets) {
    CqdStopwatch w;
    ASSERT_TRUE(w.Init());
    w.Reset();
    EXPECT_EQ(w.GetTime(), 0.0);
    ASSERT_TRUE(w.Start());
    SleepMs(60);
    w.Stop();
    // GetElapsed covers the running interval only, so it is 0 after a stop while GetTime keeps the
    // sum.
    EXPECT_EQ(w.GetElapsed(), 0.0);
    const double first = w.GetTime();
    EXPECT_GE(first, 60.0);
    w.Stop();  // stopping a stopped watch changes nothing
    EXPECT_EQ(w.GetTime(), first);

    ASSERT_TRUE(w.Start());
    SleepMs(30);
    const double elapsed = w.GetElapsed();
    const double total = w.GetTime();
    EXPECT_GE(elapsed, 30.0);
    EXPECT_LT(elapsed, 30.0 + 2000.0);
    // The watch is still running, so GetTime has to add the open interval to the stored sum.
    EXPECT_GE(total, first + 30.0);

    w.Reset();
    EXPECT_FALSE(w.running);
    EXPECT_EQ(w.GetElapsed(), 0.0);
    EXPECT_EQ(w.GetTime(), 0.0);
}

TEST(CqdStopwatch, StartWhileRunningRestartsInterval) {
    CqdStopwatch w;
    w.Init();
    w.Reset();
    w.Start();
    SleepMs(50);
    w.Start();
    EXPECT_LT(w.GetElapsed(), 50.0);
    // The second Start dropped the first 50 ms instead of adding them.
    EXPECT_EQ(w.accumulated, 0.0f);
}

TEST(CqdSplitSeconds, SplitsWithCTruncation) {
    struct Case {
        int total, days, hours, minutes, seconds;
    };
    // 90061 is 86400 + 3600 + 60 + 1, one of each; -61 / 60 truncates to -1 and leaves -1, so both
    // parts are negative.
    const Case cases[] = {
        {90061, 1, 1, 1, 1}, {59, 0, 0, 0, 59}, {0, 0, 0, 0, 0}, {3600, 0, 1, 0, 0}, {-61, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        int d = 99, h = 99, m = 99, s = 99;
        CqdSplitSeconds(d, h, m, s, c.total);
        EXPECT_EQ(d, c.days) << c.total;
        EXPECT_EQ(h, c.hours) << c.total;
        EXPECT_EQ(m, c.minutes) << c.total;
        EXPECT_EQ(s, c.seconds) << c.total;
    }
}

}  // namespace
