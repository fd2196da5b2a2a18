// The patch matcher: planes, the offset search, the score, warps, translation matching of views
// of the photograph that ImageMagick shifted, turned and scaled, and the warp cache.
#include "stitch/PatchMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "StitchTestSupport.h"
#include "stitch/CornerDetector.h"
#include "stitch/RecursiveGaussian.h"

// Positions read as positions in failure messages (found through the argument's namespace).
static void PrintTo(const CqdVect2<double>& v, std::ostream* os) { *os << '(' << v.x << ", " << v.y << ')'; }

namespace {

CqdImageRGB8 ColourFrom(const CqdImageGray8& r, const CqdImageGray8& g, const CqdImageGray8& b) {
    CqdImageRGB8 out(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) out.At(x, y) = CqdColor(r.At(x, y).v, g.At(x, y).v, b.At(x, y).v);
    return out;
}

CqdImageGray8 Negative(const CqdImageGray8& a) {
    CqdImageGray8 out(a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) out.At(x, y) = uint8_t(255 - a.At(x, y).v);
    return out;
}

// One float plane of the given size holding a smooth surface without repeats, so that the
// nearest whole placement always costs least.
PatchPlanes SmoothPlane(int w, int h) {
    PatchPlanes p;
    p.width = w;
    p.height = h;
    p.count = 1;
    p.values.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.values[size_t(y) * w + x] = float(50 + 4 * x + 3 * y + 0.25 * x * y - 0.12 * x * x + 0.08 * y * y);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Planes

TEST(PatchPlanes, LaplacianIsTheSumOfBothSecondDerivatives) {
    // A direct convolution with the kernel h2(x)·h0(y) + h0(x)·h2(y) made of the one-dimensional
    // filters' own responses (tested against the Gaussian on their own): the planes must hold
    // both terms, along the right axes and at the right place, and lose little to filtering the
    // rows and columns end to end within a margin of 8.
    const CqdImageGray8 picture = GrainyPicture(80, 70);
    const int x0 = 20, y0 = 15, w = 30, h = 25;
    PatchPlanes planes;
    ASSERT_TRUE(LaplacianPlanes(picture, x0, y0, w, h, planes));
    ASSERT_EQ(planes.width, w);
    ASSERT_EQ(planes.height, h);
    ASSERT_EQ(planes.count, 1);
    constexpr int R = 14;  // where the responses have faded to nothing
    double impulse[2 * R + 1] = {}, h0[2 * R + 1], h2[2 * R + 1];
    impulse[R] = 1;
    RecursiveFilterLine(RecursiveGaussianCoefficients(2, 0), impulse, h0, 2 * R + 1);
    RecursiveFilterLine(RecursiveGaussianCoefficients(2, 2), impulse, h2, 2 * R + 1);
    double differences = 0, signal = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double expected = 0;
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx)
                    expected +=
                        picture.At(x0 + i - dx, y0 + j - dy).v * (h2[dx + R] * h0[dy + R] + h0[dx + R] * h2[dy + R]);
            const double got = planes.Plane(0)[j * w + i];
            differences += (got - expected) * (got - expected);
            signal += expected * expected;
        }
    EXPECT_LT(std::sqrt(differences / signal), 0.02);
}

TEST(PatchPlanes, ColourPlanesAreRedGreenBlueAndMarginsMustFit) {
    const CqdImageGray8 r = GrainyPicture(60, 50, 1), g = GrainyPicture(60, 50, 2), b = GrainyPicture(60, 50, 3);
    const CqdImageRGB8 colour = ColourFrom(r, g, b);
    const CqdImageGray8* channels[3] = {&r, &g, &b};
    for (bool prefilter : {false, true}) {
        SCOPED_TRACE(prefilter ? "Laplacian" : "samples");
        auto make = prefilter ? LaplacianPlanes : SplitColorPlanes;
        PatchPlanes planes;
        ASSERT_TRUE(make(colour, 10, 9, 20, 15, planes));
        ASSERT_EQ(planes.count, 3);
        for (int k = 0; k < 3; ++k) {
            PatchPlanes grey;
            ASSERT_TRUE(make(*channels[k], 10, 9, 20, 15, grey));
            for (int t = 0; t < 20 * 15; ++t) ASSERT_EQ(planes.Plane(k)[t], grey.Plane(0)[t]) << "plane " << k;
        }
    }
    PatchPlanes planes;
    EXPECT_TRUE(LaplacianPlanes(r, 8, 8, 44, 34, planes));  // margin touches every edge
    EXPECT_FALSE(LaplacianPlanes(r, 7, 8, 20, 20, planes));
    EXPECT_FALSE(LaplacianPlanes(r, 8, 8, 45, 20, planes));
    EXPECT_TRUE(SplitColorPlanes(r, 0, 0, 60, 50, planes));
    EXPECT_FALSE(SplitColorPlanes(r, 0, 1, 60, 50, planes));
    CqdImageRGBA8 alpha(60, 50, true);
    EXPECT_FALSE(SplitColorPlanes(alpha, 0, 0, 10, 10, planes));
}

// ---------------------------------------------------------------------------------------------
// Offset search

// The patch is cut from the region's bilinear model at a known offset, so exactly one grid point
// has cost 0.
TEST(SearchPatchOffset, FindsAnOffsetOnTheSubPixelGridAnywhereInTheRegion) {
    const int pw = 7, ph = 5;
    const PatchPlanes region = SmoothPlane(21, 16);  // 20 x 15 searched, plus a column and a row
    const int nx = 20 - pw + 1, ny = 15 - ph + 1;
    struct Case {
        const char* name;
        double ox, oy;
    };
    // The far corner's model blends into the region's extra column and row.
    const Case cases[] = {
        {"inside", 3 + 3 / 8.0, 2 + 5 / 8.0},
        {"origin", 0, 0},
        {"far corner", nx - 1 + 7 / 8.0, ny - 1 + 1 / 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchPlanes patch = SmoothPlane(pw, ph);
        const int cx = int(c.ox), cy = int(c.oy);
        const double u = c.ox - cx, v = c.oy - cy;
        for (int j = 0; j < ph; ++j)
            for (int i = 0; i < pw; ++i) {
                const float* R = region.values.data() + (cy + j) * 21 + cx + i;
                patch.values[j * pw + i] =
                    float((1 - v) * ((1 - u) * R[0] + u * R[1]) + v * ((1 - u) * R[21] + u * R[22]));
            }
        double ox = -1, oy = -1;
        ASSERT_TRUE(SearchPatchOffset(patch, region, 8, ox, oy));
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
    }
}

TEST(SearchPatchOffset, TiesGoToTheFirstPlacementAndPlanesMustFit) {
    PatchPlanes flat = SmoothPlane(12, 10), patch = SmoothPlane(4, 3);
    std::fill(flat.values.begin(), flat.values.end(), 9.0f);
    std::fill(patch.values.begin(), patch.values.end(), 9.0f);
    for (int divisions : {1, 8}) {
        double ox = -1, oy = -1;
        ASSERT_TRUE(SearchPatchOffset(patch, flat, divisions, ox, oy));
        EXPECT_EQ(ox, 0);
        EXPECT_EQ(oy, 0);
    }
    double ox = 5, oy = 5;
    PatchPlanes two = SmoothPlane(12, 10);
    two.count = 2;
    two.values.resize(2 * 12 * 10);
    EXPECT_FALSE(SearchPatchOffset(patch, two, 8, ox, oy));
    // A region of the patch's size holds no placement once its extra column and row are left out.
    EXPECT_FALSE(SearchPatchOffset(patch, SmoothPlane(4, 3), 8, ox, oy));
    EXPECT_EQ(ox, 5);
}

// ---------------------------------------------------------------------------------------------
// Score

TEST(PatchNCCScore, EqualPatchesScoreOneAndNegativesZero) {
    const CqdImageGray8 grey = GrainyPicture(40, 40), negative = Negative(grey);
    const CqdImageGray8 g2 = GrainyPicture(40, 40, 7), b2 = GrainyPicture(40, 40, 8);
    const CqdImageRGB8 colour = ColourFrom(grey, g2, b2),
                       colourNegative = ColourFrom(negative, Negative(g2), Negative(b2));
    struct Case {
        const char* name;
        const CqdImage& a;
        const CqdImage& b;
        double score;
    };
    const Case cases[] = {
        {"grey equal", grey, grey, 1},
        {"grey negative", grey, negative, 0},
        {"colour equal", colour, colour, 1},
        {"colour negative", colour, colourNegative, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PatchNCCScore(c.a, {20.3, 19.6}, c.b, {20.3, 19.6}, 5, 4, 6, 3), c.score, 1e-9) << c.name;
    // Both points go to their nearest pixel, (20, 20) here.
    EXPECT_NEAR(PatchNCCScore(grey, {19.5, 20.4}, grey, {20.4, 19.5}, 5, 5, 5, 5), 1.0, 1e-9);
}

TEST(PatchNCCScore, PatchesOutsideOrOfOtherKindsScoreMinusOneAndFlatOnesAHalf) {
    const CqdImageGray8 grey = GrainyPicture(40, 40);
    const CqdImageRGB8 colour = ColourFrom(grey, grey, grey);
    EXPECT_EQ(PatchNCCScore(grey, {4, 20}, grey, {20, 20}, 5, 5, 5, 5), -1);
    EXPECT_EQ(PatchNCCScore(grey, {20, 20}, grey, {34.6, 20}, 5, 5, 5, 5), -1);  // nearest pixel 35
    EXPECT_EQ(PatchNCCScore(grey, {20, 20}, colour, {20, 20}, 5, 5, 5, 5), -1);
    EXPECT_EQ(PatchNCCScore(grey, {20, 20}, grey, {20, 20}, -6, 5, 5, 5), -1);
    EXPECT_EQ(PatchNCCScore(grey, {NAN, 20}, grey, {20, 20}, 5, 5, 5, 5), -1);
    CqdImageRGBA8 alpha(40, 40, true);
    EXPECT_EQ(PatchNCCScore(alpha, {20, 20}, alpha, {20, 20}, 5, 5, 5, 5), -1);
    CqdImageGray8 flat(40, 40);
    flat.Fill(80);
    EXPECT_DOUBLE_EQ(PatchNCCScore(flat, {20, 20}, grey, {20, 20}, 5, 5, 5, 5), 0.5);
}

// ---------------------------------------------------------------------------------------------
// Warps

TEST(WarpPatch, SamplesThroughTheMapAndLeavesWhatFallsOutsideBlack) {
    const CqdImageGray8 grey = GrainyPicture(30, 20);
    const CqdImageRGB8 colour = ColourFrom(grey, GrainyPicture(30, 20, 4), GrainyPicture(30, 20, 5));
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (const CqdImage* picture : {static_cast<const CqdImage*>(&grey), static_cast<const CqdImage*>(&colour)}) {
        auto warp = WarpPatch(*picture, 3, 2, 10, 6, identity);
        ASSERT_NE(warp, nullptr);
        ASSERT_EQ(warp->GetType(), picture->GetType());
        auto expected = picture->Crop(3, 2, 10, 6, nullptr);
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(std::memcmp(warp->rows[y], expected->rows[y], size_t(10) * picture->GetChannelCount()), 0);
    }
    // Half a pixel to the right: the mean of two neighbours, truncated.
    const double half[2][3] = {{1, 0, 0.5}, {0, 1, 0}};
    auto shifted = WarpPatch(grey, 4, 5, 3, 3, half);
    auto& s = static_cast<CqdImageGray8&>(*shifted);
    EXPECT_EQ(s.At(1, 1).v, (grey.At(5, 6).v + grey.At(6, 6).v) / 2);
    // Column 0 (x ≤ 0) and everything past the picture stay black; the last column is copied.
    auto edges = WarpPatch(grey, -2, 3, 34, 2, identity);
    auto& e = static_cast<CqdImageGray8&>(*edges);
    EXPECT_EQ(e.At(1, 0).v, 0);
    EXPECT_EQ(e.At(2, 0).v, 0);  // x = 0
    EXPECT_EQ(e.At(3, 0).v, grey.At(1, 3).v);
    EXPECT_EQ(e.At(31, 0).v, grey.At(29, 3).v);
    EXPECT_EQ(e.At(32, 0).v, 0);
    auto last = WarpPatch(grey, 29, 3, 1, 1, half);  // x = 29.5, past the last column's centre
    EXPECT_EQ(static_cast<CqdImageGray8&>(*last).At(0, 0).v, grey.At(29, 3).v);

    CqdImageRGBA8 alpha(30, 20, true);
    EXPECT_EQ(WarpPatch(alpha, 0, 0, 5, 5, identity), nullptr);
    EXPECT_EQ(WarpPatch(grey, 0, 0, 0, 5, identity), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Translation matching

TEST(MatchPatchDispatch, ThePrefilterMarginRefusesPatchesNearTheBorder) {
    const CqdImageGray8 picture = GrainyPicture(120, 100);
    struct Case {
        const char* name;
        CqdVect2<double> point;
        int prefilter;
        bool matched;
    };
    // 5 pixels from the left with a left extent of 5: 5 − 5 − 8 < 0. On the right a patch must
    // keep its margin and one more pixel inside: 106 + 5 + 8 + 1 ≥ 120.
    const Case cases[] = {
        {"left, prefilter", {5.5, 50}, 1, false},      {"left, raw", {5.5, 50}, 0, true},
        {"left, margin fits", {13, 50}, 1, true},      {"right, prefilter", {106, 50}, 1, false},
        {"right, fits", {105, 50}, 1, true},           {"top, prefilter", {60, 12.9}, 1, false},
        {"bottom, prefilter", {60, 86}, 1, false},     {"bottom, raw", {60, 86}, 0, true},
        {"bottom, raw, last row", {60, 94}, 0, false},
    };
    for (const Case& c : cases) {
        PatchMatcherSettings settings;
        settings.prefilter = c.prefilter;
        PatchPlanes pa, pb;
        CqdVect2<double> b = c.point.Add({1, -1});
        EXPECT_EQ(MatchPatchDispatch(picture, pa, picture, pb, c.point, b, settings), c.matched) << c.name;
        // A refused patch leaves the guess alone; a matched one lands on the point itself.
        EXPECT_EQ(b, c.matched ? c.point : c.point.Add({1, -1})) << c.name;
    }
}

TEST(MatchPatchDispatch, RefusesWhatItCannotSearch) {
    const CqdImageGray8 picture = GrainyPicture(120, 100);
    const CqdImageRGB8 colour = ColourFrom(picture, picture, picture);
    CqdImageRGBA8 alpha(120, 100, true);
    CqdImageGray8 tiny(3, 3, true);
    PatchMatcherSettings settings, negative;
    negative.searchLeft = -1;
    struct Case {
        const char* name;
        const CqdImage& a;
        const CqdImage& b;
        CqdVect2<double> guess;
        const PatchMatcherSettings& settings;
    };
    const Case cases[] = {
        {"other kinds", alpha, alpha, {60, 50}, settings},
        {"mixed kinds", picture, colour, {60, 50}, settings},
        {"guess far outside", picture, picture, {-500, 50}, settings},
        {"picture smaller than its margin", picture, tiny, {1, 1}, settings},
        {"not a number", picture, picture, {NAN, 50}, settings},
        {"beyond any picture", picture, picture, {1e12, 50}, settings},
        {"negative extent", picture, picture, {60, 50}, negative},
    };
    for (const Case& c : cases) {
        PatchPlanes pa, pb;
        CqdVect2<double> b = c.guess;
        EXPECT_FALSE(MatchPatchDispatch(c.a, pa, c.b, pb, {60, 50}, b, c.settings)) << c.name;
        EXPECT_TRUE(std::memcmp(&b, &c.guess, sizeof b) == 0) << c.name;
    }
}

TEST(MatchPatchDispatch, UsesPlanesMarkedReadyAsTheyAre) {
    const CqdImageGray8 a = GrainyPicture(120, 100), b = Shifted(a, 3, -2);
    const CqdImageGray8 other = GrainyPicture(120, 100, 99);
    PatchMatcherSettings settings;
    PatchPlanes pa, pb;
    CqdVect2<double> found(60, 50);
    ASSERT_TRUE(MatchPatchDispatch(a, pa, b, pb, {60, 50}, found, settings));
    EXPECT_EQ(found, CqdVect2<double>(63, 48));
    EXPECT_TRUE(pa.ready && pb.ready);
    // The second picture's planes are reused, so another picture in its place changes nothing.
    CqdVect2<double> again(60, 50);
    ASSERT_TRUE(MatchPatchDispatch(a, pa, other, pb, {60, 50}, again, settings));
    EXPECT_EQ(again, found);
}

TEST(MatchPatchDispatch, AMatchAtTheFarEdgeOfTheSearchBlendsIntoThePixelsBeyondIt) {
    // b is a moved 10.5 pixels right and down, made as the mean of 2 x 2 blocks, which is a's
    // bilinear sample half-way between pixels. With search extents of 10 the best whole
    // placement is the last one, and the half pixel beyond it comes from the column and the row
    // just outside the searched region.
    const CqdImageGray8 a = GrainyPicture(120, 100);
    CqdImageGray8 b(120, 100, true);
    for (int y = 11; y < 100; ++y)
        for (int x = 11; x < 120; ++x)
            b.At(x, y) = uint8_t((a.At(x - 11, y - 11).v + a.At(x - 10, y - 11).v + a.At(x - 11, y - 10).v +
                                  a.At(x - 10, y - 10).v + 2) /
                                 4);
    PatchMatcherSettings settings;
    settings.prefilter = 0;
    for (const CqdVect2<double> p : {CqdVect2<double>(40, 30), CqdVect2<double>(55.25, 41.75)}) {
        PatchPlanes pa, pb;
        CqdVect2<double> found = p;
        ASSERT_TRUE(MatchPatchDispatch(a, pa, b, pb, p, found, settings));
        EXPECT_EQ(found, p.Add({10.5, 10.5}));
    }
}

TEST(PatchMatcher, DisabledMatchesSucceedWithoutMoving) {
    const CqdImageGray8 a = GrainyPicture(120, 100), b = Shifted(a, 3, -2);
    PatchMatcherSettings settings;
    settings.disabled = 1;
    PatchMatcher matcher(settings);
    CqdVect2<double> found(1, 2);
    EXPECT_TRUE(matcher.MatchTranslation(a, b, {60, 50}, found));
    EXPECT_EQ(found, CqdVect2<double>(1, 2));
    matcher.settings.disabled = 0;
    found = {60, 50};
    EXPECT_TRUE(matcher.MatchTranslation(a, b, {60.25, 50.5}, found));
    EXPECT_EQ(found, CqdVect2<double>(63.25, 48.5));
}

TEST(PatchMatcher, MatchPatchPointAnswersInTheRequest) {
    const CqdImageGray8 a = GrainyPicture(120, 100), b = Shifted(a, 3, -2);
    MatchPatchParams request;
    request.first = &a;
    request.second = &b;
    request.ax = 60.25f;
    request.ay = 50.5f;
    request.bx = 61;
    request.by = 49;
    ASSERT_TRUE(MatchPatchPoint(request));
    EXPECT_EQ(request.bx, 63.25f);
    EXPECT_EQ(request.by, 48.5f);
    EXPECT_NEAR(request.score, 1.0, 1e-9);
    request.second = nullptr;
    EXPECT_FALSE(MatchPatchPoint(request));
}

// Views of the photograph made by ImageMagick, loaded once for the tests below: [0] grey, [1] colour.
struct PhotographViews {
    // Two 256 x 192 views that are the same part of the photograph reduced by 8 with box means,
    // one cut 3 pixels further right and 5 higher: the same scene moved by exactly (−3/8, +5/8)
    // pixel, and no resampling filter blurs one view more than the other.
    std::unique_ptr<CqdImage> still[2], shifted[2];
    // A 1280 x 960 part reduced by 4 to 320 x 240, and the same part first turned clockwise by
    // kTurnDegrees and scaled by kTurnScale about its centre.
    std::unique_ptr<CqdImage> upright[2], turned[2];
};

constexpr double kShiftX = -3 / 8.0, kShiftY = 5 / 8.0;
constexpr double kTurnDegrees = 3, kTurnScale = 1.03;

const PhotographViews& Views() {
    static const PhotographViews views = [] {
        PhotographViews v;
        StitchScratch dir;
        char turn[96];
        std::snprintf(turn, sizeof turn, " -virtual-pixel edge -distort SRT '640,480 %g %g'", kTurnScale, kTurnDegrees);
        // One run that reads the photograph once: each view is made from a copy of it.
        auto view = [&](const std::string& operations, const std::string& name) {
            return " \\( +clone " + operations + " -write " + dir / name + " +delete \\)";
        };
        if (!RunQuietly(
                "convert " + PhotographPath() + view("-crop 2048x1536+256+64 +repage -scale 12.5%", "still.ppm") +
                view("-crop 2048x1536+259+59 +repage -scale 12.5%", "shifted.ppm") +
                view("-crop 1280x960+640+480 +repage -scale 25%", "upright.ppm") +
                view("-crop 1280x960+640+480 +repage" + std::string(turn) + " -scale 25%", "turned.ppm") + " null:")) {
            ADD_FAILURE() << "ImageMagick could not make the views";
            return v;
        }
        for (int colour = 0; colour < 2; ++colour) {
            v.still[colour] = LoadPicture(dir / "still.ppm", !colour);
            v.shifted[colour] = LoadPicture(dir / "shifted.ppm", !colour);
            v.upright[colour] = LoadPicture(dir / "upright.ppm", !colour);
            v.turned[colour] = LoadPicture(dir / "turned.ppm", !colour);
        }
        return v;
    }();
    return views;
}

// The corners of a grey view that the engine's own detector picks, about `target` of them: the
// kind of point a caller matches.
std::vector<CqdVect2<double>> Corners(const CqdImage& grey, int target) {
    CornerMap corners;
    int radius = 0, id = 0;
    EXPECT_TRUE(DetectCorners(grey, target, 20, 10, 1000, radius, corners, id, false));
    std::vector<CqdVect2<double>> points;
    for (const auto& entry : corners) points.push_back({entry.second.x, entry.second.y});
    return points;
}

TEST(PatchMatcher, RecoversASubPixelShiftOfThePhotograph) {
    const PhotographViews& views = Views();
    ASSERT_TRUE(views.still[0] && views.shifted[1]);
    const std::vector<CqdVect2<double>> points = Corners(*views.still[0], 50);
    ASSERT_GT(points.size(), 30u);
    for (int colour = 0; colour < 2; ++colour)
        for (int prefilter = 0; prefilter < 2; ++prefilter) {
            SCOPED_TRACE(testing::Message() << (colour ? "colour" : "grey") << ", prefilter " << prefilter);
            PatchMatcherSettings settings;
            settings.prefilter = prefilter;
            PatchMatcher matcher(settings);
            int recovered = 0, matched = 0;
            for (const CqdVect2<double>& p : points) {
                CqdVect2<double> found = p;
                // Corners too near the border for the prefilter's margin are refused.
                if (!matcher.MatchTranslation(*views.still[colour], *views.shifted[colour], p, found)) continue;
                ++matched;
                if (std::fabs(found.x - p.x - kShiftX) <= 0.125 && std::fabs(found.y - p.y - kShiftY) <= 0.125)
                    ++recovered;
            }
            EXPECT_GT(matched, 30);
            EXPECT_GE(recovered, matched * 85 / 100) << "of " << matched;
        }
}

TEST(PatchMatcher, OffsetsAreMultiplesOfTheSubPixelStep) {
    const PhotographViews& views = Views();
    ASSERT_TRUE(views.still[0] && views.shifted[0]);
    const std::vector<CqdVect2<double>> points = Corners(*views.still[0], 50);
    for (int divisions : {1, 4, 8}) {
        PatchMatcherSettings settings;
        settings.subPixelDivisions = divisions;
        PatchMatcher matcher(settings);
        for (const CqdVect2<double>& p : points) {
            CqdVect2<double> found = p;
            if (!matcher.MatchTranslation(*views.still[0], *views.shifted[0], p, found)) continue;
            const double sx = (found.x - p.x) * divisions, sy = (found.y - p.y) * divisions;
            EXPECT_EQ(sx, std::round(sx)) << divisions;
            EXPECT_EQ(sy, std::round(sy)) << divisions;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation and scale

// Where a pixel of the upright view lands in the turned one: ImageMagick turns clockwise about
// the centre, in coordinates whose pixel centres lie at +0.5.
CqdVect2<double> Turned(const CqdVect2<double>& p) {
    const double t = kTurnDegrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    const double x = p.x + 0.5 - 160, y = p.y + 0.5 - 120;
    return {kTurnScale * (c * x - s * y) + 160 - 0.5, kTurnScale * (s * x + c * y) + 120 - 0.5};
}

TEST(PatchMatcher, FindsTheTurnAndScaleOfThePhotograph) {
    const PhotographViews& views = Views();
    ASSERT_TRUE(views.upright[1] && views.turned[1]);
    const std::vector<CqdVect2<double>> points = Corners(*views.upright[0], 8);
    ASSERT_GE(points.size(), 7u);
    // The patch, turned clockwise in the second picture, is matched by turning the first
    // picture's region the other way: angle −3° (0.052 rad), scale 1/1.03 (0.029 below 1). One
    // patch measures a turn only roughly, so the medians over the corners are checked; a search
    // that went the wrong way or stayed put would miss by the whole turn or more.
    const double angle = -kTurnDegrees * std::numbers::pi / 180, scale = 1 / kTurnScale;
    struct Case {
        const char* name;
        bool angle, scale;
        int refinements;
    };
    const Case cases[] = {
        {"angle and scale", true, true, 2}, {"angle only", true, false, 4}, {"scale only", false, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> angleErrors, scaleErrors, positionErrors;
        for (const CqdVect2<double>& p : points) {
            MatchPatchParams request;
            request.first = views.upright[1].get();
            request.second = views.turned[1].get();
            request.ax = float(p.x);
            request.ay = float(p.y);
            const CqdVect2<double> expected = Turned(p);
            request.bx = float(std::round(expected.x) + 1);
            request.by = float(std::round(expected.y) - 1);
            PatchMatcherSettings& s = request.settings;
            s.up = s.down = s.left = s.right = 8;
            s.angleRefinements = s.scaleRefinements = c.refinements;
            request.searchAngle = c.angle;
            request.searchScale = c.scale;
            if (!c.angle) request.angle = angle;
            if (!c.scale) request.scale = scale;
            ASSERT_TRUE(MatchPatchPoint(request)) << p.x << ", " << p.y;
            EXPECT_GT(request.score, 0.9);
            angleErrors.push_back(std::fabs(request.angle - angle));
            scaleErrors.push_back(std::fabs(request.scale - scale));
            positionErrors.push_back(std::hypot(request.bx - expected.x, request.by - expected.y));
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        EXPECT_LT(median(angleErrors), 0.025);
        EXPECT_LT(median(scaleErrors), 0.02);
        EXPECT_LT(median(positionErrors), 0.2);
    }
}

// ---------------------------------------------------------------------------------------------
// Warp cache

TEST(PatchMatcher, The501stWarpClearsTheCache) {
    const CqdImageGray8 picture = GrainyPicture(80, 80);
    PatchMatcher matcher;
    const CqdVect2<double> p(40, 40);
    for (int k = 0; k < 500; ++k) ASSERT_NE(matcher.GetWarpedPatch(picture, p, k * 1e-3, 1), nullptr);
    EXPECT_EQ(matcher.GetWarpedPatchCount(), 500u);
    // A warp already made comes from the cache.
    const CqdImage* again = matcher.GetWarpedPatch(picture, p, 0.499, 1);
    EXPECT_EQ(again, matcher.GetWarpedPatch(picture, p, 0.499, 1));
    EXPECT_EQ(matcher.GetWarpedPatchCount(), 500u);
    const CqdImage* newest = matcher.GetWarpedPatch(picture, p, 0.5, 1);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(matcher.GetWarpedPatchCount(), 1u);
    EXPECT_EQ(newest->width, 5 + 5 + 1 + 18);
}

TEST(PatchMatcher, WarpsOfOnePointAreNotReusedForAnother) {
    const CqdImageGray8 a = GrainyPicture(160, 120), b = Shifted(a, 2, 1);
    PatchMatcherSettings settings;
    settings.scoreThreshold = 0.99;
    auto match = [&](PatchMatcher& matcher, CqdVect2<double> p) {
        CqdVect2<double> found = p;
        double angle = 0, scale = 1, score = 0;
        EXPECT_TRUE(matcher.MatchRotationScale(a, b, p, found, true, angle, false, scale, score));
        return found;
    };
    PatchMatcher reused(settings);
    match(reused, {50, 40});
    const CqdVect2<double> second = match(reused, {100.5, 80});
    PatchMatcher fresh(settings);
    EXPECT_EQ(second, match(fresh, {100.5, 80}));
    EXPECT_EQ(second, CqdVect2<double>(102.5, 81));
}

TEST(PatchMatcher, AFailedFirstMatchChangesNothingAndSearchesNoTurn) {
    const CqdImageGray8 a = GrainyPicture(160, 120);
    CqdImageRGBA8 alpha(160, 120, true);
    struct Case {
        const char* name;
        const CqdImage& b;
        CqdVect2<double> guess;
    };
    const Case cases[] = {{"guess outside", a, {-400, 60}}, {"second picture of another kind", alpha, {80, 60}}};
    for (const Case& c : cases) {
        PatchMatcher matcher;
        CqdVect2<double> found = c.guess;
        double angle = 0.01, scale = 1.02, score = 7;
        EXPECT_FALSE(matcher.MatchRotationScale(a, c.b, {80, 60}, found, true, angle, true, scale, score)) << c.name;
        EXPECT_EQ(found, c.guess) << c.name;
        EXPECT_EQ(angle, 0.01) << c.name;
        EXPECT_EQ(scale, 1.02) << c.name;
        // Only the one warp of the first match was made.
        EXPECT_EQ(matcher.GetWarpedPatchCount(), 1u) << c.name;
    }
}

}  // namespace
