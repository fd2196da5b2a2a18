/*
 * Paints the Mac-style parts of the toolkit: disclosure triangles, list backgrounds, labels,
 * two-tone frames and rounded push buttons. Colours come from the look's own palette through
 * GetColor, or are lightened and darkened from a base colour. Drawing a text label moves the
 * surface's origin to the right, so the next item drawn at the origin lands beside it.
 */
#include "toolkit/ClfCommonMacLAF.h"

#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdBitmap.h"

namespace {

// The blue of the disclosure triangles.
constexpr CqdColor kTriangleColor(156, 156, 255);

}  // namespace

bool ClfCommonMacLAF::IsNativeLook() { return false; }

CqdRegion ClfCommonMacLAF::DrawExpander(Cqd2DDraw& draw, int x, int y, int w, int h, bool collapsed) {
    // Centres the nine-pixel square in the given cell: a width of 20 puts it 5 pixels in.
    const int left = x + (w - 9) / 2;
    const int top = y + (h - 9) / 2;
    const CqdColor light = Lighter(kTriangleColor);
    const CqdColor dark = Darker(kTriangleColor);
    // Rows (or columns) of a triangle nine pixels across, shaded from light at the base to the
    // plain colour at the tip, outlined in the dark shade.
    for (int i = 0; i < 5; ++i) {
        // The lengths run 9, 7, 5, 3, 1, each line starting one pixel further in, so both ends
        // stay symmetrical and the last line is the tip.
        const int length = 9 - 2 * i;
        const CqdColor fill = i < 2 ? light : kTriangleColor;
        if (collapsed) {
            // Collapsed, the lines are columns and the tip points right; otherwise they are rows
            // and it points down.
            VLine(draw, left + 2 + i, top + i, length, fill);
            draw.FillSolidRect(CqdRect(left + 2 + i, top + i, left + 3 + i, top + i + 1), dark);
            draw.FillSolidRect(CqdRect(left + 2 + i, top + i + length - 1, left + 3 + i, top + i + length), dark);
        } else {
            HLine(draw, left + i, top + 2 + i, length, fill);
            draw.FillSolidRect(CqdRect(left + i, top + 2 + i, left + i + 1, top + 3 + i), dark);
            draw.FillSolidRect(CqdRect(left + i + length - 1, top + 2 + i, left + i + length, top + 3 + i), dark);
        }
    }
    // The region is the whole square, not just the triangle's pixels, moved by the drawing origin.
    return CqdRegion(draw.ApplyOrigin(CqdRect(left, top, left + 9, top + 9)));
}

void ClfCommonMacLAF::DrawListBackground(Cqd2DDraw& draw) {
    const CqdRegion clip = draw.GetClipRegion();
    // An unbounded clip has no finite box to fill or frame.
    if (clip.IsUnbounded()) return;
    // The clip is in the surface's coordinates; the drawing operations add the origin again.
    int ox = 0;
    int oy = 0;
    draw.GetOrigin(ox, oy);
    CqdRect box = clip.GetBox();
    // With a clip starting at 50 and an origin of 20 the box starts at 30, and drawing brings it
    // back to 50.
    box = CqdRect(box.left - ox, box.top - oy, box.right - ox, box.bottom - oy);
    draw.FillSolidRect(box, GetColor(kWindowColor));
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, GetColor(kButtonShadowColor)));
    draw.FrameRect(box);
}

void ClfCommonMacLAF::DrawLabel(Cqd2DDraw& draw, const CqdString& text, uint32_t flags, int height) {
    CqdFont& font = draw.GetFont();
    // The font above is a reference into the surface, so this must be a copy for the restore at
    // the end to work.
    const CqdFont previous = font;
    // A label without the enabled flag is told apart by italics, not by a grey colour.
    font.SetItalic(previous.IsItalic() || (flags & kLafEnabled) == 0);
    font.SetBold(previous.IsBold() || (flags & kLafBold) != 0);
    const bool changed = !(font == previous);
    // This has to come before the text is measured, since italic and bold change its width.
    if (changed) draw.ApplyFont();
    const CqdSize size = draw.GetTextExtent(text);
    const bool highlighted = (flags & (kLafHighlighted | kLafHighlightBox)) != 0;
    if (highlighted) {
        // The 6 is a margin of 3 on each side of the text, which starts at 3; the origin moves on
        // by the same width.
        draw.FillSolidRect(CqdRect(0, 0, size.cx + 6, height), GetColor(kHighlightColor));
        draw.SetTextColor(GetColor(kHighlightTextColor));
    }
    draw.MoveTo(3, 1);
    draw.DrawText(text, 0, 0);
    draw.OffsetOrigin(size.cx + 6, 0);
    // The colour goes back to the window text colour, whatever was set before the call.
    if (highlighted) draw.SetTextColor(GetColor(kWindowTextColor));
    if (changed) {
        font = previous;
        draw.ApplyFont();
    }
}

void ClfCommonMacLAF::DrawListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                                          const CqdColor& transparent) {
    // Icons sit at the top of the row without a margin; the next label follows after a gap.
    PlaceListBitmapLabel(draw, resourceId, cellIndex, cellWidth, transparent, 0, 3);
}

void ClfCommonMacLAF::DrawBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent) {
    PlaceBitmapLabel(draw, resourceId, transparent, 0, 3);
}

void ClfCommonMacLAF::DrawTwoToneFrame(Cqd2DDraw& draw, int x, int y, int w, int h, int kind, const CqdColor& color,
                                       const CqdColor& light, const CqdColor& dark) {
    // Light lines stop one pixel short, leaving the top right and bottom left corners to the dark
    // ones: with w = 10 the top line covers columns 0 to 8 and the dark side column 9.
    HLine(draw, x, y, w - 1, light);
    VLine(draw, x, y, h - 1, light);
    HLine(draw, x, y + h - 1, w, dark);
    VLine(draw, x + w - 1, y, h - 1, dark);
    // The doubled side takes the plain colour inside the light or the dark line.
    if (kind == 0) {
        // Kind 0 doubles the top and left sides, any other kind the bottom and right.
        HLine(draw, x + 1, y + 1, w - 3, color);
        VLine(draw, x + 1, y + 1, h - 3, color);
    } else {
        HLine(draw, x + 1, y + h - 2, w - 2, color);
        VLine(draw, x + w - 2, y + 1, h - 3, color);
    }
}

void ClfClassicMacLAF::DrawButtonFace(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags) {
    const CqdColor face = GetColor(kButtonFaceColor);
    // Pushed and checked buttons share one face, filled in the same dark shade as the outline.
    const bool pushed = (flags & (kLafPushed | kLafChecked)) != 0;
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, Darker(face)));
    draw.SetBrush(CqdBrush(pushed ? Darker(face) : Lighter(face)));
    draw.DrawRoundRect(rect, 5, 5);
}

void ClfClassicMacLAF::DrawPushButton(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                                      const CqdBitmapInfo* bitmap, int side, int inset) {
    if ((flags & kLafVisible) == 0) return;
    // The face is filled, so it must be painted before the label. It ignores the enabled flag,
    // which here only selects the text colour.
    DrawButtonFace(draw, rect, flags);
    DrawButtonLabel(draw, rect, text, bitmap, side, inset,
                    GetColor((flags & kLafEnabled) ? kButtonTextColor : kGrayTextColor));
}
