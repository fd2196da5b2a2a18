#include "image/CqdImageSaver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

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
        const char* reason;
    };
    // Neither can be written in any of the formats.
    Refused refused[2];
    refused[0] = {"empty", std::make_unique<CqdImageRGB8>(0, 0), "an empty image has no pixels to save"};
    refused[1] = {"float", std::make_unique<CqdImageFloat>(4, 4), "float images are not saved in image files"};
    const std::vector<uint8_t> good = {'g', 'o', 'o', 'd', 0, 255};
    for (int format = ImageFormatIFF; format <= ImageFormatTIFF; ++format) {
        auto saver = CreateImageSaver(format);
        ASSERT_NE(saver, nullptr) << format;
        for (const Refused& r : refused) {
            ScratchDir dir;
            const std::string target = dir / (std::string("old") + ImageFormatExtension(format));
            WriteBytes(target, good);
            EXPECT_FALSE(saver->Save(*r.image, target)) << format << " " << r.name;
            EXPECT_EQ(saver->GetErrorMessage(), r.reason) << format;
            EXPECT_EQ(ReadBytes(target), good) << format << " " << r.name;
            EXPECT_EQ(dir.List().size(), 1u) << format << " " << r.name << ": a temporary was left";
        }
    }
}

// Files may not grow past this many bytes while it lives (as a quota or a full disk would stop a
// write half way); writing more fails with EFBIG instead of the signal that would end the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_set = false;
};

// Every saver meets a write that fails part way through the pixels: the save reports it with the
// system's reason, the file that was there stays whole and no temporary is left beside it.
TEST(CqdImageSaver, AWriteFailingHalfWayLeavesTheOldFileAndNoTemporary) {
    // Noise does not compress, so every format writes far more than the limit allows.
    auto image = std::make_unique<CqdImageRGB8>(300, 200);
    uint32_t state = 1;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width * 3; ++x)
            image->rows[y][x] = uint8_t((state = state * 1664525 + 1013904223) >> 24);
    const std::vector<uint8_t> good(3000, 'g');
    for (int format = ImageFormatIFF; format <= ImageFormatTIFF; ++format) {
        SCOPED_TRACE(ImageFormatExtension(format));
        auto saver = CreateImageSaver(format);
        ScratchDir dir;
        const std::string target = dir / (std::string("old") + ImageFormatExtension(format));
        WriteBytes(target, good);
        bool saved;
        {
            FileSizeLimit limit(20000);
            ASSERT_TRUE(limit.IsSet());
            saved = saver->Save(*image, target);
        }
        EXPECT_FALSE(saved);
        EXPECT_THAT(saver->GetErrorMessage(), testing::HasSubstr("File too large"));
        EXPECT_EQ(ReadBytes(target), good);
        EXPECT_EQ(dir.List(), std::vector<std::string>{std::string("old") + ImageFormatExtension(format)});
        // Without the limit the same saver writes the file.
        EXPECT_TRUE(saver->Save(*image, target)) << saver->GetErrorMessage();
        EXPECT_EQ(saver->GetErrorMessage(), "");
        EXPECT_GT(ReadBytes(target).size(), 20000u);
    }
}

// Reasons the caller can show for saves refused before anything is written.
TEST(CqdImageSaver, RefusalsSayWhy) {
    ScratchDir dir;
    CqdImageRGB8 image(4, 4, true);
    auto saver = CreateImageSaver(ImageFormatPNG);
    EXPECT_FALSE(saver->Save(image, ""));
    EXPECT_EQ(saver->GetErrorMessage(), "no file name");
    EXPECT_FALSE(saver->Save(image, dir / "no/such/folder/x.png"));
    EXPECT_THAT(saver->GetErrorMessage(), testing::HasSubstr("No such file or directory"));
    CqdImageRGB8 wide(65536, 1, true);
    auto tga = CreateImageSaver(ImageFormatTGA);
    EXPECT_FALSE(tga->Save(wide, dir / "wide.tga"));
    EXPECT_EQ(tga->GetErrorMessage(), "the picture is 65536 x 1 pixels; TGA files hold at most 65535 pixels a side");
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace
