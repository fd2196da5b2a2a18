/*
 * Keeps cached objects within a byte budget by evicting from the old end of a recency list. One
 * mutex guards the map from handle to entry, the map from pointer to handle, the recency list and
 * the running total, which change together in RegisterLocked and ForgetLocked. Evicted objects
 * move into a list owned by the public method, which destroys them after unlocking. Pins rest on
 * the same lock counts as Lock and Unlock.
 */
#include "core/CqdCacheManager.h"

#include <algorithm>
#include <limits>

#include "platform/CqdSystem.h"

CqdCacheManager::CqdCacheManager(int percentage)
    : CqdCacheManager(percentage, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                      CqdGetPhysicalMemory(), std::numeric_limits<std::int64_t>::max()))) {}

CqdCacheManager::CqdCacheManager(int percentage, std::int64_t physicalMemoryBytes)
    : m_physicalMemory(std::max<std::int64_t>(physicalMemoryBytes, 0)) {
    // Needs no mutex here: no other thread can reach the object during construction.
    SetBudgetLocked(percentage);
}

CqdCacheManager::~CqdCacheManager() = default;

CqdCacheManager& CqdCacheManager::GetInstance() {
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static CqdCacheManager instance(40);
    return instance;
}

void CqdCacheManager::SetBudgetLocked(int percentage) {
    m_percentage = percentage;
    // Exact integer arithmetic: 40 per cent of tens of gigabytes must neither overflow nor drift.
    const __int128 budget = static_cast<__int128>(m_physicalMemory) * std::max(percentage, 0) / 100;
    // For example, 16000 bytes at 40 per cent give 6400. A negative percentage gives a budget of
    // 0, though m_percentage keeps the value passed in.
    m_budget = static_cast<std::int64_t>(std::min<__int128>(budget, std::numeric_limits<std::int64_t>::max()));
}

bool CqdCacheManager::SetMemoryPercentage(int percentage) {
    Evicted evicted;
    {
        std::lock_guard lock(m_mutex);
        SetBudgetLocked(percentage);
        TrimLocked(evicted);
    }
    return true;
}

int CqdCacheManager::GetMemoryPercentage() const {
    std::lock_guard lock(m_mutex);
    return m_percentage;
}

std::int64_t CqdCacheManager::GetBudget() const {
    std::lock_guard lock(m_mutex);
    return m_budget;
}

std::int64_t CqdCacheManager::GetTotal() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

CqdCacheManager::Handle CqdCacheManager::Register(CqdCachedObject* object) {
    Evicted evicted;  // deleted after the mutex is released, so destructors may call back in
    std::unique_lock lock(m_mutex);
    return RegisterLocked(object, 0, lock, evicted);
}

// The unnamed lock parameter only shows that the caller holds the mutex. extraLocks is 0 from
// Register and 1 from RegisterPinned, so finding or adding the object and locking it are one step
// to other threads.
CqdCacheManager::Handle CqdCacheManager::RegisterLocked(CqdCachedObject* object, int extraLocks,
                                                        std::unique_lock<std::mutex>&, Evicted& evicted) {
    if (object == nullptr) return kNoHandle;
    if (auto known = m_handles.find(object); known != m_handles.end()) {
        Entry& entry = m_objects.at(known->second);
        // Splicing relinks the node without invalidating iterators, so entry.recency stays
        // correct.
        m_recency.splice(m_recency.begin(), m_recency, entry.recency);
        entry.lockCount += extraLocks;
        return known->second;
    }
    if (m_nextHandle == std::numeric_limits<Handle>::max()) return kNoHandle;  // handles are never reused

    const Handle handle = m_nextHandle++;
    m_recency.push_front(handle);
    Entry& entry = m_objects[handle];
    entry.object.reset(object);
    // Runs with the mutex held, and the mutex is not recursive: GetMemorySize must not call back
    // into this manager.
    entry.size = object->GetMemorySize();
    m_total += entry.size;
    entry.recency = m_recency.begin();
    m_handles.emplace(object, handle);

    // Locked while trimming, so that an object larger than the whole budget survives its own registration.
    ++entry.lockCount;
    TrimLocked(evicted);
    // Takes the temporary lock off again: the count goes 0, 1, 0 for Register and 0, 1, 1 for
    // RegisterPinned.
    entry.lockCount += extraLocks - 1;
    return handle;
}

CqdCachePin<CqdCachedObject> CqdCacheManager::RegisterPinned(CqdCachedObject* object) {
    Evicted evicted;
    std::unique_lock lock(m_mutex);
    const Handle handle = RegisterLocked(object, 1, lock, evicted);
    if (handle == kNoHandle) return {};
    return CqdCachePin<CqdCachedObject>(this, handle, object);
}

CqdCachePin<CqdCachedObject> CqdCacheManager::Pin(Handle handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) return {};
    m_recency.splice(m_recency.begin(), m_recency, it->second.recency);
    ++it->second.lockCount;
    // The pin adopts the count just added; its constructor does not lock, but its release unlocks
    // once.
    return CqdCachePin<CqdCachedObject>(this, handle, it->second.object.get());
}

CqdCachedObject* CqdCacheManager::Find(Handle handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) return nullptr;
    m_recency.splice(m_recency.begin(), m_recency, it->second.recency);
    return it->second.object.get();
}

CqdCacheManager::Handle CqdCacheManager::FindHandle(const CqdCachedObject* object) const {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(object);
    return it == m_handles.end() ? kNoHandle : it->second;
}

// The order matters: the pointer key is erased before the move empties entry.object, and the map
// node goes last because entry refers into it.
void CqdCacheManager::ForgetLocked(std::map<Handle, Entry>::iterator it, Evicted& evicted) {
    Entry& entry = it->second;
    m_total -= entry.size;
    m_handles.erase(entry.object.get());
    m_recency.erase(entry.recency);
    evicted.push_back(std::move(entry.object));
    m_objects.erase(it);
}

bool CqdCacheManager::Remove(Handle handle) {
    // Declared before the lock so that it is destroyed after it; an object's destructor that calls
    // the manager would otherwise meet a mutex its own thread holds.
    Evicted evicted;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) return false;
    // A locked object stays, and the answer is still true: it tells that the handle was held, not
    // that the object was deleted.
    if (it->second.lockCount == 0) ForgetLocked(it, evicted);
    return true;
}

bool CqdCacheManager::Flush() {
    Evicted evicted;
    std::lock_guard lock(m_mutex);
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        // Taken first, because ForgetLocked invalidates the iterator to the erased entry but no
        // other.
        auto next = std::next(it);
        if (it->second.lockCount == 0) ForgetLocked(it, evicted);
        it = next;
    }
    return true;
}

void CqdCacheManager::Trim() {
    Evicted evicted;
    std::lock_guard lock(m_mutex);
    TrimLocked(evicted);
}

void CqdCacheManager::TrimLocked(Evicted& evicted) {
    // A total equal to the budget starts no eviction but does not end one either. With a budget of
    // 100 and sizes 20, 40 and 60 from the oldest, dropping 20 leaves 100, so 40 goes too and 60
    // remains.
    if (m_total <= m_budget) return;
    // Oldest first; stop as soon as the total is strictly below the budget, so a cache that was over its
    // budget ends with some room unless only locked objects remain.
    for (auto pos = m_recency.end(); pos != m_recency.begin();) {
        --pos;
        auto it = m_objects.find(*pos);
        if (it->second.lockCount > 0) continue;
        ++pos;  // ForgetLocked erases the element that pos pointed before
        ForgetLocked(it, evicted);
        if (m_total < m_budget) break;
    }
}

bool CqdCacheManager::Lock(const CqdCachedObject* object) {
    std::lock_guard lock(m_mutex);
    auto known = m_handles.find(object);
    if (known == m_handles.end()) return false;
    // Locking leaves the recency order alone, unlike Pin.
    ++m_objects.at(known->second).lockCount;
    return true;
}

bool CqdCacheManager::Unlock(Handle handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) return false;
    // A surplus unlock stops at zero. Nothing is evicted here, so a cache held over its budget by
    // locks stays so until a later trim, such as the one a new registration makes.
    if (it->second.lockCount > 0) --it->second.lockCount;
    return true;
}

bool CqdCacheManager::IsLocked(Handle handle) const {
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(handle);
    return it != m_objects.end() && it->second.lockCount > 0;
}
