#include "core/CqdLargeArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/MvSanitizer.h"
#ifdef MV_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// One step: append `count` values, or (count < 0) clear the list.
struct Fill {
    long long count;
};

struct Case {
    const char* name;
    std::vector<Fill> steps;
};

constexpr long long kMappedFrom = static_cast<long long>(kMvHugePageBytes / sizeof(std::uint64_t));

class LargeArrayFills : public testing::TestWithParam<Case> {};

// Checked against std::vector after every step: the same values in the same order, with every
// value written before a growth still there after it (a growth moves them, in pages or by copy).
TEST_P(LargeArrayFills, HoldWhatAVectorHolds) {
    CqdLargeArray<std::uint64_t> list;
    std::vector<std::uint64_t> model;
    std::uint64_t next = 1;
    for (std::size_t s = 0; s < GetParam().steps.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        const Fill& step = GetParam().steps[s];
        if (step.count < 0) {
            list.clear();
            model.clear();
        } else {
            for (long long i = 0; i < step.count; ++i) {
                list.push_back(next * 0x9E3779B97F4A7C15ull);
                model.push_back(next * 0x9E3779B97F4A7C15ull);
                ++next;
            }
        }
        ASSERT_EQ(list.size(), model.size());
        EXPECT_EQ(list.empty(), model.empty());
        EXPECT_GE(list.capacity(), list.size());
        ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin()));
        if (!model.empty()) {
            EXPECT_EQ(list.back(), model.back());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LargeArrayFills,
                         testing::Values(Case{"Nothing", {}}, Case{"OneValue", {{1}}},
                                         Case{"UpToTheFirstGrowths", {{16}, {1}, {15}, {1}}},
                                         Case{"IntoAMappedBlock", {{kMappedFrom - 1}, {1}, {1}}},
                                         Case{"ThroughSeveralMappedGrowths", {{5 * kMappedFrom + 3}}},
                                         Case{"ClearedAndFilledAgainBeyondItsRoom",
                                              {{kMappedFrom + 10}, {-1}, {5}, {-1}, {3 * kMappedFrom}}},
                                         Case{"ClearedWhileSmall", {{100}, {-1}, {-1}, {40}}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LargeArray, AnElementOfTheListCanBeAppendedWhileTheListGrows) {
    CqdLargeArray<std::uint32_t> list;
    list.push_back(7);
    for (int i = 0; i < 20; ++i) list.push_back(list[0]);  // value is an element, and growths move it
    ASSERT_EQ(list.size(), 21u);
    for (std::uint32_t value : list) EXPECT_EQ(value, 7u);
}

TEST(LargeArray, AMovedListTakesTheValuesAndLeavesTheOtherEmpty) {
    CqdLargeArray<std::uint64_t> list;
    for (long long i = 0; i < kMappedFrom + 1; ++i) list.push_back(static_cast<std::uint64_t>(i));
    CqdLargeArray<std::uint64_t> taken(std::move(list));
    EXPECT_TRUE(list.empty());
    CqdLargeArray<std::uint64_t> other;
    other.push_back(99);
    other = std::move(taken);
    ASSERT_EQ(other.size(), static_cast<std::size_t>(kMappedFrom + 1));
    EXPECT_EQ(other[0], 0u);
    EXPECT_EQ(other.back(), static_cast<std::uint64_t>(kMappedFrom));
    list.push_back(5);  // a list moved from is usable again
    EXPECT_EQ(list.size(), 1u);
}

// An element's children are heap objects that only its list points to: once the list lives in a
// mapped block, the leak checker must still see them as reachable, through every growth.
TEST(LargeArray, WhatAMappedListPointsToIsNotALeak) {
#ifdef MV_ADDRESS_SANITIZED
    CqdLargeArray<std::uint64_t*> list;
    const std::size_t count = 3 * kMvHugePageBytes / sizeof(std::uint64_t*);
    for (std::size_t i = 0; i < count; ++i) list.push_back(new std::uint64_t(i));
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    for (std::uint64_t* value : list) delete value;
#else
    GTEST_SKIP() << "only the leak checker's builds can tell";
#endif
}

}  // namespace
