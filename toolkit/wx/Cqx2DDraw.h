// The drawer on wx: Cqd2DDraw's operations on a wx device context. Exclusive-or drawing is done
// by pixel on the back buffer (GTK's Cairo contexts have no bitwise mix): the shape is drawn in
// its colours on black into a scratch bitmap and those pixels are xor-ed into the buffer, so
// drawing the same shape twice gives back the picture exactly. Without a back buffer the
// context's own exclusive-or function is asked for, which Cairo may ignore.
//
// Pens draw inside the frame: the outline of a rectangle, rounded rectangle, ellipse or pie lies
// wholly inside the rectangle given, however wide the pen, as the outline of a pixel area (the
// right and bottom edges are outside). Lines and arcs are centred on their path.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>

#include <functional>

#include "toolkit/Cqd2DDraw.h"

class wxImage;

class Cqx2DDraw : public Cqd2DDraw {
public:
    Cqx2DDraw();
    ~Cqx2DDraw() override;

    // The context to draw on (not owned), or null. With the memory context's bitmap given, the
    // drawer can mix by pixel.
    void Attach(wxDC* dc, wxMemoryDC* buffer = nullptr, wxBitmap* pixels = nullptr);
    wxDC* GetDC() const { return m_dc; }
    // A printer's or a PostScript file's context.
    static bool IsPrinting(const wxDC& dc);

    void DrawListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) override;
    void DrawBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) override;
    void DrawTransparentListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) override;
    void DrawTransparentBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) override;
    void SetTextColor(const CqdColor& color) override;
    void DrawText(const CqdString& text, int hAlign, int vAlign) override;
    CqdSize GetTextExtent(const CqdString& text) override;
    void SetPen(const CqdPen& pen) override;
    void SetBrush(const CqdBrush& brush) override;
    void SetFont(const CqdFont& font) override;
    void SetDefaultFont(bool system) override;
    int32_t SetDrawMode(int32_t mode) override;
    void SetClipRegion(const CqdRegion& region) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FrameRect(const CqdRect& rect) override;
    void FrameRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) override;
    void FrameEllipse(const CqdRect& rect) override;
    void DrawArc(const CqdRect& rect, int startAngle, int sweepAngle) override;
    void FillRect(const CqdRect& rect) override;
    void FillRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) override;
    void FillEllipse(const CqdRect& rect) override;
    void FillPie(const CqdRect& rect, int startAngle, int sweepAngle) override;
    void FillSolidRect(const CqdRect& rect, const CqdColor& color) override;
    void DrawRect(const CqdRect& rect) override;
    void DrawRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) override;
    void DrawEllipse(const CqdRect& rect) override;
    void DrawPie(const CqdRect& rect, int startAngle, int sweepAngle) override;
    bool StretchImage(int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                      const CqdImage& image, int mode) override;

    // Mixes the picture into the buffer at (x, y) in device pixels by the image mix mode; false
    // without a buffer.
    bool MixPixels(int x, int y, const wxImage& picture, int mode);

private:
    enum Parts { kOutline = 1, kInterior = 2 };
    // Draws a shape (given the context and the offset to add) with outline, interior or both, by
    // pixel in exclusive-or mode. bounds are in device pixels.
    void Shape(const CqdRect& bounds, int parts, const std::function<void(wxDC&, int, int)>& draw);
    void Rectangle(const CqdRect& rect, int parts);
    void Rounded(const CqdRect& rect, int cornerWidth, int cornerHeight, int parts);
    void Ellipse(const CqdRect& rect, int parts);
    void Pie(const CqdRect& rect, int startAngle, int sweepAngle, int parts, bool closed);
    // The device rectangle a closed shape's path takes (the pen's inset off an outline).
    wxRect Framed(const CqdRect& rect, int parts) const;
    // The device pixels a shape may touch.
    CqdRect Bounds(const CqdRect& rect) const;
    // Outline, and interior once a brush was set.
    int Both() const;
    void ApplyState();
    void SetFunction(wxRasterOperationMode function);
    int PenWidth() const;
    void Picture(const CqdBitmap& bitmap, int cellX, int cellWidth, bool transparent, int hAlign, int vAlign);
    wxRect Device(const CqdRect& rect) const;
    // The clip in device pixels, fixed when it is set (a later origin does not move it).
    CqdRegion m_deviceClip{true};

    wxDC* m_dc = nullptr;
    wxMemoryDC* m_buffer = nullptr;
    wxBitmap* m_pixels = nullptr;
    bool m_brushSet = false;
    CqdColor m_textColor;
    int m_x = 0;
    int m_y = 0;
};
