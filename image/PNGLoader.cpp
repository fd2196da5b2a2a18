#include "image/PNGLoader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "core/CqdAtomicFile.h"

namespace {

void OnError(png_structp, png_const_charp) { throw png_exception(); }
void OnWarning(png_structp, png_const_charp) {}

// Read structures that are always destroyed, whichever way the load ends.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~Reader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Writer() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~Writer() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

}  // namespace

bool PNGLoader::Probe(std::FILE*, const uint8_t* header, const std::string&) { return png_sig_cmp(header, 0, 4) == 0; }

std::unique_ptr<CqdImage> PNGLoader::Load(std::FILE* stream) {
    if (std::fseek(stream, 0, SEEK_SET) != 0) return nullptr;
    try {
        Reader r;
        if (!r.info) return nullptr;
        png_set_user_limits(r.png, uint32_t(kMaxSide), uint32_t(kMaxSide));
        png_init_io(r.png, stream);
        png_read_info(r.png, r.info);
        png_uint_32 width, height;
        int depth, colourType, interlaceType;
        png_get_IHDR(r.png, r.info, &width, &height, &depth, &colourType, &interlaceType, nullptr, nullptr);
        if (!SizeAllowed(width, height)) return nullptr;

        switch (colourType) {
            case PNG_COLOR_TYPE_GRAY:
                // Only the grey depth is expanded: a transparency chunk stays out of the pixels.
                if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                png_set_strip_alpha(r.png);
                break;
            case PNG_COLOR_TYPE_PALETTE:
                png_set_palette_to_rgb(r.png);
                png_set_bgr(r.png);
                break;
            case PNG_COLOR_TYPE_RGB:
            case PNG_COLOR_TYPE_RGB_ALPHA:
                png_set_bgr(r.png);
                break;
            default:
                return nullptr;
        }
        if (depth == 16 && kLittleEndianHost) png_set_swap(r.png);
        png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);

        // The image type follows what the transformations deliver, and the rows are sized from
        // the library's own row bytes, never from assumptions about the file.
        const int channels = png_get_channels(r.png, r.info);
        const int outDepth = png_get_bit_depth(r.png, r.info);
        ImageTypeCode type;
        if (outDepth == 8)
            type = channels == 1 ? ImageTypeGray8 : channels == 3 ? ImageTypeRGB8 : ImageTypeRGBA8;
        else if (outDepth == 16)
            type = channels == 1 ? ImageTypeGray16 : channels == 3 ? ImageTypeRGB16 : ImageTypeRGBA16;
        else
            return nullptr;
        if (channels != 1 && channels != 3 && channels != 4) return nullptr;
        const size_t rowBytes = png_get_rowbytes(r.png, r.info);
        if (rowBytes != size_t(width) * size_t(channels) * size_t(outDepth / 8)) return nullptr;

        std::unique_ptr<CqdImage> image = CreateImage(type, int(width), int(height));
        // Decoded straight into the image rows (row 0 the top), passes of interlaced files included.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->rows[y];
        png_read_image(r.png, rows.data());
        png_read_end(r.png, nullptr);
        return image;
    } catch (const png_exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CqdPNGSaver::Save(const CqdImage& image, const std::string& fileName) {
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
    if (image.GetType() == ImageTypeFloat || image.IsEmpty()) return false;
    const int depth = image.GetBitsPerChannel();
    compressionLevel = std::clamp(compressionLevel, 0, 9);

    CqdAtomicFile target(fileName);
    if (!target.IsReady()) return false;
    std::FILE* out = std::fopen(target.TempName().c_str(), "wb");
    if (!out) return false;
    bool written = false;
    try {
        Writer w;
        if (w.info) {
            png_init_io(w.png, out);
            png_set_IHDR(w.png, w.info, png_uint_32(image.width), png_uint_32(image.height), depth, colourType,
                         interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(w.png, compressionLevel);
            png_write_info(w.png, w.info);
            if (colourType != PNG_COLOR_TYPE_GRAY) png_set_bgr(w.png);
            if (depth == 16 && kLittleEndianHost) png_set_swap(w.png);
            std::vector<png_bytep> rows(size_t(image.height));
            for (int y = 0; y < image.height; ++y) rows[size_t(y)] = image.rows[y];
            png_write_image(w.png, rows.data());
            png_write_end(w.png, nullptr);
            written = true;
        }
    } catch (const png_exception&) {
    } catch (const std::bad_alloc&) {
    }
    const bool closed = std::ferror(out) == 0 && std::fclose(out) == 0;
    return written && closed && target.Commit();
}

void CqdPNGSaver::ApplyPreferences(const CqdPreferences& preferences) {
    compressionLevel = preferences.GetPngCompression();
    interlace = preferences.GetPngInterlace();
}
