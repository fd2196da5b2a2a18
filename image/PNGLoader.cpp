/*
 * Reads and writes PNG through libpng, converting between its rows and the images' blue-first,
 * host-order samples. Load and ReadInfo share PngReadLayout, which requests the row
 * transformations and then picks the image type from what libpng says it will deliver; only Load
 * goes on to decode pixels. Save works inside SaveAtomically and passes rows on as RowsReady
 * reports them. In all three, a library error is stored in a local string and thrown, and the
 * catch turns it into the reason for the failure.
 */
#include "image/PNGLoader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>
#include <vector>

#include "core/CqdDiagnostics.h"
#include "image/CqdFileCoder.h"

namespace {

// The library's error pointer is the caller's message, which outlives the library objects.
void OnError(png_structp png, png_const_charp text) {
    if (auto* message = static_cast<std::string*>(png_get_error_ptr(png))) *message = std::string("PNG: ") + text;
    // libpng does not allow an error handler to return, so the throw is what ends the operation.
    // Unwinding destroys the Reader or Writer, but the string is declared outside the try block,
    // so the catch can still use its text.
    throw png_exception();
}
void OnWarning(png_structp, png_const_charp text) { CqdDiagnostic("PNG warning: %s\n", text); }

// Read structures that are always destroyed, whichever way the load ends.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit Reader(std::string* message) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, OnError, OnWarning);
        // If either creation fails, info stays null, so callers test info alone. The destructor
        // also handles a png that has no info.
        if (png) info = png_create_info_struct(png);
    }
    ~Reader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// The same ownership for writing; it also covers the early returns of Save when rows never come.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit Writer(std::string* message) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~Writer() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// PNG stores 16-bit samples high byte first: 0x1234 is stored as 12 34, which a little-endian host
// would read as 0x3412 without a swap.
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

}  // namespace

// Four of the signature's eight bytes are enough to choose the loader; png_read_info checks the
// whole signature later.
bool PNGLoader::Probe(const Sniff& sniff) const { return png_sig_cmp(sniff.header, 0, 4) == 0; }

namespace {

// Reads the chunks before the pixels and sets the transformations that deliver the image's rows.
// The image type follows what the transformations deliver: ImageTypeFloat, with the reason in
// `file`, for a file that is not read. Throws png_exception for what the library refuses.
ImageTypeCode PngReadLayout(const Reader& r, CqdLoadFile& file, png_uint_32& width, png_uint_32& height) {
    // Set before png_read_info so that libpng itself refuses a header with a side above kMaxSide;
    // SizeAllowed then applies the program's own rule.
    png_set_user_limits(r.png, uint32_t(CpqdLoader::kMaxSide), uint32_t(CpqdLoader::kMaxSide));
    png_init_io(r.png, file.stream);
    png_read_info(r.png, r.info);
    int depth, colourType, interlaceType;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colourType, &interlaceType, nullptr, nullptr);
    if (!CpqdLoader::SizeAllowed(width, height)) {
        file.Fail(CpqdLoader::SizeRefused(width, height));
        return ImageTypeFloat;
    }

    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            // Only the grey depth is expanded: a transparency chunk stays out of the pixels.
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_strip_alpha(r.png);
            break;
        case PNG_COLOR_TYPE_PALETTE:
            // This also turns a transparency chunk into an alpha channel, so a palette file comes
            // out with three or four channels. That is why the type is chosen from the channel
            // count further down.
            png_set_palette_to_rgb(r.png);
            png_set_bgr(r.png);
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            png_set_bgr(r.png);
            break;
        default:
            file.Fail("a PNG colour type that is not read (" + std::to_string(colourType) + ")");
            return ImageTypeFloat;
    }
    if (depth == 16 && kLittleEndianHost) png_set_swap(r.png);
    png_set_interlace_handling(r.png);
    // Every transformation has to be requested before this call. Afterwards the channel count,
    // depth and row bytes describe the converted rows: a 2-bit grey file now reports 8 bits.
    png_read_update_info(r.png, r.info);

    // The rows are sized from the library's own row bytes, never from assumptions about the file.
    const int channels = png_get_channels(r.png, r.info);
    const int outDepth = png_get_bit_depth(r.png, r.info);
    ImageTypeCode type;
    if (outDepth == 8) {
        type = channels == 1 ? ImageTypeGray8 : channels == 3 ? ImageTypeRGB8 : ImageTypeRGBA8;
    } else if (outDepth == 16) {
        type = channels == 1 ? ImageTypeGray16 : channels == 3 ? ImageTypeRGB16 : ImageTypeRGBA16;
    } else {
        file.Fail("a PNG file that decodes to " + std::to_string(outDepth) + "-bit samples");
        return ImageTypeFloat;
    }
    const size_t rowBytes = png_get_rowbytes(r.png, r.info);
    // libpng will write rowBytes into each image row, so the figure must match the chosen type: an
    // RGB16 row of 10 pixels has to be 10 * 3 * 2 = 60 bytes. A two-channel result, provisionally
    // typed as RGBA above, is refused here.
    if ((channels != 1 && channels != 3 && channels != 4) ||
        rowBytes != size_t(width) * size_t(channels) * size_t(outDepth / 8)) {
        file.Fail("a PNG file that decodes to " + std::to_string(channels) + " channels");
        return ImageTypeFloat;
    }
    return type;
}

}  // namespace

std::unique_ptr<CqdImage> PNGLoader::Load(CqdLoadFile& file) const {
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return file.Fail(kTruncated);
    std::string message;
    try {
        Reader r(&message);
        if (!r.info) return file.Fail("the PNG library could not start");
        png_uint_32 width, height;
        const ImageTypeCode type = PngReadLayout(r, file, width, height);
        if (type == ImageTypeFloat) return nullptr;
        std::unique_ptr<CqdImage> image = CreateImage(type, int(width), int(height));
        // Decoded straight into the image rows (row 0 the top), passes of interlaced files included.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->rows[y];
        png_read_image(r.png, rows.data());
        // Reads on to the end chunk, so a file cut off after its last pixel still fails.
        png_read_end(r.png, nullptr);
        return image;
    } catch (const png_exception&) {
        return file.Fail(std::move(message));
    }
}

bool PNGLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return file.Refuse(kTruncated);
    std::string message;
    try {
        Reader r(&message);
        if (!r.info) return file.Refuse("the PNG library could not start");
        png_uint_32 width, height;
        const ImageTypeCode type = PngReadLayout(r, file, width, height);
        if (type == ImageTypeFloat) return false;
        info = {int(width), int(height), type};
        return true;
    } catch (const png_exception&) {
        return file.Refuse(std::move(message));
    }
}

namespace {

// Writing through our own functions keeps the system's reason when a write fails.
struct PngOutput {
    std::FILE* stream;
    int errorNumber = 0;
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto& output = *static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, output.stream) != length) {
        // Saved at once, because the throw from png_error and the cleanup after it may change
        // errno. The catch in Save prefers a nonzero value to the library's message.
        output.errorNumber = errno;
        png_error(png, "writing the file failed");
    }
}

void FlushData(png_structp png) {
    auto& output = *static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fflush(output.stream) != 0) {
        output.errorNumber = errno;
        png_error(png, "writing the file failed");
    }
}

}  // namespace

bool CqdPNGSaver::Save(const CqdImage& image, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(image)) return Fail(refusal);
    int colourType;
    switch (image.GetChannelCount()) {
        case 1:
            colourType = PNG_COLOR_TYPE_GRAY;
            break;
        case 3:
            colourType = PNG_COLOR_TYPE_RGB;
            break;
        default:
            colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            break;
    }
    const int depth = image.GetBitsPerChannel();
    compressionLevel = std::clamp(compressionLevel, 0, 9);

    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        PngOutput output{out.Stream()};
        std::string message;
        try {
            Writer w(&message);
            if (!w.info) throw png_exception();
            png_set_write_fn(w.png, &output, WriteData, FlushData);
            png_set_IHDR(w.png, w.info, png_uint_32(image.width), png_uint_32(image.height), depth, colourType,
                         interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(w.png, compressionLevel);
            png_write_info(w.png, w.info);
            // The samples are put into PNG order in libpng's own row buffer, so the const image is
            // left unchanged.
            if (colourType != PNG_COLOR_TYPE_GRAY) png_set_bgr(w.png);
            if (depth == 16 && kLittleEndianHost) png_set_swap(w.png);
            if (interlace) {
                // Every pass goes through all rows.
                if (!RowsReady(image.height)) {
                    m_error = kRowsNeverCame;
                    return false;
                }
                // png_write_image runs the seven passes itself and goes back over the same rows
                // each time, so waiting row by row would not do here.
                std::vector<png_bytep> rows(size_t(image.height));
                for (int y = 0; y < image.height; ++y) rows[size_t(y)] = image.rows[y];
                png_write_image(w.png, rows.data());
            } else {
                for (int y = 0; y < image.height; ++y) {
                    // Row y needs y + 1 rows ready, so it can go out before the rows below it are
                    // finished.
                    if (!RowsReady(y + 1)) {
                        m_error = kRowsNeverCame;
                        return false;
                    }
                    png_write_row(w.png, image.rows[y]);
                }
            }
            png_write_end(w.png, nullptr);
            return true;
        } catch (const png_exception&) {
            // The system's reason comes first, since libpng's text says only that writing failed.
            // The message is empty when the Writer could not be set up and OnError was not called.
            m_error = output.errorNumber ? SystemError("writing the file failed", output.errorNumber)
                      : message.empty()  ? std::string("the PNG library could not start")
                                         : message;
        }
        return false;
    });
}

void CqdPNGSaver::ApplyPreferences(const CqdPreferences& preferences) {
    compressionLevel = preferences.GetPngCompression();
    interlace = preferences.GetPngInterlace();
}
