// Owner of decoded image frames, kept within a share of the machine's physical memory.
// Register hands an object to the cache and returns its handle; Find gives it back (or null once it has been
// evicted) and marks it most recently used. When a registration pushes the total over the budget, the least
// recently used objects that are not locked are deleted. One instance serves the process (GetInstance); every
// operation takes the manager's own mutex, so worker threads may call it. A pointer returned by Find is only
// safe to use while the object is locked or while no other thread can register objects.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/CqdCachedObject.h"

class CqdCacheManager {
public:
    using Handle = std::int32_t;
    static constexpr Handle kNoHandle = -1;

    // The budget is percentage per cent of the physical memory (capped by the cgroup limit when one is set).
    explicit CqdCacheManager(int percentage);
    // Same, against a given memory size instead of the machine's; lets a caller or a test pick the budget.
    CqdCacheManager(int percentage, std::int64_t physicalMemoryBytes);
    virtual ~CqdCacheManager();  // deletes every object still held, locked ones included

    CqdCacheManager(const CqdCacheManager&) = delete;
    CqdCacheManager& operator=(const CqdCacheManager&) = delete;

    // The process-wide cache, built on first use with 40 per cent.
    static CqdCacheManager& GetInstance();

    // Stores the percentage, recomputes the budget and evicts down to it. Always true.
    bool SetMemoryPercentage(int percentage);
    int GetMemoryPercentage() const;
    std::int64_t GetBudget() const;
    std::int64_t GetTotal() const;

    // Takes ownership of a new object and returns its handle; an object already held keeps its handle and
    // becomes most recently used. The new object is never evicted by its own registration, even when it alone
    // exceeds the budget. kNoHandle for null (and, after 2^31 registrations, when handles run out): the
    // object then stays the caller's.
    Handle Register(CqdCachedObject* object);

    // The object held under the handle, now most recently used; null when it is not held.
    CqdCachedObject* Find(Handle handle);
    // The handle of an object held, kNoHandle otherwise. Does not change the recency order.
    Handle FindHandle(const CqdCachedObject* object) const;

    // Deletes the object unless it is locked. False when the handle is not held.
    bool Remove(Handle handle);
    // Deletes every object that is not locked, whatever the budget. Always true.
    bool Flush();
    // Evicts least recently used unlocked objects until the total is below the budget.
    void Trim();

    // Locked objects are never evicted, removed or flushed. Lock counts nest. Lock takes the object (the
    // pointer is only compared, never used) and is false when it is not held; Unlock is false for a handle
    // not held and does nothing for one that is not locked.
    bool Lock(const CqdCachedObject* object);
    bool Unlock(Handle handle);
    bool IsLocked(Handle handle) const;

private:
    struct Entry {
        std::unique_ptr<CqdCachedObject> object;
        std::list<Handle>::iterator recency;
        int lockCount = 0;
        // The size added to the total, taken off again as it was: an object whose size changed meanwhile
        // (an image whose pixels were freed) must not leave the total off for good.
        std::int64_t size = 0;
    };
    using Evicted = std::vector<std::unique_ptr<CqdCachedObject>>;

    void SetBudgetLocked(int percentage);
    void TrimLocked(Evicted& evicted);
    void ForgetLocked(std::map<Handle, Entry>::iterator it, Evicted& evicted);

    mutable std::mutex m_mutex;
    std::int64_t m_physicalMemory = 0;
    int m_percentage = 0;
    std::int64_t m_budget = 0;
    std::int64_t m_total = 0;
    Handle m_nextHandle = 0;
    std::list<Handle> m_recency;  // most recently used first
    std::map<Handle, Entry> m_objects;
    std::map<const CqdCachedObject*, Handle> m_handles;
};
