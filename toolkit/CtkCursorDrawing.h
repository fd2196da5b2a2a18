// Cursor pictures drawn from a few strokes instead of pixel by pixel: lines, arcs and filled
// polygons on a 32 by 32 grid, all painted white and rimmed with black when the picture is
// finished, so that the pointer shows on the dark stitching window and on the white image strip
// alike. Coordinates are pixel centres. A finished drawing is an XPM kept for the whole run, which
// the resources hand to the window layer (CtkCursorResource).
//
//     CtkCursorDrawing cross;
//     cross.Line(16, 4, 16, 28);
//     cross.Line(4, 16, 28, 16);
//     resources.AddCursor(10017, cross.Finish(16, 16));
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/CtkResources.h"

class CtkCursorDrawing {
public:
    static constexpr int kSize = 32;
    using Point = std::pair<double, double>;

    CtkCursorDrawing();

    // A stroke of the given width between two points, with round ends.
    void Line(double x0, double y0, double x1, double y1, double width = 2.0);
    // The part of a circle from one angle to another (degrees, counted clockwise from the right,
    // as the screen's y points down).
    void Arc(double cx, double cy, double radius, double fromDegrees, double toDegrees, double width = 2.0);
    // A filled polygon.
    void Polygon(std::initializer_list<Point> corners);
    // An arrowhead whose tip is at (x, y), pointing along the direction (degrees, as for Arc).
    void ArrowHead(double x, double y, double directionDegrees, double length = 7.0);

    // The picture with its hot spot; the black rim goes round everything painted.
    CtkCursorResource Finish(int hotSpotX, int hotSpotY);

    // Whether a pixel was painted (before the rim).
    bool IsPainted(int x, int y) const;

private:
    void Paint(int x, int y);

    std::vector<bool> m_painted;
};
