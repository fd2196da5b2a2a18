// The cache of OpenGL objects that live in one display-list and texture name space: the texture
// registry (CoglListSpace), bitmap fonts and icons. Every rendering context holds one reference
// on its list space; contexts created to share lists share one, so its objects live as long as
// the last context of the group. Fonts and icons are keyed (CqdglObject.h) and shared by key.
// Every call that reaches OpenGL needs one of the space's contexts to be current.
#pragma once

#include <cstdint>
#include <map>

#include "core/CqdSharedObject.h"
#include "core/CqdSize.h"
#include "core/CqdString.h"
#include "toolkit/CoglListSpace.h"
#include "toolkit/CqdglObject.h"

class CqdglListSpace : public CqdSharedObject, public CoglListSpace {
public:
    // A font has a display list for each of the glyphs 0 to 254.
    static constexpr int kFontListCount = 255;

    explicit CqdglListSpace(CoglDriver& driver) : CoglListSpace(driver) {}
    // Destroys every font and icon whatever its count, without a call to OpenGL: their lists go
    // with the rendering context.
    ~CqdglListSpace() override;

    // Fonts, by the base of their display lists. A null face means no particular face. 0 when
    // the font or its lists cannot be made.
    std::uint32_t CreateBitmapFont(int pointSize, const char* faceName);
    // An existing font's base, 0 when there is none (no reference taken).
    std::uint32_t FindBitmapFont(int pointSize, const char* faceName) const;
    // One reference less; the last deletes the lists. False for an unknown base.
    bool ReleaseBitmapFont(std::uint32_t listBase);
    bool HasBitmapFont(std::uint32_t listBase) const { return m_fonts.count(listBase) != 0; }
    // 0 when unknown.
    int GetBitmapFontSize(std::uint32_t listBase) const;
    bool GetBitmapFontFace(std::uint32_t listBase, CqdString& face) const;

    // Icons, by ids from 1: a new icon takes the largest id plus 1. 0 when the program has no
    // such icon.
    int CreateGLIcon(int resourceId, int width, int height);
    int FindGLIcon(int resourceId, int width, int height) const;
    bool ReleaseGLIcon(int id);
    bool HasGLIcon(int id) const { return m_icons.count(id) != 0; }
    // The size of the icon's picture; (0, 0) when unknown.
    CqdSize GetGLIconSize(int id) const;
    // At the current raster position; nothing for an unknown id.
    void DrawGLIcon(int id);

private:
    int FindObject(const CqdString& key) const;

    std::map<int, CqdglIcon*> m_icons;
    std::map<std::uint32_t, CqdglFont*> m_fonts;
    // Key to icon id or font list base.
    std::map<CqdString, std::int64_t> m_names;
};
