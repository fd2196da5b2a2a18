#include "stitch/CqdImageAlgoMCM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StitchTestSupport.h"
#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdRotation.h"
#include "stitch/CornerDetector.h"

namespace {

CqdImageGrayF ToFloat(const CqdImageGray8& a) {
    CqdImageGrayF f(a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) f.At(x, y) = float(a.At(x, y).v);
    return f;
}

CqdMatrix33 Translation(double dx, double dy) { return CqdMatrix33(1, 0, dx, 0, 1, dy, 0, 0, 1); }

CqdPointMap Grid(int n, double x0, double y0, double step) {
    CqdPointMap points;
    for (int k = 0; k < n; ++k) points[k] = {x0 + step * (k % 7), y0 + step * (k / 7)};
    return points;
}

// A smooth picture with detail in every direction, defined between pixels too: a sum of waves
// whose wavelengths run from 6 to 40 pixels, around 128.
double Waves(double x, double y) {
    static const double kWaves[][4] = {
        {0.95, 0.31, 0.4, 22},   {-0.22, 0.87, 1.9, 20}, {0.41, -0.63, 3.1, 18}, {0.16, 0.18, 0.7, 25},
        {-0.55, -0.12, 5.2, 15}, {0.07, -0.34, 2.6, 21}, {0.63, 0.58, 4.4, 12},  {-0.83, 0.46, 1.1, 10},
    };
    double v = 128;
    for (const auto& w : kWaves) v += w[3] * std::sin(w[0] * x + w[1] * y + w[2]);
    return v;
}

// The waves moved by (dx, dy): pixel (x, y) shows Waves(x - dx, y - dy).
CqdImageGrayF WavesPicture(int w, int h, double dx, double dy) {
    CqdImageGrayF picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.At(x, y) = float(Waves(x - dx, y - dy));
    return picture;
}

GreyPyramid Pyramid(const CqdImage& image, int levels) {
    GreyPyramid pyramid;
    EXPECT_TRUE(BuildGreyPyramid(image, pyramid, kPyramidGreyCopy, levels));
    return pyramid;
}

TEST(CqdImageAlgoMCM, PointsTooNearTheBorderAndFlatWindowsDoNotMatch) {
    CqdImageGray8 a = GrainyPicture(120, 120);
    CqdImageGrayF fa = ToFloat(a), fb = ToFloat(a);
    CqdImageGrayF cache(120 + 10, 120 + 10);
    ClearWarpCache(cache);
    const MatchParams params{5, 5, 0.7f};
    CqdVect2<double> out(-1, -1);
    // trunc(3.9) = 3 < W = 5.
    EXPECT_EQ(SearchBestCorrelation({3.9, 50}, CqdMatrix33(), fa, fb, out, cache, params), -2.0);
    EXPECT_EQ(out, CqdVect2<double>(-1, -1));
    EXPECT_NEAR(SearchBestCorrelation({60.7, 50.2}, CqdMatrix33(), fa, fb, out, cache, params), 1.0, 1e-6);
    // The match keeps the point's fraction: it moves by the offset found.
    EXPECT_EQ(out, CqdVect2<double>(60.7, 50.2));

    // A flat first window correlates 0 with everything (its spread taken as 1, no NaN); a
    // correlation only equal to the threshold is no match.
    CqdImageGrayF flat(120, 120);
    flat.Fill(7.0f);
    const MatchParams atZero{5, 5, 0.0f};
    ClearWarpCache(cache);
    EXPECT_EQ(SearchBestCorrelation({60, 60}, CqdMatrix33(), flat, fb, out, cache, atZero), -2.0);
    EXPECT_EQ(out, CqdVect2<double>(60, 60));
}

// The best correlation of a search as each offset's window on its own scores it: added up in
// reading order, skipped where a cell maps outside the second picture (a pixel whose bilinear
// neighbour is missing) or where the window is flat; the first of equal scores is kept. -2 for none.
double BestCorrelationWindowByWindow(const CqdImageGrayF& a, const CqdImageGrayF& b, int i, int j, int tx, int ty,
                                     const MatchParams& params) {
    const int S = params.searchRadius, W = params.windowHalf, side = 2 * W + 1;
    const double n = double(side) * side;
    std::vector<double> first;
    double meanA = 0;
    for (int y = -W; y <= W; ++y)
        for (int x = -W; x <= W; ++x) meanA += first.emplace_back(a.At(i + x, j + y).v);
    meanA /= n;
    double va = 0;
    for (double& f : first) {
        f -= meanA;
        va += f * f;
    }
    const double rootA = std::sqrt(va == 0 ? 1 : va);
    double best = params.threshold;
    bool found = false;
    for (int dy = -S; dy <= S; ++dy)
        for (int dx = -S; dx <= S; ++dx) {
            double sumB = 0, squares = 0, cross = 0;
            bool inside = true;
            for (int y = -W, k = 0; y <= W && inside; ++y)
                for (int x = -W; x <= W && inside; ++x, ++k) {
                    const int u = i + dx + x + tx, v = j + dy + y + ty;
                    inside = u >= 0 && v >= 0 && u < b.width - 1 && v < b.height - 1;
                    if (!inside) break;
                    const double c = b.At(u, v).v;
                    sumB += c;
                    squares += c * c;
                    cross += first[size_t(k)] * c;
                }
            const double vb = squares - sumB * sumB / n;
            if (!inside || !(vb > 1e-12 * squares)) continue;
            const double correlation = cross / (rootA * std::sqrt(vb));
            if (correlation > best) {
                best = correlation;
                found = true;
            }
        }
    return found ? best : -2.0;
}

// The search scores neighbouring offsets together, four or eight at once; every score must still
// be the one of the window on its own, to the last bit, for every radius (rows of fewer offsets
// than are taken at once, of exactly as many, and rows whose last group overlaps the one before,
// with whatever vector registers the processor has) and around points
// whose search reaches beyond the second picture. Unrelated pictures and a threshold below every
// score put the best offset anywhere in its row.
TEST(CqdImageAlgoMCM, EveryOffsetScoresAsItsWindowOnItsOwn) {
    const CqdImageGrayF a = ToFloat(GrainyPicture(96, 96)), b = ToFloat(GrainyPicture(96, 96, 23));
    for (int windowHalf : {2, 5})
        for (int radius = 0; radius <= 10; ++radius) {
            const MatchParams params{radius, windowHalf, -1.0f};
            const int reach = radius + windowHalf;
            const struct {
                const char* where;
                int tx, ty;
            } places[] = {
                {"inside", 0, 0}, {"reaching beyond the left edge", -reach, 1}, {"beyond the bottom", 2, reach}};
            for (const auto& place : places)
                for (int k = 0; k < 12; ++k) {
                    const int i = reach + 1 + 5 * k, j = reach + 1 + 3 * k;
                    SCOPED_TRACE(testing::Message() << "window " << windowHalf << ", radius " << radius << ", "
                                                    << place.where << ", point " << k);
                    CqdImageGrayF cache(a.width + 2 * radius, a.height + 2 * radius);
                    ClearWarpCache(cache);
                    CqdVect2<double> out;
                    const double expected = BestCorrelationWindowByWindow(a, b, i, j, place.tx, place.ty, params);
                    EXPECT_EQ(SearchBestCorrelation({double(i), double(j)}, Translation(place.tx, place.ty), a, b, out,
                                                    cache, params),
                              expected);
                }
        }
}

TEST(CqdImageAlgoMCM, PassesCountAndKeepOnlyTheMatchedIds) {
    CqdImageGray8 a = GrainyPicture(160, 160);
    CqdImageGray8 b = Shifted(a, 3, -2);
    CqdPointMap p = Grid(21, 30, 30, 15);
    p[100] = {2, 2};  // too near the border
    CqdPointMap q;
    q[555] = {1, 1};  // an id the first set does not have stays
    const MatchStats stats = MatchPoints(p, CqdMatrix33(), a, b, {5, 5, 0.7f}, q);
    EXPECT_EQ(stats.matched, 21);
    EXPECT_EQ(stats.unmatched, 1);
    EXPECT_NEAR(stats.mean, 1.0f, 1e-5);
    EXPECT_EQ(q.size(), 22u);
    EXPECT_EQ(q.count(100), 0u);
    EXPECT_EQ(q.at(8), p.at(8).Add({3, -2}));
    // RGBA levels are not matched at all.
    CqdImageRGBA8 alpha(160, 160, true);
    EXPECT_EQ(MatchPoints(p, CqdMatrix33(), alpha, alpha, {5, 5, 0.7f}, q).matched, 0);
}

// A picture moved by a fraction of a pixel: every point lands where it moved to, not on the
// nearest whole offset.
TEST(CqdImageAlgoMCM, MatchesLandBetweenPixels) {
    struct Case {
        const char* name;
        double dx, dy;
    };
    const Case cases[] = {{"a third", 0.33, -0.33}, {"a half", 2.5, 1.5}, {"three quarters", -3.75, 4.25}};
    const CqdImageGrayF a = WavesPicture(160, 160, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CqdImageGrayF b = WavesPicture(160, 160, c.dx, c.dy);
        const CqdPointMap p = Grid(21, 40.3, 40.6, 13);
        CqdPointMap q;
        EXPECT_EQ(MatchPointsFloat(p, CqdMatrix33(), a, b, {5, 5, 0.7f}, q).matched, 21);
        for (const auto& [id, point] : p)
            EXPECT_LT(std::hypot(q.at(id).x - point.x - c.dx, q.at(id).y - point.y - c.dy), 0.05) << id;
    }
}

// Two pictures through one strong barrel lens (k = 0.25, 30 pixels at the corners) that look at a
// plane moved between them: no homography of the real pixels relates them, one of the undistorted
// pixels does. Matched through both lenses, the points land where the lenses put them and the
// fit keeps them; through the homography alone, a third of them lie too far from where it fits.
TEST(CqdImageAlgoMCM, AMatchThroughTheLensesFollowsTheirDistortion) {
    const double f = 260, cx = 160, cy = 120, k = 0.25, tx = 100, ty = 10;
    auto ideal = [&](double x, double y) {
        const double nx = (x - cx) / f, ny = (y - cy) / f, s = 1 + k * (nx * nx + ny * ny);
        return CqdVect2<double>(cx + f * nx * s, cy + f * ny * s);
    };
    // The real pixel of an ideal one, by Newton's steps on the radius.
    auto real = [&](const CqdVect2<double>& u) {
        const double ru = std::hypot(u.x - cx, u.y - cy) / f;
        double r = ru;
        for (int step = 0; step < 50; ++step) r -= (r + k * r * r * r - ru) / (1 + 3 * k * r * r);
        const double scale = ru > 0 ? r / ru : 1;
        return CqdVect2<double>(cx + (u.x - cx) * scale, cy + (u.y - cy) * scale);
    };
    CqdImageGray8 a(320, 240), b(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const CqdVect2<double> u = ideal(x, y);
            a.At(x, y) = uint8_t(std::lround(Waves(u.x, u.y)));
            b.At(x, y) = uint8_t(std::lround(Waves(u.x - tx, u.y - ty)));
        }
    GreyPyramid pa = Pyramid(a, 1), pb = Pyramid(b, 1);
    CqdPointMap p;
    int inside = 0;  // points whose window lies in b around their true place
    for (int n = 0; n < 80; ++n) {
        p[n] = {12.3 + 19 * (n % 10), 14.7 + 27 * (n / 10)};
        const CqdVect2<double> u = ideal(p[n].x, p[n].y), t = real({u.x + tx, u.y + ty});
        if (t.x > 8 && t.y > 8 && t.x < 311 && t.y < 231) ++inside;
    }
    ASSERT_GT(inside, 30);
    MatchLens lens;
    lens.intrinsics = {{{f, 0, cx}, {0, f, cy}}};
    lens.distortion = k;
    CqdImageAlgoMCM_Impl matcher;
    for (bool lenses : {false, true}) {
        SCOPED_TRACE(lenses ? "through the lenses" : "homography alone");
        MatchOptions options;
        if (lenses) options.lensA = options.lensB = &lens;
        CqdMatrix33 h = Translation(tx, ty);
        CqdPointMap q;
        matcher.MatchImagePyramids(h, pa, pb, p, q, nullptr, nullptr, 0, kMatchKnownPairs, true, 1, nullptr, &options);
        if (!lenses) {
            EXPECT_LT(4 * options.inliers, 3 * inside);
            continue;
        }
        EXPECT_GE(10 * options.inliers, 9 * inside);
        for (const auto& [id, m] : q) {
            const CqdVect2<double> u = ideal(p.at(id).x, p.at(id).y);
            const CqdVect2<double> truth = real({u.x + tx, u.y + ty});
            EXPECT_LT(std::hypot(m.x - truth.x, m.y - truth.y), 0.1) << id;
        }
    }
}

TEST(CqdImageAlgoMCM, FinalScoreNeedsMoreThanSixPointsAndZeroLevelsOnlyScores) {
    CqdImageGray8 a = GrainyPicture(100, 100);
    GreyPyramid pa = Pyramid(a, 1), pb = Pyramid(a, 1);
    CqdImageAlgoMCM_Impl matcher;
    for (int n : {6, 7}) {
        CqdPointMap p = Grid(n, 20, 20, 9), q;
        CqdMatrix33 h;
        const double score =
            matcher.MatchImagePyramids(h, pa, pb, p, q, nullptr, nullptr, 0, kMatchTwice, true, 0, nullptr);
        if (n == 6)
            EXPECT_EQ(score, -2.0);
        else
            EXPECT_NEAR(score, 1.0, 1e-9);
        EXPECT_TRUE(q.empty());  // no matching pass took place
    }
    // Flat 11 x 11 windows in both pictures score (1 + 0)/2.
    CqdImageGray8 flat(40, 40);
    flat.Fill(90);
    EXPECT_DOUBLE_EQ(FinalMatchScore(CqdMatrix33(), flat, flat, {20, 20}, 5), 0.5);
    EXPECT_EQ(FinalMatchScore(CqdMatrix33(), flat, flat, {3, 20}, 5), 0.0);
}

TEST(CqdImageAlgoMCM, PointsBehindTheSecondCameraNeverMatch) {
    // −I maps every point onto itself through the division, but with w = −1 it sends the whole
    // picture behind the second camera: nothing may match and no score may come of it.
    CqdImageGray8 a = GrainyPicture(120, 120);
    const CqdMatrix33 behind(-1, 0, 0, 0, -1, 0, 0, 0, -1);
    CqdPointMap p = Grid(14, 30, 30, 8), q;
    EXPECT_EQ(MatchPoints(p, behind, a, a, {5, 5, 0.7f}, q).matched, 0);
    EXPECT_EQ(FinalMatchScore(behind, a, a, {60, 60}, 5), 0.0);
    CqdImageGrayF fa = ToFloat(a), cache(130, 130);
    ClearWarpCache(cache);
    EXPECT_TRUE(FillWarpCache(cache, fa, 20, 20, 40, 40, behind, 5));
    // Half the rectangle behind: those cells are outside, the others sampled.
    const CqdMatrix33 horizon(1, 0, 0, 0, 1, 0, -0.02, 0, 1);
    ClearWarpCache(cache);
    EXPECT_FALSE(FillWarpCache(cache, fa, 30, 30, 70, 40, horizon, 5));
    EXPECT_EQ(cache.At(60 + 5, 35 + 5).v, 3e38f);
    EXPECT_NE(cache.At(35 + 5, 35 + 5).v, 3e38f);
    EXPECT_EQ(cache.At(20, 20).v, 3.4028235e38f);  // outside the rectangle: untouched
}

TEST(CqdImageAlgoMCM, CoarseSearchRadiusShrinksWithTheLevelsButNotBelowFive) {
    // b is a shifted by 120 pixels, 30 at the coarsest of three levels: radius trunc(200/4) = 50
    // reaches it, trunc(16/4) raised to 5 does not.
    CqdImageGray8 a = GrainyPicture(600, 400);
    CqdImageGray8 b = Shifted(a, 120, 0);
    GreyPyramid pa = Pyramid(a, 3), pb = Pyramid(b, 3);
    CqdPointMap p;
    for (int k = 0; k < 24; ++k) p[k] = {20.0 + 4 * (k % 6), 20.0 + 9 * (k / 6)};
    CqdImageAlgoMCM_Impl matcher;
    struct Case {
        int radius;
        bool found;
    };
    for (Case c : {Case{200, true}, Case{16, false}}) {
        CqdMatrix33 h;
        CqdPointMap q;
        const MatchParams coarse{c.radius, 6, 0.6f};
        const double score =
            matcher.MatchImagePyramids(h, pa, pb, p, q, &coarse, nullptr, 0, kMatchTwice, true, 3, nullptr);
        if (c.found) {
            EXPECT_GT(score, 0.95);
            EXPECT_LT(LargestGridDistance(h, Translation(120, 0), 150, 50, 450, 350), 0.05);
            EXPECT_EQ(q.size(), p.size());
            EXPECT_NEAR(q.at(5).x, 4 * p.at(5).x + 120, 0.05);  // level-0 pixels of b
        } else {
            EXPECT_EQ(score, -2.0);
        }
    }
}

TEST(CqdImageAlgoMCM, KnownPairsAreFittedWithoutMatchingAndLevelsDoubleTheHomography) {
    CqdImageGray8 a = GrainyPicture(256, 256);
    CqdImageGray8 b = Shifted(a, 6, 2);
    CqdImageAlgoMCM_Impl matcher;
    {
        // Mode 1 with four pairs known: no match is searched, H comes from the four.
        GreyPyramid pa = Pyramid(a, 1), pb = Pyramid(b, 1);
        CqdPointMap p = Grid(20, 40, 40, 20), q;
        for (int k : {0, 1, 7, 9}) q[k] = p[k].Add({6, 2});
        CqdMatrix33 h;
        const double score =
            matcher.MatchImagePyramids(h, pa, pb, p, q, nullptr, nullptr, 0, kMatchKnownPairs, true, 1, nullptr);
        EXPECT_GT(score, 0.99);
        EXPECT_LT(LargestGridDistance(h, Translation(6, 2), 0, 0, 255, 255), 1e-9);
        EXPECT_EQ(q.size(), 4u);
    }
    {
        // Two levels in mode 2: H starts at level 1 as (3, 1) and ends at level 0 as (6, 2).
        GreyPyramid pa = Pyramid(a, 2), pb = Pyramid(b, 2);
        CqdPointMap p = Grid(20, 20, 20, 12), q;
        CqdMatrix33 h = Translation(3, 1);
        const double score =
            matcher.MatchImagePyramids(h, pa, pb, p, q, nullptr, nullptr, 0, kMatchTwice, true, 2, nullptr);
        EXPECT_GT(score, 0.99);
        EXPECT_LT(LargestGridDistance(h, Translation(6, 2), 0, 0, 255, 255), 1e-6);
    }
    {
        // A callback that refuses a level fails the match.
        GreyPyramid pa = Pyramid(a, 1), pb = Pyramid(b, 1);
        CqdPointMap p = Grid(20, 40, 40, 20), q;
        CqdMatrix33 h = Translation(6, 2);
        auto refuse = [](const MatchStats&, double, void*) { return false; };
        EXPECT_EQ(matcher.MatchImagePyramids(h, pa, pb, p, q, nullptr, refuse, 0, kMatchOnce, false, 1, nullptr), -2.0);
    }
}

// Matching a picture of the photograph against a view of it made by ImageMagick through a known
// homography, from corners of the first picture's coarsest level and a start that is off by
// several pixels: the homography found agrees with the true one over the overlap.
struct PairCase {
    const char* name;
    CqdMatrix33 truth;  // level-0 pixels of a to level-0 pixels of b
    CqdMatrix33 start;
    std::string makeA, makeB;  // convert arguments after the photograph's name
};

void ExpectRecovered(const PairCase& c) {
    SCOPED_TRACE(c.name);
    StitchScratch dir;
    const std::string photo = PhotographPath();
    ASSERT_TRUE(RunQuietly("convert " + photo + " " + c.makeA + " -colorspace Gray -depth 8 " + dir / "a.pgm"));
    ASSERT_TRUE(RunQuietly("convert " + photo + " " + c.makeB + " -colorspace Gray -depth 8 " + dir / "b.pgm"));
    auto a = LoadPicture(dir / "a.pgm", true), b = LoadPicture(dir / "b.pgm", true);
    ASSERT_TRUE(a && b);
    const int levels = 3;
    GreyPyramid pa = Pyramid(*a, levels), pb = Pyramid(*b, levels);
    CornerMap corners;
    int radius = 0, nextId = 0;
    ASSERT_TRUE(DetectCorners(*pa[levels - 1], 400, 20, 200, 1000, radius, corners, nextId, false));
    CqdPointMap p, q;
    for (const auto& [id, corner] : corners) p[id] = {corner.x, corner.y};
    // The start at the coarsest level.
    CqdMatrix33 h = c.start;
    const double s = 4;
    h(0, 2) /= s, h(1, 2) /= s, h(2, 0) *= s, h(2, 1) *= s;
    CqdImageAlgoMCM_Impl matcher;
    const MatchParams coarse{60, 6, 0.6f};
    const double score =
        matcher.MatchImagePyramids(h, pa, pb, p, q, &coarse, nullptr, 0, kMatchTwice, true, levels, nullptr);
    EXPECT_GT(score, 0.8);
    EXPECT_GT(q.size(), 100u);
    // The homography is the exact fit of the best four matches, each found between pixels: a few
    // hundredths of a pixel over the overlap (whole-pixel offsets left about a third).
    EXPECT_LT(GridDistanceRms(h, c.truth, 150, 120, a->width - 150, a->height - 120), 0.05);
    EXPECT_LT(LargestGridDistance(h, c.truth, 150, 120, a->width - 150, a->height - 120), 0.15);
}

TEST(CqdImageAlgoMCM, RecoversAPerspectiveMadeByImageMagick) {
    // a: 1024 x 640 of the photograph's lower middle; b: the same part through a perspective.
    const CqdVect2<double> from[4] = {{0, 0}, {1023, 0}, {1023, 639}, {0, 639}};
    const CqdVect2<double> to[4] = {{31, 12}, {990, -20}, {1040, 655}, {-12, 610}};
    CqdMatrix33 truth;
    ASSERT_TRUE(FourPointHomography(from, to, truth));
    PairCase c{"perspective", truth, Matrix33Multiply(Translation(9, -7), truth), "-crop 1024x640+700+800 +repage",
               "-crop 1024x640+700+800 +repage -virtual-pixel black -distort Perspective '" +
                   PerspectiveArguments(from, to) + "'"};
    ExpectRecovered(c);
}

TEST(CqdImageAlgoMCM, RecoversTheHomographyOfTwoTurnedCameras) {
    // The photograph seen by a camera of focal 1500 at its centre; two 1024 x 640 views turned
    // 4 degrees left and right (and one a degree up); b's start comes from cameras off by 0.3°.
    const CqdMatrix33 photoK(1500, 0, 1280, 0, 1500, 800, 0, 0, 1);
    const CqdMatrix33 viewK(1500, 0, 512, 0, 1500, 320, 0, 0, 1);
    const CqdMatrix33 ra = RotationFromAnglesXYZ(0, -4 * kDegreesToRadians, 0);
    const CqdMatrix33 rb = RotationFromAnglesXYZ(1 * kDegreesToRadians, 4 * kDegreesToRadians, 0);
    const CqdMatrix33 rbOff = RotationFromAnglesXYZ(1.3 * kDegreesToRadians, 4.2 * kDegreesToRadians, 0);
    auto view = [&](const CqdMatrix33& r) {
        // Photograph pixels to view pixels: K_view · R · K_photo⁻¹; ImageMagick gets the view's
        // corners and where they lie in the photograph.
        const CqdMatrix33 toView = Matrix33Multiply(Matrix33Multiply(viewK, r), photoK.Inverse());
        const CqdMatrix33 toPhoto = toView.Inverse();
        CqdVect2<double> corners[4] = {{0, 0}, {1023, 0}, {1023, 639}, {0, 639}}, inPhoto[4];
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(ApplyHomography(toPhoto, corners[k], inPhoto[k]));
        return "-virtual-pixel black -define distort:viewport=1024x640+0+0 -distort Perspective '" +
               PerspectiveArguments(inPhoto, corners) + "' +repage";
    };
    auto between = [&](const CqdMatrix33& r) {
        return Matrix33Multiply(Matrix33Multiply(viewK, Matrix33Multiply(r, ra.Transpose())), viewK.Inverse());
    };
    ExpectRecovered({"cameras", between(rb), between(rbOff), view(ra), view(rb)});
}

TEST(CqdImageAlgoMCM, SeededMatchersAndCameraMatching) {
    const CqdFeatureRecord f1{1.0, {{10, 10, 1}, {14, 10, 1}}}, f2{2.0, {{60, 40, 1}, {60, 44, 1}}};
    const CqdFeatureRecord g1{1.3, {{15, 12, 1}, {19, 12, 1}}}, g2{2.4, {{65, 42, 1}, {65, 46, 1}}};
    EXPECT_TRUE(FeaturePairsCompatible(f1, f2, g1, g2));
    EXPECT_FALSE(FeaturePairsCompatible(f1, f2, g2, g1));  // attributes apart
    const CqdFeatureRecord far{2.0, {{160, 40, 1}, {160, 44, 1}}};
    EXPECT_FALSE(FeaturePairsCompatible(f1, far, g1, g2));  // distances apart
    CqdMatrix33 m;
    ASSERT_TRUE(TransformFromTwoPairs(f1, f2, g1, g2, m));
    EXPECT_LT(LargestGridDistance(m, Translation(5, 2), 0, 0, 100, 100), 1e-9);

    // The seed moves the coarsest level of a by (5, 2), as b is moved.
    CqdImageGray8 a = GrainyPicture(400, 400);
    CqdImageGray8 b = Shifted(a, 20, 8);
    GreyPyramid pa = Pyramid(a, 3), pb = Pyramid(b, 3);
    CqdPointMap p, q;
    for (int k = 0; k < 30; ++k) p[k] = {20.0 + 12 * (k % 6), 20.0 + 12 * (k / 6)};
    EXPECT_GT(MatchFromFeaturePairs(pa, pb, {f1, f2}, {g1, g2}, p, q, 3), 0.95);
    EXPECT_NEAR(q.at(7).x, 4 * p.at(7).x + 20, 0.05);
    EXPECT_EQ(MatchFromFeaturePairs(pa, pb, {f1}, {g1, g2}, p, q, 3), 0.0);  // no pair to seed with

    // A camera without rotation or distortion matches a picture with itself where it is.
    CqdDisto1Camera camera(CqdMatrix34(), {200, 200}, 500, 1, 0);
    CqdPointMap r;
    EXPECT_EQ(MatchPointsWithCamera(p, camera, a, a, {5, 5, 0.7f}, r).matched, 30);
}

}  // namespace
