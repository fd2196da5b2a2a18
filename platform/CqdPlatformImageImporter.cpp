#include "platform/CqdPlatformImageImporter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>

namespace {

// Pictures beyond this many pixels are refused before decoding, as the system's own loaders do.
constexpr int64_t kMaxPixels = int64_t(1) << 30;

// gdk-pixbuf's BMP decoder allocates a buffer of the size a file declares for its info header
// before it checks that size, so a few damaged bytes can make it ask for gigabytes. A BMP whose
// info header has a size no version of the format uses is refused before any decoder sees it.
bool HasImpossibleBmpHeader(const std::string& fileName) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return false;
    uint8_t b[18];
    const size_t n = std::fread(b, 1, sizeof b, file);
    std::fclose(file);
    if (n < sizeof b || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t size = uint32_t(b[14]) | uint32_t(b[15]) << 8 | uint32_t(b[16]) << 16 | uint32_t(b[17]) << 24;
    static constexpr uint32_t kInfoHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    return std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), size) == std::end(kInfoHeaderSizes);
}

}  // namespace

CqdPlatformImageImporter::~CqdPlatformImageImporter() { Close(); }

void CqdPlatformImageImporter::Close() {
    if (m_pixbuf) g_object_unref(static_cast<GdkPixbuf*>(m_pixbuf));
    m_pixbuf = nullptr;
    m_open = false;
    m_width = m_height = 0;
    m_fileName.clear();
}

bool CqdPlatformImageImporter::LoadPixbuf() {
    if (m_pixbuf) return true;
    std::FILE* file = std::fopen(m_fileName.c_str(), "rb");
    if (!file) return false;
    // Fed through a loader rather than read in one call, because only closing the loader tells
    // a truncated picture from a whole one: some decoders hand out what they got so far.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool fed = true;
    uint8_t buffer[16384];
    size_t n;
    while (fed && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        fed = gdk_pixbuf_loader_write(loader, buffer, n, nullptr);
    fed = fed && !std::ferror(file);
    std::fclose(file);
    GError* error = nullptr;
    const bool closed = gdk_pixbuf_loader_close(loader, &error);
    if (error) g_error_free(error);
    GdkPixbuf* pixbuf = fed && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) m_pixbuf = g_object_ref(pixbuf);
    g_object_unref(loader);
    return m_pixbuf != nullptr;
}

bool CqdPlatformImageImporter::Open(const std::string& fileName) {
    Close();
    if (fileName.empty() || HasImpossibleBmpHeader(fileName)) return false;
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(fileName.c_str(), &width, &height)) return false;
    if (int64_t(width) * height > kMaxPixels) return false;
    m_fileName = fileName;
    // Some decoders tell the size only by decoding.
    if (width <= 0 || height <= 0) {
        if (!LoadPixbuf()) {
            Close();
            return false;
        }
        width = gdk_pixbuf_get_width(static_cast<GdkPixbuf*>(m_pixbuf));
        height = gdk_pixbuf_get_height(static_cast<GdkPixbuf*>(m_pixbuf));
    }
    m_width = width;
    m_height = height;
    m_open = true;
    return true;
}

bool CqdPlatformImageImporter::Decode(uint8_t* const* rows) {
    if (!m_open || !LoadPixbuf()) return false;
    GdkPixbuf* pixbuf = static_cast<GdkPixbuf*>(m_pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_width(pixbuf) != m_width || gdk_pixbuf_get_height(pixbuf) != m_height ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        (channels != 3 && channels != 4) || gdk_pixbuf_get_has_alpha(pixbuf) != (channels == 4))
        return false;
    const uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* from = pixels + size_t(y) * size_t(stride);
        uint8_t* to = rows[y];
        for (int x = 0; x < m_width; ++x, from += channels, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = channels == 4 ? from[3] : 255;
        }
    }
    // The picture is read once per load; holding it until the next file would only cost memory.
    g_object_unref(pixbuf);
    m_pixbuf = nullptr;
    return true;
}
