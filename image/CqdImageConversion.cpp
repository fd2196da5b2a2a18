/*
 * Converts images between integer pixel types and picks the type an image should take for a type
 * mask. ConvertImageType asks ConvertedImageType for the target, then builds a new image whose
 * converting constructor fills itself through ConvertImagePixels. That copies the bytes when the
 * types match; otherwise it selects ConvertRows for the type pair at run time, which runs
 * ConvertPixel on each pixel. The target's buffer and row table must exist before any pixel is
 * converted.
 */
#include "image/CqdImageConversion.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Luma weights of the 15-bit grey conversions; they sum to 32769, so white stays white.
constexpr uint32_t kWeightR = 9798, kWeightG = 19235, kWeightB = 3736, kRound = 16384;

// Grey from 8-bit colour through three tables: three look-ups, two additions and a shift.
struct LumaTables8 {
    uint32_t r[256], g[256], b[256];
    constexpr LumaTables8() : r{}, g{}, b{} {
        for (uint32_t i = 0; i < 256; ++i) {
            r[i] = kWeightR * i;
            g[i] = kWeightG * i;
            // The rounding term sits in the blue table alone, so a sum of three entries carries it
            // once. Pure red 255 gives 9798 * 255 + 16384 = 2514874, and the shift by 15 leaves
            // 76.
            b[i] = kRound + kWeightB * i;
        }
    }
};
constexpr LumaTables8 kLuma8;

inline uint8_t Y8(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((kLuma8.r[r] + kLuma8.g[g] + kLuma8.b[b]) >> 15); }

// Grey from 16-bit colour. The weighted sum of white reaches 2^31 + 49151, beyond a signed 32-bit
// value, so it is formed unsigned and the result limited to 65535.
inline uint16_t Y16(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t y = (kWeightR * r + kWeightG * g + kWeightB * b + kRound) >> 15;
    // White gives (32769 * 65535 + 16384) >> 15 = 65537, which the cast would wrap to 1 without
    // the limit.
    return uint16_t(std::min<uint32_t>(y, 65535));
}

// Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255 becomes 65535,
// and Narrow gets the original byte back.
inline uint16_t Widen(uint8_t v) { return uint16_t(v * 257); }
inline uint8_t Narrow(uint16_t v) { return uint8_t(v >> 8); }

// Reading side: a source pixel as grey or as colour channels at its own depth.
template <typename S>
struct Source;

// Only the grey specialisations offer Grey(); ConvertPixel reads r, g and b of colour pixels
// directly, so it has to test kGrey first.
template <>
struct Source<CqdGrayT<unsigned char>> {
    static constexpr bool kGrey = true, kAlpha = false, kWide = false;
    static uint8_t Grey(const CqdGrayT<unsigned char>& p) { return p.v; }
};
template <>
struct Source<CqdGrayT<unsigned short>> {
    static constexpr bool kGrey = true, kAlpha = false, kWide = true;
    static uint16_t Grey(const CqdGrayT<unsigned short>& p) { return p.v; }
};
template <>
struct Source<CqdColor> {
    static constexpr bool kGrey = false, kAlpha = false, kWide = false;
};
template <>
struct Source<CqdRGBA> {
    static constexpr bool kGrey = false, kAlpha = true, kWide = false;
};
template <>
struct Source<CqdColor16> {
    static constexpr bool kGrey = false, kAlpha = false, kWide = true;
};
template <>
struct Source<CqdRGBA16> {
    static constexpr bool kGrey = false, kAlpha = true, kWide = true;
};

// Channel value of a source brought to 8 or 16 bits.
template <bool kSourceWide>
inline uint8_t To8(uint32_t v) {
    if constexpr (kSourceWide)
        return Narrow(uint16_t(v));
    else
        return uint8_t(v);
}
template <bool kSourceWide>
inline uint16_t To16(uint32_t v) {
    if constexpr (kSourceWide)
        return uint16_t(v);
    else
        return Widen(uint8_t(v));
}

template <typename S, typename D>
inline void ConvertPixel(const S& s, D& d) {
    using In = Source<S>;
    constexpr bool kSourceWide = In::kWide;
    if constexpr (std::is_same_v<D, CqdGrayT<unsigned char>>) {
        if constexpr (In::kGrey)
            d.v = To8<kSourceWide>(In::Grey(s));
        else if constexpr (kSourceWide)
            d.v = Narrow(Y16(s.r, s.g, s.b));
        else
            d.v = Y8(s.r, s.g, s.b);
    } else if constexpr (std::is_same_v<D, CqdGrayT<unsigned short>>) {
        // 8-bit colour is widened before it is weighed, which keeps the fraction Y8 drops: red 255
        // gives 19596 here, while widening Y8's 76 would give 19532.
        if constexpr (In::kGrey)
            d.v = To16<kSourceWide>(In::Grey(s));
        else
            d.v = Y16(To16<kSourceWide>(s.r), To16<kSourceWide>(s.g), To16<kSourceWide>(s.b));
    } else {
        constexpr bool kTargetWide = sizeof(d.r) == 2;
        auto depth = [](uint32_t v) {
            if constexpr (kTargetWide)
                return To16<kSourceWide>(v);
            else
                return To8<kSourceWide>(v);
        };
        if constexpr (In::kGrey) {
            d.r = d.g = d.b = depth(In::Grey(s));
        } else {
            d.r = depth(s.r);
            d.g = depth(s.g);
            d.b = depth(s.b);
        }
        // Compiled only for targets with an alpha member. A source without alpha yields 0, not the
        // full value, so code that reads alpha as opacity sees such pixels as transparent.
        if constexpr (requires { d.a; }) {
            if constexpr (In::kAlpha)
                d.a = depth(s.a);
            else
                d.a = 0;
        }
    }
}

template <typename S, typename D>
void ConvertRows(const CqdImage& source, CqdImage& target) {
    const int w = target.width;
    // Both sides are reached through their row tables, so strides may differ and the target's row
    // padding is left untouched. The source needs a row table and at least the target's size;
    // neither is checked here.
    for (int y = 0; y < target.height; ++y) {
        const S* in = reinterpret_cast<const S*>(source.rows[y]);
        D* out = reinterpret_cast<D*>(target.rows[y]);
        for (int x = 0; x < w; ++x) ConvertPixel(in[x], out[x]);
    }
}

}  // namespace

void ConvertImagePixels(const CqdImage& source, CqdImage& target) {
    if (target.IsEmpty()) return;
    if (source.GetType() == target.GetType()) {
        // A single block copy is right only if both buffers share stride and row order; a source
        // owning its pixels and row table has the bottom-up layout. The byte count is formed in 64
        // bits to keep large images from overflowing int.
        if (source.stride == target.stride && source.ownsPixels && source.ownsRowTable) {
            std::memcpy(target.pixels, source.pixels, size_t(int64_t(target.stride) * target.height));
            return;
        }
        // Caller-owned float pixels: their own stride, rows in memory order.
        const size_t rowBytes =
            size_t(target.width) * size_t(target.GetChannelCount() * target.GetBitsPerChannel() / 8);
        for (int y = 0; y < target.height; ++y) {
            const uint8_t* from = source.rows ? source.rows[y] : source.pixels + int64_t(y) * source.stride;
            std::memcpy(target.rows[y], from, rowBytes);
        }
        return;
    }
    if (source.GetType() == ImageTypeFloat || target.GetType() == ImageTypeFloat) return;
    VisitPixelType(source.GetType(), [&](auto sourceTag) {
        VisitPixelType(target.GetType(), [&](auto targetTag) {
            using S = typename decltype(sourceTag)::type;
            using D = typename decltype(targetTag)::type;
            // The nested visits instantiate this body for float as well, and Source has no float
            // specialisation, so those pairs must be discarded at compile time.
            if constexpr (!std::is_same_v<S, CqdGrayT<float>> && !std::is_same_v<D, CqdGrayT<float>>)
                ConvertRows<S, D>(source, target);
        });
    });
}

ImageTypeCode ConvertedImageType(ImageTypeCode type, int typeMask) {
    int channels = 1, bits = 32;
    switch (type) {
        case ImageTypeFloat:
            break;
        case ImageTypeGray8:
            bits = 8;
            break;
        case ImageTypeRGB8:
            channels = 3, bits = 8;
            break;
        case ImageTypeRGBA8:
            channels = 4, bits = 8;
            break;
        case ImageTypeGray16:
            bits = 16;
            break;
        case ImageTypeRGB16:
            channels = 3, bits = 16;
            break;
        case ImageTypeRGBA16:
            channels = 4, bits = 16;
            break;
    }
    const bool eight = bits == 8;
    switch (typeMask) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            return ImageTypeCode(typeMask);
        // Mask 3 accepts gray8 and RGB8, so gray16 narrows to gray8 and a 4-channel image becomes
        // RGB8, losing its alpha.
        case 3:
            if (type == ImageTypeGray8 || type == ImageTypeRGB8) return type;
            return channels < 3 ? ImageTypeGray8 : ImageTypeRGB8;
        case 7:
            if (type == ImageTypeGray8 || type == ImageTypeRGB8 || type == ImageTypeRGBA8) return type;
            return channels == 1 ? ImageTypeGray8 : channels == 3 ? ImageTypeRGB8 : ImageTypeRGBA8;
        // Masks 9, 18, 27 and 36 hold both depths of a layout, so the depth is kept and only the
        // channels change: under 9, RGB8 becomes gray8 and RGBA16 becomes gray16.
        case 9:
            if (channels == 1) return type;
            return eight ? ImageTypeGray8 : ImageTypeGray16;
        case 18:
            if (channels == 3) return type;
            return eight ? ImageTypeRGB8 : ImageTypeRGB16;
        case 27:
            if (channels < 4) return type;
            return eight ? ImageTypeRGB8 : ImageTypeRGB16;
        case 36:
            if (channels == 4) return type;
            return eight ? ImageTypeRGBA8 : ImageTypeRGBA16;
        default:
            return type;
    }
}

bool ConvertImageType(std::unique_ptr<CqdImage>& holder, int typeMask) {
    if (!holder) return false;
    const ImageTypeCode from = holder->GetType();
    const ImageTypeCode to = ConvertedImageType(from, typeMask);
    if (to == from) return true;
    // Float pixels have no integer mapping; such an image cannot be brought into an integer mask.
    if (from == ImageTypeFloat) return false;
    try {
        // The new image is complete before the assignment releases the old one, which is still
        // being read; a throw therefore leaves the holder as it was. The explicit return type
        // gives each visited type the same result type.
        holder = VisitPixelType(to, [&](auto tag) -> std::unique_ptr<CqdImage> {
            using D = typename decltype(tag)::type;
            return std::make_unique<CqdImageT<D>>(*holder, nullptr);
        });
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
