// Throughput of the render path: eight 3000 x 2000 shots around the horizon rendered into a
// 4000 x 2000 sphere, in cell and per-pixel warp modes, with and without the marker morph, on one
// thread and on every hardware thread; then the cell mode at four output sizes, to show the time
// growing with the output's pixels. Reported as output megapixels per second, with the process's
// peak memory beside what the shots and the output need.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/RenderBenchScene.h"
#include "geometry/CqdMerivaneRenderParams.h"

namespace {

constexpr int kShots = 8, kShotW = 3000, kShotH = 2000, kOutW = 4000, kOutH = 2000;

RenderBenchScene& GetScene() {
    static RenderBenchScene scene(kShots, kShotW, kShotH);
    return scene;
}

// The process's peak resident memory, and what the shots and one output of w x h need, in MB.
void ReportMemory(benchmark::State& state, int w, int h) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["needed_MB"] = GetScene().NeededMB(w, h);
}

void Label(benchmark::State& state, const CqdImage& out) {
    // The pixels' checksum, so that a faster render can be seen to give the very same image.
    uint64_t fnv = 14695981039346656037ull;
    for (int y = 0; y < out.height; ++y)
        for (int i = 0; i < out.width * 3; ++i) fnv = (fnv ^ out.rows[y][i]) * 1099511628211ull;
    char label[40];
    std::snprintf(label, sizeof label, "pixels %016llx", static_cast<unsigned long long>(fnv));
    state.SetLabel(label);
}

CqdMerivaneRenderParams SphereSettings(int w, int h, int warpMode, int renderMethod) {
    CqdMerivaneRenderParams s;
    s.projection = kProjectionSphere;
    s.outputWidth = w, s.outputHeight = h;
    s.channelCount = 3, s.bitsPerChannel = 8;
    s.warpMode = warpMode;
    s.renderMethod = renderMethod;
    s.tile = false, s.tileOutput = false;
    return s;
}

void BM_SphereRender(benchmark::State& state) {
    RenderBenchScene& scene = GetScene();
    CqdMerivaneRenderParams s = SphereSettings(kOutW, kOutH, int(state.range(0)), int(state.range(1)));
    RenderWorkingSet work;
    work.renderThreads = int32_t(state.range(2));
    if (!work.Reset(s)) state.SkipWithError("no output image");
    scene.computation.PrepareMorph(scene.mosaic, s, work, scene.markers);
    for (auto _ : state) benchmark::DoNotOptimize(scene.computation.Render(scene.mosaic, s, work, nullptr));
    Label(state, *work.outputImage);
    ReportMemory(state, kOutW, kOutH);
    state.counters["output_Mpx_per_s"] =
        benchmark::Counter(double(kOutW) * kOutH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Cell mode without the morph at 1000 x 500 ... 8000 x 4000: the same figure at every size when
// the time is linear in the output's pixels.
void BM_SphereRenderSize(benchmark::State& state) {
    RenderBenchScene& scene = GetScene();
    const int w = int(state.range(0)), h = w / 2;
    CqdMerivaneRenderParams s = SphereSettings(w, h, 0, 1);
    RenderWorkingSet work;
    work.renderThreads = int32_t(state.range(1));
    if (!work.Reset(s)) state.SkipWithError("no output image");
    for (auto _ : state) benchmark::DoNotOptimize(scene.computation.Render(scene.mosaic, s, work, nullptr));
    ReportMemory(state, w, h);
    state.counters["output_Mpx_per_s"] =
        benchmark::Counter(double(w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Arguments: warp mode (0 cells, 1 every pixel), render method (0 with the morph, 1 without),
// threads (1, or 0 for one per hardware thread).
BENCHMARK(BM_SphereRender)
    ->ArgNames({"warp_mode", "render_method", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

BENCHMARK(BM_SphereRenderSize)
    ->ArgNames({"width", "threads"})
    ->ArgsProduct({{1000, 2000, 4000, 8000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
