// The memory behind a memory pool: PoolArena hands out consecutive bytes of a reserved region up to a byte
// limit, and PoolBlockAllocator is the general-purpose allocator of one pool, taking its memory from the arena
// and recycling freed blocks. Neither locks; the owning pool serialises its callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class PoolArena {
public:
    // A bump pointer over [base, base + limit); limit 0 means the region has no set end.
    PoolArena(std::byte* base, std::uint64_t limit);

    // The current position, which then advances by n bytes. Throws std::bad_alloc when the used size would pass
    // the limit; the arena is then unchanged, so a smaller request can still succeed.
    std::byte* Extend(std::uint64_t n);

    std::uint64_t GetSize() const { return m_used; }  // bytes handed out so far
    std::uint64_t GetHighWater() const { return m_highWater; }
    std::uint64_t GetLimit() const { return m_limit; }
    std::byte* GetBase() const { return m_base; }

private:
    std::byte* m_base;
    std::uint64_t m_used = 0;
    std::uint64_t m_limit;
    std::uint64_t m_highWater = 0;
};

class PoolBlockAllocator {
public:
    // Without an arena every allocation fails.
    explicit PoolBlockAllocator(PoolArena* arena);

    PoolBlockAllocator(const PoolBlockAllocator&) = delete;
    PoolBlockAllocator& operator=(const PoolBlockAllocator&) = delete;

    // A block of at least size bytes, aligned to 16; null when the arena cannot provide it.
    void* Allocate(std::size_t size);
    // Returns a block of this allocator; null, and pointers it never handed out, are ignored.
    void Free(void* block);

    std::uint64_t GetBytesInUse() const { return m_inUse; }

private:
    struct Header;
    static constexpr std::size_t kAlignment = 16;

    void InsertFree(std::byte* start, std::uint64_t size);
    void EraseFree(std::map<std::byte*, std::uint64_t>::iterator it);

    PoolArena* m_arena;
    std::uint64_t m_inUse = 0;
    // Free spans by address (to merge neighbours) and by size (best fit).
    std::map<std::byte*, std::uint64_t> m_freeByAddress;
    std::multimap<std::uint64_t, std::byte*> m_freeBySize;
};
