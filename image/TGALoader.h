// Truevision TGA files. TGALoader reads grey, true-colour (16, 24 and 32 bits) and colour-mapped
// files, plain or run-length encoded, in any of the four orientations; uncompressed files have
// their own region reader. CqdTGASaver writes TGA 2.0 files (extension area and footer) from
// gray8, RGB8 and RGBA8, converting 16-bit images first, plain or run-length encoded by its
// `compression` option. Sizes above the format's 16-bit fields are refused, not truncated.
#pragma once

#include <cstdint>
#include <vector>

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class TGALoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;

    // The 18-byte file header, with the orientation its descriptor gives.
    struct Header {
        uint8_t idLength = 0;
        uint8_t colorMapType = 0;
        uint8_t imageType = 0;
        uint16_t colorMapFirst = 0;
        uint16_t colorMapLength = 0;
        uint8_t colorMapEntrySize = 0;
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelDepth = 0;
        uint8_t descriptor = 0;

        bool RightToLeft() const { return (descriptor & 0x10) != 0; }
        bool TopToBottom() const { return (descriptor & 0x20) != 0; }
    };
    // The last 26 bytes of a TGA 2.0 file.
    struct Footer {
        uint32_t extensionOffset = 0;
        uint32_t developerOffset = 0;
        char signature[18] = {};
    };
};

class CqdTGASaver : public CqdImageSaver {
public:
    bool compression = false;  // run-length encoded image types

    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdTGASaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
    void ApplyPreferences(const CqdPreferences& preferences) override;

    // Appends the run-length packets of one row of `width` pixels of `bytesPerPixel` bytes.
    static void EncodeRow(const uint8_t* row, int width, int bytesPerPixel, std::vector<uint8_t>& out);
};
