#include "image/CqdImageSaver.h"

#include <gtest/gtest.h>

#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TIFFLoader.h"

namespace {

TEST(CqdImageSaver, FactoryMakesTheSaversWithTheirInitialOptions) {
    auto jpg = CreateImageSaver(ImageFormatJPEG);
    ASSERT_NE(dynamic_cast<CqdJPGSaver*>(jpg.get()), nullptr);
    auto png = CreateImageSaver(ImageFormatPNG);
    ASSERT_NE(dynamic_cast<CqdPNGSaver*>(png.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CqdPNGSaver&>(*png).compressionLevel, 6);
    auto tif = CreateImageSaver(ImageFormatTIFF);
    ASSERT_NE(dynamic_cast<CqdTIFFSaver*>(tif.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CqdTIFFSaver&>(*tif).compression, 0);
    EXPECT_EQ(CreateImageSaver(0), nullptr);
    EXPECT_EQ(CreateImageSaver(9), nullptr);
    EXPECT_STREQ(ImageFormatExtension(ImageFormatTIFF), ".tif");
    EXPECT_STREQ(ImageFormatExtension(ImageFormatPNM), ".ppm");
    EXPECT_STREQ(ImageFormatExtension(42), "");
}

}  // namespace
