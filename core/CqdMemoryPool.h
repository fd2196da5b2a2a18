// Optional source of memory for pixel buffers and working tables that are made and dropped in large numbers.
// A pool reserves address space up to a byte limit and serves blocks from it with its own allocator; the
// blocks go back with PoolFree to the same pool. Every function accepts a null pool and then uses the heap,
// so callers pass whatever pool they were given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/PoolArena.h"

class CqdMemoryPool {
public:
    // Reserves limitBytes of address space (pages are taken only when used); 0 reserves kDefaultLimit.
    explicit CqdMemoryPool(std::uint64_t limitBytes = 0);
    ~CqdMemoryPool();  // releases the whole region; blocks still out become invalid

    CqdMemoryPool(const CqdMemoryPool&) = delete;
    CqdMemoryPool& operator=(const CqdMemoryPool&) = delete;

    static constexpr std::uint64_t kDefaultLimit = std::uint64_t{1} << 32;

    void* Allocate(std::size_t size);  // null when the pool is exhausted
    void Free(void* block);

    std::uint64_t GetLimit() const { return m_limit; }
    std::uint64_t GetHighWater() const;  // largest part of the region used so far
    std::uint64_t GetBytesInUse() const;

private:
    std::uint64_t m_limit;
    void* m_region;
    PoolArena m_arena;
    PoolBlockAllocator m_allocator;
    mutable std::mutex m_mutex;
};

// A block of at least size bytes from the pool, or from the heap when pool is null; null when neither can
// provide it, including any request larger than the process's usable memory (the caller decides how to fail).
void* PoolAllocate(std::size_t size, CqdMemoryPool* pool);
// Returns a block to the pool it came from (the heap for a null pool). Null blocks are ignored.
void PoolFree(void* block, CqdMemoryPool* pool);
// The same as PoolFree; the failure paths of allocations use this name.
void PoolFreeBlock(void* block, CqdMemoryPool* pool);
