// The stitching engine's eyes on a 12-megapixel photograph: building a grey pyramid, Harris
// detection with the suppression-radius search, and matching one overlapping pair over its
// pyramids (coarse pass and fine pass), as automatic stitching runs them. The pair comes from
// bench/stitch_pair.sh (the test photograph enlarged to 4380 x 2740 and a view of it from a
// camera turned 8 degrees), made on first use in MV_BENCH_PAIR (default /dev/shm/mv_stitch_pair)
// so that bench/peer_stitch.sh times the peer on the very same files. One thread throughout.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "stitch/CornerDetector.h"
#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/CqdStitchConstants.h"
#include "stitch/GreyPyramid.h"

namespace {

constexpr int kLevels = 5;  // the level count of a shot of this size
constexpr double kFocal = 4000;

struct Pair {
    std::unique_ptr<CqdImage> a, b;
};

const Pair& ThePair() {
    static Pair pair = [] {
        Pair p;
        const char* dir = std::getenv("MV_BENCH_PAIR");
        const std::string folder = dir && *dir ? dir : "/dev/shm/mv_stitch_pair";
        const std::string make = "bash '" MV_SOURCE_DIR "/bench/stitch_pair.sh' '" + folder + "' >/dev/null";
        if (std::system(make.c_str()) != 0) std::fprintf(stderr, "stitch_pair.sh failed\n");
        p.a = CqdLoaderRegistry::Instance().Load(folder + "/a.jpg");
        p.b = CqdLoaderRegistry::Instance().Load(folder + "/b.jpg");
        if (p.a) ConvertImageType(p.a, ImageTypeRGB8);
        if (p.b) ConvertImageType(p.b, ImageTypeRGB8);
        return p;
    }();
    return pair;
}

// K·R·K⁻¹ of a camera turned by (pitch, yaw) degrees, principal point at the centre.
CqdMatrix33 TurnHomography(const CqdImage& image, double pitch, double yaw) {
    const CqdMatrix33 k(kFocal, 0, image.width / 2.0, 0, kFocal, image.height / 2.0, 0, 0, 1);
    const CqdMatrix33 r =
        Matrix33Multiply(RotationAboutX(pitch * kDegreesToRadians), RotationAboutY(yaw * kDegreesToRadians));
    return Matrix33Multiply(Matrix33Multiply(k, r), k.Inverse());
}

// A shot's points as the engine prepares them: coarse corners on the picture reduced by
// 2^(levels−1), fine corners on the half picture, their positions doubled.
struct ShotPoints {
    CqdPointMap coarse, fine;
};

ShotPoints PrepareShot(const CqdImage& image) {
    ShotPoints points;
    const int e = 1 << (kLevels - 1);
    std::unique_ptr<CqdImage> coarse = image.Resample(image.width / e, image.height / e, nullptr);
    std::unique_ptr<CqdImage> half = ReduceColorToGray8(image);
    CornerMap corners;
    int radius = 0, nextId = 0;
    DetectCorners(*coarse, stitch::kCornerTarget, stitch::kCornerTolerancePercent, stitch::kCornerMinimum,
                  stitch::kCornerMaximum, radius, corners, nextId, false);
    for (const auto& [id, c] : corners) points.coarse[id] = {c.x, c.y};
    corners.clear();
    int fineRadius = (1 << (kLevels - 1)) * radius;
    DetectCorners(*half, stitch::kCornerTarget, stitch::kCornerTolerancePercent, stitch::kCornerMinimum,
                  stitch::kCornerMaximum, fineRadius, corners, nextId, false);
    for (const auto& [id, c] : corners) points.fine[id] = {2 * c.x, 2 * c.y};
    return points;
}

// Coarse pass over every level from the camera homography, then the fine points at level 0.
double MatchPair(const GreyPyramid& a, const GreyPyramid& b, const ShotPoints& points, const CqdMatrix33& start,
                 size_t& fineMatches, int divisor = 200) {
    CqdImageAlgoMCM_Impl matcher;
    CqdMatrix33 h = start;
    const double s = 1 << (kLevels - 1);
    h(0, 2) /= s, h(1, 2) /= s, h(2, 0) *= s, h(2, 1) *= s;
    const MatchParams coarse{std::max(a[0]->width, a[0]->height) / divisor, 6, 0.6f};
    CqdPointMap q;
    double score = matcher.MatchImagePyramids(h, a, b, points.coarse, q, &coarse, nullptr, 0, kMatchTwice, false,
                                              kLevels, nullptr);
    if (score < 0) return score;
    CqdPointMap fine;
    score =
        matcher.MatchImagePyramids(h, a, b, points.fine, fine, nullptr, nullptr, 0, kMatchKnownPairs, true, 1, nullptr);
    fineMatches = fine.size();
    return score;
}

bool Ready(benchmark::State& state) {
    if (ThePair().a && ThePair().b) return true;
    state.SkipWithError("the benchmark pair could not be made (ImageMagick and python3 are needed)");
    return false;
}

void BM_BuildGreyPyramid(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        GreyPyramid pyramid;
        benchmark::DoNotOptimize(BuildGreyPyramid(*ThePair().a, pyramid, kPyramidGreyCopy, kLevels));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ThePair().a->width) * ThePair().a->height);
}
BENCHMARK(BM_BuildGreyPyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Harris detection with the radius search on the whole 12-megapixel picture.
void BM_HarrisDetection(benchmark::State& state) {
    if (!Ready(state)) return;
    size_t found = 0;
    for (auto _ : state) {
        CornerMap corners;
        int radius = 0, nextId = 0;
        DetectCorners(*ThePair().a, 400, 20, 200, 1000, radius, corners, nextId, false);
        found = corners.size();
    }
    state.counters["corners"] = double(found);
    state.SetItemsProcessed(state.iterations() * int64_t(ThePair().a->width) * ThePair().a->height);
}
BENCHMARK(BM_HarrisDetection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the detection: the tiled response, and the radius search with the collection.
void BM_HarrisResponse(benchmark::State& state) {
    if (!Ready(state)) return;
    CqdImageGrayF response;
    for (auto _ : state) benchmark::DoNotOptimize(ComputeCornerResponse(*ThePair().a, response));
}
BENCHMARK(BM_HarrisResponse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadiusSearch(benchmark::State& state) {
    if (!Ready(state)) return;
    CqdImageGrayF response;
    ComputeCornerResponse(*ThePair().a, response);
    for (auto _ : state) {
        int radius = 0;
        benchmark::DoNotOptimize(ChooseSuppressionRadius(response, 400, 20, 200, 1000, radius));
    }
}
BENCHMARK(BM_RadiusSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture's noise, which sets the corner threshold of both levels of a shot.
void BM_PictureNoise(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(PictureNoise(*ThePair().a));
    state.SetItemsProcessed(state.iterations() * int64_t(ThePair().a->width) * ThePair().a->height);
}
BENCHMARK(BM_PictureNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// One shot's points as automatic stitching prepares them (coarse and fine corners).
void BM_ShotFeatures(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(PrepareShot(*ThePair().a));
}
BENCHMARK(BM_ShotFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pair match, coarse and fine, from a start 0.3 degrees off the true turn, its coarse pass
// searching the picture's longer side over the divisor: 200, the narrowest radius automatic
// linking searches at, and 8, the widest of its widening search.
void BM_MatchPair(benchmark::State& state) {
    if (!Ready(state)) return;
    GreyPyramid a, b;
    BuildGreyPyramid(*ThePair().a, a, kPyramidGreyCopy, kLevels);
    BuildGreyPyramid(*ThePair().b, b, kPyramidGreyCopy, kLevels);
    const ShotPoints points = PrepareShot(*ThePair().a);
    const CqdMatrix33 start = TurnHomography(*ThePair().a, 2.3, 8.3);
    double score = 0;
    size_t fine = 0;
    for (auto _ : state) score = MatchPair(a, b, points, start, fine, int(state.range(0)));
    state.counters["score"] = score;
    state.counters["fine_matches"] = double(fine);
}
BENCHMARK(BM_MatchPair)->Arg(200)->Arg(8)->ArgName("divisor")->Unit(benchmark::kMillisecond)->UseRealTime();

// What the peer does per pair: the points of both pictures, both pyramids and the match.
void BM_PairDetectAndMatch(benchmark::State& state) {
    if (!Ready(state)) return;
    const CqdMatrix33 start = TurnHomography(*ThePair().a, 2.3, 8.3);
    double score = 0;
    for (auto _ : state) {
        const ShotPoints points = PrepareShot(*ThePair().a);
        benchmark::DoNotOptimize(PrepareShot(*ThePair().b));
        GreyPyramid a, b;
        BuildGreyPyramid(*ThePair().a, a, kPyramidGreyCopy, kLevels);
        BuildGreyPyramid(*ThePair().b, b, kPyramidGreyCopy, kLevels);
        size_t fine = 0;
        score = MatchPair(a, b, points, start, fine);
    }
    state.counters["score"] = score;
}
BENCHMARK(BM_PairDetectAndMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
