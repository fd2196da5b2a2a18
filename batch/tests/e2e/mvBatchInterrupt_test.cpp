// A real run of the program interrupted by a signal over the outputs of an earlier run, at three
// points of its render (while it prepares, while it renders, and while it writes) and at four
// points of a template run before its first save (the template applied, loaded, the shots
// prepared, stitched). Whatever point and signal, the earlier outputs and the project are as they
// were, byte for byte, no temporary is left, one line on standard error says what happened and
// the exit status is 1. A second signal ends the program at once, still leaving no temporary. A
// kill, which no program can answer, still leaves the earlier outputs whole, and the next run
// removes what it left.
//
// The point is chosen without any timing: the program's standard output is a pipe that the test
// has filled so far that the program's own lines up to the chosen point fit and the chosen line
// does not. The program then waits in that line's write, the test sees it waiting there, sends the
// signal and only then reads the pipe, so the program goes on from exactly that line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/tests/e2e/BatchRun.h"
#include "batch/tests/e2e/ProjectFixture.h"

namespace {

namespace fs = std::filesystem;
using batchrun::Result;

const std::string kInterrupted =
    "ERROR: Interrupted: the run stopped, and the outputs it had not finished were not written\n";

// Whether the process's main thread waits to write into a full pipe.
bool WaitsInPipeWrite(pid_t pid) {
    return ReadBytes("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") != std::string::npos;
}

// Whether the signal waits to be handled by the process.
bool SignalPending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
    }
    return false;
}

// Runs the program in `folder` with `arguments` until it waits to write the line `at`, which
// follows the output `before`; then sends it `signal` (`times` times, each once the one before
// was taken), lets it go on and collects what it printed. The status is -2 when the program never
// came to wait there (what it printed, or the error, then says why).
Result RunUntil(const std::string& folder, const std::vector<std::string>& arguments, const std::string& before,
                const std::string& at, int signal, int times = 1) {
    Result result;
    result.status = -2;
    // The pipe of one page, filled up to the room the program's lines leave; the kernel may be short
    // of memory for a moment on a busy machine, which is no failure of the program.
    int out[2] = {-1, -1};
    int filler = -1;
    for (int attempt = 0; attempt < 50 && filler < 0; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pipe2(out, O_CLOEXEC) != 0) continue;
        const int capacity = fcntl(out[1], F_SETPIPE_SZ, 4096);
        const int wanted = capacity - int(before.size()) - int(at.size() - 1);
        if (capacity > 0 && wanted >= 0 &&
            write(out[1], std::string(size_t(wanted), '#').data(), size_t(wanted)) == wanted) {
            filler = wanted;
        } else {
            result.err = std::string("the pipe could not be set up: ") + std::strerror(errno);
            close(out[0]);
            close(out[1]);
        }
    }
    if (filler < 0) return result;
    result.err.clear();
    bool waiting = false;
    std::string printed;
    batchrun::Run run;
    run.arguments = arguments;
    run.directory = folder;
    run.outputDescriptor = out[1];
    run.whileRunning = [&](pid_t pid) {
        close(out[1]);
        // The program has printed everything before the chosen line, and perhaps the line's first
        // pieces (a step's name, its progress), and waits to print the piece that ends the line: the
        // room left is one byte short of the line, and a write of a page or less into a pipe waits
        // whole until it fits. The deadline only keeps a broken run from hanging the suite; nothing
        // is timed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        siginfo_t ended{};
        while (!waiting && std::chrono::steady_clock::now() < deadline) {
            // Ended early: looked at without reaping it, which Execute does.
            if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
            int queued = 0;
            ioctl(out[0], FIONREAD, &queued);
            waiting = queued >= filler + int(before.size()) && WaitsInPipeWrite(pid);
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, waiting ? signal : SIGKILL);
        for (int again = 1; waiting && again < times; ++again) {
            // Two signals of a kind sent at once are taken as one.
            while (SignalPending(pid, signal)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(pid, signal);
        }
        char buffer[4096];
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0) printed.append(buffer, size_t(got));
            if (got < 0 && errno != EINTR) break;
        }
    };
    result = batchrun::Execute(run);
    close(out[0]);
    result.out = printed.substr(std::min(printed.size(), size_t(filler)));
    if (!waiting) result.status = -2;
    return result;
}

// Every file of the folder, hidden ones too, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
    return files;
}

// A point of the run: where the program waits to print a line. In the texts, "@" stands for the
// folder the program runs in.
struct InterruptPoint {
    const char* name;
    std::vector<std::string> arguments;
    std::string before;  // what the program prints before the point
    std::string at;      // the line it waits to print there
};

std::string InFolder(std::string text, const std::string& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

const std::string kRingStart = "\nLoading file ring.qdm...done!\n";
const std::vector<std::string> kRingFaces{"--type", "cube",       "--format", "png",      "--width",
                                          "128",    "--lettered", "--output", "out/room", "ring.qdm"};

std::string RingCubeLines() {
    std::string cube = kRingStart + "Preparing...\n";
    for (const char* side : {"Front", "Right", "Back", "Left", "Top", "Bottom"})
        cube += std::string("Rendering cube - ") + side + " side\n";
    return cube;
}

const std::vector<std::string> kRowTemplate{"--template", "row.qdt",  "--images", "row8_1.jpg", "--type",
                                            "cube",       "--format", "png",      "--width",    "128",
                                            "--lettered", "--output", "out/row",  "row.qdm"};
const std::string kApplied = "\nReplacing images in template...done!\n";
const std::string kLoaded = kApplied + "Loading file @/row.qdm...done!\n";

// One case per point, so that the runs spread over the test's parts.
const InterruptPoint kInterruptPoints[] = {
    {"TemplateApplied", kRowTemplate, "\n", "Replacing images in template...done!\n"},
    {"TemplateLoaded", kRowTemplate, kApplied, "Loading file @/row.qdm...done!\n"},
    {"TemplateShotsPrepared", kRowTemplate, kLoaded, "Preparing shots...done!\n"},
    {"TemplateShotsStitched", kRowTemplate, kLoaded + "Preparing shots...done!\n",
     "Auto-Stitching shots...10%...20%...30%...40%...50%...done!\n"},
    {"Preparing", kRingFaces, kRingStart, "Preparing...\n"},
    {"RenderingTheThirdFace", kRingFaces,
     kRingStart + "Preparing...\nRendering cube - Front side\n"
                  "Rendering cube - Right side\n",
     "Rendering cube - Back side\n"},
    {"WritingTheMovie",
     {"--type", "qt5", "--width", "128", "--output", "out/room", "ring.qdm"},
     RingCubeLines(),
     "Writing QuickTime file\n"},
};

class BatchInterruption : public ::testing::TestWithParam<InterruptPoint> {
protected:
    void SetUp() override {
        ASSERT_TRUE(batchrun::WriteRingProject(folder.Path().string(), "ring.qdm"));
        std::string why;
        ASSERT_TRUE(batchrun::WriteRowTemplate(folder.Path().string(), "row.qdt", &why)) << why;
        fs::create_directory(folder.File("out"));
    }
    // A whole run, as the earlier one whose outputs are there.
    Result Run(const std::vector<std::string>& arguments) {
        batchrun::Run run;
        run.arguments = arguments;
        run.directory = folder.Path().string();
        return batchrun::Execute(run);
    }

    ScratchFolder folder;
};

TEST_P(BatchInterruption, EarlierOutputsAndTheProjectStayAsTheyWere) {
    const std::string here = folder.Path().string();
    const InterruptPoint& point = GetParam();
    const std::string before = InFolder(point.before, here), at = InFolder(point.at, here);
    const struct {
        const char* name;
        int number;
        int times;
    } signals[] = {{"SIGINT", SIGINT, 1},
                   {"SIGTERM", SIGTERM, 1},
                   {"SIGINT twice", SIGINT, 2},
                   {"SIGTERM twice", SIGTERM, 2},
                   {"SIGKILL", SIGKILL, 1}};

    const Result earlier = Run(point.arguments);
    ASSERT_EQ(earlier.status, 0) << earlier.out << earlier.err;
    // The points are where the program prints what the test expects.
    ASSERT_EQ(earlier.out.rfind(before + at, 0), 0u) << earlier.out;
    const std::map<std::string, std::string> earlierFiles = Contents(here);
    ASSERT_GT(earlierFiles.size(), 4u);

    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        const Result run = RunUntil(here, point.arguments, before, at, signal.number, signal.times);
        std::map<std::string, std::string> after = Contents(here);
        // Whatever ends the program, the earlier files are whole.
        for (const auto& [name, bytes] : earlierFiles) {
            ASSERT_TRUE(after.count(name)) << name;
            EXPECT_EQ(after.at(name), bytes) << name;
        }
        if (signal.number == SIGKILL) {
            // Nothing runs after a kill: its temporaries may stay, until the next run in the
            // folder removes them.
            EXPECT_EQ(run.status, -1) << run.out << run.err;
            const Result next = Run(point.arguments);
            EXPECT_EQ(next.status, 0) << next.out << next.err;
            after = Contents(here);
            for (const auto& [name, bytes] : after) EXPECT_TRUE(earlierFiles.count(name)) << "left behind: " << name;
            continue;
        }
        for (const auto& [name, bytes] : after) EXPECT_TRUE(earlierFiles.count(name)) << "left behind: " << name;
        if (signal.times == 2) {
            // Ended by the signal itself, before it could say anything.
            EXPECT_EQ(run.status, -1) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(run.err, kInterrupted);
        EXPECT_EQ(run.out.rfind(before + at, 0), 0u) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, BatchInterruption, ::testing::ValuesIn(kInterruptPoints),
                         [](const ::testing::TestParamInfo<InterruptPoint>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
