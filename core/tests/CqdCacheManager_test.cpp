#include "core/CqdCacheManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/CqdSystem.h"

namespace {

// A cached object that records its own deletion, so tests see exactly what the cache evicted.
class SizedObject : public CqdCachedObject {
public:
    SizedObject(std::int64_t size, std::set<const SizedObject*>* deleted = nullptr, std::atomic<int>* live = nullptr)
        : m_size(size), m_deleted(deleted), m_live(live) {
        if (m_live) ++*m_live;
    }
    ~SizedObject() override {
        m_magic = 0;
        if (m_deleted) m_deleted->insert(this);
        if (m_live) --*m_live;
    }
    std::int64_t GetMemorySize() const override { return m_size; }
    void SetMemorySize(std::int64_t size) { m_size = size; }
    bool IsIntact() const { return m_magic == kMagic; }

private:
    static constexpr std::uint32_t kMagic = 0xC0FFEE;
    std::int64_t m_size;
    std::set<const SizedObject*>* m_deleted;
    std::atomic<int>* m_live;
    std::uint32_t m_magic = kMagic;
};

// A cache whose budget is exactly budgetBytes (100 per cent of a memory of that size).
class CacheTest : public ::testing::Test {
protected:
    void MakeCache(std::int64_t budgetBytes) { cache = std::make_unique<CqdCacheManager>(100, budgetBytes); }
    SizedObject* New(std::int64_t size) { return new SizedObject(size, &deleted); }
    bool IsDeleted(const SizedObject* object) const { return deleted.count(object) != 0; }

    std::set<const SizedObject*> deleted;  // addresses only; never dereferenced
    std::unique_ptr<CqdCacheManager> cache;
};

TEST_F(CacheTest, EvictsLeastRecentlyUsedWhenTotalPassesBudget) {
    MakeCache(100);
    SizedObject* a = New(60);
    SizedObject* b = New(30);
    SizedObject* c = New(50);
    const auto ha = cache->Register(a);
    const auto hb = cache->Register(b);
    const auto hc = cache->Register(c);
    EXPECT_TRUE(IsDeleted(a));
    EXPECT_EQ(cache->Find(ha), nullptr);
    EXPECT_EQ(cache->Find(hb), b);
    EXPECT_EQ(cache->Find(hc), c);
    EXPECT_EQ(cache->GetTotal(), 80);
}

TEST_F(CacheTest, FindMakesAnObjectMostRecentlyUsed) {
    MakeCache(100);
    SizedObject* a = New(30);
    SizedObject* b = New(30);
    SizedObject* c = New(30);
    const auto ha = cache->Register(a);
    const auto hb = cache->Register(b);
    cache->Register(c);
    ASSERT_EQ(cache->Find(ha), a);  // now b is the oldest
    cache->Register(New(30));       // 120 > 100: one eviction brings the total to 90
    EXPECT_FALSE(IsDeleted(a));
    EXPECT_TRUE(IsDeleted(b));
    EXPECT_FALSE(IsDeleted(c));
    EXPECT_EQ(cache->Find(hb), nullptr);
    EXPECT_EQ(cache->GetTotal(), 90);
}

TEST_F(CacheTest, RegisteringTheSameObjectAgainKeepsItsHandleAndTotal) {
    MakeCache(100);
    SizedObject* a = New(40);
    SizedObject* b = New(40);
    const auto ha = cache->Register(a);
    cache->Register(b);
    EXPECT_EQ(cache->Register(a), ha);
    EXPECT_EQ(cache->GetTotal(), 80);
    // The second registration made a the most recent, so b goes first.
    cache->Register(New(40));
    EXPECT_TRUE(IsDeleted(b));
    EXPECT_FALSE(IsDeleted(a));
}

TEST_F(CacheTest, LockedObjectsAreNeverEvictedRemovedOrFlushed) {
    MakeCache(100);
    SizedObject* a = New(60);
    const auto ha = cache->Register(a);
    ASSERT_TRUE(cache->Lock(a));
    ASSERT_TRUE(cache->Lock(a));  // counts nest
    cache->Register(New(60));     // evicted by the next one, a stays
    cache->Register(New(60));
    EXPECT_FALSE(IsDeleted(a));
    EXPECT_TRUE(cache->Remove(ha));
    EXPECT_TRUE(cache->Flush());
    EXPECT_EQ(cache->Find(ha), a);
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
    SizedObject* kept = New(10);
    SizedObject* dropped = New(10);
    const auto hk = cache->Register(kept);
    const auto hd = cache->Register(dropped);
    cache->Lock(kept);
    EXPECT_TRUE(cache->SetMemoryPercentage(0));
    EXPECT_EQ(cache->GetBudget(), 0);
    EXPECT_TRUE(IsDeleted(dropped));
    EXPECT_FALSE(IsDeleted(kept));
    EXPECT_TRUE(cache->SetMemoryPercentage(100));
    EXPECT_EQ(cache->GetMemoryPercentage(), 100);
    EXPECT_EQ(cache->Find(hd), nullptr);
    EXPECT_EQ(cache->Find(hk), kept);
}

TEST_F(CacheTest, OversizeObjectSurvivesItsOwnRegistrationOnly) {
    MakeCache(100);
    SizedObject* older = New(20);
    SizedObject* big = New(500);
    cache->Register(older);
    const auto hbig = cache->Register(big);
    EXPECT_EQ(cache->Find(hbig), big);
    EXPECT_TRUE(IsDeleted(older));  // evicted to make room, but no room can be made
    EXPECT_EQ(cache->GetTotal(), 500);

    SizedObject* next = New(10);
    cache->Register(next);
    EXPECT_TRUE(IsDeleted(big));
    EXPECT_FALSE(IsDeleted(next));
    EXPECT_EQ(cache->GetTotal(), 10);
}

TEST_F(CacheTest, HandlesKeepIncreasingAndAreNeverReused) {
    MakeCache(1000);
    std::vector<CqdCacheManager::Handle> handles;
    for (int i = 0; i < 5; ++i) {
        handles.push_back(cache->Register(New(1)));
        EXPECT_TRUE(cache->Remove(handles.back()));
        EXPECT_FALSE(cache->Remove(handles.back()));
    }
    cache->Flush();
    handles.push_back(cache->Register(New(1)));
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
        SizedObject* changing = New(60);
        const CqdCacheManager::Handle handle = cache->Register(changing);
        changing->SetMemorySize(row.laterSize);
        EXPECT_TRUE(cache->Remove(handle));
        EXPECT_EQ(cache->GetTotal(), 0);

        SizedObject* a = New(60);
        SizedObject* b = New(30);
        cache->Register(a);
        cache->Register(b);
        EXPECT_FALSE(IsDeleted(a));
        EXPECT_EQ(cache->GetTotal(), 90);
        cache->Flush();
        EXPECT_EQ(cache->GetTotal(), 0);
    }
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
    SizedObject* a = New(10);
    SizedObject* b = New(10);
    cache->Register(a);
    cache->Register(b);
    cache->Lock(a);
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
        std::atomic<int> lockedUses{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                std::mt19937 random(1234 + t);
                std::vector<CqdCacheManager::Handle> mine;
                for (int round = 0; round < kRounds; ++round) {
                    auto* object = new SizedObject(1 + random() % 200, nullptr, &live);
                    const auto handle = cache.Register(object);
                    mine.push_back(handle);
                    // Only a locked object may be touched: others can evict it at any moment. The pointer may
                    // even be reused by another thread's new object, hence the handle check.
                    if (cache.Lock(object)) {
                        const auto lockedHandle = cache.FindHandle(object);
                        if (lockedHandle == handle) {
                            for (int i = 0; i < 3; ++i) cache.Register(new SizedObject(50, nullptr, &live));
                            EXPECT_TRUE(object->IsIntact());
                            EXPECT_EQ(cache.Find(handle), object);
                            ++lockedUses;
                        }
                        cache.Unlock(lockedHandle);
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
        cache.Flush();
        EXPECT_EQ(cache.GetTotal(), 0);
        EXPECT_EQ(live.load(), 0);  // nothing locked is left, so a flush empties the cache
    }
    EXPECT_EQ(live.load(), 0);
}

}  // namespace
