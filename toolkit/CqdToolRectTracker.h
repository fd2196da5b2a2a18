// The rubber band: the user drags a rectangle over a 2D pane and the pane's rectangle selection
// gets it on release (the strip selects, the image view zooms). The band is an inverted outline
// drawn as the tool's overlay; the tool asks for no full repaint while dragging, so each step
// only inverts the previous band back and the new one in, and the picture under it is never
// drawn again. The rectangle handed over runs from the press point to the release point as they
// are, not normalised. In an OpenGL pane the band is a dotted outline (CoglOverlay) drawn in the
// pane's client coordinates after the scene.
#pragma once

#include "core/CqdRect.h"
#include "core/CqdTool.h"

class CqdToolRectTracker : public CqdTool {
public:
    static constexpr int kCursor = 10017;

    CqdToolRectTracker();

    std::string_view GetToolClass() const override { return "CqdToolRectTracker"; }
    // Left button with shift and alt, without control.
    bool Accepts(const CqdToolEvent& event) override;
    int GetCursor(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void Draw(Cqd2DDraw& draw) override;
    void DrawOverlay() override;

    void SetXorDrawing(bool on) { m_xor = on; }
    const CqdRect& GetCurrentRect() const { return m_current; }
    const CqdRect& GetDrawnRect() const { return m_drawn; }
    const CqdRect& GetClientRect() const { return m_client; }

private:
    bool m_xor = true;
    CqdRect m_current;
    CqdRect m_drawn;
    CqdRect m_client;
};
