/*
 * Fills a preferences record through the kernel and checks that ConfigureSaver carries those
 * values into the public fields of the JPEG, PNG, TGA and TIFF savers.
 */
#include <gtest/gtest.h>

#include "core/CqdPreferencesKernel.h"
#include "image/JPGLoader.h"
#include "image/PNGLoader.h"
#include "image/TGALoader.h"
#include "image/TIFFLoader.h"

namespace {

TEST(CqdPreferencesSaverOptions, SaversTakeTheirOptionsFromTheCurrentRecord) {
    CqdPreferencesKernel kernel;
    CqdPreferences* current = kernel.GetPreferences();
    current->SetJpegQuality(40);
    current->SetJpegProgressive(true);
    current->SetJpegOptimize(true);
    current->SetJpegSmoothing(12);
    current->SetPngCompression(2);
    current->SetPngInterlace(true);

    CqdJPGSaver jpeg;
    kernel.ConfigureSaver(&jpeg);
    EXPECT_EQ(jpeg.quality, 40);
    EXPECT_TRUE(jpeg.progressive);
    EXPECT_TRUE(jpeg.optimize);
    EXPECT_EQ(jpeg.smoothing, 12);

    CqdPNGSaver png;
    kernel.ConfigureSaver(&png);
    EXPECT_EQ(png.compressionLevel, 2);
    EXPECT_TRUE(png.interlace);

    // This setter runs after two savers were already configured, so ConfigureSaver has to read the
    // record at the time of the call, and the pointer fetched at the start must still be the
    // current record.
    current->SetTgaCompression(true);
    CqdTGASaver tga;
    kernel.ConfigureSaver(&tga);
    EXPECT_TRUE(tga.compression);

    current->SetTiffCompression(2);
    CqdTIFFSaver tiff;
    kernel.ConfigureSaver(&tiff);
    EXPECT_EQ(tiff.compression, 2);

    kernel.ConfigureSaver(nullptr);  // no saver: nothing to do
}

}  // namespace
