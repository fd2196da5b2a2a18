// The look and feel of the Macintosh desktops: disclosure triangles instead of expander boxes,
// framed list backgrounds, bold labels on request and one-pixel two-tone frames; no focus
// rectangles, grippers or scroll-bar parts of its own. ClfClassicMacLAF adds rounded push
// buttons; ClfMacOSXLAF is the common look as it stands.
#pragma once

#include "toolkit/ClfLookAndFeel.h"

class ClfCommonMacLAF : public ClfLookAndFeel {
public:
    bool IsNativeLook() override;
    // The triangle points down when expanded and to the right when collapsed.
    CqdRegion DrawExpander(Cqd2DDraw& draw, int x, int y, int w, int h, bool collapsed) override;
    void DrawListBackground(Cqd2DDraw& draw) override;
    void DrawLabel(Cqd2DDraw& draw, const CqdString& text, uint32_t flags, int height) override;
    void DrawListBitmapLabel(Cqd2DDraw& draw, int resourceId, int cellIndex, int cellWidth,
                             const CqdColor& transparent) override;
    void DrawBitmapLabel(Cqd2DDraw& draw, int resourceId, const CqdColor& transparent) override;
    void DrawTwoToneFrame(Cqd2DDraw& draw, int x, int y, int w, int h, int kind, const CqdColor& color,
                          const CqdColor& light, const CqdColor& dark) override;
};

class ClfClassicMacLAF : public ClfCommonMacLAF {
public:
    void DrawPushButton(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags, const CqdString& text,
                        const CqdBitmapInfo* bitmap, int side, int inset) override;

    // A face with rounded corners in shades of the button face; darker while pushed.
    virtual void DrawButtonFace(Cqd2DDraw& draw, const CqdRect& rect, uint32_t flags);
};

class ClfMacOSXLAF : public ClfCommonMacLAF {};
