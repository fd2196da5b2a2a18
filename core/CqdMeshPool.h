// Storage of mesh records, the half-edge mesh's (vertices, edges, half-edges, faces) and the
// parsed elements of the MESH form that come by the million: each class takes its records from
// blocks of 1000 with a free list per block, so building, reading or editing a large mesh does not
// go to the general allocator per record, and a block goes back as soon as none of its records is
// in use. The entity classes route their operator new and delete here:
//
//     static void* operator new(std::size_t) { return CqdMeshPool<CqdVertex>::Allocate(); }
//     static void operator delete(void* p) { CqdMeshPool<CqdVertex>::Release(p); }
//
// The pools are shared by the whole process and guarded by a mutex of their own. Released
// records are poisoned under AddressSanitizer, so a dangling entity pointer is still caught.
//
// Blocks are cut from regions that grow with the pool (each about as large as all blocks in use,
// up to kMaxRegionBytes); a region of a megabyte or more is whole huge pages, aligned and hinted
// as such, because a load of millions of records otherwise spends much of its time faulting in
// small pages. A block given back leaves its place to the next new block, and a region goes back
// to the general allocator with its last block, so a pool that holds no records holds no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/MvSanitizer.h"
#ifdef MV_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
#define MV_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MV_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#endif
#ifndef MV_POOL_POISON
#define MV_POOL_POISON(p, n) ((void)(p), (void)(n))
#define MV_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The untyped pool behind CqdMeshPool<T>: fixed record size, blocks of kBlockRecords records.
class CqdMeshPoolCore {
public:
    static constexpr std::size_t kBlockRecords = 1000;
    // The largest region blocks are cut from (a region holds at least one block).
    static constexpr std::size_t kMaxRegionBytes = std::size_t{32} << 20;

    explicit CqdMeshPoolCore(std::size_t recordSize);
    CqdMeshPoolCore(const CqdMeshPoolCore&) = delete;
    CqdMeshPoolCore& operator=(const CqdMeshPoolCore&) = delete;

    // Storage for one record from the lowest block that has a free one, or from a new block.
    // Throws std::bad_alloc when a new block cannot be had.
    void* Allocate();
    // Gives a record back to its block; the block is freed with its last record. A record that
    // lies in no block is freed on its own; null is ignored.
    void Release(void* record);

    // Counts for tests and diagnostics.
    std::size_t GetBlockCount() const;
    // Bytes of the regions the blocks are cut from.
    std::size_t GetRegionBytes() const;
    std::size_t GetRecordsInUse() const;
    // Per block, in the order in which blocks are taken from (lowest first), how many of its
    // records are free.
    std::vector<std::size_t> GetFreeRecordsPerBlock() const;

private:
    // A region of address space that blocks are cut from, in order, and whose places of blocks
    // given back are reused.
    struct Region {
        std::size_t bytes;
        std::size_t cut;   // blocks cut from the region so far
        std::size_t live;  // blocks that hold a place of the region now
    };

    // Storage for one block: a place given back before, else the next place of the newest region,
    // else a new region. Throws std::bad_alloc when no region can be had.
    unsigned char* TakeBlockStorage();
    // Never allocates or throws: it runs inside Release.
    void GiveBackBlockStorage(unsigned char* base);

    struct Block {
        unsigned char* base;
        // Released records, most recent first.
        void* freeHead;
        // Records from this index on were never handed out. Handing them out in order after the
        // released ones gives the order a free list threaded through the whole block would, without
        // touching the block's memory before it is used.
        std::size_t untouched;
        std::size_t inUse;

        bool HasFree() const { return freeHead || untouched < kBlockRecords; }
    };

    // Keyed by the address of the block's last record, so that the block of any address is the
    // first key not below it.
    std::map<std::uintptr_t, Block> m_blocks;
    // The blocks that have a free record, by key: the lowest is taken first, which is what a scan
    // of all blocks in address order would find, without the scan.
    std::map<std::uintptr_t, Block*> m_withFree;
    std::size_t m_recordSize;
    std::size_t m_blockBytes;
    std::size_t m_inUse = 0;
    // Keyed by the region's first address, so that the region of any block is the last key not
    // above the block's address.
    std::map<std::uintptr_t, Region> m_regions;
    // The region new places are cut from (its key); 0 when there is none.
    std::uintptr_t m_newest = 0;
    // Places of blocks given back in regions still held, reused first.
    std::vector<unsigned char*> m_spare;
    mutable std::mutex m_mutex;
};

template <class T>
class CqdMeshPool {
public:
    static void* Allocate() { return Core().Allocate(); }
    static void Release(void* record) { Core().Release(record); }
    static std::size_t GetBlockCount() { return Core().GetBlockCount(); }
    static std::size_t GetRecordsInUse() { return Core().GetRecordsInUse(); }
    static std::size_t GetRegionBytes() { return Core().GetRegionBytes(); }
    static std::vector<std::size_t> GetFreeRecordsPerBlock() { return Core().GetFreeRecordsPerBlock(); }

private:
    // Never destroyed: entities released during static destruction still find their pool.
    static CqdMeshPoolCore& Core() {
        static CqdMeshPoolCore* core = new CqdMeshPoolCore(sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T));
        return *core;
    }
};
