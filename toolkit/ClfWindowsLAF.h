// The look and feel of the Windows desktop: two-pixel 3D edges in the system's button colours,
// dotted tree connectors and focus rectangles, boxed expanders. Both programs use it.
#pragma once

#include "toolkit/ClfLookAndFeel.h"

class ClfWindowsLAF : public ClfLookAndFeel {
public:
    int GetFrameWidth() override;
    int DrawFrame(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) override;
    CqdRegion DrawExpander(Cqd2DDraw& draw, int x, int y, int w, int h, bool collapsed) override;
    void DrawConnector(Cqd2DDraw& draw, int x, int y, int w, int h, bool siblingFollows) override;
    void DrawPushButton(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                        const CqdBitmapInfo* bitmap, int side, int inset) override;
    void DrawCheckBox(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                      const CqdBitmapInfo* bitmap, int side, int inset) override;
    void DrawScrollArrow(Cqd2DDraw& draw, int x, int y, int w, int h, int direction, uint32_t flags) override;
    void DrawScrollTrack(Cqd2DDraw& draw, const CqdRect& part, const CqdRect& otherPart, bool pressed) override;
    void DrawScrollThumb(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) override;
    void DrawScrollCorner(Cqd2DDraw& draw, const CqdRect& rect, int size) override;
    void DrawGripper(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags, int orientation, int inset) override;
    void DrawPanel(Cqd2DDraw& draw, int x, int y, int w, int h, uint32_t flags) override;
    void DrawTwoToneFrame(Cqd2DDraw& draw, int x, int y, int w, int h, int kind, const CqdColor& color,
                          const CqdColor& light, const CqdColor& dark) override;
    CqdRect GetGripperRect(const CqdRect& rect, int orientation) override;
    CqdRect GetThumbRect(const CqdRect& track, int orientation, int position, int minimum, int maximum,
                         int page) override;
    void GetScrollBarParts(CqdRect& firstArrow, CqdRect& secondArrow, CqdRect& track, const CqdRect& bar,
                           int orientation) override;
    void DrawFocusRect(Cqd2DDraw& draw, int x, int y, int w, int h) override;

    // The face of a push button: filled, with a sunken edge while pushed or checked and a frame
    // around the default button.
    virtual void DrawButtonFace(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags);

private:
    // A solid triangle of an arrow pointing in the direction, centred in the rectangle.
    static void DrawArrowHead(Cqd2DDraw& draw, int x, int y, int w, int h, int direction, const CqdColor& color);
};
