/*
 * Holds one image as packed bytes, with the format giving the bytes per pixel: 1 for grey, 3 for
 * colour, 4 for colour with alpha. Allocate sets a shape and makes room for it, while Convert
 * resamples the held pixels to another shape. Both go through CheckShape before changing anything,
 * and reads answer IFX_E_NO_PIXELS while there is no buffer.
 */
#include "w3d/CIFXTextureMap.h"

#include <new>

namespace {

uint8_t Grey(const uint8_t* p, uint32_t format) {
    if (format == 1) return p[0];
    // The weights add up to 1000 and the extra 500 rounds to nearest: (255, 0, 0) gives (76245 +
    // 500) / 1000 = 76, and white stays 255.
    return static_cast<uint8_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u);
}

}  // namespace

IFXResultCode CIFXTextureMap::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXTextureMap>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXTextureMap::Get(uint32_t value, uint32_t* out) const {
    if (!m_hasBuffer) return IFX_E_NO_PIXELS;
    if (!out) return IFX_E_INVALID_POINTER;
    *out = value;
    return IFX_OK;
}

uint32_t CIFXTextureMap::Matches(uint32_t width, uint32_t height, uint32_t format) {
    return width == m_width && height == m_height && format == m_format ? 1 : 0;
}

// The pointer leads into the vector, so it must be fetched again after an Allocate or Convert that
// changes the shape.
IFXResultCode CIFXTextureMap::GetData(uint8_t** out) {
    if (!m_hasBuffer) return IFX_E_NO_PIXELS;
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_pixels.data();
    return IFX_OK;
}

IFXResultCode CIFXTextureMap::CheckShape(uint32_t width, uint32_t height, uint32_t format) {
    if (width == 0 || height == 0) return IFX_E_ZERO_IMAGE_SIZE;
    if (format != 1 && format != 3 && format != 4) return IFX_E_PIXEL_FORMAT;
    if (static_cast<uint64_t>(width) * height * format > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    return IFX_OK;
}

IFXResultCode CIFXTextureMap::Allocate(uint32_t width, uint32_t height, uint32_t format) {
    const IFXResultCode rc = CheckShape(width, height, format);
    if (IFXFAILURE(rc)) return rc;
    m_width = width;
    m_height = height;
    m_format = format;
    const size_t size = static_cast<size_t>(width) * height * format;
    try {
        // An equal byte size keeps the old bytes, as when 2 x 6 becomes 3 x 4 in format 1; a
        // different size starts zeroed.
        if (size != m_pixels.size()) m_pixels.assign(size, 0);
    } catch (const std::bad_alloc&) {
        m_pixels.clear();
        m_hasBuffer = false;
        return IFX_E_OUT_OF_MEMORY;
    }
    m_hasBuffer = true;
    return IFX_OK;
}

IFXResultCode CIFXTextureMap::Convert(uint32_t width, uint32_t height, uint32_t format) {
    if (m_hasBuffer && Matches(width, height, format)) return IFX_OK;
    if (!m_hasBuffer) return Allocate(width, height, format);
    const IFXResultCode rc = CheckShape(width, height, format);
    if (IFXFAILURE(rc)) return rc;
    // Built beside the old pixels, so running out of memory leaves the held image intact.
    std::vector<uint8_t> converted;
    try {
        converted.assign(static_cast<size_t>(width) * height * format, 0);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    // Nearest pixel, then the channels: grey spreads to colour, colour folds to grey by
    // luminance, a missing alpha is opaque.
    for (uint32_t y = 0; y < height; ++y) {
        // Rounds down to a source row: from 2 rows to 4, rows 0, 1, 2, 3 read 0, 0, 1, 1. As y is
        // below height, the result stays below m_height.
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * m_height / height);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * m_width / width);
            const uint8_t* s = &m_pixels[(static_cast<size_t>(sy) * m_width + sx) * m_format];
            uint8_t* d = &converted[(static_cast<size_t>(y) * width + x) * format];
            if (format == 1) {
                d[0] = Grey(s, m_format);
            } else {
                for (int c = 0; c < 3; ++c) d[c] = m_format == 1 ? s[0] : s[c];
                if (format == 4) d[3] = m_format == 4 ? s[3] : 0xFF;
            }
        }
    }
    m_pixels.swap(converted);
    m_width = width;
    m_height = height;
    m_format = format;
    return IFX_OK;
}
