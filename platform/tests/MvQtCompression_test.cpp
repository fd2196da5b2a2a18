/*
 * Tests the compression side from codec lookup to finished tiles, then off-screen pictures and
 * image importers. The compression tests follow one path: ask for the largest possible size,
 * allocate a buffer of that size, compress into it, and read the real data size from the
 * description. Results are judged by decoding whole movies with ffmpeg, by comparing bytes between
 * two runs, or by checking fields of the description. The fixtures built on ScratchFolder keep
 * their files under paths from Path, and the ffmpeg test needs that tool on the machine.
 */
#include "platform/MvQtCompression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace mvqt_test;
using QtCompressionBytes = std::vector<uint8_t>;

// Reads a big-endian number. The tests use it at offset 44 of an image description, where the
// compressed data size is stored.
int64_t ReadBe32ForTest(const QtCompressionBytes& b, size_t at) {
    return int64_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]);
}

TEST(Codecs, ListNamesTheCompressorsThatExist) {
    CodecNameSpecList* list = nullptr;
    ASSERT_EQ(GetCodecNameList(&list, 1), kNoErr);
    ASSERT_EQ(list->list.size(), 2u);
    EXPECT_EQ(list->list[0].cType, kCinepakCodecType);
    EXPECT_EQ(list->list[0].typeName, "Cinepak");
    EXPECT_EQ(list->list[1].cType, kJpegCodecType);
    EXPECT_EQ(list->list[1].typeName, "Photo - JPEG");
    // Each entry's component is the one a search by type finds.
    for (const CodecNameSpec& entry : list->list) {
        ComponentDescription looking;
        looking.componentType = kImageCompressorComponentType;
        looking.componentSubType = entry.cType;
        // A null start gives the first match and passing a match gives the one after it. The null
        // from the second search therefore proves that one component serves each type.
        const Component found = FindNextComponent(nullptr, looking);
        EXPECT_EQ(found, entry.codec);
        EXPECT_EQ(FindNextComponent(found, looking), nullptr);
        ComponentDescription info;
        std::string name;
        ASSERT_TRUE(GetComponentInfo(found, &info, &name));
        EXPECT_EQ(info.componentSubType, entry.cType);
        EXPECT_EQ(name, entry.typeName);
    }
    DisposeCodecNameList(list);

    ComponentDescription anyCompressor;
    // With the subtype left at its default the search takes compressors of all types, so the count
    // must agree with the list of two.
    anyCompressor.componentType = kImageCompressorComponentType;
    int count = 0;
    for (Component c = FindNextComponent(nullptr, anyCompressor); c; c = FindNextComponent(c, anyCompressor)) ++count;
    EXPECT_EQ(count, 2);
    ComponentDescription exporter;
    exporter.componentType = kMovieExportType;
    exporter.componentSubType = FourCC("MooV");
    EXPECT_EQ(FindNextComponent(nullptr, exporter), nullptr);
}

// Codec settings are kept byte for byte and handed back; there is no dialog to change them.
TEST(Codecs, InstancesKeepTheirSettingsBlock) {
    ComponentDescription jpeg;
    jpeg.componentType = kImageCompressorComponentType;
    jpeg.componentSubType = kJpegCodecType;
    ComponentInstance instance = OpenComponent(FindNextComponent(nullptr, jpeg));
    ASSERT_NE(instance, nullptr);
    Handle settings = NewHandle(3);
    ASSERT_EQ(ImageCodecGetSettings(instance, settings), kNoErr);
    // The handle came in with 3 bytes and leaves with none, so reading the settings resizes the
    // handle to fit, and a new instance holds no settings.
    EXPECT_EQ(GetHandleSize(settings), 0);

    // Zero bytes inside and at the end, plus values above 0x7F, would be lost or changed if the
    // block were treated as text.
    const QtCompressionBytes blob{0, 1, 2, 0xFF, 0x80, 0};
    SetHandleSize(settings, int64_t(blob.size()));
    std::memcpy(HandleData(settings), blob.data(), blob.size());
    ASSERT_EQ(ImageCodecSetSettings(instance, settings), kNoErr);
    Handle back = NewHandle(0);
    // The refused request comes before the read below, so the comparison also shows that it left
    // the stored settings alone.
    EXPECT_EQ(ImageCodecRequestSettings(instance, back, nullptr, nullptr), kErrNoSettingsDialog);
    ASSERT_EQ(ImageCodecGetSettings(instance, back), kNoErr);
    EXPECT_EQ(back->bytes, blob);

    // The instance is a compressor, so the exporter calls refuse it.
    EXPECT_EQ(MovieExportSetSettingsFromAtomContainer(instance, nullptr), kErrBadComponent);
    EXPECT_EQ(MovieExportToFile(instance, FSSpec{"/tmp/x.mov"}, nullptr, nullptr, 0, 0), kErrBadComponent);
    EXPECT_EQ(CloseComponent(instance), kNoErr);
    EXPECT_EQ(ImageCodecGetSettings(nullptr, back), kErrBadComponent);
    DisposeHandle(settings);
    DisposeHandle(back);
}

TEST(Codecs, JpegQualityFollowsCodecQuality) {
    // Between the table's points the scale is even: 128 gives 15, halfway between 5 at 0 and 25 at
    // 256. Quality 100 is kept for 1024 and above, since 1023 still gives 95.
    const std::pair<CodecQ, int> cases[] = {{0, 5},    {128, 15},  {256, 25},   {512, 50},
                                            {768, 75}, {1023, 95}, {1024, 100}, {5000, 100}};
    for (const auto& [codec, jpeg] : cases) EXPECT_EQ(JpegQualityFromCodecQuality(codec), jpeg) << codec;
}

// --- compression -------------------------------------------------------------------------------

class Compression : public ScratchFolder {};

// Every tile, decoded by ffmpeg from the movie, stays close to its source. Cinepak is a vector
// quantiser: it keeps far less detail than JPEG at any quality.
TEST_F(Compression, DecodedTilesMatchTheirSources) {
    struct Case {
        const char* name;
        CodecType type;
        int16_t depth;
        CodecQ quality;
        int32_t width;
        int32_t height;
        int32_t columns;
        int32_t rows;
        // The decoded tile must score above this. Higher means closer to the source, so the limits
        // differ by codec and quality.
        double minimumPsnr;
    };
    // The 240 x 160 pictures split into 80 x 80 tiles, which fit whole JPEG and Cinepak blocks.
    // The odd ones split into 50 x 33, where blocks hang over the right and bottom edges and the
    // codec has to fill them.
    const Case cases[] = {
        {"jpeg colour high", kJpegCodecType, 0, kCodecHighQuality, 240, 160, 3, 2, 35},
        {"jpeg grey high", kJpegCodecType, 40, kCodecHighQuality, 240, 160, 3, 2, 35},
        {"jpeg colour lossless", kJpegCodecType, 24, kCodecLosslessQuality, 240, 160, 3, 2, 45},
        {"jpeg odd tiles", kJpegCodecType, 0, kCodecHighQuality, 150, 99, 3, 3, 35},
        {"cinepak colour high", kCinepakCodecType, 0, kCodecHighQuality, 240, 160, 3, 2, 31},
        {"cinepak grey high", kCinepakCodecType, 40, kCodecHighQuality, 240, 160, 3, 2, 38},
        {"cinepak odd tiles", kCinepakCodecType, 0, kCodecHighQuality, 150, 99, 3, 3, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(c.width, c.height);
        const std::string movie = Path("tiles.mov");
        ASSERT_EQ(WriteTileMovie(movie, picture, c.columns, c.rows, c.type, c.quality, c.depth), kNoErr);
        // Depth 40 asks for grey, which changes the ffmpeg pixel format, the file extension and
        // the number of channels compared.
        const bool grey = c.depth == 40;
        // ffmpeg decodes the movie into a binary picture per tile, compared here: starting a tool
        // per tile would cost far more than the comparison.
        const char* extension = grey ? ".pgm" : ".ppm";
        // The shell sees the paths in single quotes, so the scratch folder's path must not contain
        // one. ffmpeg replaces %03d with a number that starts at 1.
        const ToolResult decode =
            RunTool("ffmpeg -v error -y -i '" + movie + "' -map 0:v:0 " +
                    (grey ? "-pix_fmt gray '" : "-pix_fmt rgb24 '") + Path("t%03d") + extension + "'");
        ASSERT_EQ(decode.status, 0) << decode.output;
        const int32_t tileWidth = c.width / c.columns;
        const int32_t tileHeight = c.height / c.rows;
        for (int32_t i = 0; i < c.columns * c.rows; ++i) {
            SCOPED_TRACE(i);
            Rect tile;
            // Tiles run row by row. In a 3-column movie of 80 x 80 tiles, tile 4 is column 1 of
            // row 1, so its rectangle goes from (80, 80) to (160, 160).
            SetRect(&tile, i % c.columns * tileWidth, i / c.columns * tileHeight, (i % c.columns + 1) * tileWidth,
                    (i / c.columns + 1) * tileHeight);
            char name[32];
            std::snprintf(name, sizeof name, "t%03d%s", i + 1, extension);
            const Netpbm decoded = ReadNetpbm(Path(name));
            // Stops here on a mismatch, because samples with different channel counts cannot be
            // compared one to one.
            ASSERT_EQ(decoded.channels, grey ? 1 : 3) << name;
            EXPECT_EQ(decoded.width, tileWidth);
            EXPECT_EQ(decoded.height, tileHeight);
            EXPECT_GT(Psnr(picture.Samples(tile, grey), decoded.samples), c.minimumPsnr);
        }
        // Exactly one decoded picture per tile.
        char after[32];
        // For 6 tiles this looks for t007, which would exist if the movie held a frame too many.
        std::snprintf(after, sizeof after, "t%03d%s", c.columns * c.rows + 1, extension);
        EXPECT_FALSE(fs::exists(Path(after)));
        // The star stands outside the quotes so that the shell expands it. Without this clean-up,
        // t007 from a 9-tile case would still be there when a later 6-tile case checks that it is
        // absent.
        RunTool("rm -f '" + Path("t") + "'*" + extension);
    }
}

// The description that goes with a compressed tile, field by field, and its data size.
TEST_F(Compression, DescriptionsDescribeTheTile) {
    Picture picture(70, 30);
    PixMap map = picture.Map();
    Rect tile;
    // The tile starts away from the corner and measures 50 x 20, so the width and height checked
    // below cannot be those of the 70 x 30 picture.
    SetRect(&tile, 10, 5, 60, 25);
    struct Case {
        CodecType type;
        int16_t depth;
        const char* name;
        int32_t storedDepth;
    };
    // Depth 0 leaves the choice to the codec and is recorded as 24, while grey stays 40.
    const Case cases[] = {{kJpegCodecType, 0, "Photo - JPEG", 24},
                          {kJpegCodecType, 40, "Photo - JPEG", 40},
                          {kCinepakCodecType, 24, "Cinepak", 24},
                          {kCinepakCodecType, 40, "Cinepak", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.depth));
        int64_t capacity = 0;
        ASSERT_EQ(GetMaxCompressionSize(&map, tile, c.depth, 600, c.type, nullptr, &capacity), kNoErr);
        QtCompressionBytes buffer(static_cast<size_t>(capacity));
        Handle description = NewHandle(0);
        ASSERT_EQ(FCompressImage(&map, tile, c.depth, 600, c.type, nullptr, description, buffer.data(), capacity),
                  kNoErr);
        ASSERT_EQ(GetHandleSize(description), kImageDescriptionSize);
        const uint8_t* d = HandleData(description);
        // The description starts with its own length, big-endian.
        EXPECT_EQ(d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3], kImageDescriptionSize);
        ImageDescription fields;
        ASSERT_EQ(GetImageDescription(description, &fields), kNoErr);
        EXPECT_EQ(fields.cType, c.type);
        EXPECT_EQ(fields.dataRefIndex, 1);
        EXPECT_EQ(fields.temporalQuality, 0u);
        EXPECT_EQ(fields.spatialQuality, 600u);
        EXPECT_EQ(fields.width, 50);
        EXPECT_EQ(fields.height, 20);
        EXPECT_EQ(fields.frameCount, 1);
        EXPECT_EQ(fields.name, c.name);
        EXPECT_EQ(fields.depth, c.storedDepth);
        EXPECT_EQ(fields.clutID, -1);
        // Two 16.16 values of 72, the horizontal and vertical resolution. The high half of each
        // holds the 72 and the fraction is zero.
        EXPECT_EQ(QtCompressionBytes(d + 36, d + 44), (QtCompressionBytes{0, 72, 0, 0, 0, 72, 0, 0}));
        // The data size is what was written: the stream ends where it says.
        ASSERT_GT(fields.dataSize, 10);
        ASSERT_LE(fields.dataSize, capacity);
        if (c.type == kJpegCodecType) {
            // A JPEG stream ends with the marker FF D9, so finding it in the last two bytes proves
            // the size is exact.
            EXPECT_EQ(buffer[size_t(fields.dataSize) - 2], 0xFF);
            EXPECT_EQ(buffer[size_t(fields.dataSize) - 1], 0xD9);
        } else {
            // A Cinepak frame header carries its own length in bytes 1 to 3.
            EXPECT_EQ(buffer[1] << 16 | buffer[2] << 8 | buffer[3], fields.dataSize);
        }
        DisposeHandle(description);
    }
}

// A higher codec quality keeps more: the compressed tile grows with it.
TEST_F(Compression, QualityChangesTheResult) {
    Picture picture(64, 64);
    PixMap map = picture.Map();
    for (CodecType type : {kJpegCodecType, kCinepakCodecType}) {
        SCOPED_TRACE(FourCCText(type));
        std::vector<int32_t> sizes;
        for (CodecQ quality :
             {kCodecMinQuality, kCodecLowQuality, kCodecNormalQuality, kCodecHighQuality, kCodecLosslessQuality}) {
            int64_t capacity = 0;
            GetMaxCompressionSize(&map, map.bounds, 0, quality, type, nullptr, &capacity);
            QtCompressionBytes buffer(static_cast<size_t>(capacity));
            Handle description = NewHandle(0);
            ASSERT_EQ(FCompressImage(&map, map.bounds, 0, quality, type, nullptr, description, buffer.data(), capacity),
                      kNoErr);
            ImageDescription fields;
            GetImageDescription(description, &fields);
            sizes.push_back(fields.dataSize);
            DisposeHandle(description);
        }
        // For Cinepak the lowest and highest quality are compared and the steps between are left
        // open. JPEG must also not shrink at any step, though equal sizes are allowed.
        EXPECT_LT(sizes.front(), sizes.back());
        if (type == kJpegCodecType) {
            EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
        }
    }
}

// A bottom-up buffer described with a negative row step compresses as its top-down copy does.
TEST_F(Compression, RowsMayRunBottomUp) {
    Picture picture(40, 24);
    Picture flipped(40, 24);
    // Picture row y is stored at row 23 - y, so both buffers hold the same picture in opposite row
    // order.
    for (int32_t y = 0; y < 24; ++y) std::memcpy(flipped.At(0, 23 - y), picture.At(0, y), 40 * 4);
    PixMap topDown = picture.Map();
    PixMap bottomUp = flipped.Map();
    // The base address is that of the picture's top row, which is the last row in memory. Each
    // step of -160 bytes then reaches the next row down. Pointing at the start of the buffer would
    // send reads in front of it.
    bottomUp.baseAddr = flipped.At(0, 23);
    bottomUp.rowBytes = -40 * 4;
    for (CodecType type : {kJpegCodecType, kCinepakCodecType}) {
        SCOPED_TRACE(FourCCText(type));
        Rect tile;
        // Inset on all four sides, so both the row and column offsets are applied with the
        // negative step.
        SetRect(&tile, 4, 2, 36, 22);
        QtCompressionBytes a(100000), b(100000);
        Handle da = NewHandle(0), db = NewHandle(0);
        ASSERT_EQ(FCompressImage(&topDown, tile, 0, 700, type, nullptr, da, a.data(), int64_t(a.size())), kNoErr);
        ASSERT_EQ(FCompressImage(&bottomUp, tile, 0, 700, type, nullptr, db, b.data(), int64_t(b.size())), kNoErr);
        EXPECT_EQ(da->bytes, db->bytes);
        // The descriptions have just been found equal, data size included, so one length serves to
        // trim both buffers to the bytes in use.
        a.resize(size_t(ReadBe32ForTest(da->bytes, 44)));
        b.resize(a.size());
        EXPECT_EQ(a, b);
        DisposeHandle(da);
        DisposeHandle(db);
    }
}

// The size bound holds for the hardest pictures (noise, quality 1024, odd sizes), and a buffer
// that is too small is refused without a byte written past it.
TEST_F(Compression, BuffersAreNeverOverrun) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    Picture noise(37, 29);
    for (uint8_t& byte : noise.pixels) byte = uint8_t(random());
    PixMap map = noise.Map();
    for (CodecType type : {kJpegCodecType, kCinepakCodecType}) {
        for (int16_t depth : {int16_t(0), int16_t(40)}) {
            SCOPED_TRACE(FourCCText(type) + std::to_string(depth));
            int64_t bound = 0;
            ASSERT_EQ(GetMaxCompressionSize(&map, map.bounds, depth, kCodecLosslessQuality, type, nullptr, &bound),
                      kNoErr);
            // The 16 bytes past the bound are filled with a known value and are not part of the
            // capacity passed on.
            QtCompressionBytes buffer(size_t(bound) + 16, 0xA5);
            Handle description = NewHandle(0);
            ASSERT_EQ(FCompressImage(&map, map.bounds, depth, kCodecLosslessQuality, type, nullptr, description,
                                     buffer.data(), bound),
                      kNoErr);
            const int64_t used = ReadBe32ForTest(description->bytes, 44);
            EXPECT_LE(used, bound);
            // One byte short of what it needs.
            std::fill(buffer.begin(), buffer.end(), 0xA5);
            const QtCompressionBytes before = description->bytes;
            EXPECT_EQ(FCompressImage(&map, map.bounds, depth, kCodecLosslessQuality, type, nullptr, description,
                                     buffer.data(), used - 1),
                      kErrBufferTooSmall);
            // Starts at the first byte beyond the stated capacity of used - 1. What lies below it
            // may have been written before the call gave up, and is not checked.
            EXPECT_TRUE(std::all_of(buffer.begin() + used - 1, buffer.end(), [](uint8_t v) { return v == 0xA5; }));
            // A refused call must leave the description from the earlier success untouched.
            EXPECT_EQ(description->bytes, before);
            DisposeHandle(description);
        }
    }
}

TEST_F(Compression, RequestsOutsideWhatExistsAreRefused) {
    Picture picture(16, 16);
    PixMap map = picture.Map();
    ComponentDescription cinepak;
    cinepak.componentType = kImageCompressorComponentType;
    cinepak.componentSubType = kCinepakCodecType;
    // Passing a component picks the codec directly, while null picks it by type. This one is
    // paired with the JPEG type below to show that the two must agree.
    const Component cinepakCodec = FindNextComponent(nullptr, cinepak);
    Rect inside, outside, empty;
    SetRect(&inside, 0, 0, 8, 8);
    // The right edge is 17 in a picture 16 wide, one pixel too far. The empty rectangle below has
    // equal left and right edges.
    SetRect(&outside, 8, 8, 17, 16);
    SetRect(&empty, 4, 4, 4, 8);
    // Each altered map is a copy with one field changed, so that field alone can be the cause of
    // the refusal.
    PixMap noPixels = map;
    noPixels.baseAddr = nullptr;
    PixMap otherFormat = map;
    otherFormat.pixelFormat = FourCC("ARGB");
    struct Case {
        const char* name;
        const PixMap* map;
        Rect rect;
        int16_t depth;
        CodecType type;
        Component codec;
        OSErr expected;
    };
    const Case cases[] = {
        {"rectangle outside", &map, outside, 0, kJpegCodecType, nullptr, kErrParam},
        {"empty rectangle", &map, empty, 0, kJpegCodecType, nullptr, kErrParam},
        {"unknown codec", &map, inside, 0, FourCC("SVQ3"), nullptr, kErrNoCodec},
        {"codec of another type", &map, inside, 0, kJpegCodecType, cinepakCodec, kErrParam},
        {"depth 16", &map, inside, 16, kJpegCodecType, nullptr, kErrParam},
        {"no pixels", &noPixels, inside, 0, kJpegCodecType, nullptr, kErrParam},
        {"other pixel format", &otherFormat, inside, 0, kJpegCodecType, nullptr, kErrParam},
        {"no picture", nullptr, inside, 0, kJpegCodecType, nullptr, kErrParam},
    };
    QtCompressionBytes buffer(65536);
    Handle description = NewHandle(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1 so that the check for 0 shows the size is cleared on failure.
        int64_t size = 1;
        EXPECT_EQ(GetMaxCompressionSize(c.map, c.rect, c.depth, 512, c.type, c.codec, &size), c.expected);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(FCompressImage(c.map, c.rect, c.depth, 512, c.type, c.codec, description, buffer.data(),
                                 int64_t(buffer.size())),
                  c.expected);
        // The handle is shared by all the cases and must still be empty after each refusal.
        EXPECT_EQ(GetHandleSize(description), 0);
    }
    DisposeHandle(description);
}

// --- pictures and importers ---------------------------------------------------------------------

TEST(Pictures, WorldsOwnOrBorrowTheirPixels) {
    Rect bounds;
    // A 3 x 2 picture whose corner is not at the origin. A row takes 3 x 4 = 12 bytes and the
    // whole picture 24, and the bounds must come back unshifted.
    SetRect(&bounds, 10, 20, 13, 22);
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, bounds), kNoErr);
    PixMap* map = GetGWorldPixMap(world);
    ASSERT_TRUE(LockPixels(map));
    EXPECT_EQ(map->rowBytes, 12);
    EXPECT_EQ(map->bounds.left, 10);
    EXPECT_TRUE(std::all_of(map->baseAddr, map->baseAddr + 24, [](uint8_t v) { return v == 0; }));
    UnlockPixels(map);
    DisposeGWorld(world);
    EXPECT_EQ(NewGWorld(&world, 16, bounds), kErrParam);
    // The variable still held the world disposed of above, so a failed call has to overwrite it
    // with null.
    EXPECT_EQ(world, nullptr);

    uint8_t pixels[3 * 2 * 4] = {};
    // The world uses the caller's array, which must outlive it and is not freed with it. A
    // negative row step is accepted when its size covers a row; 8 is refused below because a row
    // needs 12.
    ASSERT_EQ(NewGWorldFromPtr(&world, k32BGRAPixelFormat, bounds, pixels, -12), kNoErr);
    EXPECT_EQ(GetGWorldPixMap(world)->baseAddr, pixels);
    DisposeGWorld(world);
    EXPECT_EQ(NewGWorldFromPtr(&world, k32BGRAPixelFormat, bounds, pixels, 8), kErrParam);
    EXPECT_EQ(NewGWorldFromPtr(&world, FourCC("ARGB"), bounds, pixels, 12), kErrParam);
}

class Importers : public ScratchFolder {};

// An image file drawn into a picture: whole, as one tile of it (the bounds moved so that the
// tile lands in the picture), and scaled down; pixels outside the picture are clipped.
TEST_F(Importers, DrawFilesIntoPictures) {
    // A 6 x 4 picture whose pixel (x, y) is red 10x + 1, green 10y + 2, blue 7.
    std::string ppm = "P6\n6 4\n255\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) ppm += {char(10 * x + 1), char(10 * y + 2), char(7)};
    WriteFile(Path("grid.ppm"), QtCompressionBytes(ppm.begin(), ppm.end()));
    // Compares one picture pixel with source pixel (sx, sy). Coordinates are relative to the map's
    // bounds, which are subtracted before indexing. The bytes lie in memory as blue, green, red
    // and 255.
    auto expectPixel = [](const PixMap& map, int32_t x, int32_t y, int sx, int sy) {
        const uint8_t* p = map.baseAddr + (y - map.bounds.top) * map.rowBytes + (x - map.bounds.left) * 4;
        EXPECT_EQ((QtCompressionBytes{p[0], p[1], p[2], p[3]}),
                  (QtCompressionBytes{7, uint8_t(10 * sy + 2), uint8_t(10 * sx + 1), 255}))
            << x << "," << y;
    };

    ComponentInstance importer = nullptr;
    ASSERT_EQ(GetGraphicsImporterForFile(FSSpec{Path("grid.ppm")}, &importer), kNoErr);
    Rect natural;
    ASSERT_EQ(GraphicsImportGetNaturalBounds(importer, &natural), kNoErr);
    EXPECT_EQ(natural.right, 6);
    EXPECT_EQ(natural.bottom, 4);
    Rect tileBounds;
    SetRect(&tileBounds, 0, 0, 3, 2);
    GWorldPtr tile = nullptr;
    ASSERT_EQ(NewGWorld(&tile, 32, tileBounds), kNoErr);
    EXPECT_EQ(GraphicsImportDraw(importer), kErrParam);  // no picture to draw into yet
    ASSERT_EQ(GraphicsImportSetGWorld(importer, tile), kNoErr);

    Rect shifted = natural;
    // Moving the image by (-3, -2) puts source pixel (3, 2) at the picture's corner. The columns
    // and rows that fall at negative positions are clipped.
    OffsetRect(&shifted, -3, -2);  // the bottom right tile
    ASSERT_EQ(GraphicsImportSetBoundsRect(importer, shifted), kNoErr);
    ASSERT_EQ(GraphicsImportDraw(importer), kNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) expectPixel(*GetGWorldPixMap(tile), x, y, x + 3, y + 2);

    // Fitting 6 x 4 into 3 x 2 takes one source pixel in each direction out of two and does not
    // blend: picture pixel (1, 1) shows source pixel (2, 2), which is red 21, green 22, blue 7.
    ASSERT_EQ(GraphicsImportSetBoundsRect(importer, tileBounds), kNoErr);  // the whole image, halved
    ASSERT_EQ(GraphicsImportDraw(importer), kNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) expectPixel(*GetGWorldPixMap(tile), x, y, 2 * x, 2 * y);
    EXPECT_EQ(CloseComponent(importer), kNoErr);
    DisposeGWorld(tile);

    // The extension promises an image but the content is plain text. That gives a different error
    // from a file that does not exist, and the old importer pointer must be reset to null.
    WriteFile(Path("text.png"), QtCompressionBytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(GetGraphicsImporterForFile(FSSpec{Path("text.png")}, &importer), kErrCannotImport);
    EXPECT_EQ(importer, nullptr);
    EXPECT_EQ(GetGraphicsImporterForFile(FSSpec{Path("absent.png")}, &importer), kErrFileNotFound);
}

}  // namespace
