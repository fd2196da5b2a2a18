#include "platform/MvLargeBlock.h"

#include <sys/mman.h>

#include <cstdlib>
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
