/*
 * Checks reading and writing of PICT files, largely with files built byte by byte: Header makes
 * the file header, and a test appends four-byte packet descriptions and then the rows. A
 * description holds a flag for another one following, the bits per channel, the coding (0 plain, 2
 * mixed run-length) and a channel mask with red 0x80, green 0x40, blue 0x20 and alpha 0x10. Within
 * a row the packets' data follow one another in the order described. The saver's output is checked
 * bytewise, through the loader and with OpenImageIO.
 */
#include "image/PICTLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

namespace {

// The parts add up to 104 bytes: 8 of numbers, 4 + 76 of text, 4 for PICT and 12 for the sizes and
// the rest. Tests count their offsets from there, so a changed length would shift them. The loader
// accepts a fields value of 3; 1 and 2 are among the refused cases below.
ByteBuilder Header(int width, int height, int fields = 3) {
    ByteBuilder b;
    b.U8s({0x53, 0x80, 0xF6, 0x34}).BE32(0x3F800000).Text("test").Fill(76).Text("PICT");
    return b.BE16(uint32_t(width)).BE16(uint32_t(height)).BE32(0x3F800000).BE16(uint32_t(fields)).BE16(0);
}

// Reads a row as packed CqdColor, so the image must be RGB8; neither the type nor x and y are
// checked.
CqdColor PictPixel(const CqdImage& image, int x, int y) { return reinterpret_cast<const CqdColor*>(image.rows[y])[x]; }

TEST(CqdPICTSaver, WritesHeaderPacketsAndRowsFromTheTop) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 5, 3);
    ASSERT_TRUE(CqdPICTSaver().Save(*rgb, dir / "rgb.pic"));
    const std::vector<uint8_t> f = ReadBytes(dir / "rgb.pic");
    ASSERT_EQ(f.size(), 104u + 4 + 3 * 5 * 3);
    auto expected = Header(5, 3).bytes;
    expected.resize(104);
    // Header's 80 text bytes, at offsets 8 to 87, differ from the saver's, which hold its own name
    // followed by zeros.
    std::fill(expected.begin() + 8, expected.begin() + 88, 0);
    std::copy_n("Quandor", 7, expected.begin() + 8);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 104), expected);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 104, f.begin() + 108), (std::vector<uint8_t>{0, 8, 0, 0xE0}));
    const CqdColor topLeft = PictPixel(*rgb, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 108, f.begin() + 111),
              (std::vector<uint8_t>{topLeft.r, topLeft.g, topLeft.b}));

    auto rgba = MakePattern(ImageTypeRGBA8, 5, 3);
    ASSERT_TRUE(CqdPICTSaver().Save(*rgba, dir / "rgba.pic"));
    const std::vector<uint8_t> g = ReadBytes(dir / "rgba.pic");
    ASSERT_EQ(g.size(), 104u + 8 + 4 * 5 * 3);
    EXPECT_EQ(std::vector<uint8_t>(g.begin() + 104, g.begin() + 112),
              (std::vector<uint8_t>{1, 8, 0, 0xE0, 0, 8, 0, 0x10}));
    // Each row: five colour triples, then five alpha bytes.
    const CqdRGBA second = reinterpret_cast<const CqdRGBA*>(rgba->rows[1])[0];
    // Row 1 begins after 5 pixels of 4 bytes, at 112 + 20, and its alpha 15 colour bytes later.
    // Looking at row 1 tells this layout from one that puts the alpha of the whole picture at the
    // end.
    EXPECT_EQ(g[112 + 20], second.r);
    EXPECT_EQ(g[112 + 20 + 15], second.a);
}

TEST(CqdPICTSaver, EveryTypeLoadsBackAsColour) {
    ScratchDir dir;
    for (ImageTypeCode type :
         {ImageTypeGray8, ImageTypeRGB8, ImageTypeRGBA8, ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16}) {
        SCOPED_TRACE(type);
        auto image = MakePattern(type, 9, 4);
        ASSERT_TRUE(CqdPICTSaver().Save(*image, dir / "a.pic"));
        // The file keeps 8 bits a channel and no grey, so the expected picture is the source
        // converted to RGB8, or to RGBA8 where it has alpha.
        const bool alpha = type == ImageTypeRGBA8 || type == ImageTypeRGBA16;
        std::unique_ptr<CqdImage> expected = CreateImage(alpha ? ImageTypeRGBA8 : ImageTypeRGB8, 9, 4);
        ConvertImagePixels(*image, *expected);
        auto loaded = CqdLoaderRegistry::Instance().Load(dir / "a.pic");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *expected));
        // This does not depend on ConvertImagePixels, so a grey mistake made alike on both sides
        // would still show.
        if (type == ImageTypeGray8) {
            const CqdColor c = PictPixel(*loaded, 3, 2);
            EXPECT_TRUE(c.r == c.g && c.g == c.b);
        }
    }
}

// The OpenImageIO at hand reads uncompressed packets as zeros but mixed run-length packets
// right, so our rows are handed to it unchanged inside raw packets of the mixed coding.
std::vector<uint8_t> AsRawPackets(const std::vector<uint8_t>& file, int width, int height, bool alpha) {
    const size_t packets = alpha ? 2 : 1;
    std::vector<uint8_t> out(file.begin(), file.begin() + long(104 + 4 * packets));
    for (size_t p = 0; p < packets; ++p) out[104 + 4 * p + 2] = 2;
    size_t at = out.size();
    for (int y = 0; y < height; ++y)
        for (int bytesPerPixel : alpha ? std::vector<int>{3, 1} : std::vector<int>{3})
            for (int x = 0; x < width; x += 128) {
                // A count byte of 0 to 127 announces 1 to 128 raw pixels, so a row of 150 is split
                // into 128 and 22 with count bytes 127 and 21. Spans do not cross rows, and the
                // read position moves through the source in the same order, colour before alpha.
                const int n = std::min(128, width - x);
                out.push_back(uint8_t(n - 1));
                out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + size_t(n * bytesPerPixel)));
                at += size_t(n * bytesPerPixel);
            }
    return out;
}

TEST(CqdPICTSaver, OpenImageIOReadsOurFiles) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 150, 6);
    ASSERT_TRUE(CqdPICTSaver().Save(*rgb, dir / "rgb.pic"));
    WriteBytes(dir / "rgb2.pic", AsRawPackets(ReadBytes(dir / "rgb.pic"), 150, 6, false));
    EXPECT_EQ(ToolOutput("oiiotool --info " + dir / "rgb.pic").find("150 x    6, 3 channel, uint8 softimage") !=
                  std::string::npos,
              true);
    EXPECT_TRUE(ToolReadsAs("oiiotool " + (dir / "rgb2.pic") + " -o " + dir / "rgb.ppm", dir / "rgb.ppm", *rgb));

    auto rgba = MakePattern(ImageTypeRGBA8, 150, 6);
    ASSERT_TRUE(CqdPICTSaver().Save(*rgba, dir / "rgba.pic"));
    WriteBytes(dir / "rgba2.pic", AsRawPackets(ReadBytes(dir / "rgba.pic"), 150, 6, true));
    EXPECT_TRUE(OiioReadsRgba(dir / "rgba2.pic", *rgba));
}

TEST(CqdPICTSaver, RefusesSizesItsFieldsCannotHold) {
    ScratchDir dir;
    // A 16-bit field holds at most 65535; 65536 would be stored as 0. The refusal must also leave
    // no file behind.
    CqdImageRGB8 wide(65536, 1, true);
    EXPECT_FALSE(CqdPICTSaver().Save(wide, dir / "wide.pic"));
    EXPECT_TRUE(dir.List().empty());
}

TEST(PICTLoader, MixedRunLengthRowsDecode) {
    ScratchDir dir;
    // 130 x 2, one colour packet, mixed run-length. Row 0: a short run of 128 white pixels
    // (count 255), then a raw packet of two. Row 1: a long run of 130 (count 128).
    auto b = Header(130, 2).U8s({0, 8, 2, 0xE0});
    b.U8s({255, 255, 255, 255}).U8s({1, 1, 2, 3, 4, 5, 6});
    b.U8(128).BE16(130).U8s({9, 8, 7});
    auto image = LoadFileBytes(b.bytes, dir / "m.pic");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGB8);
    EXPECT_EQ(PictPixel(*image, 0, 0), CqdColor(255, 255, 255));
    EXPECT_EQ(PictPixel(*image, 127, 0), CqdColor(255, 255, 255));
    EXPECT_EQ(PictPixel(*image, 128, 0), CqdColor(1, 2, 3));
    EXPECT_EQ(PictPixel(*image, 129, 0), CqdColor(4, 5, 6));
    for (int x : {0, 64, 129}) EXPECT_EQ(PictPixel(*image, x, 1), CqdColor(9, 8, 7));
    // Another reader decodes the same counts alike.
    EXPECT_TRUE(ToolReadsAs("oiiotool " + (dir / "m.pic") + " -o " + dir / "m.ppm", dir / "m.ppm", *image));
}

TEST(PICTLoader, LongRunCoversAThousandPixels) {
    ScratchDir dir;
    // Short runs end at 128 pixels (count 255 minus 127), so 1000 needs the form with count 128
    // and a two-byte length, high byte first.
    auto b = Header(1000, 1).U8s({0, 8, 2, 0xE0}).U8(128).BE16(1000).U8s({40, 50, 60});
    auto image = LoadFileBytes(b.bytes, dir / "l.pic");
    ASSERT_NE(image, nullptr);
    for (int x : {0, 500, 999}) EXPECT_EQ(PictPixel(*image, x, 0), CqdColor(40, 50, 60));
}

TEST(PICTLoader, OnePacketPerChannelPutsEachChannelInItsPlace) {
    ScratchDir dir;
    // 2 x 1: packets for blue, red (run-length), green and alpha.
    auto b = Header(2, 1).U8s({1, 8, 0, 0x20, 1, 8, 2, 0x80, 1, 8, 0, 0x40, 0, 8, 0, 0x10});
    // In packet order: blue 11 and 12, a run of 129 - 127 = 2 reds of 200, green 21 and 22, alpha
    // 31 and 32. Pixel 0 is thus red 200, green 21, blue 11 and alpha 31.
    b.U8s({11, 12}).U8s({129, 200}).U8s({21, 22}).U8s({31, 32});
    auto image = LoadFileBytes(b.bytes, dir / "p.pic");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGBA8);
    EXPECT_EQ(reinterpret_cast<const CqdRGBA*>(image->rows[0])[0], CqdRGBA(200, 21, 11, 31));
    EXPECT_EQ(reinterpret_cast<const CqdRGBA*>(image->rows[0])[1], CqdRGBA(200, 22, 12, 32));
}

TEST(PICTLoader, RunsPastTheRowEndAtTheRow) {
    ScratchDir dir;
    // 3 x 2: row 0 has a run of 5 and row 1 a raw packet of 4; each row keeps its first 3.
    auto b =
        Header(3, 2).U8s({0, 8, 2, 0xE0}).U8s({132, 1, 2, 3}).U8s({3, 10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40});
    auto image = LoadFileBytes(b.bytes, dir / "r.pic");
    ASSERT_NE(image, nullptr);
    // Count 132 means 132 - 127 = 5 pixels, of which 3 fit. The surplus must not run on into row
    // 1, whose first pixel is 10, 10, 10 and not 1, 2, 3.
    EXPECT_EQ(PictPixel(*image, 2, 0), CqdColor(1, 2, 3));
    EXPECT_EQ(PictPixel(*image, 0, 1), CqdColor(10, 10, 10));
    EXPECT_EQ(PictPixel(*image, 2, 1), CqdColor(30, 30, 30));
}

TEST(PICTLoader, RefusesFilesItCannotPlace) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The run-length case with missing rows holds one long run of 1 x 256 + 144 = 400 pixels,
    // enough for row 0 and nothing for the other 399. The endless chain sets the flag for a
    // following packet in its last description too, where the bytes end.
    const Case cases[] = {
        {"one video field", Header(1, 1, 1).U8s({0, 8, 0, 0xE0, 1, 2, 3}).bytes},
        {"the other video field", Header(1, 1, 2).U8s({0, 8, 0, 0xE0, 1, 2, 3}).bytes},
        {"16-bit channels", Header(1, 1).U8s({0, 16, 0, 0xE0, 1, 2, 3, 4, 5, 6}).bytes},
        {"all four channels in one packet", Header(1, 1).U8s({0, 8, 0, 0xF0, 1, 2, 3, 4}).bytes},
        {"a channel twice", Header(1, 1).U8s({1, 8, 0, 0xE0, 0, 8, 0, 0x80, 1, 2, 3, 4}).bytes},
        {"no blue", Header(1, 1).U8s({1, 8, 0, 0x80, 0, 8, 0, 0x40, 1, 2}).bytes},
        {"pure run-length packets", Header(1, 1).U8s({0, 8, 1, 0xE0, 1, 1, 2, 3}).bytes},
        {"a chain that never ends",
         Header(1, 1).U8s({1, 8, 0, 0x80, 1, 8, 0, 0x40, 1, 8, 0, 0x20, 1, 8, 0, 0x10, 1, 8, 0, 0x80}).bytes},
        {"zero width", Header(0, 1).U8s({0, 8, 0, 0xE0}).bytes},
        {"rows missing", Header(400, 400).U8s({0, 8, 0, 0xE0, 1, 2, 3}).bytes},
        {"run-length rows missing", Header(400, 400).U8s({0, 8, 2, 0xE0, 128, 1, 144, 1, 2, 3}).bytes},
    };
    ScratchDir dir;
    for (const Case& c : cases) EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.pic"), nullptr) << c.name;
}

TEST(PICTLoader, NoPrefixOfAFileLoads) {
    ScratchDir dir;
    auto mixed = Header(4, 2).U8s({1, 8, 2, 0xE0, 0, 8, 0, 0x10});
    // Row 0 is a run of 129 - 127 = 2 pixels, a raw pair and four alpha bytes; row 1 is a long run
    // of 4 and its alpha. Cuts thus fall inside short runs, raw data, long runs and plain bytes
    // alike.
    mixed.U8s({129, 1, 2, 3, 1, 4, 5, 6, 7, 8, 9}).U8s({1, 2, 3, 4}).U8(128).BE16(4).U8s({5, 6, 7}).U8s({5, 6, 7, 8});
    ASSERT_NE(LoadFileBytes(mixed.bytes, dir / "whole.pic"), nullptr);
    EXPECT_EQ(PrefixesThatLoad(mixed.bytes, dir / "cut.pic", 4, 2), std::vector<size_t>{});
}

}  // namespace
