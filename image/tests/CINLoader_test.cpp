/*
 * Checks the Cineon reader on files built in memory and on one written by ImageMagick. CineonFile
 * lays out a 1024-byte header and one 32-bit word per pixel, and its spoil list then overwrites
 * single header bytes to make layouts the reader must refuse. Expected samples come from the
 * reader's own LogToLinear table, which the first test pins to fixed numbers. Region loads are
 * held against crops of the whole image.
 */
#include "image/CINLoader.h"

#include <gtest/gtest.h>

#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"

namespace {

// One pixel as 10-bit codes, each from 0 to 1023; a larger one would spill into its neighbour's
// bits when packed.
struct Codes {
    int r, g, b;
};

// A Cineon file whose pixels are the given code triples, rows from the top; the fields the
// reader tests can be spoiled by offset.
std::vector<uint8_t> CineonFile(int width, int height, const std::vector<Codes>& pixels,
                                std::vector<std::pair<size_t, uint8_t>> spoil = {}) {
    ByteBuilder b;
    // 4 + 4 + 184 bytes end at 192, where the orientation byte stands. The 1024 is the offset of
    // the pixels.
    b.U8s({0x80, 0x2A, 0x5F, 0xD7}).BE32(1024).Fill(184);  // file information
    b.U8s({0, 3, 0, 0});                                   // orientation, channels
    // Eight channel records of 28 bytes start at 196. Byte 198 is therefore the bit depth of the
    // first one, which a test below spoils.
    for (int c = 0; c < 8; ++c) b.U8s({0, c, 10, 0}).BE32(uint32_t(width)).BE32(uint32_t(height)).Fill(16);
    b.Fill(680 - b.Size());
    // These four bytes, 680 to 683, are interleave, packing, sign and image sense; the first long
    // after them, 684 to 687, is the end-of-line padding.
    b.U8s({0, 5, 0, 0}).BE32(0).BE32(0).Fill(20);  // data format
    b.Fill(1024 - b.Size());
    // Red takes the top ten bits, then green, then blue. The two spare low bits are set, so a
    // reader that forgot to shift them out would see blue 300 as 1203.
    for (const Codes& p : pixels) b.BE32(uint32_t(p.r) << 22 | uint32_t(p.g) << 12 | uint32_t(p.b) << 2 | 3);
    // Done last, so that a spoiled byte wins over the value written above.
    for (auto [at, v] : spoil) b.bytes[at] = v;
    return b.bytes;
}

TEST(CINLoader, CodeValuesBecomeLinearThroughTheFilmTable) {
    const auto& t = CINLoader::LogToLinear();
    struct Case {
        int code, value;
    };
    // Codes up to 95 are black and codes from 965 up are full scale, so both ends of the table are
    // flat.
    const Case cases[] = {{0, 0},       {94, 0},      {95, 0},      {96, 22},     {300, 7477},  {500, 25647},
                          {615, 46447}, {685, 52634}, {800, 58663}, {964, 65497}, {965, 65535}, {1023, 65535}};
    for (const Case& c : cases) EXPECT_EQ(t[size_t(c.code)], c.value) << c.code;
    // The table may stay level but must not fall; the flat ends rule out a strict comparison.
    for (int c = 1; c < 1024; ++c) EXPECT_GE(t[size_t(c)], t[size_t(c - 1)]) << c;
}

TEST(CINLoader, PackedWordsGiveRedGreenBlue) {
    ScratchDir dir;
    const auto& t = CINLoader::LogToLinear();
    auto image =
        LoadFileBytes(CineonFile(2, 2, {{1023, 1023, 1023}, {685, 0, 300}, {95, 500, 964}, {0, 0, 0}}), dir / "a.cin");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGB16);
    const CqdImageRGB16& rgb = static_cast<const CqdImageRGB16&>(*image);
    EXPECT_EQ(rgb.At(0, 0), CqdColor16(65535, 65535, 65535));
    // Pixels run along the row first, so (1, 0) is the second triple and (0, 1) the third.
    EXPECT_EQ(rgb.At(1, 0), CqdColor16(52634, 0, t[300]));
    EXPECT_EQ(rgb.At(0, 1), CqdColor16(0, t[500], t[964]));
}

TEST(CINLoader, RegionsAreReadInPlace) {
    ScratchDir dir;
    std::vector<Codes> pixels;
    // Each pixel gets codes of its own, to tell a shifted region from the right one.
    for (int i = 0; i < 12; ++i) pixels.push_back({100 + i, 200 + 3 * i, 900 - i});
    const auto bytes = CineonFile(4, 3, pixels);
    auto whole = LoadFileBytes(bytes, dir / "w.cin");
    ASSERT_NE(whole, nullptr);
    for (auto [x, y, w, h] : {std::array{0, 0, 4, 1}, {0, 0, 4, 3}, {3, 0, 1, 2}, {1, 1, 2, 2}, {2, 0, 2, 3}}) {
        auto region = LoadFileRegion(bytes, dir / "w.cin", x, y, w, h);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *whole->Crop(x, y, w, h, nullptr))) << x << " " << y;
    }
    // Regions that leave the 4x3 image on the left, on the right (0 + 5 > 4) or at the bottom (2 +
    // 2 > 3), or have a negative height, give null and are not clipped.
    for (auto [x, y, w, h] : {std::array{-1, 0, 1, 1}, {0, 0, 5, 1}, {3, 2, 1, 2}, {0, 0, 1, -1}})
        EXPECT_EQ(LoadFileRegion(bytes, dir / "w.cin", x, y, w, h), nullptr);
    // A zero width or height inside the image is no error: the result is an empty image, not null.
    for (auto [x, y, w, h] : {std::array{0, 0, 0, 2}, {1, 1, 2, 0}}) {
        auto empty = LoadFileRegion(bytes, dir / "w.cin", x, y, w, h);
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->IsEmpty());
    }
}

TEST(CINLoader, RefusesOtherLayoutsAndShortFiles) {
    ScratchDir dir;
    const std::vector<Codes> four = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each spoiled case changes one byte of a good file. Byte 5 belongs to the big-endian pixel
    // offset, so 0x70 there turns 1024 into 0x00700400, far past the end.
    const Case cases[] = {
        {"8-bit channels", CineonFile(2, 2, four, {{198, 8}})},
        {"packing 1", CineonFile(2, 2, four, {{681, 1}})},
        {"orientation 1", CineonFile(2, 2, four, {{192, 1}})},
        {"one channel", CineonFile(2, 2, four, {{193, 1}})},
        {"channel interleave", CineonFile(2, 2, four, {{680, 2}})},
        {"signed data", CineonFile(2, 2, four, {{682, 1}})},
        {"negative image", CineonFile(2, 2, four, {{683, 1}})},
        {"end-of-line padding", CineonFile(2, 2, four, {{687, 4}})},
        {"zero width", CineonFile(0, 2, {})},
        {"data offset past the end", CineonFile(2, 2, four, {{5, 0x70}})},
        {"pixels missing", CineonFile(2, 2, {{1, 2, 3}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.cin"), nullptr) << c.name;
        // A region load must refuse the same files. With pixels missing, the one pixel asked for
        // is present, but the file is still too short for its stated size.
        EXPECT_EQ(LoadFileRegion(c.bytes, dir / "bad.cin", 0, 0, 1, 1), nullptr) << c.name;
    }
    // Cuts inside the header or the pixels (the last byte of the last word included).
    auto good = CineonFile(2, 1, {{1, 2, 3}, {4, 5, 6}});
    std::vector<size_t> loaded;
    for (size_t cut = 0; cut < good.size(); cut += cut < 1000 ? 97 : 1)
        if (LoadFileBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), dir / "cut.cin"))
            loaded.push_back(cut);
    EXPECT_EQ(loaded, std::vector<size_t>{});
}

TEST(CINLoader, ImageMagickFilesLoadWithTheirChannelsInPlace) {
    ScratchDir dir;
    // Red, green, blue and black pixels; ImageMagick stores full scale as code 684 or so.
    WriteBytes(dir / "in.ppm",
               ByteBuilder().Text("P6\n2 2\n255\n").U8s({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}).bytes);
    // The depth of 10 matters, since files with 8-bit channels are refused.
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert in.ppm -depth 10 out.cin"));
    auto image = CqdLoaderRegistry::Instance().Load(dir / "out.cin");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGB16);
    const CqdImageRGB16& rgb = static_cast<const CqdImageRGB16&>(*image);
    const CqdColor16 red = rgb.At(0, 0), green = rgb.At(1, 0), blue = rgb.At(0, 1), black = rgb.At(1, 1);
    // Code 685 gives 52634, so a primary stored near code 684 passes the bound of 50000.
    EXPECT_GT(red.r, 50000);
    // The samples are unsigned, so the sum is zero only when both are.
    EXPECT_EQ(red.g + red.b, 0);
    EXPECT_GT(green.g, 50000);
    EXPECT_EQ(green.r + green.b, 0);
    EXPECT_GT(blue.b, 50000);
    EXPECT_EQ(blue.r + blue.g, 0);
    EXPECT_EQ(black, CqdColor16(0, 0, 0));
}

}  // namespace
