// Interface of the image file loaders. A loader recognises its format from the first bytes of a
// file (Probe), reads the whole image (Load) or a rectangle of it (LoadRegion). Loaders are used
// through CqdLoaderRegistry, which opens the file, probes the loaders in a fixed order and hands
// the stream to the first that accepts; a new format is one new class and one row in the
// registry's table. Every loader treats its file as hostile: sizes are checked against
// CpqdLoader::SizeAllowed before anything is allocated, and a short or corrupt file gives null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image/CqdImage.h"

class CpqdLoader {
public:
    // Bytes of the file start that every probe sees, zero-filled past the end of a short file.
    static constexpr int kHeaderSize = 256;

    // Upper limits for the images any loader makes: a side of up to 2^20 pixels and a gigapixel
    // in all, so that a damaged header cannot ask for more memory than a real panorama needs.
    static constexpr int64_t kMaxSide = int64_t{1} << 20;
    static constexpr int64_t kMaxPixels = int64_t{1} << 30;

    virtual ~CpqdLoader() = default;

    // True when the loader takes the file. May read and reposition the stream but never closes it.
    virtual bool Probe(std::FILE* stream, const uint8_t* header, const std::string& fileName) = 0;
    // A new image, row 0 the top row of the picture, or null. Positions the stream itself.
    virtual std::unique_ptr<CqdImage> Load(std::FILE* stream) = 0;
    // The w x h rectangle with top-left pixel (x, y), or null. This base version loads the whole
    // image and crops it, so a rectangle outside the image gives the empty image.
    virtual std::unique_ptr<CqdImage> LoadRegion(std::FILE* stream, int x, int y, int w, int h);

    // True for sizes a loader may allocate: both sides within 1..kMaxSide and the pixel count
    // within kMaxPixels.
    static bool SizeAllowed(int64_t width, int64_t height);
    // Bytes in the stream (its position is kept), or -1 when it cannot be told.
    static int64_t StreamSize(std::FILE* stream);

protected:
    CpqdLoader() = default;
};
