// The cubic preview: a textured cube around the viewer, seen through a camera of the view's own
// that the pan, roll and zoom tools turn and zoom, never wider than 120 degrees vertically. Its
// six textures are the faces the preview rendering announces one by one (keyed by cube-face code:
// 2 front, 3 right, 4 back, 5 left, 6 top, 7 bottom); a restart drops them all, and a face not
// rendered since shows untextured. The preview window is still hidden while the faces arrive,
// and a window not yet on screen has no context to take a texture: a face that cannot be made a
// texture at once is kept and made one at the first paint.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "app/CmvToolController.h"
#include "core/CqdSubscriber.h"
#include "geometry/CqdCameraParameters.h"
#include "toolkit/wx/CmvGLView.h"

class CmvkKernel;
class CqdImage;

class CmvCubicView : public CmvGLView, public CqdSubscriber {
public:
    // The widest vertical field of view, in degrees.
    static constexpr double kMaxFieldOfView = 120.0;

    CmvCubicView();
    ~CmvCubicView() override;

    // The document's tool controller, through which the view reaches the document's kernel.
    void SetToolController(CmvToolController* controller) { m_controller.Set(controller); }
    CqdToolController* GetToolController() override;
    CmvkKernel* GetKernel() const;

    CqdCameraParameters& GetViewingCamera() override { return m_viewingCamera; }
    // Nothing is pickable here: 1 for any point.
    int Pick(const CqdPoint& point, std::vector<int>& ids) override;

    void OnNotify(CqdNotifier& notifier) override;
    // The faces waiting to become textures go too.
    void DropAllTextures() override;
    // Faces announced while the view could not take them; they become textures at the next paint.
    std::size_t GetWaitingFaceCount() const { return m_waitingFaces.size(); }

protected:
    void Clear() override;
    void Draw() override;

private:
    // Every waiting face becomes its texture; the context is current.
    void UploadWaitingFaces();

    CmvToolControllerLink m_controller;
    CqdCameraParameters m_viewingCamera;
    std::map<std::int32_t, std::unique_ptr<CqdImage>> m_waitingFaces;
};
