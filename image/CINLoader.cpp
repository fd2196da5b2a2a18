#include "image/CINLoader.h"

#include <cmath>
#include <string>
#include <vector>

#include "image/CqdFileCoder.h"

namespace {

constexpr int kHeaderBytes = 192 + 488 + 32 + 312;

uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct Header {
    int64_t dataOffset = 0;
    int width = 0;
    int height = 0;
};

// Null when the header was read and the file holds the pixels it announces, else why not.
std::string ReadHeader(CqdFileReader& in, Header& h) {
    uint8_t b[kHeaderBytes];
    if (!in.Seek(0) || !in.Bytes(b, sizeof b)) return CpqdLoader::kTruncated;
    h.dataOffset = BE32(b + 4);
    const uint32_t width = BE32(b + 200), height = BE32(b + 204);
    // Orientation, channel count, channel 0's depth, then interleave, packing, sign, sense and
    // both paddings of the data format.
    if (b[192] != 0 || b[193] != 3 || b[198] != 10 || b[680] != 0 || b[681] != 5 || b[682] != 0 || b[683] != 0 ||
        BE32(b + 684) != 0 || BE32(b + 688) != 0)
        return "a Cineon layout that is not read (only three 10-bit channels packed in 32 bits, rows from the top)";
    if (!CpqdLoader::SizeAllowed(width, height)) return CpqdLoader::SizeRefused(width, height);
    h.width = int(width);
    h.height = int(height);
    if (!in.Holds(h.dataOffset, 4 * int64_t(h.width) * h.height)) return CpqdLoader::kTruncated;
    return {};
}

// Converts `count` packed words into RGB16 pixels.
void Convert(const uint8_t* words, CqdColor16* to, int count) {
    const std::array<uint16_t, 1024>& t = CINLoader::LogToLinear();
    for (int i = 0; i < count; ++i) {
        const uint32_t w = BE32(words + 4 * i);
        to[i] = CqdColor16(t[(w >> 22) & 0x3FF], t[(w >> 12) & 0x3FF], t[(w >> 2) & 0x3FF]);
    }
}

}  // namespace

const std::array<uint16_t, 1024>& CINLoader::LogToLinear() {
    static const std::array<uint16_t, 1024> table = [] {
        // Film conversion: 0.002 density per code value, negative gamma 0.6, display gamma
        // factor 1/1.7, black at 95, white at 685, soft clip bending at 615 and reaching full
        // scale at 965.
        const double k = 0.002 / 0.6 / 1.7;
        const double gain = 65535.0 / (1.0 - std::pow(10.0, (95 - 685) * k));
        const double offset = gain - 65535.0;
        const double kneeOffset = std::pow(10.0, (615 - 685) * k) * gain - offset;
        const double kneeGain = (65535.0 - kneeOffset) / std::pow(350.0, 0.7);
        std::array<uint16_t, 1024> t{};
        for (int c = 0; c < 1024; ++c) {
            double v = 0;
            if (c >= 95 && c <= 615)
                v = std::pow(10.0, (c - 685) * k) * gain - offset;
            else if (c > 615)
                v = std::pow(double(c - 615), 0.7) * kneeGain + kneeOffset;
            v = std::round(v);
            t[size_t(c)] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
        return t;
    }();
    return table;
}

bool CINLoader::Probe(const Sniff& sniff) const {
    const uint8_t* header = sniff.header;
    return header[0] == 0x80 && header[1] == 0x2A && header[2] == 0x5F && header[3] == 0xD7;
}

std::unique_ptr<CqdImage> CINLoader::Load(CqdLoadFile& file) const {
    CqdFileReader in(file.stream);
    Header h;
    if (std::string failure = ReadHeader(in, h); !failure.empty()) return file.Fail(std::move(failure));
    auto image = std::make_unique<CqdImageRGB16>(h.width, h.height);
    std::vector<uint8_t> words(4 * size_t(h.width));
    if (!in.Seek(h.dataOffset)) return file.Fail(kTruncated);
    for (int y = 0; y < h.height; ++y) {
        if (!in.Bytes(words.data(), words.size())) return file.Fail(kTruncated);
        Convert(words.data(), image->Row(y), h.width);
    }
    return image;
}

bool CINLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    CqdFileReader in(file.stream);
    Header h;
    if (std::string failure = ReadHeader(in, h); !failure.empty()) return file.Refuse(std::move(failure));
    info = {h.width, h.height, ImageTypeRGB16};
    return true;
}

std::unique_ptr<CqdImage> CINLoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    CqdFileReader in(file.stream);
    Header hd;
    if (std::string failure = ReadHeader(in, hd); !failure.empty()) return file.Fail(std::move(failure));
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > hd.width || int64_t(y) + h > hd.height)
        return file.Fail(RegionOutside(x, y, w, h, hd.width, hd.height));
    auto region = std::make_unique<CqdImageRGB16>(w, h);
    std::vector<uint8_t> words(4 * size_t(w));
    // Every row from its absolute place, so that the top row needs no step back before the data.
    // An empty rectangle gives an image without rows, so there is nothing to read.
    for (int i = 0; i < region->height; ++i) {
        if (!in.Seek(hd.dataOffset + 4 * ((int64_t(y) + i) * hd.width + x)) || !in.Bytes(words.data(), words.size()))
            return file.Fail(kTruncated);
        Convert(words.data(), region->Row(i), w);
    }
    return region;
}
