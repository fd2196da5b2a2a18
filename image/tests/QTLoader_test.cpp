#include "image/QTLoader.h"

#include <gtest/gtest.h>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"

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

TEST(QTLoader, EachProbeReleasesTheFileBefore) {
    ScratchDir dir;
    auto first = FewColours(6, 4, 0), second = FewColours(5, 3, 1);
    ASSERT_TRUE(MakeGif(*first, dir / "1.ppm", dir / "1.gif"));
    ASSERT_TRUE(MakeGif(*second, dir / "2.ppm", dir / "2.gif"));
    WriteBytes(dir / "text.txt", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
    QTLoader loader;
    uint8_t header[CpqdLoader::kHeaderSize] = {};
    ASSERT_TRUE(loader.Probe(nullptr, header, dir / "1.gif"));
    ASSERT_TRUE(loader.Probe(nullptr, header, dir / "2.gif"));
    auto image = loader.Load(nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(SamePixels(*image, *Opaque(*second)));
    // A refused file leaves nothing open to load.
    EXPECT_FALSE(loader.Probe(nullptr, header, dir / "text.txt"));
    EXPECT_EQ(loader.Load(nullptr), nullptr);
}

TEST(QTLoader, FilesNoDecoderReadsGiveNull) {
    ScratchDir dir;
    WriteBytes(dir / "text.txt", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "text.txt"), nullptr);
    WriteBytes(dir / "empty", {});
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "empty"), nullptr);
    // A registry of its own builds and reads like the shared one.
    CqdLoaderRegistry own;
    EXPECT_EQ(own.Load(dir / "text.txt"), nullptr);
}

TEST(QTLoader, ABmpClaimingAnImpossibleInfoHeaderIsRefusedBeforeDecoding) {
    ScratchDir dir;
    // "BM", then an info-header size of 0xC5C5C5C5: the platform's decoder would first allocate
    // that many bytes.
    std::vector<uint8_t> bytes = {'B', 'M', 0xCA, 0, 0, 0, 0, 0, 0, 4, 0x8A, 0, 0, 0};
    bytes.resize(172, 0xC5);
    WriteBytes(dir / "damaged.bmp", bytes);
    QTLoader loader;
    uint8_t header[CpqdLoader::kHeaderSize] = {};
    EXPECT_FALSE(loader.Probe(nullptr, header, dir / "damaged.bmp"));
    EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "damaged.bmp"), nullptr);
    // A BMP with a real header size still reaches the importer.
    auto picture = FewColours(6, 4, 0);
    ASSERT_TRUE(WriteNetpbm(*picture, dir / "in.ppm"));
    ASSERT_TRUE(RunTool("ppmtobmp " + (dir / "in.ppm") + " > " + (dir / "good.bmp") + " 2>/dev/null"));
    EXPECT_TRUE(loader.Probe(nullptr, header, dir / "good.bmp"));
}

TEST(QTLoader, NoPrefixOfAGifLoads) {
    ScratchDir dir;
    auto picture = FewColours(12, 6, 0);
    ASSERT_TRUE(MakeGif(*picture, dir / "in.ppm", dir / "a.gif"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "a.gif");
    // The last byte is the trailer, which decoders do not need.
    std::vector<size_t> loaded =
        PrefixesThatLoad(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), dir / "c.gif", 12, 6);
    EXPECT_EQ(loaded, std::vector<size_t>{});
}

}  // namespace
