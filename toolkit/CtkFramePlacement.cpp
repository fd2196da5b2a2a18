/*
 * Stores a frame's position in the profile and turns it back into a geometry for the present
 * screen. Read and Write walk the same table, so both use the same names and a further value needs
 * just one more row. Read takes the numbers as they come; Restore checks them and gives a geometry
 * only when they describe a rectangle with a positive size.
 */
#include "toolkit/CtkFramePlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "toolkit/CtkApplication.h"

namespace {

struct Entry {
    const char* name;
    int CtkFramePlacement::*field;
    int fallback;
};

// Write follows this order. The fallbacks are the values Restore takes for missing, so the two
// must change together.
constexpr Entry kEntries[] = {
    {"Status", &CtkFramePlacement::status, -1},
    {"Top", &CtkFramePlacement::top, -1},
    {"Left", &CtkFramePlacement::left, -1},
    {"Bottom", &CtkFramePlacement::bottom, -1},
    {"Right", &CtkFramePlacement::right, -1},
    {"ScreenCX", &CtkFramePlacement::screenWidth, 0},
    {"ScreenCY", &CtkFramePlacement::screenHeight, 0},
};

// value * numerator / denominator rounded half away from zero, in 64 bits, held in the int range.
int MulDiv(int value, int numerator, int denominator) {
    const int64_t product = static_cast<int64_t>(value) * numerator;
    const int64_t half = denominator / 2;
    // Division truncates toward zero, so half the denominator is moved away from zero first: 1 * 3
    // / 2 gives (3 + 1) / 2 = 2, and -1 * 3 / 2 gives (-3 - 1) / 2 = -2.
    const int64_t quotient = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(
        std::clamp<int64_t>(quotient, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

CtkFramePlacement CtkFramePlacement::Read(CtkApplication& application, const CqdString& section) {
    CtkFramePlacement placement;
    for (const Entry& entry : kEntries)
        placement.*entry.field = application.GetProfileInt(section, CqdString(entry.name), entry.fallback);
    return placement;
}

void CtkFramePlacement::Write(CtkApplication& application, const CqdString& section) const {
    for (const Entry& entry : kEntries) application.WriteProfileInt(section, CqdString(entry.name), this->*entry.field);
}

std::optional<CtkFrameGeometry> CtkFramePlacement::Restore(const CqdSize& screen, const CqdPoint& workOrigin,
                                                           const CqdSize& icon) const {
    if (status == -1 || top == -1 || left == -1 || bottom == -1 || right == -1) return std::nullopt;
    // A profile edited by hand (or written by a broken display) may hold any screen size; one
    // that is not positive cannot be scaled from.
    if (screenWidth <= 0 || screenHeight <= 0) return std::nullopt;
    const int scaledLeft = MulDiv(left, screen.cx, screenWidth);
    const int scaledRight = MulDiv(right, screen.cx, screenWidth);
    const int scaledTop = MulDiv(top, screen.cy, screenHeight);
    const int scaledBottom = MulDiv(bottom, screen.cy, screenHeight);
    // Two int edges can lie further apart than an int holds, so the difference is taken in 64 bits
    // and checked before it is narrowed.
    const int64_t width = int64_t{scaledRight} - scaledLeft;
    const int64_t height = int64_t{scaledBottom} - scaledTop;
    // Edges that enclose nothing (or more than a window can be) are no placement either.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max())
        return std::nullopt;
    CtkFrameGeometry geometry;
    geometry.showCommand = status;
    geometry.width = static_cast<int>(width);
    geometry.height = static_cast<int>(height);
    // On a screen 1920 wide with an icon 32 wide, x is at most 1888. There is no lower limit here,
    // so a frame that began left of the screen keeps its negative x.
    geometry.x = static_cast<int>(std::min<int64_t>(int64_t{scaledLeft} + workOrigin.x, int64_t{screen.cx} - icon.cx));
    geometry.y = static_cast<int>(std::min<int64_t>(int64_t{scaledTop} + workOrigin.y, int64_t{screen.cy} - icon.cy));
    return geometry;
}
