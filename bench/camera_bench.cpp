// Per-pixel cost of the camera model: the warpers map every sampled output pixel to a
// ray and every ray back into a shot, with and without lens distortion.
#include <benchmark/benchmark.h>

#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"

namespace {

constexpr int kWidth = 640;

CqdDisto1Camera MakeCamera(double distortion) {
    CqdCameraParameters r;
    r.focal = 800;
    r.aspect = 1.0;
    r.distortion = distortion;
    r.rotation = RotationFromAnglesZYX(0.1, 0.4, -0.2);
    r.principalPointX = 320;
    r.principalPointY = 240;
    return r.ToDisto1Camera();
}

// One image row per iteration.
void BM_PixelToRay(benchmark::State& state) {
    const CqdDisto1Camera camera = MakeCamera(state.range(0) ? -0.08 : 0.0);
    double y = 0;
    for (auto _ : state) {
        for (int x = 0; x < kWidth; ++x) benchmark::DoNotOptimize(camera.PixelToRay({double(x), y}));
        y = y < 479 ? y + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_PixelToRay)->Arg(0)->Arg(1)->ArgName("distortion");

void BM_RayToPixel(benchmark::State& state) {
    const CqdDisto1Camera camera = MakeCamera(state.range(0) ? -0.08 : 0.0);
    std::vector<CqdVect3<double>> rays;
    for (int x = 0; x < kWidth; ++x) rays.push_back(camera.PixelToRay({double(x), 200.0}));
    for (auto _ : state)
        for (const CqdVect3<double>& d : rays) benchmark::DoNotOptimize(camera.RayToPixel(d));
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_RayToPixel)->Arg(0)->Arg(1)->ArgName("distortion");

// The unit world ray used by the stitcher's overlap and matching code.
void BM_CameraPixelToWorldRay(benchmark::State& state) {
    const CqdDisto1Camera camera = MakeCamera(state.range(0) ? -0.08 : 0.0);
    for (auto _ : state)
        for (int x = 0; x < kWidth; ++x) benchmark::DoNotOptimize(CameraPixelToWorldRay(camera, {double(x), 100.0}));
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_CameraPixelToWorldRay)->Arg(0)->Arg(1)->ArgName("distortion");

}  // namespace
