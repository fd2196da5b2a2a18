/*
 * Tests the kernel that turns counted steps into stage and total percentages, a remaining-time
 * estimate and a cancellation flag. A run starts with Begin or BeginStages, moves on through
 * NextStage, Advance and EndStage, and the getters are read in between. Most tests use a subclass
 * that needs no data server, counts refreshes and replaces the clock with a settable number, which
 * makes the estimates exact. The last test attaches the real kernel to a server and reads the same
 * state through data ids.
 */
#include "core/CqdProgressKernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdSubscriber.h"

namespace {

// Counts the refreshes per data id and lets a test set the elapsed time.
class TestProgressKernel : public CqdProgressKernel {
public:
    // Registers nothing, so these tests can run the kernel without attaching it to a server.
    void RegisterIds() override {}
    void RefreshData(int32_t dataId, uint32_t flags) override {
        ++refreshes[dataId];
        // Counting comes first, then the call is passed on, so the base class behaviour stays part
        // of what is tested.
        CqdProgressKernel::RefreshData(dataId, flags);
    }
    double GetElapsedTime() const override { return elapsed; }

    std::map<int32_t, int> refreshes;
    // In milliseconds, the unit of the real stopwatch, which the last test compares with a 20 ms
    // sleep.
    double elapsed = 0.0;
};

// Plays the user's side of cancelling. Continue sends a notifier, OnNotify runs before Continue
// returns, and the answer left in the notifier decides the result.
class CancelButton : public CqdSubscriber {
public:
    CancelButton() { Subscribe(CqdProgressNotifier::kTypeId, CqdProgressNotifier::kSubId); }
    void OnNotify(CqdNotifier& notifier) override {
        ++received;
        // The cast relies on the constructor subscribing to CqdProgressNotifier's ids and no
        // others.
        if (pressed) static_cast<CqdProgressNotifier&>(notifier).SetContinue(false);
    }
    int received = 0;
    bool pressed = false;
};

// Advances one step at a time, because a single Advance(count) would not show the refreshes of the
// steps in between.
void Steps(CqdProgressKernel& kernel, int count) {
    for (int i = 0; i < count; ++i) kernel.Advance(1);
}

TEST(CqdProgressKernelTest, SmallCountsRefreshThePercentOnEveryChange) {
    TestProgressKernel kernel;
    kernel.Begin(50, 50, false);
    // Begin may refresh too; clearing leaves only what the steps cause. With 50 steps each one is
    // worth 2 percent, so 25 steps give 25 refreshes and 50 percent.
    kernel.refreshes.clear();
    Steps(kernel, 25);
    EXPECT_EQ(kernel.GetStagePercent(), 50);
    EXPECT_EQ(kernel.GetTotalPercent(), 50);
    EXPECT_EQ(kernel.refreshes[CqdProgressKernel::kStagePercentId], 25);
    EXPECT_EQ(kernel.refreshes[CqdProgressKernel::kStageStepsDoneId], 0) << "only with two bars";
}

TEST(CqdProgressKernelTest, PercentagesCountOnePointPerHundredthAndStayCapped) {
    // A point is earned per count / 100 steps in whole numbers. For 1000 that is 10 steps, so 999
    // give 99. For 150 it is 1 step, so 100 percent is reached after 100 steps and stays there.
    // The cap only changes a result that would be 100.
    struct Row {
        const char* name;
        int64_t count;
        int steps;
        bool cap;
        int32_t percent;
    };
    const Row rows[] = {
        {"999 of 1000", 1000, 999, false, 99},
        {"1000 of 1000", 1000, 1000, false, 100},
        {"a step beyond the count", 1000, 1001, false, 100},
        {"150 steps reach 100 after 100", 150, 100, false, 100},
        {"finished small stage with the cap", 50, 50, true, 99},
        {"finished large stage with the cap", 1000, 1000, true, 99},
        {"unfinished stage under the cap", 1000, 500, true, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestProgressKernel kernel;
        kernel.SetCapAt99(row.cap);
        kernel.Begin(row.count, row.count, false);
        Steps(kernel, row.steps);
        EXPECT_EQ(kernel.GetStagePercent(), row.percent);
        EXPECT_EQ(kernel.GetTotalPercent(), row.percent);
        EXPECT_LE(kernel.GetStageStepsDone(), row.count);
    }
}

TEST(CqdProgressKernelTest, CountsAreSixtyFourBit) {
    TestProgressKernel kernel;
    const int64_t huge = 10'000'000'000;  // a render of many large shots
    kernel.Begin(huge, huge, false);
    // Each quarter is 2.5 billion steps, already more than a signed 32-bit integer holds, so the
    // argument is tested along with the counters.
    kernel.Advance(huge / 4);
    kernel.Advance(huge / 4);
    EXPECT_EQ(kernel.GetStageStepsDone(), huge / 2);
    EXPECT_EQ(kernel.GetStagePercent(), 50);
    EXPECT_EQ(kernel.GetTotalPercent(), 50);

    CqdDataControl c;
    c.Prepare(CqdProgressKernel::kTotalStepCountId, -1, -1);
    kernel.GetData(c);
    EXPECT_EQ(c.GetInt(), INT32_MAX) << "an int cannot hold it: saturated";
    EXPECT_EQ(c.GetDouble(), 1e10);
}

TEST(CqdProgressKernelTest, NothingCountsBeyondItsCount) {
    TestProgressKernel kernel;
    kernel.Begin(0, 10, false);
    kernel.Advance(1);
    EXPECT_EQ(kernel.GetTotalStepsDone(), 0) << "a stage of 0 steps advances nothing";

    // A stage may be longer than the total. The two counters stop separately: after 8 steps the
    // stage shows 8 and the total stays at 5.
    kernel.Begin(10, 5, false);
    Steps(kernel, 8);
    EXPECT_EQ(kernel.GetStageStepsDone(), 8);
    EXPECT_EQ(kernel.GetTotalStepsDone(), 5);
    EXPECT_EQ(kernel.GetTotalPercent(), 100);
}

TEST(CqdProgressKernelTest, StagesFromAListSnapTheTotalAtTheirEnd) {
    TestProgressKernel kernel;
    kernel.BeginStages({10, 20, 30}, true);
    EXPECT_EQ(kernel.GetTotalStepCount(), 60);
    // With several stages the list only fixes the total; the stage count stays 0 until NextStage
    // selects one. Stage numbers start at 1.
    EXPECT_EQ(kernel.GetStageStepCount(), 0);

    kernel.NextStage(1);
    EXPECT_EQ(kernel.GetStageStepCount(), 10);
    EXPECT_EQ(kernel.GetStageEndMark(), 10);
    Steps(kernel, 7);
    // Three steps of the stage were never counted, yet ending it moves the total to the end mark,
    // 10. 10 of 60 is 16.7 percent, shown as 16.
    kernel.EndStage();
    EXPECT_EQ(kernel.GetTotalStepsDone(), 10);
    EXPECT_EQ(kernel.GetTotalPercent(), 16);

    kernel.NextStage(2);
    EXPECT_EQ(kernel.GetStageStepCount(), 20);
    EXPECT_EQ(kernel.GetStageEndMark(), 30);
    EXPECT_EQ(kernel.GetStageStepsDone(), 0);
    // Stage 2 is left without steps and without EndStage. The total still reaches 60, because the
    // snap goes to an absolute mark (10 + 20 + 30) and does not add up stage lengths.
    kernel.NextStage(3);
    kernel.EndStage();
    EXPECT_EQ(kernel.GetTotalStepsDone(), 60);
    EXPECT_EQ(kernel.GetTotalPercent(), 100);

    kernel.NextStage(4);  // past the last stage: the end mark stays at the total
    kernel.EndStage();
    EXPECT_EQ(kernel.GetStageEndMark(), 60);
    EXPECT_EQ(kernel.GetTotalStepsDone(), 60);
}

TEST(CqdProgressKernelTest, WithoutSnapEndStageLeavesTheTotal) {
    TestProgressKernel kernel;
    kernel.BeginStages({10, 20}, false);
    kernel.NextStage(1);
    Steps(kernel, 3);
    kernel.EndStage();
    EXPECT_EQ(kernel.GetTotalStepsDone(), 3);
}

TEST(CqdProgressKernelTest, EqualStagesWithoutAListEndAtCountTimesStage) {
    TestProgressKernel kernel;
    kernel.SetCapAt99(true);
    kernel.Begin(25, 100, true);
    kernel.NextStage(2);
    // Without a list the end mark is the stage number times the stage length: 2 * 25 = 50. Stage 9
    // would give 225, beyond the total of 100, and the cap then shows 99.
    EXPECT_EQ(kernel.GetStageEndMark(), 50);
    kernel.EndStage();
    EXPECT_EQ(kernel.GetTotalPercent(), 50);
    kernel.NextStage(9);  // a stage number beyond the run still shows no more than finished
    kernel.EndStage();
    EXPECT_EQ(kernel.GetTotalPercent(), 99);
}

TEST(CqdProgressKernelTest, OneOrNoStagesInAList) {
    TestProgressKernel kernel;
    kernel.BeginStages({40}, false);
    // A list with one entry selects its stage at once, so steps count without a call to NextStage.
    EXPECT_EQ(kernel.GetStageStepCount(), 40);
    EXPECT_EQ(kernel.GetTotalStepCount(), 40);
    Steps(kernel, 3);
    // An empty list is accepted and still clears the 3 steps counted before.
    kernel.BeginStages({}, false);
    EXPECT_EQ(kernel.GetTotalStepsDone(), 0);
}

TEST(CqdProgressKernelTest, TwoBarsAlsoRefreshTheDoneCounters) {
    TestProgressKernel kernel;
    // The return value is the previous setting, hence false and then true.
    EXPECT_FALSE(kernel.SetTwoBars(true));
    EXPECT_TRUE(kernel.SetTwoBars(true));
    kernel.Begin(10, 10, false);
    kernel.Advance(1);
    // The counts are not cleared after Begin, so each 2 covers Begin and the single step together.
    EXPECT_EQ(kernel.refreshes[CqdProgressKernel::kStageStepsDoneId], 2);
    EXPECT_EQ(kernel.refreshes[CqdProgressKernel::kTotalStepsDoneId], 2);
}

TEST(CqdProgressKernelTest, CancellationStaysUntilTheNextBegin) {
    CancelButton button;
    TestProgressKernel kernel;
    kernel.Begin(10, 10, false);
    EXPECT_TRUE(kernel.Continue());
    EXPECT_EQ(button.received, 1);
    button.pressed = true;
    EXPECT_FALSE(kernel.Continue());
    button.pressed = false;
    // The button is released by now, but the kernel remembers the cancellation and answers without
    // asking, so received stays at 2.
    EXPECT_FALSE(kernel.Continue());
    EXPECT_FALSE(kernel.Continue());
    EXPECT_EQ(button.received, 2) << "no notifier once cancelled";

    kernel.Begin(10, 10, false);
    EXPECT_TRUE(kernel.Continue());
    EXPECT_EQ(button.received, 3);

    button.pressed = true;
    kernel.Continue();
    // Lifts the cancellation within the same run, without the counter reset that a new Begin
    // brings.
    kernel.EnableContinue();
    button.pressed = false;
    EXPECT_TRUE(kernel.Continue());
}

TEST(CqdProgressKernelTest, TheEstimateFallsAndJumpsUpOnlyWhenLargeAndMuchLarger) {
    struct Step {
        int64_t done;
        double elapsed;
        double expected;
    };
    // Total 1000 in one stage of 1000: below 2000 done, every estimate is weighted by 1.2.
    const Step steps[] = {
        {1, 10, -1},                               // too few steps
        {100, 1000, 1000 * 9 * 1.2},               // the first estimate is always taken
        {200, 3000, 10800},                        // higher, but not half as large again
        {300, 7000, 7000 * (10.0 / 3 - 1) * 1.2},  // above 10 s and more than 1.5 times: jumps
        {500, 5000, 5000 * 1 * 1.2},               // lower: taken
        {600, 30000, 6000},                        // much higher, but the estimate is below 10 s
    };
    TestProgressKernel kernel;
    kernel.Begin(1000, 1000, false);
    kernel.StartTiming();
    int64_t done = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.done);
        // The table holds running totals while Advance takes an increment, so only the difference
        // is passed.
        kernel.Advance(step.done - done);
        done = step.done;
        kernel.elapsed = step.elapsed;
        EXPECT_NEAR(kernel.GetRemainingTime(), step.expected, 1e-6);
    }

    // Timing restarts but the 600 steps remain. With the old estimate forgotten, the 24000 refused
    // in the last row is now accepted.
    kernel.StartTiming();
    kernel.elapsed = 30000;
    EXPECT_NEAR(kernel.GetRemainingTime(), 30000 * (1000.0 / 600 - 1) * 1.2, 1e-6) << "restarted at 1e50";
}

TEST(CqdProgressKernelTest, AnActiveStageGivesNoEstimateBeforeItsFirstStageIsDone) {
    TestProgressKernel kernel;
    kernel.SetActive(true);
    kernel.Begin(1000, 5000, false);
    kernel.StartTiming();
    kernel.Advance(500);
    kernel.elapsed = 1000;
    // Half of the first stage is done, so the active kernel answers -1. Once inactive, the same
    // state gives 1000 * (5000 / 500 - 1) * 1.2 = 10800.
    EXPECT_EQ(kernel.GetRemainingTime(), -1);
    kernel.SetActive(false);
    EXPECT_NEAR(kernel.GetRemainingTime(), 1000 * 9 * 1.2, 1e-6);
}

TEST(CqdProgressKernelTest, ServedThroughItsDataIdsWithTheMonotonicStopwatch) {
    CqdDataServer server;
    CqdProgressKernel kernel;
    kernel.Attach(&kernel, &server, nullptr);
    kernel.StartTiming();
    kernel.Begin(200, 400, false);
    kernel.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Called after the sleep so that the stage start time is at least 20 ms. It also clears the
    // stage counters but keeps the total at 50 of 400, which is shown as 12 percent.
    kernel.NextStage(1);

    struct Row {
        int32_t id;
        int32_t intValue;
    };
    const Row rows[] = {{3000003, 200}, {3000004, 0}, {3000005, 0}, {3000006, 400}, {3000007, 50}, {3000008, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CqdDataControl c;
        server.QueryData(c, row.id, -1);
        EXPECT_FALSE(c.IsUnserved());
        EXPECT_EQ(c.GetInt(), row.intValue);
    }
    CqdDataControl elapsed, stageStart, remaining;
    // Elapsed time is read first and must still not be below the stage start, since that was fixed
    // earlier, at NextStage.
    server.QueryData(elapsed, 3000009, -1);
    server.QueryData(stageStart, 3000011, -1);
    server.QueryData(remaining, 3000010, -1);
    EXPECT_GE(stageStart.GetDouble(), 20.0);
    EXPECT_GE(elapsed.GetDouble(), stageStart.GetDouble());
    EXPECT_GT(remaining.GetDouble(), 0.0);

    CqdDataControl sent;
    sent.Prepare(3000005, -1, -1);
    sent.SetInt(77);
    server.SendData(sent);  // values sent to it are ignored
    EXPECT_EQ(kernel.GetStagePercent(), 0);
}

}  // namespace
