/*
 * Draws lines, shapes, text and pictures on a wx context lent by the caller. The setters store
 * their value and push the whole drawing state to the context through ApplyState, which drawing
 * code also calls to restore what it changed. Shape operations add the origin, work out device
 * rectangles and hand a drawing function to Shape, which runs it on the context or, for
 * exclusive-or with a back buffer, on a scratch bitmap that MixPixels merges into the buffer.
 * Moves, lines, text and pictures share one current position, kept in device pixels. Attach has to
 * come before drawing; without a context the setters only remember their values.
 */
#include "toolkit/wx/Cqx2DDraw.h"

#include <wx/dcprint.h>
#include <wx/dcps.h>
#include <wx/image.h>
#include <wx/region.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/CqdBitmap.h"
#include "toolkit/wx/CtkWxResources.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

wxColour WxColour(const CqdColor& color) { return wxColour(color.r, color.g, color.b); }

// The picture with the button colours of the system (CqdMapButtonColor).
wxBitmap Mapped(const wxBitmap& picture) {
    // The image holds three bytes per pixel without padding between rows, so one counter runs over
    // the whole picture.
    wxImage image = picture.ConvertToImage();
    unsigned char* pixel = image.GetData();
    for (size_t i = 0, n = static_cast<size_t>(image.GetWidth()) * image.GetHeight(); i < n; ++i, pixel += 3) {
        const CqdColor mapped = CqdMapButtonColor(CqdColor(pixel[0], pixel[1], pixel[2]));
        pixel[0] = mapped.r;
        pixel[1] = mapped.g;
        pixel[2] = mapped.b;
    }
    return wxBitmap(image, 24);
}

// The system's font descriptions hold 31 characters of a face name.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

Cqx2DDraw::Cqx2DDraw() = default;

Cqx2DDraw::~Cqx2DDraw() = default;

// The buffer counts only when both its context and its bitmap are given; with one missing, both
// are dropped and mixing by pixel is off. Pen, font, clip and the brush flag survive a change of
// context, and ApplyState brings the new one up to date.
void Cqx2DDraw::Attach(wxDC* dc, wxMemoryDC* buffer, wxBitmap* pixels) {
    m_dc = dc;
    m_buffer = buffer && pixels ? buffer : nullptr;
    m_pixels = m_buffer ? pixels : nullptr;
    if (m_dc) ApplyState();
}

// Unlike Rectangle and Bounds, this does not put swapped corners in order.
wxRect Cqx2DDraw::Device(const CqdRect& rect) const {
    const CqdRect r = ApplyOrigin(rect);
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

void Cqx2DDraw::ApplyState() {
    const CqdPen& pen = GetPen();
    // Every style draws the solid line: dotted outlines were never drawn dotted.
    m_dc->SetPen(wxPen(WxColour(pen.GetColor()), PenWidth()));
    // Until SetBrush is called the context's brush stays transparent.
    m_dc->SetBrush(m_brushSet ? wxBrush(WxColour(GetBrush().GetColor())) : *wxTRANSPARENT_BRUSH);
    m_dc->SetTextForeground(WxColour(m_textColor));
    m_dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // With a buffer the context must keep copying, because the exclusive-or is then done in
    // MixPixels; asking for it here too would mix twice.
    SetFunction(GetDrawMode() == kXor && !m_buffer ? wxXOR : wxCOPY);
    // wx intersects a new clipping region with the one in force, so the old one has to go first,
    // or the clip could only shrink.
    m_dc->DestroyClippingRegion();
    if (!m_deviceClip.IsUnbounded()) {
        const std::vector<CqdRect> rects = m_deviceClip.GetRects();
        // A bounded clip without rectangles lets nothing through, which is not the same as having
        // no clip, so an empty region is set instead of none.
        if (rects.empty()) {
            m_dc->SetClippingRegion(0, 0, 0, 0);
        } else {
            wxRegion region;
            for (const CqdRect& r : rects) region.Union(r.left, r.top, r.Width(), r.Height());
            // The rectangles already are in device pixels, so the device variant is used and no
            // mapping of the context applies to them.
            m_dc->SetDeviceClippingRegion(region);
        }
    }
    // Sizes 12 and -12 both give 12 points, and 0 is raised to 1.
    const CqdFont& font = GetFont();
    wxString face = CtkWxString(font.GetFace());
    if (face.length() > kMaxFaceLength) face.Truncate(kMaxFaceLength);
    // A negative size is a character height from the default font; its magnitude is the size.
    wxFontInfo info(std::max(1, std::abs(static_cast<int>(font.GetSize()))));
    if (!face.empty()) info.FaceName(face);
    info.Bold(font.IsBold()).Italic(font.IsItalic()).Underlined(font.IsUnderline());
    const wxFont made(info);
    // If the font cannot be made, the context keeps the one it had.
    if (made.IsOk()) m_dc->SetFont(made);
}

bool Cqx2DDraw::IsPrinting(const wxDC& dc) {
    return dc.IsKindOf(wxCLASSINFO(wxPrinterDC)) || dc.IsKindOf(wxCLASSINFO(wxPostScriptDC));
}

void Cqx2DDraw::SetFunction(wxRasterOperationMode function) {
    // Pages know no other function than copying, and complain when told one.
    if (!IsPrinting(*m_dc) && m_dc->GetLogicalFunction() != function) m_dc->SetLogicalFunction(function);
}

// A pen width of 0 counts as 1, so an outline has at least one pixel.
int Cqx2DDraw::PenWidth() const { return std::max(1, static_cast<int>(GetPen().GetWidth())); }

void Cqx2DDraw::SetPen(const CqdPen& pen) {
    Cqd2DDraw::SetPen(pen);
    if (m_dc) ApplyState();
}

void Cqx2DDraw::SetBrush(const CqdBrush& brush) {
    Cqd2DDraw::SetBrush(brush);
    // Nothing sets this flag back, so from the first brush on the Draw calls fill interiors as
    // well as drawing outlines.
    m_brushSet = true;
    if (m_dc) ApplyState();
}

void Cqx2DDraw::SetFont(const CqdFont& font) {
    Cqd2DDraw::SetFont(font);
    if (m_dc) ApplyState();
}

int32_t Cqx2DDraw::SetDrawMode(int32_t mode) {
    const int32_t previous = Cqd2DDraw::SetDrawMode(mode);
    if (m_dc) ApplyState();
    return previous;
}

// The origin is added once, here. With an origin of (10, 5), a clip from (0, 0) to (20, 20)
// becomes (10, 5) to (30, 25) and stays there when the origin changes. The shift is done on a
// copy, so the caller's region keeps its coordinates; an unbounded region has nothing to shift.
void Cqx2DDraw::SetClipRegion(const CqdRegion& region) {
    Cqd2DDraw::SetClipRegion(region);
    if (region.IsUnbounded()) {
        m_deviceClip = region;
    } else {
        int x = 0, y = 0;
        GetOrigin(x, y);
        m_deviceClip = region.Copy();
        m_deviceClip.Offset(x, y);
    }
    if (m_dc) ApplyState();
}

void Cqx2DDraw::SetDefaultFont(bool system) {
    // Asking for the system font starts from an invalid font on purpose, so the next line fetches
    // it; the same line is the fallback when there is no GUI font.
    wxFont stock = system ? wxFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!stock.IsOk()) stock = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT);
    if (!stock.IsOk()) {
        SetFont(CqdFont());
        return;
    }
    // The stock font's height on the screen, in points of this surface (a printer has more
    // pixels to the inch than the screen).
    const int screenInch = std::max(1, wxGetDisplayPPI().y);
    // Without a context, or with one that reports no resolution, the screen's value is used and
    // the size comes out as the stock font's own, rounded.
    const int surfaceInch = m_dc && m_dc->GetPPI().y > 0 ? m_dc->GetPPI().y : screenInch;
    const double pixels = stock.GetFractionalPointSize() * screenInch / 72.0;
    // For a 9 point font on a 96 pixel per inch screen, pixels is 12. A surface of 96 gives 9
    // again; one of 600 gives 1.44, rounded to 1. The lower limit of 1 catches results that round
    // to 0.
    const int size = static_cast<int>(std::lround(pixels * 72.0 / surfaceInch));
    SetFont(CqdFont(CtkQdString(stock.GetFaceName()), std::max(1, size), 0));
}

void Cqx2DDraw::SetTextColor(const CqdColor& color) {
    m_textColor = color;
    if (m_dc) m_dc->SetTextForeground(WxColour(color));
}

CqdSize Cqx2DDraw::GetTextExtent(const CqdString& text) {
    if (!m_dc) return CqdSize(0, 0);
    const wxSize size = m_dc->GetTextExtent(CtkWxString(text));
    return CqdSize(size.x, size.y);
}

// The text goes straight to the context, so with a buffer it is copied even in exclusive-or mode.
// Afterwards the position is at the right end of the text, ready for the next piece: from x 50, an
// offset of -15 and a width of 30 draw at 35 and leave x at 65. The y position does not change.
void Cqx2DDraw::DrawText(const CqdString& text, int hAlign, int vAlign) {
    if (!m_dc) return;
    const wxString line = CtkWxString(text);
    const wxSize size = m_dc->GetTextExtent(line);
    const CqdPoint offset = AlignmentOffset(CqdSize(size.x, size.y), hAlign, vAlign);
    m_dc->DrawText(line, m_x + offset.x, m_y + offset.y);
    m_x += offset.x + size.x;
}

// The origin is added now, so a later change of origin does not move the stored position.
void Cqx2DDraw::MoveTo(int x, int y) {
    ApplyOrigin(x, y);
    m_x = x;
    m_y = y;
}

void Cqx2DDraw::LineTo(int x, int y) {
    ApplyOrigin(x, y);
    const int fromX = m_x;
    const int fromY = m_y;
    const int width = std::max(1, static_cast<int>(GetPen().GetWidth()));
    // The line is centred on its path, so the bounds get a pen width on each side, whichever way
    // it runs. From (10, 10) to (30, 10) with a pen of 3 they are 7, 7, 34, 14. Bounds that are
    // too small would cut the stroke in the scratch bitmap.
    const CqdRect bounds(std::min(fromX, x) - width, std::min(fromY, y) - width, std::max(fromX, x) + width + 1,
                         std::max(fromY, y) + width + 1);
    Shape(bounds, kOutline, [&](wxDC& dc, int dx, int dy) { dc.DrawLine(fromX + dx, fromY + dy, x + dx, y + dy); });
    m_x = x;
    m_y = y;
}

// The drawing function must add the offset it is given to its coordinates: 0 on the context
// itself, minus the corner of the bounds on the scratch bitmap. It may change pen and brush, since
// the direct path ends with ApplyState and the scratch context is thrown away.
void Cqx2DDraw::Shape(const CqdRect& bounds, int parts, const std::function<void(wxDC&, int, int)>& draw) {
    if (!m_dc) return;
    const wxPen pen = (parts & kOutline)
                          ? wxPen(WxColour(GetPen().GetColor()), std::max(1, static_cast<int>(GetPen().GetWidth())))
                          : *wxTRANSPARENT_PEN;
    const wxBrush brush = (parts & kInterior) ? wxBrush(WxColour(GetBrush().GetColor())) : *wxTRANSPARENT_BRUSH;
    if (GetDrawMode() != kXor || !m_buffer) {
        m_dc->SetPen(pen);
        m_dc->SetBrush(brush);
        draw(*m_dc, 0, 0);
        ApplyState();
        return;
    }
    // The shape in its colours on black: black pixels leave the picture as it is when xor-ed.
    const int width = bounds.Width();
    const int height = bounds.Height();
    if (width <= 0 || height <= 0) return;
    wxBitmap scratch(width, height, 24);
    {
        // The inner block ends this context before the scratch bitmap is read, because a bitmap
        // should not be converted while a context still has it selected.
        wxMemoryDC dc(scratch);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetPen(pen);
        dc.SetBrush(brush);
        // With bounds starting at x 7, a path at x 10 lands in column 3 of the scratch bitmap. The
        // clip is not applied here; MixPixels does that.
        draw(dc, -bounds.left, -bounds.top);
    }
    MixPixels(bounds.left, bounds.top, scratch.ConvertToImage(), kImageXor);
}

// False means there is no buffer or no valid picture. A picture wholly outside the buffer or the
// clip returns true, as there is nothing to mix.
bool Cqx2DDraw::MixPixels(int x, int y, const wxImage& picture, int mode) {
    if (!m_buffer || !picture.IsOk()) return false;
    // Only the part inside the buffer is read and written back, and of it only the pixels inside
    // the clip are mixed.
    wxRect area(x, y, picture.GetWidth(), picture.GetHeight());
    area.Intersect(wxRect(0, 0, m_pixels->GetWidth(), m_pixels->GetHeight()));
    if (area.width <= 0 || area.height <= 0) return true;
    std::vector<wxRect> parts;
    if (m_deviceClip.IsUnbounded()) {
        parts.push_back(area);
    } else {
        for (const CqdRect& r : m_deviceClip.GetRects()) {
            const wxRect part = wxRect(r.left, r.top, r.Width(), r.Height()).Intersect(area);
            if (part.width > 0 && part.height > 0) parts.push_back(part);
        }
    }
    if (parts.empty()) return true;
    // The bitmap has to be released from the memory context before its pixels are read; it is
    // selected again before the result is drawn.
    m_buffer->SelectObject(wxNullBitmap);
    wxImage target = m_pixels->GetSubBitmap(area).ConvertToImage();
    unsigned char* out = target.GetData();
    const unsigned char* in = picture.GetData();
    const int stride = picture.GetWidth() * 3;
    // This relies on the clip's rectangles not overlapping: a pixel lying in two of them would be
    // xor-ed twice and end up unchanged.
    for (const wxRect& part : parts) {
        for (int row = part.y; row < part.y + part.height; ++row) {
            // The source is indexed from the picture's own corner, the target from the corner of
            // the part cut out of the buffer. A picture 20 pixels wide at x -5 gives an area from
            // 0 to 15, so reading starts 5 pixels, or 15 bytes, into each row.
            const unsigned char* from = in + (row - y) * stride + (part.x - x) * 3;
            unsigned char* to = out + ((row - area.y) * area.width + (part.x - area.x)) * 3;
            for (int i = 0; i < part.width * 3; ++i) {
                switch (mode) {
                    case kImageAnd:
                        to[i] &= from[i];
                        break;
                    case kImageXor:
                        to[i] ^= from[i];
                        break;
                    case kImageOr:
                        to[i] |= from[i];
                        break;
                    // Any mode other than the three above replaces the pixels.
                    default:
                        to[i] = from[i];
                        break;
                }
            }
        }
    }
    m_buffer->SelectObject(*m_pixels);
    // The whole area is written back without a clip; pixels outside the clip still hold the values
    // just read, so they do not change. ApplyState then sets the clip again.
    m_buffer->DestroyClippingRegion();
    m_buffer->DrawBitmap(wxBitmap(target, 24), area.x, area.y);
    ApplyState();
    return true;
}

void Cqx2DDraw::Rectangle(const CqdRect& rect, int parts) {
    CqdRect r = ApplyOrigin(rect);
    // The corners may be given in either order; an empty rectangle draws nothing.
    r.NormalizeRect();
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const int w = PenWidth();
    const wxColour penColour = WxColour(GetPen().GetColor());
    Shape(r, parts, [&](wxDC& dc, int dx, int dy) {
        const wxRect box(r.left + dx, r.top + dy, r.Width(), r.Height());
        // Shape has set a pen for the outline, but here the edges are filled bands. Without a pen
        // each rectangle covers exactly its own pixels.
        dc.SetPen(*wxTRANSPARENT_PEN);
        if (parts & kInterior) dc.DrawRectangle(box);
        if (!(parts & kOutline)) return;
        // The outline as four bands inside the rectangle, as wide as the pen.
        dc.SetBrush(wxBrush(penColour));
        // When opposite bands would meet, the outline covers everything: a pen of 3 in a box 6
        // wide fills it. This also keeps the side bands below from getting a height of zero or
        // less.
        if (2 * w >= box.width || 2 * w >= box.height) {
            dc.DrawRectangle(box);
            return;
        }
        // For a box at (10, 10), 20 by 10, with a pen of 2, the top band takes rows 10 and 11, the
        // bottom one rows 18 and 19, and the sides start at row 12 with a height of 6. The sides
        // leave out the corners, so no pixel belongs to two bands.
        dc.DrawRectangle(box.x, box.y, box.width, w);
        dc.DrawRectangle(box.x, box.GetBottom() + 1 - w, box.width, w);
        dc.DrawRectangle(box.x, box.y + w, w, box.height - 2 * w);
        dc.DrawRectangle(box.GetRight() + 1 - w, box.y + w, w, box.height - 2 * w);
    });
}

wxRect Cqx2DDraw::Framed(const CqdRect& rect, int parts) const {
    // The path of a closed shape runs half a pen inside the rectangle, so that the stroke ends at
    // its edges (wx moves the path of an odd-width pen by half a pixel).
    CqdRect r = ApplyOrigin(rect);
    r.NormalizeRect();
    if (!(parts & kOutline)) return wxRect(r.left, r.top, r.Width(), r.Height());
    const int w = PenWidth();
    // A rectangle from 10 to 30 with a pen of 3 gives a path starting at 11 and 17 wide. A
    // rectangle narrower than the pen gets a width of 0, not a negative one.
    return wxRect(r.left + w / 2, r.top + w / 2, std::max(0, r.Width() - w), std::max(0, r.Height() - w));
}

void Cqx2DDraw::Rounded(const CqdRect& rect, int cornerWidth, int cornerHeight, int parts) {
    wxRect r = Framed(rect, parts);
    // wx draws a rounded rectangle with a pen one pixel smaller than asked.
    if (parts & kOutline) {
        r.width += 1;
        r.height += 1;
    }
    // The corner sizes are full widths and heights, while wx takes a single radius, so the smaller
    // one is halved: 12 by 8 gives a radius of 4.
    const double radius = std::min(cornerWidth, cornerHeight) / 2.0;
    Shape(Bounds(rect), parts,
          [&](wxDC& dc, int dx, int dy) { dc.DrawRoundedRectangle(r.x + dx, r.y + dy, r.width, r.height, radius); });
}

void Cqx2DDraw::Ellipse(const CqdRect& rect, int parts) {
    const wxRect r = Framed(rect, parts);
    Shape(Bounds(rect), parts,
          [&](wxDC& dc, int dx, int dy) { dc.DrawEllipse(r.x + dx, r.y + dy, r.width, r.height); });
}

void Cqx2DDraw::Pie(const CqdRect& rect, int startAngle, int sweepAngle, int parts, bool closed) {
    // Angles are 16-bit values. A pie is a closed shape inside its frame; an arc is an open line
    // centred on the ellipse, so its pen reaches half its width past the rectangle.
    const wxRect r = closed ? Framed(rect, parts) : Framed(rect, kInterior);
    // Larger values wrap around, so 65446 is read as -90. wx wants an end angle, not a sweep: a
    // start of 350 with a sweep of 20 ends at 370.
    const double start = static_cast<int16_t>(startAngle);
    const double end = start + static_cast<int16_t>(sweepAngle);
    CqdRect bounds = Bounds(rect);
    if (!closed)
        bounds.SetRect(bounds.left - PenWidth(), bounds.top - PenWidth(), bounds.right + PenWidth(),
                       bounds.bottom + PenWidth());
    Shape(bounds, parts,
          [&](wxDC& dc, int dx, int dy) { dc.DrawEllipticArc(r.x + dx, r.y + dy, r.width, r.height, start, end); });
}

CqdRect Cqx2DDraw::Bounds(const CqdRect& rect) const {
    CqdRect r = ApplyOrigin(rect);
    r.NormalizeRect();
    // One more pixel right and below: a stroke of the last column may spill into it.
    return CqdRect(r.left, r.top, r.right + 1, r.bottom + 1);
}

int Cqx2DDraw::Both() const { return kOutline | (m_brushSet ? kInterior : 0); }

void Cqx2DDraw::FrameRect(const CqdRect& rect) { Rectangle(rect, kOutline); }

void Cqx2DDraw::FrameRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) {
    Rounded(rect, cornerWidth, cornerHeight, kOutline);
}

void Cqx2DDraw::FrameEllipse(const CqdRect& rect) { Ellipse(rect, kOutline); }

void Cqx2DDraw::DrawArc(const CqdRect& rect, int startAngle, int sweepAngle) {
    Pie(rect, startAngle, sweepAngle, kOutline, false);
}

// This fill draws nothing until a brush was set; the round, ellipse and pie fills take the colour
// of the current brush without asking.
void Cqx2DDraw::FillRect(const CqdRect& rect) {
    if (m_brushSet) Rectangle(rect, kInterior);
}

void Cqx2DDraw::FillRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) {
    Rounded(rect, cornerWidth, cornerHeight, kInterior);
}

void Cqx2DDraw::FillEllipse(const CqdRect& rect) { Ellipse(rect, kInterior); }

void Cqx2DDraw::FillPie(const CqdRect& rect, int startAngle, int sweepAngle) {
    Pie(rect, startAngle, sweepAngle, kInterior, true);
}

void Cqx2DDraw::FillSolidRect(const CqdRect& rect, const CqdColor& color) {
    if (!m_dc) return;
    // A solid fill never mixes: it paints the colour whatever the mode.
    const wxRect r = Device(rect);
    // This matters without a buffer, where ApplyState may have left the context on exclusive-or.
    // The ApplyState at the end brings that mode back, along with the pen and brush.
    SetFunction(wxCOPY);
    m_dc->SetPen(*wxTRANSPARENT_PEN);
    m_dc->SetBrush(wxBrush(WxColour(color)));
    m_dc->DrawRectangle(r);
    ApplyState();
}

void Cqx2DDraw::DrawRect(const CqdRect& rect) { Rectangle(rect, Both()); }

void Cqx2DDraw::DrawRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) {
    Rounded(rect, cornerWidth, cornerHeight, Both());
}

void Cqx2DDraw::DrawEllipse(const CqdRect& rect) { Ellipse(rect, Both()); }

void Cqx2DDraw::DrawPie(const CqdRect& rect, int startAngle, int sweepAngle) {
    Pie(rect, startAngle, sweepAngle, Both(), true);
}

// Draws one cell of a strip, at full height, at the current position and moves the position to the
// cell's right edge, as DrawText does. When nothing can be drawn, the position stays where it was.
void Cqx2DDraw::Picture(const CqdBitmap& bitmap, int cellX, int cellWidth, bool transparent, int hAlign, int vAlign) {
    if (!m_dc || !bitmap.IsLoaded()) return;
    wxBitmap whole = CtkWxPicture(bitmap.GetPicture());
    if (!whole.IsOk()) return;
    // The colours are mapped before the mask is made, so the transparent colour is compared with
    // the mapped pixels.
    if (bitmap.IsMapped()) whole = Mapped(whole);
    // A cell outside the strip is not there to draw.
    if (cellX < 0 || cellWidth <= 0 || cellX + cellWidth > whole.GetWidth()) return;
    wxBitmap item = whole.GetSubBitmap(wxRect(cellX, 0, cellWidth, whole.GetHeight()));
    const CqdPoint offset = AlignmentOffset(CqdSize(cellWidth, item.GetHeight()), hAlign, vAlign);
    if (transparent)
        item.SetMask(new wxMask(item, WxColour(bitmap.GetTransparentColor())));
    else
        item.SetMask(nullptr);
    m_dc->DrawBitmap(item, m_x + offset.x, m_y + offset.y, transparent);
    m_x += offset.x + cellWidth;
}

void Cqx2DDraw::DrawListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) {
    // An index outside the list draws nothing and leaves the position alone.
    if (index < 0 || index >= bitmaps.GetCount()) return;
    Picture(bitmaps, bitmaps.GetCellOffset(index), bitmaps.GetWidth(), false, hAlign, vAlign);
}

void Cqx2DDraw::DrawBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) {
    // The bitmap is treated as a strip with a single cell that starts at 0.
    Picture(bitmap, 0, bitmap.GetWidth(), false, hAlign, vAlign);
}

void Cqx2DDraw::DrawTransparentListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) {
    if (index < 0 || index >= bitmaps.GetCount()) return;
    Picture(bitmaps, bitmaps.GetCellOffset(index), bitmaps.GetWidth(), true, hAlign, vAlign);
}

void Cqx2DDraw::DrawTransparentBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) {
    Picture(bitmap, 0, bitmap.GetWidth(), true, hAlign, vAlign);
}
