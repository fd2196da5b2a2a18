#include "image/SGILoader.h"

#include <cstring>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

constexpr int kSgiHeaderBytes = 512;

struct SgiHeader {
    int storage = 0;
    int bytesPerSample = 0;
    int dimension = 0;
    int xsize = 0;
    int ysize = 0;
    int zsize = 0;
};

bool SgiReadHeader(CqdFileReader& in, SgiHeader& h, CqdLoadFile& file) {
    in.Seek(0);
    in.U16BE();  // magic, tested by the probe
    h.storage = in.U8();
    h.bytesPerSample = in.U8();
    h.dimension = in.U16BE();
    h.xsize = in.U16BE();
    h.ysize = in.U16BE();
    h.zsize = in.U16BE();
    in.U32BE();  // minimum and maximum sample values
    in.U32BE();
    uint8_t rest[kSgiHeaderBytes - 20];
    in.Bytes(rest, sizeof rest);
    if (!in.Ok()) {
        file.Fail("the SGI header is cut short");
        return false;
    }
    if (!(h.bytesPerSample == 1 || h.bytesPerSample == 2) || !(h.dimension == 2 || h.dimension == 3) ||
        !(h.storage == 0 || (h.storage == 1 && h.bytesPerSample == 1)) ||
        !(h.zsize == 1 || h.zsize == 3 || h.zsize == 4)) {
        file.Fail("an SGI layout that is not read (storage " + std::to_string(h.storage) + ", " +
                  std::to_string(h.bytesPerSample) + " bytes a sample, dimension " + std::to_string(h.dimension) +
                  ", " + std::to_string(h.zsize) + " channels)");
        return false;
    }
    if (!CpqdLoader::SizeAllowed(h.xsize, h.ysize)) {
        file.Fail(CpqdLoader::SizeRefused(h.xsize, h.ysize));
        return false;
    }
    return true;
}

ImageTypeCode TypeOf(const SgiHeader& h) {
    const bool wide = h.bytesPerSample == 2;
    switch (h.zsize) {
        case 1:
            return wide ? ImageTypeGray16 : ImageTypeGray8;
        case 3:
            return wide ? ImageTypeRGB16 : ImageTypeRGB8;
        default:
            return wide ? ImageTypeRGBA16 : ImageTypeRGBA8;
    }
}

// File channels are red, green, blue, alpha; images hold blue first.
int MemoryChannel(int c, int zsize) { return zsize == 1 ? 0 : c < 3 ? 2 - c : 3; }

// Stores `count` file samples (big-endian when 2 bytes) into channel `channel` of an image row,
// from column `x0`.
void PutSamples(uint8_t* row, int zsize, int channel, int bytesPerSample, const uint8_t* samples, int count, int x0) {
    if (bytesPerSample == 1) {
        for (int i = 0; i < count; ++i) row[size_t(x0 + i) * zsize + channel] = samples[i];
    } else {
        uint16_t* wide = reinterpret_cast<uint16_t*>(row);
        for (int i = 0; i < count; ++i)
            wide[size_t(x0 + i) * zsize + channel] = uint16_t(samples[2 * i] << 8 | samples[2 * i + 1]);
    }
}

constexpr const char* kOverrun = "an SGI run-length scanline runs past its row or its data";

// Decodes one run-length scanline into `row` (xsize bytes, zero where the scanline ends early).
// False when a packet would run past the scanline or the row.
bool DecodeScanline(const uint8_t* data, size_t length, uint8_t* row, int xsize) {
    std::memset(row, 0, size_t(xsize));
    size_t i = 0, o = 0;
    while (i < length) {
        const uint8_t k = data[i++];
        const size_t n = k & 0x7F;
        if (n == 0) break;
        if (o + n > size_t(xsize)) return false;
        if (k & 0x80) {
            if (i + n > length) return false;
            std::memcpy(row + o, data + i, n);
            i += n;
        } else {
            if (i >= length) return false;
            std::memset(row + o, data[i++], n);
        }
        o += n;
    }
    return true;
}

constexpr const char* kScanlinePastEnd = "the file ends before the picture does: an SGI scanline lies past its end";

// Where each run-length scanline of the file lies: index row + channel * ysize.
struct ScanlineTable {
    std::vector<uint32_t> starts, lengths;
};

// Null when the file holds every scanline of file rows [firstRow, endRow), with the run-length
// table read into `table`; otherwise why not. Tested before the picture is allocated, so that a
// header of a few bytes cannot have a picture of gigabytes made and decoded from data the file
// does not have.
const char* CheckData(CqdFileReader& in, const SgiHeader& h, int firstRow, int endRow, ScanlineTable& table) {
    if (h.storage == 0)
        return in.Holds(kSgiHeaderBytes, int64_t(h.xsize) * h.ysize * h.zsize * h.bytesPerSample)
                   ? nullptr
                   : CpqdLoader::kTruncated;
    const size_t entries = size_t(h.ysize) * size_t(h.zsize);
    if (!in.Holds(kSgiHeaderBytes, 8 * int64_t(entries))) return "the SGI scanline tables are cut short";
    table.starts.resize(entries);
    table.lengths.resize(entries);
    in.Seek(kSgiHeaderBytes);
    for (uint32_t& start : table.starts) start = in.U32BE();
    for (uint32_t& length : table.lengths) length = in.U32BE();
    if (!in.Ok()) return "the SGI scanline tables are cut short";
    const int64_t size = in.Size();
    // A scanline never needs more than twice its row and a few bytes; a longer one is damaged.
    const uint32_t longest = 2 * uint32_t(h.xsize) + 10;
    for (int c = 0; c < h.zsize; ++c)
        for (int r = firstRow; r < endRow; ++r) {
            const size_t index = size_t(r) + size_t(c) * size_t(h.ysize);
            if (table.lengths[index] > longest) return kOverrun;
            if (size >= 0 && int64_t(table.starts[index]) + table.lengths[index] > size) return kScanlinePastEnd;
        }
    return nullptr;
}

// Reads file rows [firstRow, endRow) of every channel of an uncompressed file, columns x to
// x + w - 1, into `image`, whose row 0 takes file row endRow - 1.
const char* ReadVerbatim(CqdFileReader& in, const SgiHeader& h, CqdImage& image, int firstRow, int endRow, int x,
                         int w) {
    const int64_t bps = h.bytesPerSample;
    std::vector<uint8_t> samples(size_t(w) * size_t(bps));
    for (int c = 0; c < h.zsize; ++c) {
        for (int r = firstRow; r < endRow; ++r) {
            const int64_t at = kSgiHeaderBytes + ((int64_t(c) * h.ysize + r) * h.xsize + x) * bps;
            if (!in.Seek(at) || !in.Bytes(samples.data(), samples.size())) return CpqdLoader::kTruncated;
            PutSamples(image.rows[endRow - 1 - r], h.zsize, MemoryChannel(c, h.zsize), h.bytesPerSample, samples.data(),
                       w, 0);
        }
    }
    return nullptr;
}

// The readers give null when every row was read, else the reason they stopped.
const char* ReadRunLength(CqdFileReader& in, const SgiHeader& h, const ScanlineTable& table, CqdImage& image,
                          int firstRow, int endRow, int x, int w) {
    const std::vector<uint32_t>& starts = table.starts;
    const std::vector<uint32_t>& lengths = table.lengths;
    const size_t entries = starts.size();

    // Files written row by row are read in that order, others channel by channel, so that an
    // ordinary file is read front to back without seeking.
    bool rowWise = true;
    for (size_t r = 0, prev = 0; r < size_t(h.ysize) && rowWise; ++r)
        for (size_t c = 0; c < size_t(h.zsize); ++c) {
            const uint32_t s = starts[r + c * size_t(h.ysize)];
            if (s < prev) {
                rowWise = false;
                break;
            }
            prev = s;
        }

    const size_t bufferBytes = 2 * size_t(h.xsize) + 10;
    std::vector<uint8_t> scanline(bufferBytes), decoded(size_t(h.xsize));
    int64_t position = kSgiHeaderBytes + 8 * int64_t(entries);
    auto readOne = [&](int r, int c) -> const char* {
        const size_t index = size_t(r) + size_t(c) * size_t(h.ysize);
        if (starts[index] != position) {
            if (!in.Seek(starts[index])) return CpqdLoader::kTruncated;
            position = starts[index];
        }
        if (!in.Bytes(scanline.data(), lengths[index])) return CpqdLoader::kTruncated;
        position += lengths[index];
        if (!DecodeScanline(scanline.data(), lengths[index], decoded.data(), h.xsize)) return kOverrun;
        PutSamples(image.rows[endRow - 1 - r], h.zsize, MemoryChannel(c, h.zsize), 1, decoded.data() + x, w, 0);
        return nullptr;
    };
    if (rowWise) {
        for (int r = firstRow; r < endRow; ++r)
            for (int c = 0; c < h.zsize; ++c)
                if (const char* failure = readOne(r, c)) return failure;
    } else {
        for (int c = 0; c < h.zsize; ++c)
            for (int r = firstRow; r < endRow; ++r)
                if (const char* failure = readOne(r, c)) return failure;
    }
    return nullptr;
}

// File rows [firstRow, endRow), columns x to x + w - 1, as a new image whose row 0 is file row
// endRow - 1; null, with the reason, when the file cannot give them.
std::unique_ptr<CqdImage> ReadRows(CqdFileReader& in, const SgiHeader& h, CqdLoadFile& file, int firstRow, int endRow,
                                   int x, int w) {
    if (w == 0 || endRow == firstRow) return CreateImage(TypeOf(h), w, endRow - firstRow);
    ScanlineTable table;
    if (const char* missing = CheckData(in, h, firstRow, endRow, table)) return file.Fail(missing);
    std::unique_ptr<CqdImage> image = CreateImage(TypeOf(h), w, endRow - firstRow);
    const char* failure = h.storage == 0 ? ReadVerbatim(in, h, *image, firstRow, endRow, x, w)
                                         : ReadRunLength(in, h, table, *image, firstRow, endRow, x, w);
    if (failure) return file.Fail(failure);
    return image;
}

}  // namespace

bool SGILoader::Probe(const Sniff& sniff) const { return sniff.header[0] == 0x01 && sniff.header[1] == 0xDA; }

std::unique_ptr<CqdImage> SGILoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    SgiHeader h;
    if (!SgiReadHeader(in, h, file)) return nullptr;
    return ReadRows(in, h, file, 0, h.ysize, 0, h.xsize);
}

bool SGILoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    SgiHeader h;
    if (!SgiReadHeader(in, h, file)) return false;
    // The scanline table, or the length of the samples, tells whether the file holds every row.
    ScanlineTable table;
    if (const char* missing = CheckData(in, h, 0, h.ysize, table)) return file.Refuse(missing);
    info = {h.xsize, h.ysize, TypeOf(h)};
    return true;
}

std::unique_ptr<CqdImage> SGILoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    CqdFileReader in(file.stream);
    SgiHeader hd;
    if (!SgiReadHeader(in, hd, file)) return nullptr;
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > hd.xsize || int64_t(y) + h > hd.ysize)
        return file.Fail(RegionOutside(x, y, w, h, hd.xsize, hd.ysize));
    // File rows count from the bottom of the picture.
    return ReadRows(in, hd, file, hd.ysize - y - h, hd.ysize - y, x, w);
}

bool CqdSGISaver::Save(const CqdImage& image, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(image)) return Fail(refusal);
    // Sizes are 16-bit header fields.
    if (image.width > 65535 || image.height > 65535) return Fail(SideTooLarge("SGI", image, 65535));
    const int channels = image.GetChannelCount();
    const bool wide = image.GetBitsPerChannel() == 16;
    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        out.U16BE(474);
        out.U8(0);
        out.U8(wide ? 2 : 1);
        out.U16BE(channels == 1 ? 2 : 3);
        out.U16BE(uint32_t(image.width));
        out.U16BE(uint32_t(image.height));
        out.U16BE(uint32_t(channels));
        out.U32BE(0);
        out.U32BE(wide ? 65535 : 255);
        out.Zeros(kSgiHeaderBytes - 20);
        std::vector<uint8_t> samples(size_t(image.width) * (wide ? 2 : 1));
        for (int c = 0; c < channels && out.Ok(); ++c) {
            const int m = MemoryChannel(c, channels);
            for (int y = image.height - 1; y >= 0 && out.Ok(); --y) {
                const uint8_t* row = image.rows[y];
                for (int x = 0; x < image.width; ++x) {
                    if (wide) {
                        const uint16_t v = reinterpret_cast<const uint16_t*>(row)[size_t(x) * channels + m];
                        samples[2 * size_t(x)] = uint8_t(v >> 8);
                        samples[2 * size_t(x) + 1] = uint8_t(v);
                    } else {
                        samples[size_t(x)] = row[size_t(x) * channels + m];
                    }
                }
                out.Bytes(samples.data(), samples.size());
            }
        }
        return out.Ok();
    });
}
