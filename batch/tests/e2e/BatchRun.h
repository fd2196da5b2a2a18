// Runs the real mvBatch for a test: arguments, environment and the folder the program is started
// from are the test's; standard output, standard error and the exit status come back whole. The
// profile and preferences go to a fresh configuration folder, so no run sees another's.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/XmlTestFiles.h"
#include "project/tests/ProjectTestSupport.h"

extern char** environ;

namespace batchrun {

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The output with the automatic stitch's progress taken out of its line, for the tests about
// other things: "Auto-Stitching shots...10%...20%...done!" reads "Auto-Stitching shots...done!".
// Tens that do not count up from 10, one after the other and below 100, are left in, for the
// comparison to show them.
inline std::string WithoutStitchProgress(std::string out) {
    static const std::string kLine = "Auto-Stitching shots...";
    const size_t line = out.find(kLine);
    if (line == std::string::npos) return out;
    const size_t from = line + kLine.size();
    size_t at = from;
    int last = 0;
    while (at + 6 <= out.size() && out[at] >= '1' && out[at] <= '9' && out.compare(at + 1, 5, "0%...") == 0) {
        const int tens = out[at] - '0';
        if (tens != last + 1) return out;
        last = tens;
        at += 6;
    }
    return out.erase(from, at - from);
}

struct Result {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct Run {
    std::vector<std::string> arguments;
    std::string program = MV_BATCH_PROGRAM;
    std::string directory;                 // the working folder; the test's own when empty
    std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing) the test's
    // The largest file the program may write, in bytes (0: no limit); a longer write fails as on
    // a full disk.
    long fileSizeLimit = 0;
    // Standard input closed rather than empty: a program that tried to ask would fail to read.
    bool closeInput = false;
    // The program held to the permissions of files and folders even when the test runs as the
    // superuser, who may otherwise write anywhere: it runs without the rights to override them.
    bool heldToPermissions = false;
    // The most address space the program may take, in bytes (0: no limit); an allocation beyond it
    // fails as on a machine without more memory.
    long addressSpaceLimit = 0;
    // Standard output into this descriptor (which the caller reads) instead of collected.
    int outputDescriptor = -1;
    // Called with the program's process id while it runs; Execute waits for its end after that.
    std::function<void(pid_t)> whileRunning;
};

// A copy of the program in a folder of its own, where it looks for its message file: a hard link
// when the folder is on the program's file system, else a copy.
inline std::string PlaceProgram(const std::string& folder) {
    const std::string target = folder + "/mvBatch";
    std::error_code error;
    std::filesystem::create_hard_link(MV_BATCH_PROGRAM, target, error);
    if (error) std::filesystem::copy_file(MV_BATCH_PROGRAM, target, error);
    return target;
}

inline Result Execute(const Run& run) {
    ScratchFolder scratch;
    const std::string outPath = scratch.File("stdout"), errPath = scratch.File("stderr");

    // The test's environment without POSIXLY_CORRECT, the configuration folder in the scratch
    // folder, then the run's own entries, each replacing one of the same name.
    std::vector<std::string> env;
    const auto add = [&env](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(entry);
    };
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("POSIXLY_CORRECT=", 0) != 0) env.push_back(*e);
    add("XDG_CONFIG_HOME=" + scratch.File("config"));
    for (const std::string& entry : run.environment) add(entry);

    std::vector<std::string> args{"mvBatch"};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    Result result;
    // Only async-signal-safe calls between fork and exec.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = run.outputDescriptor >= 0 ? run.outputDescriptor
                                                  : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (run.closeInput) close(0);
        if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
        if (run.heldToPermissions) {
            // Dropped from the bounding set, the rights are not given back by the exec.
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL && geteuid() == 0) _exit(127);
        }
        if (run.addressSpaceLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(run.addressSpaceLimit), static_cast<rlim_t>(run.addressSpaceLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        if (run.fileSizeLimit > 0) {
            // A write beyond the limit then fails with EFBIG instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        execve(run.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        if (run.whileRunning) run.whileRunning(pid);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

inline Result Execute(std::vector<std::string> arguments) {
    Run run;
    run.arguments = std::move(arguments);
    return Execute(run);
}

}  // namespace batchrun
