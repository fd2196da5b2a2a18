/*
 * Checks an allocator that takes blocks from a size-limited CqdMemoryPool, or from the heap when
 * the pool pointer is null. Whenever a test frees a block it passes the same pool the block came
 * from. The pool tests follow spans through allocation, freeing, merging and reuse, and compare
 * addresses and the high-water mark to see where a block was placed.
 */
#include "core/CqdMemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(MemoryPool, WithoutAPoolBlocksComeFromTheHeap) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        void* block = PoolAllocate(size, nullptr);
        // A request for 0 bytes must also give a real pointer, so null can mean failure alone.
        ASSERT_NE(block, nullptr) << size;
        std::memset(block, 0xAB, size);
        PoolFree(block, nullptr);
    }
    PoolFreeBlock(PoolAllocate(16, nullptr), nullptr);
    PoolFree(nullptr, nullptr);
}

TEST(MemoryPool, ImpossibleHeapRequestsFailCleanly) {
    // Adding even one byte to SIZE_MAX wraps round to 0, so the size arithmetic must not turn this
    // into a tiny request that succeeds.
    EXPECT_EQ(PoolAllocate(SIZE_MAX, nullptr), nullptr);
    EXPECT_EQ(PoolAllocate(SIZE_MAX / 2, nullptr), nullptr);
}

TEST(MemoryPool, BlocksAreAlignedWritableAndDisjoint) {
    CqdMemoryPool pool(1 << 20);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t size : {1, 15, 16, 17, 100, 4000, 3}) {
        auto* block = static_cast<unsigned char*>(PoolAllocate(size, &pool));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        // The fills run from 1 to 7 and are checked after all seven blocks are written, so a later
        // fill that runs into an earlier block shows up.
        std::memset(block, static_cast<int>(blocks.size() + 1), size);
        blocks.emplace_back(block, size);
    }
    // Each block still holds its own fill: no block overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t k = 0; k < blocks[i].second; ++k) ASSERT_EQ(blocks[i].first[k], i + 1) << i;
    for (auto& [block, size] : blocks) PoolFree(block, &pool);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

TEST(MemoryPool, FreedBlocksAreReusedAndMergedBeforeTheRegionGrows) {
    CqdMemoryPool pool(1 << 20);
    void* a = PoolAllocate(1000, &pool);
    void* b = PoolAllocate(1000, &pool);
    void* c = PoolAllocate(1000, &pool);
    // Taken with all three blocks live; what follows must fit into the space they used.
    const std::uint64_t highWater = pool.GetHighWater();
    PoolFree(b, &pool);
    // The new block has the address of the old b, so the PoolFree(b) below releases it.
    EXPECT_EQ(PoolAllocate(1000, &pool), b);
    PoolFree(a, &pool);
    PoolFree(b, &pool);
    PoolFree(c, &pool);
    // The three neighbours merged into one span that holds a block of nearly their joint size.
    void* big = PoolAllocate(3000, &pool);
    // 3000 bytes starting at `a` are possible below the old mark only if all three freed spans
    // became one.
    EXPECT_EQ(big, a);
    EXPECT_EQ(pool.GetHighWater(), highWater);
    PoolFreeBlock(big, &pool);
}

TEST(MemoryPool, ExhaustionGivesNullAndLeavesRoomForSmallerBlocks) {
    CqdMemoryPool pool(64 * 1024);
    void* most = PoolAllocate(48 * 1024, &pool);
    ASSERT_NE(most, nullptr);
    // 48 of 64 KiB are taken, so at most 16 are left: 32 cannot fit, while the 8 requested below
    // can.
    EXPECT_EQ(PoolAllocate(32 * 1024, &pool), nullptr);
    EXPECT_EQ(PoolAllocate(SIZE_MAX, &pool), nullptr);
    // A failed request must not use up the rest of the region.
    EXPECT_NE(PoolAllocate(8 * 1024, &pool), nullptr);
    EXPECT_LE(pool.GetHighWater(), pool.GetLimit());
}

TEST(MemoryPool, FreeIgnoresBlocksThatAreNotLive) {
    CqdMemoryPool pool(1 << 20);
    void* a = PoolAllocate(64, &pool);
    void* b = PoolAllocate(64, &pool);
    PoolFree(a, &pool);
    PoolFree(a, &pool);  // twice: must not put the span on the free lists twice
    int onStack = 0;
    PoolFree(&onStack, &pool);
    // If the double free had listed the span twice, both this request and the next would get the
    // address of `a`.
    void* c = PoolAllocate(64, &pool);
    void* d = PoolAllocate(64, &pool);
    EXPECT_EQ(c, a);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
}

}  // namespace
