// Measures one long computation (equalisation, rendering, stitching): steps of the current
// stage and of the whole run, their percentages, the elapsed time and an estimate of the time
// still needed, served to progress dialogs by data id. The user's Cancel comes back as the
// answer to a CqdProgressNotifier published by Continue. A run: StartTiming, Begin or
// BeginStages, then per stage NextStage, Advance and Continue many times, and EndStage.
// Counts are 64-bit: a large render does more steps than a 32-bit counter holds.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdNotifier.h"
#include "core/CqdStopwatch.h"
#include "core/CqdSubKernel.h"

// Published by CqdProgressKernel::Continue; a subscriber clears the flag to cancel the run.
class CqdProgressNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000005;
    static constexpr int kSubId = 0;

    CqdProgressNotifier() : CqdNotifier(kTypeId, kSubId) {}

    bool GetContinue() const { return m_continue; }
    void SetContinue(bool value) { m_continue = value; }

private:
    bool m_continue = true;
};

class CqdProgressKernel : public CqdSubKernel {
public:
    // Read-only values served to the progress dialogs.
    enum DataId : int32_t {
        kStageStepCountId = 3000003,
        kStageStepsDoneId = 3000004,
        kStagePercentId = 3000005,
        kTotalStepCountId = 3000006,
        kTotalStepsDoneId = 3000007,
        kTotalPercentId = 3000008,
        kElapsedTimeId = 3000009,
        kRemainingTimeId = 3000010,
        kStageStartTimeId = 3000011,
    };

    CqdProgressKernel();

    void RegisterIds() override;
    // Counts beyond the int range are served saturated as the integer and exactly as the double.
    void GetData(CqdDataControl& control) override;

    // While not cancelled, publishes a progress notifier and takes its answer. Once cancelled
    // it stays cancelled, without further notifiers, until EnableContinue or the next Begin.
    bool Continue();
    void EnableContinue() { m_continue = true; }

    void Begin(int64_t stageStepCount, int64_t totalStepCount, bool snap);
    // One stage per count; the total is their sum. The stage count is taken by NextStage.
    void BeginStages(const std::vector<int64_t>& stageStepCounts, bool snap);
    void Advance(int64_t steps);
    void NextStage(int stage);
    // With the snap flag, moves the total up to where the finished stage ends.
    void EndStage();
    int64_t GetStageStepCount() const { return m_stageStepCount; }

    void StartTiming();
    // Milliseconds still needed, -1 while no estimate can be made. The estimate only falls,
    // except for a jump up when it was above ten seconds and the new one is half as large again.
    double GetRemainingTime();

    bool SetTwoBars(bool twoBars);
    bool SetActive(bool active);
    // A finished percentage then shows 99.
    bool SetCapAt99(bool cap);

    int64_t GetStageStepsDone() const { return m_stageStepsDone; }
    int32_t GetStagePercent() const { return m_stagePercent; }
    int64_t GetTotalStepCount() const { return m_totalStepCount; }
    int64_t GetTotalStepsDone() const { return m_totalStepsDone; }
    int32_t GetTotalPercent() const { return m_totalPercent; }
    int64_t GetStageEndMark() const { return m_stageEndMark; }
    double GetStageStartTime() const { return m_stageStartTime; }
    // Milliseconds on the stopwatch since StartTiming.
    virtual double GetElapsedTime() const { return m_stopwatch.GetTime(); }

    // Continue on and every count cleared: a run about to start from nothing.
    void Reset();

private:
    void Refresh(int32_t dataId) { RefreshData(dataId, kRefreshStandard); }
    // A new run changes every count and percentage a progress display shows.
    void RefreshCounts();
    int32_t Capped(int64_t percent) const;
    // Advances one percent counter; true when the shown percent changed.
    bool AdvancePercent(int64_t steps, int64_t done, int64_t count, int64_t perPercent, int64_t& remainder,
                        int32_t& percent);

    std::vector<int64_t> m_stages;
    std::size_t m_nextStage = 0;
    int64_t m_stageStepCount = 0;
    int64_t m_stageStepsDone = 0;
    int32_t m_stagePercent = 0;
    int64_t m_totalStepCount = 0;
    int64_t m_totalStepsDone = 0;
    int32_t m_totalPercent = 0;
    int64_t m_stageEndMark = 0;
    bool m_snap = false;
    int64_t m_stagePerPercent = 0;
    int64_t m_stageRemainder = 0;
    int64_t m_totalPerPercent = 0;
    int64_t m_totalRemainder = 0;
    bool m_twoBars = false;
    bool m_capAt99 = false;
    CqdStopwatch m_stopwatch;
    double m_stageStartTime = 0.0;
    double m_estimate = 1e50;
    bool m_active = false;
    bool m_continue = true;
};
