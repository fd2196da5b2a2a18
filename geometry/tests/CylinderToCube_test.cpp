/*
 * Checks two cylinder-to-cube converters by painting panorama pixels with their own coordinates,
 * so that comparing colours tells which source pixel a face pixel came from. Convert runs either
 * converter through one function-pointer type and fills six owned faces, where 0 means success and
 * -1 a refusal. The remaining tests pin the limits: a panorama too narrow for a face, face pixels
 * that no source row reaches, and a width that is refused.
 */
#include "geometry/CylinderToCube.h"

#include <gtest/gtest.h>

namespace {

using Faces = std::unique_ptr<CqdImageRGB8>[6];
using Converter = int (*)(const CqdImageRGB8&, std::unique_ptr<CqdImageRGB8>&, std::unique_ptr<CqdImageRGB8>&,
                          std::unique_ptr<CqdImageRGB8>&, std::unique_ptr<CqdImageRGB8>&,
                          std::unique_ptr<CqdImageRGB8>&, std::unique_ptr<CqdImageRGB8>&);

int Convert(Converter f, const CqdImageRGB8& pano, Faces& faces) {
    return f(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
}

// Every pixel of the panorama carries its own column in red and green, its row in blue.
CqdImageRGB8 Panorama(int w, int h) {
    CqdImageRGB8 pano(w, h);
    // Blue keeps only the low eight bits of the row, so row 450 is stored as 194; column 3150
    // splits into red 78 and green 12.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pano.At(x, y) = CqdColor(uint8_t(x), uint8_t(x >> 8), uint8_t(y));
    return pano;
}

const struct {
    const char* name;
    Converter convert;
} kConverters[] = {{"angular rows", ConvertCylinderToCubeFaces},
                   {"perspective rows", ConvertPerspectiveCylinderToCubeFaces}};

TEST(CylinderToCube, FaceSizeAndCentres) {
    const CqdImageRGB8 pano = Panorama(3600, 900);
    for (const auto& c : kConverters) {
        Faces faces;
        ASSERT_EQ(Convert(c.convert, pano, faces), 0) << c.name;
        for (auto& f : faces) {
            ASSERT_NE(f, nullptr);
            // 3600/π is about 1145.9, and the largest even number below it is 1144.
            EXPECT_EQ(f->width, 1144) << c.name;
            EXPECT_EQ(f->height, 1144) << c.name;
        }
        // Side face f is centred on column Q2 + f·Q at the horizon row; the out-parameters hold
        // sides 0, 3, 2, 1.
        const int sideOf[4] = {0, 3, 2, 1};
        for (int k = 0; k < 4; ++k) {
            // For k = 0 to 3 this gives columns 450, 3150, 2250 and 1350.
            const int column = 450 + sideOf[k] * 900;
            EXPECT_EQ(faces[k]->At(572, 572), pano.At(column, 450)) << c.name << " side " << sideOf[k];
        }
    }
}

TEST(CylinderToCube, NarrowPanoramaGivesEmptyFaces) {
    const CqdImageRGB8 pano = Panorama(6, 4);
    Faces faces;
    ASSERT_EQ(ConvertCylinderToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]), 0);
    for (auto& f : faces) {
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->IsEmpty());
    }
}

// Pixels no pass writes stay black: a short panorama leaves the side faces' outer rows unwritten.
TEST(CylinderToCube, UnwrittenPixelsAreBlack) {
    CqdImageRGB8 pano(720, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 720; ++x) pano.At(x, y) = CqdColor(255, 255, 255);
    Faces faces;
    ASSERT_EQ(ConvertCylinderToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]), 0);
    EXPECT_EQ(faces[0]->At(faces[0]->width / 2, faces[0]->height - 1), CqdColor());
}

TEST(CylinderToCube, AbsurdWidthIsRefusedBeforeAllocating) {
    const CqdImageRGB8 pano(200000, 1);
    Faces faces;
    // Filling one face beforehand shows that a refusal also clears what the caller passed in.
    faces[0] = std::make_unique<CqdImageRGB8>(1, 1);
    EXPECT_EQ(ConvertCylinderToCubeFaces(pano, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]), -1);
    for (auto& f : faces) EXPECT_EQ(f, nullptr);
}

}  // namespace
