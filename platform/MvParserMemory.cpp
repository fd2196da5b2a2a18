#include "platform/MvParserMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/MvLargeBlock.h"

namespace {

// The first word of a block's header: a size class (1 on), or one of these kinds.
constexpr std::size_t kGeneralBlock = 0;                                       // from the general allocator
constexpr std::size_t kMappedBlock = std::numeric_limits<std::size_t>::max();  // mapped; the second word is its bytes

void WriteHeader(unsigned char* block, std::size_t kind, std::size_t bytes = 0) {
    std::memcpy(block, &kind, sizeof kind);
    std::memcpy(block + sizeof kind, &bytes, sizeof bytes);
}

}  // namespace

MvParserMemory::~MvParserMemory() {
    for (void* chunk : m_chunks) std::free(chunk);
    MvUnmapBlock(m_spare, m_spareBytes);
}

void* MvParserMemory::Allocate(std::size_t size) {
    if (size > m_limit - m_held) {
        m_passedLimit = true;
        throw std::bad_alloc();
    }
    const std::size_t sizeClass = size == 0 ? 1 : (size - 1) / kGrain + 1;
    unsigned char* block;
    if (sizeClass <= kClasses) {
        if (m_free[sizeClass - 1]) {
            block = m_free[sizeClass - 1];
            std::memcpy(&m_free[sizeClass - 1], block + kHeader, sizeof block);
        } else {
            block = Carve(kHeader + sizeClass * kGrain);
            WriteHeader(block, sizeClass);
        }
    } else if (size < kMvHugePageBytes - kHeader) {
        block = static_cast<unsigned char*>(MvAllocateBlock(kHeader + size, kHeader, kMvHugePageBytes));
        if (!block) throw std::bad_alloc();
        WriteHeader(block, kGeneralBlock, size);
    } else {
        if (size > std::numeric_limits<std::size_t>::max() - kHeader - 2 * kMvHugePageBytes) throw std::bad_alloc();
        const std::size_t bytes = (kHeader + size + kMvHugePageBytes - 1) / kMvHugePageBytes * kMvHugePageBytes;
        block = MapLarge(bytes);
    }
    m_held += Charge(block);
    return block + kHeader;
}

void MvParserMemory::Release(void* p) noexcept {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    m_held -= Charge(block);
    std::size_t kind;
    std::memcpy(&kind, block, sizeof kind);
    if (kind == kGeneralBlock) {
        std::free(block);
    } else if (kind == kMappedBlock) {
        std::size_t bytes;
        std::memcpy(&bytes, block + sizeof kind, sizeof bytes);
        if (m_spare && m_spareBytes >= bytes) {
            MvUnmapBlock(block, bytes);
        } else {
            MvUnmapBlock(m_spare, m_spareBytes);
            m_spare = block;
            m_spareBytes = bytes;
        }
    } else {
        std::memcpy(block + kHeader, &m_free[kind - 1], sizeof block);
        m_free[kind - 1] = block;
    }
}

std::size_t MvParserMemory::Charge(const unsigned char* block) {
    std::size_t kind, bytes;
    std::memcpy(&kind, block, sizeof kind);
    std::memcpy(&bytes, block + sizeof kind, sizeof bytes);
    return kind == kGeneralBlock || kind == kMappedBlock ? bytes : kind * kGrain;
}

unsigned char* MvParserMemory::Carve(std::size_t bytes) {
    if (m_left < bytes) {
        // Chunks double up to a few huge pages: a small file costs one small chunk.
        const std::size_t chunkBytes =
            m_chunks.empty() ? kFirstChunkBytes : std::min(2 * m_chunkBytes, kLargestChunkBytes);
        void* chunk = MvAllocateBlock(chunkBytes, kHeader, kMvHugePageBytes);
        if (!chunk) throw std::bad_alloc();
        try {
            m_chunks.push_back(chunk);
        } catch (...) {
            std::free(chunk);
            throw;
        }
        m_chunkBytes = chunkBytes;
        m_next = static_cast<unsigned char*>(chunk);
        m_left = chunkBytes;
    }
    unsigned char* block = m_next;
    m_next += bytes;
    m_left -= bytes;
    return block;
}

unsigned char* MvParserMemory::MapLarge(std::size_t bytes) {
    unsigned char* block;
    if (m_spare && m_spareBytes >= bytes) {
        block = m_spare;
        bytes = m_spareBytes;
        m_spare = nullptr;
    } else if (m_spare) {
        // A list that grows is copied from its last block into the next: the pages of the block
        // before that, faulted in already, move to the front of the new one, and only the rest of
        // it is fresh.
        block = static_cast<unsigned char*>(MvMoveBlock(m_spare, m_spareBytes, bytes));
        if (!block) throw std::bad_alloc();
        m_spare = nullptr;
    } else {
        block = static_cast<unsigned char*>(MvMapBlock(bytes));
        if (!block) throw std::bad_alloc();
    }
    WriteHeader(block, kMappedBlock, bytes);
    return block;
}
