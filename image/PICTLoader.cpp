#include "image/PICTLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

constexpr uint8_t kMagic[4] = {0x53, 0x80, 0xF6, 0x34};
constexpr uint8_t kRed = 0x80, kGreen = 0x40, kBlue = 0x20, kAlpha = 0x10, kColour = 0xE0;

struct Packet {
    uint8_t chained = 0, size = 0, type = 0, mask = 0;

    int BytesPerPixel() const { return mask == kColour ? 3 : 1; }
};

struct Layout {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<Packet> packets;
};

// The header and the channel packets: 104 bytes and at most four packets of four bytes.
constexpr int kLayoutBytes = 104 + 4 * 4;

// Reads the header and the channel packets from `at` (kLayoutBytes, zeros past the end of the
// file). Only packets the reader can place are taken: size 8, uncompressed or mixed run-length,
// each holding red, green and blue together or one channel, no channel twice, and red, green and
// blue all present. Null when the layout is one the reader takes, else why not.
const char* ReadLayout(const uint8_t* at, Layout& layout) {
    auto u16 = [](const uint8_t* p) { return p[0] << 8 | p[1]; };
    layout.width = u16(at + 92);
    layout.height = u16(at + 94);
    const int fields = u16(at + 100);
    if (std::memcmp(at, kMagic, 4) != 0) return "not a Softimage PIC file";
    if (fields != 0 && fields != 3) return "a Softimage PIC field layout that is not read";
    unsigned seen = 0;
    for (const uint8_t* b = at + 104;; b += 4) {
        const Packet p{b[0], b[1], b[2], b[3]};
        if (p.size != 8 || (p.type != 0 && p.type != 2)) return "a Softimage PIC channel packet that is not read";
        const bool known =
            p.mask == kColour || p.mask == kRed || p.mask == kGreen || p.mask == kBlue || p.mask == kAlpha;
        if (!known || (seen & p.mask) != 0) return "a Softimage PIC channel packet that is not read";
        seen |= p.mask;
        layout.packets.push_back(p);
        if (p.chained == 0) break;
        // Four disjoint channel sets at most; a longer chain is damaged.
        if (layout.packets.size() == 4) return "a Softimage PIC packet chain longer than its channels";
    }
    if ((seen & kColour) != kColour) return "a Softimage PIC file without red, green and blue";
    layout.channels = seen & kAlpha ? 4 : 3;
    return nullptr;
}

// Reads one packet's mixed run-length data for a row of `width` pixels of `p` bytes. Runs that
// reach past the row are cut at its end.
bool DecodeMixed(CqdFileReader& in, uint8_t* out, int width, int p) {
    uint8_t pixel[3];
    uint8_t raw[128 * 3];
    for (int done = 0; done < width;) {
        const int c = in.U8();
        int n;
        if (c < 128) {
            n = c + 1;
            if (!in.Bytes(raw, size_t(n) * size_t(p))) return false;
            n = std::min(n, width - done);
            std::memcpy(out + size_t(done) * size_t(p), raw, size_t(n) * size_t(p));
        } else {
            n = c == 128 ? in.U16BE() : c - 127;
            if (!in.Bytes(pixel, size_t(p))) return false;
            n = std::min(n, width - done);
            for (int i = 0; i < n; ++i) std::memcpy(out + size_t(done + i) * size_t(p), pixel, size_t(p));
        }
        done += n;
    }
    return in.Ok();
}

}  // namespace

bool PICTLoader::Probe(const Sniff& sniff) const {
    static_assert(kLayoutBytes <= kHeaderSize);
    Layout layout;
    return ReadLayout(sniff.header, layout) == nullptr;
}

namespace {

// The layout read from the file's start, with the file left at the pixels; empty when the file is
// long enough for the least the pixels need, else why not.
std::string PictReadFileLayout(CqdFileReader& in, std::FILE* stream, Layout& layout) {
    // Zeros past the end of a short file end the packet chain; its pixels cannot fit then.
    uint8_t bytes[kLayoutBytes] = {};
    if (std::fseek(stream, 0, SEEK_SET) != 0) return CpqdLoader::kTruncated;
    const size_t got = std::fread(bytes, 1, sizeof bytes, stream);
    (void)got;
    if (const char* failure = ReadLayout(bytes, layout)) return failure;
    if (!CpqdLoader::SizeAllowed(layout.width, layout.height))
        return CpqdLoader::SizeRefused(layout.width, layout.height);
    if (!in.Seek(104 + 4 * int64_t(layout.packets.size()))) return CpqdLoader::kTruncated;
    int64_t leastPerRow = 0;
    for (const Packet& p : layout.packets)
        leastPerRow += p.type == 0 ? int64_t(layout.width) * p.BytesPerPixel() : 1 + p.BytesPerPixel();
    if (!in.Holds(in.Tell(), leastPerRow * layout.height)) return CpqdLoader::kTruncated;
    return {};
}

ImageTypeCode PictTypeOf(const Layout& layout) { return layout.channels == 4 ? ImageTypeRGBA8 : ImageTypeRGB8; }

}  // namespace

bool PICTLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    Layout layout;
    if (std::string failure = PictReadFileLayout(in, file.stream, layout); !failure.empty())
        return file.Refuse(std::move(failure));
    info = {layout.width, layout.height, PictTypeOf(layout)};
    return true;
}

std::unique_ptr<CqdImage> PICTLoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    Layout layout;
    if (std::string failure = PictReadFileLayout(in, file.stream, layout); !failure.empty())
        return file.Fail(std::move(failure));
    const int w = layout.width, h = layout.height;
    bool compressed = false;
    for (const Packet& p : layout.packets) compressed |= p.type != 0;

    std::unique_ptr<CqdImage> image = CreateImage(PictTypeOf(layout), w, h);
    const int channels = layout.channels;
    std::vector<uint8_t> buffer(size_t(w) * size_t(channels));
    for (int y = 0; y < h; ++y) {
        if (compressed) {
            uint8_t* part = buffer.data();
            for (const Packet& p : layout.packets) {
                const bool read = p.type == 2 ? DecodeMixed(in, part, w, p.BytesPerPixel())
                                              : in.Bytes(part, size_t(w) * size_t(p.BytesPerPixel()));
                if (!read) return file.Fail(kTruncated);
                part += size_t(w) * size_t(p.BytesPerPixel());
            }
        } else if (!in.Bytes(buffer.data(), buffer.size())) {
            return file.Fail(kTruncated);
        }
        uint8_t* row = image->rows[y];
        const uint8_t* part = buffer.data();
        for (const Packet& p : layout.packets) {
            if (p.mask == kColour) {
                for (int x = 0; x < w; ++x) {
                    row[x * channels + 2] = part[3 * x];
                    row[x * channels + 1] = part[3 * x + 1];
                    row[x * channels] = part[3 * x + 2];
                }
            } else {
                const int at = p.mask == kBlue ? 0 : p.mask == kGreen ? 1 : p.mask == kRed ? 2 : 3;
                for (int x = 0; x < w; ++x) row[x * channels + at] = part[x];
            }
            part += size_t(w) * size_t(p.BytesPerPixel());
        }
    }
    return image;
}

bool CqdPICTSaver::Save(const CqdImage& source, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(source)) return Fail(refusal);
    // Width and height are 16-bit fields.
    if (source.width > 65535 || source.height > 65535) return Fail(SideTooLarge("Softimage PIC", source, 65535));
    const ImageTypeCode type = source.GetType();
    const bool alpha = type == ImageTypeRGBA8 || type == ImageTypeRGBA16;
    std::unique_ptr<CqdImage> converted;
    const CqdImage* image = ImageForSaving(source, alpha ? ImageTypeRGBA8 : ImageTypeRGB8, converted);
    if (!image) return Fail(kNoMemoryToSave);
    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        out.Bytes(kMagic, 4);
        out.F32BE(1.0f);
        char comment[80] = "Quandor";
        out.Bytes(comment, sizeof comment);
        out.Bytes("PICT", 4);
        out.U16BE(uint32_t(image->width));
        out.U16BE(uint32_t(image->height));
        out.F32BE(1.0f);
        out.U16BE(3);  // full frame
        out.U16BE(0);
        if (alpha) {
            out.Bytes(std::vector<uint8_t>{1, 8, 0, kColour, 0, 8, 0, kAlpha}.data(), 8);
        } else {
            out.Bytes(std::vector<uint8_t>{0, 8, 0, kColour}.data(), 4);
        }
        const int channels = alpha ? 4 : 3;
        const size_t w = size_t(image->width);
        std::vector<uint8_t> row(w * size_t(channels));
        for (int y = 0; y < image->height && out.Ok(); ++y) {
            const uint8_t* from = image->rows[y];
            for (size_t x = 0; x < w; ++x) {
                row[3 * x] = from[x * channels + 2];
                row[3 * x + 1] = from[x * channels + 1];
                row[3 * x + 2] = from[x * channels];
                if (alpha) row[3 * w + x] = from[x * channels + 3];
            }
            out.Bytes(row.data(), row.size());
        }
        return out.Ok();
    });
}
