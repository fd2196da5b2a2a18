// Zooming: Ctrl + Alt + left drag (down zooms in, up zooms out, by the length of each step), '+'
// and '-' (10 pixels of focal length a press, repeated while the key is held). The OpenGL views
// change their viewing camera's focal length, never to 0 or below; the planar preview scales its
// image.
#pragma once

#include "app/CmvTool.h"
#include "core/CqdPoint.h"

class CmvToolZoom : public CmvTool {
public:
    enum Binding : std::int32_t { kCtrlAltLeftDrag = 0, kPlus = 1, kMinus = 2 };
    enum : int { kCursor2D = 204, kCursor = 10005 };
    // The focal length one key press adds or takes away, in pixels.
    static constexpr int kKeyStep = 10;

    CmvToolZoom();

    std::string_view GetToolClass() const override { return "CmvToolZoom"; }
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void OnKeyDown(const CqdToolEvent& event) override;
    void OnKeyRepeat(const CqdToolEvent& event) override;

    // On the pane's view: the focal length grows by the length of d (the image zooms by the
    // drag in the planar preview).
    void ZoomIn(CqdPane* pane, const CqdPoint& d);
    // The focal length shrinks by the length of d, unless that would leave none.
    void ZoomOut(CqdPane* pane, const CqdPoint& d);
    void SetFocal(CqdPane* pane, double focal);
};
