/*
 * Reads and writes binary PGM and PPM files with its own header parser, one row at a time.
 * PnmReadHeader fills a PnmHeader with the size, the sample range and the offset of the first
 * sample. ReadPixels seeks from that offset to each wanted row, so whole loads and region loads
 * share one loop, and PutPixels converts each row to the images' layout. Saving writes 8-bit files
 * only, converting other types first.
 */
#include "image/PNMLoader.h"

#include <climits>
#include <string>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

struct PnmHeader {
    bool colour = false;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    // Offset of the first sample byte. For a header with P6, 4 3 and 255 on three lines it is 3 +
    // 4 + 4 = 11.
    int64_t dataStart = 0;

    int Channels() const { return colour ? 3 : 1; }
    int BytesPerSample() const { return maxValue > 255 ? 2 : 1; }
    int64_t PixelBytes() const { return int64_t(Channels()) * BytesPerSample(); }
    // The file holds every sample the header announces.
    bool Whole(const CqdFileReader& in) const { return in.Holds(dataStart, int64_t(width) * height * PixelBytes()); }
    ImageTypeCode Type() const {
        return maxValue > 255 ? (colour ? ImageTypeRGB16 : ImageTypeGray16) : (colour ? ImageTypeRGB8 : ImageTypeGray8);
    }
};

// A decimal number after white space and comments; the character that ends it is consumed, so
// exactly one character separates the maximum value from the samples.
bool ReadNumber(std::FILE* stream, int& value) {
    int c = std::fgetc(stream);
    for (;;) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = std::fgetc(stream);
        } else if (c == '#') {
            do c = std::fgetc(stream);
            while (c != '\n' && c != '\r' && c != EOF);
            if (c == EOF) return false;
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return false;
    int64_t v = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(stream)) {
        v = v * 10 + (c - '0');
        // Checked after every digit, so v is at most INT_MAX before the next one and v * 10 + 9
        // cannot overflow 64 bits.
        if (v > INT_MAX) return false;
    }
    value = int(v);
    return true;
}

// Null when the header was read, else why not.
std::string PnmReadHeader(std::FILE* stream, PnmHeader& h) {
    if (std::fseek(stream, 0, SEEK_SET) != 0) return CpqdLoader::kTruncated;
    const int p = std::fgetc(stream), kind = std::fgetc(stream);
    if (p != 'P' || (kind != '5' && kind != '6')) return "not a binary PGM or PPM file";
    h.colour = kind == '6';
    if (!ReadNumber(stream, h.width) || !ReadNumber(stream, h.height) || !ReadNumber(stream, h.maxValue))
        return "the PNM header does not hold its width, height and maximum value";
    // Samples above 255 take two bytes, most significant first.
    if (h.maxValue < 1 || h.maxValue > 65535)
        return "a PNM maximum value of " + std::to_string(h.maxValue) + " (1 to 65535 are read)";
    if (!CpqdLoader::SizeAllowed(h.width, h.height)) return CpqdLoader::SizeRefused(h.width, h.height);
    // Right only straight after the third ReadNumber, which has consumed the single separating
    // character. ftello gives -1 on failure, which the next line reports as a truncated file; an
    // empty string means success.
    h.dataStart = int64_t(ftello(stream));
    return h.dataStart > 0 ? std::string() : std::string(CpqdLoader::kTruncated);
}

// Moves `count` file pixels into an image row: red and blue exchanged, two-byte samples to the
// host's order.
void PutPixels(const PnmHeader& h, const uint8_t* from, uint8_t* to, int count) {
    // Colour sample c goes to 2 - c: red from 0 to 2, green stays at 1, blue from 2 to 0. Grey has
    // only index 0.
    const int channels = h.Channels();
    if (h.BytesPerSample() == 1) {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) to[i * channels + (channels == 3 ? 2 - c : 0)] = from[i * channels + c];
    } else {
        uint16_t* wide = reinterpret_cast<uint16_t*>(to);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) {
                // Building the value by shifting gives the same result on either host byte order:
                // bytes 0x12 0x34 become 0x1234.
                const uint8_t* s = from + 2 * (i * channels + c);
                wide[i * channels + (channels == 3 ? 2 - c : 0)] = uint16_t(s[0] << 8 | s[1]);
            }
    }
}

}  // namespace

bool PNMLoader::Probe(const Sniff& sniff) const {
    return sniff.header[0] == 'P' && (sniff.header[1] == '5' || sniff.header[1] == '6');
}

namespace {

// The w x h rectangle at (x, y), or the whole picture when `whole` is set.
std::unique_ptr<CqdImage> ReadPixels(CqdLoadFile& file, bool whole, int x, int y, int w, int h) {
    PnmHeader hd;
    if (std::string failure = PnmReadHeader(file.stream, hd); !failure.empty()) return file.Fail(std::move(failure));
    if (whole) {
        w = hd.width;
        h = hd.height;
    }
    // Summed in 64 bits, since x + w could overflow an int and slip past the test. Zero sizes are
    // accepted.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > hd.width || int64_t(y) + h > hd.height)
        return file.Fail(CpqdLoader::RegionOutside(x, y, w, h, hd.width, hd.height));
    const int64_t pixelBytes = hd.PixelBytes();
    CqdFileReader in(file.stream);
    // Tested before the image is allocated, so a short file that announces a huge picture costs no
    // memory.
    if (!hd.Whole(in)) return file.Fail(CpqdLoader::kTruncated);
    std::unique_ptr<CqdImage> image = CreateImage(hd.Type(), w, h);
    std::vector<uint8_t> row(size_t(w) * size_t(pixelBytes));
    // An empty rectangle gives an image without rows, so there is nothing to read.
    for (int i = 0; i < image->height; ++i) {
        // In a file 10 pixels wide with 3 bytes each, a region at x 2, y 1 starts (1 * 10 + 2) * 3
        // = 36 bytes after dataStart. Each row has its own seek because the pixels beside the
        // region are skipped.
        if (!in.Seek(hd.dataStart + ((int64_t(y) + i) * hd.width + x) * pixelBytes) ||
            !in.Bytes(row.data(), row.size()))
            return file.Fail(CpqdLoader::kTruncated);
        PutPixels(hd, row.data(), image->rows[i], w);
    }
    return image;
}

}  // namespace

std::unique_ptr<CqdImage> PNMLoader::Load(CqdLoadFile& file) const { return ReadPixels(file, true, 0, 0, 0, 0); }

bool PNMLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    PnmHeader hd;
    if (std::string failure = PnmReadHeader(file.stream, hd); !failure.empty()) return file.Refuse(std::move(failure));
    // The same completeness test as in ReadPixels, so a cut-off file is refused here as well as by
    // a load.
    if (!hd.Whole(CqdFileReader(file.stream))) return file.Refuse(kTruncated);
    info = {hd.width, hd.height, hd.Type()};
    return true;
}

std::unique_ptr<CqdImage> PNMLoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    return ReadPixels(file, false, x, y, w, h);
}

bool CqdPNMSaver::Save(const CqdImage& source, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(source)) return Fail(refusal);
    const ImageTypeCode type = source.GetType();
    const bool grey = type == ImageTypeGray8 || type == ImageTypeGray16;
    std::unique_ptr<CqdImage> converted;
    // 16-bit samples are reduced to 8 bits and alpha is not kept. The converted image is owned
    // outside the lambda, so it lives until the rows have been written.
    const CqdImage* image = ImageForSaving(source, grey ? ImageTypeGray8 : ImageTypeRGB8, converted);
    if (!image) return Fail(kNoMemoryToSave);
    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        char text[64];
        const int n =
            std::snprintf(text, sizeof text, "%s%d %d\n255\n", grey ? "P5\n" : "P6\n", image->width, image->height);
        // The shortest header, for a 1 x 1 picture, has 11 characters, so a count below 10 means
        // snprintf failed.
        if (n < 10 || !out.Bytes(text, size_t(n))) return false;
        std::vector<uint8_t> row(size_t(image->width) * (grey ? 1 : 3));
        for (int y = 0; y < image->height && out.Ok(); ++y) {
            // Grey rows need no reordering and go out straight from the image; the row buffer only
            // supplies their size.
            if (grey) {
                out.Bytes(image->rows[y], row.size());
                continue;
            }
            const uint8_t* from = image->rows[y];
            for (size_t i = 0; i < row.size(); i += 3) {
                row[i] = from[i + 2];
                row[i + 1] = from[i + 1];
                row[i + 2] = from[i];
            }
            out.Bytes(row.data(), row.size());
        }
        return out.Ok();
    });
}
