/*
 * Paints labels, button captions, bevels and edges through a Cqd2DDraw, and translates the
 * painters' colour and metric indices into system settings. The label methods share the drawer's
 * origin: each one draws or measures there and then shifts it right, so the order of calls is the
 * order on screen. Integer and real labels are turned into text and passed to the virtual text
 * label, so a variant that overrides that one changes all three. Bitmaps come from a cache that
 * belongs to the object and is keyed by resource id alone.
 */
#include "toolkit/ClfLookAndFeel.h"

#include <algorithm>

#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdBitmap.h"
#include "toolkit/CtkSystemSettings.h"

namespace {

struct ColorEntry {
    int index;
    CtkSystemColor color;
};

// Several indices name one system colour: the painters of the different variants numbered their
// shades apart, the system keeps one of each.
constexpr ColorEntry kColors[] = {
    {0, CtkSystemColor::Window},          {1, CtkSystemColor::WindowFrame},      {2, CtkSystemColor::WindowText},
    {3, CtkSystemColor::Highlight},       {4, CtkSystemColor::HighlightText},    {7, CtkSystemColor::ButtonShadow},
    {15, CtkSystemColor::ButtonShadow},   {8, CtkSystemColor::DarkShadow3D},     {16, CtkSystemColor::DarkShadow3D},
    {9, CtkSystemColor::ButtonHighlight}, {14, CtkSystemColor::ButtonHighlight}, {17, CtkSystemColor::ButtonHighlight},
    {10, CtkSystemColor::ButtonFace},     {11, CtkSystemColor::ButtonText},      {12, CtkSystemColor::GrayText},
    {13, CtkSystemColor::Light3D},
};

struct MetricEntry {
    int index;
    CtkSystemMetric metric;
};

// Here too several indices share one metric: 0, 1, 2 and 4 all read the horizontal bar's height, 3
// and 7 the vertical bar's width.
constexpr MetricEntry kMetrics[] = {
    {0, CtkSystemMetric::HScrollHeight},      {1, CtkSystemMetric::HScrollHeight}, {2, CtkSystemMetric::HScrollHeight},
    {4, CtkSystemMetric::HScrollHeight},      {3, CtkSystemMetric::VScrollWidth},  {7, CtkSystemMetric::VScrollWidth},
    {5, CtkSystemMetric::HThumbWidth},        {6, CtkSystemMetric::VThumbHeight},  {8, CtkSystemMetric::VThumbHeight},
    {9, CtkSystemMetric::SmallCaptionHeight}, {10, CtkSystemMetric::ScreenWidth},  {11, CtkSystemMetric::ScreenHeight},
};

// The two overloads keep the argument's type in step with the format, an int for %d and a double
// for %f.
CqdString Formatted(const char* format, int value) {
    CqdString text;
    text.Format(format, value);
    return text;
}

// With %f the text has six decimals, so 1.5 becomes "1.500000".
CqdString Formatted(const char* format, double value) {
    CqdString text;
    text.Format(format, value);
    return text;
}

}  // namespace

// Defined here and not in the header, where CqdBitmap is only declared: destroying the cache's
// unique_ptr entries needs the complete type.
ClfLookAndFeel::ClfLookAndFeel() = default;

ClfLookAndFeel::~ClfLookAndFeel() = default;

CqdColor ClfLookAndFeel::GetColor(int index) {
    for (const ColorEntry& entry : kColors)
        if (entry.index == index) return CtkSystemSettings::GetCurrent().GetColor(entry.color);
    // Reached for an index the table leaves out, such as 5 or 6.
    return CqdColor(0, 0, 0);
}

int ClfLookAndFeel::GetMetric(int index) {
    for (const MetricEntry& entry : kMetrics)
        if (entry.index == index) return CtkSystemSettings::GetCurrent().GetMetric(entry.metric);
    return -1;
}

// Searches the table without reading the system, so a caller can tell an unknown index from a
// metric's value.
bool ClfLookAndFeel::HasMetric(int index) {
    return std::any_of(std::begin(kMetrics), std::end(kMetrics),
                       [index](const MetricEntry& e) { return e.index == index; });
}

// The sums are computed as int and cannot overflow a byte: 100 gives (100 + 255) / 2 = 177, while
// 255 stays 255.
CqdColor ClfLookAndFeel::Lighter(const CqdColor& color) {
    return CqdColor(static_cast<uint8_t>((color.r + 255) / 2), static_cast<uint8_t>((color.g + 255) / 2),
                    static_cast<uint8_t>((color.b + 255) / 2));
}

// Integer division rounds down, so 100 gives 50 and both 1 and 0 give 0.
CqdColor ClfLookAndFeel::Darker(const CqdColor& color) {
    return CqdColor(static_cast<uint8_t>(color.r / 2), static_cast<uint8_t>(color.g / 2),
                    static_cast<uint8_t>(color.b / 2));
}

bool ClfLookAndFeel::IsNativeLook() { return true; }

// Agrees with the 0 that DrawFrame returns here; a variant that draws a frame must override both
// together.
int ClfLookAndFeel::GetFrameWidth() { return 0; }

int ClfLookAndFeel::DrawFrame(Cqd2DDraw&, int, int, int, int, uint32_t) { return 0; }

CqdRegion ClfLookAndFeel::DrawExpander(Cqd2DDraw&, int, int, int, int, bool) { return CqdRegion(true); }

void ClfLookAndFeel::DrawConnector(Cqd2DDraw&, int, int, int, int, bool) {}

void ClfLookAndFeel::DrawPushButton(Cqd2DDraw&, const CqdRect&, uint32_t, const CqdString&, const CqdBitmapInfo*, int,
                                    int) {}

void ClfLookAndFeel::DrawCheckBox(Cqd2DDraw&, const CqdRect&, uint32_t, const CqdString&, const CqdBitmapInfo*, int,
                                  int) {}

void ClfLookAndFeel::DrawScrollArrow(Cqd2DDraw&, int, int, int, int, int, uint32_t) {}

void ClfLookAndFeel::DrawScrollTrack(Cqd2DDraw&, const CqdRect&, const CqdRect&, bool) {}

void ClfLookAndFeel::DrawScrollThumb(Cqd2DDraw&, int, int, int, int, uint32_t) {}

void ClfLookAndFeel::DrawScrollCorner(Cqd2DDraw&, const CqdRect&, int) {}

void ClfLookAndFeel::DrawGripper(Cqd2DDraw&, int, int, int, int, uint32_t, int, int) {}

void ClfLookAndFeel::DrawPanel(Cqd2DDraw&, int, int, int, int, uint32_t) {}

// DrawBevel ends here, so a bevel stays invisible in a variant that does not override this.
void ClfLookAndFeel::DrawTwoToneFrame(Cqd2DDraw&, int, int, int, int, int, const CqdColor&, const CqdColor&,
                                      const CqdColor&) {}

CqdRect ClfLookAndFeel::GetGripperRect(const CqdRect&, int) { return CqdRect(); }

CqdRect ClfLookAndFeel::GetThumbRect(const CqdRect&, int, int, int, int, int) { return CqdRect(); }

// All three results are overwritten, so the caller is not left with rectangles from an earlier
// query.
void ClfLookAndFeel::GetScrollBarParts(CqdRect& firstArrow, CqdRect& secondArrow, CqdRect& track, const CqdRect&, int) {
    firstArrow = CqdRect();
    secondArrow = CqdRect();
    track = CqdRect();
}

// DrawLabel calls this for focused and highlighted labels; a variant without focus rectangles can
// leave it empty.
void ClfLookAndFeel::DrawFocusRect(Cqd2DDraw&, int, int, int, int) {}

void ClfLookAndFeel::DrawListBackground(Cqd2DDraw&) {}

void ClfLookAndFeel::DrawLabel(Cqd2DDraw& draw, const CqdString& text, uint32_t flags, int height) {
    CqdFont& font = draw.GetFont();
    // A disabled label is set in italics. A font that is italic already is left alone, because the
    // reset at the end would otherwise take away the caller's own setting.
    const bool italic = (flags & kLafEnabled) == 0 && !font.IsItalic();
    if (italic) {
        font.SetItalic(true);
        draw.ApplyFont();
    }
    // Measured only after the italic font is applied, since the slanted face may have other
    // widths.
    const CqdSize size = draw.GetTextExtent(text);
    const bool emphasised = (flags & (kLafHighlighted | kLafFocused | kLafHighlightBox)) != 0;
    if (emphasised) draw.SetTextColor(GetColor(kHighlightTextColor));
    // The 6 extra pixels are a margin of 3 on either side of the text, which starts at x = 3: text
    // 40 wide gets a box 46 wide.
    const CqdRect box(0, 0, size.cx + 6, height);
    // The fill comes before the focus rectangle and the text, as it would cover them.
    if (flags & (kLafHighlightBox | kLafHighlighted)) draw.FillSolidRect(box, GetColor(kHighlightColor));
    if (flags & (kLafHighlighted | kLafFocused)) DrawFocusRect(draw, box.left, box.top, box.Width(), box.Height());
    draw.MoveTo(3, 1);
    draw.DrawText(text, 0, 0);
    // The next label starts where this box ends, so neighbouring highlight boxes touch without
    // overlapping.
    draw.OffsetOrigin(size.cx + 6, 0);
    if (emphasised) draw.SetTextColor(GetColor(kWindowFrameColor));
    if (italic) {
        font.SetItalic(false);
        draw.ApplyFont();
    }
}

void ClfLookAndFeel::DrawIntLabel(Cqd2DDraw& draw, int value, uint32_t flags, int height) {
    DrawLabel(draw, Formatted("%d", value), flags, height);
}

void ClfLookAndFeel::DrawRealLabel(Cqd2DDraw& draw, double value, uint32_t flags, int height) {
    DrawLabel(draw, Formatted("%f", value), flags, height);
}

// The origin moves by cell width plus gap; left is not added. With a width of 16, left 1 and gap 2
// the cell covers pixels 1 to 16 and the next label's origin is at 18, so gap must be at least
// left to avoid an overlap.
void ClfLookAndFeel::PlaceListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                                          const CqdColor& transparent, int left, int gap) {
    const CqdBitmapList& strip = CachedBitmapList(resourceId, cellWidth, transparent);
    draw.MoveTo(left, 0);
    draw.DrawTransparentListBitmap(strip, cellIndex, 0, 0);
    draw.OffsetOrigin(cellWidth + gap, 0);
}

// Works like the strip version, but takes the width from the loaded bitmap because the caller does
// not pass one.
void ClfLookAndFeel::PlaceBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent, int left, int gap) {
    const CqdBitmap& bitmap = CachedBitmap(resourceId, transparent);
    draw.MoveTo(left, 0);
    draw.DrawTransparentBitmap(bitmap, 0, 0);
    draw.OffsetOrigin(bitmap.GetWidth() + gap, 0);
}

void ClfLookAndFeel::DrawListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                                         const CqdColor& transparent) {
    PlaceListBitmapLabel(draw, resourceId, cellIndex, cellWidth, transparent, 1, 2);
}

void ClfLookAndFeel::DrawBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent) {
    PlaceBitmapLabel(draw, resourceId, transparent, 1, 2);
}

// Draws nothing: it measures in the drawer's current font and returns the same box DrawLabel would
// fill for that width. The font must therefore be the one the label is painted in.
CqdRegion ClfLookAndFeel::GetLabelRegion(Cqd2DDraw& draw, const CqdString& text, int height) {
    const CqdSize size = draw.GetTextExtent(text);
    draw.OffsetOrigin(size.cx + 2, 0);
    return CqdRegion(CqdRect(0, 0, size.cx + 6, height));
}

CqdRegion ClfLookAndFeel::GetIntLabelRegion(Cqd2DDraw& draw, int value, int height) {
    return GetLabelRegion(draw, Formatted("%d", value), height);
}

CqdRegion ClfLookAndFeel::GetRealLabelRegion(Cqd2DDraw& draw, double value, int height) {
    return GetLabelRegion(draw, Formatted("%f", value), height);
}

CqdRegion ClfLookAndFeel::GetListBitmapLabelRegion(Cqd2DDraw& draw, int resourceId, int cellWidth,
                                                   const CqdColor& transparent) {
    // Measuring loads the strip into the cache as well, since its height is known only from the
    // bitmap.
    const CqdBitmapList& strip = CachedBitmapList(resourceId, cellWidth, transparent);
    draw.OffsetOrigin(cellWidth, 0);
    return CqdRegion(CqdRect(1, 0, cellWidth + 2, strip.GetHeight() + 1));
}

CqdRegion ClfLookAndFeel::GetBitmapLabelRegion(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent) {
    const CqdBitmap& bitmap = CachedBitmap(resourceId, transparent);
    draw.OffsetOrigin(bitmap.GetWidth(), 0);
    return CqdRegion(CqdRect(1, 0, bitmap.GetWidth() + 1, bitmap.GetHeight() + 1));
}

// Derives the two shades and leaves the lines to the variant, with kind 0 for the doubled top-left
// side.
void ClfLookAndFeel::DrawBevel(Cqd2DDraw& draw, int x, int y, int w, int h, const CqdColor& color) {
    DrawTwoToneFrame(draw, x, y, w, h, 0, color, Lighter(color), Darker(color));
}

void ClfLookAndFeel::DrawDottedLine(Cqd2DDraw& draw, int x, int y, int length, int direction) {
    const CqdColor color = draw.GetPen().GetColor();
    // A length of 5 paints offsets 0, 2 and 4; a length of zero or less paints nothing. The
    // pattern starts at the given point, not on a fixed grid.
    for (int i = 0; i < length; i += 2) {
        const int px = direction == 0 ? x + i : x;
        const int py = direction == 0 ? y : y + i;
        draw.FillSolidRect(CqdRect(px, py, px + 1, py + 1), color);
    }
}

const CqdBitmap& ClfLookAndFeel::CachedBitmap(int resourceId, const CqdColor& transparent) {
    std::unique_ptr<CqdBitmap>& entry = m_bitmaps[resourceId];
    // The transparent colour counts only when the bitmap is made; later calls with the same id get
    // the cached one whatever colour they pass.
    if (!entry) entry = std::make_unique<CqdBitmap>(resourceId, transparent);
    return *entry;
}

// Shares the map with CachedBitmap. An entry that is a plain bitmap, or a strip cut to another
// cell width, is replaced, which destroys the old object: a reference from an earlier call for the
// same id must not be kept across this one.
const CqdBitmapList& ClfLookAndFeel::CachedBitmapList(int resourceId, int cellWidth, const CqdColor& transparent) {
    std::unique_ptr<CqdBitmap>& entry = m_bitmaps[resourceId];
    const CqdBitmapList* list = dynamic_cast<const CqdBitmapList*>(entry.get());
    if (list == nullptr || list->GetWidth() != cellWidth) {
        entry = std::make_unique<CqdBitmapList>(resourceId, cellWidth, transparent);
        // The static cast is sound because the entry was made as a CqdBitmapList on the line
        // before.
        list = static_cast<const CqdBitmapList*>(entry.get());
    }
    return *list;
}

const CqdBitmap& ClfLookAndFeel::LabelBitmap(const CqdBitmapInfo& info) {
    const CqdColor transparent = info.GetTransparentColor();
    if (info.IsList()) return CachedBitmapList(info.GetResourceId(), info.GetCellWidth(), transparent);
    return CachedBitmap(info.GetResourceId(), transparent);
}

// Computes one anchor point for the bitmap and one for the text, then draws both with the same
// alignment codes: 0 is the left or top edge, 1 the right or bottom edge and 2 the centre.
void ClfLookAndFeel::DrawButtonLabel(Cqd2DDraw& draw, const CqdRect& rect, const CqdString& text,
                                     const CqdBitmapInfo* bitmap, int side, int inset, const CqdColor& textColor) {
    const int x = rect.left;
    const int y = rect.top;
    const int w = rect.Width();
    const int h = rect.Height();
    const int cx = x + w / 2;
    const int cy = y + h / 2;
    const CqdBitmap* picture = bitmap ? &LabelBitmap(*bitmap) : nullptr;
    // A missing bitmap, or one reporting a negative size, takes up no room and so cannot shift the
    // text.
    const int bw = picture ? std::max(picture->GetWidth(), 0) : 0;
    const int bh = picture ? std::max(picture->GetHeight(), 0) : 0;

    CqdPoint first(cx, cy);
    CqdPoint second(cx, cy);
    int hAlign = 2;
    int vAlign = 2;
    switch (side) {
        case kLabelLeft:
            first = CqdPoint(x + inset, cy);
            // The text follows directly after the bitmap: with x = 0, inset 4 and a bitmap 16
            // wide, the bitmap starts at 4 and the text at 20.
            second = CqdPoint(x + inset + bw, cy);
            hAlign = 0;
            break;
        case kLabelTop:
            first = CqdPoint(cx, y + inset);
            second = CqdPoint(cx, y + inset + bh);
            vAlign = 0;
            break;
        case kLabelRight:
            // Anchors are right edges here: in a width of 100 with inset 4 and a bitmap 16 wide,
            // the bitmap ends at 96 and the text at 80.
            first = CqdPoint(x + w - inset, cy);
            second = CqdPoint(x + w - inset - bw, cy);
            hAlign = 1;
            break;
        case kLabelBottom:
            first = CqdPoint(cx, y + h - inset);
            second = CqdPoint(cx, y + h - inset - bh);
            vAlign = 1;
            break;
        default:
            if (picture && !text.IsEmpty()) {
                // Bitmap and text are stacked about the middle line, the bitmap ending at cy and
                // the text starting there. If only one of them is present, it keeps the centred
                // anchor.
                first = CqdPoint(cx, cy - bh);
                vAlign = 0;
            }
            break;
    }
    // Without a bitmap the first point is the text's.
    const CqdPoint textPoint = picture ? second : first;
    draw.SetTextColor(textColor);
    draw.MoveTo(textPoint);
    draw.DrawText(text, hAlign, vAlign);
    if (picture) {
        draw.MoveTo(first);
        draw.DrawBitmapByInfo(*picture, *bitmap, hAlign, vAlign);
    }
}

// Lengths of zero or less are skipped because DrawEdge passes them for small rectangles: a width
// of 2 makes its inner top line -1 long.
void ClfLookAndFeel::HLine(Cqd2DDraw& draw, int x, int y, int length, const CqdColor& color) {
    if (length > 0) draw.FillSolidRect(CqdRect(x, y, x + length, y + 1), color);
}

void ClfLookAndFeel::VLine(Cqd2DDraw& draw, int x, int y, int length, const CqdColor& color) {
    if (length > 0) draw.FillSolidRect(CqdRect(x, y, x + 1, y + length), color);
}

// The bottom-right lines own the corners where the two colours meet. In a 10 by 10 square at 0, 0
// the outer top line covers x 0 to 8 and the bottom line x 0 to 9; the inner top covers 1 to 7 and
// the inner bottom 1 to 8.
void ClfLookAndFeel::DrawEdge(Cqd2DDraw& draw, int x, int y, int w, int h, const CqdColor& outerTopLeft,
                              const CqdColor& outerBottomRight, const CqdColor& innerTopLeft,
                              const CqdColor& innerBottomRight) {
    HLine(draw, x, y, w - 1, outerTopLeft);
    VLine(draw, x, y, h - 1, outerTopLeft);
    HLine(draw, x, y + h - 1, w, outerBottomRight);
    VLine(draw, x + w - 1, y, h - 1, outerBottomRight);
    HLine(draw, x + 1, y + 1, w - 3, innerTopLeft);
    VLine(draw, x + 1, y + 1, h - 3, innerTopLeft);
    HLine(draw, x + 1, y + h - 2, w - 2, innerBottomRight);
    VLine(draw, x + w - 2, y + 1, h - 3, innerBottomRight);
}

void ClfLookAndFeel::DrawRaisedEdge(Cqd2DDraw& draw, int x, int y, int w, int h) {
    DrawEdge(draw, x, y, w, h, GetColor(kLightColor), GetColor(kDarkShadowColor), GetColor(kButtonHighlightColor),
             GetColor(kButtonShadowColor));
}

// Reverses the light: the two shadow shades lie at the top left and the two light ones at the
// bottom right.
void ClfLookAndFeel::DrawSunkenEdge(Cqd2DDraw& draw, int x, int y, int w, int h) {
    DrawEdge(draw, x, y, w, h, GetColor(kButtonShadowColor), GetColor(kButtonHighlightColor),
             GetColor(kDarkShadowColor), GetColor(kLightColor));
}
