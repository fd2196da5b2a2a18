// Runs the real mvBatch for a test: arguments, environment and the folder the program is started
// from are the test's; standard output, standard error and the exit status come back whole. The
// profile and preferences go to a fresh configuration folder, so no run sees another's.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project/tests/ProjectTestSupport.h"

extern char** environ;

namespace batchrun {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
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

    std::vector<std::string> env;
    std::vector<std::string> names;
    for (const std::string& entry : run.environment) names.push_back(entry.substr(0, entry.find('=') + 1));
    names.push_back("XDG_CONFIG_HOME=");
    names.push_back("POSIXLY_CORRECT=");
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& name : names) replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + scratch.File("config"));
    for (const std::string& entry : run.environment) env.push_back(entry);

    std::vector<std::string> args{"mvBatch"};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!run.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
    pid_t pid = 0;
    Result result;
    if (posix_spawn(&pid, run.program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

inline Result Execute(std::vector<std::string> arguments) {
    Run run;
    run.arguments = std::move(arguments);
    return Execute(run);
}

}  // namespace batchrun
