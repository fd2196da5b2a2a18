// A full export of a spherical panorama: twelve 12-megapixel shots (4000 x 3000) around the
// horizon rendered into an 8000 x 4000 sphere, then written as the export writes it (JPEG with
// the saved-file options' defaults, quality 85), the time split into its render and write halves.
// Memory: the process's peak beside what the shots and the one output buffer need (the goal is a
// peak under the shots plus twice the output buffer). Files go to MV_BENCH_DIR (default /dev/shm).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RenderBenchScene.h"
#include "output/CmosExportWriter.h"
#include "output/CmosOutputSettings.h"

namespace {

constexpr int kShots = 12, kShotW = 4000, kShotH = 3000, kOutW = 8000;

std::string Dir() {
    const char* dir = std::getenv("MV_BENCH_DIR");
    return dir && *dir ? dir : "/dev/shm";
}

void BM_ExportSphereJpeg(benchmark::State& state) {
    static RenderBenchScene scene(kShots, kShotW, kShotH);
    CqdMerivaneRenderParams s;
    s.exportType = CmosOutput::kExportSphere;
    s.imageFormat = 2;
    s.outputDirectory = CqdString(Dir().c_str());
    s.outputName = CqdString("mv_export_bench");
    s.renderMethod = 1;
    s.warpMode = 0;
    CqdCameraParameters reference;
    reference.focal = kShotW;
    CmosOutput::SetReferenceCamera(s, kShotW, kShotH, reference);
    s.outputWidth = kOutW;
    CmosOutput::NormalizeRenderSettings(s);

    RenderWorkingSet work;
    if (!work.Reset(s)) state.SkipWithError("no output image");
    double render = 0, write = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!scene.computation.Render(scene.mosaic, s, work, nullptr)) state.SkipWithError("render failed");
        const auto t1 = Clock::now();
        CmosOutput::CmosExportWriter writer(s, nullptr, nullptr);
        if (writer.Begin() != CmosOutput::kExportWriteOk ||
            writer.Write(*work.outputImage, 0) != CmosOutput::kExportWriteOk ||
            writer.Finish() != CmosOutput::kExportWriteOk)
            state.SkipWithError("write failed");
        const auto t2 = Clock::now();
        render += std::chrono::duration<double, std::milli>(t1 - t0).count();
        write += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    std::remove(CmosOutput::GetOutputFileName(s, CmosOutput::kFileImage, 0).GetMultiByte());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double iterations = double(state.iterations());
    state.counters["render_ms"] = render / iterations;
    state.counters["write_ms"] = write / iterations;
    state.counters["output_MB"] = double(work.outputImage->GetMemorySize()) / (1 << 20);
    state.counters["needed_MB"] = scene.NeededMB(s.outputWidth, s.outputHeight);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ExportSphereJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
