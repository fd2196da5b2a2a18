#include "image/TIFFLoader.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/CqdAtomicFile.h"
#include "core/CqdDiagnostics.h"
#include "core/CqdString.h"
#include "image/CqdFileCoder.h"

namespace {

constexpr const char* kStripsMissing = "the TIFF file ends before the picture does: strips are missing";
constexpr const char* kStripsTooShort =
    "the TIFF file ends before the picture does: strips are too short for their rows";

// The library's messages about one file: its first error becomes the reason the operation failed,
// its warnings go to the diagnostic sink. Messages the library gives without a file go to the sink
// too, through its process-wide handlers, set once.
struct Messages {
    std::string error;
    // Writing: the system's reason of a failed write, which the library's message leaves out.
    bool withSystemReason = false;
};

std::string FormatMessage(const char* module, const char* format, va_list args) {
    std::string text = CqdVFormat(format, args);
    return module && *module ? std::string(module) + ": " + text : text;
}

int TiffOnError(TIFF*, void* data, const char* module, const char* format, va_list args) {
    const int number = errno;
    auto& messages = *static_cast<Messages*>(data);
    if (messages.error.empty()) {
        messages.error = "TIFF: " + FormatMessage(module, format, args);
        if (messages.withSystemReason && number) messages.error += std::string(" (") + std::strerror(number) + ")";
    }
    return 1;  // handled: the process-wide handler stays silent
}

int TiffOnWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
    CqdDiagnostic("TIFF warning: %s\n", FormatMessage(module, format, args).c_str());
    return 1;
}

void RouteProcessWideMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler([](const char* module, const char* format, va_list args) {
            CqdDiagnostic("TIFF error: %s\n", FormatMessage(module, format, args).c_str());
        });
        TIFFSetWarningHandler([](const char* module, const char* format, va_list args) {
            CqdDiagnostic("TIFF warning: %s\n", FormatMessage(module, format, args).c_str());
        });
    });
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

using OptionsHandle = std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)>;

// Open options with this operation's own message handlers.
OptionsHandle Options(Messages& messages) {
    RouteProcessWideMessages();
    OptionsHandle options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffOnError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffOnWarning, &messages);
    return options;
}

// Opens a file to be written.
TiffHandle Open(const std::string& fileName, const char* mode, Messages& messages) {
    const OptionsHandle options = Options(messages);
    if (!options) return nullptr;
    return TiffHandle(TIFFOpenExt(fileName.c_str(), mode, options.get()));
}

// Reads the file the registry opened (a regular file, checked as it was opened) through a
// descriptor of the library's own, which it closes.
TiffHandle OpenForReading(CqdLoadFile& file, Messages& messages) {
    const OptionsHandle options = Options(messages);
    if (!options) return nullptr;
    const int fd = ::dup(fileno(file.stream));
    if (fd < 0) return nullptr;
    // The library reads the header from where the descriptor stands, which the stream shares.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return nullptr;
    }
    TiffHandle tif(TIFFFdOpenExt(fd, file.name.c_str(), "r", options.get()));
    if (!tif) ::close(fd);
    return tif;
}

// What a file holds and how it is to be read; `type` is ImageTypeFloat for files refused.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t planar = 1, bits = 1, samples = 1, compression = 1, photometric = 0;
    ImageTypeCode type = ImageTypeFloat;
    // Palette files: the three maps and whether any entry needs 16 bits.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    bool wideMap = false;

    bool Palette() const { return photometric == PHOTOMETRIC_PALETTE; }
    bool Grey() const { return samples == 1 && !Palette(); }
    bool Separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
};

// The layout, with `refusal` set when its type is ImageTypeFloat.
TiffLayout TiffReadLayout(TIFF* tif, std::string& refusal) {
    TiffLayout l;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    refusal = "a TIFF layout that is not read";
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height)) {
        refusal = "a TIFF file without its width and length";
        return l;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) return l;

    // Everything outside the reader's table is refused here, before any row is read.
    if (TIFFIsTiled(tif)) {
        refusal = "a tiled TIFF file (only strips are read)";
        return l;
    }
    if (sampleFormat != SAMPLEFORMAT_UINT) {
        refusal = "a TIFF file of samples other than unsigned integers";
        return l;
    }
    if (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE) return l;
    if (!CpqdLoader::SizeAllowed(l.width, l.height)) {
        refusal = CpqdLoader::SizeRefused(l.width, l.height);
        return l;
    }
    if (l.bits != 8 && l.bits != 16) {
        refusal = "a TIFF file of " + std::to_string(l.bits) + "-bit samples (8 and 16 are read)";
        return l;
    }
    const bool wide = l.bits == 16;
    if (l.Palette()) {
        if (l.samples != 1 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue)) return l;
        const size_t entries = size_t{1} << l.bits;
        for (size_t i = 0; i < entries && !l.wideMap; ++i)
            l.wideMap = l.red[i] > 255 || l.green[i] > 255 || l.blue[i] > 255;
        l.type = l.wideMap ? ImageTypeRGB16 : ImageTypeRGB8;
    } else if (l.photometric <= PHOTOMETRIC_RGB) {
        if (l.samples == 1 && l.photometric != PHOTOMETRIC_RGB)
            l.type = wide ? ImageTypeGray16 : ImageTypeGray8;
        else if (l.samples == 3)
            l.type = wide ? ImageTypeRGB16 : ImageTypeRGB8;
        else if (l.samples == 4)
            l.type = wide ? ImageTypeRGBA16 : ImageTypeRGBA8;
    }
    // The scanline must be exactly what the layout says, or rows would be misread.
    const int64_t perRow = l.Separate() ? 1 : l.samples;
    if (l.type != ImageTypeFloat && int64_t(TIFFScanlineSize64(tif)) != int64_t(l.width) * perRow * (l.bits / 8))
        l.type = ImageTypeFloat;
    return l;
}

// Rows y0 .. y0 + h - 1, columns x0 .. x0 + w - 1 of the file into `image` (w x h, row 0 the
// region's top). In is the file's sample type, Out the image's channel type (they differ only
// for palette files, whose index width and colour depth are independent). False on the first
// failed scanline read.
template <typename In, typename Out>
bool ReadRows(TIFF* tif, const TiffLayout& l, CqdImage& image, int x0, int y0) {
    const int w = image.width, h = image.height;
    const int channels = image.GetChannelCount();
    std::vector<In> line(size_t(TIFFScanlineSize64(tif) / int64_t(sizeof(In))) + 1);
    auto read = [&](int row, uint16_t sample) {
        return TIFFReadScanline(tif, line.data(), uint32_t(row), sample) >= 0;
    };

    if (l.Separate()) {
        // Plane s holds red, green, blue, alpha for s = 0, 1, 2, 3; memory is blue first.
        for (uint16_t s = 0; s < l.samples; ++s) {
            const int channel = s < 3 ? 2 - s : s;
            for (int i = 0; i < h; ++i) {
                if (!read(y0 + i, s)) return false;
                Out* out = reinterpret_cast<Out*>(image.rows[i]);
                for (int x = 0; x < w; ++x) out[x * channels + channel] = Out(line[size_t(x0 + x)]);
            }
        }
        return true;
    }
    for (int i = 0; i < h; ++i) {
        if (!read(y0 + i, 0)) return false;
        Out* out = reinterpret_cast<Out*>(image.rows[i]);
        if (l.Palette()) {
            // An 8-bit map keeps the low byte of each entry.
            const uint16_t mask = l.wideMap ? 0xFFFF : 0xFF;
            for (int x = 0; x < w; ++x) {
                const size_t index = line[size_t(x0 + x)];
                Out* p = out + 3 * x;
                p[0] = Out(l.blue[index] & mask), p[1] = Out(l.green[index] & mask), p[2] = Out(l.red[index] & mask);
            }
        } else if (l.Grey()) {
            std::memcpy(out, line.data() + x0, sizeof(Out) * size_t(w));
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                for (int x = 0; x < w; ++x) out[x] = Out(~out[x]);
        } else {
            // Red first in the file, blue first in memory.
            const In* in = line.data() + size_t(x0) * l.samples;
            for (int x = 0; x < w; ++x, in += l.samples, out += channels) {
                out[0] = Out(in[2]), out[1] = Out(in[1]), out[2] = Out(in[0]);
                if (channels == 4) out[3] = Out(in[3]);
            }
        }
    }
    return true;
}

std::unique_ptr<CqdImage> ReadRegion(TIFF* tif, const TiffLayout& l, int x, int y, int w, int h) {
    std::unique_ptr<CqdImage> image = CreateImage(l.type, w, h);
    const bool wideIn = l.bits == 16, wideOut = image->GetBitsPerChannel() == 16;
    bool ok;
    if (wideIn)
        ok = wideOut ? ReadRows<uint16_t, uint16_t>(tif, l, *image, x, y)
                     : ReadRows<uint16_t, uint8_t>(tif, l, *image, x, y);
    else
        ok = wideOut ? ReadRows<uint8_t, uint16_t>(tif, l, *image, x, y)
                     : ReadRows<uint8_t, uint8_t>(tif, l, *image, x, y);
    if (!ok) return nullptr;
    return image;
}

// The most bytes one byte of a strip can decode to under a compression whose limit the format
// fixes, with some room: a PackBits run of 128 from 2 bytes; LZW codes of at most 12 bits, each
// standing for at most one byte more than the longest before (about 1365 to 1); deflate about
// 1032 to 1; JPEG at least a bit for every block of 8 x 8 samples of each component (about 1365
// to 1 with the largest subsampling). The JPEG decoder fills a strip whose data ends early with
// grey instead of failing, so without this bound a strip of a few bytes would stand for any
// number of rows. 0 for schemes without such a limit, whose decoders fail where the data ends.
double MostBytesPerByte(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1.0;
        case COMPRESSION_PACKBITS:
            return 64.0;
        case COMPRESSION_LZW:
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return 1400.0;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1040.0;
        default:
            return 0.0;
    }
}

// Null when the file can give every row it claims: each strip the picture needs lies within the
// file and its bytes can decode to the rows it stands for. Otherwise why not, found before the
// image is allocated, so that a few header bytes cannot have gigabytes allocated and rows decoded
// that the file does not have. The registry's stream is the same file.
const char* MissingRows(TIFF* tif, const TiffLayout& l, std::FILE* stream) {
    const int64_t size = CpqdLoader::StreamSize(stream);
    if (size < 0) return nullptr;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    const uint32_t stripsPerPlane = (l.height - 1) / rowsPerStrip + 1;
    const uint32_t planes = l.Separate() ? l.samples : 1;
    if (uint64_t(TIFFNumberOfStrips(tif)) < uint64_t(stripsPerPlane) * planes) return kStripsMissing;
    const double ratio = MostBytesPerByte(l.compression);
    const double lineBytes = double(TIFFScanlineSize64(tif));
    for (uint32_t plane = 0; plane < planes; ++plane)
        for (uint32_t k = 0; k < stripsPerPlane; ++k) {
            const uint32_t strip = plane * stripsPerPlane + k;
            const uint64_t offset = TIFFGetStrileOffset(tif, strip);
            const uint64_t bytes = TIFFGetStrileByteCount(tif, strip);
            if (bytes == 0 || offset > uint64_t(size) || bytes > uint64_t(size) - offset) return kStripsMissing;
            const uint32_t rows = std::min(rowsPerStrip, l.height - k * rowsPerStrip);
            const double slack = l.compression == COMPRESSION_NONE ? 0.0 : 16.0;
            if (ratio > 0.0 && double(rows) * lineBytes > (double(bytes) + slack) * ratio) return kStripsTooShort;
        }
    return nullptr;
}

// Opens the file and reads its layout; null, with the reason, for a file that cannot be opened,
// holds a layout the reader refuses or is too short for the rows it claims, so neither a whole nor
// a region load allocates for it.
TiffHandle OpenReadable(CqdLoadFile& file, TiffLayout& l, Messages& messages) {
    TiffHandle tif = OpenForReading(file, messages);
    if (!tif) {
        file.Fail(messages.error.empty() ? "the TIFF file cannot be opened" : messages.error);
        return nullptr;
    }
    std::string refusal;
    l = TiffReadLayout(tif.get(), refusal);
    if (l.type == ImageTypeFloat) {
        file.Fail(refusal);
        return nullptr;
    }
    if (const char* missing = MissingRows(tif.get(), l, file.stream)) {
        file.Fail(missing);
        return nullptr;
    }
    return tif;
}

}  // namespace

bool TIFFLoader::Probe(const Sniff& sniff) const {
    const uint8_t* header = sniff.header;
    return (header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M');
}

std::unique_ptr<CqdImage> TIFFLoader::Load(CqdLoadFile& file) const {
    Messages messages;
    TiffLayout l;
    TiffHandle tif = OpenReadable(file, l, messages);
    if (!tif) return nullptr;
    std::unique_ptr<CqdImage> image = ReadRegion(tif.get(), l, 0, 0, int(l.width), int(l.height));
    if (!image) return file.Fail(messages.error.empty() ? "a TIFF row could not be read" : messages.error);
    return image;
}

bool TIFFLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    Messages messages;
    TiffLayout l;
    if (!OpenReadable(file, l, messages)) return false;
    info = {int(l.width), int(l.height), l.type};
    return true;
}

std::unique_ptr<CqdImage> TIFFLoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    Messages messages;
    TiffLayout l;
    TiffHandle tif = OpenReadable(file, l, messages);
    if (!tif) return nullptr;
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > l.width || int64_t(y) + h > l.height)
        return file.Fail(RegionOutside(x, y, w, h, l.width, l.height));
    if (l.compression != COMPRESSION_NONE) {
        tif.reset();
        return CpqdLoader::LoadRegion(file, x, y, w, h);
    }
    std::unique_ptr<CqdImage> image = ReadRegion(tif.get(), l, x, y, w, h);
    if (!image) return file.Fail(messages.error.empty() ? "a TIFF row could not be read" : messages.error);
    return image;
}

bool CqdTIFFSaver::Save(const CqdImage& image, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(image)) return Fail(refusal);
    const uint16_t samples = uint16_t(image.GetChannelCount());
    const uint16_t bits = uint16_t(image.GetBitsPerChannel());
    const uint16_t scheme = compression == 1   ? COMPRESSION_LZW
                            : compression == 2 ? COMPRESSION_PACKBITS
                                               : COMPRESSION_NONE;

    CqdAtomicFile target(fileName);
    if (!target.IsReady()) return Fail(target.GetErrorMessage());
    Messages messages;
    messages.withSystemReason = true;
    bool ok = false;
    try {
        errno = 0;
        TiffHandle tif = Open(target.TempName(), "w", messages);
        if (!tif) return Fail(messages.error.empty() ? "the temporary TIFF file cannot be opened" : messages.error);
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, scheme);
        if (samples > 3) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, uint32_t(-1)));

        const size_t values = size_t(image.width) * samples;
        std::vector<uint8_t> line(values * (bits / 8));
        ok = true;
        for (int y = 0; y < image.height && ok; ++y) {
            if (!RowsReady(y + 1)) return Fail(kRowsNeverCame);
            void* data = image.rows[y];
            if (samples > 1) {
                // Blue first in memory, red first in the file.
                auto swap = [&](auto* out, const auto* in) {
                    for (size_t i = 0; i < values; i += samples) {
                        out[i] = in[i + 2], out[i + 1] = in[i + 1], out[i + 2] = in[i];
                        if (samples == 4) out[i + 3] = in[i + 3];
                    }
                };
                if (bits == 16)
                    swap(reinterpret_cast<uint16_t*>(line.data()), reinterpret_cast<const uint16_t*>(image.rows[y]));
                else
                    swap(line.data(), image.rows[y]);
                data = line.data();
            }
            errno = 0;
            ok = TIFFWriteScanline(t, data, uint32_t(y), 0) >= 0;
        }
        errno = 0;
        ok = ok && TIFFFlush(t) == 1;
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemoryToSave);
    }
    if (!ok) return Fail(messages.error.empty() ? "writing the TIFF file failed" : messages.error);
    if (!target.Commit()) return Fail(target.GetErrorMessage());
    return true;
}

void CqdTIFFSaver::ApplyPreferences(const CqdPreferences& preferences) {
    compression = preferences.GetTiffCompression();
}
