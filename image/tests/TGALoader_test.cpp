/*
 * Checks the run-length encoder, the saver and the reader for Targa images, first at the level of
 * single packets and then through whole files. The saver tests write generated patterns into a
 * scratch directory and read them back as raw bytes, through the loader registry, or through
 * netpbm and ImageMagick commands. The reader tests go the other way: they load files those tools
 * wrote, or small files built byte by byte so that orientation, colour maps, packets and bad
 * fields can be set exactly. Where the same bytes are loaded both whole and as a region, the
 * region must match the whole picture, or fail along with it.
 */
#include "image/TGALoader.h"

#include <gtest/gtest.h>

#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "image/PICTLoader.h"
#include "image/PNMLoader.h"
#include "image/SGILoader.h"
#include "image/TDILoader.h"

namespace {

// Treats each byte as one pixel, so the size of the row is also the pixel count handed to the
// encoder.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    CqdTGASaver::EncodeRow(row.data(), int(row.size()), 1, out);
    return out;
}

// The packet headers of an encoded row of one-byte pixels.
std::vector<int> PacketHeaders(const std::vector<uint8_t>& packets) {
    std::vector<int> headers;
    for (size_t i = 0; i < packets.size();) {
        const int h = packets[i];
        headers.push_back(h);
        // A header of 128 or more is a run, followed by one pixel byte; a smaller one is a raw
        // packet of h + 1 bytes. Header 130 therefore moves on by 2 in all, header 1 by 3.
        i += 1 + (h >= 128 ? 1 : h + 1);
    }
    return headers;
}

// Neighbouring bytes always differ, as even the wrap from 255 to 0 is a change, so no run can
// form.
std::vector<uint8_t> Distinct(int n) {
    std::vector<uint8_t> row;
    for (int i = 0; i < n; ++i) row.push_back(uint8_t(i));
    return row;
}

TEST(TGARunLength, RowsEncodeToTheExpectedPackets) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<int> headers;
    };
    std::vector<uint8_t> runThenSingle(129, 7);
    runThenSingle.push_back(8);
    // A packet covers at most 128 pixels, and a run's header is 127 plus its length: 300 equal
    // pixels split into 128, 128 and 44, and 127 + 44 = 171. A raw header is the length less one,
    // so 130 different pixels give 127 and 1. After a full run, a single leftover pixel goes out
    // raw with header 0; if a different pixel follows, the two share a raw packet with header 1.
    const Case cases[] = {
        {"300 equal pixels", std::vector<uint8_t>(300, 9), {255, 255, 171}},
        {"130 different pixels", Distinct(130), {127, 1}},
        {"a a b", {5, 5, 6}, {129, 0}},
        {"one pixel", {4}, {0}},
        {"129 equal then one more", runThenSingle, {255, 1}},
        {"129 equal", std::vector<uint8_t>(129, 3), {255, 0}},
        {"raw, run, raw", {1, 2, 3, 3, 3, 4}, {1, 130, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(PacketHeaders(Encode(c.row)), c.headers) << c.name;
    // Whole bytes of a mixed row: a raw packet of two, a run of three, a raw packet of one.
    EXPECT_EQ(Encode({1, 2, 3, 3, 3, 4}), (std::vector<uint8_t>{1, 1, 2, 130, 3, 0, 4}));
}

TEST(TGARunLength, MultiBytePixelsCompareWhole) {
    // Pixels 10 20 30 | 10 20 30 | 10 20 31: a run of two and a raw pixel.
    const std::vector<uint8_t> row = {10, 20, 30, 10, 20, 30, 10, 20, 31};
    std::vector<uint8_t> out;
    // The third pixel differs from the second only in its last byte, so an encoder that compared
    // less than the whole pixel would report a run of three, header 130.
    CqdTGASaver::EncodeRow(row.data(), 3, 3, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{129, 10, 20, 30, 0, 10, 20, 31}));
}

// What a saved file must hold for one image type. fileType, depth and descriptor are header bytes
// 2, 16 and 17; attributes is the last byte of the extension area. The depth is that of the stored
// pixel, not of the source image.
struct SavedFile {
    ImageTypeCode type;
    bool compression;
    int fileType, depth, descriptor, attributes;
};

TEST(CqdTGASaver, WritesTheHeaderExtensionAndFooterOfEachType) {
    // Compression adds 8 to the file type, so 3 becomes 11 for grey and 2 becomes 10 for colour.
    // The 16-bit types share the depths of their 8-bit counterparts because each sample is stored
    // in one byte. Only the types with alpha have a nonzero descriptor and attributes.
    const SavedFile cases[] = {
        {ImageTypeGray8, false, 3, 8, 0, 0},  {ImageTypeGray8, true, 11, 8, 0, 0},
        {ImageTypeRGB8, false, 2, 24, 0, 0},  {ImageTypeRGB8, true, 10, 24, 0, 0},
        {ImageTypeRGBA8, false, 2, 32, 8, 3}, {ImageTypeRGBA16, true, 10, 32, 8, 3},
        {ImageTypeGray16, false, 3, 8, 0, 0}, {ImageTypeRGB16, false, 2, 24, 0, 0},
    };
    ScratchDir dir;
    for (const SavedFile& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " compression " << c.compression);
        CqdTGASaver saver;
        saver.compression = c.compression;
        // Width and height differ, so that swapped size fields would show.
        auto image = MakePattern(c.type, 7, 5);
        ASSERT_TRUE(saver.Save(*image, dir / "a.tga"));
        const std::vector<uint8_t> f = ReadBytes(dir / "a.tga");
        // Guards the indexing below: the 18-byte header, the 495-byte extension area and the
        // 26-byte footer must all fit, with at least one byte of pixels besides.
        ASSERT_GT(f.size(), 18u + 495 + 26);
        EXPECT_EQ(f[2], c.fileType);
        EXPECT_EQ(f[12] | f[13] << 8, 7);
        EXPECT_EQ(f[14] | f[15] << 8, 5);
        EXPECT_EQ(f[16], c.depth);
        EXPECT_EQ(f[17], c.descriptor);
        // Only the plain form has a size known in advance: for RGB8 it is 18 + 105 + 495 + 26 =
        // 644 bytes.
        if (!c.compression) {
            EXPECT_EQ(f.size(), 18u + 7 * 5 * (c.depth / 8) + 495 + 26);
        }
        const size_t footer = f.size() - 26;
        // The signature starts after two four-byte offsets and is 17 visible characters plus a
        // zero byte. The explicit length 18 keeps that zero in the expected string, which would
        // otherwise end before it.
        EXPECT_EQ(std::string(f.begin() + long(footer) + 8, f.end()), std::string("TRUEVISION-XFILE.\0", 18));
        // The footer opens with the file offset of the extension area, low byte first. The top
        // byte is widened before its shift because shifting it by 24 as an int could reach the
        // sign bit.
        const size_t ext = f[footer] | f[footer + 1] << 8 | f[footer + 2] << 16 | size_t(f[footer + 3]) << 24;
        // The extension area must end exactly where the footer begins. This is an assertion
        // because every read after it is indexed from ext.
        ASSERT_EQ(ext, footer - 495);
        EXPECT_EQ(f[ext] | f[ext + 1] << 8, 495);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[ext + 426])), "Quandor");
        EXPECT_EQ(f[ext + 467] | f[ext + 468] << 8, 100);
        EXPECT_EQ(f[ext + 469], ' ');
        EXPECT_EQ(f[ext + 478] | f[ext + 479] << 8, 1000);
        EXPECT_EQ(f[ext + 494], c.attributes);
        // The month is not known beforehand, so the whole range 1 to 12 is accepted; a field left
        // at zero still fails.
        const int month = f[ext + 367] | f[ext + 368] << 8;
        EXPECT_TRUE(month >= 1 && month <= 12) << month;
    }
}

TEST(CqdTGASaver, SavedImagesLoadBackWithTheirPixels) {
    const ImageTypeCode types[] = {ImageTypeGray8,  ImageTypeRGB8,  ImageTypeRGBA8,
                                   ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16};
    ScratchDir dir;
    for (ImageTypeCode type : types) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " compression " << rle);
            CqdTGASaver saver;
            saver.compression = rle;
            auto image = MakePattern(type, 300, 4);  // wide enough for runs of more than 128
            ASSERT_TRUE(saver.Save(*image, dir / "a.tga"));
            auto loaded = CqdLoaderRegistry::Instance().Load(dir / "a.tga");
            ASSERT_NE(loaded, nullptr);
            // The file keeps eight bits per channel, so a 16-bit source comes back as the 8-bit
            // type with the same channels.
            const ImageTypeCode expected = type == ImageTypeGray16   ? ImageTypeGray8
                                           : type == ImageTypeRGB16  ? ImageTypeRGB8
                                           : type == ImageTypeRGBA16 ? ImageTypeRGBA8
                                                                     : type;
            std::unique_ptr<CqdImage> want = CreateImage(expected, 300, 4);
            // A 16-bit pattern is judged against the library's own reduction to eight bits, not
            // against its original samples.
            ConvertImagePixels(*image, *want);
            EXPECT_TRUE(SamePixels(*loaded, *want));
        }
    }
}

// A mistake shared by the saver and the loader would cancel out in a round trip, so here outside
// programs decode the files.
TEST(CqdTGASaver, OtherReadersSeeTheSamePixels) {
    ScratchDir dir;
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "plain");
        CqdTGASaver saver;
        saver.compression = rle;
        auto rgb = MakePattern(ImageTypeRGB8, 150, 9);
        ASSERT_TRUE(saver.Save(*rgb, dir / "rgb.tga"));
        // tgatoppm writes to standard output, so the command redirects it into the file that is
        // then compared.
        EXPECT_TRUE(ToolReadsAs("tgatoppm " + (dir / "rgb.tga") + " > " + dir / "rgb.ppm", dir / "rgb.ppm", *rgb));

        auto grey = MakePattern(ImageTypeGray8, 150, 9);
        ASSERT_TRUE(saver.Save(*grey, dir / "grey.tga"));
        // Raw output has no place to record an orientation, so the one the file declares is
        // applied before the dump; otherwise the rows could not be compared in order.
        ASSERT_TRUE(RunTool("convert " + (dir / "grey.tga") + " -auto-orient -depth 8 gray:" + dir / "grey.raw"));
        EXPECT_TRUE(SameAsRaw(*grey, ReadBytes(dir / "grey.raw")));

        auto rgba = MakePattern(ImageTypeRGBA8, 150, 9);
        ASSERT_TRUE(saver.Save(*rgba, dir / "rgba.tga"));
        ASSERT_TRUE(RunTool("convert " + (dir / "rgba.tga") + " -auto-orient -depth 8 rgba:" + dir / "rgba.raw"));
        EXPECT_TRUE(SameAsRaw(*rgba, ReadBytes(dir / "rgba.raw")));
        EXPECT_EQ(ToolOutput("identify -format '%w %h' " + dir / "rgba.tga"), "150 9");
    }
}

TEST(CqdImageSaver, FactoryMakesTheFileFormatSavers) {
    struct Case {
        int code;
        const char* extension;
        // A lambda without captures converts to this plain function pointer, which lets each row
        // of the table carry its own dynamic_cast.
        bool (*isRightClass)(const CqdImageSaver*);
    };
    const Case cases[] = {
        {ImageFormatIFF, ".iff", [](const CqdImageSaver* s) { return dynamic_cast<const CqdTDISaver*>(s) != nullptr; }},
        {ImageFormatPIC, ".pic",
         [](const CqdImageSaver* s) { return dynamic_cast<const CqdPICTSaver*>(s) != nullptr; }},
        {ImageFormatPNM, ".ppm", [](const CqdImageSaver* s) { return dynamic_cast<const CqdPNMSaver*>(s) != nullptr; }},
        {ImageFormatSGI, ".sgi", [](const CqdImageSaver* s) { return dynamic_cast<const CqdSGISaver*>(s) != nullptr; }},
        {ImageFormatTGA, ".tga", [](const CqdImageSaver* s) { return dynamic_cast<const CqdTGASaver*>(s) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto saver = CreateImageSaver(c.code);
        EXPECT_TRUE(c.isRightClass(saver.get())) << c.extension;
        EXPECT_STREQ(ImageFormatExtension(c.code), c.extension);
        auto clone = saver->Clone();
        // The clone is cast to the type isRightClass takes. If that cast fails, the null passes
        // through the second dynamic_cast as null, so the check fails instead of crashing.
        EXPECT_TRUE(c.isRightClass(dynamic_cast<const CqdImageSaver*>(clone.get()))) << c.extension;
    }
    auto tga = CreateImageSaver(ImageFormatTGA);
    // A Clone that merely made a new saver would pass the class checks above. Changing compression
    // from its default of false first shows whether the setting is carried over.
    EXPECT_FALSE(dynamic_cast<CqdTGASaver&>(*tga).compression);
    dynamic_cast<CqdTGASaver&>(*tga).compression = true;
    auto clone = tga->Clone();
    EXPECT_TRUE(dynamic_cast<CqdTGASaver&>(*clone).compression);
}

TEST(CqdTGASaver, RefusesSizesItsFieldsCannotHold) {
    ScratchDir dir;
    CqdTGASaver saver;
    // Width and height are 16-bit fields, so 65535 is the largest size they hold; 65536 would wrap
    // to 0.
    CqdImageGray8 wide(65536, 1, true);
    EXPECT_FALSE(saver.Save(wide, dir / "wide.tga"));
    CqdImageGray8 tall(1, 65536, true);
    EXPECT_FALSE(saver.Save(tall, dir / "tall.tga"));
    // A refused save must not leave an empty or partial file, which can only be checked before the
    // first successful save below.
    EXPECT_TRUE(dir.List().empty());
    CqdImageGray8 widest(65535, 1, true);
    EXPECT_TRUE(saver.Save(widest, dir / "widest.tga"));
}

TEST(TGALoader, FilesOtherToolsWriteLoadWithTheirPixels) {
    ScratchDir dir;
    auto rgb = MakePattern(ImageTypeRGB8, 40, 7);
    ASSERT_TRUE(WriteNetpbm(*rgb, dir / "in.ppm"));
    // A picture of few colours, so that colour-mapped writers keep it exactly.
    auto few = CreateImage(ImageTypeRGB8, 40, 7);
    // Red takes 4 values across (x / 10 is 0 to 3) and green 7 down, which makes 28 colours, well
    // within a map of 256.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 40; ++x)
            reinterpret_cast<CqdColor*>(few->rows[y])[x] = CqdColor(uint8_t(60 * (x / 10)), uint8_t(y * 30), 200);
    ASSERT_TRUE(WriteNetpbm(*few, dir / "few.ppm"));
    auto grey = MakePattern(ImageTypeGray8, 40, 7);
    ASSERT_TRUE(WriteNetpbm(*grey, dir / "in.pgm"));

    const Rectangle region{3, 2, 30, 4};
    // The commands name their files without a path, so the inputs written above must keep exactly
    // the names used here. Each row ends in the same out.tga.
    ExpectToolFilesLoad(
        dir, "out.tga",
        {
            {"netpbm true colour", "ppmtotga -rgb -norle in.ppm > out.tga", rgb.get()},
            {"netpbm run-length true colour", "ppmtotga -rgb in.ppm > out.tga", rgb.get()},
            {"netpbm colour-mapped", "ppmtotga -cmap -norle few.ppm > out.tga", few.get()},
            {"netpbm run-length colour-mapped", "ppmtotga -cmap few.ppm > out.tga", few.get()},
            {"netpbm grey", "ppmtotga -mono -norle in.pgm > out.tga", grey.get()},
            {"netpbm run-length grey", "ppmtotga -mono in.pgm > out.tga", grey.get()},
            // This ImageMagick stores rows top first while its header says bottom first (tgatoppm
            // shows its files upside down too), so its bottom-first files are flipped first.
            {"ImageMagick", "convert in.ppm -flip out.tga", rgb.get()},
            {"ImageMagick run-length", "convert in.ppm -flip -compress RLE out.tga", rgb.get()},
            {"ImageMagick top to bottom", "convert in.ppm -orient TopLeft out.tga", rgb.get()},
            {"ImageMagick run-length top to bottom", "convert in.ppm -orient TopLeft -compress RLE out.tga", rgb.get()},
            {"ImageMagick grey", "convert in.pgm -flip -type Grayscale out.tga", grey.get()},
            {"ImageMagick colour-mapped", "convert few.ppm -flip -type Palette out.tga", few.get()},
        },
        &region);
}

// A file header; the ID is three bytes to skip.
ByteBuilder TgaHeader(int type, int depth, int width, int height, int descriptor, int mapFirst = 0, int mapLength = 0,
                      int entrySize = 0) {
    ByteBuilder b;
    // The map flag follows from mapLength, so a case gets a colour-mapped type without a map by
    // leaving the length at 0. The caller appends the colour map, if there is one, and then the
    // pixels after the returned header.
    b.U8s({3, mapLength ? 1 : 0, type}).LE16(uint32_t(mapFirst)).LE16(uint32_t(mapLength)).U8(uint32_t(entrySize));
    b.LE16(0).LE16(0).LE16(uint32_t(width)).LE16(uint32_t(height)).U8s({depth, descriptor});
    return b.Text("id!");
}

// Reads the row as CqdColor without checking the image type, so it fits RGB8 images only. Row 0 is
// the top of the picture, whatever the order in the file.
CqdColor TgaPixel(const CqdImage& image, int x, int y) { return reinterpret_cast<const CqdColor*>(image.rows[y])[x]; }

TEST(TGALoader, SixteenBitWordsWidenFiveBitChannels) {
    ScratchDir dir;
    // Bottom row first: 7FFF, 8000; then the top row: red only (7C00), 0421 (1 in every channel).
    auto b = TgaHeader(2, 16, 2, 2, 0).LE16(0x7FFF).LE16(0x8000).LE16(0x7C00).LE16(0x0421);
    auto image = LoadFileBytes(b.bytes, dir / "w.tga");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGB8);
    EXPECT_EQ(TgaPixel(*image, 0, 1), CqdColor(255, 255, 255));
    // The top bit of the word is not colour: 8000 has to load as plain black.
    EXPECT_EQ(TgaPixel(*image, 1, 1), CqdColor(0, 0, 0));
    EXPECT_EQ(TgaPixel(*image, 0, 0), CqdColor(255, 0, 0));
    // The two ends pin the widening down: 1 must become 8 and 31 must become 255. A bare shift by
    // three would satisfy the first but turn 31 into 248.
    EXPECT_EQ(TgaPixel(*image, 1, 0), CqdColor(8, 8, 8));
}

// A 3 x 2 grey picture in each of the four orientations of the file.
TEST(TGALoader, EveryOrientationLoadsTheSamePicture) {
    const uint8_t top[3] = {1, 2, 3}, bottom[3] = {4, 5, 6};
    ScratchDir dir;
    for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
        SCOPED_TRACE(descriptor);
        // Bit 0x10 means columns run right to left and bit 0x20 means rows run top to bottom. With
        // 0x10 alone the file holds 6 5 4 3 2 1.
        const bool rtl = descriptor & 0x10, ttb = descriptor & 0x20;
        auto b = TgaHeader(3, 8, 3, 2, descriptor);
        for (const uint8_t* row : {ttb ? top : bottom, ttb ? bottom : top})
            for (int i = 0; i < 3; ++i) b.U8(row[rtl ? 2 - i : i]);
        auto image = LoadFileBytes(b.bytes, dir / "o.tga");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(image->rows[0], image->rows[0] + 3), std::vector<uint8_t>(top, top + 3));
        EXPECT_EQ(std::vector<uint8_t>(image->rows[1], image->rows[1] + 3), std::vector<uint8_t>(bottom, bottom + 3));
        // A one-pixel region exposes a reader that takes the column offset without mirroring it:
        // in a right-to-left file, x = 0 is the last pixel stored in its row.
        for (int x = 0; x < 3; ++x) {
            auto region = LoadFileRegion(b.bytes, dir / "o.tga", x, 1, 1, 1);
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->rows[0][0], bottom[x]);
        }
        auto inner = LoadFileRegion(b.bytes, dir / "o.tga", 1, 0, 2, 2);
        ASSERT_NE(inner, nullptr);
        EXPECT_TRUE(SamePixels(*inner, *image->Crop(1, 0, 2, 2, nullptr)));
    }
}

TEST(TGALoader, ColourMapsOfEveryEntrySizeGiveTheSameColours) {
    ScratchDir dir;
    // Channels of only 0 and 255 survive the cut to five bits, so all four entry sizes can share
    // one set of expected colours.
    const CqdColor red(255, 0, 0), white(255, 255, 255), blue(0, 0, 255);
    for (int entrySize : {15, 16, 24, 32}) {
        SCOPED_TRACE(entrySize);
        // Map entries 5, 6, 7 (origin 5): red, white, blue.
        auto b = TgaHeader(1, 8, 3, 1, 0, 5, 3, entrySize);
        for (const CqdColor& c : {red, white, blue}) {
            // Entries of 15 and 16 bits hold red in bits 10 to 14, green in 5 to 9 and blue in 0
            // to 4, so red is 31 << 10 = 7C00. The larger sizes store blue, green, red, and a
            // 32-bit entry adds a fourth byte.
            if (entrySize <= 16)
                b.LE16(uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3));
            else
                b.U8s({c.b, c.g, c.r});
            if (entrySize == 32) b.U8(255);
        }
        // Indices count from the map's origin 5, so 7, 5, 6 pick the third, first and second
        // entries.
        b.U8s({7, 5, 6});
        auto image = LoadFileBytes(b.bytes, dir / "m.tga");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(TgaPixel(*image, 0, 0), blue);
        EXPECT_EQ(TgaPixel(*image, 1, 0), red);
        EXPECT_EQ(TgaPixel(*image, 2, 0), white);
    }
}

TEST(TGALoader, RunsContinueAcrossRowsAndStopAtTheLastPixel) {
    ScratchDir dir;
    // 3 x 2 colour-mapped, run-length: a run of 4 (entry 1) crosses from the bottom row into the
    // top row, then a raw packet of 2 and a run of 9 pixels more than the picture holds.
    auto b = TgaHeader(9, 8, 3, 2, 0, 0, 2, 24).U8s({0, 0, 0, 10, 20, 30});
    // 131 is a run of 4 with index 1, header 1 brings the raw indices 0 and 1, and 255 asks for
    // 128 more pixels when all six are already filled.
    b.U8s({131, 1, 1, 0, 1, 255, 0});
    auto image = LoadFileBytes(b.bytes, dir / "r.tga");
    ASSERT_NE(image, nullptr);
    // Map entry 1 is stored as 10 20 30 in blue, green, red order, hence red 30 and blue 10.
    const CqdColor black(0, 0, 0), entry(30, 20, 10);
    EXPECT_EQ(TgaPixel(*image, 0, 1), entry);
    EXPECT_EQ(TgaPixel(*image, 2, 1), entry);
    EXPECT_EQ(TgaPixel(*image, 0, 0), entry);
    EXPECT_EQ(TgaPixel(*image, 1, 0), black);
    EXPECT_EQ(TgaPixel(*image, 2, 0), entry);
    // The region starts at column 1, so its bottom row begins inside the run of four and its top
    // row needs the packet after it; no fixed offset leads to these pixels.
    auto region = LoadFileRegion(b.bytes, dir / "r.tga", 1, 0, 2, 2);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(SamePixels(*region, *image->Crop(1, 0, 2, 2, nullptr)));
}

TEST(TGALoader, RefusesFilesItCannotReadSafely) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Size of the region to ask for. The two-pixel pictures set w to 2 because in some of them
        // only the second pixel has the bad index, which a one-pixel region would miss.
        int w = 1, h = 1;
    };
    // The last row claims 30000 x 30000 pixels of 4 bytes, 3.6 billion bytes, while its only
    // packet yields 128 pixels.
    const Case cases[] = {
        {"24-bit pixels in a grey file", TgaHeader(3, 24, 1, 1, 0).U8s({1, 2, 3}).bytes},
        {"16-bit pixels in a colour-mapped file", TgaHeader(1, 16, 1, 1, 0, 0, 1, 24).U8s({1, 2, 3, 0, 0}).bytes},
        {"colour map of 8-bit entries", TgaHeader(1, 8, 1, 1, 0, 0, 1, 8).U8s({1, 0}).bytes},
        {"colour-mapped without a map", TgaHeader(1, 8, 1, 1, 0).U8s({0}).bytes},
        {"index past the map", TgaHeader(1, 8, 2, 1, 0, 0, 2, 24).Fill(6).U8s({1, 2}).bytes, 2},
        {"index below the map origin", TgaHeader(1, 8, 2, 1, 0, 4, 2, 24).Fill(6).U8s({4, 3}).bytes, 2},
        {"run-length index past the map", TgaHeader(9, 8, 2, 1, 0, 0, 1, 24).Fill(3).U8s({129, 1}).bytes, 2},
        {"zero width", TgaHeader(3, 8, 0, 1, 0).bytes},
        {"huge sizes with little data", TgaHeader(10, 32, 30000, 30000, 8).U8s({255, 1, 2, 3, 4}).bytes},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.tga"), nullptr) << c.name;
        EXPECT_EQ(LoadFileRegion(c.bytes, dir / "bad.tga", 0, 0, c.w, c.h), nullptr) << c.name;
    }
}

TEST(TGALoader, RegionsOutsideThePictureGiveNull) {
    ScratchDir dir;
    auto b = TgaHeader(3, 8, 3, 2, 0).Fill(6, 1);
    // On a 3 x 2 picture these fail in turn for a negative x, a width of 4, columns up to 2 + 2 =
    // 4, rows up to 1 + 2 = 3, and a negative width. Naming std::array in the first element fixes
    // the type of the whole list.
    for (auto [x, y, w, h] : {std::array{-1, 0, 1, 1}, {0, 0, 4, 1}, {2, 1, 2, 1}, {0, 1, 1, 2}, {0, 0, -1, 1}})
        EXPECT_EQ(LoadFileRegion(b.bytes, dir / "g.tga", x, y, w, h), nullptr) << x << " " << y << " " << w << " " << h;
}

TEST(TGALoader, NoPrefixOfAFileLoads) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each file ends with the last byte its picture needs and has no footer, so even a cut of one
    // byte must be refused.
    const Case cases[] = {
        {"colour-mapped run-length",
         TgaHeader(9, 8, 3, 2, 0, 0, 2, 24).U8s({0, 0, 0, 10, 20, 30, 131, 1, 1, 0, 1}).bytes},
        {"true colour", TgaHeader(2, 24, 2, 2, 0x20).Fill(12, 7).bytes},
        {"16-bit run-length", TgaHeader(10, 16, 2, 2, 0).U8s({1, 1, 2, 3, 4, 129, 9, 9}).bytes},
    };
    for (const Case& c : cases) {
        // The whole file has to load first, or an empty list of loading prefixes would prove
        // nothing.
        ASSERT_NE(LoadFileBytes(c.bytes, dir / "whole.tga"), nullptr) << c.name;
        EXPECT_EQ(PrefixesThatLoad(c.bytes, dir / "cut.tga", 2, 2), std::vector<size_t>{}) << c.name;
    }
}

TEST(TGALoader, ProbeTakesTheFooterOrTheImageType) {
    TGALoader loader;
    // The bytes the registry shows a probe of a file of these bytes.
    auto probe = [&](const std::vector<uint8_t>& bytes) {
        // Both buffers start as zeros. A short file fills only part of the header, and the tail
        // stays zero unless the file is at least that long, so a tiny file cannot seem to have a
        // footer.
        uint8_t header[CpqdLoader::kHeaderSize] = {}, tail[CpqdLoader::kTailSize] = {};
        std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof header), header);
        if (bytes.size() >= sizeof tail) std::copy(bytes.end() - long(sizeof tail), bytes.end(), tail);
        return loader.Probe({header, tail, int64_t(bytes.size())});
    };
    for (int type = 0; type < 256; ++type) {
        // Types 1, 2 and 3 are colour-mapped, true colour and grey; adding 8 gives their
        // run-length forms.
        const bool expected = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        EXPECT_EQ(probe({0, 0, uint8_t(type), 0}), expected) << type;
    }
    // Type 77 is refused by the rule above, so only the signature can make this probe succeed. The
    // last 26 bytes are two zero offsets, 17 characters and a zero byte.
    auto footer = ByteBuilder().U8s({0, 0, 77}).Fill(40).LE32(0).LE32(0).Text("TRUEVISION-XFILE.").U8(0);
    EXPECT_TRUE(probe(footer.bytes));
}

}  // namespace
