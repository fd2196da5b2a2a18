/*
 * Reads and writes TGA pictures. The header, the ID text, the colour map and the pixels follow one
 * another in the file, so the reading helpers share the stream's position and have to run in that
 * order. Load gets the layout from TgaReadLayout, fetches rows in file form, through PacketReader
 * when they are run-length coded, and has TgaLayout::Convert turn them into image rows. LoadRegion
 * seeks straight to the rows it needs in an uncompressed file and leaves the others to the base
 * class. CqdTGASaver narrows samples to 8 bits, then writes header, rows from the bottom up,
 * extension area and footer.
 */
#include "image/TGALoader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string>

#include "image/CqdFileCoder.h"
#include "image/CqdImageFlip.h"

namespace {

constexpr int kTgaHeaderBytes = 18;
constexpr int kFooterBytes = 26;
constexpr int kExtensionBytes = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE";

// 5-bit channel values widened to 8 bits, the low bits repeating the high ones.
constexpr std::array<uint8_t, 32> kFiveBits = [] {
    std::array<uint8_t, 32> t{};
    // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, so full intensity stays full; a plain
    // shift would stop at 248.
    for (int v = 0; v < 32; ++v) t[v] = uint8_t(v << 3 | v >> 2);
    return t;
}();

// Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; the top bit is dropped. 0x7C00
// gives red 255 with green and blue 0.
CqdColor FromWord(uint16_t w) {
    return CqdColor(kFiveBits[(w >> 10) & 31], kFiveBits[(w >> 5) & 31], kFiveBits[w & 31]);
}

// How the pixels of one file are stored and what they become.
struct TgaLayout {
    ImageTypeCode type = ImageTypeFloat;
    int bytesPerPixel = 0;
    bool mapped = false;
    bool runLength = false;
    std::vector<CqdColor> map;
    // Pixel value that names map[0]. With mapFirst 16 and four entries, pixel 18 takes entry 2,
    // while 15 and 20 are outside the map.
    int mapFirst = 0;

    // Converts n file pixels into image pixels; false for a colour index outside the map.
    bool Convert(const uint8_t* from, uint8_t* to, int n) const {
        // Mapped and 16-bit pixels grow to three bytes, so `from` and `to` must be separate
        // buffers. Copying three bytes of a CqdColor relies on it lying in memory blue first, like
        // an image pixel.
        switch (bytesPerPixel) {
            case 1:
                if (!mapped) {
                    std::memcpy(to, from, size_t(n));
                    return true;
                }
                for (int i = 0; i < n; ++i) {
                    const int entry = int(from[i]) - mapFirst;
                    if (entry < 0 || entry >= int(map.size())) return false;
                    std::memcpy(to + 3 * i, &map[size_t(entry)], 3);
                }
                return true;
            case 2:
                for (int i = 0; i < n; ++i) {
                    const CqdColor c = FromWord(uint16_t(from[2 * i] | from[2 * i + 1] << 8));
                    std::memcpy(to + 3 * i, &c, 3);
                }
                return true;
            default:
                // 24 and 32 bits are stored blue first, as the images hold them.
                std::memcpy(to, from, size_t(n) * size_t(bytesPerPixel));
                return true;
        }
    }
};

// Null when the header describes pixels the reader takes, else why not.
std::string ChooseLayout(const TGALoader::Header& h, TgaLayout& layout) {
    const int type = h.imageType;
    // Run-length types are the plain ones plus 8: 10 becomes base 2, true colour. Type 0, or 12
    // with its base of 4, matches no branch below and is refused.
    layout.runLength = type >= 9;
    const int base = layout.runLength ? type - 8 : type;
    if (h.pixelDepth == 8 && base == 1) {
        layout.type = ImageTypeRGB8;
        layout.mapped = true;
    } else if (h.pixelDepth == 8 && base == 3) {
        layout.type = ImageTypeGray8;
    } else if ((h.pixelDepth == 16 || h.pixelDepth == 24) && base == 2) {
        layout.type = ImageTypeRGB8;
    } else if (h.pixelDepth == 32 && base == 2) {
        layout.type = ImageTypeRGBA8;
    } else {
        return "a TGA layout that is not read (image type " + std::to_string(type) + ", " +
               std::to_string(h.pixelDepth) + " bits a pixel)";
    }
    // Exact for the accepted depths of 8, 16, 24 and 32, giving 1 to 4 bytes. PacketReader's pixel
    // buffer depends on that upper limit.
    layout.bytesPerPixel = h.pixelDepth / 8;
    if (!CpqdLoader::SizeAllowed(h.width, h.height)) return CpqdLoader::SizeRefused(h.width, h.height);
    return {};
}

constexpr const char* kBadMap = "a TGA colour map that is empty or of an entry size that is not read";

// Reads the colour map of a colour-mapped file into the layout, or skips the map of any other.
// Null when it could, else why not.
const char* ReadMap(CqdFileReader& in, const TGALoader::Header& h, TgaLayout& layout) {
    const int entrySize = h.colorMapEntrySize;
    // A map can be present even when the pixels don't use it, and must be passed over for the
    // stream to stand at the pixels. Entry sizes round up to whole bytes: 15 bits take (15 + 7) /
    // 8 = 2.
    if (!layout.mapped)
        return h.colorMapLength == 0 || in.Skip(int64_t(h.colorMapLength) * ((entrySize + 7) / 8))
                   ? nullptr
                   : CpqdLoader::kTruncated;
    if (h.colorMapLength == 0) return kBadMap;
    int entryBytes;
    switch (entrySize) {
        case 15:
        case 16:
            entryBytes = 2;
            break;
        case 24:
            entryBytes = 3;
            break;
        case 32:
            entryBytes = 4;
            break;
        default:
            return kBadMap;
    }
    // The length is a 16-bit field, so this buffer stays within 65535 * 4 bytes whatever the
    // header says.
    std::vector<uint8_t> raw(size_t(h.colorMapLength) * size_t(entryBytes));
    if (!in.Bytes(raw.data(), raw.size())) return CpqdLoader::kTruncated;
    layout.map.resize(h.colorMapLength);
    layout.mapFirst = h.colorMapFirst;
    for (size_t i = 0; i < layout.map.size(); ++i) {
        const uint8_t* e = &raw[i * size_t(entryBytes)];
        // Entries of 24 and 32 bits are stored blue, green, red; the fourth byte of a 32-bit entry
        // is ignored, since mapped pictures become RGB8.
        layout.map[i] = entryBytes == 2 ? FromWord(uint16_t(e[0] | e[1] << 8)) : CqdColor(e[2], e[1], e[0]);
    }
    return nullptr;
}

// Packets may run from one row into the next, so the state outlives a row.
class PacketReader {
public:
    PacketReader(CqdFileReader& in, int bytesPerPixel) : m_in(in), m_bpp(size_t(bytesPerPixel)) {}

    // Fills one row with `width` pixels still in file form. With a width of 5 and a run of 8, the
    // first call takes 5 and leaves m_left at 3, and the next call starts with those 3 before
    // reading a header.
    bool Row(uint8_t* row, int width) {
        int filled = 0;
        while (filled < width) {
            if (m_left == 0) {
                const uint8_t h = m_in.U8();
                m_run = (h & 0x80) != 0;
                // The low seven bits hold the count less one, so a packet has 1 to 128 pixels and
                // the loop always advances.
                m_left = (h & 0x7F) + 1;
                if (m_run) m_in.Bytes(m_pixel, m_bpp);
                if (!m_in.Ok()) return false;
            }
            const int n = std::min(m_left, width - filled);
            uint8_t* to = row + size_t(filled) * m_bpp;
            if (m_run) {
                for (int i = 0; i < n; ++i) std::memcpy(to + size_t(i) * m_bpp, m_pixel, m_bpp);
            } else if (!m_in.Bytes(to, size_t(n) * m_bpp)) {
                return false;
            }
            filled += n;
            m_left -= n;
        }
        return true;
    }

private:
    CqdFileReader& m_in;
    size_t m_bpp;
    // Pixels of the current packet not yet handed out; zero makes Row read the next packet header.
    int m_left = 0;
    bool m_run = false;
    uint8_t m_pixel[4] = {};
};

// The 18-byte header of the file; false when the file is shorter.
bool TgaReadHeader(CqdFileReader& in, TGALoader::Header& h) {
    // The reads below follow the file's field order and add up to 18 bytes. Their success is
    // tested once at the end, so the fields mean nothing when this returns false.
    in.Seek(0);
    h.idLength = in.U8();
    h.colorMapType = in.U8();
    h.imageType = in.U8();
    h.colorMapFirst = in.U16LE();
    h.colorMapLength = in.U16LE();
    h.colorMapEntrySize = in.U8();
    h.xOrigin = in.U16LE();
    h.yOrigin = in.U16LE();
    h.width = in.U16LE();
    h.height = in.U16LE();
    h.pixelDepth = in.U8();
    h.descriptor = in.U8();
    return in.Ok();
}

constexpr const char* kBadIndex = "a TGA pixel names a colour outside the colour map";

}  // namespace

bool TGALoader::Probe(const Sniff& sniff) const {
    // A TGA 2.0 footer ends in its signature and a dot and zero.
    if (sniff.size >= kFooterBytes && std::memcmp(sniff.tail + 8, kSignature, 16) == 0) return true;
    // Files without the footer have no magic number, so the image type byte has to do. This is a
    // weak test; ChooseLayout makes the real decision when the file is read.
    switch (sniff.header[2]) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
            return true;
    }
    return false;
}

namespace {

// The header, the layout and the colour map, with the file left at the pixels; empty when the
// file is long enough for the pixels they announce, else why not.
std::string TgaReadLayout(CqdFileReader& in, TGALoader::Header& header, TgaLayout& layout) {
    if (!TgaReadHeader(in, header)) return CpqdLoader::kTruncated;
    if (std::string failure = ChooseLayout(header, layout); !failure.empty()) return failure;
    if (!in.Seek(kTgaHeaderBytes + header.idLength)) return CpqdLoader::kTruncated;
    if (const char* failure = ReadMap(in, header, layout)) return failure;
    // A 100 by 100 RGB picture needs 30000 bytes uncompressed, but as runs at least (10000 + 127)
    // / 128 = 79 packets of 4 bytes, or 316.
    const int64_t pixels = int64_t(header.width) * header.height, bpp = layout.bytesPerPixel;
    // A packet holds at most 128 pixels, so even run-length data has a least size.
    const int64_t least = layout.runLength ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
    // Load allocates the picture after this test, so a short file announcing a huge one is refused
    // first.
    if (!in.Holds(in.Tell(), least)) return CpqdLoader::kTruncated;
    return {};
}

}  // namespace

// Makes the same checks as Load short of decoding. A run-length file that breaks off later, or a
// pixel outside the map, can therefore pass here and still fail in Load.
bool TGALoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    Header header;
    TgaLayout layout;
    if (std::string failure = TgaReadLayout(in, header, layout); !failure.empty())
        return file.Refuse(std::move(failure));
    info = {header.width, header.height, layout.type};
    return true;
}

std::unique_ptr<CqdImage> TGALoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    Header header;
    TgaLayout layout;
    if (std::string failure = TgaReadLayout(in, header, layout); !failure.empty()) return file.Fail(std::move(failure));
    const int w = header.width, h = header.height;
    const int64_t bpp = layout.bytesPerPixel;

    std::unique_ptr<CqdImage> image = CreateImage(layout.type, w, h);
    std::vector<uint8_t> row(size_t(w) * size_t(bpp));
    PacketReader packets(in, layout.bytesPerPixel);
    // The first file row is taken as the bottom one. Files stored in another orientation are
    // decoded the same way and turned round afterwards.
    for (int y = h - 1; y >= 0; --y) {
        const bool read = layout.runLength ? packets.Row(row.data(), w) : in.Bytes(row.data(), row.size());
        if (!read) return file.Fail(kTruncated);
        if (!layout.Convert(row.data(), image->rows[y], w)) return file.Fail(kBadIndex);
    }
    if (header.TopToBottom()) FlipImageRows(*image);
    if (header.RightToLeft()) MirrorImageRows(*image);
    return image;
}

std::unique_ptr<CqdImage> TGALoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    CqdFileReader in(file.stream);
    Header header;
    if (!TgaReadHeader(in, header)) return file.Fail(kTruncated);
    // Run-length rows have no computable offset, so seeking to a row works for uncompressed types
    // alone.
    if (header.imageType > 3) return CpqdLoader::LoadRegion(file, x, y, w, h);
    const int width = header.width, height = header.height;
    TgaLayout layout;
    if (std::string failure = ChooseLayout(header, layout); !failure.empty()) return file.Fail(std::move(failure));
    // Tested before the rectangle is mirrored, so the message carries the caller's coordinates;
    // the 64-bit sums keep x + w and y + h from overflowing.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
        return file.Fail(RegionOutside(x, y, w, h, width, height));
    // Moves the rectangle to where its pixels are stored: in a width of 100, columns 10 to 29
    // become x = 100 - 10 - 20 = 70. The flips at the end restore the order inside the region.
    if (header.RightToLeft()) x = width - x - w;
    if (header.TopToBottom()) y = height - y - h;
    if (!in.Seek(kTgaHeaderBytes + header.idLength)) return file.Fail(kTruncated);
    if (const char* failure = ReadMap(in, header, layout)) return file.Fail(failure);

    const int64_t dataStart = in.Tell();
    const int64_t bpp = layout.bytesPerPixel;
    std::unique_ptr<CqdImage> region = CreateImage(layout.type, w, h);
    std::vector<uint8_t> row(size_t(w) * size_t(bpp));
    // File rows run from the bottom of the (unflipped) picture; region row h - 1 is the lowest.
    // An empty rectangle gives an image without rows, so there is nothing to read.
    for (int i = 0; i < region->height; ++i) {
        // With height 100, y 10 and h 20, the first pass reads file row 70, which is picture row
        // 29 and goes to region row 19.
        const int64_t fileRow = int64_t(height) - y - h + i;
        if (!in.Seek(dataStart + (fileRow * width + x) * bpp) || !in.Bytes(row.data(), row.size()))
            return file.Fail(kTruncated);
        if (!layout.Convert(row.data(), region->rows[h - 1 - i], w)) return file.Fail(kBadIndex);
    }
    if (header.TopToBottom()) FlipImageRows(*region);
    if (header.RightToLeft()) MirrorImageRows(*region);
    return region;
}

// Appends one row's packets to `out`, equal neighbours as runs and the rest gathered into raw
// packets. Pixels A A A B C give 130 A 1 B C. No packet crosses rows, since the state starts
// afresh on each call.
void CqdTGASaver::EncodeRow(const uint8_t* row, int width, int bytesPerPixel, std::vector<uint8_t>& out) {
    const size_t p = size_t(bytesPerPixel);
    // Kept as an index because inserting into `out` may move its storage.
    size_t rawHeader = 0;
    bool rawOpen = false;
    auto single = [&](const uint8_t* pixel) {
        if (rawOpen) {
            ++out[rawHeader];
        } else {
            rawHeader = out.size();
            out.push_back(0);
            rawOpen = true;
        }
        out.insert(out.end(), pixel, pixel + p);
        // A header of 127 already stands for 128 pixels; one more would set the run bit.
        if (out[rawHeader] == 127) rawOpen = false;
    };
    for (int i = 0; i < width;) {
        const uint8_t* pixel = row + size_t(i) * p;
        int n = 1;
        while (i + n < width && std::memcmp(row + size_t(i + n) * p, pixel, p) == 0) ++n;
        i += n;
        if (n == 1) {
            single(pixel);
            continue;
        }
        // A run ends the raw packet before it, whose pixels must follow its header without a gap.
        rawOpen = false;
        // A run of 300 gives two packets of 128 and one of 44, with header 44 + 127 = 171. A run
        // of 129 leaves one pixel, which goes to a raw packet that later singles can join.
        for (; n > 128; n -= 128) {
            out.push_back(255);
            out.insert(out.end(), pixel, pixel + p);
        }
        if (n >= 2) {
            out.push_back(uint8_t(n + 127));
            out.insert(out.end(), pixel, pixel + p);
        } else {
            single(pixel);
        }
    }
}

bool CqdTGASaver::Save(const CqdImage& source, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(source)) return Fail(refusal);
    // Width and height are 16-bit fields.
    if (source.width > 65535 || source.height > 65535) return Fail(SideTooLarge("TGA", source, 65535));
    ImageTypeCode to;
    switch (source.GetType()) {
        case ImageTypeGray8:
        case ImageTypeGray16:
            to = ImageTypeGray8;
            break;
        case ImageTypeRGB8:
        case ImageTypeRGB16:
            to = ImageTypeRGB8;
            break;
        case ImageTypeRGBA8:
        case ImageTypeRGBA16:
            to = ImageTypeRGBA8;
            break;
        default:
            return false;  // float images were refused above
    }
    // Declared out here because `image` may point to what it owns, and the writer below reads
    // `image` until the save ends.
    std::unique_ptr<CqdImage> converted;
    const CqdImage* image = ImageForSaving(source, to, converted);
    if (!image) return Fail(kNoMemoryToSave);
    const bool grey = to == ImageTypeGray8, alpha = to == ImageTypeRGBA8;
    const int bpp = grey ? 1 : alpha ? 4 : 3;
    const bool rle = compression;

    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        out.U8(0);
        out.U8(0);
        out.U8(grey ? (rle ? 11 : 3) : (rle ? 10 : 2));
        out.U16LE(0);
        out.U16LE(0);
        out.U8(0);
        out.U16LE(0);
        out.U16LE(0);
        out.U16LE(uint32_t(image->width));
        out.U16LE(uint32_t(image->height));
        out.U8(uint32_t(bpp * 8));
        // Eight alpha bits for RGBA. The orientation bits stay clear, which matches writing the
        // rows from the bottom up.
        out.U8(alpha ? 8 : 0);

        const size_t rowBytes = size_t(image->width) * size_t(bpp);
        std::vector<uint8_t> packets;
        // A packet adds one header byte and stores no more pixel bytes than it covers, so twice
        // the row is always enough.
        packets.reserve(2 * rowBytes);
        for (int y = image->height - 1; y >= 0 && out.Ok(); --y) {
            if (!rle) {
                out.Bytes(image->rows[y], rowBytes);
                continue;
            }
            packets.clear();
            EncodeRow(image->rows[y], image->width, bpp, packets);
            out.Bytes(packets.data(), packets.size());
        }

        // The footer stores this position in 32 bits. With run-length data it isn't known until
        // the rows are written, so the limit is tested here.
        const int64_t extension = out.Tell();
        if (extension < 0 || extension > int64_t(UINT32_MAX)) {
            m_error = "the picture's pixels leave no room for a TGA extension area within 4 GiB";
            return false;
        }
        std::tm local{};
        const std::time_t now = std::time(nullptr);
        const bool haveTime = localtime_r(&now, &local) != nullptr;
        // The fields from here to the attribute byte must add up to 495, the size announced.
        out.U16LE(kExtensionBytes);
        out.Zeros(41 + 324);
        // tm_mon counts from 0 and tm_year from 1900, hence the additions. When no local time can
        // be had, the whole stamp is zero.
        out.U16LE(haveTime ? uint32_t(local.tm_mon + 1) : 0);
        out.U16LE(haveTime ? uint32_t(local.tm_mday) : 0);
        out.U16LE(haveTime ? uint32_t(local.tm_year + 1900) : 0);
        out.U16LE(haveTime ? uint32_t(local.tm_hour) : 0);
        out.U16LE(haveTime ? uint32_t(local.tm_min) : 0);
        out.U16LE(haveTime ? uint32_t(local.tm_sec) : 0);
        out.Zeros(41 + 6);
        char software[41] = "Quandor";
        // Writes all 41 bytes, zeros after the text included, as the field has a fixed width.
        out.Bytes(software, sizeof software);
        out.U16LE(100);
        out.U8(' ');
        out.Zeros(4);
        out.U16LE(1);
        out.U16LE(1);
        out.U16LE(1000);
        out.U16LE(1000);
        out.Zeros(12);
        out.U8(alpha ? 3 : 0);

        // The footer is two 4-byte offsets and 18 signature bytes, the last being the literal's
        // own terminating zero. These 26 bytes must end the file, where Probe finds the signature
        // 8 bytes into them.
        out.U32LE(uint32_t(extension));
        out.U32LE(0);
        out.Bytes("TRUEVISION-XFILE.", 18);
        return out.Ok();
    });
}

// Takes effect with the next Save, which copies the setting before it starts writing.
void CqdTGASaver::ApplyPreferences(const CqdPreferences& preferences) { compression = preferences.GetTgaCompression(); }
