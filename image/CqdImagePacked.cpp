// Packed forms of float images: the pixel buffer compressed whole, or split into two byte planes
// (integer part and hundredths) that compress far better. Fields are 32-bit little-endian.
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "image/CqdImage.h"

namespace {

using FloatImage = CqdImageT<CqdGrayT<float>>;

// Unpacked sizes beyond this are refused: a header can claim anything, and a float image of a
// gigabyte is already far beyond what the system makes.
constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;

// Written byte by byte, so the stored order does not depend on the machine's own.
bool WriteU32(std::FILE* out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, out) == 4;
}

bool ReadU32(std::FILE* in, uint32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, in) != 4) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Compresses into a buffer of zlib's worst-case size, then cuts it to the length compress2
// reports. That final resize matters because callers store packed.size() in the header and write
// exactly that many bytes.
bool Pack(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& packed) {
    uLongf packedSize = compressBound(uLong(size));
    try {
        packed.resize(packedSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (compress2(packed.data(), &packedSize, data, uLong(size), level) != Z_OK) return false;
    packed.resize(packedSize);
    return true;
}

// Reads `packedSize` bytes and inflates them into exactly `size` bytes at `out`.
bool ReadAndUnpack(std::FILE* in, uint32_t packedSize, uint8_t* out, size_t size) {
    // No stream made by Pack for `size` bytes can be longer than this bound, so a larger claim is
    // refused before memory is taken for it.
    if (packedSize > compressBound(uLong(size))) return false;
    std::vector<uint8_t> packed;
    try {
        packed.resize(packedSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (std::fread(packed.data(), 1, packedSize, in) != packedSize) return false;
    uLongf outSize = uLongf(size);
    // A stream that inflates to fewer bytes than expected also fails, as the rest of the output
    // would not have been filled from it.
    return uncompress(out, &outSize, packed.data(), packedSize) == Z_OK && outSize == size;
}

// Deflate shrinks data at most about 1032 to 1, so pixels that could not come from the packed
// bytes, or packed bytes the stream does not hold, are refused before the image is allocated: a
// header of a few bytes must not make the reader take and clear a gigabyte.
bool PackedCanHold(std::FILE* in, uint64_t packedBytes, uint64_t unpackedBytes) {
    constexpr uint64_t kMaxInflateRatio = 1032;
    if (unpackedBytes > packedBytes * kMaxInflateRatio) return false;
    const long at = std::ftell(in);
    if (at < 0 || std::fseek(in, 0, SEEK_END) != 0) return true;  // not seekable: the reads tell
    const long end = std::ftell(in);
    // The position must go back to where the packed bytes begin, since the caller reads them next.
    // If that fails, reading on would start at the wrong place.
    if (std::fseek(in, at, SEEK_SET) != 0) return false;
    return end < 0 || uint64_t(end - at) >= packedBytes;
}

// The width limit keeps width * 4, the bytes of a row, within a signed 32-bit integer. The two
// range tests come before the product, which then stays below 2^62 and cannot wrap in 64 bits.
bool ValidSize(uint32_t width, uint32_t height) {
    return width >= 1 && height >= 1 && width <= uint32_t(std::numeric_limits<int32_t>::max()) / 4 &&
           height <= uint32_t(std::numeric_limits<int32_t>::max()) && uint64_t(width) * height * 4 <= kMaxUnpackedBytes;
}

// The whole part of the magnitude modulo 256: 3.25 and -3.25 both give 3, and 300.5 gives 44. NaN
// and magnitudes of 4e9 or more fail the comparison and give 0, which keeps the integer conversion
// defined.
uint8_t IntegerPart(float v) {
    const double a = std::fabs(double(v));
    return a < 4e9 ? uint8_t(uint64_t(a) & 255) : 0;
}

// The sign is carried by this byte: 0 to 99 for values from zero up, 128 to 227 for negative ones.
// 3.25 with a = 3 gives 25, and -3.25 gives 128 + 25 = 153. Digits past the hundredths are cut
// off, not rounded. The conversion through int64_t makes larger values wrap modulo 256, in step
// with IntegerPart.
uint8_t Hundredths(float v, uint8_t a) {
    const double d = v >= 0 ? (double(v) - a) * 100 : 128 - (a + double(v)) * 100;
    return std::fabs(d) < 4e9 ? uint8_t(int64_t(d)) : 0;
}

}  // namespace

// Compresses before anything is written, so a failure there leaves the stream untouched. The
// header is width, height, unpacked size and packed size, in the order ReadPacked expects.
template <typename T>
bool CqdImageT<T>::WritePacked(std::FILE* out, int level) const requires CqdImageKind::kFloat<T> {
    if (!out) return false;
    const size_t size = size_t(int64_t(stride) * height);
    std::vector<uint8_t> packed;
    if (!Pack(pixels, size, level, packed)) return false;
    return WriteU32(out, uint32_t(width)) && WriteU32(out, uint32_t(height)) && WriteU32(out, uint32_t(size)) &&
           WriteU32(out, uint32_t(packed.size())) && std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
}

// Checks the header against itself before allocating: the unpacked size must be exactly four bytes
// per pixel, so the pixels are taken as rows without padding. A refused header or a short or
// damaged stream leaves this image as it was.
template <typename T>
bool CqdImageT<T>::ReadPacked(std::FILE* in) requires CqdImageKind::kFloat<T> {
    uint32_t w, h, unpackedSize, packedSize;
    if (!in || !ReadU32(in, w) || !ReadU32(in, h) || !ReadU32(in, unpackedSize) || !ReadU32(in, packedSize))
        return false;
    if (!ValidSize(w, h) || uint64_t(unpackedSize) != uint64_t(w) * h * 4) return false;
    if (!PackedCanHold(in, packedSize, unpackedSize)) return false;
    try {
        // Inflated into a local image first, so that this one is assigned only after the whole
        // buffer has arrived.
        FloatImage image(int(w), int(h), true, nullptr);
        if (!ReadAndUnpack(in, packedSize, image.pixels, unpackedSize)) return false;
        *this = image;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Splits each pixel into two bytes, stored as separate planes of width * height bytes without row
// padding. Both planes are packed before the header is written, because it holds both packed
// sizes. Values come back to the hundredth at best, and only for magnitudes below 256.
template <typename T>
bool CqdImageT<T>::WritePackedPlanes(std::FILE* out, int level) const requires CqdImageKind::kFloat<T> {
    if (!out) return false;
    const size_t planeSize = size_t(width) * size_t(height);
    std::vector<uint8_t> a, b, packedA, packedB;
    try {
        a.resize(planeSize);
        b.resize(planeSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const CqdGrayT<float>* row = Row(y);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            a[i] = IntegerPart(row[x].v);
            // The second byte is computed from the first, already reduced modulo 256, so a[i] has
            // to be set beforehand.
            b[i] = Hundredths(row[x].v, a[i]);
        }
    }
    if (!Pack(a.data(), planeSize, level, packedA) || !Pack(b.data(), planeSize, level, packedB)) return false;
    return WriteU32(out, uint32_t(width)) && WriteU32(out, uint32_t(height)) && WriteU32(out, uint32_t(planeSize)) &&
           WriteU32(out, uint32_t(packedA.size())) && WriteU32(out, uint32_t(packedB.size())) &&
           std::fwrite(packedA.data(), 1, packedA.size(), out) == packedA.size() &&
           std::fwrite(packedB.data(), 1, packedB.size(), out) == packedB.size();
}

// Reverses WritePackedPlanes. Each plane is held to the inflate ratio by itself as well as in the
// sum, since a large first plane could otherwise cover for a second one too small to fill its
// half. The planes must be read in the order they were written.
template <typename T>
bool CqdImageT<T>::ReadPackedPlanes(std::FILE* in) requires CqdImageKind::kFloat<T> {
    uint32_t w, h, planeSize, sizeA, sizeB;
    if (!in || !ReadU32(in, w) || !ReadU32(in, h) || !ReadU32(in, planeSize) || !ReadU32(in, sizeA) ||
        !ReadU32(in, sizeB))
        return false;
    if (!ValidSize(w, h) || uint64_t(planeSize) != uint64_t(w) * h) return false;
    if (!PackedCanHold(in, uint64_t(sizeA) + sizeB, planeSize) || uint64_t(planeSize) > uint64_t(sizeA) * 1032 ||
        uint64_t(planeSize) > uint64_t(sizeB) * 1032)
        return false;
    try {
        std::vector<uint8_t> a(planeSize), b(planeSize);
        if (!ReadAndUnpack(in, sizeA, a.data(), planeSize) || !ReadAndUnpack(in, sizeB, b.data(), planeSize))
            return false;
        FloatImage image(int(w), int(h), false, nullptr);
        for (int y = 0; y < image.height; ++y) {
            CqdGrayT<float>* row = image.Row(y);
            for (int x = 0; x < image.width; ++x) {
                const size_t i = size_t(y) * w + size_t(x);
                // The top half of the byte range marks negative values: a = 3 with b = 25 gives
                // 3.25, and a = 3 with b = 153 gives -3 - 25 / 100 = -3.25.
                row[x].v = b[i] < 128 ? float(a[i] + b[i] / 100.0) : float(-a[i] - (b[i] - 128) / 100.0);
            }
        }
        *this = image;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The member templates are defined in a source file, so other translation units can link to them
// only through these instantiations.
template bool CqdImageT<CqdGrayT<float>>::WritePacked(std::FILE*, int) const;
template bool CqdImageT<CqdGrayT<float>>::ReadPacked(std::FILE*);
template bool CqdImageT<CqdGrayT<float>>::WritePackedPlanes(std::FILE*, int) const;
template bool CqdImageT<CqdGrayT<float>>::ReadPackedPlanes(std::FILE*);
