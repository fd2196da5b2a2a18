/*
 * Lets the platform importer decode the stream under the shared size limits, then copies its
 * pixels into an image of the size it reports.
 */
#include "image/QTLoader.h"

#include "platform/CqdPlatformImageImporter.h"

bool QTLoader::Probe(const Sniff&) const { return true; }

std::unique_ptr<CqdImage> QTLoader::Load(CqdLoadFile& file) const {
    CqdPlatformImageImporter importer(kMaxSide, kMaxPixels);
    if (!importer.Read(file.stream)) return file.Fail(importer.GetErrorMessage());
    auto image = std::make_unique<CqdImageRGBA8>(importer.Width(), importer.Height());
    importer.CopyPixels(image->rows);
    return image;
}
