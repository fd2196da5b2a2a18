/*
 * Paints buttons, check boxes, scroll bar pieces, grippers, panels and tree marks out of solid
 * fills and shared line, edge and label helpers, with colours looked up through GetColor while
 * drawing. Buttons and panels are filled over their full rectangle first, so their edges must come
 * afterwards. DrawButtonFace and DrawPanel are building blocks: the push button adds focus and
 * label to the one, the scroll thumb is the other with fixed flags. The geometry methods draw
 * nothing: GetScrollBarParts splits a bar into arrows and track, and GetThumbRect places a thumb
 * within such a track.
 */
#include "toolkit/ClfWindowsLAF.h"

#include <algorithm>

#include "toolkit/Cqd2DDraw.h"

namespace {

// Integer division rounding towards minus infinity: a box larger than its rectangle sits half
// its overhang up and to the left.
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

int ClfWindowsLAF::GetFrameWidth() { return 2; }

// Sunken wins when both edge flags are set. With neither, the whole flags value is taken as a
// colour index and all four sides get that colour, so no other flag may be mixed in. The answer is
// the same width in all three cases.
int ClfWindowsLAF::DrawFrame(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) {
    if (flags & kLafSunkenEdge) {
        DrawSunkenEdge(draw, x, y, w, h);
    } else if (flags & kLafRaisedEdge) {
        DrawRaisedEdge(draw, x, y, w, h);
    } else {
        const CqdColor color = GetColor(static_cast<int>(flags));
        DrawEdge(draw, x, y, w, h, color, color, color, color);
    }
    return GetFrameWidth();
}

CqdRegion ClfWindowsLAF::DrawExpander(Cqd2DDraw& draw, int x, int y, int w, int h, bool collapsed) {
    // The box is 9 pixels square whatever the space: with w = 16 it starts 3 pixels in, with w = 6
    // it starts 2 pixels to the left of x, where plain division would give 1.
    const int left = x + FloorHalf(w - 9);
    const int top = y + FloorHalf(h - 9);
    const CqdRect box(left, top, left + 9, top + 9);
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, GetColor(kButtonShadowColor)));
    draw.SetBrush(CqdBrush(GetColor(kWindowColor)));
    draw.DrawRect(box);
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, GetColor(kDarkShadowColor)));
    // The minus runs along the middle row, 4 of 0 to 8. Going from 2 to 7 centres it on pixel 4
    // when a line leaves out its end point, as Windows GDI lines do; the upright below follows the
    // same numbers.
    draw.MoveTo(left + 2, top + 4);
    draw.LineTo(left + 7, top + 4);
    if (collapsed) {
        draw.MoveTo(left + 4, top + 2);
        draw.LineTo(left + 4, top + 7);
    }
    // The region has the drawing origin applied, unlike the x and y passed in. The pen and brush
    // set above stay selected on return.
    return CqdRegion(draw.ApplyOrigin(box));
}

void ClfWindowsLAF::DrawConnector(Cqd2DDraw& draw, int x, int y, int w, int h, bool siblingFollows) {
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, GetColor(kButtonShadowColor)));
    // A zero width asks for the vertical line alone and a zero height for the horizontal one
    // alone; the branch shape further down needs both sizes.
    if (w == 0) {
        DrawDottedLine(draw, x, y, h, 1);
        return;
    }
    if (h == 0) {
        DrawDottedLine(draw, x, y, w, 0);
        return;
    }
    // The line down the left side reaches the node's middle, or on to the next sibling.
    const int middle = y + h / 2;
    // The extra 1 includes the middle row itself, so that the corner joins: with h = 16 the middle
    // is y + 8 and the last sibling's line is 9 pixels long, against 16 when another sibling
    // follows.
    DrawDottedLine(draw, x, y, siblingFollows ? h : middle - y + 1, 1);
    DrawDottedLine(draw, x, middle, w, 0);
}

void ClfWindowsLAF::DrawButtonFace(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags) {
    int x = rect.left;
    int y = rect.top;
    int w = rect.Width();
    int h = rect.Height();
    draw.FillSolidRect(rect, GetColor((flags & kLafFaceColor) ? kButtonFaceColor : kButtonHighlightColor));
    // The frame of a default button takes the outermost pixel on each side, so the 3D edge moves
    // inwards by one: a 75 by 23 button gets its edge at 73 by 21. Without this the edge would
    // paint over the frame.
    if (flags & kLafDefault) {
        const CqdColor frame = GetColor(kWindowFrameColor);
        DrawEdge(draw, x, y, w, h, frame, frame, frame, frame);
        x += 1;
        y += 1;
        w -= 2;
        h -= 2;
    }
    if (flags & (kLafPushed | kLafChecked))
        DrawSunkenEdge(draw, x, y, w, h);
    else
        DrawRaisedEdge(draw, x, y, w, h);
}

void ClfWindowsLAF::DrawPushButton(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                                   const CqdBitmapInfo* bitmap, int side, int inset) {
    if ((flags & kLafVisible) == 0) return;
    // The face is a virtual call, so a derived look can replace it and keep the focus and label
    // handling here.
    DrawButtonFace(draw, rect, flags);
    // The focus rectangle lies 4 pixels inside each side. A button 8 pixels or less in either
    // direction leaves no size for it, and DrawFocusRect then draws nothing.
    if (flags & kLafFocused) DrawFocusRect(draw, rect.left + 4, rect.top + 4, rect.Width() - 8, rect.Height() - 8);
    DrawButtonLabel(draw, rect, text, bitmap, side, inset,
                    GetColor((flags & kLafEnabled) ? kButtonTextColor : kGrayTextColor));
}

void ClfWindowsLAF::DrawCheckBox(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                                 const CqdBitmapInfo* bitmap, int side, int inset) {
    if ((flags & kLafVisible) == 0) return;
    const bool enabled = (flags & kLafEnabled) != 0;
    const int x = rect.left;
    // The box is 13 pixels square and centred vertically: in a height of 20 it starts 3 pixels
    // down. Its edge takes two pixels per side, which leaves the 9 by 9 interior filled below.
    const int y = rect.top + (rect.Height() - 13) / 2;
    DrawSunkenEdge(draw, x, y, 13, 13);
    // An inactive or pushed box shows the face colour inside.
    const bool grey = !enabled || (flags & kLafPushed);
    draw.FillSolidRect(CqdRect(x + 2, y + 2, x + 11, y + 11), GetColor(grey ? kButtonFaceColor : kWindowColor));
    if (flags & kLafChecked) {
        const CqdColor mark = GetColor(enabled ? kWindowTextColor : kGrayTextColor);
        // A tick of three-pixel columns: down two pixels, then up four.
        for (int i = 0; i < 7; ++i) {
            // The drop runs 0, 1, 2, 1, 0, -1, -2, so the columns start at rows 5, 6, 7, 6, 5, 4,
            // 3 of the box. The mark covers columns 3 to 9 and rows 3 to 9, clear of the edge.
            const int drop = i < 3 ? i : 4 - i;
            VLine(draw, x + 3 + i, y + 6 + drop - 1, 3, mark);
        }
    }
    // Text starts 17 pixels in, the box plus a gap of 4. The width loses 21, those 17 and 4 more
    // at the right, so the focus rectangle surrounds the label and not the box.
    if (flags & kLafFocused) DrawFocusRect(draw, rect.left + 17, rect.top + 4, rect.Width() - 21, rect.Height() - 8);
    const CqdRect label(rect.left + 17, rect.top, rect.right, rect.bottom);
    DrawButtonLabel(draw, label, text, bitmap, side, inset, GetColor(enabled ? kButtonTextColor : kGrayTextColor));
}

void ClfWindowsLAF::DrawArrowHead(Cqd2DDraw& draw, int x, int y, int w, int h, int direction, const CqdColor& color) {
    // The head is a quarter of the shorter side deep, but at least one pixel. For 16 by 16 that is
    // 4 lines of 1, 3, 5 and 7 pixels, growing away from the tip.
    const int size = std::max(1, std::min(w, h) / 4);
    const int cx = x + w / 2;
    const int cy = y + h / 2;
    for (int i = 0; i < size; ++i) {
        // The counter is the distance from the tip, so each line reaches that many pixels to
        // either side of the centre; the directions differ only in where the tip lies and which
        // way the lines advance.
        const int half = i;
        switch (direction) {
            case 0:  // left: the tip at the left
                VLine(draw, cx - size / 2 + i, cy - half, 2 * half + 1, color);
                break;
            case 1:  // up
                HLine(draw, cx - half, cy - size / 2 + i, 2 * half + 1, color);
                break;
            case 2:  // right
                VLine(draw, cx + size / 2 - i, cy - half, 2 * half + 1, color);
                break;
            default:  // down
                HLine(draw, cx - half, cy + size / 2 - i, 2 * half + 1, color);
                break;
        }
    }
}

void ClfWindowsLAF::DrawScrollArrow(Cqd2DDraw& draw, int x, int y, int w, int h, int direction, uint32_t flags) {
    draw.FillSolidRect(CqdRect(x, y, x + w, y + h), GetColor(kButtonFaceColor));
    // A pushed arrow has a flat one-pixel border in the shadow colour instead of a 3D edge, drawn
    // over the fill.
    if (flags & kLafPushed) {
        const CqdColor shadow = GetColor(kButtonShadowColor);
        HLine(draw, x, y, w, shadow);
        VLine(draw, x, y, h, shadow);
        HLine(draw, x, y + h - 1, w, shadow);
        VLine(draw, x + w - 1, y, h, shadow);
    } else {
        DrawRaisedEdge(draw, x, y, w, h);
    }
    const bool enabled = (flags & kLafEnabled) != 0;
    // A pushed arrow's head moves down and right by one pixel, as the face sinks.
    const int shift = (flags & kLafPushed) ? 1 : 0;
    DrawArrowHead(draw, x + shift, y + shift, w, h, direction, GetColor(enabled ? kButtonTextColor : kGrayTextColor));
}

void ClfWindowsLAF::DrawScrollTrack(Cqd2DDraw& draw, const CqdRect& part, const CqdRect& otherPart, bool pressed) {
    draw.FillSolidRect(part, GetColor(kLightColor));
    // Only the other part darkens while pressed. It is filled second, so it wins wherever the two
    // rectangles overlap.
    draw.FillSolidRect(otherPart, GetColor(pressed ? kDarkShadowColor : kLightColor));
}

void ClfWindowsLAF::DrawScrollThumb(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) {
    const uint32_t shown = kLafEnabled | kLafVisible;
    // Both flags are needed, so a disabled scroll bar shows a bare track. The panel gets fixed
    // flags: a pushed or focused state passed in does not change the thumb.
    if ((flags & shown) == shown) DrawPanel(draw, x, y, w, h, kLafFaceColor | kLafEnabled | kLafVisible);
}

void ClfWindowsLAF::DrawScrollCorner(Cqd2DDraw& draw, const CqdRect& rect, int size) {
    // The square starts at the rectangle's bottom right corner and lies outside it: for a
    // rectangle ending at (100, 100) and size 16 it covers 100 to 116 both ways.
    draw.FillSolidRect(CqdRect(rect.right, rect.bottom, rect.right + size, rect.bottom + size),
                       GetColor(kButtonFaceColor));
}

void ClfWindowsLAF::DrawGripper(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags, int orientation,
                                int inset) {
    if ((flags & kLafVisible) == 0) return;
    // Light to dark, from the top or left, makes the four adjoining lines look like one raised
    // bar. In a height of 12 they take rows 4 to 7.
    const int colors[] = {kLightColor, kButtonHighlightColor, kButtonShadowColor, kDarkShadowColor};
    if (orientation == 0) {
        const int middle = y + h / 2;
        for (int i = 0; i < 4; ++i) HLine(draw, x + inset, middle - 2 + i, w - 2 * inset, GetColor(colors[i]));
    } else {
        const int middle = x + w / 2;
        for (int i = 0; i < 4; ++i) VLine(draw, middle - 2 + i, y + inset, h - 2 * inset, GetColor(colors[i]));
    }
    if (flags & kLafFocused) DrawFocusRect(draw, x, y, w, h);
}

void ClfWindowsLAF::DrawPanel(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) {
    if ((flags & kLafVisible) == 0) return;
    // The face colour needs the enabled flag as well; a disabled panel falls back to the highlight
    // colour.
    const bool face = (flags & kLafFaceColor) && (flags & kLafEnabled);
    draw.FillSolidRect(CqdRect(x, y, x + w, y + h), GetColor(face ? kButtonFaceColor : kButtonHighlightColor));
    DrawRaisedEdge(draw, x, y, w, h);
}

void ClfWindowsLAF::DrawTwoToneFrame(Cqd2DDraw& draw, int x, int y, int w, int h, int kind, const CqdColor& color,
                                     const CqdColor& light, const CqdColor& dark) {
    if (kind == 0)
        DrawEdge(draw, x, y, w, h, light, dark, color, dark);
    else
        DrawEdge(draw, x, y, w, h, light, dark, light, color);
}

CqdRect ClfWindowsLAF::GetGripperRect(const CqdRect& rect, int orientation) {
    if (orientation == 0) {
        // At most 12 pixels thick and centred across the rectangle: a height of 20 gives a strip
        // starting 4 pixels down, while a height under 12 is used whole.
        const int thickness = std::min(rect.Height(), 12);
        const int top = rect.top + (rect.Height() - thickness) / 2;
        return CqdRect(rect.left, top, rect.right, top + thickness);
    }
    const int thickness = std::min(rect.Width(), 12);
    const int left = rect.left + (rect.Width() - thickness) / 2;
    return CqdRect(left, rect.top, left + thickness, rect.bottom);
}

CqdRect ClfWindowsLAF::GetThumbRect(const CqdRect& track, int orientation, int position, int minimum, int maximum,
                                    int page) {
    const int length = orientation == 0 ? track.Width() : track.Height();
    // Widened before subtracting, since maximum minus minimum can exceed an int.
    const long long range = static_cast<long long>(maximum) - minimum;
    // With an empty range there is nothing to scroll, and the thumb fills the track.
    int thumb = length;
    int offset = 0;
    if (range > 0 && length > 0) {
        const int smallest = std::min(length, GetMetric(orientation == 0 ? kHThumbMetric : kVThumbMetric));
        const long long shown = std::max(page, 0);
        // The page counts on top of the range, because position stops where the last page begins.
        // A track of 200, range 0 to 100 and page 25 give 200 * 25 / 125 = 40, unless the smallest
        // thumb is longer.
        thumb = static_cast<int>(std::max<long long>(smallest, length * shown / (range + shown)));
        thumb = std::min(thumb, length);
        const long long at = std::clamp<long long>(static_cast<long long>(position) - minimum, 0, range);
        // The thumb travels only over what it leaves free: at position 50 of the example the
        // offset is 160 * 50 / 100 = 80, and at 100 it is 160, so that the thumb ends exactly at
        // the track's end.
        offset = static_cast<int>((length - thumb) * at / range);
    }
    if (orientation == 0) return CqdRect(track.left + offset, track.top, track.left + offset + thumb, track.bottom);
    return CqdRect(track.left, track.top + offset, track.right, track.top + offset + thumb);
}

void ClfWindowsLAF::GetScrollBarParts(CqdRect& firstArrow, CqdRect& secondArrow, CqdRect& track, const CqdRect& bar,
                                      int orientation) {
    const int length = orientation == 0 ? bar.Width() : bar.Height();
    int arrow = GetMetric(kScrollArrowMetric);
    // A bar too short for two full arrows gets arrows of half the size: with a metric of 17 and a
    // length of 30 they shrink to 8 and leave a track of 14.
    if (length < 2 * arrow) arrow /= 2;
    if (orientation == 0) {
        firstArrow = CqdRect(bar.left, bar.top, bar.left + arrow, bar.bottom);
        secondArrow = CqdRect(bar.right - arrow, bar.top, bar.right, bar.bottom);
        track = CqdRect(bar.left + arrow, bar.top, bar.right - arrow, bar.bottom);
    } else {
        firstArrow = CqdRect(bar.left, bar.top, bar.right, bar.top + arrow);
        secondArrow = CqdRect(bar.left, bar.bottom - arrow, bar.right, bar.bottom);
        track = CqdRect(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow);
    }
}

void ClfWindowsLAF::DrawFocusRect(Cqd2DDraw& draw, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // The caller's pen is put back at the end, so a focus rectangle can be drawn in the middle of
    // other work.
    const CqdPen previous = draw.GetPen();
    draw.SetPen(CqdPen(CqdPen::kDot, 1, GetColor(kDarkShadowColor)));
    DrawDottedLine(draw, x, y, w, 0);
    DrawDottedLine(draw, x, y + h - 1, w, 0);
    DrawDottedLine(draw, x, y, h, 1);
    DrawDottedLine(draw, x + w - 1, y, h, 1);
    draw.SetPen(previous);
}
