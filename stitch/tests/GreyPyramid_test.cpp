/*
 * Checks the halving of pictures into grey levels, first one 2x2 block at a time and then as whole
 * pyramids. WithBlock plants four chosen values in the first block, a reducer turns that block
 * into pixel (0, 0), and FirstValue reads it back as a double whatever the grey type. The later
 * tests build pyramids in the three level-0 modes, confirm that a refused build leaves the earlier
 * pyramid's level count alone, and cover the float pyramid and the grey crop. Expected values are
 * worked out by hand, since the reducers differ in when they drop fractions.
 */
#include "stitch/GreyPyramid.h"

#include <gtest/gtest.h>

namespace {

// A w x h picture whose first 2x2 block holds the four values given (red channel for colour).
template <typename Image>
Image WithBlock(int w, int h, int a, int b, int c, int d) {
    // The colour cases expect results that come from red alone, so green and blue have to be 0 in
    // this picture.
    Image image(w, h, true);
    using Pixel = typename Image::Pixel;
    auto set = [&](int x, int y, int v) {
        // The branch is chosen at compile time because grey pixels are written through v and
        // colour pixels through r; the cast takes the channel's own width, 8 or 16 bits.
        if constexpr (CqdPixelTraits<Pixel>::kChannels == 1) {
            image.At(x, y).v = decltype(image.At(x, y).v)(v);
        } else {
            image.At(x, y).r = decltype(image.At(x, y).r)(v);
        }
    };
    set(0, 0, a);
    set(1, 0, b);
    set(0, 1, c);
    set(1, 1, d);
    return image;
}

// Returns -1 for a type that is not grey or float, a value no case expects, so a wrong result type
// fails the comparison too.
double FirstValue(const CqdImage& image) {
    switch (image.GetType()) {
        case ImageTypeGray8:
            return static_cast<const CqdImageGray8&>(image).At(0, 0).v;
        case ImageTypeGray16:
            return static_cast<const CqdImageGray16&>(image).At(0, 0).v;
        case ImageTypeFloat:
            return static_cast<const CqdImageGrayF&>(image).At(0, 0).v;
        default:
            return -1;
    }
}

TEST(GreyPyramid, ReductionsRoundOrTruncateAsEachTypeDoes) {
    struct Case {
        const char* name;
        std::unique_ptr<CqdImage> source;
        // All reducers share this signature on the base class, so a source of the wrong type is
        // only found at run time and answered with null.
        std::unique_ptr<CqdImage> (*reduce)(const CqdImage&);
        ImageTypeCode type;
        double value;
    };
    // The gray16 block sums to 4006, a mean of 1001.5; expecting 1001 rules out rounding halves
    // up.
    Case cases[] = {
        // trunc(46·0.25 + 0.49) = trunc(11.99) and trunc(41·0.25 + 0.49) = trunc(10.74).
        {"gray8 11.99", std::make_unique<CqdImageGray8>(WithBlock<CqdImageGray8>(5, 3, 10, 11, 12, 13)), ReduceGray8,
         ImageTypeGray8, 11},
        {"gray8 10.74", std::make_unique<CqdImageGray8>(WithBlock<CqdImageGray8>(5, 3, 10, 10, 10, 11)), ReduceGray8,
         ImageTypeGray8, 10},
        {"gray16", std::make_unique<CqdImageGray16>(WithBlock<CqdImageGray16>(5, 3, 1000, 1001, 1002, 1003)),
         ReduceGray16, ImageTypeGray16, 1001},
        // Red 1019 >> 2 = 254 before weighting: trunc(0.299·254) = 75, where the mean 254.75 would
        // give 76.
        {"rgb8 shifts first", std::make_unique<CqdImageRGB8>(WithBlock<CqdImageRGB8>(5, 3, 255, 255, 255, 254)),
         ReduceColorToGray8, ImageTypeGray8, 75},
        // 4015 >> 2 = 1003: trunc(299.897), where the mean 1003.75 would give 300.
        {"rgb16 shifts first", std::make_unique<CqdImageRGB16>(WithBlock<CqdImageRGB16>(5, 3, 1004, 1004, 1004, 1003)),
         ReduceColor16ToGray16, ImageTypeGray16, 299},
    };
    // Taken by reference because a Case owns its source through a unique_ptr and cannot be copied.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = c.reduce(*c.source);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetType(), c.type);
        // An odd last column and row are dropped: 5 x 3 gives 2 x 1.
        EXPECT_EQ(out->width, 2);
        EXPECT_EQ(out->height, 1);
        EXPECT_EQ(FirstValue(*out), c.value);
        EXPECT_EQ(ReduceFloat(*c.source), nullptr);
    }
    CqdImageFloat f(2, 2);
    f.At(0, 0) = 1.0f, f.At(1, 0) = 2.0f, f.At(0, 1) = 3.0f, f.At(1, 1) = 4.5f;
    // The plain mean, 10.5 / 4, with no rounding step; 2.625 is exact in binary.
    EXPECT_FLOAT_EQ(FirstValue(*ReduceFloat(f)), 2.625f);
    EXPECT_EQ(ReduceGray8(f), nullptr);
}

TEST(GreyPyramid, LevelsHalveAndTurnGrey) {
    CqdImageRGB8 picture(101, 51);
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 101; ++x) picture.At(x, y) = CqdColor(uint8_t(x), uint8_t(y), 9);

    GreyPyramid copy;
    ASSERT_TRUE(BuildGreyPyramid(picture, copy, kPyramidGreyCopy, 3));
    ASSERT_EQ(copy.GetLevelCount(), 3);
    // Each side is halved and rounded down: 101, 50, 25 and 51, 25, 12.
    const int sizes[3][2] = {{101, 51}, {50, 25}, {25, 12}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy[i]->GetType(), ImageTypeGray8);
        EXPECT_EQ(copy[i]->width, sizes[i][0]);
        EXPECT_EQ(copy[i]->height, sizes[i][1]);
    }
    // Level 1 comes from the colour picture itself (weights after the shift), not from level 0.
    const CqdColor& p = picture.At(2, 2);
    // Red in the block at (2, 2) sums to 2 + 3 + 2 + 3 = 10, and 10 >> 2 = 2; green gives 2 as
    // well and blue stays 9. The weighted sum 0.598 + 1.174 + 1.026 = 2.798 is stored as 2.
    // Averaging level 0's grey pixels would give 3, whether those had been truncated or rounded.
    EXPECT_EQ(static_cast<const CqdImageGray8&>(*copy[1]).At(1, 1).v,
              uint8_t(0.299 * ((4 * p.r + 2) >> 2) + 0.587 * ((4 * p.g + 2) >> 2) + 0.114 * 9));

    GreyPyramid single;
    // Even with no reduction to run, level 0 must be turned grey.
    ASSERT_TRUE(BuildGreyPyramid(picture, single, kPyramidGreyCopy, 1));
    ASSERT_EQ(single.GetLevelCount(), 1);
    EXPECT_EQ(single[0]->GetType(), ImageTypeGray8);

    GreyPyramid same, clone;
    // The picture has to outlive this pyramid, which holds a pointer to it; being declared
    // earlier, it is destroyed later.
    ASSERT_TRUE(BuildGreyPyramid(picture, same, kPyramidSameImage, 2));
    EXPECT_EQ(same[0], &picture);  // borrowed, never deleted by the pyramid
    // A clone is a separate object but keeps the colour type, unlike the grey copy.
    ASSERT_TRUE(BuildGreyPyramid(picture, clone, kPyramidClone, 2));
    EXPECT_NE(clone[0], &picture);
    EXPECT_EQ(clone[0]->GetType(), ImageTypeRGB8);
    FreeGreyPyramid(clone);
    EXPECT_TRUE(clone.IsEmpty());

    CqdImageGray16 deep(40, 40, true);
    GreyPyramid d;
    ASSERT_TRUE(BuildGreyPyramid(deep, d, kPyramidGreyCopy, 3));
    // Depth survives both reductions: a 16-bit source does not fall to 8 bits on the way down.
    EXPECT_EQ(d[2]->GetType(), ImageTypeGray16);
}

TEST(GreyPyramid, RefusesWhatItCannotBuild) {
    CqdImageFloat real(8, 8);
    CqdImageRGBA8 alpha(8, 8);
    CqdImageGray8 grey(8, 8);
    GreyPyramid kept;
    // Filled before the refusals, so that a failing call which cleared its output would show up in
    // the final count.
    ASSERT_TRUE(BuildGreyPyramid(grey, kept, kPyramidGreyCopy, 2));
    // The casts give both list elements one pointer type, without which the loop's list could not
    // be deduced.
    for (const CqdImage* image : {static_cast<const CqdImage*>(&real), static_cast<const CqdImage*>(&alpha)})
        EXPECT_FALSE(BuildGreyPyramid(*image, kept, kPyramidGreyCopy, 2));
    EXPECT_FALSE(BuildGreyPyramid(grey, kept, kPyramidGreyCopy, 0));
    EXPECT_FALSE(BuildGreyPyramid(grey, kept, 7, 2));
    EXPECT_EQ(kept.GetLevelCount(), 2);  // left as it was
}

TEST(GreyPyramid, FloatPyramidHoldsBlockSums) {
    CqdImageRGB8 picture(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) picture.At(x, y) = CqdColor(100, 100, 100);
    std::vector<std::unique_ptr<CqdImageGrayF>> levels;
    // Levels add the four pixels without dividing, so a uniform grey of 100 becomes 4 · 100 = 400
    // and then 4 · 400 = 1600, beyond what 8 bits hold. The fifth column is dropped at the first
    // halving: 5 x 4, 2 x 2, 1 x 1.
    ASSERT_TRUE(BuildFloatPyramid(picture, levels, 3));
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0]->At(4, 3).v, 100);
    EXPECT_EQ(levels[1]->width, 2);
    EXPECT_EQ(levels[1]->At(1, 1).v, 400);
    EXPECT_EQ(levels[2]->At(0, 0).v, 1600);
}

TEST(GreyPyramid, CropToGreyKeepsDepth) {
    struct Case {
        ImageTypeCode source;
        ImageTypeCode result;
    };
    // Alpha sources are accepted here although BuildGreyPyramid refuses an RGBA8 picture; the
    // result's depth follows the bits per channel, not the channel count.
    for (Case c : {Case{ImageTypeGray8, ImageTypeGray8}, Case{ImageTypeRGB8, ImageTypeGray8},
                   Case{ImageTypeRGBA8, ImageTypeGray8}, Case{ImageTypeGray16, ImageTypeGray16},
                   Case{ImageTypeRGB16, ImageTypeGray16}, Case{ImageTypeRGBA16, ImageTypeGray16}}) {
        auto image = CreateImage(c.source, 9, 7, true);
        // The width and height differ, so swapping them would be noticed; the cut ends at column 7
        // of 9 and row 5 of 7, inside the picture.
        auto cut = CropToGrey(*image, 2, 1, 5, 4);
        ASSERT_NE(cut, nullptr) << c.source;
        EXPECT_EQ(cut->GetType(), c.result);
        EXPECT_EQ(cut->width, 5);
        EXPECT_EQ(cut->height, 4);
    }
    CqdImageFloat real(9, 7);
    EXPECT_EQ(CropToGrey(real, 0, 0, 2, 2), nullptr);
}

}  // namespace
