#include "platform/MvParserMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// One step of a sequence: Allocate `size` bytes as block `id`, or (size < 0) release block `id`. A
// `from` other than -1 copies that block's bytes into the new one first and then releases it, as
// the parser's lists grow.
struct Step {
    int id;
    long long size;
    int from = -1;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// The plain model: every live block holds a pattern of its own over all its bytes; a block that
// overlapped another, or storage that handed out less than asked, shows as a changed pattern.
struct LiveBlock {
    unsigned char* bytes;
    std::size_t size;
    std::vector<unsigned char> expected;
};

void Fill(LiveBlock& block, int id, std::size_t keep) {
    for (std::size_t i = keep; i < block.size; ++i) block.expected[i] = static_cast<unsigned char>(i * 7 + id * 31 + 1);
    if (block.size > keep) std::memcpy(block.bytes + keep, block.expected.data() + keep, block.size - keep);
}

class ParserMemorySequences : public testing::TestWithParam<Sequence> {};

TEST_P(ParserMemorySequences, EveryLiveBlockKeepsItsBytes) {
    MvParserMemory memory;
    std::map<int, LiveBlock> live;
    for (std::size_t s = 0; s < GetParam().steps.size(); ++s) {
        const Step& step = GetParam().steps[s];
        SCOPED_TRACE("step " + std::to_string(s));
        if (step.size < 0) {
            ASSERT_EQ(live.count(step.id), 1u);
            memory.Release(live.at(step.id).bytes);
            live.erase(step.id);
        } else {
            ASSERT_EQ(live.count(step.id), 0u);
            LiveBlock block;
            block.size = static_cast<std::size_t>(step.size);
            block.bytes = static_cast<unsigned char*>(memory.Allocate(block.size));
            ASSERT_NE(block.bytes, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 16, 0u);
            block.expected.resize(block.size);
            std::size_t kept = 0;
            if (step.from >= 0) {
                const LiveBlock& old = live.at(step.from);
                kept = std::min(old.size, block.size);
                std::memcpy(block.bytes, old.bytes, kept);
                std::memcpy(block.expected.data(), old.expected.data(), kept);
                memory.Release(old.bytes);
                live.erase(step.from);
            }
            Fill(block, step.id, kept);
            live.emplace(step.id, std::move(block));
        }
        // Every step of the short sequences; the long ones at their end.
        if (live.size() <= 64 || s + 1 == GetParam().steps.size()) {
            for (const auto& [id, block] : live) {
                if (block.size == 0) continue;
                ASSERT_EQ(std::memcmp(block.bytes, block.expected.data(), block.size), 0) << "block " << id;
            }
        }
    }
    for (auto& [id, block] : live) memory.Release(block.bytes);
}

// A list grown a quarter at a time from `first` bytes, `times` times, as the library grows an
// element's list of children; block 0 stays live beside it throughout.
std::vector<Step> Growth(long long first, int times) {
    std::vector<Step> steps{{0, 100}, {1, first}};
    long long size = first;
    for (int i = 0; i < times; ++i) {
        size += size / 4;
        steps.push_back({i + 2, size, i + 1});
    }
    return steps;
}

const long long kHuge = 2 * kMiB;

INSTANTIATE_TEST_SUITE_P(
    , ParserMemorySequences,
    testing::Values(
        Sequence{"SmallSizesOfEveryStepAndAroundTheirEdges",
                 {{0, 0}, {1, 1}, {2, 15}, {3, 16}, {4, 17}, {5, 511}, {6, 512}, {7, 513}, {8, 4096}}},
        Sequence{"SmallBlocksGivenBackAreReusedForTheirSizeOnly",
                 {{0, 40}, {1, 40}, {2, 100}, {0, -1}, {2, -1}, {3, 40}, {4, 33}, {5, 100}, {6, 40}, {1, -1}}},
        Sequence{"ManySmallBlocksSpanSeveralChunks",
                 [] {
                     std::vector<Step> steps;
                     for (int i = 0; i < 12000; ++i) steps.push_back({i, 16 + (i % 32) * 16});
                     for (int i = 0; i < 12000; i += 3) steps.push_back({i, -1});
                     for (int i = 0; i < 12000; i += 3) steps.push_back({i, 512 - (i % 32) * 16});
                     return steps;
                 }()},
        Sequence{"BlocksJustBelowAndAtTheMappedSize",
                 {{0, kHuge - 17}, {1, kHuge - 16}, {2, kHuge - 15}, {3, kHuge}, {1, -1}, {4, kHuge - 16}}},
        Sequence{"AListGrowsAQuarterAtATime", Growth(100 * 1024, 20)},
        Sequence{"AGivenBackBlockLargerThanNeededIsReused",
                 {{0, 9 * kMiB}, {0, -1}, {1, 3 * kMiB}, {2, 3 * kMiB}, {3, 5 * kMiB, 1}, {2, -1}, {4, 1 * kMiB}}},
        Sequence{"OnlyTheLargerOfTwoGivenBackBlocksIsKept",
                 {{0, 3 * kMiB},
                  {1, 7 * kMiB},
                  {2, 5 * kMiB},
                  {1, -1},
                  {0, -1},
                  {3, 6 * kMiB},
                  {4, 8 * kMiB, 2},
                  {5, 4 * kMiB, 3},
                  {6, 6 * kMiB}}},
        Sequence{"TwoListsGrowingInTurn",
                 {{0, 3 * kMiB},
                  {1, 3 * kMiB},
                  {2, 4 * kMiB, 0},
                  {3, 4 * kMiB, 1},
                  {4, 5 * kMiB, 2},
                  {5, 5 * kMiB, 3},
                  {6, 7 * kMiB, 4},
                  {7, 7 * kMiB, 5}}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST(ParserMemory, ASizeBeyondAddressingThrowsAndLeavesTheStorageUsable) {
    MvParserMemory memory;
    EXPECT_THROW(memory.Allocate(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
    EXPECT_THROW(memory.Allocate(std::numeric_limits<std::size_t>::max() - 16), std::bad_alloc);
    void* block = memory.Allocate(3 * kMiB);
    std::memset(block, 1, 3 * kMiB);
    memory.Release(block);
    memory.Release(nullptr);
}

}  // namespace
