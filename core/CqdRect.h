// Integer rectangle in the pixels of a pane or window, y growing downwards. Unlike most window
// systems' rectangles, PtInRect counts all four edges as inside, and IsEmpty only holds when both
// the width and the height are 0; drawing and hit-testing code relies on both.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/CqdPoint.h"

class CqdRect {
public:
    CqdRect() = default;
    CqdRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    virtual ~CqdRect() = default;
    CqdRect(const CqdRect&) = default;
    CqdRect& operator=(const CqdRect&) = default;

    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool PtInRect(const CqdPoint& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    void NormalizeRect() {
        if (right < left) std::swap(left, right);
        if (bottom < top) std::swap(top, bottom);
    }
    // Rectangles that merely touch give a rectangle of width or height 0, which is kept.
    CqdRect Intersect(const CqdRect& other) const {
        CqdRect r(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                  std::min(bottom, other.bottom));
        if (r.right < r.left || r.bottom < r.top) return CqdRect();
        return r;
    }
    bool IsEmpty() const { return Width() == 0 && Height() == 0; }

    bool operator==(const CqdRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
