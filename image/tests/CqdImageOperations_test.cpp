/*
 * Checks field rebuilding, the exchange of red and blue, and the packed float stream forms against
 * values worked out by hand. The field tests on grey rows build one-column images, so a whole
 * picture reads as a list of numbers. The stream tests write into a temporary stream, inspect its
 * raw bytes, then rewind and read the image back; the rewind is needed because taking the bytes
 * leaves the position at their end. Damaged or oversized streams must be refused with the target
 * image left as it was.
 */
#include "image/CqdImageOperations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

CqdImageGray8 Column(const std::vector<int>& values) {
    CqdImageGray8 image(1, int(values.size()));
    for (size_t y = 0; y < values.size(); ++y) image.At(0, int(y)) = uint8_t(values[y]);
    return image;
}

std::vector<int> ColumnValues(const CqdImageGray8& image) {
    std::vector<int> values;
    for (int y = 0; y < image.height; ++y) values.push_back(image.At(0, y).v);
    return values;
}

// A rebuilt row is the truncated average of the kept rows beside it, as (30 + 51) / 2 = 40, and an
// edge row with one kept neighbour copies it. Five rows are left alone. The four-tap results fit
// weights of 7/16 near and 1/16 far: (7 * (20 + 40) + 0 + 100) / 16 = 32.5, cut to 32.
TEST(DeInterlaceFields, RebuildsTheOtherField) {
    struct {
        const char* name;
        bool keepEven, averagingOnly;
        std::vector<int> in, out;
    } cases[] = {
        {"five rows untouched", true, true, {1, 99, 3, 99, 5}, {1, 99, 3, 99, 5}},
        {"six rows keep even", true, true, {0, 99, 100, 99, 50, 99}, {0, 50, 100, 75, 50, 50}},
        {"six rows keep odd", false, true, {99, 10, 99, 30, 99, 51}, {10, 10, 20, 30, 40, 51}},
        {"seven rows keep even", true, true, {0, 99, 20, 99, 40, 99, 61}, {0, 10, 20, 30, 40, 50, 61}},
        {"seven rows keep odd", false, true, {99, 10, 99, 30, 99, 50, 99}, {10, 10, 20, 30, 40, 50, 50}},
        // Rows 3 and 5 use the four-tap filter over the kept rows one and three away.
        {"four taps", true, false, {0, 99, 20, 99, 40, 99, 100, 99, 80, 99}, {0, 10, 20, 32, 40, 67, 100, 90, 80, 80}},
    };
    for (const auto& c : cases) {
        CqdImageGray8 image = Column(c.in);
        DeInterlaceFields(image, c.keepEven, c.averagingOnly);
        EXPECT_EQ(ColumnValues(image), c.out) << c.name;
    }
}

// Red in rows 0 and 2 is 60000 and 58000, whose sum of 118000 does not fit in 16 bits, so the
// average of 59000 needs a wider intermediate. Row 5 has no kept row below it and copies row 4.
TEST(DeInterlaceFields, WorksPerChannelOnSixteenBitColour) {
    CqdImageRGBA16 image(2, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 2; ++x) image.At(x, y) = CqdRGBA16(uint16_t(60000 - y * 1000), 7, uint16_t(y), 65535);
    DeInterlaceFields(image, true, true);
    EXPECT_EQ(image.At(1, 1), CqdRGBA16(59000, 7, 1, 65535));
    EXPECT_EQ(image.At(0, 5), image.At(0, 4));
}

TEST(SwapRedBlue, ExchangesRedAndBlueOnlyOnColourImages) {
    CqdImageRGB8 rgb(3, 2);
    rgb.At(2, 1) = CqdColor(1, 2, 3);
    ASSERT_TRUE(SwapRedBlue(rgb));
    EXPECT_EQ(rgb.At(2, 1), CqdColor(3, 2, 1));
    ASSERT_TRUE(SwapRedBlue(rgb));
    EXPECT_EQ(rgb.At(2, 1), CqdColor(1, 2, 3));

    CqdImageRGBA16 rgba(2, 2);
    rgba.At(0, 0) = CqdRGBA16(100, 200, 300, 400);
    ASSERT_TRUE(SwapRedBlue(rgba));
    EXPECT_EQ(rgba.At(0, 0), CqdRGBA16(300, 200, 100, 400));

    CqdImageGray16 grey(2, 2);
    grey.At(1, 1) = 77;
    // Grey has nothing to exchange and still counts as success with its pixels unchanged, while
    // the float image below is refused.
    EXPECT_TRUE(SwapRedBlue(grey));
    EXPECT_EQ(grey.At(1, 1).v, 77);

    CqdImageFloat f(2, 2, true);
    EXPECT_FALSE(SwapRedBlue(f));
}

// A temporary stdio stream for the packed forms.
struct TempStream {
    std::FILE* f = std::tmpfile();
    ~TempStream() { std::fclose(f); }
    // Takes the current position as the length, so call it right after writing, before any rewind.
    // Trimming to the count fread returns keeps unread bytes out of the result.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> b(size_t(std::ftell(f)));
        std::rewind(f);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        return b;
    }
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian, lowest byte first. Each byte is widened before its shift because a plain
    // uint8_t would promote to signed int, which a shift by 24 can overflow.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(PackedFloatImage, RawFormRoundTripsExactly) {
    CqdImageFloat image(3, 2);
    const float values[6] = {-3.25f, 2.5f, 1e-7f, 12345.678f, -0.0f, 255.99f};
    for (int i = 0; i < 6; ++i) image.At(i % 3, i / 3) = values[i];
    TempStream s;
    ASSERT_TRUE(image.WritePacked(s.f, 6));
    const std::vector<uint8_t> bytes = s.Bytes();
    EXPECT_EQ(U32(bytes, 0), 3u);
    EXPECT_EQ(U32(bytes, 4), 2u);
    // The third header word is the unpacked size, 3 x 2 pixels of 4 bytes; the fourth is the
    // packed size, which follows the 16-byte header.
    EXPECT_EQ(U32(bytes, 8), 24u);
    EXPECT_EQ(U32(bytes, 12) + 16, bytes.size());

    std::rewind(s.f);
    CqdImageFloat back;
    ASSERT_TRUE(back.ReadPacked(s.f));
    ASSERT_EQ(back.width, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.At(i % 3, i / 3).v, values[i]);
}

TEST(PackedFloatImage, TwoPlaneFormKeepsHundredths) {
    CqdImageFloat image(2, 1);
    image.At(0, 0) = -3.25f;
    image.At(1, 0) = 2.5f;
    TempStream s;
    ASSERT_TRUE(image.WritePackedPlanes(s.f, 9));
    const std::vector<uint8_t> bytes = s.Bytes();
    ASSERT_EQ(U32(bytes, 8), 2u);
    const uint32_t sizeA = U32(bytes, 12), sizeB = U32(bytes, 16);
    uint8_t a[2], b[2];
    uLongf n = 2;
    ASSERT_EQ(uncompress(a, &n, bytes.data() + 20, sizeA), Z_OK);
    // uncompress takes the buffer's capacity in n and overwrites it with the length produced, so
    // it is set again for the second plane.
    n = 2;
    ASSERT_EQ(uncompress(b, &n, bytes.data() + 20 + sizeA, sizeB), Z_OK);
    EXPECT_EQ(a[0], 3);
    // The second plane holds the hundredths with the sign in its top bit: -3.25 gives 3 and 128 +
    // 25 = 153, while 2.5 gives 2 and 50.
    EXPECT_EQ(b[0], 153);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(b[1], 50);

    std::rewind(s.f);
    CqdImageFloat back;
    ASSERT_TRUE(back.ReadPackedPlanes(s.f));
    EXPECT_FLOAT_EQ(back.At(0, 0).v, -3.25f);
    EXPECT_FLOAT_EQ(back.At(1, 0).v, 2.5f);
}

TEST(PackedFloatImage, DamagedStreamsFailAndLeaveTheImage) {
    CqdImageFloat image(4, 4);
    image.Fill(1.5f);
    TempStream s;
    ASSERT_TRUE(image.WritePacked(s.f, 6));
    const std::vector<uint8_t> good = s.Bytes();

    auto readFrom = [](std::vector<uint8_t> bytes) {
        TempStream t;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), t.f);
        std::rewind(t.f);
        CqdImageFloat target(1, 1);
        target.Fill(7.f);
        const bool ok = target.ReadPacked(t.f);
        EXPECT_EQ(target.width, 1);
        EXPECT_EQ(target.At(0, 0).v, 7.f);
        return ok;
    };
    // Each proper prefix is tried, from the empty stream to one lacking just its last byte, so
    // every header field and the pixel data get cut somewhere.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(readFrom(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)))) << "cut at " << cut;
    std::vector<uint8_t> huge = good;
    huge[4] = huge[5] = huge[6] = 0xFF;  // height beyond any budget
    EXPECT_FALSE(readFrom(huge));
    std::vector<uint8_t> wrongSize = good;
    wrongSize[8] += 4;  // unpacked size that does not match width x height
    EXPECT_FALSE(readFrom(wrongSize));
    std::vector<uint8_t> corrupt = good;
    // A zlib stream ends in a four-byte checksum; this flips bits inside it, so the failure has to
    // come from verifying the unpacked data.
    corrupt[good.size() - 3] ^= 0x55;
    EXPECT_FALSE(readFrom(corrupt));
}

// A header of a few bytes claiming the largest allowed image must be refused from what the
// stream holds, not after a gigabyte has been taken and cleared for its pixels.
TEST(PackedFloatImage, AFewBytesCannotClaimAGigabyte) {
    // Width and height are 0x4000 = 16384, and the unpacked size 0x40000000 equals 16384 x 16384 x
    // 4, so the header is consistent in itself. Only four packed bytes back it.
    const uint8_t raw[] = {0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0x40, 4, 0, 0, 0, 0x78, 0x9C, 3, 0};
    const uint8_t planes[] = {0, 0x40, 0, 0, 0, 0x40, 0, 0, 0,    0,    0,    0x10,
                              2, 0,    0, 0, 2, 0,    0, 0, 0x78, 0x9C, 0x78, 0x9C};
    // ru_maxrss is a high-water mark that never falls, so memory taken and released again inside
    // the loop still shows in the difference.
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    for (bool twoPlanes : {false, true}) {
        TempStream t;
        if (twoPlanes)
            std::fwrite(planes, 1, sizeof planes, t.f);
        else
            std::fwrite(raw, 1, sizeof raw, t.f);
        std::rewind(t.f);
        CqdImageFloat target(1, 1);
        EXPECT_FALSE(twoPlanes ? target.ReadPackedPlanes(t.f) : target.ReadPacked(t.f));
        EXPECT_EQ(target.width, 1);
    }
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "peak memory grew by kilobytes";
}

}  // namespace
