#include "toolkit/Cqd2DDraw.h"

#include "toolkit/CqdBitmap.h"

Cqd2DDraw::Cqd2DDraw() : m_clip(true) {}

Cqd2DDraw::~Cqd2DDraw() = default;

void Cqd2DDraw::SetPen(const CqdPen& pen) {
    if (&pen != &m_pen) m_pen = pen;
}

void Cqd2DDraw::SetBrush(const CqdBrush& brush) {
    if (&brush != &m_brush) m_brush = brush;
}

void Cqd2DDraw::SetFont(const CqdFont& font) {
    if (&font != &m_font) m_font = font;
}

void Cqd2DDraw::SetBackgroundColor(const CqdColor& color) { m_background = color; }

CqdColor Cqd2DDraw::GetBackgroundColor() const { return m_background; }

int32_t Cqd2DDraw::SetDrawMode(int32_t mode) {
    const int32_t previous = m_mode;
    m_mode = mode;
    return previous;
}

CqdRegion Cqd2DDraw::GetClipRegion() const { return m_clip; }

void Cqd2DDraw::SetClipRegion(const CqdRegion& region) { m_clip = region; }

void Cqd2DDraw::DrawBitmapByInfo(const CqdBitmap& bitmap, const CqdBitmapInfo& info, int hAlign, int vAlign) {
    if (!info.IsList()) {
        if (info.HasTransparentColor())
            DrawTransparentBitmap(bitmap, hAlign, vAlign);
        else
            DrawBitmap(bitmap, hAlign, vAlign);
        return;
    }
    const CqdBitmapList* list = dynamic_cast<const CqdBitmapList*>(&bitmap);
    const CqdBitmapList asList = list ? *list : CqdBitmapList(bitmap);
    if (info.HasTransparentColor())
        DrawTransparentListBitmap(asList, info.GetCellIndex(), hAlign, vAlign);
    else
        DrawListBitmap(asList, info.GetCellIndex(), hAlign, vAlign);
}

CqdPoint Cqd2DDraw::AlignmentOffset(const CqdSize& size, int hAlign, int vAlign) {
    CqdPoint offset(0, 0);
    if (hAlign == 1) offset.x = -size.cx;
    if (hAlign == 2) offset.x = -size.cx / 2;
    if (vAlign == 1) offset.y = -size.cy;
    if (vAlign == 2) offset.y = -size.cy / 2;
    return offset;
}
