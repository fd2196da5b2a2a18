#include "toolkit/CqdStripLayout.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

CqdStripLayout::CqdStripLayout(int thumbnailSize, int margin, int captionHeight)
    : m_size(std::max(1, thumbnailSize)), m_margin(margin), m_caption(captionHeight) {}

int CqdStripLayout::FindFreePosition(int x0, int step, int top, int bottom, const std::vector<CqdRect>& placed) const {
    step = std::max(1, step);
    const int mid = (top + bottom) / 2;
    // Cells up to the rightmost image of the row are all taken; captions reaching into the row
    // take the cells of their two edges. Counted, not listed: a stored position may lie far out.
    int64_t firstAfterImages = 0;
    std::set<int64_t> taken;
    for (const CqdRect& r : placed) {
        if (r.bottom > mid && r.top < bottom) {
            const int64_t span = static_cast<int64_t>(r.right) - x0;
            if (span > 0) firstAfterImages = std::max(firstAfterImages, (span + step - 1) / step);
        } else if (static_cast<int64_t>(r.bottom) + m_caption > top && r.top < mid) {
            taken.insert(FloorDiv(static_cast<int64_t>(r.left) - x0, step));
            taken.insert(FloorDiv(static_cast<int64_t>(r.right) - x0, step));
        }
    }
    int64_t k = firstAfterImages;
    while (taken.count(k)) ++k;
    return static_cast<int>(std::min<int64_t>(x0 + k * step, INT32_MAX - m_size));
}

CqdRect CqdStripLayout::Place(int width, int height, int clientWidth, const std::vector<CqdRect>& placed) const {
    return Place(width, height, clientWidth, [&](int x0, int step, int top, int bottom) {
        return FindFreePosition(x0, step, top, bottom, placed);
    });
}

CqdRect CqdStripLayout::Place(int width, int height, int clientWidth, const FreeCellFinder& findFreePosition) const {
    const int cell = m_size + m_margin;
    const int pitch = m_caption + m_margin + m_size;
    int top = m_margin;
    int bottom = m_margin + pitch;
    int x = findFreePosition(m_margin, cell, top, bottom);
    // When not even the first cell fits the client every row would fail: the first row it is.
    if (m_margin + m_size < clientWidth) {
        while (x + m_size >= clientWidth) {
            top += pitch;
            bottom += pitch;
            x = findFreePosition(m_margin, cell, top, bottom);
        }
    }
    const int left = x + (m_size - width) / 2;
    const int upper = top + (m_size - height) / 2;
    return CqdRect(left, upper, left + width, upper + height);
}
