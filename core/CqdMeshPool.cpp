/*
 * Hands out fixed-size records from blocks of 1000 and gives storage back once nothing uses it.
 * Allocate takes from the lowest block in m_withFree and asks TakeBlockStorage for a new block
 * only when that map is empty. Release finds the block by address and passes an emptied one to
 * GiveBackBlockStorage, which may release the region under it. The public calls take m_mutex; the
 * two storage helpers rely on their caller holding it, as the mutex is not recursive.
 */
#include "core/CqdMeshPool.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/CqdLargeAllocator.h"

namespace {

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

std::size_t PageBytes() {
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

// A region's bytes for at least `bytes`: whole pages, or whole huge pages from half a huge page
// on, which one fault brings in where small pages would take hundreds.
std::size_t RegionBytes(std::size_t bytes) {
    bytes = RoundUp(bytes, PageBytes());
    // With 2 MiB huge pages, 1.2 MiB becomes 2 MiB, while 48000 bytes become 49152 on 4096-byte
    // pages.
    return bytes < kCqdHugePageBytes / 2 ? bytes : RoundUp(bytes, kCqdHugePageBytes);
}

// A free record holds the address of the next free record of its block in its first bytes.
void* ReadLink(void* record) {
    void* next;
    std::memcpy(&next, record, sizeof next);
    return next;
}

void WriteLink(void* record, void* next) { std::memcpy(record, &next, sizeof next); }

}  // namespace

// Rounding the block size keeps the base of the next block in a region aligned: 9-byte records
// with 16-byte alignment give 9008 bytes a block, not 9000.
CqdMeshPoolCore::CqdMeshPoolCore(std::size_t recordSize)
    : m_recordSize(recordSize), m_blockBytes(RoundUp(recordSize * kBlockRecords, alignof(std::max_align_t))) {}

unsigned char* CqdMeshPoolCore::TakeBlockStorage() {
    if (!m_spare.empty()) {
        unsigned char* base = m_spare.back();
        m_spare.pop_back();
        // The block's region is the last one starting at or below its address. Its live count
        // rises again but cut does not, since the place was cut before.
        ++std::prev(m_regions.upper_bound(reinterpret_cast<std::uintptr_t>(base)))->second.live;
        return base;
    }
    // Room for every place cut so far to come back spare, so that giving one back never allocates.
    std::size_t places = 1;
    for (const auto& [start, region] : m_regions) places += region.cut;
    if (m_spare.capacity() < places) m_spare.reserve(2 * places);

    if (m_newest != 0) {
        Region& region = m_regions.at(m_newest);
        // Rounding can leave room for more blocks than were asked for: with 48000-byte blocks a 2
        // MiB region holds 43, as a 44th would need 2112000 of its 2097152 bytes.
        if ((region.cut + 1) * m_blockBytes <= region.bytes) {
            ++region.live;
            return reinterpret_cast<unsigned char*>(m_newest) + region.cut++ * m_blockBytes;
        }
    }
    // About as many blocks as are in use, so that regions grow geometrically with the pool.
    const std::size_t most = std::max<std::size_t>(1, kMaxRegionBytes / m_blockBytes);
    // An empty pool starts with one block; with 48-byte records the upper bound is 33554432 /
    // 48000 = 699.
    const std::size_t blocks = std::clamp<std::size_t>(m_blocks.size(), 1, most);
    const std::size_t bytes = RegionBytes(blocks * m_blockBytes);
    // The general allocator keeps what is given back for the next large allocation, as it would
    // the blocks themselves.
    auto* base = static_cast<unsigned char*>(CqdAllocateLarge(bytes));
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    try {
        m_regions.emplace(start, Region{bytes, 1, 1});
    } catch (...) {
        // Without a map entry nothing could find this region again, so it goes back before the
        // exception leaves.
        CqdReleaseLarge(base, bytes);
        throw;
    }
    m_newest = start;
    return base;
}

void CqdMeshPoolCore::GiveBackBlockStorage(unsigned char* base) {
    const auto found = std::prev(m_regions.upper_bound(reinterpret_cast<std::uintptr_t>(base)));
    Region& region = found->second;
    if (--region.live > 0) {
        MV_POOL_POISON(base, m_blockBytes);
        m_spare.push_back(base);
        return;
    }
    const std::uintptr_t start = found->first;
    const std::uintptr_t end = start + region.bytes;
    // Spare places inside the region must go too, or a later TakeBlockStorage would hand out
    // released memory.
    std::erase_if(m_spare, [start, end](unsigned char* spare) {
        const auto at = reinterpret_cast<std::uintptr_t>(spare);
        return at >= start && at < end;
    });
    // Poison marks would otherwise outlive the region and trip the next user of the memory.
    MV_POOL_UNPOISON(reinterpret_cast<unsigned char*>(start), region.bytes);
    CqdReleaseLarge(reinterpret_cast<unsigned char*>(start), region.bytes);
    if (m_newest == start) m_newest = 0;
    m_regions.erase(found);
}

void* CqdMeshPoolCore::Allocate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_withFree.empty()) {
        unsigned char* base = TakeBlockStorage();
        const auto key = reinterpret_cast<std::uintptr_t>(base + (kBlockRecords - 1) * m_recordSize);
        try {
            auto made = m_blocks.emplace(key, Block{base, nullptr, 0, 0}).first;
            m_withFree.emplace(key, &made->second);
        } catch (...) {
            // Covers a throw from either map: erasing a key that was not inserted does nothing.
            m_blocks.erase(key);
            GiveBackBlockStorage(base);
            throw;
        }
        MV_POOL_POISON(base, m_recordSize * kBlockRecords);
    }
    const auto lowest = m_withFree.begin();
    Block& block = *lowest->second;
    void* record;
    if (block.freeHead) {
        record = block.freeHead;
        // The link lies inside the poisoned record, so this must come before ReadLink.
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
    // With 48-byte records and a base of 1000000 the key is 1047952, so each record of the block
    // finds that key. The base test then rejects an address that lies in a gap below the block.
    const auto found = m_blocks.lower_bound(address);
    if (found == m_blocks.end() || address < reinterpret_cast<std::uintptr_t>(found->second.base)) {
        ::operator delete(record);
        return;
    }
    Block& block = found->second;
    --m_inUse;
    if (--block.inUse == 0) {
        // Copied first, because erasing the map entry destroys the block.
        unsigned char* base = block.base;
        m_withFree.erase(found->first);
        m_blocks.erase(found);
        GiveBackBlockStorage(base);
        return;
    }
    // Asked before the record is linked in: no free record at this point means the block was full
    // and absent from m_withFree.
    if (!block.HasFree()) m_withFree.emplace(found->first, &block);
    // Written before poisoning, since the link occupies the record's own bytes.
    WriteLink(record, block.freeHead);
    MV_POOL_POISON(record, m_recordSize);
    block.freeHead = record;
}

std::size_t CqdMeshPoolCore::GetBlockCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

std::size_t CqdMeshPoolCore::GetRegionBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t bytes = 0;
    for (const auto& [start, region] : m_regions) bytes += region.bytes;
    return bytes;
}

std::size_t CqdMeshPoolCore::GetRecordsInUse() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse;
}

std::vector<std::size_t> CqdMeshPoolCore::GetFreeRecordsPerBlock() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::size_t> free;
    // Counts untouched records as well as released ones.
    for (const auto& [key, block] : m_blocks) free.push_back(kBlockRecords - block.inUse);
    return free;
}
