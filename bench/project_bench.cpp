// The project model's hot paths: storing the markers of a large project (the file reader adds
// them all, then sorts once), finding markers by their four keys, and looking shots up by id.
// A std::set of key tuples, the plain ordered store, runs the same work as the measuring stick.
// BM_ProjectLoadAndSave opens and saves a project that bench/project_scale.sh makes (it names the
// file in MV_BENCH_PROJECT); the script also reports the run's peak memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferencesKernel.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdMarkerDatabase.h"

namespace {

using Keys = std::array<int32_t, 4>;

// The markers of a project of 1000 shots, 1000 each, in the order a file lists them: shot by
// shot, coarse and fine points, ids rising within a shot but shuffled between them.
std::vector<Keys> ProjectKeys(int count) {
    std::vector<Keys> keys;
    keys.reserve(size_t(count));
    std::mt19937 rng(7);
    for (int i = 0; i < count; ++i) {
        const int32_t shot = 0x01000001 + i / 1000;
        keys.push_back({(rng() & 1) ? 4 : 0, 0, shot, int32_t(rng() % (1 << 24))});
    }
    return keys;
}

void BM_MarkerAddAndSort(benchmark::State& state) {
    const std::vector<Keys> keys = ProjectKeys(int(state.range(0)));
    const CqdMarker marker(10, 20);
    for (auto _ : state) {
        CqdMarkerDatabase db;
        for (const Keys& k : keys) db.Add(marker, k.data());
        db.Sort();
        benchmark::DoNotOptimize(db.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkerAddAndSort)->Arg(1000000)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same markers into the plain ordered store (one order only, where the marker database
// keeps four).
void BM_MarkerAddAndSort_StdSet(benchmark::State& state) {
    const std::vector<Keys> keys = ProjectKeys(int(state.range(0)));
    for (auto _ : state) {
        std::set<Keys> store;
        for (const Keys& k : keys) store.insert(k);
        benchmark::DoNotOptimize(store.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkerAddAndSort_StdSet)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Locate of 100,000 stored keys in random order, among 1,000,000 markers.
void BM_MarkerLocate(benchmark::State& state) {
    const std::vector<Keys> keys = ProjectKeys(1000000);
    CqdMarkerDatabase db;
    for (const Keys& k : keys) db.Add(CqdMarker(1, 2), k.data());
    db.Sort();
    std::vector<Keys> probes;
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; ++i) probes.push_back(keys[rng() % keys.size()]);
    for (auto _ : state) {
        double sum = 0;
        for (const Keys& k : probes) sum += db.Locate(k.data())->x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(probes.size()));
}
BENCHMARK(BM_MarkerLocate)->Unit(benchmark::kMillisecond);

void BM_MarkerLocate_StdSet(benchmark::State& state) {
    const std::vector<Keys> keys = ProjectKeys(1000000);
    const std::set<Keys> store(keys.begin(), keys.end());
    std::vector<Keys> probes;
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; ++i) probes.push_back(keys[rng() % keys.size()]);
    for (auto _ : state) {
        int64_t found = 0;
        for (const Keys& k : probes) found += store.find(k) != store.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(probes.size()));
}
BENCHMARK(BM_MarkerLocate_StdSet)->Unit(benchmark::kMillisecond);

// Shot lookups by id among 10,000 shots: a different shot each time (a tree search), and the same
// shot again (the registry's one-entry cache).
void BM_FindShot(benchmark::State& state) {
    CqdDatabase db;
    std::vector<int32_t> ids;
    for (int i = 0; i < 10000; ++i) {
        auto shot = std::make_unique<CqdShot>();
        ids.push_back(db.AddShot(shot));
    }
    std::mt19937 rng(3);
    std::shuffle(ids.begin(), ids.end(), rng);
    const bool same = state.range(0) != 0;
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.FindShot(ids[next]));
        if (!same) next = next + 1 == ids.size() ? 0 : next + 1;
    }
    state.SetLabel(same ? "same shot" : "shots in turn");
}
BENCHMARK(BM_FindShot)->Arg(0)->Arg(1);

// A project opened as the batch program opens it, with its pictures looked for, and saved beside
// itself.
void BM_ProjectLoadAndSave(benchmark::State& state) {
    const char* project = std::getenv("MV_BENCH_PROJECT");
    if (!project || !*project) {
        state.SkipWithError("MV_BENCH_PROJECT names no project (bench/project_scale.sh makes one)");
        return;
    }
    CmvRegisterDefaultMessages();
    const std::string saved = std::string(project) + ".saved.qdm";
    int64_t shots = 0;
    for (auto _ : state) {
        CqdPreferencesKernel preferences;
        CmvkKernel kernel(&preferences);
        if (!kernel.Load(CqdString(project)) || !kernel.SaveAs(CqdString(saved))) {
            state.SkipWithError("the project could not be opened or saved");
            break;
        }
        shots = kernel.GetDatabase()->GetShotIterator().GetCount();
    }
    std::filesystem::remove(saved);
    state.counters["shots"] = double(shots);
}
BENCHMARK(BM_ProjectLoadAndSave)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
