/*
 * Turns nanosecond readings into milliseconds and banks each finished interval in accumulated.
 * Without Init the frequency stays 0 and every elapsed time reads 0.
 */
#include "core/CqdStopwatch.h"

#include <chrono>

namespace {

int64_t Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool CqdStopwatch::Init() {
    frequency = 1000000000;  // the counter counts nanoseconds
    return true;
}

bool CqdStopwatch::Start() {
    running = true;
    start = Counter();
    return true;
}

void CqdStopwatch::Stop() {
    if (!running) return;
    // Must come before running is cleared, because GetElapsed gives 0 once stopped.
    accumulated += static_cast<float>(GetElapsed());
    running = false;
}

void CqdStopwatch::Reset() {
    Stop();
    accumulated = 0;
    running = false;
}

double CqdStopwatch::GetElapsed() const {
    if (!running || frequency <= 0) return 0.0;
    // Divides by counts per millisecond: 2500000 counts / 1000000 = 2.5.
    return static_cast<double>(Counter() - start) / (static_cast<double>(frequency) * 0.001);
}

double CqdStopwatch::GetTime() const { return accumulated + GetElapsed(); }

void CqdSplitSeconds(int& days, int& hours, int& minutes, int& seconds, int total) {
    // 90061 splits into 1 day, 1 hour, 1 minute and 1 second.
    seconds = total % 60;
    int rest = (total - seconds) / 60;
    minutes = rest % 60;
    rest /= 60;
    hours = rest % 24;
    days = rest / 24;
}
