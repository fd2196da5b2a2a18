/*
 * Checks that PoolArena gives out consecutive pieces of a region the caller owns, throws at its
 * limit without moving its position, and takes a limit of 0 as none. PoolBlockAllocator is checked
 * with no arena to draw on.
 */
#include "platform/PoolArena.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

TEST(PoolArena, ExtendHandsOutConsecutiveBytesAndTracksTheHighWaterMark) {
    std::vector<std::byte> region(256);
    PoolArena arena(region.data(), region.size());
    EXPECT_EQ(arena.Extend(100), region.data());
    EXPECT_EQ(arena.Extend(28), region.data() + 100);
    EXPECT_EQ(arena.GetSize(), 128u);
    EXPECT_EQ(arena.GetHighWater(), 128u);
    EXPECT_EQ(arena.Extend(128), region.data() + 128);  // exactly up to the limit
    EXPECT_EQ(arena.GetSize(), 256u);
}

TEST(PoolArena, PassingTheLimitThrowsAndChangesNothing) {
    std::vector<std::byte> region(256);
    PoolArena arena(region.data(), region.size());
    arena.Extend(200);
    // 200 + 57 = 257, one past the limit; the 56 below fits exactly because the failed call used
    // nothing.
    EXPECT_THROW(arena.Extend(57), std::bad_alloc);
    EXPECT_EQ(arena.GetSize(), 200u);
    EXPECT_EQ(arena.GetHighWater(), 200u);
    EXPECT_EQ(arena.Extend(56), region.data() + 200);
}

TEST(PoolArena, NoLimitMeansNoLimit) {
    std::vector<std::byte> region(64);
    PoolArena arena(region.data(), 0);
    arena.Extend(32);
    EXPECT_EQ(arena.Extend(std::uint64_t{1} << 40), region.data() + 32);  // position only; never touched
}

TEST(PoolBlockAllocator, WithoutAnArenaEveryAllocationFails) {
    PoolBlockAllocator allocator(nullptr);
    EXPECT_EQ(allocator.Allocate(1), nullptr);
    // Null, which is what the failed Allocate gave, can be handed back.
    allocator.Free(nullptr);
}

}  // namespace
