// Storage for large tables (lists of millions of records, pools' regions) that is faulted in by
// huge pages where the system offers them. Fresh memory is costly to fault in a small page at a
// time, most of all in a virtual machine, and a load of a large mesh otherwise spends much of its
// time doing so. Below a couple of megabytes nothing changes: the storage is the general
// allocator's as usual.
//
//     std::vector<CqdEdge*, CqdLargeAllocator<CqdEdge*>> edges;
#pragma once

#include <cstddef>
#include <new>

#include "platform/MvLargeBlock.h"

// Storage of `bytes`; a large size is aligned to huge pages and hinted as such (only advice: the
// storage works as well without). Throws std::bad_alloc. Give it back with CqdReleaseLarge and
// the same size.
void* CqdAllocateLarge(std::size_t bytes);
void CqdReleaseLarge(void* storage, std::size_t bytes) noexcept;
// The size at which storage is aligned to huge pages and hinted.
inline constexpr std::size_t kCqdHugePageBytes = kMvHugePageBytes;

template <class T>
class CqdLargeAllocator {
public:
    using value_type = T;

    CqdLargeAllocator() = default;
    template <class U>
    CqdLargeAllocator(const CqdLargeAllocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(CqdAllocateLarge(count * sizeof(T)));
    }
    void deallocate(T* storage, std::size_t count) noexcept { CqdReleaseLarge(storage, count * sizeof(T)); }

    template <class U>
    bool operator==(const CqdLargeAllocator<U>&) const {
        return true;
    }
};
