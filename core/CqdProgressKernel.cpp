/*
 * Turns counted steps into a stage percent, a total percent and a time estimate; Refresh announces
 * a changed data id and GetData serves its value. Begin or BeginStages sets the planned counts,
 * NextStage opens a stage, Advance feeds both counters, and EndStage can lift the total to the
 * stage's planned end. Advance and EndStage both write the total percent, so they must keep its
 * remainder in step. Timing is separate: only StartTiming clears the held estimate, so a new run
 * needs that call as well as Begin.
 */
#include "core/CqdProgressKernel.h"

#include <limits>
#include <numeric>

#include "core/CqdDataControl.h"

namespace {

// done / count as a whole percent, truncated; no overflow whatever the counts.
int64_t WholePercent(int64_t done, int64_t count) {
    if (count <= 0) return 0;
    // The product is formed in 128 bits because done * 100 can exceed 64 bits. 2 of 3 steps gives
    // 66.
    return static_cast<int64_t>(static_cast<__int128>(done) * 100 / count);
}

int32_t Saturated(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

CqdProgressKernel::CqdProgressKernel() { m_stopwatch.Init(); }

void CqdProgressKernel::RegisterIds() { RegisterIdRanges(3000000, 3000001, 3000002, 3000012, 3000013, 3000014); }

void CqdProgressKernel::GetData(CqdDataControl& control) {
    auto serveCount = [&control](int64_t count) {
        control.SetInt(Saturated(count));
        control.SetDouble(static_cast<double>(count));
    };
    switch (control.GetDataId()) {
        case kStageStepCountId:
            serveCount(m_stageStepCount);
            break;
        case kStageStepsDoneId:
            serveCount(m_stageStepsDone);
            break;
        case kStagePercentId:
            control.SetInt(m_stagePercent);
            break;
        case kTotalStepCountId:
            serveCount(m_totalStepCount);
            break;
        case kTotalStepsDoneId:
            serveCount(m_totalStepsDone);
            break;
        case kTotalPercentId:
            control.SetInt(m_totalPercent);
            break;
        case kElapsedTimeId:
            control.SetDouble(GetElapsedTime());
            break;
        case kRemainingTimeId:
            // This read has a side effect: GetRemainingTime updates the held estimate that later
            // reads are compared with.
            control.SetDouble(GetRemainingTime());
            break;
        case kStageStartTimeId:
            control.SetDouble(m_stageStartTime);
            break;
        default:
            break;
    }
}

// The answer is read as soon as Publish returns, so a subscriber must clear the flag during the
// call. With no answer the notifier's default keeps the run going.
bool CqdProgressKernel::Continue() {
    if (m_continue) {
        CqdProgressNotifier notifier;
        Publish(notifier);
        m_continue = notifier.GetContinue();
    }
    return m_continue;
}

// Leaves the planned step counts, the snap flag, the display flags, the stopwatch and the held
// estimate as they were.
void CqdProgressKernel::Reset() {
    m_continue = true;
    m_stageStepsDone = 0;
    m_totalStepsDone = 0;
    m_stagePercent = 0;
    m_totalPercent = 0;
    m_stageEndMark = 0;
    m_stagePerPercent = 0;
    m_totalPerPercent = 0;
    m_stageRemainder = 0;
    m_totalRemainder = 0;
    m_stages.clear();
    m_nextStage = 0;
}

void CqdProgressKernel::Begin(int64_t stageStepCount, int64_t totalStepCount, bool snap) {
    Reset();
    m_stageStepCount = stageStepCount;
    m_stagePerPercent = stageStepCount / 100;
    m_totalStepCount = totalStepCount;
    m_totalPerPercent = totalStepCount / 100;
    m_snap = snap;
    RefreshCounts();
}

void CqdProgressKernel::BeginStages(const std::vector<int64_t>& stageStepCounts, bool snap) {
    Reset();
    if (stageStepCounts.empty()) return;
    if (stageStepCounts.size() == 1) {
        // Leaves m_stages empty, so NextStage works out the end mark from its stage argument.
        Begin(stageStepCounts.front(), stageStepCounts.front(), snap);
        return;
    }
    m_stages = stageStepCounts;
    m_nextStage = 0;
    // Stays 0 until the first NextStage, and until then Advance returns at once.
    m_stageStepCount = 0;
    m_totalStepCount = std::accumulate(m_stages.begin(), m_stages.end(), int64_t{0});
    m_totalPerPercent = m_totalStepCount / 100;
    m_snap = snap;
    RefreshCounts();
}

void CqdProgressKernel::RefreshCounts() {
    Refresh(kStageStepCountId);
    Refresh(kTotalStepCountId);
    Refresh(kStagePercentId);
    Refresh(kTotalPercentId);
    if (m_twoBars) {
        Refresh(kStageStepsDoneId);
        Refresh(kTotalStepsDoneId);
    }
}

int32_t CqdProgressKernel::Capped(int64_t percent) const {
    const int64_t limit = m_capAt99 ? 99 : 100;
    return static_cast<int32_t>(percent > limit ? limit : percent);
}

// Counts of 100 or more use the remainder counter, smaller ones a division. With 1000 steps
// perPercent is 10: a remainder of 7 plus 25 steps makes 32, which adds 3 points and keeps 2.
bool CqdProgressKernel::AdvancePercent(int64_t steps, int64_t done, int64_t count, int64_t perPercent,
                                       int64_t& remainder, int32_t& percent) {
    if (perPercent != 0) {
        // One point per perPercent steps, as an integer counter: no division per step when the
        // steps come one by one, and never more than the cap.
        remainder += steps;
        if (remainder < perPercent) return false;
        const int64_t points = remainder / perPercent;
        remainder %= perPercent;
        // The cap is needed because perPercent is rounded down: with 250 steps it is 2, so 100
        // points are reached at step 200.
        percent = Capped(int64_t{percent} + points);
        return true;
    }
    const int64_t whole = WholePercent(done, count);
    if (whole == percent) return false;
    percent = Capped(whole);
    return true;
}

void CqdProgressKernel::Advance(int64_t steps) {
    // Steps after a full stage are dropped for the total too. One large call may still overshoot:
    // 8 of 10 plus 5 gives 13.
    if (m_stageStepsDone >= m_stageStepCount) return;
    m_stageStepsDone += steps;
    // Remembered before the percent update, since the step that completes the total would fail the
    // same test afterwards.
    bool totalAdvanced = false;
    if (m_totalStepsDone < m_totalStepCount) {
        m_totalStepsDone += steps;
        totalAdvanced = true;
    }
    if (AdvancePercent(steps, m_stageStepsDone, m_stageStepCount, m_stagePerPercent, m_stageRemainder, m_stagePercent))
        Refresh(kStagePercentId);
    if (totalAdvanced &&
        AdvancePercent(steps, m_totalStepsDone, m_totalStepCount, m_totalPerPercent, m_totalRemainder, m_totalPercent))
        Refresh(kTotalPercentId);
    if (m_twoBars) {
        Refresh(kStageStepsDoneId);
        Refresh(kTotalStepsDoneId);
    }
}

void CqdProgressKernel::NextStage(int stage) {
    m_stageStepsDone = 0;
    m_stagePercent = 0;
    m_stageRemainder = 0;
    m_stageStartTime = GetElapsedTime();
    if (!m_stages.empty()) {
        // Past the last stage the end mark stays: snapping beyond it would count steps the run
        // never has.
        if (m_nextStage < m_stages.size()) {
            // Listed counts are taken in order and the stage argument is ignored. Counts 300 and
            // 700 give end marks 300, then 1000.
            m_stageStepCount = m_stages[m_nextStage];
            m_stagePerPercent = m_stageStepCount / 100;
            ++m_nextStage;
            m_stageEndMark += m_stageStepCount;
        }
    } else {
        // Equal stages: stage counts from 1 here, so stage 2 of 500 steps ends at 1000.
        m_stageEndMark = m_stageStepCount * stage;
    }
    Refresh(kStageStepCountId);
    Refresh(kStagePercentId);
    if (m_twoBars) Refresh(kStageStepsDoneId);
}

void CqdProgressKernel::EndStage() {
    if (!m_snap) return;
    // Only moves forward, making up for steps a stage planned but did not report.
    if (m_totalStepsDone < m_stageEndMark) m_totalStepsDone = m_stageEndMark;
    if (m_totalStepCount != 0) {
        // Capped like every other percent: an end mark beyond the total must not show more
        // than a finished run.
        const int32_t percent = Capped(WholePercent(m_totalStepsDone, m_totalStepCount));
        if (percent != m_totalPercent) {
            m_totalPercent = percent;
            // Realigns the counter with the new total, so the next Advance continues from there:
            // 437 done at 10 per percent leaves 7.
            if (m_totalPerPercent != 0) m_totalRemainder = m_totalStepsDone % m_totalPerPercent;
            Refresh(kTotalPercentId);
        }
    }
    if (m_twoBars) Refresh(kTotalStepsDoneId);
}

void CqdProgressKernel::StartTiming() {
    m_stopwatch.Stop();
    m_stopwatch.Reset();
    m_stopwatch.Start();
    // Larger than any real estimate, so the first one computed is accepted.
    m_estimate = 1e50;
}

double CqdProgressKernel::GetRemainingTime() {
    if (m_totalStepsDone < 2 || (m_active && m_totalStepsDone < m_stageStepCount)) return -1.0;
    const double elapsed = GetElapsedTime();
    // Assumes the remaining steps run at the average pace so far: 100 of 400 steps in 2000 ms
    // gives 2000 * 3 = 6000 ms.
    double estimate = elapsed * (static_cast<double>(m_totalStepCount) / static_cast<double>(m_totalStepsDone) - 1.0);
    // Adds a 20 percent margin until two stages' worth of steps are done.
    if (m_totalStepsDone < 2 * m_stageStepCount) estimate *= 1.2;
    // With 20000 held, 25000 is ignored and 31000 is taken.
    if (estimate < m_estimate || (estimate > 1.5 * m_estimate && m_estimate > 10000.0)) m_estimate = estimate;
    return m_estimate;
}

// Returns the old value, as the next two setters do, so a caller can restore it.
bool CqdProgressKernel::SetTwoBars(bool twoBars) {
    const bool previous = m_twoBars;
    m_twoBars = twoBars;
    return previous;
}

bool CqdProgressKernel::SetActive(bool active) {
    const bool previous = m_active;
    m_active = active;
    return previous;
}

bool CqdProgressKernel::SetCapAt99(bool cap) {
    const bool previous = m_capAt99;
    // Takes effect at the next percent computed; the stored ones are not recalculated.
    m_capAt99 = cap;
    return previous;
}
