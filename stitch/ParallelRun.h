// Independent items of work on a few threads, the calling one included, with the caller alone
// talking to the progress interface, so that results depend only on the items and never on which
// thread ran them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// How often the calling thread asks the progress interface whether to go on while workers run.
inline constexpr auto kParallelPollInterval = std::chrono::milliseconds(100);

// Runs body(i) for i in [0, count) on up to `threads` threads (the calling one included), each
// index once. The calling thread polls `keepGoing` between its own items and while it waits; once
// that answers false no new item starts. False when stopped.
template <typename Body, typename KeepGoing>
bool RunParallel(int count, int threads, Body&& body, KeepGoing&& keepGoing) {
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::mutex lock;
    std::condition_variable finished;
    auto work = [&](bool caller) {
        for (;;) {
            if (stop.load()) return;
            if (caller && !keepGoing()) {
                stop = true;
                return;
            }
            const int i = next.fetch_add(1);
            if (i >= count) return;
            body(i);
            if (done.fetch_add(1) + 1 == count) {
                std::lock_guard<std::mutex> guard(lock);
                finished.notify_all();
            }
        }
    };
    std::vector<std::thread> workers;
    const int extra = std::max(0, std::min(threads, count) - 1);
    try {
        for (int t = 0; t < extra; ++t) workers.emplace_back(work, false);
    } catch (...) {
        // Fewer threads than asked for: the caller's share grows, the results do not change.
    }
    work(true);
    // The items other threads still run: wait for them, asking now and then whether to go on.
    {
        std::unique_lock<std::mutex> guard(lock);
        while (done.load() < count && !stop.load()) {
            finished.wait_for(guard, kParallelPollInterval);
            if (done.load() < count && !keepGoing()) stop = true;
        }
    }
    for (std::thread& t : workers) t.join();
    return !stop.load() || done.load() == count;
}
