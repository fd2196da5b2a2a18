/*
 * Rolls the movable selected shots about the direction under the press point, while the viewing
 * camera stays as it is. The press saves the cameras and opens a camera change in the kernel, drag
 * steps update that pending change, and the release ends it. The saved shot cameras double as the
 * sign that a change is open.
 */
#include "app/CmvToolRollShot.h"

#include <cmath>

#include "app/Cmv3DView.h"
#include "core/CqdToolEvent.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmvkKernel.h"

namespace {

// The screen direction to the right of the press point against which the roll angle is measured.
constexpr int kReference = 20;

CqdVect2<double> ToolRollShotPixel(const CqdPoint& p) { return CqdVect2<double>(p.x, p.y); }

}  // namespace

CmvToolRollShot::CmvToolRollShot() { AddBinding(kShiftRightDrag, CqdEventDescription("001", "0001")); }

bool CmvToolRollShot::Accepts(const CqdToolEvent& event) {
    return CmvTool::Accepts(event) && dynamic_cast<Cmv3DView*>(event.GetPane());
}

int CmvToolRollShot::GetCursor(const CqdToolEvent&) { return kCursor; }

// The change is opened only when shots were collected, and collecting them saves their cameras.
// HasSavedCameras therefore tells the later handlers whether there is a change to update or end.
void CmvToolRollShot::OnButtonDown(const CqdToolEvent& event) {
    auto* view = dynamic_cast<Cmv3DView*>(event.GetPane());
    if (!view) return;
    SaveViewingCamera(view);
    CmvkKernel* kernel = GetKernel();
    // Stitched shots keep their cameras outside close-panorama mode: without a movable shot the
    // drag only moves the indicator.
    if (kernel && view->HasViewingCamera() && CollectSelection(*kernel) > 0)
        kernel->ChangeShotCameras(m_shots, !kernel->CmosKernel::IsClosePanoramaMode());
    m_indicatorCentre = m_indicatorEnd = event.GetPoint();
    m_indicatorShown = true;
    view->Redraw(nullptr);
}

void CmvToolRollShot::OnDrag(const CqdToolEvent& event) {
    const CqdPoint press = event.GetPressPoint(), current = event.GetPoint();
    const CqdPoint d = current - press;
    // Here the dead zone lies around the press point: a move of (6, 7) is about 9.2 pixels and
    // ignored, while (6, 8) is exactly 10 and counts.
    if (std::hypot(d.x, d.y) < kDeadZone) return;
    m_indicatorEnd = current;
    auto* view = dynamic_cast<Cmv3DView*>(event.GetPane());
    CmvkKernel* kernel = GetKernel();
    if (view && kernel && HasSavedCameras()) {
        const CqdDisto1Camera c = m_savedViewCamera.ToDisto1Camera();
        const CqdVect3<double> a = CameraPixelToWorldRay(c, ToolRollShotPixel(press));
        const CqdVect3<double> b = CameraPixelToWorldRay(c, ToolRollShotPixel(current));
        // The roll is the turn about a between the directions e and b. With the press at (100,
        // 100), e looks through (120, 100); a pointer at (100, 140) is then a quarter turn away on
        // screen.
        const CqdVect3<double> e = CameraPixelToWorldRay(c, ToolRollShotPixel(press + CqdPoint(kReference, 0)));
        // The camera-change notifier redraws the view.
        kernel->UpdatePendingCameraChange(NewCameras(RotationFromFrames(a, e, a, b)));
    } else if (view) {
        view->Redraw(nullptr);
    }
}

void CmvToolRollShot::OnButtonUp(const CqdToolEvent& event) {
    m_indicatorShown = false;
    auto* view = dynamic_cast<Cmv3DView*>(event.GetPane());
    CmvkKernel* kernel = GetKernel();
    if (view && kernel && HasSavedCameras()) kernel->EndCameraChange(true);
    // Clearing must follow the test above, which needs the saved cameras. It also runs without a
    // view, so that the next press does not inherit them.
    Clear();
    if (view) view->Redraw(nullptr);
}
