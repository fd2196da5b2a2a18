/*
 * Serves sizes below kCqdHugePageBytes from operator new and larger ones from an aligned block,
 * both reporting failure as std::bad_alloc.
 */
#include "core/CqdLargeAllocator.h"

#include <cstdlib>

namespace {

bool IsLarge(std::size_t bytes) { return bytes >= kCqdHugePageBytes; }

}  // namespace

void* CqdAllocateLarge(std::size_t bytes) {
    if (!IsLarge(bytes)) return ::operator new(bytes);
    void* storage = MvAllocateBlock(bytes, kMvHugePageBytes, kMvHugePageBytes);
    if (!storage) throw std::bad_alloc();
    return storage;
}

void CqdReleaseLarge(void* storage, std::size_t bytes) noexcept {
    if (!storage) return;
    // The size alone tells which allocator made the block, so it must equal the size requested.
    if (!IsLarge(bytes))
        ::operator delete(storage);
    else
        std::free(storage);
}
