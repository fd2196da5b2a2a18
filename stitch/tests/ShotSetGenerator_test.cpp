#include "ShotSetGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "AlignmentTestSupport.h"
#include "StitchTestSupport.h"
#include "geometry/CqdRotation.h"
#include "stitch/CmvWarper.h"
#include "stitch/CqdEqualizationLuma.h"

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The sets are a fixture other tests compare figures against: the same seed must give the same
// files, and the truth they carry must be the geometry the pictures were made with (overlaps
// agree to the noise when compared through the true cameras, and not through the nominal ones),
// whichever scene they are views of.
TEST(ShotSetGenerator, SetsAreReproducibleAndCarryTheirTruth) {
    StitchScratch one, two;
    const std::pair<ShotSetKind, ShotSetScene> sets[] = {{ShotSetKind::kRowOf8, ShotSetScene::kPhotograph},
                                                         {ShotSetKind::kSphere3Rows, ShotSetScene::kPhotograph},
                                                         {ShotSetKind::kGains6, ShotSetScene::kPhotograph},
                                                         {ShotSetKind::kRowOf8, ShotSetScene::kPlace},
                                                         {ShotSetKind::kGains6, ShotSetScene::kPlace}};
    for (const auto& [kind, scene] : sets) {
        SCOPED_TRACE(std::string(ShotSetName(kind)) + (scene == ShotSetScene::kPlace ? " of the place" : ""));
        ShotSetOptions options;
        options.width = 160;
        options.height = 120;
        options.scene = scene;
        GeneratedShotSet a, b;
        std::string why;
        ASSERT_TRUE(GenerateShotSet(kind, options, one / "", a, &why)) << why;
        ASSERT_TRUE(GenerateShotSet(kind, options, two / "", b, &why)) << why;
        ASSERT_EQ(a.shots.size(), b.shots.size());
        for (size_t k = 0; k < a.shots.size(); ++k) EXPECT_EQ(FileBytes(a.shots[k].path), FileBytes(b.shots[k].path));

        // The gains set differs by its exposures; the others only by noise and compression.
        if (kind == ShotSetKind::kGains6) continue;
        const double truth = MeanOverlapLumaDifference(a, {});
        EXPECT_LT(truth, 3.0);
        GeneratedShotSet nominal = std::move(a);
        for (GeneratedShot& s : nominal.shots) s.rotation = s.nominal;
        EXPECT_GT(MeanOverlapLumaDifference(nominal, {}), truth + 3.0);
    }
}

// A set drawn once per program is what a fresh generation gives, every field of its truth too,
// and each caller's copy is its own: files in the caller's folder, pictures of its own.
TEST(ShotSetGenerator, ASetDrawnOnceGivesEveryCallerItsOwnCopy) {
    StitchScratch fresh, one, two;
    ShotSetOptions options;
    options.width = 160;
    options.height = 120;
    options.seed = 4;
    options.templateTurn = 2;  // every start off the rig's nominal rotation
    GeneratedShotSet truth, a, b;
    std::string why;
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kGains6, options, fresh / "", truth, &why)) << why;
    ASSERT_TRUE(GenerateShotSetOnce(ShotSetKind::kGains6, options, one / "", a, &why)) << why;
    ASSERT_TRUE(GenerateShotSetOnce(ShotSetKind::kGains6, options, two / "", b, &why)) << why;
    for (const GeneratedShotSet* copy : {&a, &b}) {
        EXPECT_EQ(copy->name, truth.name);
        EXPECT_EQ(copy->width, truth.width);
        EXPECT_EQ(copy->height, truth.height);
        EXPECT_EQ(copy->focal, truth.focal);
        EXPECT_EQ(copy->distortion, truth.distortion);
        ASSERT_EQ(copy->shots.size(), truth.shots.size());
        for (size_t k = 0; k < truth.shots.size(); ++k) {
            const GeneratedShot &s = copy->shots[k], &t = truth.shots[k];
            SCOPED_TRACE(s.path);
            EXPECT_EQ(s.id, t.id);
            EXPECT_EQ(s.rotation, t.rotation);
            EXPECT_EQ(s.nominal, t.nominal);
            EXPECT_EQ(s.yaw, t.yaw);
            EXPECT_EQ(s.pitch, t.pitch);
            EXPECT_EQ(s.start, t.start);
            EXPECT_EQ(s.gain, t.gain);
            const fs::path own = (copy == &a ? one : two) / fs::path(t.path).filename().string();
            EXPECT_EQ(fs::path(s.path).lexically_normal(), own.lexically_normal());
            EXPECT_EQ(FileBytes(s.path), FileBytes(t.path));
            ASSERT_EQ(s.image->GetType(), ImageTypeRGB8);
            for (int y = 0; y < t.image->height; ++y)
                ASSERT_EQ(std::memcmp(s.image->rows[y], t.image->rows[y], size_t(3) * t.image->width), 0) << y;
        }
    }
    // One caller's changes reach no other.
    EXPECT_NE(a.shots[0].image.get(), b.shots[0].image.get());
    static_cast<CqdImageRGB8&>(*a.shots[0].image).At(0, 0) = CqdColor(1, 2, 3);
    fs::remove(a.shots[0].path);
    GeneratedShotSet c;
    ASSERT_TRUE(GenerateShotSetOnce(ShotSetKind::kGains6, options, two / "", c, &why)) << why;
    EXPECT_EQ(FileBytes(c.shots[0].path), FileBytes(truth.shots[0].path));
    EXPECT_EQ(std::memcmp(c.shots[0].image->rows[0], truth.shots[0].image->rows[0], 3), 0);
}

}  // namespace

namespace {

// A realistic set drawn at a smaller size (its focal length scales with it) into the folder.
GeneratedShotSet SmallerRealisticSet(ShotSetKind kind, uint32_t seed, int width, int height,
                                     const StitchScratch& folder) {
    ShotSetOptions options = RealisticShotSetOptions(kind, seed);
    options.width = width;
    options.height = height;
    GeneratedShotSet set;
    std::string why;
    EXPECT_TRUE(GenerateShotSet(kind, options, folder / "", set, &why)) << why;
    return set;
}

// Draws the set on one thread into `one` (kept in `set`) and on three into `two`: the files are
// the same, byte for byte.
void DrawOnOneAndThreeThreads(ShotSetKind kind, ShotSetOptions options, const StitchScratch& one,
                              const StitchScratch& two, GeneratedShotSet& set) {
    GeneratedShotSet other;
    std::string why;
    options.threads = 1;
    ASSERT_TRUE(GenerateShotSet(kind, options, one / "", set, &why)) << why;
    options.threads = 3;
    ASSERT_TRUE(GenerateShotSet(kind, options, two / "", other, &why)) << why;
    ASSERT_EQ(set.shots.size(), other.shots.size());
    for (size_t k = 0; k < set.shots.size(); ++k)
        EXPECT_EQ(FileBytes(set.shots[k].path), FileBytes(other.shots[k].path));
}

bool IsRealistic(ShotSetKind kind) {
    return std::find(std::begin(kRealisticShotSets), std::end(kRealisticShotSets), kind) !=
           std::end(kRealisticShotSets);
}

// The sets at the sizes photographers shoot, drawn smaller here: one seed gives the same files
// whatever number of threads draws them, and their truth is the geometry of their pictures.
TEST(ShotSetGenerator, RealisticSetsAreTheSameOnAnyThreadsAndCarryTheirTruth) {
    StitchScratch one, two;
    for (ShotSetKind kind : kRealisticShotSets) {
        SCOPED_TRACE(ShotSetName(kind));
        ShotSetOptions options = RealisticShotSetOptions(kind, 3);
        ASSERT_TRUE(IsRealistic(kind));
        EXPECT_EQ(options.jpegQuality, 92);
        EXPECT_EQ(options.noise, 1.5);
        options.width = 256;
        options.height = 192;
        GeneratedShotSet a;
        ASSERT_NO_FATAL_FAILURE(DrawOnOneAndThreeThreads(kind, options, one, two, a));
        if (kind == ShotSetKind::kExposureRow6) continue;
        const double truth = MeanOverlapLumaDifference(a, {});
        EXPECT_LT(truth, 3.0);
        for (GeneratedShot& s : a.shots) s.rotation = s.start;
        EXPECT_GT(MeanOverlapLumaDifference(a, {}), truth + 3.0);
    }
}

TEST(ShotSetGenerator, RealisticSetsHaveTheirPhotographersSizesAndLenses) {
    struct Expected {
        ShotSetKind kind;
        int width, height, shots;
        double focal, distortion;
    };
    const Expected expected[] = {
        {ShotSetKind::kRow6, 1024, 768, 6, 1100, 0.03},
        {ShotSetKind::kRing12, 1024, 768, 12, 1100, 0.03},
        {ShotSetKind::kRows3x8, 1024, 768, 24, 760, 0.07},
        {ShotSetKind::kExposureRow6, 1024, 768, 6, 1100, 0.03},
        {ShotSetKind::kRing8Large, 4000, 3000, 8, 2600, 0.03},
        {ShotSetKind::kRows4x12, 2000, 1500, 48, 1880, 0.03},
        {ShotSetKind::kHandheldRow7, 1024, 768, 7, 720, 0.03},
        {ShotSetKind::kHandheldRing8Large, 4000, 3000, 8, 2600, 0.03},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(ShotSetName(e.kind));
        const ShotSetOptions options = RealisticShotSetOptions(e.kind, 1);
        EXPECT_EQ(options.width, e.width);
        EXPECT_EQ(options.height, e.height);
        // Drawn a sixteenth of the size, the focal length scales with it.
        StitchScratch folder;
        const GeneratedShotSet set = SmallerRealisticSet(e.kind, 1, e.width / 16, e.height / 16, folder);
        EXPECT_EQ(int(set.shots.size()), e.shots);
        EXPECT_NEAR(set.focal, e.focal / 16, 1e-9);
        EXPECT_EQ(set.distortion, e.distortion);
        if (!set.scene) continue;
        // Taken by hand: the camera moved 2 to 10 cm from one shot to the next, and metered each
        // shot within half a stop of the others' middle.
        double lowest = 10, highest = 0;
        for (size_t k = 0; k < set.shots.size(); ++k) {
            lowest = std::min(lowest, set.shots[k].gain);
            highest = std::max(highest, set.shots[k].gain);
            if (k == 0) continue;
            const double step = set.shots[k].centre.Subtract(set.shots[k - 1].centre).Norm();
            EXPECT_GE(step, 0.02);
            EXPECT_LE(step, 0.10);
        }
        EXPECT_GE(lowest, std::sqrt(0.5));
        EXPECT_LE(highest, std::sqrt(2.0));
        EXPECT_GT(highest / lowest, 1.1);
    }
    // The exposure row's brightest shot is clipped: its brightest pixels are white.
    StitchScratch folder;
    const GeneratedShotSet set = SmallerRealisticSet(ShotSetKind::kExposureRow6, 1, 256, 192, folder);
    ASSERT_EQ(set.shots.size(), 6u);
    double lowest = 10, highest = 0;
    int clipped = 0;
    for (const GeneratedShot& s : set.shots) {
        lowest = std::min(lowest, s.gain);
        highest = std::max(highest, s.gain);
        const auto& image = static_cast<const CqdImageRGB8&>(*s.image);
        int white = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) white += image.At(x, y).r >= 250;
        clipped += white > image.width * image.height / 50;
    }
    EXPECT_EQ(lowest, 0.45);
    EXPECT_EQ(highest, 1.9);
    EXPECT_EQ(clipped, 1);
}

// How well the shots' pictures agree where given rotations take each shot's pixels into its
// neighbours through the true lens: the mean normalised cross-correlation of 7 x 7 patches of
// luma (blind to exposure and the lens's fall-off) around points of a grid, over the points where
// both shots see the far scene, and over those where both see a near thing.
struct PatchAgreement {
    double far = 0, near = 0;
    int farPoints = 0, nearPoints = 0;
};

PatchAgreement AgreementThrough(const GeneratedShotSet& set, const std::map<int32_t, CqdMatrix33>& rotations) {
    auto luma = [](const CqdImage& image, int x, int y) {
        const CqdColor& c = static_cast<const CqdImageRGB8&>(image).At(x, y);
        return LuminanceFromRGB(c.r, c.g, c.b);
    };
    PatchAgreement agreement;
    for (const auto& [idA, idB] : NeighbourPairs(set)) {
        const GeneratedShot &a = *set.Find(idA), &b = *set.Find(idB);
        CqdCameraParameters ra = set.TrueCamera(a), rb = set.TrueCamera(b);
        ra.rotation = rotations.at(idA);
        rb.rotation = rotations.at(idB);
        const CqdDisto1Camera ca = ra.ToDisto1Camera(), cb = rb.ToDisto1Camera();
        for (int y = 4; y < set.height - 4; y += 6)
            for (int x = 4; x < set.width - 4; x += 6) {
                CqdVect2<double> q;
                if (!ShotPixelOfDirection(cb, CameraPixelToWorldRay(ca, {double(x), double(y)}), q)) continue;
                const bool farA = set.SeesFarScene(a, {double(x), double(y)}), farB = set.SeesFarScene(b, q);
                if (farA != farB) continue;
                double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                bool inside = true;
                for (int j = -3; j <= 3 && inside; ++j)
                    for (int i = -3; i <= 3 && inside; ++i) {
                        inside =
                            ShotPixelOfDirection(cb, CameraPixelToWorldRay(ca, {double(x + i), double(y + j)}), q) &&
                            q.x >= 0 && q.y >= 0 && q.x < set.width - 1 && q.y < set.height - 1;
                        if (!inside) break;
                        const int u = int(q.x), v = int(q.y);
                        const double fu = q.x - u, fv = q.y - v;
                        const double lb =
                            (1 - fv) * ((1 - fu) * luma(*b.image, u, v) + fu * luma(*b.image, u + 1, v)) +
                            fv * ((1 - fu) * luma(*b.image, u, v + 1) + fu * luma(*b.image, u + 1, v + 1));
                        const double la = luma(*a.image, x + i, y + j);
                        sa += la, sb += lb, saa += la * la, sbb += lb * lb, sab += la * lb;
                    }
                if (!inside) continue;
                const double n = 49, va = saa / n - sa * sa / n / n, vb = sbb / n - sb * sb / n / n;
                if (va < 4 || vb < 4) continue;  // flat: nothing to agree on
                const double correlation = (sab / n - sa * sb / n / n) / std::sqrt(va * vb);
                (farA ? agreement.far : agreement.near) += correlation;
                ++(farA ? agreement.farPoints : agreement.nearPoints);
            }
    }
    if (agreement.farPoints) agreement.far /= agreement.farPoints;
    if (agreement.nearPoints) agreement.near /= agreement.nearPoints;
    return agreement;
}

std::map<int32_t, CqdMatrix33> RotationsOf(const GeneratedShotSet& set, bool start) {
    std::map<int32_t, CqdMatrix33> out;
    for (const GeneratedShot& s : set.shots) out[s.id] = start ? s.start : s.rotation;
    return out;
}

// The handheld sets, drawn smaller: one seed gives the same files on any threads; through the true
// rotations the far scene agrees and the near things do not (they stand apart from the panorama,
// the camera moved, people walked), and through the template's start nothing does. The truth file
// gives the scene back.
TEST(ShotSetGenerator, HandheldSetsAreTheSameOnAnyThreadsAndCarryTheirTruth) {
    for (ShotSetKind kind : kHandheldShotSets) {
        SCOPED_TRACE(ShotSetName(kind));
        StitchScratch one, two;
        ShotSetOptions options = RealisticShotSetOptions(kind, 2);
        options.width = 512;
        options.height = 384;
        GeneratedShotSet a;
        ASSERT_NO_FATAL_FAILURE(DrawOnOneAndThreeThreads(kind, options, one, two, a));

        const PatchAgreement truth = AgreementThrough(a, RotationsOf(a, false));
        const PatchAgreement start = AgreementThrough(a, RotationsOf(a, true));
        EXPECT_GT(truth.farPoints, 100);
        EXPECT_GT(truth.nearPoints, 100);
        EXPECT_GT(truth.far, 0.85);
        EXPECT_LT(truth.near, truth.far - 0.3);
        EXPECT_LT(start.far, 0.5);

        ASSERT_TRUE(WriteShotSetTruth(a, a.focal, one / ""));
        GeneratedShotSet read;
        ASSERT_TRUE(ReadShotSetTruth(one / "", read));
        ASSERT_EQ(read.shots.size(), a.shots.size());
        int near = 0;
        for (size_t k = 0; k < a.shots.size(); ++k) {
            EXPECT_EQ(read.shots[k].centre, a.shots[k].centre);
            for (int y = 0; y < a.height; y += 16)
                for (int x = 0; x < a.width; x += 16) {
                    const bool far = a.SeesFarScene(a.shots[k], {double(x), double(y)});
                    near += !far;
                    EXPECT_EQ(read.SeesFarScene(read.shots[k], {double(x), double(y)}), far);
                }
        }
        EXPECT_GT(near, 0);

        // The near things stand before the test photograph only: asked for the generator's own
        // landscape, the set is refused, not drawn from nothing.
        options.scene = ShotSetScene::kPlace;
        GeneratedShotSet placed;
        std::string why;
        EXPECT_FALSE(GenerateShotSet(kind, options, two / "", placed, &why));
        EXPECT_NE(why, "");
    }
}

// A template turned by an angle: every shot's start is exactly that far from its truth, about an
// axis of its own, the same for the same seed; no turn is the rig's nominal rotations. The truth
// file keeps the start.
TEST(ShotSetGenerator, TurnedTemplatesStartEveryShotThatFarFromItsTruth) {
    StitchScratch folder;
    GeneratedShotSet set = SmallerRealisticSet(ShotSetKind::kRing12, 5, 128, 96, folder);
    ASSERT_EQ(set.shots.size(), 12u);
    std::set<std::vector<double>> axes;
    for (const GeneratedShot& s : set.shots) {
        EXPECT_NEAR(RotationAngleBetween(s.start, s.rotation), 2.0 * M_PI / 180, 1e-12);
        const CqdQuaternion q = CqdQuaternion::FromMatrix(Matrix33Multiply(s.start, s.rotation.Transpose()));
        axes.insert({std::round(q.x * 1e6), std::round(q.y * 1e6), std::round(q.z * 1e6)});
    }
    EXPECT_EQ(axes.size(), set.shots.size());

    ASSERT_TRUE(WriteShotSetTruth(set, 1234.5, folder / ""));
    GeneratedShotSet read;
    double startFocal = 0;
    ASSERT_TRUE(ReadShotSetTruth(folder / "", read, &startFocal));
    EXPECT_EQ(startFocal, 1234.5);
    ASSERT_EQ(read.shots.size(), set.shots.size());
    for (size_t k = 0; k < set.shots.size(); ++k)
        EXPECT_LT(RotationAngleBetween(read.shots[k].start, set.shots[k].start), 1e-12);

    const GeneratedShotSet turned = [&] {
        GeneratedShotSet copy;
        copy.shots.resize(set.shots.size());
        for (size_t k = 0; k < set.shots.size(); ++k) copy.shots[k].rotation = set.shots[k].rotation;
        TurnShotSetStart(copy, 2.0, 5);
        return copy;
    }();
    for (size_t k = 0; k < set.shots.size(); ++k) EXPECT_EQ(turned.shots[k].start, set.shots[k].start);
    TurnShotSetStart(set, 0, 5);
    for (const GeneratedShot& s : set.shots) EXPECT_EQ(s.start, s.nominal);
}

// The measures the engine is held to, on solutions whose errors are known.
// On a handheld set they measure the far scene alone, to the same figures.
TEST(ShotSetAccuracy, MeasuresSolutionsWithKnownErrors) {
    for (ShotSetKind kind : {ShotSetKind::kRow6, ShotSetKind::kHandheldRow7}) {
        SCOPED_TRACE(ShotSetName(kind));
        StitchScratch folder;
        GeneratedShotSet set = SmallerRealisticSet(kind, 1, 512, 384, folder);
        // An open row: each shot and the next.
        const int32_t shots = int32_t(set.shots.size());
        std::vector<std::pair<int32_t, int32_t>> row;
        for (int32_t id = 1; id < shots; ++id) row.emplace_back(id, id + 1);
        EXPECT_EQ(NeighbourPairs(set), row);
        const double pairs = shots - 1;

        struct Case {
            const char* name;
            std::function<void(GeneratedShotSet&, ShotSetMosaic&)> solve;
            double focalOffset;
            double rotationMean, rotationMax, transferMean, transferWorst;  // < 0: at least its absolute value
            int32_t worstShot;                                              // a shot of the worst pair
        };
        const double f = set.focal;
        const Case cases[] = {
            {"the truth",
             [](GeneratedShotSet& s, ShotSetMosaic& m) {
                 for (const GeneratedShot& shot : s.shots) {
                     m.mosaic.FindShotCamera(shot.id)->Set(0, s.TrueCamera(shot));
                     m.mosaic.SetShotStitchIndex(shot.id, 1);
                 }
             },
             0, 0, 0, 0, 0, 0},
            // Shot 4 turned by a tenth of a degree about its view's horizontal axis: its two pairs are
            // that far off, and a point crosses into it or out of it f times that many pixels off.
            {"one shot a tenth of a degree off",
             [](GeneratedShotSet& s, ShotSetMosaic& m) {
                 for (const GeneratedShot& shot : s.shots) {
                     CqdCameraParameters camera = s.TrueCamera(shot);
                     if (shot.id == 4)
                         camera.rotation = Matrix33Multiply(RotationAboutX(0.1 * M_PI / 180), camera.rotation);
                     m.mosaic.FindShotCamera(shot.id)->Set(0, camera);
                     m.mosaic.SetShotStitchIndex(shot.id, 1);
                 }
             },
             0, 0.1 * 2 / pairs, 0.1, f * 0.1 * M_PI / 180 * 2 / pairs, f * 0.1 * M_PI / 180, 4},
            // The template itself: every shot 2 degrees off, the focal length 5 % long.
            {"the start",
             [](GeneratedShotSet& s, ShotSetMosaic& m) {
                 for (const GeneratedShot& shot : s.shots) m.mosaic.SetShotStitchIndex(shot.id, 1);
             },
             0.05, -1.0, -2.0, -10.0, -20.0, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ShotSetMosaic mosaic(set, c.focalOffset);
            c.solve(set, mosaic);
            const ShotSetAccuracy a = MeasureAccuracy(set, MosaicSolution(mosaic.mosaic));
            EXPECT_EQ(a.placed, shots);
            EXPECT_EQ(a.pairs, shots - 1);
            EXPECT_NEAR(a.focalRelative, c.focalOffset, 1e-12);
            EXPECT_NEAR(a.distortionError, c.focalOffset ? -set.distortion : 0, 1e-12);
            auto expect = [](double measured, double expected, double tolerance) {
                if (expected < 0) {
                    EXPECT_GT(measured, -expected);
                } else {
                    EXPECT_NEAR(measured, expected, tolerance);
                }
            };
            expect(a.rotationMeanDegrees, c.rotationMean, 1e-9);
            expect(a.rotationMaxDegrees, c.rotationMax, 1e-9);
            // Over the overlap the shift varies a little with the distortion and the lens.
            expect(a.transferMeanPixels, c.transferMean, 0.15 * c.transferMean + 1e-6);
            expect(a.transferWorstPixels, c.transferWorst, 0.15 * c.transferWorst + 1e-6);
            if (c.worstShot) {
                EXPECT_TRUE(a.worstPairA == c.worstShot || a.worstPairB == c.worstShot);
            }
        }

        // Shots the solution did not place count in no pair.
        ShotSetMosaic partial(set, 0);
        for (const GeneratedShot& shot : set.shots) partial.mosaic.SetShotStitchIndex(shot.id, shot.id == 3 ? 0 : 1);
        const ShotSetAccuracy a = MeasureAccuracy(set, MosaicSolution(partial.mosaic));
        EXPECT_EQ(a.placed, shots - 1);
        EXPECT_EQ(a.pairs, shots - 3);
    }
}

}  // namespace
