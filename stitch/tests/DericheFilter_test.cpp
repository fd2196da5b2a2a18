#include "stitch/DericheFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DericheFilter, FirstOrderScaleGivesUnitSlope) {
    EXPECT_NEAR(DericheCoefficients(1).scale, -0.0923256, 1e-7);
    const DericheCoefficientSet smooth = DericheCoefficients(0);
    // The smoothing filter's gain at zero frequency is 1.
    EXPECT_NEAR((smooth.n0 + smooth.n1 + smooth.m1 + smooth.m2) / (1 + smooth.d1 + smooth.d2), 1.0, 1e-12);
}

// A ramp along rows (or down columns) of each source type: order 1 gives slope 1 and order 0
// keeps a constant away from the line ends, whichever way the lines run.
TEST(DericheFilter, RampsAndConstantsAwayFromTheEnds) {
    const int n = 200;
    for (int direction : {kAlongRows, kAlongColumns}) {
        const int w = direction == kAlongRows ? n : 70, h = direction == kAlongRows ? 3 : n;
        CqdImageGray8 ramp8(w, h);
        CqdImageGray16 ramp16(w, h);
        CqdImageFloat rampF(w, h), constant(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int t = direction == kAlongRows ? x : y;
                ramp8.At(x, y) = uint8_t(t);
                ramp16.At(x, y) = uint16_t(300 * t);
                rampF.At(x, y) = 0.5f * t;
                constant.At(x, y) = 42.0f;
            }
        struct Case {
            const CqdImage* source;
            int order;
            double expected;
        };
        for (Case c : {Case{&ramp8, 1, 1.0}, Case{&ramp16, 1, 300.0}, Case{&rampF, 1, 0.5}, Case{&constant, 0, 42.0}}) {
            CqdImageFloat out(w, h);
            ASSERT_TRUE(DericheFilter(*c.source, c.order, direction, out));
            for (int t = 30; t < n - 30; ++t) {
                const float v = direction == kAlongRows ? out.At(t, 1).v : out.At(65, t).v;
                ASSERT_NEAR(v, c.expected, 1e-4 * c.expected) << "direction " << direction << " at " << t;
            }
        }
    }
}

TEST(DericheFilter, InPlaceEqualsSeparateAndColumnsEqualRows) {
    // Columns are filtered in strips of many lines at once; they must match the same lines
    // filtered one by one as rows of the transposed picture.
    const int w = 150, h = 90;
    CqdImageFloat a(w, h), t(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = float(std::sin(x * 0.37) * 50 + std::cos(y * 0.21 + x) * 30);
            a.At(x, y) = v;
            t.At(y, x) = v;
        }
    for (int order : {0, 1, 2}) {
        SCOPED_TRACE(order);
        CqdImageFloat separate(w, h), rows(h, w);
        ASSERT_TRUE(DericheFilter(a, order, kAlongColumns, separate));
        ASSERT_TRUE(DericheFilter(t, order, kAlongRows, rows));
        CqdImageFloat inPlace(a);
        ASSERT_TRUE(DericheFilter(inPlace, order, kAlongColumns, inPlace));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(separate.At(x, y).v, rows.At(y, x).v);
                ASSERT_EQ(separate.At(x, y).v, inPlace.At(x, y).v);
            }
    }
}

TEST(DericheFilter, RefusesWhatItCannotFilter) {
    CqdImageRGB8 colour(4, 4);
    CqdImageGray8 grey(4, 4);
    CqdImageFloat out(4, 4), small(3, 4);
    EXPECT_FALSE(DericheFilter(colour, 0, kAlongRows, out));
    EXPECT_FALSE(DericheFilter(grey, 0, kAlongRows, small));
    EXPECT_FALSE(DericheFilter(grey, 0, 2, out));
    CqdImageGray8 one(1, 1, true);
    CqdImageFloat oneOut(1, 1);
    EXPECT_TRUE(HarrisGradientX(one, oneOut));
}

}  // namespace
