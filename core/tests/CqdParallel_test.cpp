#include "core/CqdParallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/CqdSystem.h"

namespace {

constexpr int64_t kItems = 200;
// The item that throws, or after whose end the poll cancels.
constexpr int64_t kMidway = 100;

enum class Ending { kAllDone, kItemThrows, kRequestThrows, kCancelled };

struct ParallelCase {
    const char* name;
    int threads;
    Ending ending;
};

// What one run left: the results consumed in order as they became ready, the progress handed to the
// poll, what the calling thread did for the items, and whatever broke the run's promises.
struct RunRecord {
    std::vector<uint64_t> consumed;
    bool finished = false;
    std::string thrown;
    int64_t progress = 0;
    std::vector<int64_t> served;  // items the calling thread ran a request for, as it ran them
    std::vector<int64_t> started;
    std::vector<std::string> faults;
};

uint64_t ItemResult(int64_t i) {
    uint64_t h = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 50; ++k) h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
    return h;
}

RunRecord RunCase(const ParallelCase& c) {
    RunRecord record;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<uint64_t> results(kItems, 0);
    std::vector<std::atomic<bool>> started(kItems);
    std::atomic<bool> midwayDone{false};
    // Per worker: whether an item runs on it now.
    std::vector<std::atomic<bool>> busy(size_t(c.threads));
    std::atomic<int> foreignCalls{0}, sharedWorkers{0}, workerOutOfRange{0};

    auto body = [&](int64_t i, CqdParallelContext& context) {
        started[size_t(i)] = true;
        const int worker = context.GetWorker();
        if (worker < 0 || worker >= c.threads) {
            ++workerOutOfRange;
            return;
        }
        if (busy[size_t(worker)].exchange(true)) ++sharedWorkers;
        struct Leave {
            std::atomic<bool>& busy;
            ~Leave() { busy = false; }
        } leave{busy[size_t(worker)]};
        if (i % 10 == 0)
            context.CallOnCallingThread([&, i] {
                if (std::this_thread::get_id() != caller) ++foreignCalls;
                if (c.ending == Ending::kRequestThrows && i == kMidway) throw std::runtime_error("request 100");
                record.served.push_back(i);
            });
        if (c.ending == Ending::kItemThrows && i == kMidway) throw std::runtime_error("item 100");
        results[size_t(i)] = ItemResult(i);
        context.AddProgress(i + 1);
        if (i == kMidway) midwayDone = true;
        // Past the midway point of a run that is to stop, an item holds its worker until the stop:
        // a worker takes at most one of them, so whether any is handed out after the stop shows.
        if (c.ending != Ending::kAllDone && i > kMidway)
            while (!context.IsStopped()) std::this_thread::yield();
    };
    auto poll = [&](int64_t steps) {
        if (std::this_thread::get_id() != caller) ++foreignCalls;
        record.progress += steps;
        return !(c.ending == Ending::kCancelled && midwayDone);
    };

    CqdParallel run(kItems, c.threads, body, poll);
    for (int64_t i = 0; i < kItems && run.WaitFor(i + 1); ++i) record.consumed.push_back(results[size_t(i)]);
    try {
        record.finished = run.Finish();
    } catch (const std::runtime_error& e) {
        record.thrown = e.what();
    }
    for (int64_t i = 0; i < kItems; ++i)
        if (started[size_t(i)]) record.started.push_back(i);
    if (foreignCalls) record.faults.push_back("the poll or a request ran off the calling thread");
    if (sharedWorkers) record.faults.push_back("two running items shared a worker");
    if (workerOutOfRange) record.faults.push_back("a worker index out of range");
    return record;
}

class ParallelRuns : public testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelRuns, EndAsOneThreadWould) {
    const ParallelCase& c = GetParam();
    const RunRecord one = RunCase({"one thread", 1, c.ending});
    const RunRecord many = RunCase(c);
    EXPECT_EQ(many.faults, std::vector<std::string>{});

    std::vector<uint64_t> truth;
    for (int64_t i = 0; i < kItems; ++i) truth.push_back(ItemResult(i));
    // Items past the midway point hold their worker until the run stops: the other workers can
    // each hold one when item 100 fails, and every worker one when the poll cancels after it.
    const int64_t held = c.ending == Ending::kCancelled ? c.threads : c.threads - 1;
    switch (c.ending) {
        case Ending::kAllDone: {
            EXPECT_TRUE(many.finished);
            EXPECT_EQ(many.thrown, "");
            EXPECT_EQ(many.consumed, truth);
            EXPECT_EQ(many.progress, kItems * (kItems + 1) / 2);
            std::vector<int64_t> served = many.served;
            std::sort(served.begin(), served.end());
            EXPECT_EQ(served, one.served);
            EXPECT_EQ(one.served.size(), size_t(kItems / 10));
            break;
        }
        case Ending::kItemThrows:
        case Ending::kRequestThrows:
            EXPECT_FALSE(many.finished);
            EXPECT_EQ(many.thrown, c.ending == Ending::kItemThrows ? "item 100" : "request 100");
            // Everything before the failed item ran and was consumed in order; nothing after it.
            EXPECT_EQ(many.consumed, std::vector<uint64_t>(truth.begin(), truth.begin() + kMidway));
            EXPECT_EQ(one.started.size(), size_t(kMidway + 1));
            EXPECT_LE(many.started.size(), size_t(kMidway + 1 + held));
            break;
        case Ending::kCancelled:
            EXPECT_FALSE(many.finished);
            EXPECT_EQ(many.thrown, "");
            EXPECT_EQ(one.started.size(), size_t(kMidway + 1));
            EXPECT_LE(many.started.size(), size_t(kMidway + 1 + held));
            // What was consumed is what one thread gives, as far as it went.
            ASSERT_GE(many.consumed.size(), size_t(kMidway + 1));
            EXPECT_EQ(many.consumed, std::vector<uint64_t>(truth.begin(), truth.begin() + many.consumed.size()));
            break;
    }
    // A one-thread run is the plain loop: its items run in order, as far as the run went.
    for (size_t i = 0; i < one.started.size(); ++i) EXPECT_EQ(one.started[i], int64_t(i));
    // Items are handed out in order: what started is always a first run of them.
    for (size_t i = 0; i < many.started.size(); ++i) EXPECT_EQ(many.started[i], int64_t(i));
}

std::vector<ParallelCase> ParallelCases() {
    struct Named {
        const char* name;
        Ending ending;
    };
    static const Named endings[] = {{"AllDone", Ending::kAllDone},
                                    {"ItemThrows", Ending::kItemThrows},
                                    {"RequestThrows", Ending::kRequestThrows},
                                    {"Cancelled", Ending::kCancelled}};
    std::vector<ParallelCase> cases;
    for (const Named& e : endings)
        for (int threads : {1, 2, 8}) cases.push_back({e.name, threads, e.ending});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndEndings, ParallelRuns, testing::ValuesIn(ParallelCases()),
                         [](const testing::TestParamInfo<ParallelCase>& info) {
                             return std::string(info.param.name) + "On" + std::to_string(info.param.threads);
                         });

TEST(Parallel, ThreadCountFollowsTheCoresAndTheItems) {
    const auto nothing = [](int64_t, CqdParallelContext&) {};
    EXPECT_EQ(CqdParallel(1000, 0, nothing).GetThreads(), std::min(CqdGetUsableCoreCount(), 1000));
    EXPECT_EQ(CqdParallel(3, 8, nothing).GetThreads(), 3);
    EXPECT_EQ(CqdParallel::ThreadCount(3, 8), 3);
    EXPECT_EQ(CqdParallel::ThreadCount(1000, 0), std::min(CqdGetUsableCoreCount(), 1000));
    EXPECT_EQ(CqdParallel(0, 8, nothing).GetThreads(), 1);
    EXPECT_TRUE(CqdRunParallel(0, 8, nothing));
}

// Stopped by its caller (a consumer that gives up), a run hands out nothing more and says so.
TEST(Parallel, StopByTheCallerEndsTheRun) {
    for (int threads : {1, 4}) {
        std::atomic<int64_t> ran{0};
        CqdParallel run(kItems, threads, [&](int64_t, CqdParallelContext& context) {
            ++ran;
            while (threads > 1 && !context.IsStopped()) std::this_thread::yield();
        });
        if (threads == 1) {
            EXPECT_TRUE(run.WaitFor(5));
        }
        run.Stop();
        EXPECT_FALSE(run.WaitFor(kItems));
        EXPECT_FALSE(run.Finish());
        EXPECT_LE(ran.load(), threads == 1 ? 5 : threads) << threads;
    }
}

}  // namespace
