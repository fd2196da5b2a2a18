/*
 * Builds small BMP files in memory, byte by byte, and checks the images that come back from them.
 * Bitmap assembles the headers, colour table and rows; a test saves the bytes in its own scratch
 * directory, loads that file and compares single pixels or whole rows. One test loads files
 * written by netpbm and ImageMagick instead, and another calls the loader's Probe directly on a
 * header. Rows are given in file order, so with a positive height the first row in the bytes is
 * the bottom row of the image.
 */
#include "image/BMPLoader.h"

#include <gtest/gtest.h>

#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"

namespace {

// A bitmap with an info header of `infoSize` bytes, `colours` table entries (blue, green, red,
// reserved each) and `gap` bytes between the table and the rows.
ByteBuilder Bitmap(int width, int height, int bits, const std::vector<std::array<int, 3>>& colours,
                   const std::vector<uint8_t>& rows, int infoSize = 40, int gap = 0, int compression = 0,
                   int coloursUsed = 0) {
    // The pixels start after the 14-byte file header, the info header, four bytes per colour and
    // the gap: 14 + 40 + 4 * 2 + 6 = 68 for two colours and a gap of 6.
    const uint32_t offset = uint32_t(14 + infoSize + 4 * colours.size() + size_t(gap));
    ByteBuilder b;
    b.Text("BM").LE32(uint32_t(offset + rows.size())).LE16(0).LE16(0).LE32(offset);
    // A negative height becomes two's complement here, so -2 is stored as FE FF FF FF.
    b.LE32(uint32_t(infoSize)).LE32(uint32_t(width)).LE32(uint32_t(height)).LE16(1).LE16(uint32_t(bits));
    b.LE32(uint32_t(compression)).LE32(uint32_t(rows.size())).LE32(2835).LE32(2835).LE32(uint32_t(coloursUsed)).LE32(0);
    // The fields above take 40 bytes, so infoSize must be at least 40; a smaller value would wrap
    // to a huge count in size_t.
    b.Fill(size_t(infoSize - 40), 0x5A);
    // Callers give red, green, blue, and the entry is turned round here to the blue-first order of
    // the file.
    for (const auto& c : colours) b.U8s({c[2], c[1], c[0], 0});
    // Rows go in as they are: the caller pads each one to a multiple of four bytes.
    return b.Fill(size_t(gap), 0xEE).Append(rows);
}

// Reads the row as CqdColor without checking the type, so the image must be RGB8. CqdColor takes
// red first, while the file stores blue first.
CqdColor Pixel(const CqdImage& image, int x, int y) { return reinterpret_cast<const CqdColor*>(image.rows[y])[x]; }

TEST(BMPLoader, OneBitPixelsAreWhiteWhenSetWhateverTheTableSays) {
    ScratchDir dir;
    // 10 wide: 2 bytes of pixels and 2 of padding per row; bottom row first.
    auto b = Bitmap(10, 2, 1, {{255, 255, 255}, {0, 0, 0}}, {0xFF, 0xC0, 0, 0, 0xA5, 0x40, 0, 0});
    auto image = LoadFileBytes(b.bytes, dir / "a.bmp");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeGray8);
    // The first stored row, FF C0, starts with ten set bits and lands in the bottom row. The table
    // makes index 1 black, yet 255 is expected.
    EXPECT_EQ(std::vector<uint8_t>(image->rows[1], image->rows[1] + 10), std::vector<uint8_t>(10, 255));
    // A5 40 is 10100101 01000000 in bits; the first ten give the values below and the other six
    // are unused.
    EXPECT_EQ(std::vector<uint8_t>(image->rows[0], image->rows[0] + 10),
              (std::vector<uint8_t>{255, 0, 255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(BMPLoader, FourAndEightBitPixelsLookUpTheTable) {
    ScratchDir dir;
    std::vector<std::array<int, 3>> table(16);
    for (int i = 0; i < 16; ++i) table[size_t(i)] = {i * 16, 255 - i, i};
    // 5 wide: 3 bytes of nibbles, the last low nibble unused, one byte of padding.
    auto four = LoadFileBytes(Bitmap(5, 1, 4, table, {0x12, 0x34, 0x5F, 0}).bytes, dir / "4.bmp");
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->GetType(), ImageTypeRGB8);
    // Pixel x has index x + 1, high nibble first: 12 34 5F gives 1, 2, 3, 4, 5. Index 3, for
    // example, is (48, 252, 3) in the table.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Pixel(*four, x, 0), CqdColor(uint8_t(16 * (x + 1)), uint8_t(254 - x), uint8_t(x + 1)));

    std::vector<std::array<int, 3>> table8(256);
    for (int i = 0; i < 256; ++i) table8[size_t(i)] = {i, 0, 255 - i};
    auto eight = LoadFileBytes(Bitmap(3, 1, 8, table8, {7, 200, 0, 0}).bytes, dir / "8.bmp");
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(Pixel(*eight, 1, 0), CqdColor(200, 0, 55));
}

TEST(BMPLoader, HeaderSizeColourCountAndPixelOffsetAreHonoured) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int infoSize, gap, coloursUsed;
        std::vector<std::array<int, 3>> table;
    };
    // With coloursUsed 0 an 8-bit file has a full table of 256 entries; with 3 or 2 the table is
    // that short. The larger header moves the table to byte 138, and the other two cases put the
    // pixels at bytes 66 and 68.
    const Case cases[] = {
        {"larger info header", 124, 0, 0, std::vector<std::array<int, 3>>(256, {1, 2, 3})},
        {"short colour table", 40, 0, 3, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        {"gap before the pixels", 40, 6, 2, {{1, 2, 3}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        auto table = c.table;
        // All other entries are alike, so pixels with index 1 and 0 come out right only if the
        // table is read from its true start and the row from the stored offset.
        table[1] = {200, 100, 50};
        auto image = LoadFileBytes(Bitmap(2, 1, 8, table, {1, 0, 0, 0}, c.infoSize, c.gap, 0, c.coloursUsed).bytes,
                                   dir / "h.bmp");
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(Pixel(*image, 0, 0), CqdColor(200, 100, 50)) << c.name;
        EXPECT_EQ(Pixel(*image, 1, 0), CqdColor(1, 2, 3)) << c.name;
    }
}

TEST(BMPLoader, NegativeHeightStoresRowsTopDown) {
    ScratchDir dir;
    const std::vector<uint8_t> rows = {1, 2, 3, 0, 4, 5, 6, 0};  // two rows of one 24-bit pixel
    auto up = LoadFileBytes(Bitmap(1, 2, 24, {}, rows).bytes, dir / "u.bmp");
    auto down = LoadFileBytes(Bitmap(1, -2, 24, {}, rows).bytes, dir / "d.bmp");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    // The first stored row is the bottom one for height 2 and the top one for height -2. Its bytes
    // 1, 2, 3 are blue, green, red.
    EXPECT_EQ(Pixel(*up, 0, 1), CqdColor(3, 2, 1));
    EXPECT_EQ(Pixel(*down, 0, 0), CqdColor(3, 2, 1));
    EXPECT_EQ(Pixel(*down, 0, 1), CqdColor(6, 5, 4));
}

TEST(BMPLoader, ThirtyTwoBitPixelsKeepTheirFourthByteAsAlpha) {
    ScratchDir dir;
    auto image = LoadFileBytes(Bitmap(2, 1, 32, {}, {1, 2, 3, 0, 4, 5, 6, 7}).bytes, dir / "a.bmp");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGBA8);
    // A fourth byte of 0 stays 0 and is not raised to opaque.
    EXPECT_EQ(reinterpret_cast<const CqdRGBA*>(image->rows[0])[0], CqdRGBA(3, 2, 1, 0));
    EXPECT_EQ(reinterpret_cast<const CqdRGBA*>(image->rows[0])[1], CqdRGBA(6, 5, 4, 7));
}

TEST(BMPLoader, FilesOtherToolsWriteLoadWithTheirPixels) {
    ScratchDir dir;
    // A width of 37 needs row padding at each depth used below: 111 + 1 bytes at 24 bits, 37 + 3
    // at 8, 19 + 1 at 4 and 5 + 3 at 1.
    auto rgb = MakePattern(ImageTypeRGB8, 37, 6);
    ASSERT_TRUE(WriteNetpbm(*rgb, dir / "in.ppm"));
    // Three reds times two greens make six colours, few enough for the 16 entries of a 4-bit file,
    // so the palette files can hold this image without loss.
    auto few = CreateImage(ImageTypeRGB8, 37, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 37; ++x)
            reinterpret_cast<CqdColor*>(few->rows[y])[x] = CqdColor(uint8_t(80 * (x % 3)), uint8_t(50 * (y % 2)), 90);
    ASSERT_TRUE(WriteNetpbm(*few, dir / "few.ppm"));
    // Only 0 and 255 occur, so the threshold step changes nothing and the 1-bit file can be
    // compared with this grey image.
    auto mono = CreateImage(ImageTypeGray8, 37, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 37; ++x) mono->rows[y][x] = (x + y) % 3 ? 255 : 0;
    ASSERT_TRUE(WriteNetpbm(*mono, dir / "mono.pgm"));
    ExpectToolFilesLoad(dir, "out.bmp",
                        {
                            {"netpbm 24-bit", "ppmtobmp -bpp 24 in.ppm > out.bmp", rgb.get()},
                            {"netpbm 8-bit", "ppmtobmp -bpp 8 few.ppm > out.bmp", few.get()},
                            {"netpbm 4-bit", "ppmtobmp -bpp 4 few.ppm > out.bmp", few.get()},
                            {"netpbm 1-bit", "pgmtopbm -threshold mono.pgm | ppmtobmp -bpp 1 > out.bmp", mono.get()},
                            {"ImageMagick 24-bit", "convert in.ppm BMP3:out.bmp", rgb.get()},
                            {"ImageMagick with a 124-byte header", "convert in.ppm BMP:out.bmp", rgb.get()},
                            {"ImageMagick 8-bit", "convert few.ppm -type Palette BMP3:out.bmp", few.get()},
                        });
}

TEST(BMPLoader, ProbeTakesOnlyUncompressedDepthsItReads) {
    BMPLoader loader;
    struct Case {
        const char* name;
        int bits, compression;
        bool taken;
    };
    const Case cases[] = {
        {"1 bit", 1, 0, true},
        {"4 bits", 4, 0, true},
        {"8 bits", 8, 0, true},
        {"24 bits", 24, 0, true},
        {"32 bits", 32, 0, true},
        {"16 bits", 16, 0, false},
        {"8-bit run-length", 8, 1, false},
        {"4-bit run-length", 4, 2, false},
        {"bit fields", 32, 3, false},
    };
    for (const Case& c : cases) {
        // The palette depths get no colour table here, so Probe has to accept them on the header
        // fields alone.
        std::vector<uint8_t> header = Bitmap(1, 1, c.bits, {}, {0, 0, 0, 0}, 40, 0, c.compression).bytes;
        // Taken before the resize, so that Probe is told the length of the file and not that of
        // the buffer.
        const int64_t size = int64_t(header.size());
        header.resize(CpqdLoader::kHeaderSize);
        const uint8_t tail[CpqdLoader::kTailSize] = {};
        EXPECT_EQ(loader.Probe({header.data(), tail, size}), c.taken) << c.name;
    }
}

TEST(BMPLoader, RefusesDamagedFiles) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Changes one byte of a good 1x1 file. Byte 14 is the low byte of the info header size (40
    // becomes 12); byte 13 is the high byte of the pixel offset (54 becomes 0x70000036).
    auto patched = [](size_t at, uint8_t v) {
        auto b = Bitmap(1, 1, 24, {}, {1, 2, 3, 0});
        b.bytes[at] = v;
        return b.bytes;
    };
    // Four rows of 12 bytes need 48, and the first case has 40. The huge case needs about 3 *
    // 10^12 bytes, which does not fit 32 bits, so a wrapped product must not pass for a small
    // size.
    const Case cases[] = {
        {"rows missing", Bitmap(4, 4, 24, {}, std::vector<uint8_t>(40, 1)).bytes},
        {"colour table missing", Bitmap(2, 1, 8, {}, {}).bytes},
        {"info header of 12 bytes", patched(14, 12)},
        {"pixel offset past the end", patched(13, 0x70)},
        {"zero width", Bitmap(0, 1, 24, {}, {0, 0, 0, 0}).bytes},
        {"huge sizes", Bitmap(1000000, 1000000, 24, {}, {0, 0, 0, 0}).bytes},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.bmp"), nullptr) << c.name;
    const auto good =
        Bitmap(3, 2, 8, std::vector<std::array<int, 3>>(4, {9, 9, 9}), {0, 1, 2, 0, 3, 2, 1, 0}, 40, 0, 0, 4);
    // The whole file has to load first, or the empty list below would prove nothing.
    ASSERT_NE(LoadFileBytes(good.bytes, dir / "good.bmp"), nullptr);
    EXPECT_EQ(PrefixesThatLoad(good.bytes, dir / "cut.bmp", 3, 2), std::vector<size_t>{});
}

}  // namespace
