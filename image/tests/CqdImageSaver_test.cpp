#include "image/CqdImageSaver.h"

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TGALoader.h"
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

// The export copies the user's format options into the saver it made; formats without options
// stay as made.
TEST(CqdImageSaver, SaversTakeTheirOptionsFromThePreferences) {
    CqdPreferences preferences;
    preferences.SetJpegQuality(40);
    preferences.SetJpegProgressive(true);
    preferences.SetJpegOptimize(true);
    preferences.SetJpegSmoothing(12);
    preferences.SetPngCompression(2);
    preferences.SetPngInterlace(true);
    preferences.SetTgaCompression(true);
    preferences.SetTiffCompression(2);

    auto jpeg = CreateImageSaver(ImageFormatJPEG);
    jpeg->ApplyPreferences(preferences);
    const auto& j = dynamic_cast<const CqdJPGSaver&>(*jpeg);
    EXPECT_EQ(j.quality, 40);
    EXPECT_TRUE(j.progressive);
    EXPECT_TRUE(j.optimize);
    EXPECT_EQ(j.smoothing, 12);

    auto png = CreateImageSaver(ImageFormatPNG);
    png->ApplyPreferences(preferences);
    EXPECT_EQ(dynamic_cast<const CqdPNGSaver&>(*png).compressionLevel, 2);
    EXPECT_TRUE(dynamic_cast<const CqdPNGSaver&>(*png).interlace);

    auto tga = CreateImageSaver(ImageFormatTGA);
    tga->ApplyPreferences(preferences);
    EXPECT_TRUE(dynamic_cast<const CqdTGASaver&>(*tga).compression);

    auto tiff = CreateImageSaver(ImageFormatTIFF);
    tiff->ApplyPreferences(preferences);
    EXPECT_EQ(dynamic_cast<const CqdTIFFSaver&>(*tiff).compression, 2);
}

// A save that fails must leave what was already at the target, byte for byte: a half-written
// picture over a good one is worse than no save at all.
TEST(CqdImageSaver, AFailedSaveLeavesTheExistingFileWhole) {
    struct Refused {
        const char* name;
        std::unique_ptr<CqdImage> image;
    };
    // Neither can be written in any of the formats.
    Refused refused[2];
    refused[0] = {"empty", std::make_unique<CqdImageRGB8>(0, 0)};
    refused[1] = {"float", std::make_unique<CqdImageFloat>(4, 4)};
    const std::vector<uint8_t> good = {'g', 'o', 'o', 'd', 0, 255};
    for (int format = ImageFormatIFF; format <= ImageFormatTIFF; ++format) {
        auto saver = CreateImageSaver(format);
        ASSERT_NE(saver, nullptr) << format;
        for (const Refused& r : refused) {
            ScratchDir dir;
            const std::string target = dir / (std::string("old") + ImageFormatExtension(format));
            WriteBytes(target, good);
            EXPECT_FALSE(saver->Save(*r.image, target)) << format << " " << r.name;
            EXPECT_EQ(ReadBytes(target), good) << format << " " << r.name;
            EXPECT_EQ(dir.List().size(), 1u) << format << " " << r.name << ": a temporary was left";
        }
    }
}

}  // namespace
