// Saving and opening a large project file: 500 shots with 1,000 markers each, the size of a
// big stitched project after feature matching. The whole save (document, formatting, the file
// through its temporary) and the whole load (parse, checks, registration, the marker sort) are
// timed, each on one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/MvSaxReader.h"
#include "project/CqdDatabase.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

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

}  // namespace
