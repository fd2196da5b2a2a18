// Independent items of work run on the threads the process may use, with the calling thread as the
// only one that talks to the rest of the system. Items are handed out in index order; a worker
// thread runs one item after another until none is left. The calling thread meanwhile waits, and
// while it waits it polls: it hands the progress the items counted to its poll function, which
// answers whether to go on, and it runs whatever an item asks of it (CallOnCallingThread), such as
// locking a shot image. The first exception an item throws stops the run and is thrown again on the
// calling thread; a poll answering false (a cancel) stops it too. Stopping hands out no further
// item; the items already running end (the sooner the more often they look at IsStopped).
//
// With one thread no thread is started: the calling thread runs the items itself, in order, when it
// waits for them, so that a run on one thread is the plain loop. Results that depend only on the
// items, never on which thread ran them or when, are then identical whatever the thread count.
//
//     CqdParallel run(count, 0, [&](int64_t i, CqdParallelContext& c) { out[i] = Work(i, scratch[c.GetWorker()]); },
//                     [&](int64_t steps) { Advance(steps); return CheckContinue(); });
//     for (int64_t i = 0; i < count && run.WaitFor(i + 1); ++i) Consume(out[i]);  // in order, as they end
//     if (!run.Finish()) return false;  // cancelled; an item's exception is thrown here
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CqdParallel;

// What a running item sees of its run.
class CqdParallelContext {
public:
    // The worker running the item, 0 to GetThreads() - 1: no two items running at once share one, so
    // it can index scratch space of their own.
    int GetWorker() const { return m_worker; }
    // True on the thread that made the run (every item of a one-thread run).
    bool IsCallingThread() const;
    // True once the run is stopped: an item may then end early, its result is not used.
    bool IsStopped() const;
    // Counts steps of progress, which the calling thread hands to the poll function.
    void AddProgress(int64_t steps);
    // A place where the item may be stopped: on the calling thread the poll runs now (so that a
    // one-thread run reports and answers a cancel inside long items); on a worker nothing waits.
    // False once the run is stopped.
    bool Checkpoint();
    // Runs `request` on the calling thread and returns once it has run: at once on the calling
    // thread, else at the calling thread's next look. An exception it throws is thrown here. False,
    // without running it, when the run is stopped before the calling thread got to it.
    bool CallOnCallingThread(const std::function<void()>& request);

private:
    friend class CqdParallel;
    CqdParallelContext(CqdParallel& run, int worker) : m_run(run), m_worker(worker) {}

    CqdParallel& m_run;
    int m_worker;
};

class CqdParallel {
public:
    using Body = std::function<void(int64_t item, CqdParallelContext& context)>;
    // Called on the calling thread with the steps counted since its last call; false stops the run.
    using Poll = std::function<bool(int64_t steps)>;

    // How long the calling thread waits at most between two polls while items run.
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Starts running body(i) for i in [0, count) on `threads` worker threads (0: one per core the
    // process may use, CqdGetUsableCoreCount; never more than there are items). With one thread,
    // or when no thread can be started, the items run on the calling thread as it waits for them.
    // The poll (may be empty) runs on the calling thread while it waits in WaitFor or Finish: every
    // kPollInterval, and once more when the last item has ended (on one thread: after each item
    // that did not end on a Checkpoint); never after the run has stopped.
    CqdParallel(int64_t count, int threads, Body body, Poll poll = {});
    // Stops the run and waits for the items still running; throws nothing.
    ~CqdParallel();
    CqdParallel(const CqdParallel&) = delete;
    CqdParallel& operator=(const CqdParallel&) = delete;

    // The threads a run of `count` items on `threads` asks for, as the constructor resolves them:
    // enough to size scratch space per worker before the run starts (a thread that cannot be
    // started only makes the run use fewer).
    static int ThreadCount(int64_t count, int threads);
    int GetThreads() const { return m_threads; }

    // On the calling thread: waits, polling and answering requests, until items 0 to end - 1 have
    // all run. False when the run stopped before they had (the items still running then end first).
    bool WaitFor(int64_t end);
    // The number n of items such that items 0 to n - 1 have all run.
    int64_t CountDone();
    // Hands out no further item.
    void Stop();
    // On the calling thread: waits, polling and answering requests, until no item runs any more.
    // Throws the first exception an item threw; true when every item ran and no poll answered
    // false (the last one included), false otherwise (a cancel, or Stop before the end).
    bool Finish();

private:
    friend class CqdParallelContext;
    // An item's request waiting for the calling thread; taken once the calling thread runs it.
    struct Request {
        const std::function<void()>* call = nullptr;
        bool taken = false;
        bool done = false;
        std::exception_ptr error;
    };

    void Work(int worker);
    // Runs one item and records its end, or its exception and the stop that follows.
    void RunItem(int64_t item, CqdParallelContext& context);
    void StopLocked();
    bool Stopped() const { return m_stopped.load(std::memory_order_acquire); }
    // Runs the poll with the steps counted so far; its false stops the run.
    bool PollNow();
    // One-thread runs: runs the items before `end` that have not run.
    bool RunInline(int64_t end);
    // Waits until items [0, end) have run or, with end < 0, until no worker runs any more.
    bool Wait(int64_t end);

    const int64_t m_count;
    Body m_body;
    Poll m_poll;
    int m_threads = 1;
    bool m_inline = true;
    bool m_polledLast = false;  // one-thread runs: the last thing the item did was a checkpoint

    std::mutex m_mutex;
    std::condition_variable m_callerWake, m_workerWake;
    int64_t m_next = 0;        // the next item to hand out
    int64_t m_donePrefix = 0;  // items [0, m_donePrefix) have all run
    std::vector<uint8_t> m_done;
    int m_running = 0;                   // workers still taking items
    std::atomic<bool> m_stopped{false};  // written under the mutex
    bool m_cancelled = false;
    std::exception_ptr m_failure;
    std::deque<Request*> m_requests;
    std::atomic<int64_t> m_progress{0};
    std::vector<std::thread> m_workers;
};

// A whole run at once: CqdParallel(count, threads, body, poll).Finish().
bool CqdRunParallel(int64_t count, int threads, CqdParallel::Body body, CqdParallel::Poll poll = {});
