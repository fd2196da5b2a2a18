#include "stitch/CornerDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "StitchTestSupport.h"
#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdRotation.h"
#include "stitch/GreyPyramid.h"

namespace {

bool ColumnIsZero(const CqdImageGrayF& r, int x) {
    for (int y = 0; y < r.height; ++y)
        if (r.At(x, y).v != 0) return false;
    return true;
}

TEST(CornerDetector, TilesKeepTheirInnerPartsAndTheBorderStaysZero) {
    struct Case {
        int width;
        int lastKept;  // tiles at 0 and 490; one at 980 would be 20 wide and is skipped
    };
    for (Case c : {Case{532, 520}, Case{1000, 988}}) {
        SCOPED_TRACE(c.width);
        CqdImageGray8 image = GrainyPicture(c.width, 40);
        CqdImageGrayF response;
        ASSERT_TRUE(ComputeCornerResponse(image, response));
        for (int x = 0; x <= 10; ++x) EXPECT_TRUE(ColumnIsZero(response, x)) << x;
        for (int x = c.lastKept + 1; x < c.width; ++x) EXPECT_TRUE(ColumnIsZero(response, x)) << x;
        for (int x : {11, 500, 501, c.lastKept}) EXPECT_FALSE(ColumnIsZero(response, x)) << x;
        for (int y : {0, 10, 29, 39})
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(response.At(x, y).v, 0) << y;
    }
}

// Tiles of four sizes, the narrower and shorter ones after full ones: every kept part of the
// picture's response is the response of its own tile computed alone.
TEST(CornerDetector, EveryTileKeepsTheResponseOfItsOwnCrop) {
    const int w = 1000, h = 600;
    CqdImageGray8 image = GrainyPicture(w, h);
    CqdImageGrayF response;
    ASSERT_TRUE(ComputeCornerResponse(image, response));
    for (int y0 : {0, 490})
        for (int x0 : {0, 490}) {
            const int tw = std::min(512, w - x0), th = std::min(512, h - y0);
            SCOPED_TRACE(testing::Message() << "tile at " << x0 << ", " << y0);
            std::unique_ptr<CqdImage> tile = CropToGrey(image, x0, y0, tw, th);
            ASSERT_TRUE(tile);
            CqdImageGrayF alone;
            ASSERT_TRUE(HarrisResponse(*tile, alone));
            for (int y = 11; y < th - 11; ++y)
                for (int x = 11; x < tw - 11; ++x)
                    ASSERT_EQ(response.At(x0 + x, y0 + y).v, alone.At(x, y).v) << x << ", " << y;
        }
}

TEST(CornerDetector, SmallEmptyAndUnsupportedPictures) {
    CornerMap corners;
    corners[99] = {};
    int radius = 0, nextId = 5;
    CqdImageGray8 tiny = GrainyPicture(21, 200);
    EXPECT_TRUE(DetectCorners(tiny, 400, 20, 200, 1000, radius, corners, nextId, false));
    CqdImageGray8 empty(0, 0);
    EXPECT_TRUE(DetectCorners(empty, 400, 20, 200, 1000, radius, corners, nextId, false));
    CqdImageFloat real(64, 64, true);
    EXPECT_FALSE(DetectCorners(real, 400, 20, 200, 1000, radius, corners, nextId, false));
    EXPECT_EQ(corners.size(), 1u);
    EXPECT_EQ(nextId, 5);
}

TEST(CornerDetector, EqualNeighboursAreBothMaxima) {
    CqdImageFloat r(20, 20, true);
    r.At(8, 8) = 5.0f;
    r.At(9, 8) = 5.0f;
    r.At(14, 14) = 1.0f;  // not above the threshold
    CornerMap corners;
    int counter = 3;
    CollectLocalMaxima(r, &corners, 1.0, 2, counter, true);
    ASSERT_EQ(counter, 5);
    EXPECT_EQ(corners.at(3).x, 8);
    EXPECT_EQ(corners.at(4).x, 9);
    EXPECT_EQ(corners.at(4).response, 5.0);
    // A larger value within the radius suppresses both; none lies closer to the border than it.
    r.At(10, 9) = 6.0f;
    counter = 0;
    CollectLocalMaxima(r, nullptr, 1.0, 2, counter, true);
    EXPECT_EQ(counter, 1);
    counter = 0;
    CollectLocalMaxima(r, nullptr, 1.0, 9, counter, true);
    EXPECT_EQ(counter, 1);
    counter = 0;
    CollectLocalMaxima(r, nullptr, 1.0, 10, counter, true);
    EXPECT_EQ(counter, 0);
}

TEST(CornerDetector, RadiusZeroOnTheEdgeStaysInside) {
    CqdImageFloat r(6, 6, true);
    r.At(0, 3) = 4.0f;  // a maximum on the edge has no neighbourhood to fit
    CornerMap corners;
    int counter = 0;
    CollectLocalMaxima(r, &corners, 1.0, 0, counter, false);
    ASSERT_EQ(counter, 1);
    EXPECT_EQ(corners.at(0).x, 0);
    EXPECT_EQ(corners.at(0).y, 3);
}

// n isolated peaks on a grid four pixels apart: every radius from 1 counts all of them.
CqdImageFloat Peaks(int n) {
    CqdImageFloat r(100, 100, true);
    for (int k = 0; k < n; ++k) r.At(4 + 4 * (k % 23), 4 + 4 * (k / 23)) = 10.0f;
    return r;
}

TEST(CornerDetector, AcceptedCountsForTargetFourHundred) {
    struct Case {
        int count;
        int minimum;
        bool accepted;
    };
    // trunc(100·483/400) = 120 and trunc(100·319/400) = 79. A count at the minimum is not
    // accepted, so the search goes on; with nothing better found, the radius it ends with is
    // reported by its deviation alone.
    for (Case c : {Case{319, 200, false}, Case{320, 200, true}, Case{483, 200, true}, Case{484, 200, false},
                   Case{400, 400, true}}) {
        int radius = 1;
        EXPECT_EQ(ChooseSuppressionRadius(Peaks(c.count), 400, 20, c.minimum, 1000, radius), c.accepted) << c.count;
        EXPECT_EQ(radius, 1) << c.count;
    }
}

TEST(CornerDetector, SearchStartsFromTheAreaAndMovesTowardTheTarget) {
    // 20 x 20 peaks 50 apart on 1000 x 1000: radius trunc(1000000/400·0.01 + 0.5) = 25 keeps the
    // 361 inside the border; accepted at once.
    CqdImageFloat r(1000, 1000, true);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) r.At(25 + 50 * i, 25 + 50 * j) = 2.0f + float((i * 7 + j * 3) % 11);
    int radius = 0;
    EXPECT_TRUE(ChooseSuppressionRadius(r, 400, 20, 200, 1000, radius));
    EXPECT_EQ(radius, 25);
    // From radius 80 far too few come out; the search shrinks the radius to an accepted count.
    radius = 80;
    EXPECT_TRUE(ChooseSuppressionRadius(r, 400, 20, 200, 1000, radius));
    int n = 0;
    CollectLocalMaxima(r, nullptr, 1.0, radius, n, true);
    EXPECT_GE(n, 320);
    EXPECT_LE(n, 483);
    // Nothing to find: the search ends with a radius all the same and reports the miss.
    CqdImageFloat flat(300, 300, true);
    radius = 0;
    EXPECT_FALSE(ChooseSuppressionRadius(flat, 400, 20, 200, 1000, radius));
    EXPECT_GE(radius, 0);
}

// ImageMagick's checkerboard with 30-pixel squares, blurred, upright and turned by 17 degrees about
// its centre. The response of a crossing of two edges has its maxima a little off the crossing on
// the diagonals (the gradient vanishes at the crossing itself): upright, at one offset for every
// crossing; turned, four maxima whose centre is the turned crossing to within a fifth of a pixel.
TEST(CornerDetector, CheckerboardCrossingsAreFoundWithinAFifthOfAPixel) {
    StitchScratch dir;
    const double angle = 17 * kDegreesToRadians, c = 300;
    auto turn = [&](CqdVect2<double> p) {
        const double dx = p.x - c, dy = p.y - c;
        return CqdVect2<double>(c + std::cos(angle) * dx - std::sin(angle) * dy,
                                c + std::sin(angle) * dx + std::cos(angle) * dy);
    };
    const CqdVect2<double> from[4] = {{0, 0}, {600, 0}, {600, 600}, {0, 600}};
    const CqdVect2<double> to[4] = {turn(from[0]), turn(from[1]), turn(from[2]), turn(from[3])};
    const std::string board = "convert -size 300x300 pattern:checkerboard -scale 200% -auto-level ";
    ASSERT_TRUE(RunQuietly(board + "-blur 0x1.2 -depth 8 " + dir / "upright.pgm"));
    ASSERT_TRUE(RunQuietly(board + "-virtual-pixel gray -distort Perspective '" + PerspectiveArguments(from, to) +
                           "' -blur 0x1.2 -depth 8 " + dir / "turned.pgm"));
    auto detect = [](const std::string& path) {
        auto picture = LoadPicture(path, true);
        CornerMap corners;
        int radius = 2, nextId = 0;
        EXPECT_TRUE(picture && DetectCorners(*picture, 400, -1, 200, 1000, radius, corners, nextId, false));
        return corners;
    };
    const CornerMap upright = detect(dir / "upright.pgm");
    const CornerMap turned = detect(dir / "turned.pgm");

    // Upright: the maxima sit at the same diagonal offset from every crossing (30k − 0.5).
    double offset = -1;
    int crossings = 0;
    for (const auto& [id, p] : upright) {
        if (std::hypot(p.x - c, p.y - c) > 200) continue;
        const double ex = p.x + 0.5 - 30 * std::round((p.x + 0.5) / 30);
        const double ey = p.y + 0.5 - 30 * std::round((p.y + 0.5) / 30);
        if (offset < 0) offset = std::fabs(ex);
        EXPECT_NEAR(std::fabs(ex), offset, 0.05) << p.x << ", " << p.y;
        EXPECT_NEAR(std::fabs(ey), offset, 0.05) << p.x << ", " << p.y;
        ++crossings;
    }
    EXPECT_GT(offset, 0.5);
    EXPECT_LT(offset, 3.0);
    EXPECT_GE(crossings, 4 * 130);  // four around each crossing within 200 pixels of the centre

    // Turned: around every crossing, its four maxima centre on the turned crossing.
    int checked = 0;
    for (int i = 1; i < 20; ++i)
        for (int j = 1; j < 20; ++j) {
            const CqdVect2<double> crossing = turn({30.0 * i - 0.5, 30.0 * j - 0.5});
            if (std::hypot(crossing.x - c, crossing.y - c) > 190) continue;
            double sx = 0, sy = 0;
            int n = 0;
            for (const auto& [id, q] : turned)
                if (std::hypot(q.x - crossing.x, q.y - crossing.y) < 4) {
                    sx += q.x;
                    sy += q.y;
                    ++n;
                }
            EXPECT_EQ(n, 4) << crossing.x << ", " << crossing.y;
            if (n > 0) {
                EXPECT_LT(std::hypot(sx / n - crossing.x, sy / n - crossing.y), 0.2)
                    << crossing.x << ", " << crossing.y;
            }
            ++checked;
        }
    EXPECT_GE(checked, 110);
}

TEST(CornerDetector, RealPhotographsGiveAboutTheTargetCount) {
    const CqdImage& photo = Photograph();
    ASSERT_FALSE(photo.IsEmpty());
    struct Case {
        const char* name;
        int x, y, w, h;
        int reductions;
    };
    // The whole picture at the sizes the engine searches (the shot's coarse level and near full
    // size), and parts of it in grey.
    for (Case c : {Case{"whole, reduced 4x", 0, 0, 2560, 1600, 2}, Case{"whole, halved", 0, 0, 2560, 1600, 1},
                   Case{"boats", 0, 700, 1400, 900, 0}, Case{"sky and hills", 600, 0, 1200, 800, 0}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CqdImage> part = photo.Crop(c.x, c.y, c.w, c.h, nullptr);
        for (int i = 0; i < c.reductions; ++i) part = (i == 0 ? ReduceColorToGray8(*part) : ReduceGray8(*part));
        CornerMap corners;
        int radius = 0, nextId = 1;
        ASSERT_TRUE(DetectCorners(*part, 400, 20, 200, 1000, radius, corners, nextId, false));
        EXPECT_GE(int(corners.size()), 320);
        EXPECT_LE(int(corners.size()), 480);
        EXPECT_EQ(nextId, 1 + int(corners.size()));
        for (const auto& [id, p] : corners) {
            ASSERT_GE(p.x, 11);
            ASSERT_LE(p.x, part->width - 12);
            ASSERT_GT(p.response, 1.0);
        }
    }
}

// A photograph saved in 16 bits (a raw converter's TIFF) has the same corners as in 8 bits. The
// response of 16-bit samples is 257^4 times larger, so without taking it back to 8-bit levels
// every ripple of a smooth sky passed the threshold, the suppression radius grew to keep the
// count, and the corners left the hills for the sky; the stitch of 16-bit copies of real shots
// was refused where the 8-bit shots stitched.
TEST(CornerDetector, SixteenBitPicturesHaveTheCornersOfTheirEightBitCopies) {
    const CqdImage& photo = Photograph();
    ASSERT_FALSE(photo.IsEmpty());
    struct Case {
        const char* name;
        int x, y, w, h;
    };
    for (Case c : {Case{"sky and hills", 600, 0, 1200, 800}, Case{"boats", 0, 700, 1400, 900}}) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CqdImage> part = photo.Crop(c.x, c.y, c.w, c.h, nullptr);
        const CqdImageGray8 narrow(*part, nullptr);
        const CqdImageGray16 wide(narrow, nullptr);
        CornerMap fromNarrow, fromWide;
        int narrowRadius = 0, wideRadius = 0, narrowId = 1, wideId = 1;
        ASSERT_TRUE(DetectCorners(narrow, 400, 20, 200, 1000, narrowRadius, fromNarrow, narrowId, false));
        ASSERT_TRUE(DetectCorners(wide, 400, 20, 200, 1000, wideRadius, fromWide, wideId, false));
        EXPECT_EQ(wideRadius, narrowRadius);
        ASSERT_EQ(fromWide.size(), fromNarrow.size());
        for (const auto& [id, p] : fromNarrow) {
            auto q = fromWide.find(id);
            ASSERT_NE(q, fromWide.end()) << id;
            EXPECT_NEAR(q->second.x, p.x, 0.01) << id;
            EXPECT_NEAR(q->second.y, p.y, 0.01) << id;
        }
    }
}

// The photograph with white noise of deviation `sigma` added to every channel, drawn from `seed`.
CqdImageRGB8 WithNoise(const CqdImage& photo, double sigma, uint32_t seed) {
    CqdImageRGB8 noisy(photo, nullptr);
    std::mt19937 random(seed);
    std::normal_distribution<double> gaussian(0.0, sigma);
    for (int y = 0; y < noisy.height; ++y) {
        uint8_t* p = reinterpret_cast<uint8_t*>(noisy.rows[y]);
        for (int x = 0; x < 3 * noisy.width; ++x)
            p[x] = uint8_t(std::clamp(std::lround(p[x] + gaussian(random)), 0L, 255L));
    }
    return noisy;
}

// The noise of a picture is told from its scene: clean, the photograph measures about its own
// grain, whatever its hills and boats; with white noise added, about that noise, in 8 and in 16
// bits.
TEST(CornerDetector, PictureNoiseMeasuresTheNoiseAndNotTheScene) {
    const CqdImage& photo = Photograph();
    ASSERT_FALSE(photo.IsEmpty());
    EXPECT_LT(PictureNoise(photo), 1.5);
    for (double sigma : {4.0, 8.0, 16.0}) {
        SCOPED_TRACE(sigma);
        const CqdImageRGB8 noisy = WithNoise(photo, sigma, 3);
        // Grey is a weighted mean of three channels: less noise than in each.
        const CqdImageGray8 grey(noisy, nullptr);
        const double expected = sigma * std::sqrt(0.299 * 0.299 + 0.587 * 0.587 + 0.114 * 0.114);
        // The scene's own fine detail adds a little.
        EXPECT_NEAR(PictureNoise(noisy), 1.1 * expected, 0.15 * expected);
        EXPECT_NEAR(PictureNoise(CqdImageGray16(grey, nullptr)), PictureNoise(grey), 0.3);
    }
}

// The sky of a noisy picture shows its noise as Harris maxima, and the suppression radius keeps
// only about 400 of all: with noise of 12 levels 40 % of the corners left the hills for the sky,
// where no other shot's noise lies. Shots of real scenes with visible grain (a high sensitivity, a
// dim evening) were refused. A response must stand above what the picture's noise gives; a clean
// picture keeps its corners exactly.
TEST(CornerDetector, CornersOfANoisyPictureStayOnItsScene) {
    const std::unique_ptr<CqdImage> part = Photograph().Crop(600, 0, 1200, 800, nullptr);  // sky and hills
    ASSERT_TRUE(part);
    auto detect = [](const CqdImage& picture, double noise) {
        CornerMap corners;
        int radius = 0, nextId = 1;
        EXPECT_TRUE(DetectCorners(picture, 400, 20, 200, 1000, radius, corners, nextId, false, noise));
        return corners;
    };
    const CornerMap clean = detect(*part, 0.0);
    const CornerMap own = detect(*part, PictureNoise(*part));
    ASSERT_EQ(own.size(), clean.size());
    for (const auto& [id, p] : clean) {
        ASSERT_EQ(own.at(id).x, p.x) << id;
        ASSERT_EQ(own.at(id).y, p.y) << id;
    }
    CqdImageGrayF scene;
    ASSERT_TRUE(ComputeCornerResponse(*part, scene));
    for (double sigma : {8.0, 12.0}) {
        SCOPED_TRACE(sigma);
        const CqdImageRGB8 noisy = WithNoise(*part, sigma, 7);
        const CornerMap corners = detect(noisy, PictureNoise(noisy));
        EXPECT_GE(corners.size(), 320u);
        // On the scene: where the clean picture's response rises above the threshold too.
        size_t onScene = 0;
        for (const auto& [id, p] : corners) onScene += scene.At(int(std::lround(p.x)), int(std::lround(p.y))).v > 1.0;
        EXPECT_GE(onScene, corners.size() * 9 / 10);
    }
}

}  // namespace
