/*
 * Looks resources up by id in the tables and reads a picture's size out of its XPM text.
 */
#include "toolkit/CtkResources.h"

#include <cstdio>

namespace {

// The result points into the map itself, so it follows a later replacement under the same id.
template <class Map>
auto FindIn(const Map& map, int id) -> decltype(&map.begin()->second) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// The stored value is already a pointer and is handed out as it is, so a null picture looks like
// an unknown id.
const char* const* FindPicture(const std::map<int, const char* const*>& map, int id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

bool CtkXpmSize(const char* const* xpm, int& width, int& height) {
    if (xpm == nullptr || xpm[0] == nullptr) return false;
    int w = 0;
    int h = 0;
    // "16 16 3 1" gives 16 by 16; the rest is ignored. On failure the caller's width and height
    // stay untouched.
    if (std::sscanf(xpm[0], "%d %d", &w, &h) != 2 || w < 0 || h < 0) return false;
    width = w;
    height = h;
    return true;
}

const CtkCursorResource* CtkResources::FindCursor(int id) const { return FindIn(m_cursors, id); }

const std::vector<CtkMenuItem>* CtkResources::FindMenu(int id) const { return FindIn(m_menus, id); }

const char* const* CtkResources::FindIcon(int id) const { return FindPicture(m_icons, id); }

const char* const* CtkResources::FindBitmap(int id) const { return FindPicture(m_bitmaps, id); }

const std::vector<CtkToolBarButton>* CtkResources::FindToolBar(int id) const { return FindIn(m_toolBars, id); }
