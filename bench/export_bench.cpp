// A full export of a spherical panorama through the mosaic kernel's export driver: twelve
// 12-megapixel shots (4000 x 3000) around the horizon in one stitch of a project, rendered into an
// 8000 x 4000 sphere and written as JPEG with the saved-file options' defaults (quality 85), as
// PrepareExport and RenderAndExport run it for the programs. The time is split into the
// preparation, the render (up to the render's last progress check) and the write that follows.
// Memory: the process's peak beside what the shots and the one output buffer need (the goal is a
// peak under the shots plus twice the output buffer). Files go to MV_BENCH_DIR (default /dev/shm).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RenderBenchScene.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdSubscriber.h"
#include "kernels/CmosKernel.h"
#include "output/CmosOutputSettings.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"

namespace {

constexpr int kShots = 12, kShotW = 4000, kShotH = 3000, kOutW = 8000;
using Clock = std::chrono::steady_clock;

std::string Dir() {
    const char* dir = std::getenv("MV_BENCH_DIR");
    return dir && *dir ? dir : "/dev/shm";
}

// The mosaic kernel as the composite would complete it: shot images from the scene, progress
// checks timed.
class BenchKernel : public CmosKernel {
public:
    explicit BenchKernel(RenderBenchScene& scene) : m_scene(scene) {}
    bool CheckContinue() override {
        lastCheck = Clock::now();
        return true;
    }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
    CqdImage* LockShotImage(int32_t id, int32_t) override {
        const int32_t index = id - MakeElementId(kShotElement, 1);
        return index >= 0 && index < kShots ? m_scene.computation.images[size_t(index)].get() : nullptr;
    }
    void ReleaseShotImage(CqdImage*) override {}

    Clock::time_point lastCheck;

private:
    RenderBenchScene& m_scene;
};

// Answers as the batch program does: every overwrite allowed; keeps the message an export shows
// when it ends without its file.
class Messages : public CqdSubscriber {
public:
    Messages() {
        SubscribeType(CqdMessagePromptNotifier::TypeId);
        SubscribeType(CqdPromptOverwriteFileNotifier::kTypeId);
    }
    void OnNotify(CqdNotifier& n) override {
        if (n.GetTypeId() == CqdPromptOverwriteFileNotifier::kTypeId)
            static_cast<CqdPromptOverwriteFileNotifier&>(n).SetAnswer(true);
        else
            last = static_cast<CqdMessagePromptNotifier&>(n).GetText().ToUtf8();
    }
    std::string last = "no message";
};

void BM_ExportSphereJpeg(benchmark::State& state) {
    static RenderBenchScene scene(kShots, kShotW, kShotH);
    CqdDataServer server;
    CqdKernel main;
    CqdPreferencesKernel preferences;
    BenchKernel kernel(scene);
    main.Attach(&main, &server, nullptr);
    main.SetActionOwner(&kernel);
    kernel.Attach(&main, &server, &preferences);
    // The marker-free render, as the renderer benchmarks run it.
    preferences.GetPreferences()->SetRenderMethod(1);

    CqdDatabase& database = *main.GetDatabase();
    auto stitch = std::make_unique<CqdStitch>();
    CqdStitch* s = stitch.get();
    database.SetSelection(database.AddStitch(stitch));
    for (int k = 0; k < kShots; ++k) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetImageSize(kShotW, kShotH);
        CqdCameraParameters camera;
        scene.cameras[size_t(k)].GetParameters(camera, -1);
        shot->GetCamera().Set(0, camera);
        shot->SetStitchIndex(1);
        CqdShot* raw = shot.get();
        database.AddShot(shot);
        s->AddShot(raw);
    }
    s->GetIndexSet().insert(1);

    CqdMerivaneRenderParams& settings = database.GetRenderParams();
    settings.exportType = CmosOutput::kExportSphere;
    settings.imageFormat = 2;
    settings.outputDirectory = CqdString(Dir().c_str());
    settings.outputName = CqdString("mv_export_bench");
    settings.addExtension = true;
    settings.warpMode = 0;
    CqdCameraParameters reference;
    reference.focal = kShotW;
    kernel.SetReferenceCamera(kShotW, kShotH, reference);
    settings.outputWidth = kOutW;
    CmosOutput::NormalizeRenderSettings(settings);

    Messages messages;
    double prepare = 0, render = 0, write = 0, outputMB = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kernel.PrepareExport(false);
        const auto t1 = Clock::now();
        if (kernel.GetRenderProjection() == 0) state.SkipWithError(("refused: " + messages.last).c_str());
        if (kernel.GetRenderWorkingSet().outputImage)
            outputMB = double(kernel.GetRenderWorkingSet().outputImage->GetMemorySize()) / (1 << 20);
        kernel.RenderAndExport(false);
        const auto t2 = Clock::now();
        if (kernel.GetRenderProjection() == 0) state.SkipWithError(("failed: " + messages.last).c_str());
        prepare += std::chrono::duration<double, std::milli>(t1 - t0).count();
        render += std::chrono::duration<double, std::milli>(kernel.lastCheck - t1).count();
        write += std::chrono::duration<double, std::milli>(t2 - kernel.lastCheck).count();
    }
    std::remove(CmosOutput::GetOutputFileName(kernel.GetExportSettings(), CmosOutput::kFileImage, 0).GetMultiByte());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double iterations = double(state.iterations());
    state.counters["prepare_ms"] = prepare / iterations;
    state.counters["render_ms"] = render / iterations;
    state.counters["write_ms"] = write / iterations;
    state.counters["output_MB"] = outputMB;
    state.counters["needed_MB"] = scene.NeededMB(kOutW, kOutW / 2);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ExportSphereJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
