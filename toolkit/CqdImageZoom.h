// The zoom of a 2D image view, free of any window: the zoom asked for, the zoom in use (a whole
// number from 1 up, a multiple of 0.05 below), its limits, and the steps of zooming in and out,
// by a factor, by a mouse drag, to fit a client area and to a dragged rectangle. The view keeps
// one and scrolls so that the zoom centre stays in the middle.
#pragma once

#include <cstdint>

#include "core/CqdRect.h"
#include "core/CqdSize.h"

class CqdImageZoom {
public:
    // Largest zoomed width or height: X11 coordinates are 16-bit.
    static constexpr int32_t kMaxExtent = 32768;
    static constexpr double kMinZoom = 0.05;
    static constexpr double kMaxZoom = 64.0;

    double GetZoom() const { return m_zoom; }
    double GetRequestedZoom() const { return m_requested; }
    void SetRequestedZoom(double zoom) { m_requested = zoom; }

    // Rounds the requested zoom to a step: to the nearest one, or down when exact. True when the
    // zoom in use changed.
    bool ApplyZoom(bool exact);
    // Keeps the zoom within its limits and the zoomed image within the largest extent.
    void ClampZoom(int imageWidth, int imageHeight);
    // The image size times the zoom, truncated.
    CqdSize GetZoomedSize(int imageWidth, int imageHeight) const;

    // The steps; each answers whether the zoom in use changed.
    bool ZoomIn(int imageWidth, int imageHeight);
    bool ZoomOut(int imageWidth, int imageHeight);
    bool ZoomBy(double factor, int imageWidth, int imageHeight);
    // The larger component of the drag (the vertical one on a tie): one per cent a pixel.
    bool ZoomByDrag(int dx, int dy, int imageWidth, int imageHeight);
    // The largest step that shows the whole image; nothing for an image under one pixel.
    bool ZoomToFit(const CqdSize& client, int imageWidth, int imageHeight);
    void ZoomOne();
    // Zooms so that the rectangle (view coordinates, taken normalised) fills the client area.
    bool ZoomToRect(const CqdRect& rect, const CqdSize& client, int imageWidth, int imageHeight);

    // Where a zoomed image smaller than the client starts, in each direction in which it is
    // smaller (0 in the others).
    static CqdSize CentringOffset(const CqdSize& client, const CqdSize& zoomed);

private:
    double m_requested = 1.0;
    double m_zoom = 1.0;
};
