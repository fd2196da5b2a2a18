// Saving and opening a large project file: 500 shots with 1,000 markers each, the size of a
// big stitched project after feature matching. The whole save (document, formatting, the file
// through its temporary) and the whole load (parse, checks, registration, the marker sort) are
// timed, each on one core. Projects of 1,000 to 100,000 shots show how a load and a save grow
// with the number of shots: time and the heap's peak per shot should stay the same.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "platform/MvSaxReader.h"
#include "project/CqdDatabase.h"
#include "project/CqdProjectFile.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

// The heap in use and its peak, counted through the global allocation functions, so that a row can
// report the most memory one load and save held at once whatever ran before it.
namespace {
std::atomic<int64_t> g_heapInUse{0};
std::atomic<int64_t> g_heapPeak{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    const int64_t now = g_heapInUse.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(p));
    int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Uncounted(void* p) noexcept {
    if (!p) return;
    g_heapInUse.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) {
    return Counted(std::aligned_alloc(std::size_t(a), (n + std::size_t(a) - 1) / std::size_t(a) * std::size_t(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }

namespace {

constexpr int kShots = 500;
constexpr int kMarkersPerShot = 1000;

// A folder of the run's own, removed when the program ends.
class ScratchFolder {
public:
    ScratchFolder() {
        m_path = (std::filesystem::temp_directory_path() / "mvbench-XXXXXX").string();
        if (!mkdtemp(m_path.data())) std::abort();
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ScratchPath() {
    static const ScratchFolder folder;
    return folder.File("large.qdm");
}

void Fill(CqdDatabase& db) {
    for (int s = 0; s < kShots; ++s) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetImageSize(4000, 3000);
        shot->SetSourceKind(kPlaneSource);
        shot->SetFrames(0, 0, 1);
        shot->ResetCameraFrames();
        shot->GetCamera().SetFocal(3000.0 + s, 0);
        const int32_t id = db.AddShot(shot);
        for (int m = 0; m < kMarkersPerShot; ++m) {
            const CqdMarker marker(1.25 * m, 2999.5 - 2.5 * m);
            db.AddMarker(marker, 4, 0, id);
        }
    }
    db.GetMarkerDatabase().Sort();
}

bool WriteLargeProject() {
    CqdDatabase db;
    Fill(db);
    return db.WriteProjectFile(CqdString(ScratchPath()));
}

void BM_WriteProjectFile(benchmark::State& state) {
    CqdDatabase db;
    Fill(db);
    for (auto _ : state)
        if (!db.WriteProjectFile(CqdString(ScratchPath()))) state.SkipWithError("the save failed");
    state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot);
}
BENCHMARK(BM_WriteProjectFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadProjectFile(benchmark::State& state) {
    if (!WriteLargeProject()) state.SkipWithError("the save failed");
    for (auto _ : state) {
        CqdDatabase db;
        if (!db.ReadProjectFile(CqdString(ScratchPath()))) state.SkipWithError("the load failed");
        benchmark::DoNotOptimize(db.GetMarkerDatabase().GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot);
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share of the load that is the QDML document alone (parse and element tree), for telling
// the reader's own work from the XML layer's.
void BM_ParseProjectDocument(benchmark::State& state) {
    if (!WriteLargeProject()) state.SkipWithError("the save failed");
    for (auto _ : state) {
        CqdmlDocument document;
        CqdmlParser parser;
        if (!parser.Parse(ScratchPath(), document)) state.SkipWithError("the parse failed");
    }
    state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot);
}
BENCHMARK(BM_ParseProjectDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts what the XML library reports and keeps nothing.
class CountingHandler : public MvSaxHandler {
public:
    bool StartElement(std::string_view, std::span<const MvSaxAttribute> attributes) override {
        count += attributes.size() + 1;
        return true;
    }
    void EndElement() override {}
    void Characters(std::string_view) override {}
    void Warning(std::uint64_t, const std::string&) override {}
    void Error(std::uint64_t, const std::string&) override {}
    void FatalError(std::uint64_t, const std::string&) override { failed = true; }
    void Exception(const std::string&) override { failed = true; }
    std::size_t count = 0;
    bool failed = false;
};

// The file scanned by the XML library, its texts converted for us but no element made: nearly all
// of it is the library's own work, the floor of the load that nothing on our side can lower.
void BM_ScanProjectFile(benchmark::State& state) {
    if (!WriteLargeProject()) state.SkipWithError("the save failed");
    for (auto _ : state) {
        CountingHandler handler;
        MvReadXmlFile(ScratchPath(), handler);
        if (handler.failed) state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(handler.count);
    }
    state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot);
}
BENCHMARK(BM_ScanProjectFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A project of the given number of shots as a stitching run leaves it: one camera, every shot
// with eight markers and its own rotation, all in one stitch, each linked to the next and to the
// seventh after it. The shots are all named alike, as shots added without names of their own are,
// so that the names are made unique one by one.
void FillShots(CqdDatabase& db, int shots) {
    auto device = std::make_unique<CqdCameraDevice>();
    device->SetFieldOfView(1, 60.0);
    device->SetSensorSize(4000, 3000);
    const int32_t deviceId = db.AddCameraDevice(device);
    auto stitch = std::make_unique<CqdStitch>();
    std::vector<int32_t> ids;
    for (int s = 0; s < shots; ++s) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetName(CqdString("Shot"));
        shot->SetImageSize(4000, 3000);
        shot->SetSourceKind(kPlaneSource);
        shot->SetFrames(0, 0, 1);
        shot->ResetCameraFrames();
        shot->GetCamera().SetDeviceId(deviceId);
        shot->GetCamera().SetFocal(3000.0, 0);
        const double z = 1.0 - 2.0 * (s + 0.5) / shots;
        shot->GetCamera().SetRotation(
            RotationFromProjectAngles(std::fmod(137.508 * s, 360.0) - 180.0, std::asin(z) * 180.0 / M_PI, 0.0), 0);
        CqdShot* raw = shot.get();
        const int32_t id = db.AddShot(shot);
        stitch->AddShot(raw);
        ids.push_back(id);
        for (int m = 0; m < 8; ++m) db.AddMarker(CqdMarker(100.0 + 400.0 * m, 2800.0 - 300.0 * m), 4, 0, id);
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        for (size_t j : {i + 1, i + 7})
            if (j < ids.size()) {
                stitch->SetLink(ids[i], ids[j], true);
                stitch->SetLink(ids[j], ids[i], true);
            }
    stitch->AssignStitchIndices();
    db.AddStitch(stitch);
    db.GetMarkerDatabase().Sort();
}

// One load of a saved project of range(0) shots and one save of what was loaded, as mvBatch runs
// them on a project it is given with --norender. Counters: time and peak heap per shot.
void BM_LoadAndSaveProjectOfShots(benchmark::State& state) {
    const int shots = int(state.range(0));
    static const ScratchFolder folder;
    const std::string source = folder.File("shots.qdm"), target = folder.File("saved.qdm");
    {
        CqdDatabase db;
        FillShots(db, shots);
        if (!db.WriteProjectFile(CqdString(source))) state.SkipWithError("the save failed");
    }
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = g_heapInUse.load();
        g_heapPeak.store(before);
        {
            CqdDatabase db;
            if (!db.ReadProjectFile(CqdString(source))) state.SkipWithError("the load failed");
            if (!db.WriteProjectFile(CqdString(target))) state.SkipWithError("the save failed");
        }
        peak = std::max(peak, g_heapPeak.load() - before);
    }
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    state.counters["peak_KB_per_shot"] = double(peak) / 1024.0 / shots;
    state.counters["time_per_shot"] =
        benchmark::Counter(double(shots), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * shots);
}
BENCHMARK(BM_LoadAndSaveProjectOfShots)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
