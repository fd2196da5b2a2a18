// Throughput of the render path: eight 3000 x 2000 shots around the horizon rendered into a
// 4000 x 2000 sphere, in cell and per-pixel warp modes, with and without the marker morph.
// Reported as output megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "geometry/CqdRotation.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvRenderer.h"

namespace {

constexpr int kShots = 8, kShotW = 3000, kShotH = 2000, kOutW = 4000, kOutH = 2000;

class BenchComputation : public CmvRendererSphere {
public:
    bool CheckContinue() override { return true; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
    CqdImage* LockShotImage(int32_t id, int32_t) override { return images[size_t(id - 1)].get(); }
    void ReleaseShotImage(CqdImage*) override {}
    std::vector<std::unique_ptr<CqdImageRGB8>> images;
};

struct Scene {
    Scene() {
        // 45 degrees apart, 60 degrees wide: neighbours overlap by a quarter of a shot.
        const double focal = (kShotW / 2.0) / std::tan(30 * 0.017453292519943295);
        for (int k = 0; k < kShots; ++k) {
            CqdCameraParameters p;
            p.focal = focal;
            p.distortion = 0.02;
            p.rotation = RotationAboutY(k * 45 * 0.017453292519943295);
            p.principalPointX = kShotW / 2.0;
            p.principalPointY = kShotH / 2.0;
            cameras[k].Set(0, p);
            mosaic.AddShot(kShotW, kShotH, k + 1, 0, 1, nullptr, 1.0f, 1, &cameras[k]);
            auto image = std::make_unique<CqdImageRGB8>(kShotW, kShotH);
            for (int y = 0; y < kShotH; ++y)
                for (int x = 0; x < kShotW; ++x) image->At(x, y) = CqdColor(uint8_t(x ^ y), uint8_t(x + k), uint8_t(y));
            computation.images.push_back(std::move(image));
        }
        // Markers shared by neighbours, seen 2 pixels off where the cameras put them.
        int32_t key = 1;
        for (int k = 0; k < kShots; ++k) {
            CqdDisto1Camera a, b;
            cameras[k].GetDisto1Camera(a, -1);
            cameras[(k + 1) % kShots].GetDisto1Camera(b, -1);
            for (int i = 0; i < 10; ++i, ++key) {
                const CqdVect3<double> d = CameraPixelToWorldRay(a, {kShotW * 0.9, kShotH * (0.1 + 0.08 * i)});
                markers[k + 1][key] = a.RayToPixel(d).Add({2, 0});
                markers[(k + 1) % kShots + 1][key] = b.RayToPixel(d).Add({-2, 1});
            }
        }
    }
    CqdCamera cameras[kShots];
    CqdMosaic mosaic;
    BenchComputation computation;
    CmvPointTable markers;
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

void BM_SphereRender(benchmark::State& state) {
    Scene& scene = GetScene();
    CqdMerivaneRenderParams s;
    s.projection = kProjectionSphere;
    s.outputWidth = kOutW, s.outputHeight = kOutH;
    s.channelCount = 3, s.bitsPerChannel = 8;
    s.warpMode = int32_t(state.range(0));
    s.renderMethod = int32_t(state.range(1));
    s.tile = false, s.tileOutput = false;
    RenderWorkingSet work;
    if (!work.Reset(s)) state.SkipWithError("no output image");
    scene.computation.PrepareMorph(scene.mosaic, s, work, scene.markers);
    for (auto _ : state) benchmark::DoNotOptimize(scene.computation.Render(scene.mosaic, s, work, nullptr));
    // The pixels' checksum, so that a faster render can be seen to give the very same image.
    const CqdImage& out = *work.outputImage;
    uint64_t fnv = 14695981039346656037ull;
    for (int y = 0; y < out.height; ++y)
        for (int i = 0; i < out.width * 3; ++i) fnv = (fnv ^ out.rows[y][i]) * 1099511628211ull;
    char label[40];
    std::snprintf(label, sizeof label, "pixels %016llx", static_cast<unsigned long long>(fnv));
    state.SetLabel(label);
    state.counters["output_Mpx_per_s"] =
        benchmark::Counter(double(kOutW) * kOutH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Arguments: warp mode (0 cells, 1 every pixel), render method (0 with the morph, 1 without).
BENCHMARK(BM_SphereRender)
    ->ArgNames({"warp_mode", "render_method"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
