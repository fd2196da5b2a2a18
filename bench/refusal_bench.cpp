// How fast hostile input is refused and an interrupted load stops, and how much memory each takes:
// an XML file whose one entity of 900 KB is referenced 999 times in one attribute (about a
// gigabyte once expanded); a 20 GB sparse shot file that no loader knows, and one of 600 MB; the
// load of a project of 10,000 shots cancelled at its first question, beside the whole load.
// peak_MB is the peak resident size of a child process that does the same once, beyond the
// benchmark's own when the child was made.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/CqdProgressKernel.h"
#include "core/CqdSubscriber.h"
#include "core/CxmlDocument.h"
#include "core/CxmlParser.h"
#include "image/CqdImage.h"
#include "image/CqdLoaderRegistry.h"
#include "image/JPGLoader.h"
#include "platform/tests/MvChildMemory.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"
#include "project/CqdShot.h"

namespace {

std::string Scratch(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("refusal_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

void ReportPeak(benchmark::State& state, const std::function<int()>& work) {
    const MvChildPeak peak = MvRunInChild(work, int64_t{4} << 30);
    state.counters["peak_MB"] = double(peak.growth) / (1 << 20);
    if (peak.stopped) state.SkipWithError("grew past 4 GB");
}

void BM_RefuseAmplifiedEntity(benchmark::State& state) {
    const std::string path = Scratch("amplified.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<!DOCTYPE A [<!ENTITY big \"" << std::string(900 * 1024, 'x') << "\">]><A v=\"";
        for (int i = 0; i < 999; ++i) out << "&big;";
        out << "\"/>";
    }
    const auto refuse = [&] {
        CxmlDocument document;
        CxmlParser parser;
        return parser.Parse(path, document) ? 1 : 0;
    };
    for (auto _ : state)
        if (refuse() != 0) state.SkipWithError("the file was read");
    ReportPeak(state, refuse);
    std::filesystem::remove(path);
}
BENCHMARK(BM_RefuseAmplifiedEntity)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefuseUnknownShotFile(benchmark::State& state) {
    const std::string path = Scratch("shot.dat");
    std::ofstream(path, std::ios::binary) << "no picture\n";
    std::filesystem::resize_file(path, uintmax_t(state.range(0)) << 20);
    const auto refuse = [&] { return CqdLoaderRegistry::Instance().Load(path) ? 1 : 0; };
    for (auto _ : state)
        if (refuse() != 0) state.SkipWithError("the file was loaded");
    ReportPeak(state, refuse);
    std::filesystem::remove(path);
}
BENCHMARK(BM_RefuseUnknownShotFile)->Arg(600)->Arg(20 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cancels from the given question on, as an interrupted batch run does (0: never).
class Canceller : public CqdSubscriber {
public:
    explicit Canceller(int from) : m_from(from) { SubscribeType(CqdProgressNotifier::kTypeId); }
    void OnNotify(CqdNotifier& n) override {
        if (m_from > 0 && ++m_questions >= m_from) static_cast<CqdProgressNotifier&>(n).SetContinue(false);
    }

private:
    int m_from;
    int m_questions = 0;
};

// A project of range(0) shots, each with a 640 x 480 JPEG picture, loaded whole (range(1) 0) or
// cancelled at the load's first question (range(1) 1): the longest an interruption waits.
void BM_LoadOfShots(benchmark::State& state) {
    const int shots = int(state.range(0));
    const std::string project = Scratch("shots.qdm"), picture = Scratch("shot.jpg");
    {
        CqdImageRGB8 image(640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) image.At(x, y) = CqdColor(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
        if (!CqdJPGSaver().Save(image, picture)) state.SkipWithError("the picture could not be saved");
        CqdDatabase database;
        for (int i = 0; i < shots; ++i) {
            auto shot = std::make_unique<CqdShot>();
            shot->SetImageSource(CqdString(picture), kPlaneSource, 0, 0, 1);
            shot->SetImageSize(640, 480);
            shot->ResetCameraFrames();
            database.AddShot(shot);
        }
        if (!database.WriteProjectFile(CqdString(project))) state.SkipWithError("the project could not be saved");
    }
    for (auto _ : state) {
        CqdKernel kernel;
        Canceller canceller(int(state.range(1)));
        benchmark::DoNotOptimize(kernel.Load(CqdString(project)));
    }
    std::filesystem::remove(project);
    std::filesystem::remove(picture);
}
BENCHMARK(BM_LoadOfShots)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
