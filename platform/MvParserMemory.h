// The storage of one XML parser (MvSaxReader.cpp hands it to the library as its memory manager).
// The library makes a few small allocations per element and, for an element with millions of
// children, grows one list of them a quarter at a time: a new larger block, a copy, the old one
// given back. Fresh memory is costly to fault in, most of all in a virtual machine, so this storage
// serves small sizes from chunks with a free list per size, and grows a large block into the pages
// of the last one given back instead of faulting in every step anew. Whatever a parser holds goes
// back when the storage is gone. One parser, one thread.
//
//     MvParserMemory memory;
//     void* p = memory.Allocate(bytes);   // aligned to 16; throws std::bad_alloc
//     memory.Release(p);
#pragma once

#include <array>
#include <cstddef>
#include <vector>

class MvParserMemory {
public:
    MvParserMemory() = default;
    MvParserMemory(const MvParserMemory&) = delete;
    MvParserMemory& operator=(const MvParserMemory&) = delete;
    ~MvParserMemory();

    // At least `size` bytes (a first byte even for 0), aligned to 16. Throws std::bad_alloc.
    void* Allocate(std::size_t size);
    // Gives back what Allocate handed out; null is ignored.
    void Release(void* block) noexcept;

private:
    // Sizes are served in steps of kGrain up to kClasses steps; every block starts with a header
    // that keeps the alignment the library expects and says what kind of block it is.
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = 32;
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
    static constexpr std::size_t kLargestChunkBytes = std::size_t{4} << 20;

    unsigned char* Carve(std::size_t bytes);
    unsigned char* MapLarge(std::size_t bytes);

    std::array<unsigned char*, kClasses> m_free{};
    std::vector<void*> m_chunks;
    std::size_t m_chunkBytes = 0;
    unsigned char* m_next = nullptr;
    std::size_t m_left = 0;
    // The mapped block given back last (the largest, when two were), kept for the next large one.
    unsigned char* m_spare = nullptr;
    std::size_t m_spareBytes = 0;
};
