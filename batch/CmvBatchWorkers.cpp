/*
 * Runs one job per shot, each on its own thread, with a fixed number of slots limiting how many
 * run together. The calling thread claims a slot, starts the worker and polls until a slot is free
 * before it goes on to the next shot. The mutex guards the slot table and the first failure, which
 * is thrown again once the threads are joined.
 */
#include "batch/CmvBatchWorkers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void CmvBatchWorkers::Run(std::span<const int32_t> shots, int slots, const std::function<void(int32_t shot)>& job) {
    slots = std::max(slots, 1);
    std::mutex mutex;
    // Both guarded by the mutex when written; running is read without it while polling.
    std::vector<char> slotTaken(static_cast<std::size_t>(slots), 0);
    std::atomic<int> running{0};
    std::exception_ptr failure;
    std::vector<std::thread> threads(static_cast<std::size_t>(slots));

    const auto worker = [&](std::size_t slot, int32_t shot) {
        std::exception_ptr error;
        try {
            job(shot);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        if (error && !failure) failure = error;
        // The count drops before the slot is cleared, but both happen under the mutex: once the
        // caller sees the lower count and gets the lock, its search finds a zero.
        running.fetch_sub(1);
        slotTaken[slot] = 0;
    };
    const auto waitWhile = [&](auto busy) {
        while (busy()) std::this_thread::sleep_for(kPollInterval);
    };
    const auto finish = [&] {
        waitWhile([&] { return running.load() != 0; });
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    };

    try {
        for (const int32_t shot : shots) {
            std::size_t slot = 0;
            {
                const std::lock_guard lock(mutex);
                slot = static_cast<std::size_t>(std::find(slotTaken.begin(), slotTaken.end(), 0) - slotTaken.begin());
                slotTaken[slot] = 1;
                running.fetch_add(1);
            }
            // The worker that had this slot before has given it back and is at most returning.
            if (threads[slot].joinable()) threads[slot].join();
            try {
                threads[slot] = std::thread(worker, slot, shot);
            } catch (...) {
                const std::lock_guard lock(mutex);
                // No worker started, so its claim is undone here; otherwise finish would wait
                // forever for a count of zero.
                running.fetch_sub(1);
                slotTaken[slot] = 0;
                throw;
            }
            waitWhile([&] { return running.load() == slots; });
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure) std::rethrow_exception(failure);
}
