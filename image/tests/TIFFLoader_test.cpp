/*
 * Tests reading and writing of TIFF files, with the libtiff command-line tools and ImageMagick as
 * an outside check. Images saved by CqdTIFFSaver are loaded back through the shared registry and
 * described by tiffinfo, while tiffcp, tiffset and convert supply other layouts such as separate
 * planes, palettes and inverted grey. Region reads are held against crops of the full picture. The
 * refusal cases cover unsupported layouts, regions outside the picture, cut files and headers that
 * claim more than the file holds.
 */
#include "image/TIFFLoader.h"

#include <gtest/gtest.h>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

namespace {

// Going through the registry means these tests also rely on it picking the TIFF loader for each
// file.
CqdLoaderRegistry& TiffRegistry() { return CqdLoaderRegistry::Instance(); }

const ImageTypeCode kTiffIntegerTypes[] = {ImageTypeGray8,  ImageTypeRGB8,  ImageTypeRGBA8,
                                           ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CqdTIFFSaver, AllIntegerTypesRoundTripWithTheWrittenTags) {
    ScratchDir dir;
    // Pairs a saver option with the text tiffinfo must print for it. Option 7 is expected to give
    // an uncompressed file, just like 0.
    struct {
        int option;
        const char* tag;
    } compressions[] = {{0, "Compression Scheme: None"},
                        {1, "Compression Scheme: LZW"},
                        {2, "Compression Scheme: PackBits"},
                        {7, "Compression Scheme: None"}};
    for (ImageTypeCode type : kTiffIntegerTypes) {
        for (const auto& c : compressions) {
            auto image = MakePattern(type, 37, 23);
            CqdTIFFSaver saver;
            saver.compression = c.option;
            // The type and option are part of the name, so each combination has its own file and a
            // failure message tells which one it was.
            const std::string file = dir / ("t" + std::to_string(type) + "_" + std::to_string(c.option) + ".tif");
            ASSERT_TRUE(saver.Save(*image, file)) << file;
            auto back = TiffRegistry().Load(file);
            ASSERT_NE(back, nullptr) << file;
            EXPECT_TRUE(SamePixels(*image, *back)) << file;

            const std::string info = ToolOutput("tiffinfo " + file);
            EXPECT_TRUE(Contains(info, c.tag)) << file << "\n" << info;
            EXPECT_TRUE(Contains(info, "Orientation: row 0 top, col 0 lhs")) << info;
            EXPECT_TRUE(Contains(info, "Bits/Sample: " + std::to_string(back->GetBitsPerChannel()))) << info;
            EXPECT_TRUE(
                Contains(info, back->GetChannelCount() == 1 ? "min-is-black" : "Photometric Interpretation: RGB"))
                << info;
            // Comparing the two conditions for equality catches both a missing alpha note on four
            // channels and a needless one on fewer.
            EXPECT_EQ(Contains(info, "Extra Samples: 1<unassoc-alpha>"), back->GetChannelCount() == 4) << info;
        }
    }
}

TEST(CqdTIFFSaver, ChannelsAreRedFirstInTheFile) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB16, 19, 11);
    // Red and blue swapped by both saver and loader would go unnoticed in a round trip. A PPM made
    // by another program has a fixed red, green, blue order and shows the swap.
    ASSERT_TRUE(CqdTIFFSaver().Save(*image, dir / "c.tif"));
    EXPECT_TRUE(ToolReadsAs("convert " + dir / "c.tif " + dir / "c.ppm", dir / "c.ppm", *image));
}

TEST(TIFFLoader, ToolMadeLayoutsLoadLikeTheirSources) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 30, 17);
    auto rgba16 = MakePattern(ImageTypeRGBA16, 30, 17);
    auto grey = MakePattern(ImageTypeGray8, 30, 17);
    ASSERT_TRUE(CqdTIFFSaver().Save(*rgb, dir / "rgb.tif"));
    ASSERT_TRUE(CqdTIFFSaver().Save(*rgba16, dir / "rgba16.tif"));
    WriteNetpbm(*rgb, dir / "rgb.ppm");
    WriteNetpbm(*grey, dir / "grey.pgm");
    // Covers planes stored apart, PackBits, strips of a single row and a file from another writer.
    // Each must load to the pixels of the image named last in its row, however the file is laid
    // out.
    ExpectToolFilesLoad(
        dir, "case.tif",
        {
            {"separate planes rgb8", "tiffcp -p separate rgb.tif case.tif", rgb.get()},
            {"separate planes rgba16 lzw", "convert rgba16.tif -interlace plane -compress lzw case.tif", rgba16.get()},
            {"packbits from tiffcp", "tiffcp -c packbits rgb.tif case.tif", rgb.get()},
            {"one row per strip", "tiffcp -r 1 rgb.tif case.tif", rgb.get()},
            {"convert from ppm", "convert rgb.ppm -compress none case.tif", rgb.get()},
        });
}

TEST(TIFFLoader, MinIsWhiteGreyIsInverted) {
    ScratchDir dir;
    for (ImageTypeCode type : {ImageTypeGray8, ImageTypeGray16}) {
        auto grey = MakePattern(type, 13, 7);
        ASSERT_TRUE(CqdTIFFSaver().Save(*grey, dir / "g.tif"));
        ASSERT_TRUE(RunTool("tiffset -s 262 0 " + dir / "g.tif"));  // same samples, now min-is-white
        // Confirms that the tag really changed; otherwise the inverted expectation below would be
        // the wrong one.
        ASSERT_TRUE(Contains(ToolOutput("tiffinfo " + dir / "g.tif"), "min-is-white"));
        auto image = TiffRegistry().Load(dir / "g.tif");
        ASSERT_NE(image, nullptr);
        const size_t rowBytes = size_t(13) * (type == ImageTypeGray8 ? 1 : 2);
        // Flipping every bit equals the maximum minus the sample at both depths: 8-bit 10 becomes
        // 245, and 16-bit 0x0102 becomes 0xFEFD. Each byte flips on its own, so the comparison
        // does not depend on byte order.
        for (int y = 0; y < 7; ++y)
            for (size_t i = 0; i < rowBytes; ++i) ASSERT_EQ(image->rows[y][i], uint8_t(~grey->rows[y][i])) << type;
    }
}

TEST(TIFFLoader, PaletteFilesExpandToColour) {
    ScratchDir dir;
    auto few = CreateImage(ImageTypeRGB8, 9, 5);
    // x * 29 reaches 232 and y * 50 reaches 200, so neither wraps and all 9 x 5 colours differ.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            static_cast<CqdImageRGB8&>(*few).At(x, y) = CqdColor(uint8_t(x * 29), uint8_t(y * 50), 7);
    WriteNetpbm(*few, dir / "few.ppm");
    // 45 colours: an 8-bit palette.
    ASSERT_TRUE(RunTool("convert " + dir / "few.ppm -type Palette " + dir / "pal.tif"));
    const std::string info = ToolOutput("tiffinfo " + dir / "pal.tif");
    // Checks the premise: if the tool had chosen another layout, the loads below would say nothing
    // about 8-bit palettes.
    ASSERT_TRUE(Contains(info, "palette color") && Contains(info, "Bits/Sample: 8")) << info;
    auto image = TiffRegistry().Load(dir / "pal.tif");
    ASSERT_NE(image, nullptr);
    // A standard map holds 16-bit entries (v x 257), so the image is RGB16.
    ASSERT_EQ(image->GetType(), ImageTypeRGB16);
    // The match requires the converting constructor to widen as the map does, so that 29 becomes
    // 29 x 257 = 7453.
    EXPECT_TRUE(SamePixels(*image, CqdImageRGB16(*few, nullptr)));
    auto region = TiffRegistry().LoadRegion(dir / "pal.tif", 2, 1, 5, 3);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(SamePixels(*region, *image->Crop(2, 1, 5, 3, nullptr)));
}

TEST(TIFFLoader, RefusesLayoutsOutsideTheTable) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 32, 32);
    ASSERT_TRUE(CqdTIFFSaver().Save(*rgb, dir / "rgb.tif"));
    WriteNetpbm(*rgb, dir / "rgb.ppm");
    struct {
        const char* name;
        // Lacks the output name, which the loop appends to every command.
        std::string command;
    } cases[] = {
        {"tiled", "tiffcp -t -w 16 -l 16 " + dir / "rgb.tif"},
        {"cmyk", "convert " + dir / "rgb.ppm -colorspace CMYK"},
        {"2-bit palette", "convert " + dir / "rgb.ppm -colors 4 -type Palette"},
        {"grey with alpha", "convert " + dir / "rgb.ppm -colorspace Gray -alpha set"},
        {"half-float samples", "convert " + dir / "rgb.ppm -define quantum:format=floating-point -depth 16"},
    };
    for (const auto& c : cases) {
        const std::string file = dir / "bad.tif";
        // Without this, a command that fails outright would leave the previous case's file in
        // place, and its refusal would count for the wrong layout.
        std::remove(file.c_str());
        // ImageMagick may complain about tags it writes; the file is what counts.
        RunTool(c.command + " " + file);
        ASSERT_FALSE(ReadBytes(file).empty()) << c.name;
        EXPECT_EQ(TiffRegistry().Load(file), nullptr) << c.name;
        // The region lies well inside the 32 x 32 picture, so a null result comes from the layout
        // and not from the bounds.
        EXPECT_EQ(TiffRegistry().LoadRegion(file, 0, 0, 4, 4), nullptr) << c.name;
    }
}

TEST(TIFFLoader, RegionsEqualCropsForUncompressedAndCompressedFiles) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGBA8, 40, 25);
    for (int option : {0, 1}) {
        CqdTIFFSaver saver;
        saver.compression = option;
        const std::string file = dir / ("r" + std::to_string(option) + ".tif");
        ASSERT_TRUE(saver.Save(*image, file));
        // The whole picture, an inner part, and the very last pixel of the 40 x 25 image.
        for (auto [x, y, w, h] : {std::tuple{0, 0, 40, 25}, {7, 3, 12, 9}, {39, 24, 1, 1}}) {
            auto region = TiffRegistry().LoadRegion(file, x, y, w, h);
            ASSERT_NE(region, nullptr);
            EXPECT_TRUE(SamePixels(*region, *image->Crop(x, y, w, h, nullptr))) << option << " " << x << "," << y;
        }
        // Columns 30 to 40 are one too many for a width of 40; the second request starts above the
        // first row.
        EXPECT_EQ(TiffRegistry().LoadRegion(file, 30, 0, 11, 1), nullptr);
        EXPECT_EQ(TiffRegistry().LoadRegion(file, 0, -1, 1, 1), nullptr);
    }
    // Separate planes, uncompressed: read row by row per plane.
    ASSERT_TRUE(RunTool("tiffcp -p separate " + dir / "r0.tif " + dir / "sep.tif"));
    // sep.tif was made from r0.tif, the uncompressed file of the loop's first pass, so its pixels
    // are still those of image.
    auto region = TiffRegistry().LoadRegion(dir / "sep.tif", 5, 6, 10, 4);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(SamePixels(*region, *image->Crop(5, 6, 10, 4, nullptr)));
}

TEST(TIFFLoader, TruncatedAndOversizedFilesFailCleanly) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB8, 6, 5);
    for (int option : {0, 1}) {
        CqdTIFFSaver saver;
        saver.compression = option;
        const std::string file = dir / "small.tif";
        ASSERT_TRUE(saver.Save(*image, file));
        const std::vector<uint8_t> bytes = ReadBytes(file);
        // A cut may only leave out what the picture does not need (the end of the directory
        // chain); whatever still loads must be the whole picture.
        for (size_t cut : PrefixesThatLoad(bytes, dir / "cut.tif")) {
            // The helper reports only the lengths that load, so each such prefix is written out
            // again before its pixels are compared.
            WriteBytes(dir / "cut.tif", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
            auto loaded = TiffRegistry().Load(dir / "cut.tif");
            ASSERT_NE(loaded, nullptr);
            EXPECT_TRUE(SamePixels(*loaded, *image)) << "compression " << option << " cut at " << cut;
        }
    }
    ASSERT_TRUE(CqdTIFFSaver().Save(*image, dir / "big.tif"));
    ASSERT_TRUE(RunTool("tiffset -s 257 40000 " + dir / "big.tif"));  // more rows than the file holds
    EXPECT_EQ(TiffRegistry().Load(dir / "big.tif"), nullptr);
    // Both sides are set to 1000000, which claims 3 x 10^12 bytes of RGB pixels, far more than a
    // 32-bit size can count. The load must still end in a null result.
    ASSERT_TRUE(CqdTIFFSaver().Save(*image, dir / "huge.tif"));
    ASSERT_TRUE(RunTool("tiffset -s 256 1000000 " + dir / "huge.tif"));
    ASSERT_TRUE(RunTool("tiffset -s 257 1000000 " + dir / "huge.tif"));
    EXPECT_EQ(TiffRegistry().Load(dir / "huge.tif"), nullptr);
}

}  // namespace
