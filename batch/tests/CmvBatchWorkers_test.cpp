#include "batch/CmvBatchWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Watches the jobs: how many run at once, in which order they start, and that each has ended
// (its thread included) by the time Run returns.
struct Watch {
    void Job(int32_t shot) {
        const int now = ++running;
        {
            const std::lock_guard lock(mutex);
            peak = std::max(peak, now);
            started.push_back(shot);
            threads.push_back(std::this_thread::get_id());
        }
        // Long enough that a second worker started too early would overlap this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        {
            const std::lock_guard lock(mutex);
            ended.push_back(shot);
        }
        --running;
    }

    std::atomic<int> running{0};
    std::mutex mutex;
    int peak = 0;
    std::vector<int32_t> started;
    std::vector<int32_t> ended;
    std::vector<std::thread::id> threads;
};

TEST(BatchWorkers, OneSlotRunsTheShotsOneAfterAnotherInOrder) {
    Watch watch;
    const std::vector<int32_t> shots{3, 7, 11, 12};
    CmvBatchWorkers::Run(shots, 1, [&](int32_t shot) { watch.Job(shot); });
    // Everything the workers wrote is complete and visible once Run has returned.
    EXPECT_EQ(watch.peak, 1);
    EXPECT_EQ(watch.started, shots);
    EXPECT_EQ(watch.ended, shots);
    EXPECT_EQ(watch.running.load(), 0);
    // One worker per shot, none of them the caller.
    for (const std::thread::id id : watch.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(BatchWorkers, NeverMoreWorkersThanSlots) {
    Watch watch;
    const std::vector<int32_t> shots{1, 2, 3, 4, 5};
    CmvBatchWorkers::Run(shots, 2, [&](int32_t shot) { watch.Job(shot); });
    EXPECT_LE(watch.peak, 2);
    // Two workers run side by side, so which of them records its start first is open.
    std::sort(watch.ended.begin(), watch.ended.end());
    EXPECT_EQ(watch.ended, shots);
}

TEST(BatchWorkers, NoShotsStartNothing) {
    int calls = 0;
    CmvBatchWorkers::Run({}, 1, [&](int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(BatchWorkers, FailedShotEndsNothingElseAndIsReportedAtTheEnd) {
    Watch watch;
    const std::vector<int32_t> shots{1, 2, 3};
    EXPECT_THROW(CmvBatchWorkers::Run(shots, 1,
                                      [&](int32_t shot) {
                                          watch.Job(shot);
                                          if (shot == 2) throw std::runtime_error("no image");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(watch.ended, shots);
}

}  // namespace
