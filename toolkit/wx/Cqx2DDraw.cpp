#include "toolkit/wx/Cqx2DDraw.h"

#include <wx/image.h>

#include <algorithm>

#include "toolkit/CqdBitmap.h"
#include "toolkit/wx/CtkWxResources.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

wxColour WxColour(const CqdColor& color) { return wxColour(color.r, color.g, color.b); }

// The system's font descriptions hold 31 characters of a face name.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

Cqx2DDraw::Cqx2DDraw() = default;

Cqx2DDraw::~Cqx2DDraw() = default;

void Cqx2DDraw::Attach(wxDC* dc, wxMemoryDC* buffer, wxBitmap* pixels) {
    m_dc = dc;
    m_buffer = buffer && pixels ? buffer : nullptr;
    m_pixels = m_buffer ? pixels : nullptr;
    if (m_dc) ApplyState();
}

wxRect Cqx2DDraw::Device(const CqdRect& rect) const {
    const CqdRect r = ApplyOrigin(rect);
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

void Cqx2DDraw::ApplyState() {
    const CqdPen& pen = GetPen();
    // Every style draws the solid line: dotted outlines were never drawn dotted.
    m_dc->SetPen(wxPen(WxColour(pen.GetColor()), std::max(1, static_cast<int>(pen.GetWidth()))));
    m_dc->SetBrush(m_brushSet ? wxBrush(WxColour(GetBrush().GetColor())) : *wxTRANSPARENT_BRUSH);
    m_dc->SetTextForeground(WxColour(m_textColor));
    m_dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc->SetLogicalFunction(GetDrawMode() == kXor && !m_buffer ? wxXOR : wxCOPY);
    m_dc->DestroyClippingRegion();
    const CqdRegion clip = GetClipRegion();
    if (!clip.IsUnbounded()) {
        const wxRect box = Device(clip.GetBox());
        m_dc->SetClippingRegion(box.x, box.y, std::max(0, box.width), std::max(0, box.height));
    }
    const CqdFont& font = GetFont();
    wxString face = CtkWxString(font.GetFace());
    if (face.length() > kMaxFaceLength) face.Truncate(kMaxFaceLength);
    // A negative size is a character height from the default font; its magnitude is the size.
    wxFontInfo info(std::max(1, std::abs(static_cast<int>(font.GetSize()))));
    if (!face.empty()) info.FaceName(face);
    info.Bold(font.IsBold()).Italic(font.IsItalic()).Underlined(font.IsUnderline());
    const wxFont made(info);
    if (made.IsOk()) m_dc->SetFont(made);
}

void Cqx2DDraw::SetPen(const CqdPen& pen) {
    Cqd2DDraw::SetPen(pen);
    if (m_dc) ApplyState();
}

void Cqx2DDraw::SetBrush(const CqdBrush& brush) {
    Cqd2DDraw::SetBrush(brush);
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

void Cqx2DDraw::SetClipRegion(const CqdRegion& region) {
    Cqd2DDraw::SetClipRegion(region);
    if (m_dc) ApplyState();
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

void Cqx2DDraw::DrawText(const CqdString& text, int hAlign, int vAlign) {
    if (!m_dc) return;
    const wxString line = CtkWxString(text);
    const wxSize size = m_dc->GetTextExtent(line);
    const CqdPoint offset = AlignmentOffset(CqdSize(size.x, size.y), hAlign, vAlign);
    m_dc->DrawText(line, m_x + offset.x, m_y + offset.y);
    m_x += offset.x + size.x;
}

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
    const CqdRect bounds(std::min(fromX, x) - width, std::min(fromY, y) - width, std::max(fromX, x) + width + 1,
                         std::max(fromY, y) + width + 1);
    Shape(bounds, kOutline, [&](wxDC& dc, int dx, int dy) { dc.DrawLine(fromX + dx, fromY + dy, x + dx, y + dy); });
    m_x = x;
    m_y = y;
}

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
        wxMemoryDC dc(scratch);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetPen(pen);
        dc.SetBrush(brush);
        draw(dc, -bounds.left, -bounds.top);
    }
    MixPixels(bounds.left, bounds.top, scratch.ConvertToImage(), kImageXor);
}

bool Cqx2DDraw::MixPixels(int x, int y, const wxImage& picture, int mode) {
    if (!m_buffer || !picture.IsOk()) return false;
    // Only the part inside the buffer and the clip is read and written back.
    wxRect area(x, y, picture.GetWidth(), picture.GetHeight());
    area.Intersect(wxRect(0, 0, m_pixels->GetWidth(), m_pixels->GetHeight()));
    const CqdRegion clip = GetClipRegion();
    if (!clip.IsUnbounded()) area.Intersect(Device(clip.GetBox()));
    if (area.width <= 0 || area.height <= 0) return true;
    m_buffer->SelectObject(wxNullBitmap);
    wxImage target = m_pixels->GetSubBitmap(area).ConvertToImage();
    unsigned char* out = target.GetData();
    const unsigned char* in = picture.GetData();
    const int stride = picture.GetWidth() * 3;
    for (int row = 0; row < area.height; ++row) {
        const unsigned char* from = in + (row + area.y - y) * stride + (area.x - x) * 3;
        unsigned char* to = out + row * area.width * 3;
        for (int i = 0; i < area.width * 3; ++i) {
            switch (mode) {
                case kImageAnd: to[i] &= from[i]; break;
                case kImageXor: to[i] ^= from[i]; break;
                case kImageOr: to[i] |= from[i]; break;
                default: to[i] = from[i]; break;
            }
        }
    }
    m_buffer->SelectObject(*m_pixels);
    m_buffer->DestroyClippingRegion();
    m_buffer->DrawBitmap(wxBitmap(target, 24), area.x, area.y);
    ApplyState();
    return true;
}

void Cqx2DDraw::Rectangle(const CqdRect& rect, int parts) {
    const wxRect r = Device(rect);
    Shape(ApplyOrigin(rect), parts, [&](wxDC& dc, int dx, int dy) { dc.DrawRectangle(r.x + dx, r.y + dy, r.width, r.height); });
}

void Cqx2DDraw::Rounded(const CqdRect& rect, int cornerWidth, int cornerHeight, int parts) {
    const wxRect r = Device(rect);
    const double radius = std::min(cornerWidth, cornerHeight) / 2.0;
    Shape(ApplyOrigin(rect), parts,
          [&](wxDC& dc, int dx, int dy) { dc.DrawRoundedRectangle(r.x + dx, r.y + dy, r.width, r.height, radius); });
}

void Cqx2DDraw::Ellipse(const CqdRect& rect, int parts) {
    const wxRect r = Device(rect);
    Shape(ApplyOrigin(rect), parts, [&](wxDC& dc, int dx, int dy) { dc.DrawEllipse(r.x + dx, r.y + dy, r.width, r.height); });
}

void Cqx2DDraw::Pie(const CqdRect& rect, int startAngle, int sweepAngle, int parts) {
    // Angles are 16-bit values; an arc without interior is the outline of the pie's curve.
    const wxRect r = Device(rect);
    const double start = static_cast<int16_t>(startAngle);
    const double end = start + static_cast<int16_t>(sweepAngle);
    Shape(ApplyOrigin(rect), parts,
          [&](wxDC& dc, int dx, int dy) { dc.DrawEllipticArc(r.x + dx, r.y + dy, r.width, r.height, start, end); });
}

int Cqx2DDraw::Both() const { return kOutline | (m_brushSet ? kInterior : 0); }

void Cqx2DDraw::FrameRect(const CqdRect& rect) { Rectangle(rect, kOutline); }

void Cqx2DDraw::FrameRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) {
    Rounded(rect, cornerWidth, cornerHeight, kOutline);
}

void Cqx2DDraw::FrameEllipse(const CqdRect& rect) { Ellipse(rect, kOutline); }

void Cqx2DDraw::DrawArc(const CqdRect& rect, int startAngle, int sweepAngle) {
    Pie(rect, startAngle, sweepAngle, kOutline);
}

void Cqx2DDraw::FillRect(const CqdRect& rect) {
    if (m_brushSet) Rectangle(rect, kInterior);
}

void Cqx2DDraw::FillRoundRect(const CqdRect& rect, int cornerWidth, int cornerHeight) {
    Rounded(rect, cornerWidth, cornerHeight, kInterior);
}

void Cqx2DDraw::FillEllipse(const CqdRect& rect) { Ellipse(rect, kInterior); }

void Cqx2DDraw::FillPie(const CqdRect& rect, int startAngle, int sweepAngle) {
    Pie(rect, startAngle, sweepAngle, kInterior);
}

void Cqx2DDraw::FillSolidRect(const CqdRect& rect, const CqdColor& color) {
    if (!m_dc) return;
    // A solid fill never mixes: it paints the colour whatever the mode.
    const wxRect r = Device(rect);
    m_dc->SetLogicalFunction(wxCOPY);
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
    Pie(rect, startAngle, sweepAngle, Both());
}

void Cqx2DDraw::Picture(const CqdBitmap& bitmap, int cellX, int cellWidth, bool transparent, int hAlign,
                        int vAlign) {
    if (!m_dc || !bitmap.IsLoaded()) return;
    const wxBitmap whole = CtkWxPicture(bitmap.GetPicture());
    if (!whole.IsOk()) return;
    // A cell outside the strip is not there to draw.
    if (cellX < 0 || cellWidth <= 0 || cellX + cellWidth > whole.GetWidth()) return;
    wxBitmap item = whole.GetSubBitmap(wxRect(cellX, 0, cellWidth, whole.GetHeight()));
    const CqdPoint offset = AlignmentOffset(CqdSize(cellWidth, item.GetHeight()), hAlign, vAlign);
    if (transparent) item.SetMask(new wxMask(item, WxColour(bitmap.GetTransparentColor())));
    else item.SetMask(nullptr);
    m_dc->DrawBitmap(item, m_x + offset.x, m_y + offset.y, transparent);
    m_x += offset.x + cellWidth;
}

void Cqx2DDraw::DrawListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) {
    if (index < 0 || index >= bitmaps.GetCount()) return;
    Picture(bitmaps, bitmaps.GetCellOffset(index), bitmaps.GetWidth(), false, hAlign, vAlign);
}

void Cqx2DDraw::DrawBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) {
    Picture(bitmap, 0, bitmap.GetWidth(), false, hAlign, vAlign);
}

void Cqx2DDraw::DrawTransparentListBitmap(const CqdBitmapList& bitmaps, int index, int hAlign, int vAlign) {
    if (index < 0 || index >= bitmaps.GetCount()) return;
    Picture(bitmaps, bitmaps.GetCellOffset(index), bitmaps.GetWidth(), true, hAlign, vAlign);
}

void Cqx2DDraw::DrawTransparentBitmap(const CqdBitmap& bitmap, int hAlign, int vAlign) {
    Picture(bitmap, 0, bitmap.GetWidth(), true, hAlign, vAlign);
}
