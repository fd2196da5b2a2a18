// A whole cubic QuickTime VR movie made by the panorama movie maker: six 2048 x 2048 faces
// compressed at codec quality 768 ("High") JPEG with the stored default preview (90 pixels,
// blurred, grey), the tile and preview movies written, and the VR movie built and written from
// them. The faces are the file named by MV_BENCH_IMAGE when set (so that bench/peer_movie.sh can
// time ffmpeg on the same pixels), else a synthetic photo-like face. items_per_second counts faces;
// the counters give the time per face and the movie's size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/CqdPreferences.h"
#include "image/CqdImage.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "output/CqtPanoramaMovieMaker.h"

namespace {

const CqdImage& CubeFace() {
    static std::unique_ptr<CqdImage> face = [] {
        std::unique_ptr<CqdImage> image;
        if (const char* file = std::getenv("MV_BENCH_IMAGE")) image = CqdLoaderRegistry::Instance().Load(file);
        if (!image) {
            auto rgba = std::make_unique<CqdImageRGBA8>(2048, 2048);
            for (int y = 0; y < 2048; ++y)
                for (int x = 0; x < 2048; ++x) {
                    const int grain = (x * 7919 + y * 104729) >> 3 & 7;
                    const double sky = 40 * std::cos(x * 0.004) * std::sin(y * 0.007);
                    rgba->At(x, y) = CqdRGBA(uint8_t(90 + sky + grain), uint8_t(60 + y / 16 + grain),
                                             uint8_t(200 - x / 20 - grain), 255);
                }
            image = std::move(rgba);
        }
        if (!ConvertImageType(image, ImageTypeRGBA8)) image.reset();
        return image;
    }();
    return *face;
}

void BM_CubicMovie(benchmark::State& state, int tiles) {
    const CqdImage& face = CubeFace();
    std::string folder = (std::filesystem::temp_directory_path() / "mv_qtvr_benchXXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const CqdString name = (folder + "/cube.mov").c_str();
    const CqdPreferences defaults;
    int64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CqtPanoramaMovieMaker maker;
        CqtMovieSettings& settings = maker.Settings();
        settings.qtvr.Load(defaults);
        settings.preview.Load(defaults);
        settings.annotations.Load(defaults);
        settings.qtvr.tileColumns = tiles;
        settings.qtvr.tileRows = tiles;
        settings.movieCodec.type = MvQt::kJpegCodecType;
        settings.movieCodec.quality = MvQt::kCodecHighQuality;
        settings.previewCodec.type = MvQt::kJpegCodecType;
        settings.previewCodec.quality = MvQt::kCodecLowQuality;
        MvQt::OSErr error = maker.Begin(name, face.width, 0);
        for (int f = 0; f < 6 && error == MvQt::kNoErr; ++f) error = maker.AddImage(face, nullptr);
        if (error == MvQt::kNoErr) error = maker.Finish(false);
        if (error != MvQt::kNoErr) {
            state.SkipWithError("the movie failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct stat info {};
        stat(maker.GetMovieFile().path.c_str(), &info);
        bytes = int64_t(info.st_size);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * 6);
    state.counters["ms_per_face"] = benchmark::Counter(1000 * seconds / double(6 * state.iterations()));
    state.counters["movie_bytes"] = benchmark::Counter(double(bytes));
}

BENCHMARK_CAPTURE(BM_CubicMovie, jpeg_768, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubicMovie, jpeg_768_4x4, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
