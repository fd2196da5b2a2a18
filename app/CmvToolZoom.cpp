/*
 * Turns drag steps and key presses into a change of zoom. Both end in ZoomIn or ZoomOut, except
 * that keys over the planar preview call its own zoom steps. For other panes the viewing camera's
 * focal length changes by the length of the step and the pane is redrawn; a pane without such a
 * camera is left alone. Only the 3D view also has the kernel update its view data.
 */
#include "app/CmvToolZoom.h"

#include <cmath>

#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvPlaneView.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"

namespace {

double Length(const CqdPoint& d) { return std::hypot(d.x, d.y); }

// The planar preview zooms its image by the drag itself, either way; false for another pane.
bool ZoomedPlane(CqdPane* pane, const CqdPoint& d) {
    auto* plane = dynamic_cast<CmvPlaneView*>(pane);
    if (!plane) return false;
    plane->ZoomByDrag(d);
    plane->Redraw(nullptr);
    return true;
}

}  // namespace

CmvToolZoom::CmvToolZoom() {
    AddBinding(kCtrlAltLeftDrag, CqdEventDescription("100", "1010"));
    AddBinding(kPlus, CqdEventDescription(ToolKeyAdd, "0000"));
    AddBinding(kMinus, CqdEventDescription(ToolKeySubtract, "0000"));
}

int CmvToolZoom::GetCursor(const CqdToolEvent& event) {
    if (dynamic_cast<Cmv2DView*>(event.GetPane())) return kCursor2D;
    // Comes after the 2D view test, so that view gets its cursor for the keys too.
    if (GetMatchedBinding() == kPlus || GetMatchedBinding() == kMinus) return -1;
    return kCursor;
}

void CmvToolZoom::OnButtonDown(const CqdToolEvent& event) {
    if (auto* view = dynamic_cast<Cmv3DView*>(event.GetPane())) view->SetMoving(true);
}

void CmvToolZoom::OnDrag(const CqdToolEvent& event) {
    const CqdPoint previous = event.GetPreviousPoint(), current = event.GetPoint();
    // The vertical direction picks in or out, but the whole length counts: from (10, 20) to (13,
    // 24) d is (3, 4) and the focal length grows by 5. A purely horizontal step does nothing.
    const CqdPoint d = current - previous;
    if (previous.y < current.y)
        ZoomIn(event.GetPane(), d);
    else if (previous.y > current.y)
        ZoomOut(event.GetPane(), d);
}

void CmvToolZoom::OnButtonUp(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    // Ends the moving state set at the press, before the final redraw.
    if (auto* view = dynamic_cast<Cmv3DView*>(pane)) view->SetMoving(false);
    if (pane) pane->Redraw(nullptr);
}

void CmvToolZoom::OnKeyDown(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    // The key step has no sign, so through ZoomedPlane both keys would make the same ZoomByDrag
    // call.
    if (auto* plane = dynamic_cast<CmvPlaneView*>(pane)) {
        if (GetMatchedBinding() == kPlus) plane->ZoomIn();
        if (GetMatchedBinding() == kMinus) plane->ZoomOut();
        return;
    }
    if (GetMatchedBinding() == kPlus) ZoomIn(pane, CqdPoint(kKeyStep, 0));
    if (GetMatchedBinding() == kMinus) ZoomOut(pane, CqdPoint(kKeyStep, 0));
}

void CmvToolZoom::OnKeyRepeat(const CqdToolEvent& event) { OnKeyDown(event); }

void CmvToolZoom::ZoomIn(CqdPane* pane, const CqdPoint& d) {
    if (ZoomedPlane(pane, d)) return;
    CqdCameraParameters* camera = ViewingCameraOf(pane);
    if (!camera) return;
    camera->focal += Length(d);
    pane->Redraw(nullptr);
    if (CmvkKernel* kernel = dynamic_cast<Cmv3DView*>(pane) ? GetKernel() : nullptr) kernel->UpdateViewData();
}

void CmvToolZoom::ZoomOut(CqdPane* pane, const CqdPoint& d) {
    if (ZoomedPlane(pane, d)) return;
    CqdCameraParameters* camera = ViewingCameraOf(pane);
    if (!camera) return;
    // The focal length stays positive.
    if (Length(d) < camera->focal) {
        // From a focal length of 12 a key step of 10 leaves 2; the next step is not shorter than
        // 2, so the length stays.
        camera->focal -= Length(d);
        pane->Redraw(nullptr);
    }
    if (CmvkKernel* kernel = dynamic_cast<Cmv3DView*>(pane) ? GetKernel() : nullptr) kernel->UpdateViewData();
}

void CmvToolZoom::SetFocal(CqdPane* pane, double focal) {
    CqdCameraParameters* camera = ViewingCameraOf(pane);
    if (!camera) return;
    camera->focal = focal;
    pane->Redraw(nullptr);
    if (CmvkKernel* kernel = dynamic_cast<Cmv3DView*>(pane) ? GetKernel() : nullptr) kernel->UpdateViewData();
}
