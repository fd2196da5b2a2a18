#include "platform/CqdTemporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CqdAtomicFile.h"

namespace {

namespace fs = std::filesystem;

class TemporariesTest : public testing::Test {
protected:
    TemporariesTest() {
        folder = fs::temp_directory_path() / ("temporaries-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~TemporariesTest() override { fs::remove_all(folder); }

    std::string File(const std::string& name) const { return (folder / name).string(); }
    void Touch(const std::string& name) const { std::ofstream(File(name)) << "x"; }
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A process that has ended and been waited for: its number names no process any more (until
    // the system hands it out again, which the start-time check covers).
    static pid_t EndedProcess() {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    }
    // What a process that was killed while writing left: a temporary made by the real writer in a
    // child process that then ended without a word.
    std::string LeftByAKill(const std::string& target, const std::string& suffix) const {
        int link[2];
        EXPECT_EQ(pipe(link), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            CqdAtomicFile file(File(target), suffix);
            const std::string name = fs::path(file.TempName()).filename().string();
            (void)!write(link[1], name.data(), name.size());
            _exit(0);
        }
        close(link[1]);
        char name[512] = {};
        (void)!read(link[0], name, sizeof name - 1);
        close(link[0]);
        waitpid(pid, nullptr, 0);
        return name;
    }

    fs::path folder;
};

// The next run removes what killed runs left; it keeps the temporaries of runs that still write,
// and every file that is not one of its temporaries, hidden or not.
TEST_F(TemporariesTest, StaleTemporariesAreRemovedAndEverythingElseStays) {
    const auto named = [](const std::string& target, pid_t owner) {
        return "." + target + ".mv" + std::to_string(owner) + "-00000000000a";
    };
    // A process that runs now, started after the temporary below was last written: its number
    // was handed out again, and it is not the owner.
    const pid_t later = fork();
    if (later == 0) {
        pause();
        _exit(0);
    }
    const std::string reused = named("old.png", later);
    Touch(reused);
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, File(reused).c_str(), times, 0), 0);

    const std::string killed = LeftByAKill("pano.tif", ".tif");
    const std::vector<std::string> stale = {killed, LeftByAKill("room.mov", ".mov"), reused,
                                            named(killed, EndedProcess())};
    CqdAtomicFile live(File("ring.qdm"));
    ASSERT_TRUE(live.IsReady());
    std::vector<std::string> kept = {fs::path(live.TempName()).filename().string(),
                                     named("new.png", getpid()),
                                     named("busy.png", later),
                                     ".hidden",
                                     ".pano.tif.mv12-short",
                                     ".x.mv-000000000000",
                                     "pano.tif",
                                     "visible.mv" + std::to_string(EndedProcess()) + "-000000000000"};
    for (size_t i = 1; i < kept.size(); ++i) Touch(kept[i]);
    for (const std::string& name : stale)
        if (!fs::exists(File(name))) Touch(name);
    const std::string folderOfEnded = named("dir", EndedProcess());
    fs::create_directory(File(folderOfEnded));
    kept.push_back(folderOfEnded);

    EXPECT_EQ(CqdRemoveStaleTemporaries(folder.string()), int(stale.size()));
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(File(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(File(name))) << name;
    kill(later, SIGKILL);
    waitpid(later, nullptr, 0);
}

// What a program ended by a second signal does from its handler: every temporary that exists then
// goes, also one made beside another, and nothing else.
TEST_F(TemporariesTest, RegisteredTemporariesAreRemovedFromAHandler) {
    Touch("pano.tif");
    const pid_t pid = fork();
    if (pid == 0) {
        CqdAtomicFile image(File("pano.tif"), ".tif");
        CqdAtomicFile nested(image.TempName());
        CqdAtomicFile committed(File("pano.cam"));
        const bool done = committed.Commit();
        signal(SIGUSR1, [](int) {
            CqdRemoveRegisteredTemporaries();
            _exit(0);
        });
        raise(SIGUSR1);
        _exit(done ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(List(), (std::vector<std::string>{"pano.cam", "pano.tif"}));
}

}  // namespace
