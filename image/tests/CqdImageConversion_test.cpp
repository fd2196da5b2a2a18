/*
 * Checks the conversions between the six integer pixel types, first one pair at a time and then
 * through ConvertImageType, which picks a target from a bit mask. Helpers hide the pixel type:
 * Uniform fills an image of a run-time type with one colour, Converted builds the target image
 * from it, and PixelAt reads a pixel back as a plain list of ints. That lets tables of cases
 * compare any pair without code for each type. Channel lists are in memory order, blue first.
 */
#include "image/CqdImageConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Channels = std::vector<int>;  // channel values in memory order: blue, green, red, alpha

// Writes a list into a pixel of any type. The members the type has decide at compile time: a v
// means grey and uses one value, otherwise b, g, r use three and an a the fourth. The list must be
// at least that long, as the index is not checked.
template <typename T>
void SetPixel(T& p, const Channels& c) {
    if constexpr (requires { p.v; }) {
        p.v = decltype(p.v)(c[0]);
    } else {
        p.b = decltype(p.b)(c[0]);
        p.g = decltype(p.g)(c[1]);
        p.r = decltype(p.r)(c[2]);
        if constexpr (requires { p.a; }) p.a = decltype(p.a)(c[3]);
    }
}

// The reverse of SetPixel. The list is as long as the type has channels, so comparing lists also
// catches a wrong channel count.
template <typename T>
Channels GetPixel(const T& p) {
    if constexpr (requires { p.v; })
        return {int(p.v)};
    else if constexpr (requires { p.a; })
        return {int(p.b), int(p.g), int(p.r), int(p.a)};
    else
        return {int(p.b), int(p.g), int(p.r)};
}

// VisitPixelType turns the run-time type code into a compile-time tag, so one generic lambda
// serves all the types. The static_cast is right only because the image was created with the same
// code.
std::unique_ptr<CqdImage> Uniform(ImageTypeCode type, int w, int h, const Channels& c) {
    std::unique_ptr<CqdImage> image = CreateImage(type, w, h);
    VisitPixelType(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        auto& typed = static_cast<CqdImageT<T>&>(*image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(typed.At(x, y), c);
    });
    return image;
}

Channels PixelAt(const CqdImage& image, int x, int y) {
    return VisitPixelType(image.GetType(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        return GetPixel(static_cast<const CqdImageT<T>&>(image).At(x, y));
    });
}

// The conversion under test is the constructor that takes another image. The lambda names its
// return type because each pixel type would otherwise return a different pointer type.
std::unique_ptr<CqdImage> Converted(const CqdImage& source, ImageTypeCode target) {
    return VisitPixelType(target, [&](auto tag) -> std::unique_ptr<CqdImage> {
        using T = typename decltype(tag)::type;
        return std::make_unique<CqdImageT<T>>(source, nullptr);
    });
}

// The colour values differ from channel to channel, so a swap of blue and red shows. 0x1234 tells
// the high byte (0x12 = 18) from the low one, and 0x8080 narrows to 128.
const Channels kG8 = {200}, kC8 = {10, 20, 30}, kA8 = {10, 20, 30, 40};
const Channels kG16 = {0x1234}, kC16 = {1000, 30000, 65535}, kA16 = {1000, 30000, 65535, 0x8080};

struct ConversionCase {
    const char* name;
    ImageTypeCode from;
    Channels in;
    ImageTypeCode to;
    Channels out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase. Failures then show the case name instead of raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class PixelConversion : public testing::TestWithParam<ConversionCase> {};

// Grey at 16 bits is weighed from widened channels, not widened from 8-bit grey: (b10, g20, r30)
// gives 5616, whereas 22 * 257 would be 5654. Alpha is 0 when the source has none, and does not
// count towards grey.
TEST_P(PixelConversion, EveryPixelFollowsTheChannelRules) {
    const ConversionCase& c = GetParam();
    // Width 3 pads the 8-bit and 16-bit grey and colour rows, so strides differ between types.
    auto source = Uniform(c.from, 3, 2, c.in);
    auto target = Converted(*source, c.to);
    ASSERT_EQ(target->GetType(), c.to);
    ASSERT_EQ(target->width, 3);
    ASSERT_EQ(target->height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(*target, x, y), c.out) << "pixel " << x << "," << y;
}

// Expected values: x257 widens (200 -> 51400), >>8 narrows (0x1234 -> 18, 30000 -> 117), grey
// from colour is (9798 R + 19235 G + 3736 B + 16384) >> 15: 22 for (b10, g20, r30), 5616 for
// the same widened, 37320 (high byte 145) for (b1000, g30000, r65535).
INSTANTIATE_TEST_SUITE_P(
    AllPairs, PixelConversion,
    testing::Values(
        ConversionCase{"gray8_gray8", ImageTypeGray8, kG8, ImageTypeGray8, {200}},
        ConversionCase{"gray8_rgb8", ImageTypeGray8, kG8, ImageTypeRGB8, {200, 200, 200}},
        ConversionCase{"gray8_rgba8", ImageTypeGray8, kG8, ImageTypeRGBA8, {200, 200, 200, 0}},
        ConversionCase{"gray8_gray16", ImageTypeGray8, kG8, ImageTypeGray16, {51400}},
        ConversionCase{"gray8_rgb16", ImageTypeGray8, kG8, ImageTypeRGB16, {51400, 51400, 51400}},
        ConversionCase{"gray8_rgba16", ImageTypeGray8, kG8, ImageTypeRGBA16, {51400, 51400, 51400, 0}},
        ConversionCase{"rgb8_gray8", ImageTypeRGB8, kC8, ImageTypeGray8, {22}},
        ConversionCase{"rgb8_rgb8", ImageTypeRGB8, kC8, ImageTypeRGB8, {10, 20, 30}},
        ConversionCase{"rgb8_rgba8", ImageTypeRGB8, kC8, ImageTypeRGBA8, {10, 20, 30, 0}},
        ConversionCase{"rgb8_gray16", ImageTypeRGB8, kC8, ImageTypeGray16, {5616}},
        ConversionCase{"rgb8_rgb16", ImageTypeRGB8, kC8, ImageTypeRGB16, {2570, 5140, 7710}},
        ConversionCase{"rgb8_rgba16", ImageTypeRGB8, kC8, ImageTypeRGBA16, {2570, 5140, 7710, 0}},
        ConversionCase{"rgba8_gray8", ImageTypeRGBA8, kA8, ImageTypeGray8, {22}},
        ConversionCase{"rgba8_rgb8", ImageTypeRGBA8, kA8, ImageTypeRGB8, {10, 20, 30}},
        ConversionCase{"rgba8_rgba8", ImageTypeRGBA8, kA8, ImageTypeRGBA8, {10, 20, 30, 40}},
        ConversionCase{"rgba8_gray16", ImageTypeRGBA8, kA8, ImageTypeGray16, {5616}},
        ConversionCase{"rgba8_rgb16", ImageTypeRGBA8, kA8, ImageTypeRGB16, {2570, 5140, 7710}},
        ConversionCase{"rgba8_rgba16", ImageTypeRGBA8, kA8, ImageTypeRGBA16, {2570, 5140, 7710, 10280}},
        ConversionCase{"gray16_gray8", ImageTypeGray16, kG16, ImageTypeGray8, {18}},
        ConversionCase{"gray16_rgb8", ImageTypeGray16, kG16, ImageTypeRGB8, {18, 18, 18}},
        ConversionCase{"gray16_rgba8", ImageTypeGray16, kG16, ImageTypeRGBA8, {18, 18, 18, 0}},
        ConversionCase{"gray16_gray16", ImageTypeGray16, kG16, ImageTypeGray16, {0x1234}},
        ConversionCase{"gray16_rgb16", ImageTypeGray16, kG16, ImageTypeRGB16, {0x1234, 0x1234, 0x1234}},
        ConversionCase{"gray16_rgba16", ImageTypeGray16, kG16, ImageTypeRGBA16, {0x1234, 0x1234, 0x1234, 0}},
        ConversionCase{"rgb16_gray8", ImageTypeRGB16, kC16, ImageTypeGray8, {145}},
        ConversionCase{"rgb16_rgb8", ImageTypeRGB16, kC16, ImageTypeRGB8, {3, 117, 255}},
        ConversionCase{"rgb16_rgba8", ImageTypeRGB16, kC16, ImageTypeRGBA8, {3, 117, 255, 0}},
        ConversionCase{"rgb16_gray16", ImageTypeRGB16, kC16, ImageTypeGray16, {37320}},
        ConversionCase{"rgb16_rgb16", ImageTypeRGB16, kC16, ImageTypeRGB16, {1000, 30000, 65535}},
        ConversionCase{"rgb16_rgba16", ImageTypeRGB16, kC16, ImageTypeRGBA16, {1000, 30000, 65535, 0}},
        ConversionCase{"rgba16_gray8", ImageTypeRGBA16, kA16, ImageTypeGray8, {145}},
        ConversionCase{"rgba16_rgb8", ImageTypeRGBA16, kA16, ImageTypeRGB8, {3, 117, 255}},
        ConversionCase{"rgba16_rgba8", ImageTypeRGBA16, kA16, ImageTypeRGBA8, {3, 117, 255, 128}},
        ConversionCase{"rgba16_gray16", ImageTypeRGBA16, kA16, ImageTypeGray16, {37320}},
        ConversionCase{"rgba16_rgb16", ImageTypeRGBA16, kA16, ImageTypeRGB16, {1000, 30000, 65535}},
        ConversionCase{"rgba16_rgba16", ImageTypeRGBA16, kA16, ImageTypeRGBA16, {1000, 30000, 65535, 0x8080}}),
    [](const auto& info) { return std::string(info.param.name); });

// The grey weights 9798 + 19235 + 3736 add up to 32769, one more than 1 << 15. For 16-bit white
// the formula gives 65537, which would wrap to 1 in 16 bits, so the result has to be held at
// 65535. For 8-bit white it gives exactly 255. The sum before the shift, 2147532799, is also too
// big for a signed 32-bit int.
TEST(PixelConversion, ExtremesStayInRange) {
    struct {
        const char* name;
        ImageTypeCode from;
        Channels in;
        ImageTypeCode to;
        Channels out;
    } cases[] = {
        {"white rgb8 to gray8", ImageTypeRGB8, {255, 255, 255}, ImageTypeGray8, {255}},
        {"white rgb8 to gray16", ImageTypeRGB8, {255, 255, 255}, ImageTypeGray16, {65535}},
        {"white rgb16 to gray16", ImageTypeRGB16, {65535, 65535, 65535}, ImageTypeGray16, {65535}},
        {"white rgba16 to gray8", ImageTypeRGBA16, {65535, 65535, 65535, 0}, ImageTypeGray8, {255}},
        {"black rgb8 to gray8", ImageTypeRGB8, {0, 0, 0}, ImageTypeGray8, {0}},
        {"black rgb8 to gray16", ImageTypeRGB8, {0, 0, 0}, ImageTypeGray16, {0}},
        {"opaque rgba16 to rgba8", ImageTypeRGBA16, {65535, 65535, 65535, 65535}, ImageTypeRGBA8, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        auto out = Converted(*Uniform(c.from, 2, 2, c.in), c.to);
        EXPECT_EQ(PixelAt(*out, 1, 1), c.out) << c.name;
    }
    // Widening and narrowing again loses nothing: 200 * 257 = 51400, and 51400 >> 8 = 200.
    auto wide = Converted(*Uniform(ImageTypeGray8, 1, 1, {200}), ImageTypeGray16);
    EXPECT_EQ(PixelAt(*Converted(*wide, ImageTypeGray8), 0, 0), Channels{200});
}

// The uniform images above look the same with their rows swapped or repeated, so here each row has
// its own grey. Row 2 holds 20, which widens to 5140.
TEST(PixelConversion, RowYComesFromRowY) {
    CqdImageGray8 source(2, 3);
    for (int y = 0; y < 3; ++y) source.At(0, y) = source.At(1, y) = uint8_t(10 * y);
    CqdImageRGB16 target(source, nullptr);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(target.At(1, y).g, 10 * y * 257);
}

// Bits 1, 2 and 4 allow grey, RGB and RGBA at 8 bits; 8, 16 and 32 allow the same at 16 bits. An
// image whose type is allowed stays as it is. Otherwise the expected target keeps what it can:
// with mask 18 RGBA16 becomes RGB16, the same depth without alpha, and with mask 3 gray16 becomes
// gray8, still grey.
TEST(ConvertImageType, MasksPickTheTargetType) {
    const ImageTypeCode types[6] = {ImageTypeGray8,  ImageTypeRGB8,  ImageTypeRGBA8,
                                    ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16};
    constexpr ImageTypeCode G8 = ImageTypeGray8, C8 = ImageTypeRGB8, A8 = ImageTypeRGBA8;
    constexpr ImageTypeCode G16 = ImageTypeGray16, C16 = ImageTypeRGB16, A16 = ImageTypeRGBA16;
    // Masks 24 and 56 stand apart: they allow 16-bit types only, yet the expected result is that
    // all six types stay as they are, 8-bit ones included, and that the call reports success.
    // Compare mask 8, which does turn 8-bit images into gray16.
    struct {
        int mask;
        ImageTypeCode result[6];  // for gray8, RGB8, RGBA8, gray16, RGB16, RGBA16
    } cases[] = {
        {1, {G8, G8, G8, G8, G8, G8}},     {2, {C8, C8, C8, C8, C8, C8}},        {3, {G8, C8, C8, G8, C8, C8}},
        {4, {A8, A8, A8, A8, A8, A8}},     {7, {G8, C8, A8, G8, C8, A8}},        {8, {G16, G16, G16, G16, G16, G16}},
        {9, {G8, G8, G8, G16, G16, G16}},  {16, {C16, C16, C16, C16, C16, C16}}, {18, {C8, C8, C8, C16, C16, C16}},
        {27, {G8, C8, C8, G16, C16, C16}}, {32, {A16, A16, A16, A16, A16, A16}}, {36, {A8, A8, A8, A16, A16, A16}},
        {24, {G8, C8, A8, G16, C16, A16}}, {56, {G8, C8, A8, G16, C16, A16}},    {63, {G8, C8, A8, G16, C16, A16}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i) {
            std::unique_ptr<CqdImage> holder = CreateImage(types[i], 2, 2, true);
            // Kept only as an address to compare. A conversion may replace the image in the
            // holder, so this pointer must not be followed after the call.
            const CqdImage* before = holder.get();
            ASSERT_TRUE(ConvertImageType(holder, c.mask));
            EXPECT_EQ(holder->GetType(), c.result[i]) << "mask " << c.mask << " type " << types[i];
            // When the type does not change, the holder must still have the very same object, not
            // an equal copy.
            if (c.result[i] == types[i]) {
                EXPECT_EQ(holder.get(), before) << "mask " << c.mask << " kept";
            }
        }
    }
}

TEST(ConvertImageType, DropsAlphaAndReportsWhatItCannotDo) {
    std::unique_ptr<CqdImage> holder = Uniform(ImageTypeRGBA8, 2, 2, {1, 2, 3, 4});
    // Mask 27 allows grey and RGB at both depths but no RGBA, so RGBA8 goes to RGB8 and the alpha
    // value 4 is dropped.
    ASSERT_TRUE(ConvertImageType(holder, 27));
    EXPECT_EQ(PixelAt(*holder, 0, 0), (Channels{1, 2, 3}));

    // A holder without an image is reported as a failure.
    std::unique_ptr<CqdImage> empty;
    EXPECT_FALSE(ConvertImageType(empty, 2));

    // Float pixels have no integer mapping: kept where the mask takes them, refused otherwise.
    std::unique_ptr<CqdImage> grey = std::make_unique<CqdImageFloat>(2, 2, true);
    // Mask 9 allows grey at both depths, and that is enough for a float image to be accepted
    // unchanged.
    EXPECT_TRUE(ConvertImageType(grey, 9));
    // Mask 2 would need real conversion to RGB8. The refusal must leave the image in the holder,
    // as the type check after it shows.
    EXPECT_FALSE(ConvertImageType(grey, 2));
    EXPECT_EQ(grey->GetType(), ImageTypeFloat);
}

}  // namespace
