/*
 * Checks the PNG loader and saver in both directions: what CqdPNGSaver writes is read by pngcheck
 * and netpbm, and what netpbm and ImageMagick write has to load through the registry. PNG is
 * lossless, so pictures can be compared pixel for pixel with their source. Damaged files are made
 * by editing the bytes of a good one, and zlib's crc32 renews the checksum where the size, and not
 * the checksum, is to cause the refusal.
 */
#include "image/PNGLoader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

namespace {

CqdLoaderRegistry& PngRegistry() { return CqdLoaderRegistry::Instance(); }

const ImageTypeCode kIntegerTypes[] = {ImageTypeGray8,  ImageTypeRGB8,  ImageTypeRGBA8,
                                       ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16};

TEST(CqdPNGSaver, AllIntegerTypesRoundTripAndPassPngcheck) {
    ScratchDir dir;
    for (ImageTypeCode type : kIntegerTypes) {
        for (bool interlace : {false, true}) {
            auto image = MakePattern(type, 45, 29);
            CqdPNGSaver saver;
            saver.interlace = interlace;
            const std::string file = dir / ("t" + std::to_string(type) + (interlace ? "i" : "") + ".png");
            ASSERT_TRUE(saver.Save(*image, file)) << type;
            EXPECT_TRUE(RunTool("pngcheck -q " + file)) << file;
            auto back = PngRegistry().Load(file);
            ASSERT_NE(back, nullptr) << file;
            EXPECT_TRUE(SamePixels(*image, *back)) << file;
        }
    }
}

TEST(CqdPNGSaver, SixteenBitSamplesAreTheFileSamples) {
    // The file is big-endian; netpbm reads it independently of us.
    ScratchDir dir;
    // A byte-order mistake made alike by our saver and loader would cancel out in the round trip
    // above, but not here.
    auto image = MakePattern(ImageTypeRGB16, 20, 10);
    ASSERT_TRUE(CqdPNGSaver().Save(*image, dir / "deep.png"));
    EXPECT_TRUE(ToolReadsAs("pngtopam " + dir / "deep.png > " + dir / "deep.ppm", dir / "deep.ppm", *image));
}

TEST(CqdPNGSaver, CompressionLevelIsLimitedAndKept) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeGray8, 8, 8);
    // Save limits the level to zlib's 0 to 9 and writes the result back to the public field: -3
    // becomes 0 and 12 becomes 9. The clone is made after saving, so it has to carry the limited
    // value. Naming std::pair once lets the other two entries take its type.
    for (auto [asked, kept] : {std::pair{-3, 0}, {12, 9}, {6, 6}}) {
        CqdPNGSaver saver;
        saver.compressionLevel = asked;
        ASSERT_TRUE(saver.Save(*image, dir / "x.png"));
        EXPECT_EQ(saver.compressionLevel, kept);
        auto clone = saver.Clone();
        EXPECT_EQ(dynamic_cast<CqdPNGSaver&>(*clone).compressionLevel, kept);
    }
}

// Files written by netpbm and ImageMagick load with the pixels of their sources.
TEST(PNGLoader, ToolWrittenFilesLoadWithTheirPixels) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 33, 21);
    auto grey = MakePattern(ImageTypeGray8, 33, 21);
    auto rgb16 = MakePattern(ImageTypeRGB16, 33, 21);
    auto grey16 = MakePattern(ImageTypeGray16, 33, 21);
    WriteNetpbm(*rgb, dir / "rgb.ppm");
    WriteNetpbm(*grey, dir / "grey.pgm");
    WriteNetpbm(*rgb16, dir / "rgb16.ppm");
    WriteNetpbm(*grey16, dir / "grey16.pgm");
    // Four colours make a palette file.
    auto few = CreateImage(ImageTypeRGB8, 9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            static_cast<CqdImageRGB8&>(*few).At(x, y) = CqdColor(uint8_t(x % 2 * 200), uint8_t(y % 2 * 90), 7);
    WriteNetpbm(*few, dir / "few.ppm");

    // Each entry has a name, a shell command and the picture expected. The commands use bare file
    // names, so they have to run inside dir, and each overwrites case.png. Grey with half alpha is
    // expected back as the plain grey picture: the alpha is dropped and the samples stay as they
    // are. The last entry gives no picture to compare with.
    ExpectToolFilesLoad(
        dir, "case.png",
        {
            {"rgb8", "pnmtopng rgb.ppm > case.png", rgb.get()},
            {"rgb8 interlaced", "pnmtopng -interlace rgb.ppm > case.png", rgb.get()},
            {"grey8", "pnmtopng grey.pgm > case.png", grey.get()},
            {"rgb16", "pnmtopng rgb16.ppm > case.png", rgb16.get()},
            {"grey16 interlaced", "pnmtopng -interlace grey16.pgm > case.png", grey16.get()},
            {"palette", "pnmtopng few.ppm > case.png", few.get()},
            {"grey with alpha", "convert grey.pgm -alpha set -channel A -evaluate set 50% case.png", grey.get()},
            {"rgba from ImageMagick", "convert rgb.ppm -alpha set png32:- | pngtopam -alphapam | pamtopng > case.png",
             nullptr},
        });
}

TEST(PNGLoader, LowDepthGreyAndPalettesExpand) {
    ScratchDir dir;
    // A 4 x 2 grey file with maximum 3, which fits 2 bits a sample. Expanding multiplies by 255 /
    // 3 = 85, so 2 becomes 170.
    WriteBytes(dir / "g2.pgm", {'P', '5', '\n', '4', ' ', '2', '\n', '3', '\n', 0, 1, 2, 3, 3, 2, 1, 0});
    const std::vector<int> expanded = {0, 85, 170, 255, 255, 170, 85, 0};
    // With black marked transparent the result still has to be Gray8: the transparency is not
    // turned into an alpha channel.
    for (const char* option : {"", "-transparent =black"}) {
        ASSERT_TRUE(RunTool(std::string("pnmtopng ") + option + " " + dir / "g2.pgm > " + dir / "g2.png"));
        // Without this check, a tool that wrote 8-bit samples would let the test pass with no
        // expansion done by the loader.
        ASSERT_NE(ToolOutput("pngcheck -v " + dir / "g2.png").find("2-bit grayscale"), std::string::npos);
        auto image = PngRegistry().Load(dir / "g2.png");
        ASSERT_NE(image, nullptr) << option;
        ASSERT_EQ(image->GetType(), ImageTypeGray8) << option;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(image->rows[i / 4][i % 4], expanded[size_t(i)]) << option << " " << i;
    }

    // Two colours give a 1-bit palette.
    WriteBytes(dir / "two.ppm", {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 255, 0, 0, 0, 0, 255});
    ASSERT_TRUE(RunTool("pnmtopng " + dir / "two.ppm > " + dir / "two.png"));
    auto two = PngRegistry().Load(dir / "two.png");
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->GetType(), ImageTypeRGB8);
    EXPECT_EQ(static_cast<CqdImageRGB8&>(*two).At(0, 0), CqdColor(255, 0, 0));
    EXPECT_EQ(static_cast<CqdImageRGB8&>(*two).At(1, 0), CqdColor(0, 0, 255));
}

// Inserts a chunk after the signature and IHDR, with a correct or a damaged CRC.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const std::string& type, const std::string& data,
                               bool goodCrc) {
    // A chunk is a four-byte length, the type, the data and a CRC, numbers high byte first. The
    // length counts the data alone, while the CRC covers type and data, hence the offset of 4
    // below.
    std::vector<uint8_t> chunk;
    const uint32_t n = uint32_t(data.size());
    for (int s : {24, 16, 8, 0}) chunk.push_back(uint8_t(n >> s));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
    if (!goodCrc) crc ^= 1;
    for (int s : {24, 16, 8, 0}) chunk.push_back(uint8_t(crc >> s));
    // 33 is 8 bytes of signature plus an IHDR chunk of 4 + 4 + 13 + 4.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// The chunk's text is built with an explicit length of 10 because a zero byte separates keyword
// and value, and a plain C string would end there.
TEST(PNGLoader, WarningsDoNotFailTheLoad) {
    ScratchDir dir;
    ASSERT_TRUE(CqdPNGSaver().Save(*MakePattern(ImageTypeRGB8, 6, 4), dir / "ok.png"));
    // A damaged ancillary chunk is only a warning for the library: the image is still good.
    WriteBytes(dir / "warn.png", WithChunk(ReadBytes(dir / "ok.png"), "tEXt", std::string("Comment\0hi", 10), false));
    EXPECT_NE(PngRegistry().Load(dir / "warn.png"), nullptr);
}

TEST(PNGLoader, TruncatedCorruptAndOversizedFilesFailCleanly) {
    ScratchDir dir;
    ASSERT_TRUE(CqdPNGSaver().Save(*MakePattern(ImageTypeRGB8, 12, 7), dir / "small.png"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "small.png");
    EXPECT_EQ(PrefixesThatLoad(bytes, dir / "cut.png", 12, 7), std::vector<size_t>{});

    // A million by a million pixels in a header with a valid CRC.
    std::vector<uint8_t> huge = bytes;
    // Width is at offset 16 and height at 20, after the signature, the chunk length and the type;
    // 00 0F 42 40 is 1000000.
    for (int at : {16, 20}) {
        huge[size_t(at)] = 0x00, huge[size_t(at) + 1] = 0x0F, huge[size_t(at) + 2] = 0x42, huge[size_t(at) + 3] = 0x40;
    }
    // The CRC is renewed over the 17 bytes of type and header data and stored behind them, at 12 +
    // 17 = 29. A stale one would be a reason of its own to refuse the file, and the size would go
    // untested.
    const uint32_t crc = uint32_t(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) huge[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    WriteBytes(dir / "huge.png", huge);
    EXPECT_EQ(PngRegistry().Load(dir / "huge.png"), nullptr);

    std::vector<uint8_t> corrupt = bytes;
    corrupt[bytes.size() / 2] ^= 0xFF;  // inside the image data: CRC and inflate errors
    WriteBytes(dir / "corrupt.png", corrupt);
    EXPECT_EQ(PngRegistry().Load(dir / "corrupt.png"), nullptr);
}

TEST(PNGLoader, RegionIsTheCropOfTheWholeImage) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGBA16, 20, 12);
    ASSERT_TRUE(CqdPNGSaver().Save(*image, dir / "r.png"));
    // Offsets and sizes all differ, so swapping x with y or width with height would pick other
    // pixels.
    auto region = PngRegistry().LoadRegion(dir / "r.png", 3, 4, 10, 5);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(SamePixels(*region, *image->Crop(3, 4, 10, 5, nullptr)));
}

}  // namespace
