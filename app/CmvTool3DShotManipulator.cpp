/*
 * Saves the cameras of the movable selected shots at the press and computes a drag's new cameras
 * from them as a separate map, without touching the shots or the saved values.
 */
#include "app/CmvTool3DShotManipulator.h"

#include "app/Cmv3DView.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdShot.h"

namespace {

constexpr std::int32_t kTool3DShotManipulatorShotElementType = 1;

}  // namespace

void CmvTool3DShotManipulator::SaveViewingCamera(Cmv3DView* view) {
    if (view) m_savedViewCamera = view->GetViewingCamera();
}

int CmvTool3DShotManipulator::CollectSelection(CmvkKernel& kernel) {
    m_shots.clear();
    m_savedShotCameras.clear();
    CqdDatabase* database = kernel.GetDatabase();
    const bool closing = kernel.CmosKernel::IsClosePanoramaMode();
    for (CqdDequeIterator<std::int32_t> it = database->GetSelection(kTool3DShotManipulatorShotElementType);
         !it.IsDone(); it.Next()) {
        CqdShot* shot = database->FindShot(it.GetValue());
        // An id without a shot is skipped, and outside close-panorama mode so is a shot with a
        // nonzero stitch index.
        if (shot && (closing || shot->GetStitchIndex() == 0)) AddShot(*shot, it.GetValue());
    }
    return static_cast<int>(m_shots.size());
}

void CmvTool3DShotManipulator::AddShot(CqdShot& shot, std::int32_t shotId) {
    // An id already in the set keeps the camera saved first. Clear leaves the set filled, so its
    // shots are not saved again until CollectSelection empties it.
    if (!m_shots.insert(shotId).second) return;
    CqdCameraParameters saved;
    shot.GetCamera().GetParameters(saved, -1);
    saved.rotation = saved.rotation.Transpose();
    m_savedShotCameras[shotId] = saved;
}

CmvTool3DShotManipulator::CameraMap CmvTool3DShotManipulator::NewCameras(const CqdMatrix33& rotation) const {
    CameraMap cameras;
    for (const auto& [id, saved] : m_savedShotCameras) {
        CqdCameraParameters camera = saved;
        // The saved rotation is camera to world, so transposing it back gives S and the product is
        // S * R.
        camera.rotation = Matrix33Multiply(saved.rotation.Transpose(), rotation);
        cameras[id] = camera;
    }
    return cameras;
}
