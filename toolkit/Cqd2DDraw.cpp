/*
 * Holds the drawing state (pen, brush, font, clip, mode, origin) and builds the compound
 * operations on simpler drawing calls. PushState and PopState save and restore that state as a
 * stack and must be paired, as DrawTextInRect does around its clip. Image drawing passes through
 * two steps: ZoomedImagePart works out which source pixels go where, and DrawImagePart skips parts
 * outside the clip before it calls StretchImage.
 */
#include "toolkit/Cqd2DDraw.h"

#include <algorithm>
#include <cmath>

#include "toolkit/CqdBitmap.h"

Cqd2DDraw::Cqd2DDraw() : m_clip(true) {}

Cqd2DDraw::~Cqd2DDraw() = default;

void Cqd2DDraw::SetPen(const CqdPen& pen) {
    // The argument may be the drawing's own pen, which needs no copy; brush and font are treated
    // alike.
    if (&pen != &m_pen) m_pen = pen;
}

void Cqd2DDraw::SetBrush(const CqdBrush& brush) {
    if (&brush != &m_brush) m_brush = brush;
}

void Cqd2DDraw::SetFont(const CqdFont& font) {
    if (&font != &m_font) m_font = font;
}

// The argument is ignored: either value selects a default-constructed font.
void Cqd2DDraw::SetDefaultFont(bool) { SetFont(CqdFont()); }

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
    // A plain bitmap described as a list is wrapped into one, so that the cell index can be
    // applied either way.
    const CqdBitmapList asList = list ? *list : CqdBitmapList(bitmap);
    if (info.HasTransparentColor())
        DrawTransparentListBitmap(asList, info.GetCellIndex(), hAlign, vAlign);
    else
        DrawListBitmap(asList, info.GetCellIndex(), hAlign, vAlign);
}

// Alignment 1 moves back by the full size, 2 by half and any other value not at all. Halves round
// towards zero: a width of 5 centred gives -2.
CqdPoint Cqd2DDraw::AlignmentOffset(const CqdSize& size, int hAlign, int vAlign) {
    CqdPoint offset(0, 0);
    if (hAlign == 1) offset.x = -size.cx;
    if (hAlign == 2) offset.x = -size.cx / 2;
    if (vAlign == 1) offset.y = -size.cy;
    if (vAlign == 2) offset.y = -size.cy / 2;
    return offset;
}

// This version draws nothing and reports failure.
bool Cqd2DDraw::StretchImage(int, int, int, int, int, int, int, int, const CqdImage&, int) { return false; }

void Cqd2DDraw::DrawTextInRect(const CqdString& text, const CqdRect& rect, int hAlign, int vAlign) {
    PushState();
    SetClipRect(rect);
    // The anchor sits on the edge or middle that the alignment names, and the same alignment goes
    // to DrawText. Centred in 10 to 110 the anchor is 60. The position set by MoveTo is not among
    // what PushState saves.
    const int x = hAlign == 1 ? rect.right : hAlign == 2 ? (rect.left + rect.right) / 2 : rect.left;
    const int y = vAlign == 1 ? rect.bottom : vAlign == 2 ? (rect.top + rect.bottom) / 2 : rect.top;
    MoveTo(x, y);
    DrawText(text, hAlign, vAlign);
    PopState();
}

CqdPoint Cqd2DDraw::ArcPoint(const CqdRect& rect, int angle) {
    // Angles are degrees within 16 bits, so 65446 counts as -90. They run counterclockwise from
    // the right, because y grows downwards and the sine is subtracted: in a rectangle of 100 by 50
    // at the origin, 0 gives (100, 25) and 90 gives (50, 0).
    const double radians = static_cast<int16_t>(angle) * 3.14159265358979323846 / 180.0;
    const double w = rect.Width();
    const double h = rect.Height();
    // The cosine and sine of whole quarter turns come out a hair off zero; rounding them keeps
    // the points of 90 and 180 degrees on the middle of the edges.
    const double c = std::round(std::cos(radians) * 1e12) / 1e12;
    const double s = std::round(std::sin(radians) * 1e12) / 1e12;
    const int x = static_cast<int>(((rect.left + rect.right) + w * c) / 2.0);
    const int y = static_cast<int>((rect.top + rect.bottom) / 2 - h * s / 2.0);
    return CqdPoint(x, y);
}

bool Cqd2DDraw::DrawImagePart(int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                              const CqdImage& image, const CqdRect& clip, int mode) {
    // The clip is compared after the origin is applied, so it must be given in those coordinates,
    // while StretchImage receives the unshifted ones. A part fully outside, or merely touching,
    // counts as success.
    const CqdRect destination = ApplyOrigin(CqdRect(x, y, x + width, y + height));
    if (destination.right <= clip.left || clip.right <= destination.left || destination.bottom <= clip.top ||
        clip.bottom <= destination.top)
        return true;
    return StretchImage(x, y, width, height, srcX, srcY, srcWidth, srcHeight, image, mode);
}

CqdZoomedImagePart Cqd2DDraw::ZoomedImagePart(double zoom, const CqdRect& visible, int width, int height) {
    CqdZoomedImagePart part;
    // Written as a negation so that a zoom that is not a number is refused too.
    if (!(zoom > 0) || width <= 0 || height <= 0) return part;
    const auto trunc = [](double v) { return static_cast<int64_t>(v); };
    CqdRect destination(0, 0, static_cast<int32_t>(trunc(width * zoom)), static_cast<int32_t>(trunc(height * zoom)));
    CqdRect source(0, 0, width, height);
    // A zoomed image that fits the visible size is used whole, wherever the visible rectangle
    // lies.
    if (destination.Width() > visible.Width() || destination.Height() > visible.Height()) {
        const CqdRect meet = visible.Intersect(destination);
        if (meet.Width() <= 0 || meet.Height() <= 0) return part;
        // Snapped to whole source pixels so that scrolling never shifts the picture by a fraction.
        int64_t srcLeft = trunc(meet.left / zoom);
        int64_t srcTop = trunc(meet.top / zoom);
        // The added 1 takes in the last, partly visible pixel. At zoom 2 with 51 to 151 visible of
        // a 100-pixel image, the source is 25 to 76 and the destination 50 to 152, slightly beyond
        // the visible part.
        int64_t srcRight = trunc(meet.right / zoom + 1);
        int64_t srcBottom = trunc(meet.bottom / zoom + 1);
        // The pixel after the last one does not exist: the part ends at the image's edge.
        srcRight = std::min<int64_t>(srcRight, width);
        srcBottom = std::min<int64_t>(srcBottom, height);
        destination.SetRect(static_cast<int32_t>(trunc(srcLeft * zoom)), static_cast<int32_t>(trunc(srcTop * zoom)),
                            static_cast<int32_t>(trunc(srcRight * zoom)),
                            static_cast<int32_t>(trunc(srcBottom * zoom)));
        // The source is derived again from the truncated destination, so that the two rectangles
        // agree at fractional zooms.
        srcLeft = trunc(destination.left / zoom);
        srcTop = trunc(destination.top / zoom);
        source.SetRect(static_cast<int32_t>(srcLeft), static_cast<int32_t>(srcTop),
                       static_cast<int32_t>(std::min<int64_t>(width, srcLeft + trunc(destination.Width() / zoom))),
                       static_cast<int32_t>(std::min<int64_t>(height, srcTop + trunc(destination.Height() / zoom))));
    }
    part.destination = destination;
    part.source = source;
    part.empty = destination.Width() <= 0 || destination.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0;
    return part;
}

void Cqd2DDraw::PushState() {
    // The stack is allocated on the first push, so a drawing that never saves state carries only a
    // null pointer.
    if (!m_stack) m_stack = std::make_unique<std::vector<State>>();
    m_stack->push_back(State{m_pen, m_brush, m_font, m_clip, m_mode, m_originX, m_originY, m_spare});
}

void Cqd2DDraw::PopState() {
    // A pop without a matching push is ignored.
    if (!m_stack || m_stack->empty()) return;
    const State state = std::move(m_stack->back());
    m_stack->pop_back();
    // The setters run only for what differs, which spares needless changes of state.
    if (!(state.pen == m_pen)) SetPen(state.pen);
    if (!(state.brush == m_brush)) SetBrush(state.brush);
    if (!(state.font == m_font)) SetFont(state.font);
    // Unboundedness is compared separately, so a clip differing in that alone is still restored.
    if (!(state.clip == m_clip) || state.clip.IsUnbounded() != m_clip.IsUnbounded()) SetClipRegion(state.clip);
    if (state.mode != m_mode) SetDrawMode(state.mode);
    m_originX = state.originX;
    m_originY = state.originY;
    m_spare = state.spare;
}
