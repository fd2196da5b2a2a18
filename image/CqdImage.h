// In-memory images of the seven pixel types (float grey, gray8, RGB8, RGBA8, gray16, RGB16,
// RGBA16). Channels lie blue first, rows lie in the buffer bottom row first (a valid bottom-up
// device-independent bitmap) and are reached through the row table, where rows[0] is the top row.
// Pixel buffers come from a memory pool when one is given, else from the heap; a failed
// allocation throws std::bad_alloc from the constructors, while Crop, Resample and Clone answer
// null instead. Images are cacheable (their memory size is what the cache accounts) and clonable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>

#include "core/CqdCachedObject.h"
#include "core/CqdColor.h"
#include "core/CqdMemoryPool.h"
#include "image/CqdClonable.h"

// Codes are single bits so that callers can OR them into a type mask; float has no bit.
enum ImageTypeCode : int {
    ImageTypeFloat = 0,
    ImageTypeGray8 = 1,
    ImageTypeRGB8 = 2,
    ImageTypeRGBA8 = 4,
    ImageTypeGray16 = 8,
    ImageTypeRGB16 = 16,
    ImageTypeRGBA16 = 32,
};

// Per-pixel-type facts: type code, channel layout and the bit count of the bitmap header
// (0 for the types kept without one).
template <typename T>
struct CqdPixelTraits;

template <>
struct CqdPixelTraits<CqdGrayT<float>> {
    using Channel = float;
    static constexpr ImageTypeCode kType = ImageTypeFloat;
    static constexpr int kChannels = 1, kHeaderBits = 0;
};
template <>
struct CqdPixelTraits<CqdGrayT<unsigned char>> {
    using Channel = uint8_t;
    static constexpr ImageTypeCode kType = ImageTypeGray8;
    static constexpr int kChannels = 1, kHeaderBits = 8;
};
template <>
struct CqdPixelTraits<CqdColor> {
    using Channel = uint8_t;
    static constexpr ImageTypeCode kType = ImageTypeRGB8;
    static constexpr int kChannels = 3, kHeaderBits = 24;
};
template <>
struct CqdPixelTraits<CqdRGBA> {
    using Channel = uint8_t;
    static constexpr ImageTypeCode kType = ImageTypeRGBA8;
    static constexpr int kChannels = 4, kHeaderBits = 32;
};
template <>
struct CqdPixelTraits<CqdGrayT<unsigned short>> {
    using Channel = uint16_t;
    static constexpr ImageTypeCode kType = ImageTypeGray16;
    static constexpr int kChannels = 1, kHeaderBits = 0;
};
template <>
struct CqdPixelTraits<CqdColor16> {
    using Channel = uint16_t;
    static constexpr ImageTypeCode kType = ImageTypeRGB16;
    static constexpr int kChannels = 3, kHeaderBits = 0;
};
template <>
struct CqdPixelTraits<CqdRGBA16> {
    using Channel = uint16_t;
    static constexpr ImageTypeCode kType = ImageTypeRGBA16;
    static constexpr int kChannels = 4, kHeaderBits = 0;
};

// Bytes per row for a pixel type: rows of 1- and 3-channel integer types are padded to a multiple
// of four bytes, as bitmap rows are; float and 4-channel rows need no padding. 64-bit so that
// callers can check it before allocating.
constexpr int64_t ImageStride(ImageTypeCode type, int64_t width) {
    switch (type) {
        case ImageTypeFloat:
            return 4 * width;
        case ImageTypeGray8:
            return (width + 3) & ~int64_t{3};
        case ImageTypeRGB8:
            return (3 * width + 3) & ~int64_t{3};
        case ImageTypeRGBA8:
            return 4 * width;
        case ImageTypeGray16:
            return (2 * width + 3) & ~int64_t{3};
        case ImageTypeRGB16:
            return (6 * width + 3) & ~int64_t{3};
        case ImageTypeRGBA16:
            return 8 * width;
    }
    return 0;
}

// The bitmap header that gray8, RGB8 and RGBA8 images carry: the 40-byte layout of a
// device-independent bitmap header, followed in the same heap block by `clrUsed` colour
// table entries (the 256-step grey ramp for 8 bits).
struct CqdBitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(CqdBitmapInfoHeader) == 40);

struct CqdRGBQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};

// Named apart from the toolkit's CqdBitmapInfo (a bitmap resource description): both live in
// one program.
struct CqdPackedBitmapInfo {
    CqdBitmapInfoHeader header;

    CqdRGBQuad* Colors() { return reinterpret_cast<CqdRGBQuad*>(this + 1); }
    const CqdRGBQuad* Colors() const { return reinterpret_cast<const CqdRGBQuad*>(this + 1); }
    // Header plus colour table, in bytes.
    size_t ByteSize() const { return sizeof(CqdBitmapInfoHeader) + 4 * size_t{header.clrUsed}; }

    // A header for a w x h bitmap of `bitCount` bits; throws std::bad_alloc.
    static CqdPackedBitmapInfo* Create(int32_t width, int32_t height, int bitCount);
    static CqdPackedBitmapInfo* Copy(const CqdPackedBitmapInfo& other);
    static void Destroy(CqdPackedBitmapInfo* info);
};

class CqdImage : public CqdCachedObject, public CqdClonable {
public:
    ~CqdImage() override;
    CqdImage(const CqdImage&) = delete;
    CqdImage& operator=(const CqdImage&) = delete;

    // Bytes the cache accounts: the pixel rows plus the bitmap header and colour table, or plus
    // 20 for the types without a header.
    int64_t GetMemorySize() const override;

    virtual ImageTypeCode GetType() const = 0;
    virtual int GetChannelCount() const = 0;
    virtual int GetBitsPerChannel() const = 0;
    virtual int GetStride() const = 0;
    // Gives an image without one (float images over caller-owned pixels) a row table in memory
    // order; it is freed by ReleaseRowTable or, at the latest, with the image.
    virtual void BuildRowTable(CqdMemoryPool* pool) = 0;
    virtual void ReleaseRowTable() = 0;
    // A copy of the rectangle, or an empty image when it is not wholly inside; null when the
    // memory cannot be had.
    virtual std::unique_ptr<CqdImage> Crop(int x, int y, int w, int h, CqdMemoryPool* pool) const = 0;
    // Bilinear resampling with sample positions from the top-left corner; null when the memory
    // cannot be had.
    virtual std::unique_ptr<CqdImage> Resample(int w, int h, CqdMemoryPool* pool) const = 0;
    virtual uint8_t* GetPixels() const = 0;
    // Images here never live in a window-system bitmap or an offscreen graphics world, so both
    // answer null; callers draw or import from the pixels instead.
    virtual void* GetBitmap() const = 0;
    virtual void* MakeGWorld() = 0;

    // Clone() as an image; null when the memory cannot be had.
    std::unique_ptr<CqdImage> CloneImage() const;
    bool IsEmpty() const { return width == 0 || height == 0; }

    // Public data, read directly by the code that walks pixels.
    CqdPackedBitmapInfo* bitmapInfo = nullptr;  // owned; gray8, RGB8 and RGBA8 only
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    uint8_t** rows = nullptr;  // rows[y] is the first byte of row y, row 0 the top row
    int32_t stride = 0;
    bool ownsPixels = true;         // false for caller-owned pixels
    bool ownsRowTable = true;       // false for a table made by BuildRowTable
    CqdMemoryPool* pool = nullptr;  // not owned

protected:
    CqdImage() = default;
    // Frees the row table and pixel buffer and clears the fields (used by the destructor and by
    // reallocation).
    void FreeStorage();
};

// The pixel types some members of CqdImageT are limited to. They live outside the class because
// clang 14 matches no out-of-line definition whose requires-clause names a class member.
namespace CqdImageKind {
template <typename T>
inline constexpr bool kFloat = std::is_same_v<T, CqdGrayT<float>>;
template <typename T>
inline constexpr bool kGray8 = std::is_same_v<T, CqdGrayT<unsigned char>>;
}  // namespace CqdImageKind

template <typename T>
class CqdImageT : public CqdImage {
    static constexpr bool kGray8 = CqdImageKind::kGray8<T>;

public:
    using Pixel = T;
    using Traits = CqdPixelTraits<T>;

    // A w x h image (both 0 when either is below 1); cleared to 0 when `clear` is set.
    CqdImageT(int w, int h, bool clear = false, CqdMemoryPool* pool = nullptr);
    // An image of the source's size whose pixels are converted from the source's type; the
    // source must be one of the six integer types.
    CqdImageT(const CqdImage& source, CqdMemoryPool* pool);
    CqdImageT(const CqdImageT& source, CqdMemoryPool* pool = nullptr);

    // Float images only: an empty image; the crop constructor behind Crop; a view of pixels owned
    // by the caller (rows in memory order once BuildRowTable has been called); assignment.
    CqdImageT() requires CqdImageKind::kFloat<T>;
    CqdImageT(const CqdImageT& source, int x, int y, int w, int h,
              CqdMemoryPool* pool) requires CqdImageKind::kFloat<T>;
    CqdImageT(int w, int h, int rowStride, void* callerPixels) requires CqdImageKind::kFloat<T>;
    CqdImageT& operator=(const CqdImageT& other) requires CqdImageKind::kFloat<T>;

    // Float: every pixel of the rows; gray8: every byte of the buffer rows, padding included.
    void Fill(T value) requires(CqdImageKind::kFloat<T> || CqdImageKind::kGray8<T>);

    // Packed form of float images (zlib at `level`): raw pixel buffer, or two byte planes with
    // integer part and hundredths. False on a short read or write or a zlib error.
    bool WritePacked(std::FILE* out, int level) const requires CqdImageKind::kFloat<T>;
    bool ReadPacked(std::FILE* in) requires CqdImageKind::kFloat<T>;
    bool WritePackedPlanes(std::FILE* out, int level) const requires CqdImageKind::kFloat<T>;
    bool ReadPackedPlanes(std::FILE* in) requires CqdImageKind::kFloat<T>;

    T* Row(int y) const { return reinterpret_cast<T*>(rows[y]); }
    T& At(int x, int y) const { return Row(y)[x]; }
    // The pixel at a real position: mode 0 nearest, 1 bilinear, black outside the image or for
    // another mode; integer types only (image/CqdImageSample.h). Always inlined: the warpers call
    // it once per rendered sample, and the images' explicit instantiations would keep it out of line.
    [[gnu::always_inline]] inline T Sample(double x, double y, int mode) const requires(!CqdImageKind::kFloat<T>);

    std::unique_ptr<CqdClonable> Clone() const override;
    ImageTypeCode GetType() const override { return Traits::kType; }
    int GetChannelCount() const override { return Traits::kChannels; }
    int GetBitsPerChannel() const override { return int(sizeof(typename Traits::Channel) * 8); }
    int GetStride() const override { return stride; }
    void BuildRowTable(CqdMemoryPool* pool) override;
    void ReleaseRowTable() override;
    std::unique_ptr<CqdImage> Crop(int x, int y, int w, int h, CqdMemoryPool* pool) const override;
    std::unique_ptr<CqdImage> Resample(int w, int h, CqdMemoryPool* pool) const override;
    uint8_t* GetPixels() const override { return pixels; }
    void* GetBitmap() const override { return nullptr; }
    void* MakeGWorld() override { return nullptr; }

private:
    // Construction steps shared by every constructor: validate the size, take the header, the
    // pixel buffer and the bottom-up row table; throws std::bad_alloc, releasing what it took.
    void Allocate(int w, int h, CqdMemoryPool* fromPool);
};

using CqdImageGrayF = CqdImageT<CqdGrayT<float>>;
using CqdImageGray8 = CqdImageT<CqdGrayT<unsigned char>>;
using CqdImageRGB8 = CqdImageT<CqdColor>;
using CqdImageRGBA8 = CqdImageT<CqdRGBA>;
using CqdImageGray16 = CqdImageT<CqdGrayT<unsigned short>>;
using CqdImageRGB16 = CqdImageT<CqdColor16>;
using CqdImageRGBA16 = CqdImageT<CqdRGBA16>;

extern template class CqdImageT<CqdGrayT<float>>;
extern template class CqdImageT<CqdGrayT<unsigned char>>;
extern template class CqdImageT<CqdColor>;
extern template class CqdImageT<CqdRGBA>;
extern template class CqdImageT<CqdGrayT<unsigned short>>;
extern template class CqdImageT<CqdColor16>;
extern template class CqdImageT<CqdRGBA16>;

// A float image with a class identity of its own; its clone is a plain float image.
class CqdImageFloat : public CqdImageT<CqdGrayT<float>> {
public:
    using CqdImageT<CqdGrayT<float>>::CqdImageT;
    CqdImageFloat() = default;
    CqdImageFloat(const CqdImageFloat& source, CqdMemoryPool* pool = nullptr)
        : CqdImageT<CqdGrayT<float>>(source, pool) {}
};

// Calls f(std::type_identity<T>{}) with the pixel type of `type`.
template <typename F>
decltype(auto) VisitPixelType(ImageTypeCode type, F&& f) {
    switch (type) {
        case ImageTypeGray8:
            return f(std::type_identity<CqdGrayT<unsigned char>>{});
        case ImageTypeRGB8:
            return f(std::type_identity<CqdColor>{});
        case ImageTypeRGBA8:
            return f(std::type_identity<CqdRGBA>{});
        case ImageTypeGray16:
            return f(std::type_identity<CqdGrayT<unsigned short>>{});
        case ImageTypeRGB16:
            return f(std::type_identity<CqdColor16>{});
        case ImageTypeRGBA16:
            return f(std::type_identity<CqdRGBA16>{});
        case ImageTypeFloat:
            break;
    }
    return f(std::type_identity<CqdGrayT<float>>{});
}

// The rows of an image still being made, for a reader that goes from the top down: rowsReady(n)
// returns true once rows 0 to n - 1 hold their final pixels, false when they never will (the
// making has stopped). A reader given none takes the image as complete.
using CqdRowsReady = std::function<bool(int rows)>;

// A new image of the given type and size; throws std::bad_alloc.
std::unique_ptr<CqdImage> CreateImage(ImageTypeCode type, int w, int h, bool clear = false,
                                      CqdMemoryPool* pool = nullptr);

#include "image/CqdImageSample.h"
