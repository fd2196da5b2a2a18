// Storage of the half-edge mesh's records (vertices, edges, half-edges, faces): each class takes
// its records from blocks of 1000 with a free list per block, so building or editing a large mesh
// does not go to the general allocator per entity, and a block goes back as soon as none of its
// records is in use. The entity classes route their operator new and delete here:
//
//     static void* operator new(std::size_t) { return CqdMeshPool<CqdVertex>::Allocate(); }
//     static void operator delete(void* p) { CqdMeshPool<CqdVertex>::Release(p); }
//
// The pools are shared by the whole process and guarded by a mutex of their own. Released
// records are poisoned under AddressSanitizer, so a dangling entity pointer is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MV_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MV_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define MV_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MV_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#endif
#endif
#ifndef MV_POOL_POISON
#define MV_POOL_POISON(p, n) ((void)(p), (void)(n))
#define MV_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The untyped pool behind CqdMeshPool<T>: fixed record size, blocks of kBlockRecords records.
class CqdMeshPoolCore {
public:
    static constexpr std::size_t kBlockRecords = 1000;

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
    std::size_t GetRecordsInUse() const;
    // Per block, in the order in which blocks are taken from (lowest first), how many of its
    // records are free.
    std::vector<std::size_t> GetFreeRecordsPerBlock() const;

private:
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
    std::size_t m_inUse = 0;
    mutable std::mutex m_mutex;
};

template <class T>
class CqdMeshPool {
public:
    static void* Allocate() { return Core().Allocate(); }
    static void Release(void* record) { Core().Release(record); }
    static std::size_t GetBlockCount() { return Core().GetBlockCount(); }
    static std::size_t GetRecordsInUse() { return Core().GetRecordsInUse(); }
    static std::vector<std::size_t> GetFreeRecordsPerBlock() { return Core().GetFreeRecordsPerBlock(); }

private:
    // Never destroyed: entities released during static destruction still find their pool.
    static CqdMeshPoolCore& Core() {
        static CqdMeshPoolCore* core = new CqdMeshPoolCore(sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T));
        return *core;
    }
};
