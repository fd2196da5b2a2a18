#include "core/CqdLargeAllocator.h"

#include <sys/mman.h>

namespace {

bool IsLarge(std::size_t bytes) { return bytes >= kCqdHugePageBytes; }

}  // namespace

void* CqdAllocateLarge(std::size_t bytes) {
    if (!IsLarge(bytes)) return ::operator new(bytes);
    void* storage = ::operator new (bytes, std::align_val_t{kCqdHugePageBytes});
    madvise(storage, bytes, MADV_HUGEPAGE);
    return storage;
}

void CqdReleaseLarge(void* storage, std::size_t bytes) noexcept {
    if (!storage) return;
    if (!IsLarge(bytes))
        ::operator delete(storage);
    else
        ::operator delete (storage, std::align_val_t{kCqdHugePageBytes});
}
