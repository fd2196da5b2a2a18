/*
 * Hands out item indices under one mutex to worker threads, or runs the items on the calling
 * thread when there is only one. RunItem records each end and moves the done prefix forward, which
 * WaitFor watches, while Finish waits for the workers themselves to end. Requests travel the other
 * way: an item queues one and sleeps until the calling thread has run it inside Wait. An
 * exception, a refused poll and Stop all go through StopLocked, which wakes both sides.
 */
#include "core/CqdParallel.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/CqdSystem.h"

bool CqdParallelContext::IsCallingThread() const { return m_run.m_inline; }

bool CqdParallelContext::IsStopped() const { return m_run.Stopped(); }

void CqdParallelContext::AddProgress(int64_t steps) {
    m_run.m_progress.fetch_add(steps, std::memory_order_relaxed);
    // Steps counted after a checkpoint have not reached the poll yet, so RunInline must poll once
    // more after the item.
    if (m_run.m_inline) m_run.m_polledLast = false;
}

bool CqdParallelContext::Checkpoint() {
    if (!m_run.m_inline) return !m_run.Stopped();
    const bool go = m_run.PollNow();
    m_run.m_polledLast = true;
    return go;
}

bool CqdParallelContext::CallOnCallingThread(const std::function<void()>& request) {
    if (m_run.m_inline) {
        request();
        return true;
    }
    // The queue holds the address of this local, so the method may return only once the request is
    // done or out of the queue.
    CqdParallel::Request r;
    r.call = &request;
    std::unique_lock<std::mutex> lock(m_run.m_mutex);
    // Tested under the mutex that StopLocked needs, so a stop is either seen here or wakes the
    // wait below.
    if (m_run.Stopped()) return false;
    m_run.m_requests.push_back(&r);
    m_run.m_callerWake.notify_one();
    // A request the calling thread has taken is waited for even after a stop: it runs on what
    // this item holds.
    m_run.m_workerWake.wait(lock, [&] { return r.done || (m_run.Stopped() && !r.taken); });
    // Not done means stopped and never taken, so the request is still in the queue and the search
    // finds it.
    if (!r.done) {
        m_run.m_requests.erase(std::find(m_run.m_requests.begin(), m_run.m_requests.end(), &r));
        return false;
    }
    if (r.error) std::rethrow_exception(r.error);
    return true;
}

CqdParallel::CqdParallel(int64_t count, int threads, Body body, Poll poll)
    : m_count(std::max<int64_t>(count, 0)), m_body(std::move(body)), m_poll(std::move(poll)) {
    m_threads = ThreadCount(m_count, threads);
    m_done.assign(size_t(m_count), 0);
    if (m_threads == 1) return;
    // Set before the first thread starts, because the workers read it through their context.
    m_inline = false;
    const int wanted = m_threads;
    m_workers.reserve(size_t(wanted));
    for (int worker = 0; worker < wanted; ++worker) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counted before the thread starts, since Work counts itself out and may end at once.
            ++m_running;
        }
        try {
            m_workers.emplace_back(&CqdParallel::Work, this, worker);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the others take more items, the results do not change.
            std::lock_guard<std::mutex> lock(m_mutex);
            // No thread came to run Work, so the count is taken back here; otherwise Finish would
            // wait forever.
            --m_running;
            break;
        }
    }
    if (m_workers.empty()) {
        m_inline = true;
        m_threads = 1;
    } else {
        m_threads = int(m_workers.size());
    }
}

int CqdParallel::ThreadCount(int64_t count, int threads) {
    if (threads <= 0) threads = CqdGetUsableCoreCount();
    // 3 items on 8 threads give 3 threads; 0 items give 1, which makes an inline run.
    return int(std::clamp<int64_t>(count, 1, threads));
}

CqdParallel::~CqdParallel() {
    // Without the stop, join would wait for all remaining items, and for good on an item whose
    // request nobody takes any more.
    Stop();
    for (std::thread& worker : m_workers) worker.join();
}

void CqdParallel::Work(int worker) {
    CqdParallelContext context(*this, worker);
    for (;;) {
        int64_t item;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (Stopped() || m_next >= m_count) break;
            item = m_next++;
        }
        RunItem(item, context);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    m_callerWake.notify_one();
}

void CqdParallel::RunItem(int64_t item, CqdParallelContext& context) {
    std::exception_ptr error;
    try {
        m_body(item, context);
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error) {
        // Only the first exception is kept. The failed item is not marked done, so the prefix
        // stays before it and WaitFor past it answers false.
        if (!m_failure) m_failure = error;
        StopLocked();
        return;
    }
    // If items 0 and 2 have ended while 1 runs, the prefix is 1; when 1 ends it moves to 3.
    m_done[size_t(item)] = 1;
    while (m_donePrefix < m_count && m_done[size_t(m_donePrefix)]) ++m_donePrefix;
    m_callerWake.notify_one();
}

// The caller holds m_mutex, so no thread can miss the wake between testing its condition and
// falling asleep.
void CqdParallel::StopLocked() {
    m_stopped.store(true, std::memory_order_release);
    m_workerWake.notify_all();
    m_callerWake.notify_all();
}

void CqdParallel::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    StopLocked();
}

int64_t CqdParallel::CountDone() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_donePrefix;
}

bool CqdParallel::PollNow() {
    if (Stopped()) return false;
    if (!m_poll) return true;
    // The exchange hands each counted step to the poll once. The mutex must be free here, as it is
    // locked below after a refusal.
    if (m_poll(m_progress.exchange(0, std::memory_order_relaxed))) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept apart from the stop so that Finish answers false even when the last poll refuses after
    // every item has run.
    m_cancelled = true;
    StopLocked();
    return false;
}

bool CqdParallel::RunInline(int64_t end) {
    CqdParallelContext context(*this, 0);
    while (m_next < end && !Stopped()) {
        const int64_t item = m_next++;
        m_polledLast = false;
        RunItem(item, context);
        // A poll after each item, unless the item's last act was one.
        if (!m_polledLast) PollNow();
    }
    return m_donePrefix >= end;
}

bool CqdParallel::Wait(int64_t end) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto reached = [&] { return end >= 0 ? m_donePrefix >= end : m_running == 0; };
    // After a stop the items still running end and count: the wait is over once they have.
    const auto over = [&] { return reached() || (Stopped() && m_running == 0); };
    const auto wake = [&] { return !m_requests.empty() || over(); };
    auto nextPoll = Clock::now() + kPollInterval;
    for (;;) {
        while (!m_requests.empty()) {
            Request* request = m_requests.front();
            m_requests.pop_front();
            // Marked before the mutex is released, so that a stop cannot make the asking item
            // return while its request runs.
            request->taken = true;
            // Released during the call, because the workers need the mutex to take and finish
            // items.
            lock.unlock();
            try {
                (*request->call)();
            } catch (...) {
                request->error = std::current_exception();
            }
            lock.lock();
            request->done = true;
            m_workerWake.notify_all();
        }
        const bool done = reached();
        // The last poll comes after the last item has ended, so that it hands on all progress
        // and a cancel asked for at the very end still counts.
        if (m_poll && !Stopped() && (Clock::now() >= nextPoll || (done && end < 0))) {
            lock.unlock();
            PollNow();
            lock.lock();
            nextPoll = Clock::now() + kPollInterval;
            // Items may have ended or asked for something while the mutex was free, so the state
            // is looked at afresh before sleeping.
            if (!done) continue;
        }
        if (over()) return done;
        if (m_poll && !Stopped())
            m_callerWake.wait_until(lock, nextPoll, wake);
        else
            m_callerWake.wait(lock, wake);
    }
}

bool CqdParallel::WaitFor(int64_t end) {
    // An end past the last item could never be reached.
    end = std::min(end, m_count);
    if (m_inline) return RunInline(end);
    return Wait(end);
}

bool CqdParallel::Finish() {
    if (m_inline)
        RunInline(m_count);
    else
        Wait(-1);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure) std::rethrow_exception(m_failure);
    // A Stop that comes after the last item has ended still gives true; a refused poll does not.
    return m_donePrefix == m_count && !m_cancelled;
}

bool CqdRunParallel(int64_t count, int threads, CqdParallel::Body body, CqdParallel::Poll poll) {
    CqdParallel run(count, threads, std::move(body), std::move(poll));
    return run.Finish();
}
