#include "app/Cmv3DToolSelect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "core/CqdMessageServer.h"
#include "core/CqdToolEvent.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

constexpr std::int32_t kShotElementType = 1;
// "Shot Dragging" and "Add shot to stitch".
constexpr int kShotDraggingMessage = 1;
constexpr int kAddShotMessage = 5000006;
// A press becomes a drag after 2.5 pixels: twice the distance is compared with 5.
constexpr double kTwiceDragThreshold = 5.0;
// The share of the view's smaller proportion the first shot of a stitch fills.
constexpr double kFirstShotFill = 0.8;

CqdVect2<double> Pixel(const CqdPoint& p) { return CqdVect2<double>(p.x, p.y); }

// The event's point in the view's client coordinates, whatever pane holds the pointer.
CqdPoint PointIn(const CqdToolEvent& event, const CqdPane& view) {
    CqdPoint point = event.GetPoint();
    if (event.GetPane() && event.GetPane() != &view) {
        event.GetPane()->PointToScreen(point);
        view.PointFromScreen(point);
    }
    return point;
}

CqdKernel& Main(CmvkKernel& kernel) { return kernel; }

}  // namespace

Cmv3DToolSelect::Cmv3DToolSelect(bool multiSelect) : m_multiSelect(multiSelect) {
    AddBinding(kLeft, CqdEventDescription("100", "0000"));
    AddBinding(kCtrlLeft, CqdEventDescription("100", "0010"));
}

void Cmv3DToolSelect::OnButtonDown(const CqdToolEvent& event) {
    m_dragFinished = m_fromStrip = false;
    m_anchor = event.GetPressPoint();
    const bool toggle = m_toggle;
    m_toggle = m_dragStarted = m_selectionChanged = false;
    SaveViewingCamera(Get3DView());

    auto* view = dynamic_cast<Cmv3DView*>(event.GetPane());
    CmvkKernel* kernel = GetKernel();
    if (!view || !kernel) return;
    std::vector<int> hits;
    const int picked = view->Pick(event.GetPoint(), hits);
    const bool locked = IsSelectionLocked();
    if (picked == 0 && !toggle && !locked) {
        kernel->ClearSelectionOfType(kShotElementType);
        m_selectionChanged = true;
        return;
    }
    for (int id : hits) {
        if (!kernel->IsSelected(id)) continue;
        // Already selected: Ctrl takes it out, else the press may start a drag of the selection.
        if (m_multiSelect && toggle && !locked) {
            kernel->RemoveFromSelection(id);
            m_selectionChanged = true;
        }
        return;
    }
    // Nothing under a Ctrl + click: 0 is no shot to toggle (the release then clears the selection).
    if (locked || picked < 1) return;
    if (m_multiSelect && toggle)
        kernel->ToggleSelection(picked);
    else
        kernel->SelectOnly(picked);
    m_selectionChanged = true;
}

void Cmv3DToolSelect::OnDrag(const CqdToolEvent& event) {
    if (m_dragFinished) return;
    CmvkKernel* kernel = GetKernel();
    Cmv3DView* view = Get3DView();
    if (!kernel || !view) return;
    CqdDatabase* database = kernel->GetDatabase();
    CqdDequeIterator<std::int32_t> selected = database->GetSelection(kShotElementType);
    if (selected.IsDone() || !database->FindShot(selected.GetValue())) return;

    if (!m_dragStarted && event.GetView() == view) {
        const CqdPoint d = event.GetPoint() - event.GetPressPoint();
        if (2 * std::hypot(d.x, d.y) > kTwiceDragThreshold) {
            m_dragStarted = true;
            // Without a movable shot (every one stitched outside close-panorama mode) nothing
            // changes and no undo group opens.
            if (!view->HasViewingCamera() || CollectSelection(*kernel) == 0) return;
            Main(*kernel).BeginActionGroup(CqdMessageServer::GetInstance().GetMessage(kShotDraggingMessage));
            kernel->ChangeShotCameras(m_shots, !kernel->CmosKernel::IsClosePanoramaMode());
        }
    }
    if (!m_dragStarted || !HasSavedCameras()) return;
    if (event.GetView() != view && m_fromStrip) {
        CancelDrag();
        return;
    }
    kernel->UpdatePendingCameraChange(NewCameras(GetDragRotation(m_anchor, PointIn(event, *view))));
}

void Cmv3DToolSelect::OnButtonUp(const CqdToolEvent&) {
    CmvkKernel* kernel = GetKernel();
    if (!m_dragFinished && HasSavedCameras() && kernel) {
        kernel->EndCameraChange(true);
        if (Cmv3DView* view = Get3DView()) static_cast<CqdPane*>(view)->SetFocus();
        Main(*kernel).EndActionGroup();
    }
    Clear();
    m_dragFinished = false;
}

void Cmv3DToolSelect::CancelDrag() {
    if (CmvkKernel* kernel = GetKernel()) {
        kernel->EndCameraChange(false);
        Main(*kernel).CancelActionGroup();
    }
    m_dragStarted = false;
    Clear();
}

CqdMatrix33 Cmv3DToolSelect::GetDragRotation(const CqdPoint& p, const CqdPoint& q) const {
    const CqdDisto1Camera c = m_savedViewCamera.ToDisto1Camera();
    const CqdVect3<double> a = CameraPixelToWorldRay(c, Pixel(p));
    const CqdVect3<double> b = CameraPixelToWorldRay(c, Pixel(p + CqdPoint(0, kCompanion)));
    const CqdVect3<double> e = CameraPixelToWorldRay(c, Pixel(q));
    const CqdVect3<double> f = CameraPixelToWorldRay(c, Pixel(q + CqdPoint(0, kCompanion)));
    return RotationFromFrames(a, b, e, f);
}

void Cmv3DToolSelect::DropFromStrip(const CqdToolEvent& event) {
    m_fromStrip = true;
    m_dragFinished = false;
    Cmv3DView* view = Get3DView();
    CmvkKernel* kernel = GetKernel();
    CmvToolController* controller = GetToolController();
    if (!view || !kernel || !controller) return;
    SaveViewingCamera(view);
    CqdDatabase* database = kernel->GetDatabase();
    CqdDequeIterator<std::int32_t> selected = database->GetSelection(kShotElementType);
    CqdShot* shot = selected.IsDone() ? nullptr : database->FindShot(selected.GetValue());
    CqdStitch* stitch = view->GetSelectedStitch();
    // Without a stitch to add the shot to there is no camera to place it with either.
    if (!shot || !stitch) return;

    CqdRect client;
    view->GetClientRect(client);
    const int w = client.Width(), h = client.Height();
    // The shot is placed in the middle of the view, then dragged from there to the pointer, which
    // it follows until the release: it lands where it is dropped, its middle under the pointer.
    m_anchor = CqdPoint(w / 2, h / 2);
    const int stitched = stitch->GetIndexedShotCount();

    CqdCameraParameters& viewing = view->GetViewingCamera();
    if (stitched == 0) {
        // The first shot: the view turns to face it, the shot filling 80 % of its smaller
        // proportion.
        viewing.rotation = CqdMatrix33();
        const double focal = shot->GetWidth() > 0 && shot->GetHeight() > 0
                                 ? std::min(double(w) / shot->GetWidth(), double(h) / shot->GetHeight()) *
                                       shot->GetCamera().GetFirstFocal() * kFirstShotFill
                                 : 0.0;
        if (focal > 0) viewing.focal = focal;
        m_savedViewCamera.rotation = viewing.rotation;
        m_savedViewCamera.focal = viewing.focal;
    }
    // The shot faces the viewer's direction, turned by its orientation; not an undoable change.
    shot->GetCamera().SetRotation(
        Matrix33Multiply(CmvkMerivaneKernel::GetImageRotationMatrix(shot->GetViewUp()), m_savedViewCamera.rotation),
        -1);

    if (stitched != 0) {
        Main(*kernel).BeginActionGroup(CqdMessageServer::GetInstance().GetMessage(kAddShotMessage));
        controller->ExecuteCommand(CmosKernel::kAddShotsCommand, false);
        CollectSelection(*kernel);
        kernel->ChangeShotCameras(m_shots, true);
        m_dragStarted = true;
        kernel->UpdatePendingCameraChange(NewCameras(GetDragRotation(m_anchor, PointIn(event, *view))));
    } else {
        controller->ExecuteCommand(CmosKernel::kAddAndStitchCommand, false);
        m_dragFinished = true;
        static_cast<CqdPane*>(view)->SetFocus();
    }
}
