// What the tools that move shots on the viewing sphere share: the shots a drag may move (every
// selected shot in close-panorama mode, else only the unstitched ones: stitched shots keep the
// cameras stitching gave them), their cameras and the viewing camera as they were at the press,
// and the new cameras of a drag rotation. Every step starts again from the cameras of the press,
// so a drag that turns back to where it started restores the shots exactly.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdMatrix33.h"

class Cmv3DView;
class CmvkKernel;
class CqdShot;

class CmvTool3DShotManipulator {
public:
    using CameraMap = std::map<std::int32_t, CqdCameraParameters>;

    virtual ~CmvTool3DShotManipulator() = default;

    // The view's viewing camera as it is now; nothing without a view.
    void SaveViewingCamera(Cmv3DView* view);
    // Collects the movable selected shots afresh and saves their cameras; their number.
    int CollectSelection(CmvkKernel& kernel);
    // Adds a shot and, the first time, saves its first frame's camera.
    void AddShot(CqdShot& shot, std::int32_t shotId);
    // Forgets the saved cameras (the shots stay until the next collection).
    void Clear() { m_savedShotCameras.clear(); }
    // The saved cameras turned by R: each world-to-camera rotation S at the press becomes S * R.
    CameraMap NewCameras(const CqdMatrix33& rotation) const;

    const std::set<std::int32_t>& GetShots() const { return m_shots; }
    const CqdCameraParameters& GetSavedViewCamera() const { return m_savedViewCamera; }
    bool HasSavedCameras() const { return !m_savedShotCameras.empty(); }

protected:
    std::set<std::int32_t> m_shots;
    CqdCameraParameters m_savedViewCamera;
    // Rotations stored transposed: camera to world.
    CameraMap m_savedShotCameras;
};
