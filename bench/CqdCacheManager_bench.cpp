// Lookup and registration cost of the frame cache with many frames held.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/CqdCacheManager.h"

namespace {

class Frame : public CqdCachedObject {
public:
    explicit Frame(std::int64_t size) : m_size(size) {}
    std::int64_t GetMemorySize() const override { return m_size; }

private:
    std::int64_t m_size;
};

void BM_FindAmongHeldFrames(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    CqdCacheManager cache(100, std::int64_t{count} * 1000);
    std::vector<CqdCacheManager::Handle> handles;
    for (int i = 0; i < count; ++i) handles.push_back(cache.Register(new Frame(1000)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Find(handles[next]));
        next = (next + 7919) % handles.size();
    }
}
BENCHMARK(BM_FindAmongHeldFrames)->Arg(100)->Arg(10000);

// Every registration evicts the oldest frame: the steady state of a full cache.
void BM_RegisterWithEviction(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    CqdCacheManager cache(100, std::int64_t{count} * 1000);
    for (int i = 0; i < count; ++i) cache.Register(new Frame(1000));
    for (auto _ : state) benchmark::DoNotOptimize(cache.Register(new Frame(1000)));
}
BENCHMARK(BM_RegisterWithEviction)->Arg(100)->Arg(10000);

}  // namespace
