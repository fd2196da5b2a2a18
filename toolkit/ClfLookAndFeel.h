// The exchangeable painter of the toolkit's own widget parts (tree expanders and connectors, push
// buttons, check boxes, scroll-bar arrows, tracks and thumbs, grippers, panels, labels, focus
// rectangles, frames and the corner square between a window's scroll bars). Everything is drawn
// through a Cqd2DDraw in the colours and sizes of the window system (CtkSystemSettings). One look
// and feel is current per process; the application object chooses it (ClfLookAndFeelHandler).
//
// ClfLookAndFeel holds what all variants share: the colour and metric tables, the labels, the
// regions labels cover, bevels and dotted lines, and a cache of the bitmaps labels draw. Labels
// draw from the drawer's origin and move it on to the right, so a row of labels lines up. The
// widget parts themselves draw nothing here (the expander claims an unbounded region and the
// geometry queries answer empty rectangles); each variant paints those it has.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/CqdColor.h"
#include "core/CqdRect.h"
#include "core/CqdString.h"
#include "toolkit/CqdRegion.h"

class Cqd2DDraw;
class CqdBitmap;
class CqdBitmapInfo;
class CqdBitmapList;

// The variants, by the codes the application selects them with.
enum LookAndFeelType : int {
    kWindowsLAF = 0,
    kClassicMacLAF = 1,
    kMacOSXLAF = 2,
    kQuandorLAF = 3,
};

// State flags of the widget parts.
enum LookAndFeelState : uint32_t {
    kLafFocused = 0x1,
    kLafEnabled = 0x2,
    kLafVisible = 0x4,
    kLafHighlightBox = 0x8,  // labels: the highlight box behind the text
    kLafSunkenEdge = 0x20,   // frames: shadow outside at the top left
    kLafRaisedEdge = 0x40,   // frames: light outside at the top left
    kLafFaceColor = 0x100,   // the face is drawn in the button-face colour
    kLafPushed = 0x200,
    kLafDefault = 0x400,  // the default button of a dialog
    kLafChecked = 0x800,
    kLafBold = 0x2000,
    kLafHighlighted = 0x4000,
};

// Where a button's label sits: its bitmap (when there is one) first, then its text.
enum LookAndFeelLabelSide : int { kLabelLeft = 0, kLabelTop = 1, kLabelRight = 2, kLabelBottom = 3, kLabelCentre = 4 };

class ClfLookAndFeel {
public:
    // Colour indices of the painters; an index outside the table is black.
    enum ColorIndex : int {
        kWindowColor = 0,
        kWindowFrameColor = 1,
        kWindowTextColor = 2,
        kHighlightColor = 3,
        kHighlightTextColor = 4,
        kButtonShadowColor = 7,
        kDarkShadowColor = 8,
        kButtonHighlightColor = 9,
        kButtonFaceColor = 10,
        kButtonTextColor = 11,
        kGrayTextColor = 12,
        kLightColor = 13,
    };
    // Metric indices; an index outside the table is -1.
    enum MetricIndex : int {
        kScrollArrowMetric = 0,
        kVScrollWidthMetric = 3,
        kHThumbMetric = 5,
        kVThumbMetric = 6,
        kSmallCaptionMetric = 9,
        kScreenWidthMetric = 10,
        kScreenHeightMetric = 11,
    };

    ClfLookAndFeel();
    ClfLookAndFeel(const ClfLookAndFeel&) = delete;
    ClfLookAndFeel& operator=(const ClfLookAndFeel&) = delete;
    virtual ~ClfLookAndFeel();

    virtual bool IsNativeLook();
    virtual int GetFrameWidth();
    // Returns the frame's width. Flags other than the two edges name the colour index of all
    // four lines.
    virtual int DrawFrame(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags);
    // The expander box of a tree node, centred in the rectangle; returns the box, in the surface's
    // coordinates (the drawer's origin added), for hit tests.
    virtual CqdRegion DrawExpander(Cqd2DDraw& draw, int x, int y, int w, int h, bool collapsed);
    // Tree connector lines: one line when the rectangle has no width or no height.
    virtual void DrawConnector(Cqd2DDraw& draw, int x, int y, int w, int h, bool siblingFollows);
    // A push button with its label: text and an optional bitmap, on the given side, inset from
    // the edge.
    virtual void DrawPushButton(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                                const CqdBitmapInfo* bitmap, int side, int inset);
    virtual void DrawCheckBox(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                              const CqdBitmapInfo* bitmap, int side, int inset);
    // Direction 0 left, 1 up, 2 right, 3 down.
    virtual void DrawScrollArrow(Cqd2DDraw& draw, int x, int y, int w, int h, int direction, uint32_t flags);
    // The track of a scroll bar in two parts, either side of the thumb; the second is darker
    // while pressed.
    virtual void DrawScrollTrack(Cqd2DDraw& draw, const CqdRect& part, const CqdRect& otherPart, bool pressed);
    virtual void DrawScrollThumb(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags);
    // The square of the given edge beyond the rectangle's bottom-right corner.
    virtual void DrawScrollCorner(Cqd2DDraw& draw, const CqdRect& rect, int size);
    // Orientation 0 horizontal, 1 vertical.
    virtual void DrawGripper(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags, int orientation, int inset);
    virtual void DrawPanel(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags);
    // The background of a list, over the drawer's clip box.
    virtual void DrawListBackground(Cqd2DDraw& draw);
    // A text label of the given height at the drawer's origin; the origin moves on past it.
    virtual void DrawLabel(Cqd2DDraw& draw, const CqdString& text, uint32_t flags, int height);
    virtual void DrawIntLabel(Cqd2DDraw& draw, int value, uint32_t flags, int height);
    virtual void DrawRealLabel(Cqd2DDraw& draw, double value, uint32_t flags, int height);
    // A cell of a bitmap strip, or a whole bitmap, drawn transparent at (1, 0).
    virtual void DrawListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                                     const CqdColor& transparent);
    virtual void DrawBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent);
    // The areas the labels cover, from the drawer's origin, which moves on.
    virtual CqdRegion GetLabelRegion(Cqd2DDraw& draw, const CqdString& text, int height);
    virtual CqdRegion GetIntLabelRegion(Cqd2DDraw& draw, int value, int height);
    virtual CqdRegion GetRealLabelRegion(Cqd2DDraw& draw, double value, int height);
    virtual CqdRegion GetListBitmapLabelRegion(Cqd2DDraw& draw, int resourceId, int cellWidth,
                                               const CqdColor& transparent);
    virtual CqdRegion GetBitmapLabelRegion(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent);
    // A frame in the colour, a lighter and a darker shade of it.
    virtual void DrawBevel(Cqd2DDraw& draw, int x, int y, int w, int h, const CqdColor& color);
    // Kind 0 doubles the top-left side, kind 1 the bottom-right side.
    virtual void DrawTwoToneFrame(Cqd2DDraw& draw, int x, int y, int w, int h, int kind, const CqdColor& color,
                                  const CqdColor& light, const CqdColor& dark);
    // Every second pixel in the pen's colour; direction 0 horizontal, 1 vertical.
    virtual void DrawDottedLine(Cqd2DDraw& draw, int x, int y, int length, int direction);
    // The gripper of a bar of the rectangle: at most 12 pixels thick, centred across.
    virtual CqdRect GetGripperRect(const CqdRect& rect, int orientation);
    // The thumb of a scroll bar over its track, for a position in minimum..maximum and a page.
    virtual CqdRect GetThumbRect(const CqdRect& track, int orientation, int position, int minimum, int maximum,
                                 int page);
    virtual void GetScrollBarParts(CqdRect& firstArrow, CqdRect& secondArrow, CqdRect& track, const CqdRect& bar,
                                   int orientation);
    virtual void DrawFocusRect(Cqd2DDraw& draw, int x, int y, int w, int h);

    // The system colour of an index, read now; black for an index without one.
    static CqdColor GetColor(int index);
    // The system metric of an index, read now; -1 for an index without one.
    static int GetMetric(int index);
    static bool HasMetric(int index);
    // Half-way to white, and half-way to black.
    static CqdColor Lighter(const CqdColor& color);
    static CqdColor Darker(const CqdColor& color);

protected:
    // The cached bitmap of a resource, made on first use.
    const CqdBitmap& CachedBitmap(int resourceId, const CqdColor& transparent);
    const CqdBitmapList& CachedBitmapList(int resourceId, int cellWidth, const CqdColor& transparent);
    // The bitmap a button label describes, from the cache.
    const CqdBitmap& LabelBitmap(const CqdBitmapInfo& info);
    // A bitmap label drawn at x = left of the row's top, the origin then moved past it by gap.
    void PlaceListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                              const CqdColor& transparent, int left, int gap);
    void PlaceBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent, int left, int gap);
    // Lays out and draws a button label in the rectangle: the text in the colour, then the bitmap.
    void DrawButtonLabel(Cqd2DDraw& draw, const CqdRect& rect, const CqdString& text, const CqdBitmapInfo* bitmap,
                         int side, int inset, const CqdColor& textColor);
    // A one-pixel line as a filled rectangle, its end point included.
    static void HLine(Cqd2DDraw& draw, int x, int y, int length, const CqdColor& color);
    static void VLine(Cqd2DDraw& draw, int x, int y, int length, const CqdColor& color);
    // A two-pixel edge: the outer top-left, outer bottom-right, inner top-left and inner
    // bottom-right lines.
    static void DrawEdge(Cqd2DDraw& draw, int x, int y, int w, int h, const CqdColor& outerTopLeft,
                         const CqdColor& outerBottomRight, const CqdColor& innerTopLeft,
                         const CqdColor& innerBottomRight);
    static void DrawRaisedEdge(Cqd2DDraw& draw, int x, int y, int w, int h);
    static void DrawSunkenEdge(Cqd2DDraw& draw, int x, int y, int w, int h);

private:
    std::map<int, std::unique_ptr<CqdBitmap>> m_bitmaps;
};
