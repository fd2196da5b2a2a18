/*
 * Checks the writing and reading of SGI images against bytes laid out by hand and against files
 * from netpbm, ImageMagick and OpenImageIO. SgiHeader yields the 512-byte header and RunLengthFile
 * adds offset tables and packets to it, so a test can spoil one field or one scanline and leave
 * the rest valid. Loads are made both of whole pictures and of regions, which must agree with a
 * crop of the whole. SGI keeps the bottom row first, so file row r of a picture h rows high
 * belongs to rows[h - 1 - r].
 */
#include "image/SGILoader.h"

#include <gtest/gtest.h>

#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"

namespace {

// The fields up to the largest sample value (255) take 20 bytes, and 492 bytes of filling bring
// the header to 512. The builder is returned by value, so callers append pixel data or tables
// directly. Nothing is checked here, which lets tests pass values that a loader must refuse.
ByteBuilder SgiHeader(int storage, int bytesPerSample, int dimension, int x, int y, int z) {
    ByteBuilder b;
    b.BE16(474).U8s({storage, bytesPerSample}).BE16(uint32_t(dimension)).BE16(uint32_t(x)).BE16(uint32_t(y));
    b.BE16(uint32_t(z)).BE32(0).BE32(255);
    return b.Fill(492);
}

// A run-length file whose scanlines (index r + c * y) hold the given packets; `channelWise`
// stores them channel after channel instead of row after row.
std::vector<uint8_t> RunLengthFile(int x, int y, int z, const std::vector<std::vector<uint8_t>>& scanlines,
                                   bool channelWise) {
    // One channel is declared as dimension 2, more channels as dimension 3.
    auto b = SgiHeader(1, 1, z == 1 ? 2 : 3, x, y, z);
    std::vector<uint32_t> starts(scanlines.size()), lengths(scanlines.size());
    // Each scanline has a 4-byte start and a 4-byte length in the tables, so packets begin at 512
    // + 8 * n. For the 6 scanlines of a 4 x 2 RGB file that is 560.
    uint32_t at = uint32_t(512 + 8 * scanlines.size());
    std::vector<uint8_t> data;
    // The offset must be taken before the bytes are appended. The order of the calls decides where
    // packets lie in the file, while the tables stay indexed by scanline, so both layouts describe
    // the same picture.
    auto place = [&](size_t i) {
        starts[i] = at + uint32_t(data.size());
        lengths[i] = uint32_t(scanlines[i].size());
        data.insert(data.end(), scanlines[i].begin(), scanlines[i].end());
    };
    if (channelWise) {
        for (size_t i = 0; i < scanlines.size(); ++i) place(i);
    } else {
        // For y = 2 and z = 3 this places indices 0, 2, 4 and then 1, 3, 5.
        for (int r = 0; r < y; ++r)
            for (int c = 0; c < z; ++c) place(size_t(r + c * y));
    }
    // All starts come before all lengths; the two tables are not interleaved.
    for (uint32_t s : starts) b.BE32(s);
    for (uint32_t l : lengths) b.BE32(l);
    return b.Append(data).bytes;
}

// 4 x 2 RGB, every row of every channel written as literal and run packets.
std::vector<std::vector<uint8_t>> Scanlines() {
    std::vector<std::vector<uint8_t>> lines;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            lines.push_back({0x82, uint8_t(10 * c + r), uint8_t(100 + c), 0x02, uint8_t(200 + r), 0});
    return lines;
}

TEST(CqdSGISaver, WritesTheHeaderAndPlanesBottomRowFirst) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB8, 5, 3);
    ASSERT_TRUE(CqdSGISaver().Save(*image, dir / "a.sgi"));
    const std::vector<uint8_t> f = ReadBytes(dir / "a.sgi");
    ASSERT_EQ(f.size(), 512u + 3 * 5 * 3);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 20),
              (std::vector<uint8_t>{1, 0xDA, 0, 1, 0, 3, 0, 5, 0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 255}));
    // Plane 0 is red, its first row the bottom row of the picture.
    for (int x = 0; x < 5; ++x) {
        // A plane is 5 * 3 = 15 bytes, so green starts at 512 + 15 and blue at 512 + 30. The blue
        // check skips two more rows (10 bytes) to reach the last file row, which is the top of the
        // picture.
        EXPECT_EQ(f[512 + x], reinterpret_cast<const CqdColor*>(image->rows[2])[x].r);
        EXPECT_EQ(f[512 + 15 + x], reinterpret_cast<const CqdColor*>(image->rows[2])[x].g);
        EXPECT_EQ(f[512 + 30 + 10 + x], reinterpret_cast<const CqdColor*>(image->rows[0])[x].b);
    }

    auto grey = MakePattern(ImageTypeGray16, 2, 1);
    ASSERT_TRUE(CqdSGISaver().Save(*grey, dir / "g.sgi"));
    const std::vector<uint8_t> g = ReadBytes(dir / "g.sgi");
    ASSERT_EQ(g.size(), 512u + 4);
    // Byte 3 is the number of bytes per sample. Byte 5 is the dimension, which stays 2 even for a
    // picture one row high.
    EXPECT_EQ(g[3], 2);
    EXPECT_EQ(g[5], 2);
    EXPECT_EQ(std::vector<uint8_t>(g.begin() + 16, g.begin() + 20), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
    const uint16_t v = reinterpret_cast<const uint16_t*>(grey->rows[0])[1];
    // Samples are big-endian, so the second one has its high byte at 514.
    EXPECT_EQ(g[514], v >> 8);
    EXPECT_EQ(g[515], v & 0xFF);
}

TEST(CqdSGISaver, EveryTypeLoadsBackIdentical) {
    ScratchDir dir;
    for (ImageTypeCode type :
         {ImageTypeGray8, ImageTypeRGB8, ImageTypeRGBA8, ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16}) {
        SCOPED_TRACE(type);
        auto image = MakePattern(type, 9, 6);
        ASSERT_TRUE(CqdSGISaver().Save(*image, dir / "a.sgi"));
        auto loaded = CqdLoaderRegistry::Instance().Load(dir / "a.sgi");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *image));
        // The region lies off every edge of the 9 x 6 picture except the bottom one only by rows
        // and columns it must skip, so a wrong row flip or column offset shows up as different
        // pixels.
        auto region = CqdLoaderRegistry::Instance().LoadRegion(dir / "a.sgi", 2, 1, 5, 4);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *image->Crop(2, 1, 5, 4, nullptr)));
    }
}

TEST(CqdSGISaver, OtherReadersSeeTheSamePixels) {
    ScratchDir dir;
    for (ImageTypeCode type : {ImageTypeGray8, ImageTypeRGB8, ImageTypeGray16, ImageTypeRGB16}) {
        SCOPED_TRACE(type);
        auto image = MakePattern(type, 17, 5);
        ASSERT_TRUE(CqdSGISaver().Save(*image, dir / "a.sgi"));
        EXPECT_TRUE(ToolReadsAs("sgitopnm " + (dir / "a.sgi") + " > " + dir / "a.pnm", dir / "a.pnm", *image));
    }
    // PNM has no alpha channel, so RGBA is compared through raw interleaved bytes instead.
    auto rgba = MakePattern(ImageTypeRGBA8, 17, 5);
    ASSERT_TRUE(CqdSGISaver().Save(*rgba, dir / "rgba.sgi"));
    ASSERT_TRUE(RunTool("convert " + (dir / "rgba.sgi") + " -depth 8 rgba:" + dir / "rgba.raw"));
    EXPECT_TRUE(SameAsRaw(*rgba, ReadBytes(dir / "rgba.raw")));
    EXPECT_TRUE(OiioReadsRgba(dir / "rgba.sgi", *rgba));
}

TEST(CqdSGISaver, RefusesSizesItsFieldsCannotHold) {
    ScratchDir dir;
    // Width and height are 16-bit fields, so 65535 is the largest value and 65536 would wrap to 0.
    CqdImageGray8 wide(65536, 1, true);
    EXPECT_FALSE(CqdSGISaver().Save(wide, dir / "wide.sgi"));
    CqdImageGray8 tall(1, 65536, true);
    EXPECT_FALSE(CqdSGISaver().Save(tall, dir / "tall.sgi"));
    // A refused save must not leave an empty or partial file behind.
    EXPECT_TRUE(dir.List().empty());
}

TEST(SGILoader, FilesOtherToolsWriteLoadWithTheirPixels) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 40, 7);
    ASSERT_TRUE(WriteNetpbm(*rgb, dir / "in.ppm"));
    auto grey = MakePattern(ImageTypeGray8, 40, 7);
    ASSERT_TRUE(WriteNetpbm(*grey, dir / "in.pgm"));
    auto grey16 = MakePattern(ImageTypeGray16, 40, 7);
    ASSERT_TRUE(WriteNetpbm(*grey16, dir / "in16.pgm"));
    const Rectangle region{5, 2, 30, 5};
    // The table holds plain pointers, so rgb, grey and grey16 must outlive this call.
    ExpectToolFilesLoad(dir, "out.sgi",
                        {
                            {"netpbm run-length", "pnmtosgi -rle in.ppm > out.sgi", rgb.get()},
                            {"netpbm verbatim", "pnmtosgi -verbatim in.ppm > out.sgi", rgb.get()},
                            {"netpbm run-length grey", "pnmtosgi -rle in.pgm > out.sgi", grey.get()},
                            {"netpbm 16-bit grey", "pnmtosgi -verbatim in16.pgm > out.sgi", grey16.get()},
                            {"ImageMagick run-length", "convert in.ppm -compress RLE out.sgi", rgb.get()},
                            {"OpenImageIO run-length", "oiiotool in.ppm --compression rle -o out.sgi", rgb.get()},
                        },
                        &region);
}

TEST(SGILoader, RowWiseAndChannelWiseRunLengthFilesLoadAlike) {
    ScratchDir dir;
    auto rowWise = LoadFileBytes(RunLengthFile(4, 2, 3, Scanlines(), false), dir / "r.sgi");
    auto channelWise = LoadFileBytes(RunLengthFile(4, 2, 3, Scanlines(), true), dir / "c.sgi");
    ASSERT_NE(rowWise, nullptr);
    ASSERT_NE(channelWise, nullptr);
    EXPECT_TRUE(SamePixels(*rowWise, *channelWise));
    // File row 0 is the bottom row; its red scanline starts with the literals 0, 100.
    const CqdColor* bottom = reinterpret_cast<const CqdColor*>(rowWise->rows[1]);
    // Literals are 10 * c + r and 100 + c, and the run value is 200 + r. File row 0 therefore
    // gives (0, 10, 20), (100, 101, 102) and then 200 in every channel, while row 1 has 201 in its
    // run.
    EXPECT_EQ(bottom[0], CqdColor(0, 10, 20));
    EXPECT_EQ(bottom[1], CqdColor(100, 101, 102));
    EXPECT_EQ(bottom[2], CqdColor(200, 200, 200));
    EXPECT_EQ(reinterpret_cast<const CqdColor*>(rowWise->rows[0])[3], CqdColor(201, 201, 201));
    for (bool channels : {false, true}) {
        // Starting at column 1 puts the region's left edge inside the literal packet, so the
        // decoder has to drop one pixel and keep the next.
        auto region = LoadFileRegion(RunLengthFile(4, 2, 3, Scanlines(), channels), dir / "x.sgi", 1, 1, 3, 1);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *rowWise->Crop(1, 1, 3, 1, nullptr)));
    }
}

TEST(SGILoader, RefusesFilesItCannotReadSafely) {
    auto lines = Scanlines();
    // Works on a copy, so each case differs from the valid file in a single scanline.
    auto withLine = [&](size_t index, std::vector<uint8_t> line) {
        auto copy = lines;
        copy[index] = std::move(line);
        return RunLengthFile(4, 2, 3, copy, false);
    };
    // The start of scanline 5 is stored at 532. Changing its top byte turns offset 590 into
    // 0x7F00024E.
    auto pastEnd = RunLengthFile(4, 2, 3, lines, false);
    pastEnd[512 + 4 * 5] = 0x7F;  // last start offset far past the end of the file
    // Four one-pixel packets and an end byte code a 4-pixel row in 9 bytes; this scanline takes
    // 19.
    auto longLine = withLine(2, std::vector<uint8_t>(19, 0x01));
    longLine.back() = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int w = 1, h = 1;  // the whole picture, for region loads
    };
    // Packet cases miss by little: 0x05 and 0x85 give 5 pixels to a row of 4, and 0x84 promises 4
    // literals where 2 follow. The verbatim case has 100 of the 90000 bytes it needs.
    const Case cases[] = {
        {"16-bit run-length", SgiHeader(1, 2, 2, 1, 1, 1).BE32(520).BE32(4).U8s({1, 0, 0, 0}).bytes},
        {"dimension 1", SgiHeader(0, 1, 1, 1, 1, 1).U8(5).bytes},
        {"two channels", SgiHeader(0, 1, 3, 1, 1, 2).U8s({5, 5}).bytes},
        {"three bytes per sample", SgiHeader(0, 3, 2, 1, 1, 1).U8s({5, 5, 5}).bytes},
        {"storage 2", SgiHeader(2, 1, 2, 1, 1, 1).U8(5).bytes},
        {"zero width", SgiHeader(0, 1, 2, 0, 1, 1).bytes},
        {"run past the row", withLine(0, {0x05, 7, 0}), 4, 2},
        {"literals past the row", withLine(1, {0x85, 1, 2, 3, 4, 5, 0}), 4, 2},
        {"literals past the scanline", withLine(3, {0x84, 1, 2}), 4, 2},
        {"scanline longer than any row needs", longLine, 4, 2},
        {"scanline past the end of the file", pastEnd, 4, 2},
        {"verbatim data missing", SgiHeader(0, 1, 2, 300, 300, 1).Fill(100).bytes, 300, 300},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.sgi"), nullptr) << c.name;
        // The region spans the whole picture because a smaller one might never touch the damaged
        // scanline.
        EXPECT_EQ(LoadFileRegion(c.bytes, dir / "bad.sgi", 0, 0, c.w, c.h), nullptr) << c.name;
    }
}

TEST(SGILoader, RegionsOutsideThePictureGiveNull) {
    ScratchDir dir;
    auto bytes = SgiHeader(0, 1, 2, 3, 2, 1).Fill(6, 1).bytes;
    // The element type is deduced from the first entry, so only that one has to name std::array.
    // The picture is 3 x 2: {2, 1, 2, 1} would end at column 4 and {0, 1, 1, 2} at row 3.
    for (auto [x, y, w, h] : {std::array{-1, 0, 1, 1}, {0, 0, 4, 1}, {2, 1, 2, 1}, {0, 1, 1, 2}, {0, 0, 1, -1}})
        EXPECT_EQ(LoadFileRegion(bytes, dir / "g.sgi", x, y, w, h), nullptr) << x << " " << y << " " << w << " " << h;
}

TEST(SGILoader, NoPrefixOfAFileLoads) {
    ScratchDir dir;
    // The last scanline fills bytes 590 to 595 of a 596-byte file, so even a cut of one byte
    // breaks its table entry.
    EXPECT_EQ(PrefixesThatLoad(RunLengthFile(4, 2, 3, Scanlines(), false), dir / "cut.sgi", 4, 2),
              std::vector<size_t>{});
    // Four 16-bit samples need exactly these 8 bytes, with no spare ones at the end.
    EXPECT_EQ(PrefixesThatLoad(SgiHeader(0, 2, 2, 2, 2, 1).Fill(8, 3).bytes, dir / "cut.sgi", 2, 2),
              std::vector<size_t>{});
}

}  // namespace
