/*
 * Hands out fixed-size records from the lowest block with room and finds a record's block again
 * from its address alone. One map holds the blocks and a second points at those with a free
 * record, so both must change together, under the one mutex.
 */
#include "scene/CqdMeshPool.h"

#include <cstring>

namespace {

// A free record holds the address of the next free record of its block in its first bytes.
void* ReadLink(void* record) {
    // Copied bytewise, as the storage holds no pointer object; records must be at least
    // pointer-sized.
    void* next;
    std::memcpy(&next, record, sizeof next);
    return next;
}

void WriteLink(void* record, void* next) { std::memcpy(record, &next, sizeof next); }

}  // namespace

CqdMeshPoolCore::CqdMeshPoolCore(std::size_t recordSize) : m_recordSize(recordSize) {}

void* CqdMeshPoolCore::Allocate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_withFree.empty()) {
        auto* base = static_cast<unsigned char*>(::operator new(m_recordSize* kBlockRecords));
        const auto key = reinterpret_cast<std::uintptr_t>(base + (kBlockRecords - 1) * m_recordSize);
        // Either insertion may throw; the handler then removes the block from the map, a no-op if
        // it never got in, and frees its memory.
        try {
            auto made = m_blocks.emplace(key, Block{base, nullptr, 0, 0}).first;
            m_withFree.emplace(key, &made->second);
        } catch (...) {
            m_blocks.erase(key);
            ::operator delete(base);
            throw;
        }
        MV_POOL_POISON(base, m_recordSize * kBlockRecords);
    }
    const auto lowest = m_withFree.begin();
    Block& block = *lowest->second;
    void* record;
    if (block.freeHead) {
        record = block.freeHead;
        // Must precede ReadLink, because the link lies inside the poisoned record.
        MV_POOL_UNPOISON(record, m_recordSize);
        block.freeHead = ReadLink(record);
    } else {
        record = block.base + block.untouched++ * m_recordSize;
        MV_POOL_UNPOISON(record, m_recordSize);
    }
    ++block.inUse;
    ++m_inUse;
    if (!block.HasFree()) m_withFree.erase(lowest);
    return record;
}

void CqdMeshPoolCore::Release(void* record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    // With 16-byte records and a base of 1000 the key is 1000 + 999 * 16 = 16984, so address 1016
    // finds this block, while 900 finds it too but fails the base test.
    const auto found = m_blocks.lower_bound(address);
    if (found == m_blocks.end() || address < reinterpret_cast<std::uintptr_t>(found->second.base)) {
        ::operator delete(record);
        return;
    }
    Block& block = found->second;
    --m_inUse;
    if (--block.inUse == 0) {
        MV_POOL_UNPOISON(block.base, m_recordSize * kBlockRecords);
        ::operator delete(block.base);
        m_withFree.erase(found->first);
        m_blocks.erase(found);
        return;
    }
    // Asked before the record is linked in: no free record at this point means the block was full
    // and absent from m_withFree.
    if (!block.HasFree()) m_withFree.emplace(found->first, &block);
    WriteLink(record, block.freeHead);
    MV_POOL_POISON(record, m_recordSize);
    block.freeHead = record;
}

std::size_t CqdMeshPoolCore::GetBlockCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

std::size_t CqdMeshPoolCore::GetRecordsInUse() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse;
}

std::vector<std::size_t> CqdMeshPoolCore::GetFreeRecordsPerBlock() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::size_t> free;
    for (const auto& [key, block] : m_blocks) free.push_back(kBlockRecords - block.inUse);
    return free;
}
