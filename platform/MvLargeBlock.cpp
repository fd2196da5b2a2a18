#include "platform/MvLargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/MvSanitizer.h"
#ifdef MV_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

void* MvAllocateBlock(std::size_t bytes, std::size_t alignment, std::size_t hugeFrom) {
    const bool huge = bytes >= hugeFrom;
    if (huge) alignment = kMvHugePageBytes;
    if (bytes > std::numeric_limits<std::size_t>::max() - alignment) return nullptr;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (block && huge) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

namespace {

// The leak checker does not look into memory mapped by us: a mapped block that holds the only
// pointers to heap objects (an element's children, say) is one of its roots while it is mapped.
#ifdef MV_ADDRESS_SANITIZED
void Watch(void* block, std::size_t bytes) { __lsan_register_root_region(block, bytes); }
void Unwatch(void* block, std::size_t bytes) { __lsan_unregister_root_region(block, bytes); }
#else
void Watch(void*, std::size_t) {}
void Unwatch(void*, std::size_t) {}
#endif

void* MapAligned(std::size_t bytes) {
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

}  // namespace

void* MvMapBlock(std::size_t bytes) {
    void* block = MapAligned(bytes);
    if (block) Watch(block, bytes);
    return block;
}

void* MvMoveBlock(void* block, std::size_t bytes, std::size_t newBytes) {
    void* moved = MapAligned(newBytes);
    if (!moved) return nullptr;
    // Both ends aligned to huge pages: the page tables move as they are.
    if (mremap(block, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, moved) == MAP_FAILED) {
        // A failed move leaves the old block as it was, but the new one perhaps partly unmapped.
        munmap(moved, newBytes);
        moved = MapAligned(newBytes);
        if (!moved) return nullptr;
        std::memcpy(moved, block, bytes);
        munmap(block, bytes);
    }
    Watch(moved, newBytes);
    Unwatch(block, bytes);
    return moved;
}

void MvUnmapBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    Unwatch(block, bytes);
    munmap(block, bytes);
}
