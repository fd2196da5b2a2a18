// Cost of the rotation solution and of the focal length and distortion refinement on a
// 36-shot mosaic (three rows of twelve, f = 1000 px, k = 0.05) whose linked pairs share about a
// hundred points each: one global adjustment of every group, and one Levenberg-Marquardt
// refinement from a lens 15 % off. Every evaluation of the refinement is a full re-solve, so
// the time per evaluation is reported beside the evaluation count. Both are timed by the clock on
// the wall, since the solution runs partly on worker threads.
#include <benchmark/benchmark.h>

#include "stitch/CmvFocalDistoRefinement.h"
#include "stitch/tests/AlignmentTestSupport.h"

namespace {

struct Mosaic36 {
    Mosaic36() {
        scene.focal = 1000.0;
        scene.distortion = 0.05;
        int32_t id = 1;
        for (double pitch : {-0.6, 0.0, 0.6})
            for (int i = 0; i < 12; ++i) scene.AddShot(id++, YawPitchRoll(i * M_PI / 6 + pitch * 0.2, pitch));
        scene.Observe(SphereDirections(5000));
        scene.LinkSharing(20);
        for (auto a = scene.truth.begin(); a != scene.truth.end(); ++a)
            for (auto b = std::next(a); b != scene.truth.end(); ++b) {
                if (!scene.mosaic.AreShotsLinked(a->first, b->first)) continue;
                ++pairs;
                for (const auto& [p, pixel] : scene.points[a->first]) shared += int(scene.points[b->first].count(p));
            }
        start = scene.Records();
    }
    void Reset(double focal) {
        for (const auto& [id, record] : start) scene.mosaic.FindShotCamera(id)->SetParameters(record, -1);
        scene.SetLens(focal, 0.0);
    }

    SyntheticMosaic scene;
    std::map<int32_t, CqdCameraParameters> start;
    int pairs = 0;
    int shared = 0;
};

Mosaic36& Scene() {
    static Mosaic36 mosaic;
    return mosaic;
}

void BM_GlobalAdjustment(benchmark::State& state) {
    Mosaic36& m = Scene();
    m.Reset(1000.0);
    QuietComputation computation;
    for (auto _ : state) benchmark::DoNotOptimize(computation.AdjustGroup(m.scene.mosaic, {}, {}, m.scene.points));
    state.counters["pairs"] = m.pairs;
    state.counters["points_per_pair"] = double(m.shared) / m.pairs;
}
BENCHMARK(BM_GlobalAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Refinement(benchmark::State& state) {
    Mosaic36& m = Scene();
    QuietComputation computation;
    int64_t evaluations = 0;
    double focal = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        m.Reset(850.0);
        FocalDistoContext context;
        context.computation = &computation;
        context.mosaic = &m.scene.mosaic;
        context.points = &m.scene.points;
        context.refineFocal = context.refineDistortion = true;
        state.ResumeTiming();
        benchmark::DoNotOptimize(AutoAdjustFocalDisto(context, false, false));
        evaluations += context.evaluations;
        focal = m.scene.Record(1).focal;
    }
    state.counters["evaluations"] = double(evaluations) / double(state.iterations());
    state.counters["evaluation_time"] =
        benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["focal"] = focal;
}
BENCHMARK(BM_Refinement)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
