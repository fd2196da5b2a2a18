/*
 * Checks the cgroup text parsers on fixed strings and the system queries on the machine that runs
 * the tests. The parsers take the text itself, so each case table runs the same on every host, and
 * the case name is printed when a row fails. The queries have no fixed answer; they are compared
 * with what sysconf, the scheduler and /proc report for this process.
 */
#include "platform/CqdSystem.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

TEST(CgroupLimit, ParsesLimitFiles) {
    struct Case {
        const char* name;
        const char* text;
        // nullopt stands both for "no limit" and for text that cannot be read, so a caller cannot
        // tell the two apart. The v1 "unlimited" value is 2^63 - 4096, which fits in 64 bits, so
        // the parser has to recognise it and not just rely on overflow.
        std::optional<std::uint64_t> limit;
    } cases[] = {
        {"v2 number", "8589934592\n", std::uint64_t{8589934592}},
        {"v2 unlimited", "max\n", std::nullopt},
        {"v1 unlimited", "9223372036854771712\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"garbage", "12abc", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"too large for 64 bits", "99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CqdParseCgroupMemoryLimit(c.text), c.limit) << c.name;
}

// The result is quota divided by period, rounded up: 150000 / 100000 gives 2, and 10000 / 100000
// gives 1, so a small quota never turns into zero cores.
TEST(CgroupLimit, ParsesCpuQuotas) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int> cores;
    } cases[] = {
        {"v2 two cores", "200000 100000\n", 2},
        {"v2 part of a core rounds up", "150000 100000\n", 2},
        {"v2 a tenth of a core", "10000 100000", 1},
        {"v2 unlimited", "max 100000\n", std::nullopt},
        {"v1 files joined", "400000\n 100000\n", 4},
        {"v1 unlimited", "-1\n 100000\n", std::nullopt},
        {"no period", "200000", std::nullopt},
        {"zero period", "200000 0", std::nullopt},
        {"zero quota", "0 100000", std::nullopt},
        {"garbage", "2x 100000", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CqdParseCgroupCpuLimit(c.text), c.cores) << c.name;
}

TEST(CgroupLimit, FindsTheProcessCgroupPath) {
    const char* hybrid = "9:name=systemd:/\n5:cpu,cpuacct:/\n4:memory:/jobs/42\n0::/user.slice/app.scope\n";
    struct Case {
        const char* name;
        const char* procSelfCgroup;
        const char* controller;
        std::optional<std::string> path;
    } cases[] = {
        {"unified root", "0::/\n", "", "/"},
        {"unified in a hybrid system", hybrid, "", "/user.slice/app.scope"},
        {"v1 memory controller", hybrid, "memory", "/jobs/42"},
        {"v1 controller in a list", hybrid, "cpuacct", "/"},
        {"v1 controller missing", "0::/\n", "memory", std::nullopt},
        {"unified missing", "4:memory:/x\n", "", std::nullopt},
        {"empty file", "", "", std::nullopt},
        {"malformed lines", "garbage\n0:/x\n", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CqdParseCgroupPath(c.procSelfCgroup, c.controller), c.path) << c.name;
}

TEST(SystemQueries, PhysicalMemoryIsCappedByTheMachine) {
    const std::uint64_t machine =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t usable = CqdGetPhysicalMemory();
    EXPECT_GT(usable, 0u);
    EXPECT_LE(usable, machine);
    if (auto limit = CqdGetCgroupMemoryLimit()) {
        EXPECT_LE(usable, *limit);
    }
}

// Pinned to one core, the process counts one, whatever the machine has; and back on all its cores, all of them
// that its cgroup's CPU quota lets it keep busy.
TEST(SystemQueries, UsableCoresAreTheCoresTheThreadMayRunOn) {
    // The mask is saved first because the pinning outlasts this test: without the restore below,
    // later tests in the same process would run on one core.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // EXPECT rather than ASSERT, so that a wrong count does not return before the affinity is
    // restored.
    EXPECT_EQ(CqdGetUsableCoreCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    // With 8 cores allowed and a quota worth 2, this expects 2; without a quota, value_or makes
    // both sides of the min equal.
    EXPECT_EQ(CqdGetUsableCoreCount(), std::min(CPU_COUNT(&all), CqdGetCgroupCpuLimit().value_or(CPU_COUNT(&all))));
}

TEST(SystemQueries, ExecutablePathIsThisTestProgram) {
    const std::string path = CqdGetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    // Compares the files themselves, not their spelling, so a path through a symbolic link also
    // passes.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(SystemQueries, ReservedAddressSpaceIsUsable) {
    const std::size_t size = std::size_t{1} << 30;
    auto* base = static_cast<unsigned char*>(CqdReserveAddressSpace(size));
    ASSERT_NE(base, nullptr);
    // Writing the first and the last byte shows that the range is writable up to its very end.
    base[0] = 1;
    base[size - 1] = 2;  // only the touched pages are really taken
    EXPECT_EQ(base[0] + base[size - 1], 3);
    CqdReleaseAddressSpace(base, size);
    EXPECT_EQ(CqdReserveAddressSpace(0), nullptr);
}

}  // namespace
