#include "image/QTLoader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"
#include "platform/CqdPlatformImageImporter.h"
#include "platform/tests/MvChildMemory.h"

namespace {

// A picture of few colours, so that a GIF holds it exactly.
std::unique_ptr<CqdImage> FewColours(int w, int h, int shift) {
    auto image = CreateImage(ImageTypeRGB8, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<CqdColor*>(image->rows[y])[x] =
                CqdColor(uint8_t(60 * ((x + shift) % 4)), uint8_t(y < h / 2 ? 20 : 220), uint8_t(40 * (x / 5)));
    return image;
}

// The RGBA8 image an opaque RGB8 picture should import as.
std::unique_ptr<CqdImage> Opaque(const CqdImage& rgb) {
    auto rgba = std::make_unique<CqdImageRGBA8>(rgb.width, rgb.height);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const CqdColor c = reinterpret_cast<const CqdColor*>(rgb.rows[y])[x];
            rgba->At(x, y) = CqdRGBA(c.r, c.g, c.b, 255);
        }
    return rgba;
}

bool MakeGif(const CqdImage& rgb, const std::string& ppm, const std::string& gif) {
    return WriteNetpbm(rgb, ppm) && RunTool("convert " + ppm + " " + gif);
}

TEST(QTLoader, PicturesOnlyTheImporterReadsLoadAsRgbaTopRowFirst) {
    ScratchDir dir;
    auto picture = FewColours(23, 9, 0);
    ASSERT_TRUE(MakeGif(*picture, dir / "in.ppm", dir / "a.gif"));
    auto image = CqdLoaderRegistry::Instance().Load(dir / "a.gif");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(SamePixels(*image, *Opaque(*picture)));

    // Without an own region reader, a region is the crop of the whole picture.
    auto region = CqdLoaderRegistry::Instance().LoadRegion(dir / "a.gif", 3, 2, 10, 5);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(SamePixels(*region, *Opaque(*picture)->Crop(3, 2, 10, 5, nullptr)));
    auto outside = CqdLoaderRegistry::Instance().LoadRegion(dir / "a.gif", 20, 2, 10, 5);
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->IsEmpty());
}

TEST(QTLoader, TransparentPixelsKeepTheirAlpha) {
    ScratchDir dir;
    auto picture = FewColours(8, 4, 0);
    ASSERT_TRUE(WriteNetpbm(*picture, dir / "in.ppm"));
    // Black (the colour of columns 0, 4 in the top half... made transparent by ImageMagick).
    ASSERT_TRUE(RunTool("convert " + (dir / "in.ppm") + " -transparent 'rgb(0,20,0)' " + dir / "t.gif"));
    auto image = CqdLoaderRegistry::Instance().Load(dir / "t.gif");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetType(), ImageTypeRGBA8);
    const CqdImageRGBA8& rgba = static_cast<const CqdImageRGBA8&>(*image);
    EXPECT_EQ(rgba.At(0, 0).a, 0);
    EXPECT_EQ(rgba.At(1, 0).a, 255);
    EXPECT_EQ(rgba.At(0, 3).a, 255);
}

TEST(QTLoader, FilesNoDecoderReadsGiveNullWithAReason) {
    ScratchDir dir;
    std::string why;
    WriteBytes(dir / "text.txt", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "text.txt", &why), nullptr);
    EXPECT_EQ(why, "no loader recognises the file's format");
    WriteBytes(dir / "empty", {});
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "empty", &why), nullptr);
    EXPECT_EQ(why, "the file is empty");
    // A registry of its own builds and reads like the shared one.
    CqdLoaderRegistry own;
    EXPECT_EQ(own.Load(dir / "text.txt"), nullptr);
}

// A read stream over a file that counts the bytes read through it.
struct CountedFile {
    int fd;
    int64_t read = 0;
};
ssize_t CountedRead(void* cookie, char* buffer, size_t size) {
    auto* file = static_cast<CountedFile*>(cookie);
    const ssize_t got = ::read(file->fd, buffer, size);
    if (got > 0) file->read += got;
    return got;
}
int CountedSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = ::lseek64(static_cast<CountedFile*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

// A shot file no decoder knows, of any size, is refused after its first bytes; a file beyond
// what the importer reads at all is refused before a byte of it is read. Through the registry
// the refusal takes no more memory than those bytes (measured in a child process: the files are
// sparse, gigabytes of nothing that would fill memory if read whole).
TEST(QTLoader, LargeFilesAreRefusedAfterTheBytesTheImporterNeeds) {
    ScratchDir dir;
    const struct {
        const char* name;
        std::string start;
        int64_t size;
        const char* reason;
    } cases[] = {
        {"600 MB of no known format", "no picture\n", int64_t{600} << 20, "no loader recognises the file's format"},
        {"20 GB of no known format", "no picture\n", int64_t{20} << 30,
         "the file has 21474836480 bytes, more than the 1073741824 the platform's importer reads"},
        {"20 GB behind a GIF signature", "GIF89a", int64_t{20} << 30,
         "the file has 21474836480 bytes, more than the 1073741824 the platform's importer reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "shot.dat";
        WriteBytes(path, std::vector<uint8_t>(c.start.begin(), c.start.end()));
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);

        CountedFile counted{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        ASSERT_GE(counted.fd, 0);
        std::FILE* stream = fopencookie(&counted, "rb", {CountedRead, nullptr, CountedSeek, nullptr});
        ASSERT_NE(stream, nullptr);
        CqdPlatformImageImporter importer(CpqdLoader::kMaxSide, CpqdLoader::kMaxPixels);
        EXPECT_FALSE(importer.Read(stream));
        EXPECT_EQ(importer.GetErrorMessage(), c.reason);
        EXPECT_LE(counted.read, 1 << 20);
        std::fclose(stream);
        ::close(counted.fd);

        const MvChildPeak peak = MvRunInChild(
            [&] {
                std::string why;
                return CqdLoaderRegistry::Instance().Load(path, &why) == nullptr && why == c.reason ? 0 : 1;
            },
            int64_t{1} << 30);
        EXPECT_FALSE(peak.stopped) << "grew past a gigabyte";
        EXPECT_EQ(peak.status, 0);
        EXPECT_GE(peak.growth, 0) << "not measured";
        EXPECT_LT(peak.growth, int64_t{200} << 20);
    }
}

TEST(QTLoader, ABmpClaimingAnImpossibleInfoHeaderIsRefusedBeforeDecoding) {
    ScratchDir dir;
    // "BM", then an info-header size of 0xC5C5C5C5: the platform's decoder would first allocate
    // that many bytes.
    std::vector<uint8_t> bytes = {'B', 'M', 0xCA, 0, 0, 0, 0, 0, 0, 4, 0x8A, 0, 0, 0};
    bytes.resize(172, 0xC5);
    WriteBytes(dir / "damaged.bmp", bytes);
    std::string why;
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "damaged.bmp", &why), nullptr);
    EXPECT_EQ(why, "a BMP header of a size no version of the format has");
    // A BMP with a real header size that the own BMP reader refuses (run-length coded) still
    // reaches the importer.
    auto picture = FewColours(6, 4, 0);
    ASSERT_TRUE(WriteNetpbm(*picture, dir / "in.ppm"));
    ASSERT_TRUE(RunTool("convert " + (dir / "in.ppm") + " -type Palette -compress RLE BMP3:" + (dir / "rle.bmp")));
    auto image = CqdLoaderRegistry::Instance().Load(dir / "rle.bmp", &why);
    ASSERT_NE(image, nullptr) << why;
    EXPECT_TRUE(SamePixels(*image, *Opaque(*picture)));
}

// Pictures whose headers announce no pixels, or more than is loaded: the importer stops the
// decoder at the announcement, before the library asserts on the size or allocates for it.
TEST(QTLoader, AnnouncedSizesOutsideTheLimitsAreRefusedQuietly) {
    ScratchDir dir;
    // A GIF of the given screen and image sizes with a two-entry colour table and a little data.
    auto gif = [](uint16_t screenW, uint16_t screenH, uint16_t w, uint16_t h) {
        return ByteBuilder()
            .Text("GIF89a")
            .LE16(screenW)
            .LE16(screenH)
            .U8s({0x80, 0, 0})  // a global table of two colours
            .U8s({0, 0, 0, 255, 255, 255})
            .Text(",")
            .LE16(0)
            .LE16(0)
            .LE16(w)
            .LE16(h)
            .U8s({0, 2, 2, 0x4C, 0x01, 0, ';'})  // two bits a code, one block of data
            .bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // Both found by fuzzing: the library's own size query and its pixel buffer asserted.
        {"no screen", {'G', 'I', 'F', '8', '9', 'a', 0, 0, ',', 7, 0xD8, 0, 'Z', 0, ';'}},
        // clang-format off
        {"a frame of no height",
         {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0xF1, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0x80, 0, 0x80, 0, 0, 0,
          0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0,
          0x2C, 0, 0, 0, 4, 0, 3, 0, 0, 2, 5, 0x84, 0x21, 0x29, 0xC1, 0x51, 0, 0x3B}},
        // clang-format on
        {"no rows", gif(4, 0, 4, 0)},
        {"no columns", gif(0, 4, 0, 4)},
        {"a frame of no columns on a whole screen", gif(4, 4, 0, 4)},
        {"65535 pixels a side", gif(0xFFFF, 0xFFFF, 1, 1)},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "odd.gif", c.bytes);
        testing::internal::CaptureStderr();
        std::string why;
        auto image = CqdLoaderRegistry::Instance().Load(dir / "odd.gif", &why);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("CRITICAL"), std::string::npos) << c.name << ": " << printed;
        if (image) {
            EXPECT_GT(image->width, 0) << c.name;
            EXPECT_GT(image->height, 0) << c.name;
        } else {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

// Found by fuzzing: a few bytes that declare a picture the file cannot fill, or a colour table
// larger than the file, made the platform's decoder clear gigabytes for seconds before failing;
// another made it assert. They are refused from the headers, before any decoder sees them.
TEST(QTLoader, HeadersClaimingMoreThanTheFileHoldsAreRefusedBeforeDecoding) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        // A 160 x 10240 frame of 6 bytes on a 26884 x 24941 screen.
        {"huge-frame.gif", "a GIF frame larger than its data can fill"},
        // A 4 x 3 frame on a 9421 x 65026 screen.
        {"huge-screen.gif", "a GIF screen larger than its frames can fill"},
        // A 65535 x 11898 screen whose second frame is cut off in its header.
        {"huge-screen-cut-frame.gif", "a GIF screen larger than its frames can fill"},
        // A first frame to be restored to what was before it, placed past the screen's edge: the
        // decoder asserted instead.
        {"undone-frame-off-screen.gif", "a GIF frame to be undone that reaches past the screen"},
        // A frame wider than its screen after a control block without data, from which the decoder
        // took the bytes of an earlier block as "restore previous": it asserted too.
        {"stale-control-off-screen.gif", "a GIF frame to be undone that reaches past the screen"},
        // 0xADADADAD colours in a file of 228 bytes.
        {"huge-colour-table.bmp", "a BMP colour table larger than the file"},
        // 262149 x 2304 pixels stored whole, of which the 138 bytes hold one row at most.
        {"rows-missing.bmp", "a BMP of more rows than the file holds"},
        // Sides of 0x61616161 pixels: the size of the rows overflows unless computed with care.
        {"rows-overflow.bmp", "a BMP of more rows than the file holds"},
        // A raw bitmap announcing 511111 x 514 pixels in 32 bytes: the decoder made and filled it all.
        {"pnm-unfillable.pbm", "the picture announces a size of 511111 x 514 pixels, outside what is loaded"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(
            CqdLoaderRegistry::Instance().Load(std::string(MV_SOURCE_DIR "/fuzz/corpus/image_loader/") + c.file, &why),
            nullptr)
            << c.file;
        EXPECT_EQ(why, c.reason) << c.file;
    }

    // A frame smaller than its screen is no damage: the rest is background.
    ScratchDir dir;
    const std::vector<uint8_t> sprite = ByteBuilder()
                                            .Text("GIF89a")
                                            .LE16(64)
                                            .LE16(48)
                                            .U8s({0x80, 0, 0, 0, 0, 0, 255, 255, 255})
                                            .Text(",")
                                            .LE16(10)
                                            .LE16(20)
                                            .LE16(2)
                                            .LE16(2)
                                            .U8s({0, 2, 2, 0x4C, 0x01, 0, ';'})
                                            .bytes;
    WriteBytes(dir / "sprite.gif", sprite);
    std::string why;
    auto image = CqdLoaderRegistry::Instance().Load(dir / "sprite.gif", &why);
    ASSERT_NE(image, nullptr) << why;
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
}

TEST(QTLoader, NoPrefixOfAGifLoads) {
    ScratchDir dir;
    auto picture = FewColours(12, 6, 0);
    ASSERT_TRUE(MakeGif(*picture, dir / "in.ppm", dir / "a.gif"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "a.gif");
    // The last byte is the trailer, which decoders do not need.
    std::vector<size_t> loaded = PrefixesThatLoad(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), dir / "c.gif");
    EXPECT_EQ(loaded, std::vector<size_t>{});
}

}  // namespace
