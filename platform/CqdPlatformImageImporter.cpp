#include "platform/CqdPlatformImageImporter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Importers on several threads take turns. The library guards its shared tables (decoder
// modules, type registrations) with locks of its own that a race checker cannot see, and not
// every decoder module is known to be reentrant; pictures come this way rarely (every format a
// panorama is made of has a loader of its own), so one at a time costs little.
std::mutex& LibraryTurn() {
    static std::mutex turn;
    return turn;
}

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Pixels one byte of GIF image data can stand for at most: a code has at least 3 bits and stands
// for at most 4096 pixels (the longest string a full code table holds).
constexpr int64_t kMaxGifPixelsPerDataByte = 8 * 4096 / 3 + 1;

// gdk-pixbuf's GIF decoder makes a picture of every frame's declared size before it checks that
// size, asserts on a frame of no rows or no columns and on a frame to be undone that reaches past
// the screen, and at the end makes the whole screen, however little of it the frames can fill: a
// few bytes declaring a screen of half a billion pixels cost seconds and gigabytes before the
// decoder fails. Null when the screen and every frame have pixels, no more than the image data can
// fill, and frames to be undone stay on the screen (or the file is no GIF, or damaged in a way the
// decoder reports itself), else why not.
const char* GifRefusal(const std::vector<uint8_t>& file) {
    const uint8_t* d = file.data();
    const size_t n = file.size();
    if (n < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return nullptr;
    const int64_t screen = int64_t(LE16(d + 6)) * LE16(d + 8);
    if (screen == 0) return "a GIF screen of no pixels";
    auto colourTable = [&](uint8_t flags) { return flags & 0x80 ? size_t(3) << ((flags & 7) + 1) : size_t(0); };
    // Returns the position after the sub-blocks starting at p and adds their data bytes to bytes.
    auto skipSubBlocks = [&](size_t p, int64_t& bytes) {
        while (p < n && d[p] != 0) {
            bytes += std::min<int64_t>(d[p], int64_t(n - p - 1));
            p += size_t(d[p]) + 1;
        }
        return p + 1;
    };
    int64_t fillable = 0;  // pixels the frames' data can fill
    int disposal = 0;      // what the next frame asks to be done with it once shown
    size_t p = 13 + colourTable(d[10]);
    while (p < n && d[p] != 0x3B) {  // up to the trailer
        int64_t data = 0;
        switch (d[p]) {
            case 0x21:  // extension: label, then sub-blocks
                // A control block without data leaves the decoder with the bytes of the block it read
                // before, so what it does with the next frame cannot be told: take the worst case.
                if (p + 2 < n && d[p + 1] == 0xF9) disposal = d[p + 2] > 0 && p + 3 < n ? (d[p + 3] >> 2) & 7 : 3;
                p = skipSubBlocks(p + 2, data);
                break;
            case 0x2C: {           // frame: position, size, flags, colour table, code size, data
                if (p + 10 > n) {  // cut short; the decoder still makes the screen first
                    p = n;
                    break;
                }
                const int64_t pixels = int64_t(LE16(d + p + 5)) * LE16(d + p + 7);
                if (pixels == 0) return "a GIF frame of no pixels";
                // The decoder saves and restores the area of a frame to be undone unclipped, and
                // asserts when that area reaches past the screen.
                if (disposal == 3 && (LE16(d + p + 1) + LE16(d + p + 5) > LE16(d + 6) ||
                                      LE16(d + p + 3) + LE16(d + p + 7) > LE16(d + 8)))
                    return "a GIF frame to be undone that reaches past the screen";
                disposal = 0;
                p = skipSubBlocks(p + 10 + colourTable(d[p + 9]) + 1, data);
                const int64_t most = data * kMaxGifPixelsPerDataByte;
                if (pixels > most) return "a GIF frame larger than its data can fill";
                fillable += most;
                break;
            }
            default:  // the decoder passes over stray bytes between blocks, and so does this walk
                ++p;
                break;
        }
    }
    if (screen > fillable) return "a GIF screen larger than its frames can fill";
    return nullptr;
}

// gdk-pixbuf's BMP decoder allocates buffers of the sizes a file declares for its info header and
// its colour table before it checks them, so a few damaged bytes can make it ask for gigabytes.
// Null for a BMP whose info header has a size some version of the format uses, whose colour
// table ends within the file and whose rows, when stored whole, are all in it (and for a file that
// is no BMP), else why not. `start` holds the first `read` bytes of a file of `length` bytes: at least
// the 54 of the largest header the checks read, or the whole file.
const char* BmpRefusal(const uint8_t* start, size_t read, size_t length) {
    if (read < 18 || start[0] != 'B' || start[1] != 'M') return nullptr;
    static constexpr uint32_t kInfoHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    const uint32_t size = LE32(start + 14);
    if (std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), size) == std::end(kInfoHeaderSizes))
        return "a BMP header of a size no version of the format has";
    // Headers of 40 bytes and more count their colours; each takes four bytes after the header.
    if (size >= 40 && read >= 50 && 14 + uint64_t(size) + 4 * uint64_t(LE32(start + 46)) > length)
        return "a BMP colour table larger than the file";
    // Rows stored whole (no run-length coding) must all be in the file: the decoder hands out a
    // picture of the declared size however few of its rows the file holds.
    if (length < 14 + uint64_t(size)) return nullptr;
    const bool core = size == 12;  // the oldest header: 16-bit sides, no compression field
    const int64_t width = core ? LE16(start + 18) : std::abs(int64_t(int32_t(LE32(start + 18))));
    const int64_t height = core ? LE16(start + 20) : std::abs(int64_t(int32_t(LE32(start + 22))));
    const int64_t bits = LE16(start + (core ? 24 : 28));
    const uint32_t compression = core || size < 20 ? 0 : LE32(start + 30);
    const bool whole = compression == 0 || compression == 3 || compression == 6;  // plain or bit fields
    const int64_t rowBytes = (bits * width + 31) / 32 * 4, room = int64_t(length - 14 - size);
    if (whole && height > 0 && rowBytes > room / height) return "a BMP of more rows than the file holds";
    return nullptr;
}

// "P1" to "P6" and a separator: the magic of the PNM family.
bool IsPnm(const std::vector<uint8_t>& file) {
    return file.size() >= 3 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6' && std::isspace(file[2]);
}

bool IsGif(const std::vector<uint8_t>& file) { return file.size() >= 3 && std::memcmp(file.data(), "GIF", 3) == 0; }

// The most bytes of a file the importer reads. Pictures come this way rarely and are small (every
// format a panorama is made of has a loader of its own); a larger file is refused before a byte
// of it is read, and a file no decoder knows is refused after its first bytes.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
// What the importer reads first: enough for every decoder to tell its format and for the header
// checks above.
constexpr size_t kHeadBytes = 65536;

// Appends up to `most` bytes of the stream to `bytes`; false on a read error.
bool ReadMore(std::FILE* stream, size_t most, std::vector<uint8_t>& bytes) {
    uint8_t buffer[16384];
    while (most > 0) {
        const size_t got = std::fread(buffer, 1, std::min(most, sizeof buffer), stream);
        bytes.insert(bytes.end(), buffer, buffer + got);
        most -= got;
        if (got == 0) break;
    }
    return !std::ferror(stream);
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
    // The size of a stream that can tell it (a file; not a pipe).
    const int64_t size = stream && fseeko(stream, 0, SEEK_END) == 0 ? int64_t(ftello(stream)) : -1;
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0) return Fail("the file cannot be read");
    const bool sized = size >= 0;
    if (size > kMaxFileBytes)
        return Fail("the file has " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxFileBytes) +
                    " the platform's importer reads");
    // The head first, so that what the decoders are handed can be checked; the rest is read as the
    // decoder takes it, and not at all once it has refused the file. A GIF is checked whole.
    std::vector<uint8_t> file;
    if (!ReadMore(stream, kHeadBytes, file)) return Fail("the file cannot be read");
    if (file.empty()) return Fail("the file is empty");
    if (IsGif(file) && !ReadMore(stream, size_t(kMaxFileBytes) - file.size(), file))
        return Fail("the file cannot be read");
    const size_t length = sized ? size_t(size) : file.size();
    if (const char* refusal = BmpRefusal(file.data(), file.size(), length)) return Fail(refusal);
    if (const char* refusal = GifRefusal(file)) return Fail(refusal);

    // Fed through a loader rather than read in one call, because only closing the loader tells
    // a truncated picture from a whole one: some decoders hand out what they got so far.
    std::unique_lock turn(LibraryTurn());
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    Announcement announced{m_maxSide, m_maxPixels};
    // Every pixel of a PNM picture takes at least one bit of the file, and the platform's decoder
    // makes (and fills) a picture of the size the header gives before it finds the data missing.
    if (IsPnm(file)) announced.maxPixels = std::min<int64_t>(m_maxPixels, int64_t(length) * 8);
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &announced);
    GError* error = nullptr;
    bool fed = true, readError = false;
    constexpr size_t kChunk = 16384;
    int64_t total = int64_t(file.size());
    while (fed && !file.empty() && !announced.refused) {
        for (size_t at = 0; fed && at < file.size() && !announced.refused; at += kChunk)
            fed = gdk_pixbuf_loader_write(loader, file.data() + at, std::min(kChunk, file.size() - at), &error);
        file.clear();
        if (fed && !announced.refused && total < kMaxFileBytes) {
            readError = !ReadMore(stream, size_t(std::min<int64_t>(kHeadBytes, kMaxFileBytes - total)), file);
            total += int64_t(file.size());
        }
    }
    // A stream of no known size that runs on past the limit is refused like a file that large.
    const bool tooLong = !sized && total >= kMaxFileBytes && std::fgetc(stream) != EOF;
    fed = fed && !readError && !tooLong;
    const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr);
    std::string reason = error && error->message ? error->message : "";
    if (error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
        reason = "no loader recognises the file's format";
    if (error) g_error_free(error);
    GdkPixbuf* pixbuf = fed && closed && !announced.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) m_pixbuf = g_object_ref(pixbuf);
    g_object_unref(loader);
    turn.unlock();  // Fail below releases the picture, which takes its turn again

    if (readError) return Fail("the file cannot be read");
    if (tooLong)
        return Fail("the file has more than the " + std::to_string(kMaxFileBytes) +
                    " bytes the platform's importer reads");
    if (announced.refused)
        return Fail("the picture announces a size of " + std::to_string(announced.width) + " x " +
                    std::to_string(announced.height) + " pixels, outside what is loaded");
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
