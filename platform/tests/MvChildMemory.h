// Memory a piece of work takes, measured without timing it: the work runs in a child process of
// the test, which sets its peak resident size (which the kernel keeps) to what it holds at the
// start and tells how far the peak rose. A watcher ends a child that grows past a ceiling, so a
// reader that has lost its bound fails the test instead of filling the machine.
//
//     const MvChildPeak peak = MvRunInChild([] { return Parse() ? 0 : 1; }, 1 << 30);
//     EXPECT_EQ(peak.status, 1);
//     EXPECT_LT(peak.growth, 200 << 20);
#pragma once

#include <signal.h>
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
    int64_t growth = -1;   // how far its peak resident size rose above its size at the start
    bool stopped = false;  // ended by the watcher at the ceiling
};

// A size the kernel keeps for a process, in bytes ("VmRSS:" now, "VmHWM:" its peak); -1 when it
// cannot be read.
inline int64_t MvProcessBytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
    return -1;
}

// Runs `work` in a child process that exits with its result, and watches it grow.
inline MvChildPeak MvRunInChild(const std::function<int()>& work, int64_t ceiling) {
    MvChildPeak peak;
    int link[2];
    if (pipe(link) != 0) return peak;
    const pid_t pid = fork();
    if (pid == 0) {
        close(link[0]);
        // "5" sets the peak to the size now (Linux 4.0 on).
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t start = MvProcessBytes(getpid(), "VmRSS:");
        const int result = work();
        const int64_t growth = MvProcessBytes(getpid(), "VmHWM:") - start;
        (void)!write(link[1], &growth, sizeof growth);
        _exit(result);
    }
    close(link[1]);
    if (pid < 0) {
        close(link[0]);
        return peak;
    }
    const int64_t start = MvProcessBytes(pid, "VmRSS:");
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || ended < 0) break;
        if (!peak.stopped && MvProcessBytes(pid, "VmRSS:") > start + ceiling) {
            kill(pid, SIGKILL);
            peak.stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) peak.status = WEXITSTATUS(status);
    int64_t growth = -1;
    if (read(link[0], &growth, sizeof growth) == sizeof growth) peak.growth = growth;
    close(link[0]);
    return peak;
}
