/*
 * Turns each vertical drag step into a signed focal length change for the first selected shot.
 * OnDrag picks the sign, and ChangeFocal checks the shot and hands the new camera to the kernel.
 * The press and the release only switch the 3D view's moving state on and off.
 */
#include "app/CmvToolZoomShot.h"

#include <cmath>

#include "app/Cmv3DView.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdShot.h"

namespace {

constexpr std::int32_t kToolZoomShotShotElementType = 1;

}  // namespace

CmvToolZoomShot::CmvToolZoomShot() { AddBinding(kCtrlAltShiftLeftDrag, CqdEventDescription("100", "1011")); }

int CmvToolZoomShot::GetCursor(const CqdToolEvent&) { return kCursor; }

void CmvToolZoomShot::OnButtonDown(const CqdToolEvent& event) {
    if (auto* view = dynamic_cast<Cmv3DView*>(event.GetPane())) view->SetMoving(true);
}

void CmvToolZoomShot::OnDrag(const CqdToolEvent& event) {
    const CqdPoint previous = event.GetPreviousPoint(), current = event.GetPoint();
    if (previous.y < current.y)
        DecreaseFocal(current - previous);
    else if (previous.y > current.y)
        IncreaseFocal(current - previous);
}

void CmvToolZoomShot::OnButtonUp(const CqdToolEvent& event) {
    if (auto* view = dynamic_cast<Cmv3DView*>(event.GetPane())) {
        view->SetMoving(false);
        view->Redraw(nullptr);
    }
}

void CmvToolZoomShot::IncreaseFocal(const CqdPoint& d) { ChangeFocal(std::hypot(d.x, d.y)); }

void CmvToolZoomShot::DecreaseFocal(const CqdPoint& d) { ChangeFocal(-std::hypot(d.x, d.y)); }

void CmvToolZoomShot::ChangeFocal(double delta) {
    CmvkKernel* kernel = GetKernel();
    if (!kernel) return;
    CqdDatabase* database = kernel->GetDatabase();
    CqdDequeIterator<std::int32_t> selected = database->GetSelection(kToolZoomShotShotElementType);
    // With several shots selected only the first is looked at; if it is no overlay, nothing
    // changes.
    if (selected.IsDone()) return;
    const std::int32_t id = selected.GetValue();
    CqdShot* shot = database->FindShot(id);
    // Only overlays change their size by hand.
    if (!shot || (shot->GetMaskMode() != kMaskOverlay1 && shot->GetMaskMode() != kMaskOverlay2)) return;
    CqdCameraParameters camera;
    if (!shot->GetCamera().GetParameters(camera, -1)) return;
    // Keeps the focal length above 0: at 5 a delta of -5 is refused, while -4 leaves 1.
    if (delta < 0 && camera.focal <= -delta) return;
    camera.focal += delta;
    // The edit was made on a local copy, so the shot changes only through this call.
    kernel->ChangeShotCamera(id, -1, camera);
}
