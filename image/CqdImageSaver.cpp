/*
 * Maps a format code to its saver and file extension through one table, and runs saves of images
 * whose rows may still be in the making. SaveAsMade either waits for all rows first or publishes
 * the caller's callback in m_rowsReady, where the saver's Save reaches it through RowsReady. The
 * pointer is set only while that Save runs.
 */
#include "image/CqdImageSaver.h"

#include "image/JPGLoader.h"
#include "image/PICTLoader.h"
#include "image/PNGLoader.h"
#include "image/PNMLoader.h"
#include "image/SGILoader.h"
#include "image/TDILoader.h"
#include "image/TGALoader.h"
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
    {ImageFormatIFF, ".iff", Make<CqdTDISaver>},    // IFF image
    {ImageFormatJPEG, ".jpg", Make<CqdJPGSaver>},   // JPEG
    {ImageFormatPIC, ".pic", Make<CqdPICTSaver>},   // Softimage PIC
    {ImageFormatPNG, ".png", Make<CqdPNGSaver>},    // PNG
    {ImageFormatPNM, ".ppm", Make<CqdPNMSaver>},    // PNM
    {ImageFormatSGI, ".sgi", Make<CqdSGISaver>},    // SGI image
    {ImageFormatTGA, ".tga", Make<CqdTGASaver>},    // TGA
    {ImageFormatTIFF, ".tif", Make<CqdTIFFSaver>},  // TIFF
};

const FormatRow* Find(int code) {
    for (const FormatRow& row : kFormats)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

// Both an unknown code and a row without a maker end in null, so callers have to test the result.
std::unique_ptr<CqdImageSaver> CreateImageSaver(int formatCode) {
    const FormatRow* row = Find(formatCode);
    return row && row->make ? row->make() : nullptr;
}

const char* ImageFormatExtension(int formatCode) {
    const FormatRow* row = Find(formatCode);
    return row ? row->extension : "";
}

const char* CqdImageSaver::Unsavable(const CqdImage& image) {
    if (image.GetType() == ImageTypeFloat) return "float images are not saved in image files";
    if (image.IsEmpty()) return "an empty image has no pixels to save";
    return nullptr;
}

bool CqdImageSaver::SaveAsMade(const CqdImage& image, const std::string& fileName, const CqdRowsReady& rowsReady) {
    if (!rowsReady) return Save(image, fileName);
    if (!SavesRowsInOrder()) {
        // Such a saver may read the rows in any order, so the full height is awaited before Save
        // begins.
        if (!rowsReady(image.height)) return Fail(kRowsNeverCame);
        return Save(image, fileName);
    }
    // Clears the pointer on every way out of Save, an exception included. It refers to the
    // caller's function object, which may be gone once this call returns.
    struct During {
        const CqdRowsReady*& slot;
        ~During() { slot = nullptr; }
    } during{m_rowsReady};
    m_rowsReady = &rowsReady;
    return Save(image, fileName);
}
