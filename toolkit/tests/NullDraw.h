// A drawer without a surface: every drawing operation does nothing. Tests and benchmarks derive
// from it and override only what they watch.
#pragma once

#include "toolkit/Cqd2DDraw.h"

// Gives the drawing calls of Cqd2DDraw empty bodies, so painting code can run through its whole
// path with no surface behind it. Nothing is kept between calls: MoveTo stores no position for
// LineTo to start from. Fonts, pens, brushes and the origin are not overridden here and stay with
// the base class.
class NullDraw : public Cqd2DDraw {
public:
    void DrawListBitmap(const CqdBitmapList&, int, int, int) override {}
    void DrawBitmap(const CqdBitmap&, int, int) override {}
    void DrawTransparentListBitmap(const CqdBitmapList&, int, int, int) override {}
    void DrawTransparentBitmap(const CqdBitmap&, int, int) override {}
    void SetTextColor(const CqdColor&) override {}
    void DrawText(const CqdString&, int, int) override {}
    // Text has no extent here, so a caller that lays out by text size gets 0 by 0; override this
    // when widths matter.
    CqdSize GetTextExtent(const CqdString&) override { return CqdSize(0, 0); }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void FrameRect(const CqdRect&) override {}
    void FrameRoundRect(const CqdRect&, int, int) override {}
    void FrameEllipse(const CqdRect&) override {}
    void DrawArc(const CqdRect&, int, int) override {}
    void FillRect(const CqdRect&) override {}
    void FillRoundRect(const CqdRect&, int, int) override {}
    void FillEllipse(const CqdRect&) override {}
    void FillPie(const CqdRect&, int, int) override {}
    void FillSolidRect(const CqdRect&, const CqdColor&) override {}
    void DrawRect(const CqdRect&) override {}
    void DrawRoundRect(const CqdRect&, int, int) override {}
    void DrawEllipse(const CqdRect&) override {}
    void DrawPie(const CqdRect&, int, int) override {}
};
