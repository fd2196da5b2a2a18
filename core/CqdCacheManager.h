// Owner of decoded image frames, kept within a share of the machine's physical memory.
// Register hands an object to the cache and returns its handle; Find gives it back (or null once it has been
// evicted) and marks it most recently used. When a registration pushes the total over the budget, the least
// recently used objects that are not locked are deleted. One instance serves the process (GetInstance); every
// operation takes the manager's own mutex, so worker threads may call it. A pointer returned by Find is only
// safe to use while the object is locked or while no other thread can register objects, so callers that keep
// an object across other work hold it through a pin (Pin, RegisterPinned): locked when the pin is made, in the
// same step that finds or registers it, and unlocked when the pin goes.
//
//     CqdCachePin<CqdImage> frame(cache.Pin(handle));
//     if (frame) Use(*frame);  // no registration, on any thread, can delete it meanwhile
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/CqdCachedObject.h"

template <class T>
class CqdCachePin;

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

    // The object held under the handle, made most recently used and locked until the pin goes; an empty pin
    // when it is not held.
    CqdCachePin<CqdCachedObject> Pin(Handle handle);
    // Register, with the new object locked until the pin goes. An empty pin when Register gives kNoHandle; the
    // object then stays the caller's.
    CqdCachePin<CqdCachedObject> RegisterPinned(CqdCachedObject* object);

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

    Handle RegisterLocked(CqdCachedObject* object, int extraLocks, std::unique_lock<std::mutex>& lock,
                          Evicted& evicted);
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

// A cached object kept from eviction for as long as the pin lives (a lock of the cache manager, released by
// the destructor). Pins move but do not copy. A pin of a derived type is made from the manager's pin and is
// empty (and unlocks at once) when the object is not of that type.
template <class T = CqdCachedObject>
class CqdCachePin {
public:
    CqdCachePin() = default;
    template <class U>
    explicit CqdCachePin(CqdCachePin<U>&& other) {
        T* object = dynamic_cast<T*>(other.m_object);
        if (object) std::swap(m_cache, other.m_cache), m_handle = other.m_handle, m_object = object;
        other.Release();
    }
    CqdCachePin(CqdCachePin&& other) noexcept { Swap(other); }
    CqdCachePin& operator=(CqdCachePin&& other) noexcept {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }
    ~CqdCachePin() { Release(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    CqdCacheManager::Handle GetHandle() const { return m_object ? m_handle : CqdCacheManager::kNoHandle; }

    // Unlocks now; the pin is empty afterwards.
    void Release() {
        if (m_cache) m_cache->Unlock(m_handle);
        m_cache = nullptr;
        m_object = nullptr;
        m_handle = CqdCacheManager::kNoHandle;
    }

private:
    template <class U>
    friend class CqdCachePin;
    friend class CqdCacheManager;

    CqdCachePin(CqdCacheManager* cache, CqdCacheManager::Handle handle, T* object)
        : m_cache(cache), m_handle(handle), m_object(object) {}
    void Swap(CqdCachePin& other) noexcept {
        std::swap(m_cache, other.m_cache);
        std::swap(m_handle, other.m_handle);
        std::swap(m_object, other.m_object);
    }

    CqdCacheManager* m_cache = nullptr;  // set while the lock is held
    CqdCacheManager::Handle m_handle = CqdCacheManager::kNoHandle;
    T* m_object = nullptr;
};
