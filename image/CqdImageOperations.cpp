/*
 * Works in place on the image's rows, seen as flat runs of 8- or 16-bit channel values, the width
 * being picked from the image type. The field rebuild reads kept rows alone as sources, so the
 * order in which the rebuilt rows are written does not change the result. The channel swap is
 * dispatched by type to a template that steps by the pixel's channel count and leaves alpha as it
 * is.
 */
#include "image/CqdImageOperations.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Rows are walked as plain arrays of channel values, since every rule works per channel.
template <typename V>
void DeInterlace(CqdImage& image, int valuesPerRow, bool keepEven, bool averagingOnly) {
    const int h = image.height;
    auto row = [&](int y) { return reinterpret_cast<V*>(image.rows[y]); };
    auto copyRow = [&](int to, int from) { std::memcpy(row(to), row(from), sizeof(V) * size_t(valuesPerRow)); };
    auto average = [&](int to, int a, int b) {
        V* out = row(to);
        const V *pa = row(a), *pb = row(b);
        for (int i = 0; i < valuesPerRow; ++i) out[i] = V((uint32_t(pa[i]) + pb[i]) >> 1);
    };

    // Rebuilt rows are the odd ones when the even are kept, and the reverse otherwise. Row 0 has
    // no neighbour above, so when it is rebuilt it can only copy row 1.
    int start = 1;
    if (!keepEven) {
        copyRow(0, 1);
        start = 2;
    }
    int end = h;
    const bool lastRebuilt = (h % 2 == 1 && !keepEven) || (h % 2 == 0 && keepEven);
    if (lastRebuilt) {
        copyRow(h - 1, h - 2);
        end = h - 1;
    }
    // The outermost remaining rows lack a neighbour three rows away and are averaged even in
    // filter mode. With 8 rows and even kept, row 7 is copied, rows 1 and 5 are averaged and row 3
    // alone reaches the loop.
    average(start, start - 1, start + 1);
    average(end - 2, end - 1, end - 3);
    // The parity of the rebuilt field keeps r - 3 and r + 3 inside the image.
    for (int r = start + 2; r < end - 2; r += 2) {
        if (averagingOnly) {
            average(r, r - 1, r + 1);
            continue;
        }
        V* out = row(r);
        const V *n1 = row(r - 1), *p1 = row(r + 1), *n3 = row(r - 3), *p3 = row(r + 3);
        // The weights 22, 22, 3 and 3 add up to 50, so a flat area keeps its value.
        for (int i = 0; i < valuesPerRow; ++i)
            out[i] = V((22 * (uint32_t(n1[i]) + p1[i]) + 3 * (uint32_t(n3[i]) + p3[i])) / 50);
    }
}

template <typename V, int kChannels>
void SwapChannels(CqdImage& image) {
    for (int y = 0; y < image.height; ++y) {
        V* p = reinterpret_cast<V*>(image.rows[y]);
        for (int x = 0; x < image.width; ++x, p += kChannels) std::swap(p[0], p[2]);
    }
}

}  // namespace

void DeInterlaceFields(CqdImage& image, bool keepEven, bool averagingOnly) {
    // With 2 rows and even kept, the averaging would already read row 2, past the end.
    if (image.height < 6 || image.GetType() == ImageTypeFloat) return;
    const int values = image.width * image.GetChannelCount();
    if (image.GetBitsPerChannel() == 8)
        DeInterlace<uint8_t>(image, values, keepEven, averagingOnly);
    else
        DeInterlace<uint16_t>(image, values, keepEven, averagingOnly);
}

bool SwapRedBlue(CqdImage& image) {
    switch (image.GetType()) {
        case ImageTypeFloat:
            return false;
        case ImageTypeGray8:
        case ImageTypeGray16:
            return true;
        case ImageTypeRGB8:
            SwapChannels<uint8_t, 3>(image);
            return true;
        case ImageTypeRGBA8:
            SwapChannels<uint8_t, 4>(image);
            return true;
        case ImageTypeRGB16:
            SwapChannels<uint16_t, 3>(image);
            return true;
        case ImageTypeRGBA16:
            SwapChannels<uint16_t, 4>(image);
            return true;
    }
    return false;
}
