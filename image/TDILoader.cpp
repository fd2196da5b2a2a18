#include "image/TDILoader.h"

#include <cstring>
#include <string>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

constexpr uint32_t Id(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kFOR4 = Id("FOR4"), kCIMG = Id("CIMG"), kTBMP = Id("TBMP"), kTBHD = Id("TBHD"), kRGBA = Id("RGBA"),
                   kFVER = Id("FVER");

int64_t Align4(int64_t position) { return (position + 3) & ~int64_t{3}; }

struct Chunk {
    int64_t start = 0;
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t type = 0;  // groups only

    bool Is(uint32_t groupType) const { return id == kFOR4 && type == groupType; }
};

bool ReadChunk(CqdFileReader& in, Chunk& c) {
    c.start = in.Tell();
    c.id = in.U32BE();
    c.size = in.U32BE();
    c.type = c.id == kFOR4 ? in.U32BE() : 0;
    return in.Ok();
}

// Seeks past the chunk and its padding; a group's size already counts its type.
bool SkipChunk(CqdFileReader& in, const Chunk& c) { return in.Seek(Align4(c.start + 8 + int64_t(c.size))); }

// Channel order in the file and where each channel lies in memory (blue first).
struct TdiLayout {
    int channels = 1;
    int bytes = 1;  // per channel
    int memoryChannel[4] = {0, 0, 0, 0};

    int PixelBytes() const { return channels * bytes; }
};

TdiLayout MakeLayout(int channels, int bytes) {
    TdiLayout l;
    l.channels = channels;
    l.bytes = bytes;
    // Files hold grey; blue, green, red; or alpha, blue, green, red.
    static const int kRGB[] = {0, 1, 2}, kRGBA[] = {3, 0, 1, 2};
    for (int c = 0; c < channels; ++c) l.memoryChannel[c] = channels == 3 ? kRGB[c] : channels == 4 ? kRGBA[c] : 0;
    return l;
}

// Sets byte `part` (0 the high byte of a 16-bit value, 1 the low byte) of file channel `c` of the
// pixel at (x, row).
inline void SetByte(const TdiLayout& l, uint8_t* row, int x, int c, int part, uint8_t v) {
    const size_t at = size_t(x) * size_t(l.channels) + size_t(l.memoryChannel[c]);
    if (l.bytes == 1) {
        row[at] = v;
        return;
    }
    uint16_t& s = reinterpret_cast<uint16_t*>(row)[at];
    s = part == 0 ? uint16_t((s & 0x00FF) | v << 8) : uint16_t((s & 0xFF00) | v);
}

// Decodes one byte plane of `count` bytes from `data`; false when a packet runs past the plane
// or the data.
bool DecodePlane(const uint8_t*& data, const uint8_t* end, uint8_t* plane, size_t count) {
    size_t o = 0;
    while (o < count) {
        if (data >= end) return false;
        const uint8_t c = *data++;
        const size_t n = (c & 0x7F) + 1u;
        if (o + n > count) return false;
        if (c & 0x80) {
            if (data >= end) return false;
            std::memset(plane + o, *data++, n);
        } else {
            if (size_t(end - data) < n) return false;
            std::memcpy(plane + o, data, n);
            data += n;
        }
        o += n;
    }
    return true;
}

constexpr const char* kBadTile = "an IFF tile lies outside the picture or its data outside the tile";

// Null when the tile was read, else why not.
const char* ReadTile(CqdFileReader& in, const Chunk& chunk, const TdiLayout& l, CqdImage& image) {
    const int x1 = in.U16BE(), y1 = in.U16BE(), x2 = in.U16BE(), y2 = in.U16BE();
    if (!in.Ok()) return CpqdLoader::kTruncated;
    if (x1 > x2 || y1 > y2 || x2 >= image.width || y2 >= image.height || chunk.size < 8) return kBadTile;
    const int tw = x2 - x1 + 1, th = y2 - y1 + 1;
    const size_t pixels = size_t(tw) * size_t(th);
    const size_t plain = pixels * size_t(l.PixelBytes());
    const size_t dataBytes = chunk.size - 8;
    const bool runLength = dataBytes < plain;
    const size_t need = runLength ? dataBytes : plain;
    if (!in.Holds(in.Tell(), int64_t(need))) return CpqdLoader::kTruncated;
    std::vector<uint8_t> data(need);
    if (!in.Bytes(data.data(), data.size())) return CpqdLoader::kTruncated;

    // Tile rows run from the tile's bottom row up; y1 counts from the bottom of the picture.
    auto rowOf = [&](int i) { return image.rows[image.height - 1 - y1 - i]; };
    if (!runLength) {
        const uint8_t* p = data.data();
        for (int i = 0; i < th; ++i) {
            uint8_t* row = rowOf(i);
            for (int x = x1; x <= x2; ++x)
                for (int c = 0; c < l.channels; ++c)
                    for (int part = 0; part < l.bytes; ++part) SetByte(l, row, x, c, part, *p++);
        }
        return nullptr;
    }
    // One plane per channel byte: the high bytes of every channel, then the low bytes.
    const uint8_t* at = data.data();
    const uint8_t* end = at + data.size();
    std::vector<uint8_t> plane(pixels);
    for (int part = 0; part < l.bytes; ++part) {
        for (int c = 0; c < l.channels; ++c) {
            if (!DecodePlane(at, end, plane.data(), pixels)) return kBadTile;
            const uint8_t* v = plane.data();
            for (int i = 0; i < th; ++i) {
                uint8_t* row = rowOf(i);
                for (int x = x1; x <= x2; ++x) SetByte(l, row, x, c, part, *v++);
            }
        }
    }
    return nullptr;
}

}  // namespace

bool TDILoader::Probe(const Sniff& sniff) const { return std::memcmp(sniff.header, "FOR4", 4) == 0; }

namespace {

// What the header chunk announces, with the file left inside the tile group.
struct TdiPicture {
    uint32_t width = 0, height = 0;
    int tiles = 0;
    ImageTypeCode type = ImageTypeFloat;
    TdiLayout layout;
};

// Finds the picture form, reads its header chunk and finds its tile group; empty when all are
// there and of a layout that is read, else why not.
std::string TdiReadPicture(CqdFileReader& in, TdiPicture& p) {
    Chunk c;
    if (!in.Seek(0) || !ReadChunk(in, c)) return CpqdLoader::kTruncated;
    if (!c.Is(kCIMG)) return "an IFF file without a picture form (CIMG)";
    do {
        if (!ReadChunk(in, c)) return "an IFF picture without a header chunk (TBHD)";
    } while (c.id != kTBHD && SkipChunk(in, c));
    // A header shorter than its fields would have them read from the chunks after it.
    if (c.id != kTBHD || c.size < 32) return "an IFF picture without a whole header chunk (TBHD)";

    p.width = in.U32BE(), p.height = in.U32BE();
    in.U16BE();
    in.U16BE();
    const uint32_t flags = in.U32BE();
    const int bytes = in.U16BE();
    p.tiles = in.U16BE();
    const uint32_t compression = in.U32BE();
    // A picture without tiles would come back unset.
    if (!in.Ok() || !SkipChunk(in, c)) return CpqdLoader::kTruncated;
    if (compression >= 2 || (bytes != 0 && bytes != 1) || p.tiles == 0)
        return "an IFF layout that is not read (compression " + std::to_string(compression) + ", " +
               std::to_string(bytes + 1) + " bytes a channel, " + std::to_string(p.tiles) + " tiles)";
    if (!CpqdLoader::SizeAllowed(p.width, p.height)) return CpqdLoader::SizeRefused(p.width, p.height);
    int channels = (flags & 1 ? 3 : 0) + (flags & 2 ? 1 : 0);
    if (channels == 0) channels = 1;
    p.layout = MakeLayout(channels, bytes + 1);

    do {
        if (!ReadChunk(in, c)) return "an IFF picture without its tiles (TBMP)";
    } while (!c.Is(kTBMP) && SkipChunk(in, c));
    if (!c.Is(kTBMP)) return "an IFF picture without its tiles (TBMP)";

    p.type = channels == 1   ? (bytes ? ImageTypeGray16 : ImageTypeGray8)
             : channels == 3 ? (bytes ? ImageTypeRGB16 : ImageTypeRGB8)
                             : (bytes ? ImageTypeRGBA16 : ImageTypeRGBA8);
    return {};
}

}  // namespace

bool TDILoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    TdiPicture p;
    if (std::string failure = TdiReadPicture(in, p); !failure.empty()) return file.Refuse(std::move(failure));
    info = {int(p.width), int(p.height), p.type};
    return true;
}

std::unique_ptr<CqdImage> TDILoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    TdiPicture p;
    if (std::string failure = TdiReadPicture(in, p); !failure.empty()) return file.Fail(std::move(failure));
    // Cleared, since the tiles need not cover the whole picture.
    std::unique_ptr<CqdImage> image = CreateImage(p.type, int(p.width), int(p.height), true);
    Chunk c;
    for (int read = 0; read < p.tiles;) {
        if (!ReadChunk(in, c)) return file.Fail(kTruncated);
        if (c.id == kRGBA) {
            if (const char* failure = ReadTile(in, c, p.layout, *image)) return file.Fail(failure);
            ++read;
        }
        if (!SkipChunk(in, c)) return file.Fail(kTruncated);
    }
    return image;
}

namespace {

// Chunks being written: beginning one pushes it, ending one pads the file to 4 bytes and patches
// the chunk's size.
class ChunkWriter {
public:
    explicit ChunkWriter(CqdFileWriter& out) : m_out(out) {}

    bool Begin(uint32_t id, uint32_t groupType = 0) {
        m_open.push_back(m_out.Tell());
        m_out.U32BE(id);
        m_out.U32BE(0);
        if (id == kFOR4) m_out.U32BE(groupType);
        return m_out.Ok();
    }
    bool End() {
        const int64_t start = m_open.back();
        m_open.pop_back();
        int64_t end = m_out.Tell();
        const int64_t size = end - start - 8;
        if (end % 4) m_out.Zeros(size_t(4 - end % 4));
        end = Align4(end);
        return m_out.Seek(start + 4) && m_out.U32BE(uint32_t(size)) && m_out.Seek(end);
    }

private:
    CqdFileWriter& m_out;
    std::vector<int64_t> m_open;
};

}  // namespace

bool CqdTDISaver::Save(const CqdImage& image, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(image)) return Fail(refusal);
    const int channels = image.GetChannelCount();
    const int bytes = image.GetBitsPerChannel() == 16 ? 2 : 1;
    const TdiLayout layout = MakeLayout(channels, bytes);
    const uint64_t tileBytes = uint64_t(image.width) * uint64_t(image.height) * uint64_t(layout.PixelBytes());
    // The tile rectangle holds 16-bit corners and every chunk a 32-bit size; a picture that does
    // not fit them is refused rather than written with cut sizes.
    constexpr uint64_t kHeadersBytes = 12 + 12 + 40 + 12 + 16 + 3;
    if (image.width > 65536 || image.height > 65536) return Fail(SideTooLarge("IFF", image, 65536));
    if (tileBytes + kHeadersBytes > UINT32_MAX) return Fail("the picture's pixels do not fit an IFF chunk of 4 GiB");

    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        ChunkWriter chunks(out);
        chunks.Begin(kFOR4, kCIMG);
        chunks.Begin(kFVER);
        out.U16BE(1);
        out.U16BE(1);
        chunks.End();
        chunks.Begin(kTBHD);
        out.U32BE(uint32_t(image.width));
        out.U32BE(uint32_t(image.height));
        out.U16BE(1);
        out.U16BE(1);
        out.U32BE(channels == 3 ? 1 : channels == 4 ? 3 : 0);
        out.U16BE(uint32_t(bytes - 1));
        out.U16BE(1);
        out.U32BE(0);
        out.U32BE(0);
        out.U32BE(0);
        chunks.End();
        chunks.Begin(kFOR4, kTBMP);
        chunks.Begin(kRGBA);
        out.U16BE(0);
        out.U16BE(0);
        out.U16BE(uint32_t(image.width - 1));
        out.U16BE(uint32_t(image.height - 1));
        std::vector<uint8_t> row(size_t(image.width) * size_t(layout.PixelBytes()));
        for (int y = image.height - 1; y >= 0 && out.Ok(); --y) {
            uint8_t* p = row.data();
            const uint8_t* from = image.rows[y];
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const size_t at = size_t(x) * size_t(channels) + size_t(layout.memoryChannel[c]);
                    if (bytes == 1) {
                        *p++ = from[at];
                    } else {
                        const uint16_t v = reinterpret_cast<const uint16_t*>(from)[at];
                        *p++ = uint8_t(v >> 8);
                        *p++ = uint8_t(v);
                    }
                }
            out.Bytes(row.data(), row.size());
        }
        chunks.End();
        chunks.End();
        chunks.End();
        return out.Ok();
    });
}
