// The portable 2D drawing interface: everything the toolkit's own painting (the look and feel,
// the image views, tool overlays) draws goes through a Cqd2DDraw, which knows nothing of the
// window system. It keeps the drawing state (pen, brush, font, clip region, mix mode, an origin
// added to every coordinate) and a current position that texts and bitmaps start at and move on
// from; the window layer's drawer implements the drawing operations on a real surface.
//
// Alignment codes of texts and bitmaps: horizontal 0 left, 1 right, 2 centre; vertical 0 top,
// 1 bottom, 2 centre. An item is placed at the current position moved by its alignment offset
// (AlignmentOffset), and the current position then moves to the item's right end on the same
// line, so items drawn one after the other line up from left to right.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CqdColor.h"
#include "core/CqdPoint.h"
#include "core/CqdRect.h"
#include "core/CqdSize.h"
#include "core/CqdString.h"
#include "toolkit/CqdDrawTools.h"
#include "toolkit/CqdRegion.h"

class CqdBitmap;
class CqdBitmapInfo;
class CqdBitmapList;
class CqdImage;

// The part of an image of width x height that DrawImageZoomed draws at the zoom when the view
// shows the visible rectangle: the destination snapped to whole source pixels and its source.
struct CqdZoomedImagePart {
    CqdRect destination;
    CqdRect source;  // left, top, right, bottom in image pixels
    bool empty = true;
};

class Cqd2DDraw {
public:
    // Mix modes of SetDrawMode; any other value is the system's mix code itself.
    enum DrawMode : int32_t { kCopy = 0, kXor = 1 };

    Cqd2DDraw();
    Cqd2DDraw(const Cqd2DDraw&) = delete;
    Cqd2DDraw& operator=(const Cqd2DDraw&) = delete;
    virtual ~Cqd2DDraw();

    virtual void DrawListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) = 0;
    virtual void DrawBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) = 0;
    // Pixels of the bitmap's transparent colour are left out.
    virtual void DrawTransparentListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) = 0;
    virtual void DrawTransparentBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) = 0;
    virtual void SetTextColor(const CqdColor& color) = 0;
    // One line at the current position.
    virtual void DrawText(const CqdString& text, int hAlign, int vAlign) = 0;
    // The size of the text in the current font.
    virtual CqdSize GetTextExtent(const CqdString& text) = 0;
    // The state setters store the value; implementations select it on their surface as well.
    virtual void SetPen(const CqdPen& pen);
    virtual void SetBrush(const CqdBrush& brush);
    virtual void SetFont(const CqdFont& font);
    // The window system's default font for controls, or with system its plain system font, at
    // its size on this surface and without style. Without a window system: the default face at
    // the default size.
    virtual void SetDefaultFont(bool system);
    virtual void SetBackgroundColor(const CqdColor& color);
    virtual CqdColor GetBackgroundColor() const;
    // Returns the previous mode.
    virtual int32_t SetDrawMode(int32_t mode);
    // A region sharing the current clip.
    virtual CqdRegion GetClipRegion() const;
    // Given in the drawer's coordinates (the origin applies); an unbounded region clips nothing.
    virtual void SetClipRegion(const CqdRegion& region);
    virtual void MoveTo(int x, int y) = 0;
    // A line with the current pen, the end point left out; the current position moves there.
    virtual void LineTo(int x, int y) = 0;
    // Outlines with the pen, interior untouched.
    virtual void FrameRect(const CqdRect& rect) = 0;
    virtual void FrameRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) = 0;
    virtual void FrameEllipse(const CqdRect& rect) = 0;
    // Angles in degrees, counter-clockwise from the right.
    virtual void DrawArc(const CqdRect& rect, int startAngle, int sweepAngle) = 0;
    // Fills with the brush, no outline; FillRect draws nothing while no brush was ever set.
    virtual void FillRect(const CqdRect& rect) = 0;
    virtual void FillRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) = 0;
    virtual void FillEllipse(const CqdRect& rect) = 0;
    virtual void FillPie(const CqdRect& rect, int startAngle, int sweepAngle) = 0;
    // Fills with the colour; pen and brush stay as they are.
    virtual void FillSolidRect(const CqdRect& rect, const CqdColor& color) = 0;
    // Image copies scaled from the source rectangle to the destination (the origin applies to
    // the destination). Mix modes 0 copy, 1 and, 2 exclusive-or, 3 or. Returns whether the
    // surface took it; the base class has no surface and answers false.
    enum ImageMode : int { kImageCopy = 0, kImageAnd = 1, kImageXor = 2, kImageOr = 3 };
    virtual bool StretchImage(int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                              const CqdImage& image, int mode);
    // The text clipped to the rectangle, aligned inside it.
    virtual void DrawTextInRect(const CqdString& text, const CqdRect& rect, int hAlign, int vAlign);
    // Pen outline and brush interior.
    virtual void DrawRect(const CqdRect& rect) = 0;
    virtual void DrawRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) = 0;
    virtual void DrawEllipse(const CqdRect& rect) = 0;
    virtual void DrawPie(const CqdRect& rect, int startAngle, int sweepAngle) = 0;

    void SetOrigin(int x, int y) {
        m_originX = x;
        m_originY = y;
    }
    void OffsetOrigin(int dx, int dy) {
        m_originX += dx;
        m_originY += dy;
    }
    void GetOrigin(int& x, int& y) const {
        x = m_originX;
        y = m_originY;
    }
    void ApplyOrigin(int& x, int& y) const {
        x += m_originX;
        y += m_originY;
    }
    CqdPoint ApplyOrigin(const CqdPoint& point) const { return CqdPoint(point.x + m_originX, point.y + m_originY); }
    CqdRect ApplyOrigin(const CqdRect& rect) const {
        return CqdRect(rect.left + m_originX, rect.top + m_originY, rect.right + m_originX, rect.bottom + m_originY);
    }
    void MoveTo(const CqdPoint& point) { MoveTo(point.x, point.y); }
    void LineTo(const CqdPoint& point) { LineTo(point.x, point.y); }

    // The state itself; after changing it through a reference, Apply hands it to the surface.
    CqdPen& GetPen() { return m_pen; }
    CqdBrush& GetBrush() { return m_brush; }
    CqdFont& GetFont() { return m_font; }
    const CqdPen& GetPen() const { return m_pen; }
    const CqdBrush& GetBrush() const { return m_brush; }
    const CqdFont& GetFont() const { return m_font; }
    void ApplyPen() { SetPen(m_pen); }
    void ApplyBrush() { SetBrush(m_brush); }
    void ApplyFont() { SetFont(m_font); }
    int32_t GetDrawMode() const { return m_mode; }

    void SetClipRect(const CqdRect& rect) { SetClipRegion(CqdRegion(rect)); }
    void FrameCircle(const CqdPoint& centre, int radius) { FrameEllipse(CircleRect(centre, radius)); }
    void FillCircle(const CqdPoint& centre, int radius) { FillEllipse(CircleRect(centre, radius)); }
    void DrawCircle(const CqdPoint& centre, int radius) { DrawEllipse(CircleRect(centre, radius)); }
    // Draws the bitmap as its description says: a cell of a strip or the whole bitmap, with or
    // without its transparent colour.
    void DrawBitmapByInfo(const CqdBitmap& bitmap, const CqdBitmapInfo& info, int hAlign, int vAlign);

    // Where an item of the size lands relative to the current position.
    static CqdPoint AlignmentOffset(const CqdSize& size, int hAlign, int vAlign);
    // The end point of an arc or pie at the angle (degrees, taken as a signed 16-bit value) on the
    // ellipse inscribed in the rectangle, truncated toward zero.
    static CqdPoint ArcPoint(const CqdRect& rect, int angle);

    // Nothing is drawn when the destination, shifted by the origin, misses the clip rectangle
    // (answers true); otherwise StretchImage's answer.
    bool DrawImagePart(int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                       const CqdImage& image, const CqdRect& clip, int mode);
    // The image at the zoom with its top-left corner at (0, 0); of a zoomed image larger than the
    // visible rectangle only the part that meets it is converted.
    void DrawImageZoomed(double zoom, const CqdRect& visible, const CqdImage* image);
    // Samples the source rectangle of the image onto width x height pixels (nearest pixel), as
    // red, green, blue bytes row by row from the top: only the pixels drawn are converted. False
    // for a source outside the image, an empty size or a pixel type without a picture (float).
    static bool SampleImage(const CqdImage& image, const CqdRect& source, int width, int height, uint8_t* rgb);
    static CqdZoomedImagePart ZoomedImagePart(double zoom, const CqdRect& visible, int width, int height);

    // The state stack: pen, brush, font, clip, mode, origin and the spare value. PopState hands
    // back only what changed, through the setters; on an empty stack it does nothing.
    void PushState();
    void PopState();
    int32_t GetSpareState() const { return m_spare; }
    void SetSpareState(int32_t value) { m_spare = value; }

private:
    struct State {
        CqdPen pen;
        CqdBrush brush;
        CqdFont font;
        CqdRegion clip;
        int32_t mode;
        int originX;
        int originY;
        int32_t spare;
    };

    static CqdRect CircleRect(const CqdPoint& centre, int radius) {
        return CqdRect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    }

    CqdPen m_pen;
    CqdBrush m_brush;
    CqdFont m_font;
    CqdRegion m_clip;
    int32_t m_mode = kCopy;
    int m_originX = 0;
    int m_originY = 0;
    CqdColor m_background;
    int32_t m_spare = 0;
    std::unique_ptr<std::vector<State>> m_stack;  // made on the first push
};
