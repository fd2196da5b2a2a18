#include "platform/MvLargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

void* MvAllocateBlock(std::size_t bytes, std::size_t alignment, std::size_t hugeFrom) {
    const bool huge = bytes >= hugeFrom;
    if (huge) alignment = kMvHugePageBytes;
    if (bytes > std::numeric_limits<std::size_t>::max() - alignment) return nullptr;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (block && huge) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void* MvMapBlock(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - kMvHugePageBytes) return nullptr;
    // Mapped a huge page larger, then trimmed to the aligned part.
    const std::size_t reach = bytes + kMvHugePageBytes;
    void* raw = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kMvHugePageBytes - 1) & ~(kMvHugePageBytes - 1);
    const std::size_t head = aligned - start;
    if (head) munmap(raw, head);
    if (reach - head > bytes) munmap(reinterpret_cast<void*>(aligned + bytes), reach - head - bytes);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void* MvMoveBlock(void* block, std::size_t bytes, std::size_t newBytes) {
    void* moved = MvMapBlock(newBytes);
    if (!moved) return nullptr;
    // Both ends aligned to huge pages: the page tables move as they are.
    if (mremap(block, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, moved) != MAP_FAILED) return moved;
    // A failed move leaves the old block as it was, but the new one perhaps partly unmapped.
    munmap(moved, newBytes);
    moved = MvMapBlock(newBytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block, bytes);
    munmap(block, bytes);
    return moved;
}

void MvUnmapBlock(void* block, std::size_t bytes) noexcept {
    if (block) munmap(block, bytes);
}
