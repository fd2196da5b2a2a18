// The two compressors behind FCompressImage (MvQtCompression.h says what their qualities mean).
// Not for use outside the movie layer.
#pragma once

#include <cstdint>

#include "platform/MvQtCompression.h"

namespace MvQt {

// Pixels to compress: `height` rows of `width` blue-green-red-alpha pixels, the top row at `top`,
// each next row rowBytes further (rowBytes may be negative).
struct TileView {
    const uint8_t* top = nullptr;
    int64_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

int64_t JpegMaxCompressedSize(int32_t width, int32_t height);
OSErr CompressJpeg(const TileView& tile, bool grey, CodecQ quality, uint8_t* out, int64_t capacity, int64_t* size);

int64_t CinepakMaxCompressedSize(int32_t width, int32_t height);
OSErr CompressCinepak(const TileView& tile, bool grey, CodecQ quality, uint8_t* out, int64_t capacity, int64_t* size);

}  // namespace MvQt
