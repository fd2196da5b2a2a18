// Independent items of work of the stitching engine on the threads the process may use
// (CqdRunParallel), with the calling thread alone talking to the progress interface, so that
// results depend only on the items and never on which thread ran them.
#pragma once

#include <cstdint>

#include "core/CqdParallel.h"

// Runs body(i) for i in [0, count) on up to `threads` threads, each index once. The calling thread
// asks `keepGoing` now and then whether to go on; once that answers false no new item starts. False
// when stopped. The first exception an item throws stops the run and is thrown again here.
template <typename Body, typename KeepGoing>
bool RunParallel(int count, int threads, Body&& body, KeepGoing&& keepGoing) {
    return CqdRunParallel(
        count, threads, [&](int64_t i, CqdParallelContext&) { body(int(i)); }, [&](int64_t) { return keepGoing(); });
}
