#include "core/CqdMemoryPool.h"

#include <cstdlib>

#include "platform/CqdSystem.h"

namespace {
std::uint64_t EffectiveLimit(std::uint64_t limitBytes) {
    return limitBytes != 0 ? limitBytes : CqdMemoryPool::kDefaultLimit;
}
}  // namespace

CqdMemoryPool::CqdMemoryPool(std::uint64_t limitBytes)
    : m_limit(EffectiveLimit(limitBytes)),
      m_region(CqdReserveAddressSpace(m_limit)),
      // A pool whose reservation failed gets an empty arena, so that every allocation from it fails cleanly.
      m_arena(static_cast<std::byte*>(m_region), m_region != nullptr ? m_limit : 0),
      m_allocator(m_region != nullptr ? &m_arena : nullptr) {}

CqdMemoryPool::~CqdMemoryPool() { CqdReleaseAddressSpace(m_region, m_limit); }

void* CqdMemoryPool::Allocate(std::size_t size) {
    std::lock_guard lock(m_mutex);
    return m_allocator.Allocate(size);
}

void CqdMemoryPool::Free(void* block) {
    std::lock_guard lock(m_mutex);
    m_allocator.Free(block);
}

std::uint64_t CqdMemoryPool::GetHighWater() const {
    std::lock_guard lock(m_mutex);
    return m_arena.GetHighWater();
}

std::uint64_t CqdMemoryPool::GetBytesInUse() const {
    std::lock_guard lock(m_mutex);
    return m_allocator.GetBytesInUse();
}

void* PoolAllocate(std::size_t size, CqdMemoryPool* pool) {
    if (pool != nullptr) return pool->Allocate(size);
    // A block larger than all the memory the process may have can never be served; refusing it here keeps an
    // absurd size computed from a damaged file a clean failure for the caller.
    static const std::uint64_t usable = CqdGetPhysicalMemory();
    if (usable != 0 && size > usable) return nullptr;
    // malloc(0) may give null; a zero-byte request is still a success for the caller.
    return std::malloc(size != 0 ? size : 1);
}

void PoolFree(void* block, CqdMemoryPool* pool) {
    if (block == nullptr) return;
    if (pool != nullptr)
        pool->Free(block);
    else
        std::free(block);
}

void PoolFreeBlock(void* block, CqdMemoryPool* pool) { PoolFree(block, pool); }
