/*
 * Checks the PNM saver and loader on binary grey (P5) and colour (P6) files. The saver's output is
 * read by the loader, by ReadNetpbm and by pamfile; the loader is also given hand-written headers,
 * files from WriteNetpbm and malformed bytes. The saver writes 8-bit samples while the loader also
 * takes 16-bit ones, so the 16-bit tests get their files elsewhere.
 */
#include "image/PNMLoader.h"

#include <gtest/gtest.h>

#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

namespace {

TEST(CqdPNMSaver, WritesTextHeaderAndRedFirstRows) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB8, 3, 2);
    ASSERT_TRUE(CqdPNMSaver().Save(*image, dir / "a.ppm"));
    const std::vector<uint8_t> f = ReadBytes(dir / "a.ppm");
    const std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(f.size(), header.size() + 18);
    EXPECT_EQ(std::string(f.begin(), f.begin() + long(header.size())), header);
    // Comparing by field name keeps the file's order, red first, apart from the order CqdColor has
    // in memory.
    const CqdColor topLeft = reinterpret_cast<const CqdColor*>(image->rows[0])[0];
    EXPECT_EQ(f[header.size()], topLeft.r);
    EXPECT_EQ(f[header.size() + 1], topLeft.g);
    EXPECT_EQ(f[header.size() + 2], topLeft.b);
}

TEST(CqdPNMSaver, EveryTypeIsWrittenAsGreyOrColourBytes) {
    struct Case {
        // The second type is what the loader gives back: alpha is dropped and 16-bit samples are
        // reduced to 8. Grey files are named a.ppm too, so the loader has to go by the magic and
        // not by the extension.
        ImageTypeCode type, written;
        const char* magic;
    };
    const Case cases[] = {
        {ImageTypeGray8, ImageTypeGray8, "P5"}, {ImageTypeGray16, ImageTypeGray8, "P5"},
        {ImageTypeRGB8, ImageTypeRGB8, "P6"},   {ImageTypeRGBA8, ImageTypeRGB8, "P6"},
        {ImageTypeRGB16, ImageTypeRGB8, "P6"},  {ImageTypeRGBA16, ImageTypeRGB8, "P6"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto image = MakePattern(c.type, 11, 4);
        ASSERT_TRUE(CqdPNMSaver().Save(*image, dir / "a.ppm"));
        EXPECT_EQ(ToolOutput("head -c 2 " + dir / "a.ppm"), c.magic);
        std::unique_ptr<CqdImage> expected = CreateImage(c.written, 11, 4);
        ConvertImagePixels(*image, *expected);
        auto loaded = CqdLoaderRegistry::Instance().Load(dir / "a.ppm");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *expected));
        auto viaNetpbm = ReadNetpbm(dir / "a.ppm");  // the tests' own independent reader
        ASSERT_NE(viaNetpbm, nullptr);
        EXPECT_TRUE(SamePixels(*viaNetpbm, *expected));
        EXPECT_EQ(ToolOutput("pamfile " + dir / "a.ppm").find("11 by 4") != std::string::npos, true);
    }
}

TEST(PNMLoader, HeadersWithCommentsAndAnyWhiteSpaceLoad) {
    struct Case {
        const char* name;
        std::string header;
    };
    // One white space byte ends the maximum, and the samples start right after it. "P53 2 255 " is
    // magic P5, width 3 and height 2, and a comment may end with a carriage return as well as a
    // line feed. With maximum 15 a sample of 1 stays 1 and is not scaled up to 17.
    const Case cases[] = {
        {"plain", "P5\n3 2\n255\n"},
        {"comment before the width", "P5\n# made by hand\n3 2\n255\n"},
        {"comments everywhere", "P5#a\n3 #b\r2 #c\n255\n"},
        {"tabs and carriage returns", "P5\t3\r\n2\r255\t"},
        {"no white space after the magic", "P53 2 255 "},
        {"maximum below 255 (samples taken as they are)", "P5 3 2 15\n"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        auto b = ByteBuilder().Text(c.header).U8s({1, 2, 3, 4, 5, 6});
        auto image = LoadFileBytes(b.bytes, dir / "a.pgm");
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->GetType(), ImageTypeGray8);
        EXPECT_EQ(image->rows[0][0], 1) << c.name;
        EXPECT_EQ(image->rows[1][2], 6) << c.name;
    }
}

TEST(PNMLoader, SixteenBitSamplesLoadAsSixteenBitImages) {
    ScratchDir dir;
    for (ImageTypeCode type : {ImageTypeGray16, ImageTypeRGB16}) {
        auto image = MakePattern(type, 9, 5);
        ASSERT_TRUE(WriteNetpbm(*image, dir / "w.pnm"));
        auto loaded = CqdLoaderRegistry::Instance().Load(dir / "w.pnm");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *image));
        auto region = CqdLoaderRegistry::Instance().LoadRegion(dir / "w.pnm", 2, 1, 6, 3);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *image->Crop(2, 1, 6, 3, nullptr)));
    }
    // A maximum of 1000 still takes two bytes per sample.
    auto b = ByteBuilder().Text("P5 2 1 1000\n").U8s({0x03, 0xE8, 0x01, 0x02});
    auto image = LoadFileBytes(b.bytes, dir / "m.pgm");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeGray16);
    // Samples are high byte first in the file: 03 E8 is 1000. They are not scaled to the full
    // 16-bit range, so 01 02 stays 258.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(image->rows[0])[0], 1000);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(image->rows[0])[1], 0x0102);
}

TEST(PNMLoader, RegionsAreReadInPlace) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB8, 13, 6);
    ASSERT_TRUE(WriteNetpbm(*image, dir / "a.ppm"));
    for (auto [x, y, w, h] : {std::array{0, 0, 13, 6}, {4, 2, 5, 3}, {12, 5, 1, 1}, {0, 3, 13, 1}}) {
        auto region = CqdLoaderRegistry::Instance().LoadRegion(dir / "a.ppm", x, y, w, h);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *image->Crop(x, y, w, h, nullptr)));
    }
    // Each reaches outside the 13 x 6 picture or makes no sense: left of column 0, 14 columns
    // wide, rows 5 and 6 where 5 is the last, and a negative height. The answer is null and not a
    // clipped picture.
    for (auto [x, y, w, h] : {std::array{-1, 0, 1, 1}, {0, 0, 14, 1}, {10, 5, 3, 2}, {0, 0, 1, -1}})
        EXPECT_EQ(CqdLoaderRegistry::Instance().LoadRegion(dir / "a.ppm", x, y, w, h), nullptr);
}

TEST(PNMLoader, RefusesMalformedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Where there is a limit, the case lies just past it: 2 x 2 colour pixels need 12 bytes and
    // get 11, and 65536 is one above 16 bits. 1000000 x 1000 pixels of 3 bytes are 3000000000
    // bytes, more than a signed 32-bit int holds.
    const Case cases[] = {
        {"letter for the height", "P5 3 x 255\n123456"},
        {"end of file in a comment", "P5 3 2 # no end"},
        {"too few colour bytes", "P6 2 2 255\n12345678901"},
        {"too few grey bytes", "P5 2 2 255\n123"},
        {"width beyond any int", "P5 99999999999 1 255\n1"},
        {"maximum 0", "P5 1 1 0\n1"},
        {"maximum above 16 bits", "P5 1 1 65536\n12"},
        {"sixteen-bit samples missing", "P5 2 1 65535\n123"},
        {"zero height", "P5 1 0 255\n"},
        {"huge sizes", "P6 1000000 1000 255\n123"},
        {"sign before a number", "P5 -3 2 255\n123456"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(LoadFileBytes(bytes, dir / "bad.pnm"), nullptr) << c.name;
        // Reading a region must refuse too, even where the one pixel asked for is present: with 3
        // of 4 grey bytes, pixel 0, 0 could still be read.
        EXPECT_EQ(LoadFileRegion(bytes, dir / "bad.pnm", 0, 0, 1, 1), nullptr) << c.name;
    }
    // 2 x 2 colour pixels need exactly these 12 bytes, so a cut at any place loses a sample byte
    // or part of the header.
    const std::string good = "P6 2 2 255\n123456789012";
    EXPECT_EQ(PrefixesThatLoad(std::vector<uint8_t>(good.begin(), good.end()), dir / "cut.ppm", 2, 2),
              std::vector<size_t>{});
}

}  // namespace
