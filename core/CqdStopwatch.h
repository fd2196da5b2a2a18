// Millisecond stopwatch on the monotonic clock, used to time long computations and to pace
// animations. Its owner calls Init and Reset before the first Start; time gathered over several
// Start/Stop intervals adds up in GetTime. CqdSplitSeconds turns seconds into days to seconds.
#pragma once

#include <cstdint>

struct CqdStopwatch {
    int64_t frequency = 0;  // counts per second
    int64_t start = 0;      // counter when last started
    bool running = false;
    float accumulated = 0;  // milliseconds of earlier intervals

    bool Init();
    // Restarts the current interval when already running; its time so far is lost.
    bool Start();
    void Stop();
    void Reset();
    // Milliseconds of the current interval; 0 when stopped.
    double GetElapsed() const;
    // Milliseconds of every interval, the running one included.
    double GetTime() const;
};

// Splits total seconds with C truncation, so a negative total gives parts that are 0 or negative.
void CqdSplitSeconds(int& days, int& hours, int& minutes, int& seconds, int total);
