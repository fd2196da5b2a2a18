#include "platform/CqdPlatformImageImporter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Importers on several threads take turns. The library guards its shared tables (decoder
// modules, type registrations) with locks of its own that a race checker cannot see, and not
// every decoder module is known to be reentrant; pictures come this way rarely (every format a
// panorama is made of has a loader of its own), so one at a time costs little.
std::mutex& LibraryTurn() {
    static std::mutex turn;
    return turn;
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// gdk-pixbuf's BMP decoder allocates a buffer of the size a file declares for its info header
// before it checks that size, so a few damaged bytes can make it ask for gigabytes. A BMP whose
// info header has a size no version of the format uses is refused before any decoder sees it.
bool HasImpossibleBmpHeader(const uint8_t* start, size_t length) {
    if (length < 18 || start[0] != 'B' || start[1] != 'M') return false;
    static constexpr uint32_t kInfoHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    const uint32_t size = LE32(start + 14);
    return std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), size) == std::end(kInfoHeaderSizes);
}

// What the size-prepared handler decided: a decoder announces the picture's size before it makes
// the picture, and a size outside the limits (zero and negative sizes included, which the library
// would assert on) stops the decoder there.
struct Announcement {
    int64_t maxSide;
    int64_t maxPixels;
    bool refused = false;
    int width = 0;
    int height = 0;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto& announced = *static_cast<Announcement*>(data);
    announced.width = width;
    announced.height = height;
    if (width >= 1 && height >= 1 && width <= announced.maxSide && height <= announced.maxSide &&
        int64_t(width) * height <= announced.maxPixels)
        return;
    announced.refused = true;
    // A size of 0 by 0 is the library's own way of asking a decoder to stop before it allocates.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

CqdPlatformImageImporter::CqdPlatformImageImporter(int64_t maxSide, int64_t maxPixels)
    : m_maxSide(maxSide), m_maxPixels(maxPixels) {}

CqdPlatformImageImporter::~CqdPlatformImageImporter() { Release(); }

void CqdPlatformImageImporter::Release() {
    if (!m_pixbuf) return;
    std::lock_guard turn(LibraryTurn());
    g_object_unref(static_cast<GdkPixbuf*>(m_pixbuf));
    m_pixbuf = nullptr;
    m_width = m_height = 0;
}

bool CqdPlatformImageImporter::Fail(std::string reason) {
    Release();
    m_error = std::move(reason);
    return false;
}

bool CqdPlatformImageImporter::Read(std::FILE* stream) {
    Release();
    m_error.clear();
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0) return Fail("the file cannot be read");
    uint8_t buffer[16384];
    size_t n = std::fread(buffer, 1, sizeof buffer, stream);
    if (n == 0) return Fail("the file is empty");
    if (HasImpossibleBmpHeader(buffer, n)) return Fail("a BMP header of a size no version of the format has");

    // Fed through a loader rather than read in one call, because only closing the loader tells
    // a truncated picture from a whole one: some decoders hand out what they got so far.
    std::unique_lock turn(LibraryTurn());
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    Announcement announced{m_maxSide, m_maxPixels};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &announced);
    GError* error = nullptr;
    bool fed = true;
    while (fed && n > 0 && !announced.refused) {
        fed = gdk_pixbuf_loader_write(loader, buffer, n, &error);
        n = std::fread(buffer, 1, sizeof buffer, stream);
    }
    const bool readWhole = !std::ferror(stream);
    const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr);
    std::string reason = error && error->message ? error->message : "";
    if (error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
        reason = "no loader recognises the file's format";
    if (error) g_error_free(error);
    GdkPixbuf* pixbuf =
        fed && closed && readWhole && !announced.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) m_pixbuf = g_object_ref(pixbuf);
    g_object_unref(loader);
    turn.unlock();  // Fail below releases the picture, which takes its turn again

    if (announced.refused)
        return Fail("the picture announces a size of " + std::to_string(announced.width) + " x " +
                    std::to_string(announced.height) + " pixels, outside what is loaded");
    if (!readWhole) return Fail("the file cannot be read");
    if (!m_pixbuf) return Fail(reason.empty() ? "the platform's decoder could not read the picture" : reason);

    // Only what the copy below can read is taken.
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int64_t stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width < 1 || height < 1 || width > m_maxSide || height > m_maxSide || int64_t(width) * height > m_maxPixels)
        return Fail("the decoded picture is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, outside what is loaded");
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        (channels != 3 && channels != 4) || gdk_pixbuf_get_has_alpha(pixbuf) != (channels == 4) ||
        stride < int64_t(width) * channels ||
        int64_t(gdk_pixbuf_get_byte_length(pixbuf)) < (height - 1) * stride + int64_t(width) * channels)
        return Fail("the platform's decoder gives a pixel layout that is not read");
    m_width = width;
    m_height = height;
    return true;
}

void CqdPlatformImageImporter::CopyPixels(uint8_t* const* rows) const {
    if (!m_pixbuf) return;
    GdkPixbuf* pixbuf = static_cast<GdkPixbuf*>(m_pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* from = pixels + size_t(y) * stride;
        uint8_t* to = rows[y];
        for (int x = 0; x < m_width; ++x, from += channels, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = channels == 4 ? from[3] : 255;
        }
    }
}
