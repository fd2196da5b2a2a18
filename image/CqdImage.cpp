/*
 * Storage, copying, cropping and resampling of images made of one pixel block and a table of row
 * pointers. Allocate makes both for images that own their pixels, and FreeStorage returns them to
 * the pool or heap they came from. A float image over caller-owned pixels starts without a table:
 * copies read it through SourceRow, but Resample goes through the table and needs BuildRowTable
 * first. Running out of memory throws std::bad_alloc from the constructors and gives null from
 * Clone, Crop and Resample.
 */
#include "image/CqdImage.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "image/CqdImageConversion.h"
#include "platform/MvLargeBlock.h"

namespace {

// Heap pixel buffers are aligned for vector loads; large ones on huge-page boundaries and marked
// for huge pages, since first touching a photo-sized buffer page by page costs as much as
// decoding it.
constexpr size_t kPixelAlignment = 64;

void* HeapBlock(size_t bytes) { return MvAllocateBlock(bytes, kPixelAlignment, 2 * kMvHugePageBytes); }

void* AllocateBlock(size_t bytes, CqdMemoryPool* pool) {
    void* block = pool ? PoolAllocate(bytes, pool) : HeapBlock(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

// Row y of an image, also of a float image over caller-owned pixels that has no table yet (its
// rows follow memory order).
const uint8_t* SourceRow(const CqdImage& image, int y) {
    // The 64-bit product matters: with a stride of 100000, row 30000 starts at byte 3,000,000,000,
    // more than an int holds.
    return image.rows ? image.rows[y] : image.pixels + int64_t(y) * image.stride;
}

// `pool` must be the one the block was allocated from, or null for a heap block; the wrong choice
// hands memory to an allocator that does not know it.
void FreeBlock(void* block, CqdMemoryPool* pool) {
    if (!block) return;
    if (pool)
        PoolFree(block, pool);
    else
        std::free(block);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bitmap header

CqdPackedBitmapInfo* CqdPackedBitmapInfo::Create(int32_t width, int32_t height, int bitCount) {
    // Up to 8 bits a palette with one entry per pixel value follows the header, 256 entries for 8
    // bits; deeper formats have none.
    const uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
    void* block = ::operator new (sizeof(CqdBitmapInfoHeader) + 4 * size_t{colours});
    auto* info = static_cast<CqdPackedBitmapInfo*>(block);
    CqdBitmapInfoHeader& h = info->header;
    h.size = 40;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = uint16_t(bitCount);
    h.compression = 0;
    // Bitmap rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and count as 16.
    h.sizeImage = uint32_t(((int64_t(width) * bitCount / 8 + 3) & ~int64_t{3}) * height);
    h.xPelsPerMeter = 0;
    h.yPelsPerMeter = 0;
    h.clrUsed = colours;
    h.clrImportant = 0;
    CqdRGBQuad* table = info->Colors();
    for (uint32_t i = 0; i < colours; ++i) table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return info;
}

CqdPackedBitmapInfo* CqdPackedBitmapInfo::Copy(const CqdPackedBitmapInfo& other) {
    const size_t bytes = other.ByteSize();
    void* block = ::operator new(bytes);
    std::memcpy(block, &other, bytes);
    return static_cast<CqdPackedBitmapInfo*>(block);
}

// Pairs with the raw ::operator new in Create and Copy; null, for an image without a bitmap
// header, is accepted.
void CqdPackedBitmapInfo::Destroy(CqdPackedBitmapInfo* info) { ::operator delete(info); }

// ---------------------------------------------------------------------------------------------
// CqdImage

CqdImage::~CqdImage() {
    FreeStorage();
    CqdPackedBitmapInfo::Destroy(bitmapInfo);
}

void CqdImage::FreeStorage() {
    // A table from BuildRowTable is its maker's to release, but one still present when the image
    // goes would otherwise leak, so it goes with the image as well.
    FreeBlock(rows, pool);
    rows = nullptr;
    // Pixels that belong to the caller are only forgotten, not released.
    if (ownsPixels) FreeBlock(pixels, pool);
    pixels = nullptr;
    // Cleared after both releases, which need it to choose between pool and heap.
    pool = nullptr;
    width = height = stride = 0;
}

int64_t CqdImage::GetMemorySize() const {
    const int64_t rowsBytes = int64_t(stride) * height;
    if (bitmapInfo) return rowsBytes + 40 + 4 * int64_t(bitmapInfo->header.clrUsed);
    return rowsBytes + 20;
}

std::unique_ptr<CqdImage> CqdImage::CloneImage() const {
    std::unique_ptr<CqdClonable> copy = Clone();
    // An image's Clone makes an image, so the downcast below holds; a null from a failed
    // allocation passes through as null.
    return std::unique_ptr<CqdImage>(static_cast<CqdImage*>(copy.release()));
}

std::unique_ptr<CqdImage> CreateImage(ImageTypeCode type, int w, int h, bool clear, CqdMemoryPool* pool) {
    return VisitPixelType(type, [&](auto tag) -> std::unique_ptr<CqdImage> {
        using T = typename decltype(tag)::type;
        return std::make_unique<CqdImageT<T>>(w, h, clear, pool);
    });
}

// ---------------------------------------------------------------------------------------------
// CqdImageT<T>: construction

template <typename T>
void CqdImageT<T>::Allocate(int w, int h, CqdMemoryPool* fromPool) {
    // One side below 1 makes the whole image 0 x 0, which still gets a small pixel block but no
    // row table.
    if (w < 1 || h < 1) w = h = 0;
    const int64_t rowBytes = ImageStride(Traits::kType, w);
    // The stride is stored as int32_t, so a longer row is refused before the cast could cut it.
    if (rowBytes > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    // Rounded to whole pixels and always larger than the rows together: with 3-byte pixels, 2 rows
    // of 16 bytes take 33 bytes.
    const int64_t bufferBytes = (rowBytes * h / int64_t(sizeof(T)) + 1) * int64_t(sizeof(T));
    if (uint64_t(bufferBytes) > std::numeric_limits<size_t>::max() / 2) throw std::bad_alloc();

    CqdPackedBitmapInfo* info = nullptr;
    if constexpr (Traits::kHeaderBits != 0) info = CqdPackedBitmapInfo::Create(w, h, Traits::kHeaderBits);
    uint8_t* buffer = nullptr;
    try {
        buffer = static_cast<uint8_t*>(AllocateBlock(size_t(bufferBytes), fromPool));
        auto** table = h ? static_cast<uint8_t**>(AllocateBlock(sizeof(uint8_t*) * size_t(h), fromPool)) : nullptr;
        // Rows lie bottom-up in memory: with h = 3, row 0 starts at 2 x rowBytes and row 2 at the
        // start of the buffer.
        for (int y = 0; y < h; ++y) table[y] = buffer + int64_t(h - 1 - y) * rowBytes;
        // Nothing from here on can throw, so the members change together; an earlier failure is
        // cleaned up from the locals in the catch block.
        bitmapInfo = info;
        width = w;
        height = h;
        stride = int32_t(rowBytes);
        pixels = buffer;
        rows = table;
        ownsPixels = true;
        ownsRowTable = true;
        pool = fromPool;
    } catch (...) {
        FreeBlock(buffer, fromPool);
        CqdPackedBitmapInfo::Destroy(info);
        throw;
    }
}

template <typename T>
CqdImageT<T>::CqdImageT(int w, int h, bool clear, CqdMemoryPool* fromPool) {
    Allocate(w, h, fromPool);
    if (clear) std::memset(pixels, 0, size_t(int64_t(stride) * height));
}

template <typename T>
CqdImageT<T>::CqdImageT(const CqdImage& source, CqdMemoryPool* fromPool) {
    Allocate(source.width, source.height, fromPool);
    ConvertImagePixels(source, *this);
}

template <typename T>
CqdImageT<T>::CqdImageT(const CqdImageT& source, CqdMemoryPool* fromPool) : CqdImage() {
    Allocate(source.width, source.height, fromPool);
    // The smaller size bounds the copy, so neither header is read or written past its end.
    if (source.bitmapInfo && bitmapInfo)
        std::memcpy(bitmapInfo, source.bitmapInfo, std::min(bitmapInfo->ByteSize(), source.bitmapInfo->ByteSize()));
    // Both blocks were then laid out by Allocate with the same stride and row order, so one copy
    // moves all rows with their padding.
    if (source.ownsPixels && source.ownsRowTable) {
        std::memcpy(pixels, source.pixels, size_t(int64_t(stride) * height));
    } else {
        // Caller-owned pixels have their own stride and row order; copy row by row into ours.
        for (int y = 0; y < height; ++y) std::memcpy(rows[y], SourceRow(source, y), sizeof(T) * size_t(width));
    }
}

template <typename T>
CqdImageT<T>::CqdImageT() requires CqdImageKind::kFloat<T> {}

template <typename T>
CqdImageT<T>::CqdImageT(const CqdImageT& source, int x, int y, int w, int h,
                        CqdMemoryPool* fromPool) requires CqdImageKind::kFloat<T> {
    const bool inside =
        x >= 0 && y >= 0 && w >= 1 && h >= 1 && int64_t(x) + w <= source.width && int64_t(y) + h <= source.height;
    if (!inside) {
        Allocate(0, 0, nullptr);
        return;
    }
    Allocate(w, h, fromPool);
    for (int i = 0; i < h; ++i)
        std::memcpy(rows[i], SourceRow(source, y + i) + int64_t(x) * sizeof(T), sizeof(T) * size_t(w));
}

// Wraps `callerPixels` without copying, so they have to outlive the image. `rowStride` counts
// bytes, not pixels, and no row table is made here.
template <typename T>
CqdImageT<T>::CqdImageT(int w, int h, int rowStride, void* callerPixels) requires CqdImageKind::kFloat<T> {
    if (w < 1 || h < 1) w = h = 0;
    width = w;
    height = h;
    stride = rowStride;
    pixels = static_cast<uint8_t*>(callerPixels);
    ownsPixels = false;
    ownsRowTable = true;
}

// Makes a deep copy in this image's own pool, not the source's. An image over caller-owned pixels
// gets storage of its own, and the caller's memory is not written. After the swaps `copy` holds
// only null pointers, so its destructor frees nothing twice.
template <typename T>
CqdImageT<T>& CqdImageT<T>::operator=(const CqdImageT& other) requires CqdImageKind::kFloat<T> {
    if (this == &other) return *this;
    // Build the copy first so that a failed allocation leaves this image as it was.
    CqdImageT copy(0, 0, false, nullptr);
    copy.FreeStorage();
    copy.Allocate(other.width, other.height, pool);
    for (int y = 0; y < copy.height; ++y)
        std::memcpy(copy.rows[y], SourceRow(other, y), sizeof(T) * size_t(copy.width));
    FreeStorage();
    std::swap(pixels, copy.pixels);
    std::swap(rows, copy.rows);
    std::swap(pool, copy.pool);
    width = copy.width;
    height = copy.height;
    stride = copy.stride;
    ownsPixels = true;
    ownsRowTable = true;
    return *this;
}

template <typename T>
void CqdImageT<T>::Fill(T value) requires(CqdImageKind::kFloat<T> || CqdImageKind::kGray8<T>) {
    if constexpr (kGray8) {
        if (pixels) std::memset(pixels, value.v, size_t(int64_t(stride) * height));
    } else {
        for (int y = 0; y < height; ++y) std::fill_n(Row(y), width, value);
    }
}

template <typename T>
std::unique_ptr<CqdClonable> CqdImageT<T>::Clone() const {
    // The copy comes from the heap even when this image lives in a pool, so it does not depend on
    // that pool's lifetime.
    try {
        return std::make_unique<CqdImageT>(*this, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename T>
void CqdImageT<T>::BuildRowTable(CqdMemoryPool* fromPool) {
    if (rows) return;
    // Remembered in the image because ReleaseRowTable and FreeStorage free the table through it.
    if (fromPool) pool = fromPool;
    if (height > 0) {
        rows = static_cast<uint8_t**>(AllocateBlock(sizeof(uint8_t*) * size_t(height), pool));
        for (int y = 0; y < height; ++y) rows[y] = pixels + int64_t(y) * stride;
    }
    // Marks a table that ReleaseRowTable may free; one made by Allocate stays until the image's
    // storage goes.
    ownsRowTable = false;
}

template <typename T>
void CqdImageT<T>::ReleaseRowTable() {
    if (ownsRowTable) return;
    FreeBlock(rows, pool);
    rows = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Crop and resample

template <typename T>
std::unique_ptr<CqdImage> CqdImageT<T>::Crop(int x, int y, int w, int h, CqdMemoryPool* fromPool) const {
    try {
        const bool inside = x >= 0 && y >= 0 && w >= 1 && h >= 1 && int64_t(x) + w <= width && int64_t(y) + h <= height;
        // Null is kept for running out of memory; a rectangle not wholly inside is not clipped but
        // gives the empty image.
        if (!inside) return std::make_unique<CqdImageT>(0, 0, false, nullptr);
        auto out = std::make_unique<CqdImageT>(w, h, false, fromPool);
        for (int i = 0; i < h; ++i) std::memcpy(out->rows[i], Row(y + i) + x, sizeof(T) * size_t(w));
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Where one output column or row samples the source: the truncated position, the fraction and
// whether it lies on the last source column or row (which takes the nearest pixel, not a blend).
struct SamplePos {
    int i0;
    double f;
    bool edge;
};

std::vector<SamplePos> SamplePositions(int outCount, int srcCount) {
    std::vector<SamplePos> pos(static_cast<size_t>(outCount));
    // Positions carry no half-pixel shift, so output 0 samples source 0: 4 outputs from 6 pixels
    // have a step of 1.5 and sample 0, 1.5, 3 and 4.5.
    const double step = double(srcCount) / double(outCount);
    for (int j = 0; j < outCount; ++j) {
        const double s = j * step;
        const int i0 = int(s);
        // When 3 pixels grow to 6, s is 2 for j = 4 and 2.5 for j = 5; both count as edge, since
        // there is no pixel 3 to blend with.
        pos[size_t(j)] = {i0, s - i0, s >= srcCount - 1};
    }
    return pos;
}

}  // namespace

template <typename T>
std::unique_ptr<CqdImage> CqdImageT<T>::Resample(int w, int h, CqdMemoryPool* fromPool) const {
    using V = typename Traits::Channel;
    constexpr int C = Traits::kChannels;
    try {
        // An empty source has nothing to sample.
        if (IsEmpty() || w < 1 || h < 1) return std::make_unique<CqdImageT>(0, 0, false, nullptr);
        auto out = std::make_unique<CqdImageT>(w, h, false, fromPool);
        const std::vector<SamplePos> xs = SamplePositions(w, width);
        const std::vector<SamplePos> ys = SamplePositions(h, height);
        for (int i = 0; i < h; ++i) {
            const SamplePos& py = ys[size_t(i)];
            V* dst = reinterpret_cast<V*>(out->rows[i]);
            const V* r0 = reinterpret_cast<const V*>(rows[py.i0]);
            // On the last row r1 repeats r0, so the table is not read past its end.
            const V* r1 = py.edge ? r0 : reinterpret_cast<const V*>(rows[py.i0 + 1]);
            for (int j = 0; j < w; ++j, dst += C) {
                const SamplePos& px = xs[size_t(j)];
                const V* p00 = r0 + int64_t(px.i0) * C;
                // An edge in one direction turns off blending in both, so the last row is not
                // blended horizontally either.
                if (px.edge || py.edge) {
                    for (int c = 0; c < C; ++c) dst[c] = p00[c];
                    continue;
                }
                const V* p10 = p00 + C;
                const V* p01 = r1 + int64_t(px.i0) * C;
                const V* p11 = p01 + C;
                if constexpr (std::is_same_v<T, CqdColor>) {
                    // 8-bit fixed-point weights keep the common colour case in integers.
                    const int wx = int(px.f * 256 + 0.5), wy = int(py.f * 256 + 0.5);
                    for (int c = 0; c < C; ++c) {
                        const int top = p00[c] * (256 - wx) + p10[c] * wx;
                        const int bottom = p01[c] * (256 - wx) + p11[c] * wx;
                        // Each weighting scales by 256, and the shift by 16 undoes both. With both
                        // weights at 128, the pixels 10, 20 over 30, 40 give 3840 and 8960, and
                        // then 1638400 >> 16 = 25.
                        dst[c] = V((top * (256 - wy) + bottom * wy) >> 16);
                    }
                } else {
                    const double fx = px.f, fy = py.f;
                    for (int c = 0; c < C; ++c) {
                        const double top = (1 - fx) * p00[c] + fx * p10[c];
                        const double bottom = (1 - fx) * p01[c] + fx * p11[c];
                        // The cast drops the fraction for integer channels, so 2.9 gives 2; float
                        // channels keep it.
                        dst[c] = V(top * (1 - fy) + bottom * fy);
                    }
                }
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The template members are defined in this file, so a further pixel type needs its own line here
// before other files can link to them.
template class CqdImageT<CqdGrayT<float>>;
template class CqdImageT<CqdGrayT<unsigned char>>;
template class CqdImageT<CqdColor>;
template class CqdImageT<CqdRGBA>;
template class CqdImageT<CqdGrayT<unsigned short>>;
template class CqdImageT<CqdColor16>;
template class CqdImageT<CqdRGBA16>;
