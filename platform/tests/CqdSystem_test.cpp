#include "platform/CqdSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(CgroupLimit, ParsesLimitFiles) {
    struct Case {
        const char* name;
        const char* text;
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

TEST(CgroupLimit, FindsTheUnifiedHierarchyPath) {
    EXPECT_EQ(CqdParseCgroupV2Path("0::/\n"), "/");
    EXPECT_EQ(CqdParseCgroupV2Path("12:memory:/docker/x\n0::/user.slice/app.scope\n"), "/user.slice/app.scope");
    EXPECT_EQ(CqdParseCgroupV2Path("4:memory:/x\n"), std::nullopt);
    EXPECT_EQ(CqdParseCgroupV2Path(""), std::nullopt);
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

TEST(SystemQueries, ExecutablePathIsThisTestProgram) {
    const std::string path = CqdGetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(SystemQueries, ReservedAddressSpaceIsUsable) {
    const std::size_t size = std::size_t{1} << 30;
    auto* base = static_cast<unsigned char*>(CqdReserveAddressSpace(size));
    ASSERT_NE(base, nullptr);
    base[0] = 1;
    base[size - 1] = 2;  // only the touched pages are really taken
    EXPECT_EQ(base[0] + base[size - 1], 3);
    CqdReleaseAddressSpace(base, size);
    EXPECT_EQ(CqdReserveAddressSpace(0), nullptr);
}

}  // namespace
