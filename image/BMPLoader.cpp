/*
 * Decodes uncompressed BMP files into gray, RGB or RGBA images. Probe looks only at the sniffed
 * header bytes, while ReadInfo and Load both go through BmpReadLayout, so they accept the same
 * headers and agree on size and type. That function also confirms that the colour table and all
 * pixel rows lie within the file. Load then reads the table and converts one padded row at a time.
 */
#include "image/BMPLoader.h"

#include <cstring>
#include <string>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Bytes are widened before shifting, since a byte of 128 or more shifted by 24 would overflow a
// signed int.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool DepthTaken(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

bool BMPLoader::Probe(const Sniff& sniff) const {
    // The first 256 bytes hold both headers.
    const uint8_t* header = sniff.header;
    return header[0] == 'B' && header[1] == 'M' && LE16(header + 26) == 1 && DepthTaken(LE16(header + 28)) &&
           LE32(header + 30) == 0;
}

namespace {

// Filled by BmpReadLayout; its values may be relied on only when that returns an empty string.
struct BmpLayout {
    uint32_t infoSize = 0;
    uint32_t tableEntries = 0;  // colour table entries the file holds (4- and 8-bit files)
    int bits = 0;
    int64_t width = 0, rows = 0;
    bool topDown = false;  // a negative height stores the rows top-down
    int64_t pixelOffset = 0, rowBytes = 0;

    ImageTypeCode Type() const { return bits == 1 ? ImageTypeGray8 : bits == 32 ? ImageTypeRGBA8 : ImageTypeRGB8; }
};

// Reads the two headers; empty when the file holds every row they announce, else why not.
std::string BmpReadLayout(CqdFileReader& in, BmpLayout& l) {
    // 14 bytes of file header plus the 40-byte info header.
    uint8_t h[54];
    if (!in.Seek(0) || !in.Bytes(h, sizeof h)) return CpqdLoader::kTruncated;
    l.pixelOffset = LE32(h + 10);
    l.infoSize = LE32(h + 14);
    const int32_t width = int32_t(LE32(h + 18));
    const int32_t height = int32_t(LE32(h + 22));
    l.bits = LE16(h + 28);
    const uint32_t colorsUsed = LE32(h + 46);
    // Smaller info headers have other fields at these places.
    if (h[0] != 'B' || h[1] != 'M' || l.infoSize < 40 || LE16(h + 26) != 1 || !DepthTaken(l.bits) || LE32(h + 30) != 0)
        return "a BMP layout that is not read (info header of " + std::to_string(l.infoSize) + " bytes, " +
               std::to_string(l.bits) + " bits a pixel, compression " + std::to_string(LE32(h + 30)) + ")";
    l.topDown = height < 0;
    l.width = width;
    // Widened before negation, because -2147483648 has no positive counterpart in 32 bits.
    l.rows = l.topDown ? -int64_t(height) : height;
    // Must precede the size calculations and allocations that depend on these numbers.
    if (!CpqdLoader::SizeAllowed(l.width, l.rows)) return CpqdLoader::SizeRefused(l.width, l.rows);
    if (l.bits == 4 || l.bits == 8) {
        const uint32_t full = 1u << l.bits;
        // Zero means a full table, and larger counts are capped: for 4 bits, 0 and 300 both give
        // 16, while 10 stays 10.
        l.tableEntries = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    l.rowBytes = (int64_t(l.bits) * l.width + 31) / 32 * 4;
    if (!in.Holds(14 + int64_t(l.infoSize), 4 * int64_t(l.tableEntries)) ||
        !in.Holds(l.pixelOffset, l.rowBytes * l.rows))
        return CpqdLoader::kTruncated;
    return std::string();
}

}  // namespace

bool BMPLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    BmpLayout l;
    if (std::string failure = BmpReadLayout(in, l); !failure.empty()) return file.Refuse(std::move(failure));
    info = {int(l.width), int(l.rows), l.Type()};
    return true;
}

std::unique_ptr<CqdImage> BMPLoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    BmpLayout l;
    if (std::string failure = BmpReadLayout(in, l); !failure.empty()) return file.Fail(std::move(failure));
    const int bits = l.bits;
    const int64_t w = l.width, rows = l.rows;

    // The full 256 entries keep every 8-bit index in range, even with a shorter table in the file.
    std::vector<CqdColor> table(256);  // entries the file leaves out stay black
    if (l.tableEntries > 0) {
        std::vector<uint8_t> raw(size_t(l.tableEntries) * 4);
        if (!in.Seek(14 + int64_t(l.infoSize)) || !in.Bytes(raw.data(), raw.size())) return file.Fail(kTruncated);
        // File entries are blue, green, red and an unused byte.
        for (size_t i = 0; i < l.tableEntries; ++i) table[i] = CqdColor(raw[4 * i + 2], raw[4 * i + 1], raw[4 * i]);
    }

    if (!in.Seek(l.pixelOffset)) return file.Fail(kTruncated);
    std::unique_ptr<CqdImage> image = CreateImage(l.Type(), int(w), int(rows));
    std::vector<uint8_t> row(static_cast<size_t>(l.rowBytes));
    for (int r = 0; r < rows; ++r) {
        if (!in.Bytes(row.data(), row.size())) return file.Fail(kTruncated);
        // Bottom-up files start with the last row: of 3 rows, r = 0 goes to row 2.
        uint8_t* to = image->rows[l.topDown ? r : rows - 1 - r];
        CqdColor* colour = reinterpret_cast<CqdColor*>(to);
        switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                for (int x = 0; x < w; ++x) to[x] = (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                break;
            case 4:
                // Even pixels take the high half of the byte, odd ones the low half.
                for (int x = 0; x < w; ++x) colour[x] = table[(row[size_t(x) >> 1] >> (x & 1 ? 0 : 4)) & 15];
                break;
            case 8:
                for (int x = 0; x < w; ++x) colour[x] = table[row[size_t(x)]];
                break;
            // Copies only the pixels; the padding at the end of the row stays behind in the
            // buffer.
            default:
                // 24 and 32 bits are stored blue first, as the images hold them.
                std::memcpy(to, row.data(), size_t(w) * size_t(bits / 8));
                break;
        }
    }
    return image;
}
