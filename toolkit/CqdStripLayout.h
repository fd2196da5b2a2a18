// Where the image strip puts thumbnails: square cells of the thumbnail size in rows, the margin
// left of and between cells and rows, a caption line under every image. A new thumbnail takes the
// first free cell of the first row it fits in, to the right of the rightmost thumbnail of that
// row (never into a gap), its image centred in the cell. Rectangles are in strip coordinates,
// unzoomed.
#pragma once

#include <functional>
#include <vector>

#include "core/CqdRect.h"

class CqdStripLayout {
public:
    // A thumbnail size of 0 or less (a hand-edited preference) counts as 1.
    CqdStripLayout(int thumbnailSize, int margin, int captionHeight);

    int GetThumbnailSize() const { return m_size; }
    // The x of the first free cell of the row from top to bottom, cells step apart from x0,
    // among the placed rectangles.
    int FindFreePosition(int x0, int step, int top, int bottom, const std::vector<CqdRect>& placed) const;
    // The rectangle of an image of width x height placed among the others in a client of the
    // width. A client narrower than one cell takes the first row.
    CqdRect Place(int width, int height, int clientWidth, const std::vector<CqdRect>& placed) const;
    // The same with another search for the first free cell of a row (x0, step, top, bottom).
    using FreeCellFinder = std::function<int(int x0, int step, int top, int bottom)>;
    CqdRect Place(int width, int height, int clientWidth, const FreeCellFinder& findFreePosition) const;
    int GetMargin() const { return m_margin; }
    int GetCaptionHeight() const { return m_caption; }

private:
    int m_size;
    int m_margin;
    int m_caption;
};
