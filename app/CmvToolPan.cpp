/*
 * Turns the viewing camera in the 3D and cubic views, and scrolls the content in the 2D and planar
 * ones. The press saves the camera, and each drag step computes the rotation from that saved
 * camera, so rounding does not build up over a long drag. Scrolling instead adds up the small
 * moves between events.
 */
#include "app/CmvToolPan.h"

#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvCubicView.h"
#include "app/CmvPlaneView.h"
#include "core/CqdToolEvent.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"

namespace {

// The pixel distance below the grabbed point of the second direction that keeps the vertical.
constexpr int kCompanion = 30;

CqdVect2<double> ToolPanPixel(const CqdPoint& p) { return CqdVect2<double>(p.x, p.y); }

}  // namespace

CmvToolPan::CmvToolPan() {
    // The first text names the mouse buttons, left first, and the second the modifiers, Alt first.
    AddBinding(kAltLeftDrag, CqdEventDescription("100", "1000"));
    AddBinding(kLeftDrag, CqdEventDescription("100", "0000"));
    AddBinding(kReset, CqdEventDescription('H', "0000"));
}

bool CmvToolPan::Accepts(const CqdToolEvent& event) {
    // The base class must run first, since it determines the matched binding that the next test
    // reads.
    if (!CmvTool::Accepts(event)) return false;
    if (GetMatchedBinding() != kLeftDrag) return true;
    CqdPane* pane = event.GetPane();
    return dynamic_cast<CmvCubicView*>(pane) || dynamic_cast<CmvPlaneView*>(pane);
}

int CmvToolPan::GetCursor(const CqdToolEvent&) { return kCursor; }

void CmvToolPan::OnButtonDown(const CqdToolEvent& event) {
    if (CqdCameraParameters* camera = ViewingCameraOf(event.GetPane())) m_savedCamera = *camera;
    if (auto* view = dynamic_cast<Cmv3DView*>(event.GetPane())) view->SetMoving(true);
}

void CmvToolPan::OnDrag(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (dynamic_cast<Cmv3DView*>(pane) || dynamic_cast<CmvCubicView*>(pane)) {
        CmvkKernel* kernel = GetKernel();
        CqdCameraParameters* camera = ViewingCameraOf(pane);
        if (!camera || !kernel || !kernel->CmvkMerivaneKernel::GetSelectedStitch()) return;
        const CqdDisto1Camera c = m_savedCamera.ToDisto1Camera();
        const CqdPoint p = event.GetPressPoint(), q = event.GetPoint();
        // Two directions fix the rotation, the grabbed point and one 30 pixels below it. For a
        // press at (200, 150) dragged to (240, 160), the rays through (200, 150) and (200, 180)
        // are to be seen at (240, 160) and (240, 190).
        const CqdVect3<double> a = CameraPixelToWorldRay(c, ToolPanPixel(p));
        const CqdVect3<double> b = CameraPixelToWorldRay(c, ToolPanPixel(p + CqdPoint(0, kCompanion)));
        camera->rotation =
            CameraRotationFromPixelPairs(c, ToolPanPixel(q), ToolPanPixel(q + CqdPoint(0, kCompanion)), a, b);
        if (dynamic_cast<Cmv3DView*>(pane)) kernel->UpdateViewData();
        pane->Redraw(nullptr);
    } else if (dynamic_cast<Cmv2DView*>(pane) || dynamic_cast<CmvPlaneView*>(pane)) {
        // The step is taken from the previous point, not the press: moving from x = 100 to 104
        // scrolls by 4, and the next event adds only its own distance.
        pane->ScrollBy(event.GetPoint() - event.GetPreviousPoint());
        pane->Redraw(nullptr);
    }
}

void CmvToolPan::OnButtonUp(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (auto* view = dynamic_cast<Cmv3DView*>(pane)) view->SetMoving(false);
    if (pane) pane->Redraw(nullptr);
}

// The reset is the tool's only key binding, so the matched id needs no test. Only the rotation is
// replaced; the camera's other parameters stay.
void CmvToolPan::OnKeyDown(const CqdToolEvent& event) {
    CqdCameraParameters* camera = ViewingCameraOf(event.GetPane());
    if (!camera) return;
    camera->rotation = CqdMatrix33();
    event.GetPane()->Redraw(nullptr);
}
