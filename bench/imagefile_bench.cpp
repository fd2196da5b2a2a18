// Loading and saving a 24-megapixel colour picture per file format, through the loader
// registry and the savers. The picture is the file named by MV_BENCH_IMAGE, which scripts/bench
// makes once (bench/common.sh) so that bench/peer_imagefile.sh times the outside tools on the
// very same pixels; run alone without it, a synthetic 6000 x 4000 photo-like gradient with
// texture stands in. Files go to MV_BENCH_DIR (default /dev/shm). items_per_second counts pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "image/CqdImage.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TIFFLoader.h"

namespace {

// An empty MV_BENCH_DIR counts as unset; taken as it stands, it would put the files in the root
// folder, as "/mv_imagefile_bench_...".
std::string Dir() {
    const char* dir = std::getenv("MV_BENCH_DIR");
    return dir && *dir ? dir : "/dev/shm";
}

// The picture is made on the first call and kept until the program ends, so every format works on
// the same pixels. Both benchmarks call this before their loops, which keeps the making out of the
// timings.
const CqdImage& Picture() {
    static std::unique_ptr<CqdImage> picture = [] {
        std::unique_ptr<CqdImage> image;
        if (const char* file = std::getenv("MV_BENCH_IMAGE")) {
            image = CqdLoaderRegistry::Instance().Load(file);
            if (image) ConvertImageType(image, 2);
        }
        // Reached when no file is named and also when the named file does not load.
        if (!image) {
            auto rgb = std::make_unique<CqdImageRGB8>(6000, 4000);
            uint32_t noise = 1;
            for (int y = 0; y < rgb->height; ++y)
                for (int x = 0; x < rgb->width; ++x) {
                    // The unsigned product wraps modulo 2^32, and the fixed start value gives the
                    // same grain in every run.
                    noise = noise * 1664525 + 1013904223;
                    const double shade = 60 * std::sin(x * 0.002) * std::cos(y * 0.003);
                    // The top four bits, so 0 to 15.
                    const int grain = int(noise >> 28);
                    // No channel leaves the byte range: the first runs from 60 to 195, the second
                    // reaches at most 199 + 15 = 214, the third at most 199 + 7 = 206.
                    rgb->At(x, y) = CqdColor(uint8_t(120 + shade + grain), uint8_t(x * 200 / 6000 + grain),
                                             uint8_t(y * 200 / 4000 + (x >> 8) % 8));
                }
            image = std::move(rgb);
        }
        return image;
    }();
    return *picture;
}

// The name ends both the benchmark's name and its file's; make gives each benchmark run a saver of
// its own.
struct Format {
    const char* name;
    std::unique_ptr<CqdImageSaver> (*make)();
};

std::unique_ptr<CqdImageSaver> Jpeg() { return std::make_unique<CqdJPGSaver>(); }  // quality 85, baseline
std::unique_ptr<CqdImageSaver> TiffNone() { return std::make_unique<CqdTIFFSaver>(); }
std::unique_ptr<CqdImageSaver> TiffLzw() {
    auto s = std::make_unique<CqdTIFFSaver>();
    s->compression = 1;
    return s;
}
std::unique_ptr<CqdImageSaver> Png() { return std::make_unique<CqdPNGSaver>(); }  // level 6

const Format kFormats[] = {
    {"jpeg_q85.jpg", Jpeg}, {"tiff_none.tif", TiffNone}, {"tiff_lzw.tif", TiffLzw}, {"png_6.png", Png}};

std::string FileOf(const Format& f) { return Dir() + "/mv_imagefile_bench_" + f.name; }

void BM_Save(benchmark::State& state, const Format* format) {
    const CqdImage& picture = Picture();
    auto saver = format->make();
    for (auto _ : state)
        if (!saver->Save(picture, FileOf(*format))) state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
}

// Writes its own file before the loop, so it does not depend on BM_Save having run. Each pass also
// times the release of the loaded image.
void BM_Load(benchmark::State& state, const Format* format) {
    const CqdImage& picture = Picture();
    const std::string file = FileOf(*format);
    if (!format->make()->Save(picture, file)) state.SkipWithError("no file to load");
    for (auto _ : state) {
        auto image = CqdLoaderRegistry::Instance().Load(file);
        if (!image) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
}

// Initialising this constant registers the benchmarks before main starts. The reference f names
// the array element itself, so the pointer passed on stays valid when the benchmarks run later.
const bool kRegistered = [] {
    for (const Format& f : kFormats) {
        benchmark::RegisterBenchmark((std::string("BM_Save/") + f.name).c_str(), BM_Save, &f)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Load/") + f.name).c_str(), BM_Load, &f)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
