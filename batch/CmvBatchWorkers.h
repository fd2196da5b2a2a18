// How the batch program equalises shots on worker threads: one worker per shot, started in the
// order of the shots, never more than `slots` running at once, the main thread looking every
// 100 ms whether a slot has come free. A worker takes its slot under the mutex and gives it back
// under the mutex when its shot is done; the count of running workers is read atomically, and every
// worker is joined before Run returns, so nothing a worker uses can go away while it still runs.
//
//     CmvBatchWorkers::Run(shotIds, 1, [&](int32_t shot) { kernel.EqualizeShot(mosaic, shot, -1, 0, 0); });
//     kernel.ReadBackMosaic(stitch, mosaic);  // every worker has ended here
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

class CmvBatchWorkers {
public:
    // How often the main thread looks for a free slot.
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Runs job(shot) for every shot, each on a thread of its own, at most `slots` (at least 1) at
    // a time, and returns when all have ended. An exception a job throws ends nothing else: the
    // other shots still run, and the first such exception is thrown again here at the end.
    static void Run(std::span<const int32_t> shots, int slots, const std::function<void(int32_t shot)>& job);
};
