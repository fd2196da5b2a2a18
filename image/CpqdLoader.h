// Interface of the image file loaders. A loader recognises its format from the first and last
// bytes of a file (Probe), reads the whole image (Load) or a rectangle of it (LoadRegion), or only
// tells the size and pixel type a load would give (ReadInfo, from the file's header). Loaders
// are used through CqdLoaderRegistry, which opens the file, reads the bytes every probe looks at
// once, asks the loaders in a fixed order and hands the file to the first that accepts; a new
// format is one new class and one row in the registry's table.
//
// Loaders keep no state: everything one load needs travels in its CqdLoadFile, so one loader
// object serves any number of loads on any number of threads at once. Every loader treats its file
// as hostile: sizes are checked against CpqdLoader::SizeAllowed before anything is allocated, and a
// short or corrupt file gives null with the reason in CqdLoadFile::error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image/CqdImage.h"

// One load in progress: the open file, read from wherever the loader positions it, and why the
// load failed when it does.
struct CqdLoadFile {
    std::FILE* stream;
    const std::string& name;  // the name the file was opened by
    std::string error;        // empty until a failure is reported

    // Keeps the first reason given (a later one is usually a consequence of it) and gives null, so
    // that a loader can `return file.Fail("...")`.
    std::nullptr_t Fail(std::string reason) {
        if (error.empty()) error = std::move(reason);
        return nullptr;
    }
    // The same for operations that answer true or false: `return file.Refuse("...")`.
    bool Refuse(std::string reason) {
        Fail(std::move(reason));
        return false;
    }
};

// The size and pixel type of the image a load of a file gives.
struct CqdImageInfo {
    int width = 0;
    int height = 0;
    ImageTypeCode type = ImageTypeFloat;
};

class CpqdLoader {
public:
    // Bytes of the file start that every probe sees, zero-filled past the end of a short file.
    static constexpr int kHeaderSize = 256;
    // Bytes of the file end that every probe sees (a TGA 2.0 footer), zero-filled for a file
    // shorter than that.
    static constexpr int kTailSize = 26;

    // Upper limits for the images any loader makes: a side of up to 2^20 pixels and a gigapixel
    // in all, so that a damaged header cannot ask for more memory than a real panorama needs.
    static constexpr int64_t kMaxSide = int64_t{1} << 20;
    static constexpr int64_t kMaxPixels = int64_t{1} << 30;

    // What a probe may look at: bytes the registry read once for all of them.
    struct Sniff {
        const uint8_t* header;  // kHeaderSize bytes
        const uint8_t* tail;    // kTailSize bytes
        int64_t size;           // bytes in the file, or -1 when it cannot be told
    };

    virtual ~CpqdLoader() = default;

    // True when the loader takes the file; decided from the sniffed bytes alone.
    virtual bool Probe(const Sniff& sniff) const = 0;
    // A new image, row 0 the top row of the picture, or null with file.error set. Positions the
    // stream itself and never closes it.
    virtual std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const = 0;
    // The w x h rectangle with top-left pixel (x, y), or null. This base version loads the whole
    // image and crops it, so a rectangle outside the image gives the empty image.
    virtual std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const;
    // The size and type Load gives, without decoding the pixels where the format's header tells them;
    // false, with file.error set, for every file whose header makes Load fail (a file whose pixel data
    // is damaged may still pass). This base version loads the image and measures it.
    virtual bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const;

    // True for sizes a loader may allocate: both sides within 1..kMaxSide and the pixel count
    // within kMaxPixels.
    static bool SizeAllowed(int64_t width, int64_t height);
    // Bytes in the stream (its position is kept), or -1 when it cannot be told.
    static int64_t StreamSize(std::FILE* stream);

    // The reasons several loaders give, worded alike.
    static std::string SizeRefused(int64_t width, int64_t height);  // a size SizeAllowed refuses
    static std::string RegionOutside(int x, int y, int w, int h, int64_t width, int64_t height);
    static constexpr const char* kTruncated = "the file ends before the picture does";

protected:
    CpqdLoader() = default;
};
