/*
 * Rasterises strokes into a grid of painted flags and turns the grid into XPM text. Arcs are
 * broken into lines, arrowheads become polygons, and both lines and polygon edges rest on the same
 * point-to-segment distance. Finish reads the flags without changing them, adds the rim and stores
 * the text in a program-long list, so the returned resource stays valid after the drawing object
 * is gone.
 */
#include "toolkit/CtkCursorDrawing.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr double kDegree = M_PI / 180.0;

// A finished picture: its lines and the pointer array the window layer reads. Pictures are made
// once per cursor and live as long as the program, as resources do.
struct Picture {
    std::vector<std::string> lines;
    // These point into the strings of lines, so lines must not change once they are filled.
    std::vector<const char*> pointers;
};

std::deque<Picture>& Pictures() {
    // Adding at the end of a deque leaves its existing elements in place, so pictures handed out
    // earlier keep their addresses.
    static std::deque<Picture> pictures;
    return pictures;
}

double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero; t = 0 measures the distance to its single
    // point instead.
    double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0;
    // Clamping to the end points is what gives strokes their round ends.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

}  // namespace

CtkCursorDrawing::CtkCursorDrawing() : m_painted(kSize * kSize, false) {}

void CtkCursorDrawing::Paint(int x, int y) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) m_painted[static_cast<std::size_t>(y * kSize + x)] = true;
}

bool CtkCursorDrawing::IsPainted(int x, int y) const {
    return x >= 0 && y >= 0 && x < kSize && y < kSize && m_painted[static_cast<std::size_t>(y * kSize + x)];
}

void CtkCursorDrawing::Line(double x0, double y0, double x1, double y1, double width) {
    // Distances up to and including half the width count: Line(4, 16, 28, 16) with width 2 paints
    // rows 15 to 17, and row 16 from x = 3 to 29.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (SegmentDistance(x, y, x0, y0, x1, y1) <= width / 2) Paint(x, y);
}

void CtkCursorDrawing::Arc(double cx, double cy, double radius, double fromDegrees, double toDegrees, double width) {
    // Short chords follow the circle closely enough at this size.
    const int steps = std::max(4, static_cast<int>(std::abs(toDegrees - fromDegrees) / 6));
    // One chord covers about 6 degrees, so a quarter circle takes 15; the minimum is 4. Each chord
    // ends at the angle where the next begins, which leaves no gaps.
    for (int i = 0; i < steps; ++i) {
        const double a = (fromDegrees + (toDegrees - fromDegrees) * i / steps) * kDegree;
        const double b = (fromDegrees + (toDegrees - fromDegrees) * (i + 1) / steps) * kDegree;
        Line(cx + radius * std::cos(a), cy + radius * std::sin(a), cx + radius * std::cos(b), cy + radius * std::sin(b),
             width);
    }
}

void CtkCursorDrawing::Polygon(std::initializer_list<Point> corners) {
    const std::vector<Point> p(corners);
    if (p.size() < 3) return;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Even-odd rule at the pixel centre; the edges themselves count as inside.
            bool inside = false;
            bool onEdge = false;
            // j trails i by one corner and starts at the last, so the closing edge is tested too.
            for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                const auto [xi, yi] = p[i];
                const auto [xj, yj] = p[j];
                if (SegmentDistance(x, y, xi, yi, xj, yj) <= 0.5) onEdge = true;
                // The strict comparison on both ends counts a corner shared by two edges once, and
                // it skips horizontal edges, for which the division would be by zero.
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
            }
            if (inside || onEdge) Paint(x, y);
        }
}

void CtkCursorDrawing::ArrowHead(double x, double y, double directionDegrees, double length) {
    const double a = directionDegrees * kDegree;
    // (bx, by) is the middle of the base. With the tip at (20, 16), direction 0 and length 7 it is
    // (13, 16), and the base corners lie 4.2 to either side, at y = 20.2 and 11.8.
    const double bx = x - length * std::cos(a), by = y - length * std::sin(a);
    const double half = length * 0.6;
    Polygon({{x, y},
             {bx - half * std::sin(a), by + half * std::cos(a)},
             {bx + half * std::sin(a), by - half * std::cos(a)}});
}

CtkCursorResource CtkCursorDrawing::Finish(int hotSpotX, int hotSpotY) {
    Picture& picture = Pictures().emplace_back();
    // The XPM header gives width, height, three colours and one character per pixel: blank is
    // transparent, "." black and "+" white.
    picture.lines = {std::to_string(kSize) + " " + std::to_string(kSize) + " 3 1", "  c None", ". c #000000",
                     "+ c #FFFFFF"};
    for (int y = 0; y < kSize; ++y) {
        std::string row(kSize, ' ');
        for (int x = 0; x < kSize; ++x) {
            if (IsPainted(x, y)) {
                row[static_cast<std::size_t>(x)] = '+';
                continue;
            }
            // An unpainted pixel turns black if any of its eight neighbours is painted. IsPainted
            // answers false outside the grid, so border pixels need no special case.
            for (int dy = -1; dy <= 1 && row[static_cast<std::size_t>(x)] == ' '; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (IsPainted(x + dx, y + dy)) {
                        row[static_cast<std::size_t>(x)] = '.';
                        break;
                    }
        }
        picture.lines.push_back(row);
    }
    // Pointers are taken only after the last push_back: a growing vector moves its strings, and a
    // short string may keep its characters inside the object.
    for (const std::string& line : picture.lines) picture.pointers.push_back(line.c_str());
    return CtkCursorResource{picture.pointers.data(), hotSpotX, hotSpotY};
}
