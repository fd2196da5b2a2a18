// Heap blocks that are faulted in by huge pages where the system offers them. Fresh memory is
// costly to fault in a small page at a time, most of all in a virtual machine, so photo-sized
// pixel buffers, lists of millions of records and the XML parser's storage take their large
// blocks from here. Mapped blocks are for lists that grow: a larger block takes over the pages of
// the smaller one as they are, without a copy and without faulting them in again.
#pragma once

#include <cstddef>

// The size of a huge page, to which large blocks are aligned.
inline constexpr std::size_t kMvHugePageBytes = std::size_t{2} << 20;

// A block of at least `bytes`, aligned to `alignment` (a power of two); from `hugeFrom` bytes on it is
// aligned to huge pages instead and hinted as such (only advice: the block works as well without).
// Null when there is no memory. Give it back with std::free.
void* MvAllocateBlock(std::size_t bytes, std::size_t alignment, std::size_t hugeFrom);

// A mapped block of `bytes` (a multiple of kMvHugePageBytes), aligned to huge pages and hinted as
// such; its pages are faulted in, zeroed, when first touched. Null when there is no memory. Give
// it back with MvUnmapBlock and the same size.
void* MvMapBlock(std::size_t bytes);
// A mapped block of `newBytes` (a multiple of kMvHugePageBytes, not below `bytes`) whose first
// `bytes` are the pages of `block`, which is gone then. Null when there is no memory; `block` is
// then unchanged.
void* MvMoveBlock(void* block, std::size_t bytes, std::size_t newBytes);
void MvUnmapBlock(void* block, std::size_t bytes) noexcept;
