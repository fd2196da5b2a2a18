// The OpenGL calls of the caches of a rendering context (CoglDriver), made on the context
// current on the calling thread. Bitmap fonts are rasterised from the window toolkit's fonts one
// glyph at a time into display lists; icons come from the program's resources (CtkResources).
#pragma once

#include "toolkit/CoglDriver.h"

class CqxglDriver : public CoglDriver {
public:
    std::uint32_t GenTexture() override;
    void BindTexture(std::uint32_t name) override;
    bool IsTexture(std::uint32_t name) override;
    void DeleteTexture(std::uint32_t name) override;
    int GetMaxTextureSize() override;
    void TexImage2D(int components, int width, int height, int format, const void* pixels) override;
    void TexSubImage2D(int x, int y, int width, int height, int format, const void* pixels) override;
    void SetTextureParameters(int wrap, int filter) override;
    void LoadTextureMatrix(double s, double t) override;
    void Finish() override;

    std::uint32_t GenLists(int count) override;
    void DeleteLists(std::uint32_t base, int count) override;
    bool IsList(std::uint32_t name) override;
    // Glyphs without a picture (the control codes) get an empty bitmap that does not move the
    // raster position.
    bool UseFontBitmaps(int pointSize, const CqdString& face, int first, int count, std::uint32_t base) override;

    // The picture is scaled (nearest pixel) to the size asked for when both sides are given.
    bool LoadIconImage(int resourceId, int width, int height, CqdglIconImage& image) override;
    void DrawIcon(const CqdglIcon& icon) override;
};
