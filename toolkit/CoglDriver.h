// The OpenGL calls behind the caches of a rendering context (textures, display lists, bitmap
// fonts, icons), gathered behind one interface so that the caches' bookkeeping runs without a
// display on a fake in tests. The window toolkit implements it on the OpenGL context current on
// the calling thread (toolkit/wx/CqxglPlatform.h); every call needs that context to be current.
//
// The constants are OpenGL's own values, so callers that include the OpenGL headers pass
// GL_REPEAT, GL_LINEAR and the like unchanged.
#pragma once

#include <cstdint>

class CqdString;
class CqdglIcon;
struct CqdglIconImage;

namespace cogl {
inline constexpr int kNearest = 0x2600;    // GL_NEAREST
inline constexpr int kLinear = 0x2601;     // GL_LINEAR
inline constexpr int kClamp = 0x2900;      // GL_CLAMP
inline constexpr int kRepeat = 0x2901;     // GL_REPEAT
inline constexpr int kLuminance = 0x1909;  // GL_LUMINANCE
inline constexpr int kBGR = 0x80E0;        // GL_BGR
inline constexpr int kBGRA = 0x80E1;       // GL_BGRA
}  // namespace cogl

class CoglDriver {
public:
    virtual ~CoglDriver() = default;

    // Textures (always of 8-bit channels). A new texture name, 0 when none can be had.
    virtual std::uint32_t GenTexture() = 0;
    // Binds to the 2D target.
    virtual void BindTexture(std::uint32_t name) = 0;
    virtual bool IsTexture(std::uint32_t name) = 0;
    virtual void DeleteTexture(std::uint32_t name) = 0;
    virtual int GetMaxTextureSize() = 0;
    // Level 0 of the bound texture from rows of `format` pixels, bottom row first and padded to
    // 4 bytes; null pixels define the texture with undefined contents.
    virtual void TexImage2D(int components, int width, int height, int format, const void* pixels) = 0;
    virtual void TexSubImage2D(int x, int y, int width, int height, int format, const void* pixels) = 0;
    // Wrap mode of both axes and the magnification and minification filter of the bound texture.
    virtual void SetTextureParameters(int wrap, int filter) = 0;
    // The texture matrix becomes a scale by (s, t, 1); the matrix mode is kept.
    virtual void LoadTextureMatrix(double s, double t) = 0;
    virtual void Finish() = 0;

    // Display lists. The first of count new consecutive list names, 0 when none can be had.
    virtual std::uint32_t GenLists(int count) = 0;
    virtual void DeleteLists(std::uint32_t base, int count) = 0;
    virtual bool IsList(std::uint32_t name) = 0;

    // Bitmap fonts: list base + i draws glyph first + i of the font at the current raster position
    // and moves the position by the glyph's advance. False when the font cannot be made.
    virtual bool UseFontBitmaps(int pointSize, const CqdString& face, int first, int count, std::uint32_t base) = 0;

    // Icons: the picture of an icon resource at the size asked for (0 for the picture's own);
    // false when the program has no such icon.
    virtual bool LoadIconImage(int resourceId, int width, int height, CqdglIconImage& image) = 0;
    // Draws the icon's colour planes at the current raster position, which ends one icon width
    // further right; nothing when the position is not valid.
    virtual void DrawIcon(const CqdglIcon& icon) = 0;
};
