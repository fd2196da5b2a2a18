// Drawing a large image zoomed in a 2D view: only the shown pixels are sampled, so a frame costs
// the view's size, not the image's. Frames per second for a 6000x4000 image fitted to a
// 1600x1000 view and at actual size scrolled to its middle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/CqdImage.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdImageZoom.h"
#include "toolkit/tests/NullDraw.h"

namespace {

// The drawing backend's image path without a window: the sampled picture is the frame.
class SamplingDraw : public NullDraw {
public:
    bool StretchImage(int, int, int w, int h, int sx, int sy, int sw, int sh, const CqdImage& image, int) override {
        frame.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        return SampleImage(image, CqdRect(sx, sy, sx + sw, sy + sh), w, h, frame.data());
    }
    std::vector<uint8_t> frame;
};

void Frame(benchmark::State& state, bool fit) {
    CqdImageRGB8 image(6000, 4000, false);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width * 3; ++x) image.rows[y][x] = static_cast<uint8_t>(x + y);
    const CqdSize client(1600, 1000);
    CqdImageZoom zoom;
    if (fit) zoom.ZoomToFit(client, image.width, image.height);
    const CqdRect visible = fit ? CqdRect(0, 0, client.cx, client.cy) : CqdRect(2200, 1500, 3800, 2500);
    SamplingDraw draw;
    for (auto _ : state) {
        draw.DrawImageZoomed(zoom.GetZoom(), visible, &image);
        benchmark::DoNotOptimize(draw.frame.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = static_cast<double>(draw.frame.size() / 3);
}

void BM_DrawImageZoomedToFit(benchmark::State& state) { Frame(state, true); }
void BM_DrawImageActualSize(benchmark::State& state) { Frame(state, false); }

}  // namespace

BENCHMARK(BM_DrawImageZoomedToFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageActualSize)->Unit(benchmark::kMillisecond);
