// The preferences kernel's hand-over of the image-format options to the savers. It lives with the
// savers, so the core never links the image library: only the export code that calls it does.
#include "core/CqdPreferencesKernel.h"
#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TGALoader.h"
#include "image/TIFFLoader.h"

void CqdPreferencesKernel::ConfigureSaver(CqdImageSaver* saver) const {
    const CqdPreferences& current = m_current;
    if (auto* jpeg = dynamic_cast<CqdJPGSaver*>(saver)) {
        jpeg->quality = current.GetJpegQuality();
        jpeg->progressive = current.GetJpegProgressive();
        jpeg->optimize = current.GetJpegOptimize();
        jpeg->smoothing = current.GetJpegSmoothing();
    } else if (auto* png = dynamic_cast<CqdPNGSaver*>(saver)) {
        png->compressionLevel = current.GetPngCompression();
        png->interlace = current.GetPngInterlace();
    } else if (auto* tga = dynamic_cast<CqdTGASaver*>(saver)) {
        tga->compression = current.GetTgaCompression();
    } else if (auto* tiff = dynamic_cast<CqdTIFFSaver*>(saver)) {
        tiff->compression = current.GetTiffCompression();
    }
    // Any other saver keeps its options.
}
