#include "core/CqdCacheManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/CqdSystem.h"

namespace {

// A cached object that records its own deletion under its number, so tests see exactly what the cache
// evicted. Numbers, not addresses: the allocator hands a freed object's address to the next new one.
class SizedObject : public CqdCachedObject {
public:
    explicit SizedObject(std::int64_t size, int id = 0, std::set<int>* deleted = nullptr,
                         std::atomic<int>* live = nullptr)
        : m_size(size), m_id(id), m_deleted(deleted), m_live(live) {
        if (m_live) ++*m_live;
    }
    ~SizedObject() override {
        m_magic = 0;
        if (m_deleted) m_deleted->insert(m_id);
        if (m_live) --*m_live;
    }
    std::int64_t GetMemorySize() const override { return m_size; }
    void SetMemorySize(std::int64_t size) { m_size = size; }
    bool IsIntact() const { return m_magic == kMagic; }

private:
    static constexpr std::uint32_t kMagic = 0xC0FFEE;
    std::int64_t m_size;
    int m_id;
    std::set<int>* m_deleted;
    std::atomic<int>* m_live;
    std::uint32_t m_magic = kMagic;
};

// A new object and the number it is known by after it is gone.
struct Tracked {
    SizedObject* object;
    int id;
};

// A cache whose budget is exactly budgetBytes (100 per cent of a memory of that size).
class CacheTest : public ::testing::Test {
protected:
    void MakeCache(std::int64_t budgetBytes) { cache = std::make_unique<CqdCacheManager>(100, budgetBytes); }
    Tracked New(std::int64_t size) {
        ++lastId;
        return {new SizedObject(size, lastId, &deleted), lastId};
    }
    bool IsDeleted(const Tracked& t) const { return deleted.count(t.id) != 0; }

    int lastId = 0;
    std::set<int> deleted;
    std::unique_ptr<CqdCacheManager> cache;
};

TEST_F(CacheTest, EvictsLeastRecentlyUsedWhenTotalPassesBudget) {
    MakeCache(100);
    const Tracked a = New(60);
    const Tracked b = New(30);
    const Tracked c = New(50);
    const auto ha = cache->Register(a.object);
    const auto hb = cache->Register(b.object);
    const auto hc = cache->Register(c.object);
    EXPECT_TRUE(IsDeleted(a));
    EXPECT_EQ(cache->Find(ha), nullptr);
    EXPECT_EQ(cache->Find(hb), b.object);
    EXPECT_EQ(cache->Find(hc), c.object);
    EXPECT_EQ(cache->GetTotal(), 80);
}

TEST_F(CacheTest, FindMakesAnObjectMostRecentlyUsed) {
    MakeCache(100);
    const Tracked a = New(30);
    const Tracked b = New(30);
    const Tracked c = New(30);
    const auto ha = cache->Register(a.object);
    const auto hb = cache->Register(b.object);
    cache->Register(c.object);
    ASSERT_EQ(cache->Find(ha), a.object);  // now b is the oldest
    cache->Register(New(30).object);       // 120 > 100: one eviction brings the total to 90
    EXPECT_FALSE(IsDeleted(a));
    EXPECT_TRUE(IsDeleted(b));
    EXPECT_FALSE(IsDeleted(c));
    EXPECT_EQ(cache->Find(hb), nullptr);
    EXPECT_EQ(cache->GetTotal(), 90);
}

TEST_F(CacheTest, RegisteringTheSameObjectAgainKeepsItsHandleAndTotal) {
    MakeCache(100);
    const Tracked a = New(40);
    const Tracked b = New(40);
    const auto ha = cache->Register(a.object);
    cache->Register(b.object);
    EXPECT_EQ(cache->Register(a.object), ha);
    EXPECT_EQ(cache->GetTotal(), 80);
    // The second registration made a the most recent, so b goes first.
    cache->Register(New(40).object);
    EXPECT_TRUE(IsDeleted(b));
    EXPECT_FALSE(IsDeleted(a));
}

TEST_F(CacheTest, LockedObjectsAreNeverEvictedRemovedOrFlushed) {
    MakeCache(100);
    const Tracked a = New(60);
    const auto ha = cache->Register(a.object);
    ASSERT_TRUE(cache->Lock(a.object));
    ASSERT_TRUE(cache->Lock(a.object));  // counts nest
    cache->Register(New(60).object);     // evicted by the next one, a stays
    cache->Register(New(60).object);
    EXPECT_FALSE(IsDeleted(a));
    EXPECT_TRUE(cache->Remove(ha));
    EXPECT_TRUE(cache->Flush());
    EXPECT_EQ(cache->Find(ha), a.object);
    EXPECT_EQ(cache->GetTotal(), 60);

    EXPECT_TRUE(cache->Unlock(ha));
    EXPECT_TRUE(cache->IsLocked(ha));
    EXPECT_TRUE(cache->Unlock(ha));
    EXPECT_FALSE(cache->IsLocked(ha));
    EXPECT_TRUE(cache->Unlock(ha));  // held but not locked: nothing to undo
    EXPECT_TRUE(cache->Remove(ha));
    EXPECT_TRUE(IsDeleted(a));
    EXPECT_EQ(cache->GetTotal(), 0);
}

TEST_F(CacheTest, ZeroPercentFlushesUnlockedObjectsAndRestoringBringsNothingBack) {
    MakeCache(1000);
    const Tracked kept = New(10);
    const Tracked dropped = New(10);
    const auto hk = cache->Register(kept.object);
    const auto hd = cache->Register(dropped.object);
    cache->Lock(kept.object);
    EXPECT_TRUE(cache->SetMemoryPercentage(0));
    EXPECT_EQ(cache->GetBudget(), 0);
    EXPECT_TRUE(IsDeleted(dropped));
    EXPECT_FALSE(IsDeleted(kept));
    EXPECT_TRUE(cache->SetMemoryPercentage(100));
    EXPECT_EQ(cache->GetMemoryPercentage(), 100);
    EXPECT_EQ(cache->Find(hd), nullptr);
    EXPECT_EQ(cache->Find(hk), kept.object);
}

TEST_F(CacheTest, OversizeObjectSurvivesItsOwnRegistrationOnly) {
    MakeCache(100);
    const Tracked older = New(20);
    const Tracked big = New(500);
    cache->Register(older.object);
    const auto hbig = cache->Register(big.object);
    EXPECT_EQ(cache->Find(hbig), big.object);
    EXPECT_TRUE(IsDeleted(older));  // evicted to make room, but no room can be made
    EXPECT_EQ(cache->GetTotal(), 500);

    const Tracked next = New(10);
    cache->Register(next.object);
    EXPECT_TRUE(IsDeleted(big));
    EXPECT_FALSE(IsDeleted(next));
    EXPECT_EQ(cache->GetTotal(), 10);
}

TEST_F(CacheTest, HandlesKeepIncreasingAndAreNeverReused) {
    MakeCache(1000);
    std::vector<CqdCacheManager::Handle> handles;
    for (int i = 0; i < 5; ++i) {
        handles.push_back(cache->Register(New(1).object));
        EXPECT_TRUE(cache->Remove(handles.back()));
        EXPECT_FALSE(cache->Remove(handles.back()));
    }
    cache->Flush();
    handles.push_back(cache->Register(New(1).object));
    for (std::size_t i = 1; i < handles.size(); ++i) EXPECT_GT(handles[i], handles[i - 1]);
    for (std::size_t i = 0; i + 1 < handles.size(); ++i) EXPECT_EQ(cache->Find(handles[i]), nullptr);
}

// An image whose pixels are freed or reallocated while cached changes its size; the total must still come
// back to what the remaining objects were registered with, or the cache would evict everything from then on.
TEST_F(CacheTest, TheTotalLosesWhatAnObjectAddedEvenIfItsSizeChanged) {
    MakeCache(100);
    const struct {
        const char* name;
        std::int64_t laterSize;
    } rows[] = {{"shrunk", 0}, {"grown", 90}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Tracked changing = New(60);
        const CqdCacheManager::Handle handle = cache->Register(changing.object);
        changing.object->SetMemorySize(row.laterSize);
        EXPECT_TRUE(cache->Remove(handle));
        EXPECT_EQ(cache->GetTotal(), 0);

        const Tracked a = New(60);
        const Tracked b = New(30);
        cache->Register(a.object);
        cache->Register(b.object);
        EXPECT_FALSE(IsDeleted(a));
        EXPECT_EQ(cache->GetTotal(), 90);
        cache->Flush();
        EXPECT_EQ(cache->GetTotal(), 0);
    }
}

// A pin holds its object from the moment it finds or registers it until it goes, on top of any locks
// taken with Lock; what it holds is given back to eviction when it goes.
TEST_F(CacheTest, PinnedObjectsStayUntilTheirPinGoes) {
    MakeCache(100);
    const Tracked a = New(60);
    const auto ha = cache->Register(a.object);
    {
        CqdCachePin<> pin = cache->Pin(ha);
        ASSERT_TRUE(pin);
        EXPECT_EQ(pin.Get(), a.object);
        EXPECT_EQ(pin.GetHandle(), ha);
        EXPECT_TRUE(cache->IsLocked(ha));
        cache->Register(New(60).object);
        cache->Register(New(60).object);
        EXPECT_FALSE(IsDeleted(a));

        // Moving hands the lock over; it is released once.
        CqdCachePin<> moved = std::move(pin);
        EXPECT_FALSE(pin);
        EXPECT_EQ(moved.Get(), a.object);
        ASSERT_TRUE(cache->Lock(a.object));
    }
    EXPECT_TRUE(cache->IsLocked(ha));  // the caller's own lock is still there
    EXPECT_TRUE(cache->Unlock(ha));
    EXPECT_FALSE(cache->IsLocked(ha));
    cache->Register(New(60).object);
    EXPECT_TRUE(IsDeleted(a));
    EXPECT_FALSE(cache->Pin(ha));
    EXPECT_FALSE(cache->Pin(CqdCacheManager::kNoHandle));
}

TEST_F(CacheTest, RegisteringPinnedHoldsTheNewObjectAtOnce) {
    MakeCache(100);
    const Tracked big = New(500);
    CqdCachePin<SizedObject> pin(cache->RegisterPinned(big.object));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->GetMemorySize(), 500);
    // An oversize object would be the first to go at the next registration; pinned, it stays.
    cache->Register(New(10).object);
    EXPECT_FALSE(IsDeleted(big));
    const auto handle = pin.GetHandle();
    pin.Release();
    EXPECT_FALSE(pin);
    EXPECT_FALSE(cache->IsLocked(handle));
    cache->Register(New(10).object);
    EXPECT_TRUE(IsDeleted(big));

    EXPECT_FALSE(cache->RegisterPinned(nullptr));
}

// A pin of a type the object is not of is empty and holds nothing.
TEST_F(CacheTest, APinOfAnotherTypeIsEmpty) {
    struct Other : CqdCachedObject {
        std::int64_t GetMemorySize() const override { return 1; }
    };
    MakeCache(100);
    const Tracked a = New(10);
    const auto ha = cache->Register(a.object);
    CqdCachePin<Other> other(cache->Pin(ha));
    EXPECT_FALSE(other);
    EXPECT_FALSE(cache->IsLocked(ha));
    CqdCachePin<SizedObject> sized(cache->Pin(ha));
    EXPECT_EQ(sized.Get(), a.object);
    EXPECT_TRUE(cache->IsLocked(ha));
}

TEST_F(CacheTest, UnknownHandlesAndNullObjects) {
    MakeCache(100);
    EXPECT_EQ(cache->Register(nullptr), CqdCacheManager::kNoHandle);
    EXPECT_EQ(cache->Find(7), nullptr);
    EXPECT_EQ(cache->Find(CqdCacheManager::kNoHandle), nullptr);
    EXPECT_FALSE(cache->Remove(7));
    EXPECT_FALSE(cache->Unlock(7));
    SizedObject stranger(5);
    EXPECT_FALSE(cache->Lock(&stranger));
    EXPECT_EQ(cache->FindHandle(&stranger), CqdCacheManager::kNoHandle);
    EXPECT_EQ(cache->GetTotal(), 0);
}

TEST_F(CacheTest, DestructionDeletesEverythingLockedOrNot) {
    MakeCache(1000);
    const Tracked a = New(10);
    const Tracked b = New(10);
    cache->Register(a.object);
    cache->Register(b.object);
    cache->Lock(a.object);
    cache.reset();
    EXPECT_TRUE(IsDeleted(a));
    EXPECT_TRUE(IsDeleted(b));
}

TEST(CacheBudget, SizesAndBudgetsBeyondFourGigabytesAreExact) {
    const std::int64_t memory = std::int64_t{24} << 30;  // 24 GiB
    CqdCacheManager cache(40, memory);
    EXPECT_EQ(cache.GetBudget(), memory / 100 * 40 + (memory % 100) * 40 / 100);
    // Three frames of 3 GiB each fit within 9.6 GiB; a fourth forces the oldest out.
    std::vector<CqdCacheManager::Handle> handles;
    for (int i = 0; i < 4; ++i) handles.push_back(cache.Register(new SizedObject(std::int64_t{3} << 30)));
    EXPECT_EQ(cache.Find(handles[0]), nullptr);
    EXPECT_EQ(cache.GetTotal(), std::int64_t{9} << 30);
}

TEST(CacheBudget, ProcessWideInstanceUsesFortyPercentOfUsableMemory) {
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    EXPECT_EQ(&cache, &CqdCacheManager::GetInstance());
    EXPECT_EQ(cache.GetMemoryPercentage(), 40);
    const auto memory = static_cast<std::int64_t>(CqdGetPhysicalMemory());
    ASSERT_GT(memory, 0);
    EXPECT_EQ(cache.GetBudget(), static_cast<std::int64_t>(static_cast<__int128>(memory) * 40 / 100));
}

// Worker threads register, look up, lock, use and release frames while others evict them. Under the
// sanitizers a missing or partial lock shows up as a use after free or a corrupted map.
TEST(CacheThreads, ConcurrentCallersKeepTheCacheConsistent) {
    std::atomic<int> live{0};
    {
        CqdCacheManager cache(100, 4000);
        constexpr int kThreads = 8;
        constexpr int kRounds = 3000;
        std::atomic<int> lockedUses{0}, pinnedUses{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                std::mt19937 random(1234 + t);
                std::vector<CqdCacheManager::Handle> mine;
                for (int round = 0; round < kRounds; ++round) {
                    auto* object = new SizedObject(1 + random() % 200, 0, nullptr, &live);
                    const auto handle = cache.Register(object);
                    mine.push_back(handle);
                    // Only a locked object may be touched: others can evict it at any moment. The pointer may
                    // even be reused by another thread's new object, hence the handle check.
                    if (cache.Lock(object)) {
                        const auto lockedHandle = cache.FindHandle(object);
                        if (lockedHandle == handle) {
                            for (int i = 0; i < 3; ++i) cache.Register(new SizedObject(50, 0, nullptr, &live));
                            EXPECT_TRUE(object->IsIntact());
                            EXPECT_EQ(cache.Find(handle), object);
                            ++lockedUses;
                        }
                        cache.Unlock(lockedHandle);
                    }
                    // Pins find or register and lock in one step, so no other thread comes in between.
                    if (CqdCachePin<SizedObject> pinned{cache.RegisterPinned(new SizedObject(30, 0, nullptr, &live))}) {
                        mine.push_back(pinned.GetHandle());
                        CqdCachePin<SizedObject> again(cache.Pin(mine[random() % mine.size()]));
                        for (int i = 0; i < 3; ++i) cache.Register(new SizedObject(50, 0, nullptr, &live));
                        EXPECT_TRUE(pinned->IsIntact());
                        if (again) {
                            EXPECT_TRUE(again->IsIntact());
                        }
                        ++pinnedUses;
                    }
                    switch (random() % 8) {
                        case 0:
                            cache.Remove(mine[random() % mine.size()]);
                            break;
                        case 1:
                            cache.Find(mine[random() % mine.size()]);
                            break;
                        case 2:
                            if (round % 200 == 0) cache.Flush();
                            break;
                        case 3:
                            if (round % 100 == 0) cache.SetMemoryPercentage(static_cast<int>(random() % 101));
                            break;
                        default:
                            cache.Trim();
                    }
                }
            });
        }
        for (auto& worker : workers) worker.join();
        EXPECT_GT(lockedUses.load(), 0);
        EXPECT_EQ(pinnedUses.load(), kThreads * kRounds);
        cache.Flush();
        EXPECT_EQ(cache.GetTotal(), 0);
        EXPECT_EQ(live.load(), 0);  // nothing locked is left, so a flush empties the cache
    }
    EXPECT_EQ(live.load(), 0);
}

}  // namespace
