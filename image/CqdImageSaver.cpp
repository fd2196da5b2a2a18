#include "image/CqdImageSaver.h"

#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TIFFLoader.h"

namespace {

struct FormatRow {
    int code;
    const char* extension;
    std::unique_ptr<CqdImageSaver> (*make)();
};

template <typename S>
[[maybe_unused]] std::unique_ptr<CqdImageSaver> Make() {
    return std::make_unique<S>();
}

// One row per output format; a format whose saver is not built yet has no maker.
const FormatRow kFormats[] = {
    {ImageFormatIFF, ".iff", nullptr}, {ImageFormatJPEG, ".jpg", Make<CqdJPGSaver>},
    {ImageFormatPIC, ".pic", nullptr}, {ImageFormatPNG, ".png", Make<CqdPNGSaver>},
    {ImageFormatPNM, ".ppm", nullptr}, {ImageFormatSGI, ".sgi", nullptr},
    {ImageFormatTGA, ".tga", nullptr}, {ImageFormatTIFF, ".tif", Make<CqdTIFFSaver>},
};

const FormatRow* Find(int code) {
    for (const FormatRow& row : kFormats)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

std::unique_ptr<CqdImageSaver> CreateImageSaver(int formatCode) {
    const FormatRow* row = Find(formatCode);
    return row && row->make ? row->make() : nullptr;
}

const char* ImageFormatExtension(int formatCode) {
    const FormatRow* row = Find(formatCode);
    return row ? row->extension : "";
}
