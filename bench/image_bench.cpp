// Speed of the in-memory image work on photo-sized pictures: pixel-type conversion and
// bilinear resampling, in pixels per second (items_per_second; divide by 1e6 for Mpx/s).
// bench/peer_image.sh times the same operations with ImageMagick for comparison.
#include <benchmark/benchmark.h>

#include "image/CqdImage.h"
#include "image/CqdImageConversion.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::unique_ptr<CqdImage> Picture(ImageTypeCode type, int w, int h) {
    std::unique_ptr<CqdImage> image = CreateImage(type, w, h);
    const int64_t rowBytes = int64_t(w) * image->GetChannelCount() * image->GetBitsPerChannel() / 8;
    for (int y = 0; y < h; ++y)
        for (int64_t i = 0; i < rowBytes; ++i) image->rows[y][i] = uint8_t(i * 7 + y * 3 + (i >> 5));
    return image;
}

// Conversion into an existing image, so that the figure is the pixel work alone.
void BM_Convert(benchmark::State& state, ImageTypeCode from, ImageTypeCode to) {
    auto source = Picture(from, kWidth, kHeight);
    auto target = CreateImage(to, kWidth, kHeight);
    ConvertImagePixels(*source, *target);  // touch the target's pages before timing
    for (auto _ : state) {
        ConvertImagePixels(*source, *target);
        benchmark::DoNotOptimize(target->pixels);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK_CAPTURE(BM_Convert, rgb8_to_gray8, ImageTypeRGB8, ImageTypeGray8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, gray8_to_rgb8, ImageTypeGray8, ImageTypeRGB8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, rgb16_to_rgb8, ImageTypeRGB16, ImageTypeRGB8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, rgba8_to_rgb8, ImageTypeRGBA8, ImageTypeRGB8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, rgb8_to_rgb16, ImageTypeRGB8, ImageTypeRGB16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Resampling, counted in output pixels; the time includes making the output image.
void BM_Resample(benchmark::State& state, ImageTypeCode type, int srcW, int srcH, int outW, int outH) {
    auto source = Picture(type, srcW, srcH);
    for (auto _ : state) {
        auto out = source->Resample(outW, outH, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(outW) * outH);
}
BENCHMARK_CAPTURE(BM_Resample, rgb8_down_to_thumbnail, ImageTypeRGB8, kWidth, kHeight, 256, 171)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rgba8_down_to_thumbnail, ImageTypeRGBA8, kWidth, kHeight, 256, 171)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rgb8_up_x2, ImageTypeRGB8, kWidth / 2, kHeight / 2, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rgba8_up_x2, ImageTypeRGBA8, kWidth / 2, kHeight / 2, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rgb16_up_x2, ImageTypeRGB16, kWidth / 2, kHeight / 2, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
