// Compressing a cube face into movie tiles, the bulk of a QuickTime VR export: JPEG and Cinepak at
// codec quality 768 ("High"), the whole face as one tile and cut into 4 x 4 tiles as the movie
// maker cuts it. The face is the file named by MV_BENCH_IMAGE when set (so that
// bench/peer_movie.sh can time cjpeg and ffmpeg on the very same pixels), else a synthetic
// 2048 x 2048 photo-like gradient with texture. items_per_second counts pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/CqdImage.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "platform/MvQuickTime.h"

namespace {

using namespace MvQt;

CqdImage& Face() {
    static std::unique_ptr<CqdImage> face = [] {
        std::unique_ptr<CqdImage> image;
        if (const char* file = std::getenv("MV_BENCH_IMAGE")) image = CqdLoaderRegistry::Instance().Load(file);
        if (!image) {
            auto rgb = std::make_unique<CqdImageRGB8>(2048, 2048);
            uint32_t noise = 1;
            for (int y = 0; y < rgb->height; ++y)
                for (int x = 0; x < rgb->width; ++x) {
                    noise = noise * 1664525 + 1013904223;
                    const double shade = 60 * std::sin(x * 0.006) * std::cos(y * 0.009);
                    const int grain = int(noise >> 28);
                    rgb->At(x, y) = CqdColor(uint8_t(120 + shade + grain), uint8_t(x * 200 / 2048 + grain),
                                             uint8_t(y * 200 / 2048 + (x >> 8) % 8));
                }
            image = std::move(rgb);
        }
        if (!ConvertImageType(image, ImageTypeRGBA8)) image.reset();
        return image;
    }();
    return *face;
}

// The face's pixels as a picture: rows[0] is the top row, whichever way the buffer runs.
PixMap FaceMap(CqdImage& face) {
    PixMap map;
    map.baseAddr = face.rows[0];
    map.rowBytes = face.height > 1 ? face.rows[1] - face.rows[0] : face.stride;
    SetRect(&map.bounds, 0, 0, face.width, face.height);
    return map;
}

void BM_CompressFace(benchmark::State& state, CodecType type, int tiles) {
    CqdImage& face = Face();
    const PixMap map = FaceMap(face);
    const int32_t tileWidth = face.width / tiles;
    const int32_t tileHeight = face.height / tiles;
    Rect first;
    SetRect(&first, 0, 0, tileWidth, tileHeight);
    int64_t capacity = 0;
    GetMaxCompressionSize(&map, first, 0, kCodecHighQuality, type, nullptr, &capacity);
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
    Handle description = NewHandle(0);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int row = 0; row < tiles; ++row)
            for (int column = 0; column < tiles; ++column) {
                Rect tile;
                SetRect(&tile, column * tileWidth, row * tileHeight, (column + 1) * tileWidth, (row + 1) * tileHeight);
                if (FCompressImage(&map, tile, 0, kCodecHighQuality, type, nullptr, description, buffer.data(),
                                   capacity) != kNoErr)
                    state.SkipWithError("compression failed");
                ImageDescription fields;
                GetImageDescription(description, &fields);
                bytes += fields.dataSize;
            }
    }
    DisposeHandle(description);
    state.SetItemsProcessed(state.iterations() * int64_t(tileWidth) * tileHeight * tiles * tiles);
    state.counters["bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

BENCHMARK_CAPTURE(BM_CompressFace, jpeg_768, kJpegCodecType, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressFace, jpeg_768_4x4, kJpegCodecType, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressFace, cinepak_768, kCinepakCodecType, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressFace, cinepak_768_4x4, kCinepakCodecType, 4)->Unit(benchmark::kMillisecond);

}  // namespace
