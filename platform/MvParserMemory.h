// The storage of one XML parser (MvSaxReader.cpp hands it to the library as its memory manager).
// The library makes a few small allocations per element and, for an element with millions of
// children, grows one list of them a quarter at a time: a new larger block, a copy, the old one
// given back. Fresh memory is costly to fault in, most of all in a virtual machine, so this storage
// serves small sizes from chunks with a free list per size, and grows a large block into the pages
// of the last one given back instead of faulting in every step anew. Whatever a parser holds goes
// back when the storage is gone. One parser, one thread.
//
// A limit bounds what the parser may hold at once: a document whose entity references expand one
// start tag into gigabytes is refused when its buffer would pass it, not when the machine runs out.
//
//     MvParserMemory memory;
//     memory.SetLimit(64 << 20);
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

    // At least `size` bytes (a first byte even for 0), aligned to 16. Throws std::bad_alloc, also
    // when the blocks handed out and not given back would then ask for more than the limit.
    void* Allocate(std::size_t size);
    // Gives back what Allocate handed out; null is ignored.
    void Release(void* block) noexcept;

    // The most bytes the blocks handed out and not given back may ask for together (no limit at
    // first).
    void SetLimit(std::size_t bytes) { m_limit = bytes; }
    // Whether an Allocate was refused for the limit.
    bool PassedLimit() const { return m_passedLimit; }

private:
    // Sizes are served in steps of kGrain up to kClasses steps; every block starts with a header
    // that keeps the alignment the library expects and says what kind of block it is.
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = 32;
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
    static constexpr std::size_t kLargestChunkBytes = std::size_t{4} << 20;

    // What a block handed out counts against the limit: its size class, its size or its pages.
    static std::size_t Charge(const unsigned char* block);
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
    // What the blocks handed out and not given back asked for.
    std::size_t m_held = 0;
    std::size_t m_limit = static_cast<std::size_t>(-1);
    bool m_passedLimit = false;
};
