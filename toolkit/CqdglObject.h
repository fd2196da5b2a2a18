// The named, shared OpenGL objects of a list space (CqdglListSpace): bitmap fonts, made of one
// display list per glyph, and icons, kept as one bit plane per colour and drawn with one bitmap
// per colour. Each is created once per key and shared afterwards: every creation under its key
// adds a reference, every release drops one.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/CqdSharedObject.h"
#include "core/CqdString.h"

class CqdglObject : public CqdSharedObject {
public:
    explicit CqdglObject(const CqdString& name) : m_name(name) {}
    ~CqdglObject() override = default;

    // The object's key in its list space.
    const CqdString& GetName() const { return m_name; }

private:
    CqdString m_name;
};

class CqdglFont : public CqdglObject {
public:
    // A null face name means no particular face.
    static constexpr const char* kAnyFace = "Dontcare";

    CqdglFont(int pointSize, const CqdString& faceName)
        : CqdglObject(Key(pointSize, faceName)), m_pointSize(pointSize), m_faceName(faceName) {}

    // "FS12NArial" for a 12-point face "Arial".
    static CqdString Key(int pointSize, const CqdString& faceName);

    int GetPointSize() const { return m_pointSize; }
    const CqdString& GetFaceName() const { return m_faceName; }

private:
    int m_pointSize;
    CqdString m_faceName;
};

// An icon picture as the window system gives it, rows from the top. A colour icon has a colour
// per pixel and a mask of as many rows; a monochrome icon has no colours and a mask of twice the
// rows: its transparency mask on top of its picture (a set bit is white, a clear one black).
struct CqdglIconImage {
    int width = 0;
    // Rows of the mask.
    int maskHeight = 0;
    // 0x00BBGGRR per pixel, width x maskHeight; empty for a monochrome icon.
    std::vector<std::uint32_t> colours;
    // 1 transparent, 0 opaque, per pixel.
    std::vector<std::uint8_t> mask;

    bool IsMonochrome() const { return colours.empty(); }
    int Height() const { return IsMonochrome() ? maskHeight / 2 : maskHeight; }
};

class CqdglIcon : public CqdglObject {
public:
    // One bit per pixel, most significant bit leftmost, rows padded to 16 bits, bottom row first:
    // the layout glBitmap reads with an unpack alignment of 2.
    using Plane = std::vector<std::uint8_t>;

    CqdglIcon(int resourceId, int requestedWidth, int requestedHeight, int width, int height)
        : CqdglObject(Key(resourceId, requestedWidth, requestedHeight)), m_width(width), m_height(height) {}

    // "IR131X32Y32" for resource 131 asked at 32 x 32.
    static CqdString Key(int resourceId, int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBytesPerRow() const { return (m_width + 15) / 16 * 2; }
    // The planes by colour (0x00BBGGRR), drawn in ascending colour order.
    const std::map<std::uint32_t, Plane>& GetPlanes() const { return m_planes; }

    // Builds the planes of the picture: every opaque pixel sets its bit in the plane of its
    // colour. False, building nothing, when the picture's sizes and data do not agree.
    bool SetPicture(const CqdglIconImage& image);

private:
    int m_width;
    int m_height;
    std::map<std::uint32_t, Plane> m_planes;
};
