/*
 * Checks how the image classes lay out, copy, crop, resample and free their pixels. A
 * parameterised test creates a 5 x 3 image of each listed type through the factory, and the
 * remaining tests build concrete classes directly. The copy tests write a repeatable byte pattern
 * into a source, run the operation and compare row by row through the row tables, so stride
 * padding and row order in memory do not affect the result. Expected resampling values are worked
 * out by hand from the position and weight rules.
 */
#include "image/CqdImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct LayoutCase {
    const char* name;
    ImageTypeCode type;
    int stride;          // of a 5 x 3 image
    int64_t memorySize;  // of a 5 x 3 image
    // Whether bitmapInfo is set; its bytes then count towards memorySize.
    bool hasHeader;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ImageLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayout, FiveByThreeStrideMemorySizeAndBottomUpRows) {
    const LayoutCase& c = GetParam();
    std::unique_ptr<CqdImage> image = CreateImage(c.type, 5, 3);
    EXPECT_EQ(image->GetType(), c.type);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->GetStride(), c.stride);
    EXPECT_EQ(image->GetMemorySize(), c.memorySize);
    EXPECT_EQ(image->bitmapInfo != nullptr, c.hasHeader);
    EXPECT_EQ(image->GetBitmap(), nullptr);
    // Rows lie bottom row first: the top row sits at the last row offset.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(image->rows[y] - image->pixels, int64_t(2 - y) * c.stride) << "row " << y;
}

// Strides are rounded up to a multiple of four bytes: five RGB8 pixels take 15 bytes and get 16.
// The memory size covers more than the pixels: gray8 has 3 rows of 8 bytes, a 40-byte header and
// 256 colours of 4 bytes, so 24 + 40 + 1024 = 1088, while rgb8 has no colours and needs 48 + 40 =
// 88. The types without a header each count 20 bytes beyond their rows.
INSTANTIATE_TEST_SUITE_P(AllTypes, ImageLayout,
                         testing::Values(LayoutCase{"float", ImageTypeFloat, 20, 80, false},
                                         LayoutCase{"gray8", ImageTypeGray8, 8, 1088, true},
                                         LayoutCase{"rgb8", ImageTypeRGB8, 16, 88, true},
                                         LayoutCase{"rgba8", ImageTypeRGBA8, 20, 100, true},
                                         LayoutCase{"gray16", ImageTypeGray16, 12, 56, false},
                                         LayoutCase{"rgb16", ImageTypeRGB16, 32, 116, false},
                                         LayoutCase{"rgba16", ImageTypeRGBA16, 40, 140, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CqdImage, BitmapHeaderOfGray8DescribesABottomUpBitmapWithGreyRamp) {
    CqdImageGray8 image(5, 3);
    const CqdBitmapInfoHeader& h = image.bitmapInfo->header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 8);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.sizeImage, 24u);
    EXPECT_EQ(h.clrUsed, 256u);
    // Entry i of the ramp holds i in all three colours, so a pixel value serves directly as its
    // grey level. One entry away from both ends stands for the rest.
    const CqdRGBQuad& entry = image.bitmapInfo->Colors()[200];
    EXPECT_EQ(entry.blue, 200);
    EXPECT_EQ(entry.green, 200);
    EXPECT_EQ(entry.red, 200);
    EXPECT_EQ(entry.reserved, 0);

    // A 24-bit bitmap stores colours in its pixels and has no colour table. Its sizeImage includes
    // padding: 3 rows of 16 bytes, not 3 x 15.
    CqdImageRGB8 colour(5, 3);
    EXPECT_EQ(colour.bitmapInfo->header.bitCount, 24);
    EXPECT_EQ(colour.bitmapInfo->header.clrUsed, 0u);
    EXPECT_EQ(colour.bitmapInfo->header.sizeImage, 48u);
}

TEST(CqdImage, SizeBelowOneGivesAnEmptyImage) {
    // One bad side is enough to zero both, so 0 x 10 must not come out with a height of 10.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 4}}) {
        CqdImageRGB16 image(w, h);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.IsEmpty());
    }
}

TEST(CqdImage, ClearZeroesTheBuffer) {
    CqdImageRGB8 image(7, 5, true);
    // The comparison covers whole strides, so the padding must be cleared too: 7 pixels take 21
    // bytes in a 24-byte row, 120 bytes in all.
    std::vector<uint8_t> zero(size_t(image.stride) * 5, 0);
    EXPECT_EQ(std::memcmp(image.pixels, zero.data(), zero.size()), 0);
}

TEST(CqdImage, SizeThatCannotBeAllocatedThrowsBadAlloc) {
    // At 8 bytes a pixel, one such row needs about 17 billion bytes, more than an int stride can
    // hold, so the size has to be worked out without wrapping to a small number that could be
    // allocated.
    EXPECT_THROW(CqdImageRGBA16(std::numeric_limits<int>::max(), 2), std::bad_alloc);
    // The operations that make a new image answer null rather than letting the failure out.
    CqdImageRGBA16 small(2, 2);
    EXPECT_EQ(small.Resample(std::numeric_limits<int>::max(), 2, nullptr), nullptr);
}

TEST(CqdImage, PoolGivesTheBuffersAndGetsThemBack) {
    // The pool is declared outside the block so that it outlives the images drawing on it. They
    // are destroyed at the closing brace, and only then can the count of bytes in use be expected
    // to reach zero.
    CqdMemoryPool pool;
    {
        CqdImageRGB16 image(4, 4, true, &pool);
        EXPECT_EQ(image.pool, &pool);
        auto copy = image.CloneImage();
        EXPECT_EQ(copy->pool, nullptr);  // clones never keep a pool
        auto crop = image.Crop(1, 1, 2, 2, &pool);
        EXPECT_EQ(crop->pool, &pool);
    }
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

// Fills the pixels, but not the padding, with a fixed sequence that starts at 166 and is the same
// on every run. The low byte goes through all 256 values before repeating, so in images as small
// as these no two bytes are equal and a shifted or swapped pixel shows up.
template <typename T>
void FillPattern(CqdImageT<T>& image) {
    uint32_t n = 1;
    for (int y = 0; y < image.height; ++y) {
        auto* bytes = reinterpret_cast<uint8_t*>(image.Row(y));
        for (size_t i = 0; i < sizeof(T) * size_t(image.width); ++i) bytes[i] = uint8_t(n = n * 1103515245 + 12345);
    }
}

// Compares the whole of a with the window of b whose top left corner is (bx, by). The caller must
// make sure that b has pixels of type T and that the window lies inside it, since neither is
// checked here.
template <typename T>
bool SamePixelsAt(const CqdImageT<T>& a, const CqdImage& b, int bx = 0, int by = 0) {
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.rows[by + y] + sizeof(T) * size_t(bx), sizeof(T) * size_t(a.width)) != 0)
            return false;
    return true;
}

TEST(CqdImage, CropTakesOnlyRectanglesWhollyInside) {
    CqdImageRGB8 source(6, 4);
    FillPattern(source);
    // A rectangle may touch the edge but not cross it: x 5 plus width 1 gives 6 and is taken, x 1
    // plus width 6 gives 7 and is not. In the last case x + w exceeds the int range, so a plain
    // sum could wrap negative and look as if it fitted.
    struct {
        const char* name;
        int x, y, w, h;
        bool taken;
    } cases[] = {
        {"whole image", 0, 0, 6, 4, true},  {"inner", 1, 2, 3, 2, true},
        {"last pixel", 5, 3, 1, 1, true},   {"shifted whole", 1, 0, 6, 4, false},
        {"negative x", -1, 0, 2, 2, false}, {"zero width", 0, 0, 0, 2, false},
        {"past bottom", 0, 3, 1, 2, false}, {"overflowing", 2, 0, 2147483647, 1, false},
    };
    for (const auto& c : cases) {
        auto crop = source.Crop(c.x, c.y, c.w, c.h, nullptr);
        ASSERT_NE(crop, nullptr) << c.name;
        EXPECT_EQ(crop->GetType(), ImageTypeRGB8) << c.name;
        // A refused rectangle gives an empty image, not null, which is why the null check comes
        // before this branch.
        if (!c.taken) {
            EXPECT_TRUE(crop->IsEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(crop->width, c.w) << c.name;
        EXPECT_EQ(crop->height, c.h) << c.name;
        EXPECT_TRUE(SamePixelsAt(static_cast<CqdImageRGB8&>(*crop), source, c.x, c.y)) << c.name;
    }
}

TEST(CqdImage, CloneCopiesPixelsAndClass) {
    CqdImageRGBA16 source(3, 5);
    FillPattern(source);
    auto copy = source.CloneImage();
    // The cast checks the actual class of the clone, which a matching type code alone would not
    // prove.
    ASSERT_NE(dynamic_cast<CqdImageRGBA16*>(copy.get()), nullptr);
    EXPECT_TRUE(SamePixelsAt(source, *copy));

    CqdImageFloat floatImage(2, 2, true);
    auto floatCopy = floatImage.CloneImage();
    // The float image's own class identity does not carry over to its clone.
    EXPECT_EQ(dynamic_cast<CqdImageFloat*>(floatCopy.get()), nullptr);
    EXPECT_NE(dynamic_cast<CqdImageGrayF*>(floatCopy.get()), nullptr);
}

TEST(CqdImage, ResampleToTheSameSizeCopies) {
    CqdImageRGB8 rgb(7, 5);
    FillPattern(rgb);
    auto same = rgb.Resample(7, 5, nullptr);
    EXPECT_TRUE(SamePixelsAt(rgb, *same));
    CqdImageGray16 grey(7, 5);
    FillPattern(grey);
    EXPECT_TRUE(SamePixelsAt(grey, *grey.Resample(7, 5, nullptr)));
}

TEST(CqdImage, ResampleEnlargingRepeatsTheLastColumnAndRow) {
    CqdImageGray8 source(4, 4);
    // Values rise by 10 a column and 100 a row, so a blend can be read off its position: (1.5,
    // 1.5) gives 15 + 150 = 165. The bottom row wraps, 300 becoming 44, so blends that reach it
    // are compared only with each other.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.At(x, y) = uint8_t(10 * x + 100 * y);
    auto out = source.Resample(8, 8, nullptr);
    auto& big = static_cast<CqdImageGray8&>(*out);
    // Positions are j / 2 with no half-pixel offset: even columns hit source pixels, odd ones
    // blend, and columns and rows 6 and 7 (positions 3 and 3.5) take the last source pixel.
    EXPECT_EQ(big.At(0, 0).v, 0);
    EXPECT_EQ(big.At(1, 0).v, 5);
    EXPECT_EQ(big.At(2, 2).v, 110);
    EXPECT_EQ(big.At(3, 3).v, 165);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(big.At(6, i).v, big.At(7, i).v);
        EXPECT_EQ(big.At(i, 6).v, big.At(i, 7).v);
    }
    EXPECT_EQ(big.At(6, 0).v, 30);
    EXPECT_EQ(big.At(0, 7).v, 300 % 256);
    EXPECT_EQ(big.At(7, 7).v, source.At(3, 3).v);
}

TEST(CqdImage, ResampleRgb8UsesFixedPointWeightsAndRgba8Floats) {
    // A blend at a third of a pixel between 0 and 255: the 8-bit weight 85/256 gives 84, the
    // floating-point blend 85.
    CqdImageRGB8 rgb(3, 2);
    CqdImageRGBA8 rgba(3, 2);
    // Both rows hold the same values, leaving only the horizontal weight to matter. Going from 3
    // to 9 columns puts output column 1 at position 1/3: 255 x 85 / 256 is 84.67, cut to 84, while
    // 255 / 3 is exactly 85.
    const uint8_t values[3] = {0, 255, 0};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            rgb.At(x, y) = CqdColor(values[x], values[x], values[x]);
            rgba.At(x, y) = CqdRGBA(values[x], values[x], values[x], values[x]);
        }
    auto r = rgb.Resample(9, 2, nullptr);
    auto a = rgba.Resample(9, 2, nullptr);
    EXPECT_EQ(static_cast<CqdImageRGB8&>(*r).At(1, 0), CqdColor(84, 84, 84));
    EXPECT_EQ(static_cast<CqdImageRGBA8&>(*a).At(1, 0), CqdRGBA(85, 85, 85, 85));
}

// An empty source is not a failure, so the answer is an empty image; null is the answer when
// memory cannot be had.
TEST(CqdImage, ResampleOfAnEmptyImageIsEmpty) {
    CqdImageRGB8 empty(0, 0);
    auto out = empty.Resample(16, 16, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsEmpty());
    auto crop = empty.Crop(0, 0, 1, 1, nullptr);
    EXPECT_TRUE(crop->IsEmpty());
}

TEST(CqdImage, FloatOverCallerPixelsNeedsARowTableInMemoryOrder) {
    float buffer[2 * 3] = {1, 2, 3, 4, 5, 6};
    // The stride is given in bytes, here 8. This constructor leaves the row table unset, so
    // BuildRowTable has to run before pixels are reached by row.
    CqdImageFloat view(2, 3, 2 * sizeof(float), buffer);
    EXPECT_EQ(view.rows, nullptr);
    view.BuildRowTable(nullptr);
    ASSERT_NE(view.rows, nullptr);
    EXPECT_EQ(view.At(0, 0).v, 1);
    // The caller's buffer is read top row first, unlike the bottom-up images: (1, 2) is buffer[2 *
    // 2 + 1], the last value.
    EXPECT_EQ(view.At(1, 2).v, 6);
    // The clone and the conversion below are read back by column and row, so the picture must stay
    // the right way up however the copy orders its rows.
    auto copy = view.CloneImage();
    EXPECT_EQ(static_cast<CqdImageGrayF&>(*copy).At(1, 2).v, 6);
    CqdImageGrayF converted(static_cast<const CqdImage&>(view), nullptr);
    EXPECT_EQ(converted.At(0, 0).v, 1);
    EXPECT_EQ(converted.At(1, 2).v, 6);
    view.ReleaseRowTable();
    EXPECT_EQ(view.rows, nullptr);
    EXPECT_EQ(buffer[5], 6);  // caller's pixels untouched and not freed
}

TEST(CqdImage, ReleaseRowTableKeepsAConstructorTable) {
    CqdImageGray8 image(3, 3);
    // Only a table made by BuildRowTable is given up. An image that got its table on construction
    // must keep the same one, or its rows could no longer be reached.
    uint8_t** table = image.rows;
    image.ReleaseRowTable();
    EXPECT_EQ(image.rows, table);
}

TEST(CqdImage, FillSetsEveryPixel) {
    CqdImageGray8 grey(5, 2);
    grey.Fill(7);
    // The loop runs over 2 strides of 8 bytes, so the fill has to reach the 3 padding bytes of
    // each row as well.
    for (int i = 0; i < grey.stride * 2; ++i) EXPECT_EQ(grey.pixels[i], 7);
    CqdImageFloat f(3, 2);
    f.Fill(2.5f);
    EXPECT_EQ(f.At(2, 1).v, 2.5f);
}

TEST(CqdImage, FloatAssignmentCopiesSizeAndPixels) {
    // The sizes differ on purpose: the target has to take on the source's size, not just receive
    // pixels into its old 4 x 3 buffer.
    CqdImageGrayF a(4, 3, true), b(2, 2);
    b.Fill(9.f);
    a = b;
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.At(1, 1).v, 9.f);
    // Each image keeps its own buffer, so a later change to one does not show in the other.
    EXPECT_NE(a.pixels, b.pixels);
}

}  // namespace
