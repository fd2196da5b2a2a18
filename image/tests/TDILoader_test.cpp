/*
 * Checks the writing and reading of IFF images made of nested FOR4 groups with a TBHD header and
 * RGBA tiles. IffBuilder produces the chunks, PlainTile and TiledFile use it to lay out one known
 * picture in different ways, and the tests compare these bytes with what the saver writes or feed
 * them to the loader. OpenImageIO serves as a second reader and writer. Tile rows count from the
 * bottom of the picture, so comparisons with image rows are flipped. Chunks must be ended in the
 * reverse order of their beginning, since sizes are filled in only at the end.
 */
#include "image/TDILoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"
#include "image/TIFFLoader.h"

namespace {

// Builds IFF files chunk by chunk: sizes patched and data padded to 4 bytes as the format asks.
struct IffBuilder {
    // Tests write chunk data straight into b between Begin and End. Such a chain yields a
    // ByteBuilder, so the matching End has to be called on the IffBuilder in a new statement.
    ByteBuilder b;
    // Start offsets of the chunks not yet ended, innermost last.
    std::vector<size_t> open;

    // Writes a size of 0 as a placeholder for End. Groups pass a type, which follows the size
    // field and so counts as part of the group's data; plain chunks pass none.
    IffBuilder& Begin(const char* id, const char* type = nullptr) {
        open.push_back(b.Size());
        b.Text(id).BE32(0);
        if (type) b.Text(type);
        return *this;
    }
    // Needs an open chunk, because it takes the last entry of the stack. The size leaves out the 8
    // bytes of id and size field and is taken before padding. Padding is thus missing from the
    // chunk's own size but included in that of the group around it.
    IffBuilder& End() {
        const size_t start = open.back();
        open.pop_back();
        const uint32_t size = uint32_t(b.Size() - start - 8);
        // Stores the size big-endian over the placeholder: i = 0 writes the top 8 bits at start +
        // 4.
        for (int i = 0; i < 4; ++i) b.bytes[start + 4 + size_t(i)] = uint8_t(size >> (24 - 8 * i));
        while (b.Size() % 4) b.U8(0);
        return *this;
    }
    // Writes a complete 32-byte TBHD chunk and leaves nothing new open. In the files here flags 0
    // means grey, 1 RGB and 3 RGBA, while bytes holds the bytes per channel less one: 0 for 8-bit
    // and 1 for 16-bit samples.
    IffBuilder& Header(int w, int h, int flags, int bytes, int tiles, int compression = 0) {
        Begin("TBHD");
        b.BE32(uint32_t(w)).BE32(uint32_t(h)).BE16(1).BE16(1).BE32(uint32_t(flags)).BE16(uint32_t(bytes));
        b.BE16(uint32_t(tiles)).BE32(uint32_t(compression)).BE32(0).BE32(0);
        return End();
    }
};

// A 4 x 2 RGB8 picture whose pixel (x, y) is (10 x + y, 50 + x, 100 + y).
CqdImageRGB8 Picture() {
    // Red alone tells all eight pixels apart, so a misplaced or flipped tile cannot go unnoticed.
    CqdImageRGB8 image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) image.At(x, y) = CqdColor(uint8_t(10 * x + y), uint8_t(50 + x), uint8_t(100 + y));
    return image;
}

// An uncompressed tile of the picture: rows from the tile's bottom, blue, green, red.
void PlainTile(IffBuilder& f, const CqdImageRGB8& p, int x1, int y1, int x2, int y2) {
    // Both corners are inclusive: (0, 0) to (3, 1) covers the full 4 x 2 picture and gives 24
    // bytes of pixels.
    f.Begin("RGBA");
    f.b.BE16(uint32_t(x1)).BE16(uint32_t(y1)).BE16(uint32_t(x2)).BE16(uint32_t(y2));
    for (int i = 0; i <= y2 - y1; ++i)
        for (int x = x1; x <= x2; ++x) {
            // Turns a row counted from the bottom into one counted from the top. With height 2, y1
            // = 0 and i = 0 pick row 1, and y1 = 1 picks row 0.
            const CqdColor c = p.At(x, p.height - 1 - y1 - i);
            f.b.U8s({c.b, c.g, c.r});
        }
    f.End();
}

// Each tile is {x1, y1, x2, y2}. The tiles are written in the order given, and their number goes
// into the header, so a list that covers the picture makes a consistent file.
std::vector<uint8_t> TiledFile(const std::vector<std::array<int, 4>>& tiles, bool extraChunks) {
    const CqdImageRGB8 p = Picture();
    IffBuilder f;
    f.Begin("FOR4", "CIMG");
    f.Begin("FVER").b.BE16(1).BE16(1);
    f.End();
    if (extraChunks) {
        // Seven bytes of text need one byte of padding, so a reader that ignores padding loses its
        // place before the real header.
        f.Begin("AUTH").b.Text("someone");
        f.End();
        f.Begin("FOR4", "XTRA").Begin("DATA").b.U8s({1, 2, 3});
        f.End().End();
    }
    f.Header(4, 2, 1, 0, int(tiles.size()));
    if (extraChunks) f.Begin("FOR4", "MORE").Begin("TBHD").b.U8s({0, 0, 0, 9});  // a decoy header inside a group
    if (extraChunks) f.End().End();
    // The tiles sit in a group of their own after the header; the two calls of End below close
    // this group and then the outer one.
    f.Begin("FOR4", "TBMP");
    for (const auto& t : tiles) {
        // An empty chunk has size 0 and no data, and must be stepped over between tiles.
        if (extraChunks) f.Begin("NOTE").End();
        PlainTile(f, p, t[0], t[1], t[2], t[3]);
    }
    f.End().End();
    return f.b.bytes;
}

TEST(CqdTDISaver, WritesTheChunkLayout) {
    ScratchDir dir;
    const CqdImageRGB8 p = Picture();
    ASSERT_TRUE(CqdTDISaver().Save(p, dir / "a.iff"));
    // What the builder makes of the same picture in one tile, without extra chunks.
    EXPECT_EQ(ReadBytes(dir / "a.iff"), TiledFile({{0, 0, 3, 1}}, false));
    // The RGBA chunk is 8 + 24 bytes here; a 3 x 2 picture gives 8 + 18 and two bytes of padding.
    CqdImageRGB8 small(3, 2, true);
    ASSERT_TRUE(CqdTDISaver().Save(small, dir / "s.iff"));
    const std::vector<uint8_t> s = ReadBytes(dir / "s.iff");
    // The outer group header takes 12 bytes, FVER 12, TBHD 40 and the TBMP group header 12, which
    // puts RGBA at 76. Its 8-byte head, 26 bytes of data and 2 of padding end the file at 112.
    ASSERT_EQ(s.size(), 112u);
    EXPECT_EQ(std::string(s.begin() + 76, s.begin() + 80), "RGBA");
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 80, s.begin() + 84), (std::vector<uint8_t>{0, 0, 0, 26}));
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 110, s.end()), (std::vector<uint8_t>{0, 0}));
    // Group sizes include the padding of the chunks inside: 112 - 8 = 104 for the outer group and
    // 4 + 8 + 28 = 40 for TBMP.
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 4, s.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 104}));
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 68, s.begin() + 72), (std::vector<uint8_t>{0, 0, 0, 40}));
}

TEST(CqdTDISaver, EveryTypeLoadsBackIdentical) {
    ScratchDir dir;
    for (ImageTypeCode type :
         {ImageTypeGray8, ImageTypeRGB8, ImageTypeRGBA8, ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16}) {
        SCOPED_TRACE(type);
        // With 7 x 5 pixels a plain Gray8 tile has 8 + 35 = 43 bytes of data, so padding comes
        // into play as well.
        auto image = MakePattern(type, 7, 5);
        ASSERT_TRUE(CqdTDISaver().Save(*image, dir / "a.iff"));
        auto loaded = CqdLoaderRegistry::Instance().Load(dir / "a.iff");
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *image));
    }
}

TEST(CqdTDISaver, OpenImageIOReadsOurFilesAndWeReadItsFiles) {
    ScratchDir dir;
    // OpenImageIO reads and writes colour IFF files only. Its 16-bit PNM files differ from their
    // source, so 16-bit pictures travel through TIFF.
    // Each direction is one run of the tool, whose start-up costs far more than its work.
    const ImageTypeCode types[] = {ImageTypeRGB8, ImageTypeRGB16};
    // By default oiiotool keeps the tiling of its input; this option makes it write the TIFF files
    // in scanlines.
    std::string ours = "oiiotool --scanline";
    for (ImageTypeCode type : types) {
        // The type number keeps the two files apart, and the loop that loads the results builds
        // the same name again.
        const std::string name = dir / ("ours" + std::to_string(type));
        ASSERT_TRUE(CqdTDISaver().Save(*MakePattern(type, 70, 9), name + ".iff"));
        ours += " " + name + ".iff -o " + name + ".tif";
    }
    ASSERT_TRUE(RunTool(ours));
    for (ImageTypeCode type : types) {
        SCOPED_TRACE(type);
        auto viaOiio = CqdLoaderRegistry::Instance().Load(dir / ("ours" + std::to_string(type) + ".tif"));
        ASSERT_NE(viaOiio, nullptr);
        // The pattern is made anew instead of being kept, which relies on MakePattern giving equal
        // pixels for equal arguments.
        EXPECT_TRUE(SamePixels(*viaOiio, *MakePattern(type, 70, 9)));
    }
    auto rgba = MakePattern(ImageTypeRGBA8, 70, 9);
    ASSERT_TRUE(CqdTDISaver().Save(*rgba, dir / "rgba.iff"));
    EXPECT_TRUE(OiioReadsRgba(dir / "rgba.iff", *rgba));

    // Files OpenImageIO writes, in tiles of 64 x 64 at most.
    struct Case {
        ImageTypeCode type;
        const char* compression;
    };
    const Case cases[] = {
        {ImageTypeRGB8, "rle"}, {ImageTypeRGB8, "none"}, {ImageTypeRGB16, "rle"}, {ImageTypeRGB16, "none"}};
    const auto source = [](ImageTypeCode type) {
        // At 64 x 64 this size needs three columns and two rows of tiles. The last column is 22
        // pixels wide and the last row 6 high, so partial tiles are covered too.
        auto image = MakePattern(type, 150, 70);
        // Long runs, so that the tiles are run-length encoded.
        for (int y = 0; y < 70; y += 2) std::fill(image->rows[y], image->rows[y] + image->stride, 0);
        return image;
    };
    // Used both to build the command and to load the results, so the names cannot drift apart.
    const auto theirs = [&](const Case& c) {
        return dir / ("theirs" + std::to_string(c.type) + c.compression + ".iff");
    };
    std::string command = "oiiotool";
    for (ImageTypeCode type : types) {
        const std::string in = dir / ("in" + std::to_string(type) + ".tif");
        ASSERT_TRUE(CqdTIFFSaver().Save(*source(type), in));
        // oiiotool works from left to right: each input becomes the current image, and the
        // --compression and -o pairs after it write that image. The outputs must therefore follow
        // their own input.
        command += " " + in;
        for (const Case& c : cases)
            if (c.type == type) command += std::string(" --compression ") + c.compression + " -o " + theirs(c);
    }
    ASSERT_TRUE(RunTool(command));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.compression);
        auto loaded = CqdLoaderRegistry::Instance().Load(theirs(c));
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SamePixels(*loaded, *source(c.type)));
    }
}

TEST(CqdTDISaver, RefusesSizesTheTileRectangleCannotHold) {
    ScratchDir dir;
    // Tile corners are inclusive 16-bit numbers, so the last column can be 65535 at most. That
    // allows a width of 65536, one more than the field's largest value, and rules out 65537.
    CqdImageGray8 wide(65537, 1, true);
    EXPECT_FALSE(CqdTDISaver().Save(wide, dir / "wide.iff"));
    EXPECT_TRUE(dir.List().empty());
    CqdImageGray8 widest(65536, 1, true);
    ASSERT_TRUE(CqdTDISaver().Save(widest, dir / "widest.iff"));
    const std::vector<uint8_t> f = ReadBytes(dir / "widest.iff");
    // x2, y2 of the tile
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 88, f.begin() + 92), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    auto loaded = CqdLoaderRegistry::Instance().Load(dir / "widest.iff");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 65536);
}

TEST(TDILoader, TilesAndOtherChunksLoadAsOnePicture) {
    ScratchDir dir;
    const CqdImageRGB8 p = Picture();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The last case stores the top tile before the bottom one, so pixels have to be placed by the
    // tile's corners and not by its order in the file.
    const Case cases[] = {
        {"one tile", TiledFile({{0, 0, 3, 1}}, false)},
        {"four tiles", TiledFile({{0, 0, 1, 0}, {2, 0, 3, 0}, {0, 1, 1, 1}, {2, 1, 3, 1}}, false)},
        {"other chunks and groups around", TiledFile({{0, 1, 3, 1}, {0, 0, 3, 0}}, true)},
    };
    for (const Case& c : cases) {
        auto image = LoadFileBytes(c.bytes, dir / "t.iff");
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_TRUE(SamePixels(*image, p)) << c.name;
    }
}

TEST(TDILoader, ShortTilesAreRunLengthPlanes) {
    ScratchDir dir;
    // 4 x 2 RGBA8 in one tile: planes alpha, blue, green, red of 8 bytes each.
    IffBuilder f;
    // The header's compression field stays 0; what marks the tile as run-length is its data being
    // shorter than the plain pixels, here 20 bytes instead of 32. A control byte below 0x80
    // announces that many literals plus one, and one with the top bit set repeats the next byte
    // (low bits + 1) times. No end byte follows a plane.
    f.Begin("FOR4", "CIMG").Header(4, 2, 3, 0, 1).Begin("FOR4", "TBMP").Begin("RGBA");
    f.b.BE16(0).BE16(0).BE16(3).BE16(1);
    f.b.U8s({0x87, 255});                  // alpha: a run of 8
    f.b.U8s({7, 1, 2, 3, 4, 5, 6, 7, 8});  // blue: 8 literals
    f.b.U8s({0x83, 9, 0x83, 10});          // green: two runs of 4
    f.b.U8s({1, 20, 21, 0x85, 22});        // red: 2 literals and a run of 6
    f.End().End().End();
    auto image = LoadFileBytes(f.b.bytes, dir / "r.iff");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGBA8);
    // Tile row 0 is the bottom row.
    const CqdRGBA* bottom = reinterpret_cast<const CqdRGBA*>(image->rows[1]);
    const CqdRGBA* top = reinterpret_cast<const CqdRGBA*>(image->rows[0]);
    // Each plane runs on from the bottom row into the top one. Entry 0 of the planes gives red 20,
    // green 9, blue 1; entry 7, the last pixel of the top row, gives red 22, green 10, blue 8.
    EXPECT_EQ(bottom[0], CqdRGBA(20, 9, 1, 255));
    EXPECT_EQ(bottom[1], CqdRGBA(21, 9, 2, 255));
    EXPECT_EQ(top[3], CqdRGBA(22, 10, 8, 255));

    // 16-bit grey: the high-byte plane, then the low-byte plane.
    IffBuilder g;
    g.Begin("FOR4", "CIMG").Header(4, 1, 0, 1, 1).Begin("FOR4", "TBMP").Begin("RGBA");
    // The high bytes decode to 12 34 78 78 and the low ones to four times 56, all hexadecimal, so
    // pixel 0 is 0x1256. The packets take 7 bytes, one fewer than the 8 of a plain tile.
    g.b.BE16(0).BE16(0).BE16(3).BE16(0).U8s({1, 0x12, 0x34, 0x81, 0x78, 0x83, 0x56});
    g.End().End().End();
    auto wide = LoadFileBytes(g.b.bytes, dir / "w.iff");
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->GetType(), ImageTypeGray16);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(wide->rows[0])[0], 0x1256);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(wide->rows[0])[1], 0x3456);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(wide->rows[0])[3], 0x7856);
}

TEST(TDILoader, RefusesDamagedFiles) {
    // Builds a file with one tile whose corners, data and header can be set independently, so they
    // may contradict each other. By default the header announces one 8-bit grey tile, for which
    // {1, 2} is the exact plain data of a 2 x 1 picture.
    auto withTile = [](int w, int h, int x1, int y1, int x2, int y2, std::vector<int> data, int tiles = 1,
                       int compression = 0, int flags = 0) {
        IffBuilder f;
        f.Begin("FOR4", "CIMG").Header(w, h, flags, 0, tiles, compression).Begin("FOR4", "TBMP").Begin("RGBA");
        f.b.BE16(uint32_t(x1)).BE16(uint32_t(y1)).BE16(uint32_t(x2)).BE16(uint32_t(y2));
        for (int v : data) f.b.U8(uint32_t(v));
        return f.End().End().End().b.bytes;
    };
    // Without FVER, TBHD starts at 12, right after the outer group's id, size and type. Its size
    // grows from 32 to 0xFF000020.
    auto hugeChunk = withTile(2, 1, 0, 0, 1, 0, {1, 2});
    hugeChunk[12 + 4] = 0xFF;  // the FVER-less first chunk (TBHD) claims almost 4 GB
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Two packet cases set flags to 1 because a 4 x 1 RGB tile has 12 plain bytes, so their
    // shorter data is still taken as run-length. The control byte 4 then brings 5 literals for a
    // plane of 4, and two runs of 4 fill only two of three planes.
    const Case cases[] = {
        {"TBHD compression 2", withTile(2, 1, 0, 0, 1, 0, {1, 2}, 1, 2)},
        {"no tiles", withTile(2, 1, 0, 0, 1, 0, {1, 2}, 0)},
        {"tile right of the picture", withTile(2, 1, 1, 0, 2, 0, {1, 2})},
        {"tile above the picture", withTile(2, 1, 0, 1, 1, 1, {1, 2})},
        {"tile far outside", withTile(2, 1, 60000, 0, 60001, 0, {1, 2})},
        {"corners swapped", withTile(2, 1, 1, 0, 0, 0, {1, 2})},
        {"run past the plane", withTile(4, 1, 0, 0, 3, 0, {0x84, 7})},
        {"literals past the plane", withTile(4, 1, 0, 0, 3, 0, {4, 1, 2, 3, 4, 5, 0x83, 1, 0x83, 2}, 1, 0, 1)},
        {"literals past the chunk", withTile(4, 1, 0, 0, 3, 0, {2, 1})},
        {"planes missing", withTile(4, 1, 0, 0, 3, 0, {0x83, 1, 0x83, 2}, 1, 0, 1)},
        {"more tiles than the file holds", withTile(2, 1, 0, 0, 1, 0, {1, 2}, 2)},
        {"chunk size past the end", hugeChunk},
        {"not an image form", ByteBuilder().Text("FOR4").BE32(4).Text("ANIM").bytes},
        {"3 bytes per channel", IffBuilder().Begin("FOR4", "CIMG").Header(1, 1, 0, 2, 1).End().b.bytes},
        {"zero width", withTile(0, 1, 0, 0, 0, 0, {1})},
        {"header chunk shorter than its fields", [&] {
             // Lowers the size of TBHD from 32 to 8, which leaves room for width and height but
             // not for the fields after them.
             auto b = withTile(2, 1, 0, 0, 1, 0, {1, 2});
             b[12 + 7] = 8;  // TBHD claims 8 bytes
             return b;
         }()},
    };
    ScratchDir dir;
    for (const Case& c : cases) EXPECT_EQ(LoadFileBytes(c.bytes, dir / "bad.iff"), nullptr) << c.name;
}

TEST(TDILoader, NoPrefixOfAFileLoads) {
    ScratchDir dir;
    // The last tile holds 8 + 12 = 20 bytes and needs no padding, so the file ends in pixel data
    // and even the shortest cut removes some of it.
    EXPECT_EQ(PrefixesThatLoad(TiledFile({{0, 0, 1, 0}, {2, 0, 3, 0}, {0, 1, 3, 1}}, false), dir / "cut.iff", 4, 2),
              std::vector<size_t>{});
}

}  // namespace
