// Memory a piece of work takes, measured without timing it: the work runs in a child process of
// the test, and the child's peak resident size (which the kernel keeps) is compared with the
// test's own size when the child was made. A watcher ends a child that grows past a ceiling, so a
// reader that has lost its bound fails the test instead of filling the machine.
//
//     const MvChildPeak peak = MvRunInChild([] { return Parse() ? 0 : 1; }, 1 << 30);
//     EXPECT_EQ(peak.status, 1);
//     EXPECT_LT(peak.growth, 200 << 20);
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

struct MvChildPeak {
    int status = -1;       // the child's exit status; -1 when it did not exit by itself
    int64_t growth = 0;    // its peak resident bytes beyond the test's when it was made
    bool stopped = false;  // ended by the watcher at the ceiling
};

// The resident bytes of a process now; 0 when they cannot be read.
inline int64_t MvResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Runs `work` in a child process that exits with its result, and watches it grow.
inline MvChildPeak MvRunInChild(const std::function<int()>& work, int64_t ceiling) {
    MvChildPeak peak;
    const int64_t base = MvResidentBytes(getpid());
    const pid_t pid = fork();
    if (pid == 0) _exit(work());
    if (pid < 0) return peak;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid || ended < 0) break;
        if (!peak.stopped && MvResidentBytes(pid) > base + ceiling) {
            kill(pid, SIGKILL);
            peak.stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) peak.status = WEXITSTATUS(status);
    peak.growth = int64_t(usage.ru_maxrss) * 1024 - base;
    return peak;
}
