#include "geometry/SphereToCube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using SphereToCubeFaces = std::unique_ptr<CqdImageRGB8>[6];

int SphereToCubeConvert(const CqdImageRGB8& pano, SphereToCubeFaces& faces) {
    return ConvertSphereToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
}

// Every pixel carries its column in red and green and its row in blue.
CqdImageRGB8 SphereToCubePanorama(int w, int h) {
    CqdImageRGB8 pano(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pano.At(x, y) = CqdColor(uint8_t(x), uint8_t(x >> 8), uint8_t(y));
    return pano;
}

TEST(SphereToCube, FaceSize) {
    const struct { int width, side; } rows[] = {{1800, 572}, {720, 228}, {7, 2}};
    for (const auto& row : rows) {
        SphereToCubeFaces faces;
        ASSERT_EQ(SphereToCubeConvert(SphereToCubePanorama(row.width, row.width / 2), faces), 0) << row.width;
        for (auto& f : faces) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->width, row.side) << row.width;
            EXPECT_EQ(f->height, row.side) << row.width;
        }
    }
}

TEST(SphereToCube, FaceCentresLookAlongTheSixAxes) {
    const CqdImageRGB8 pano = SphereToCubePanorama(720, 360);
    SphereToCubeFaces faces;
    ASSERT_EQ(SphereToCubeConvert(pano, faces), 0);
    // Front looks at the middle column; turning right means larger columns; back is the seam.
    const struct {
        const char* face;
        int column, row;
    } centres[] = {
        {"front", 360, 180},
        {"left", 180, 180},
        {"back", 0, 180},
        {"right", 540, 180},
    };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(faces[k]->At(114, 114), pano.At(centres[k].column, centres[k].row)) << centres[k].face;
    EXPECT_EQ(faces[4]->At(114, 114).b, 0) << "top looks at the first row";
    EXPECT_EQ(faces[5]->At(114, 114).b, uint8_t(359)) << "bottom looks at the last row";

    // The top face's bottom edge meets the front face's top edge, and the bottom face's top edge
    // meets the front face's bottom edge: both show columns around the front's.
    for (int k : {4, 5}) {
        const CqdColor& edge = faces[k]->At(114, k == 4 ? 227 : 0);
        const int column = edge.r + 256 * edge.g;
        EXPECT_NEAR(column, 360, 1) << k;
    }
    // The right face's left edge continues the front face's right edge.
    const CqdColor& frontRight = faces[0]->At(227, 114);
    const CqdColor& rightLeft = faces[3]->At(0, 114);
    EXPECT_NEAR(frontRight.r + 256 * frontRight.g, rightLeft.r + 256 * rightLeft.g, 1);
}

TEST(SphereToCube, ANamedSideKeepsTheFacesLookingAlongTheAxes) {
    // A quarter of the panorama's width: the side a cube of the same resolution at its horizon has.
    const CqdImageRGB8 pano = SphereToCubePanorama(720, 360);
    SphereToCubeFaces faces;
    ASSERT_EQ(ConvertSphereToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5], 180), 0);
    for (auto& f : faces) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 180);
        EXPECT_EQ(f->height, 180);
    }
    const int columns[4] = {360, 180, 0, 540};  // front, left, back, right
    for (int k = 0; k < 4; ++k) EXPECT_EQ(faces[k]->At(90, 90), pano.At(columns[k], 180)) << k;
    // The focal length is half the side: the middle of the front's left edge looks 45 degrees left.
    const CqdColor& edge = faces[0]->At(0, 90);
    EXPECT_NEAR(edge.r + 256 * edge.g, 270, 1);

    // An odd side, and one refused.
    ASSERT_EQ(ConvertSphereToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5], 1), 0);
    EXPECT_EQ(faces[0]->width, 1);
    EXPECT_EQ(ConvertSphereToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5], -2), -1);
    EXPECT_EQ(faces[0], nullptr);
}

TEST(SphereToCube, TheSeamIsSampledAcrossTheEdge) {
    // Columns wrap: a panorama bright at both ends of each row gives a bright back face, with no
    // black column down its middle where the samples straddle the edge.
    CqdImageRGB8 pano(720, 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 720; ++x) {
            const double lon = (x - 360) * M_PI / 360;
            pano.At(x, y) = CqdColor(uint8_t(127.5 - 127.5 * std::cos(lon)), 0, 0);
        }
    SphereToCubeFaces faces;
    ASSERT_EQ(SphereToCubeConvert(pano, faces), 0);
    for (int x = 100; x < 128; ++x) EXPECT_GT(faces[2]->At(x, 114).r, 240) << x;
    EXPECT_LT(faces[0]->At(114, 114).r, 5);
}

TEST(SphereToCube, NarrowAndAbsurdPanoramas) {
    SphereToCubeFaces faces;
    ASSERT_EQ(SphereToCubeConvert(SphereToCubePanorama(6, 3), faces), 0);
    for (auto& f : faces) {
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->IsEmpty());
    }
    faces[0] = std::make_unique<CqdImageRGB8>(1, 1);
    EXPECT_EQ(SphereToCubeConvert(CqdImageRGB8(200000, 1), faces), -1);
    for (auto& f : faces) EXPECT_EQ(f, nullptr);
}

}  // namespace
