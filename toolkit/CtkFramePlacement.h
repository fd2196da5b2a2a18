// Where the main frame was when the program last closed, as kept in the profile section "Frame":
// "Status" (1 normal, 2 minimised, 3 maximised), the edges "Top", "Left", "Bottom", "Right" of
// its normal position, and "ScreenCX", "ScreenCY", the screen size they were measured on. On the
// next start the edges are scaled to the present screen, so a layout saved on a small screen
// keeps its proportions on a larger one.
#pragma once

#include <optional>

#include "core/CqdPoint.h"
#include "core/CqdSize.h"
#include "core/CqdString.h"

class CtkApplication;

// The frame's position and size before it is created, and how it is shown.
struct CtkFrameGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int showCommand = 1;
};

struct CtkFramePlacement {
    int status = -1;
    int top = -1;
    int left = -1;
    int bottom = -1;
    int right = -1;
    int screenWidth = 0;
    int screenHeight = 0;

    // Missing values read as -1 (edges and status) and 0 (screen size).
    static CtkFramePlacement Read(CtkApplication& application, const CqdString& section);
    // Writes the status and edges, then the screen size.
    void Write(CtkApplication& application, const CqdString& section) const;

    // The geometry on a screen of the given size whose work area starts at workOrigin: each edge
    // scaled by the ratio of the screens (rounded to the nearest pixel), the position kept at
    // least an icon's size inside the screen's right and bottom edges. None while any status or
    // edge value is missing (-1), the saved screen size is not positive or the edges enclose
    // nothing.
    std::optional<CtkFrameGeometry> Restore(const CqdSize& screen, const CqdPoint& workOrigin,
                                            const CqdSize& icon) const;
};
