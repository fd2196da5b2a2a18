// The stitching window: the user sits at the centre of the viewing sphere and looks through the
// viewing camera of the selected stitch. Every shot of that stitch is drawn where its camera puts
// it, as a textured patch on the unit sphere (a 5 x 5 mesh that follows the lens distortion when
// "MV-DisplayDistortion" is on), inset by "MV-BorderSize": background overlays first, then the
// unselected shots, then the selected ones translucent ("MV-Blending", inverted while Tab is
// held) with an outline, foreground overlays last; the screen grid over everything. It picks the
// shots under a point for the selection tool, stepping through a stack on repeated clicks, and
// answers the kernels' notifiers by dropping the textures that went stale and redrawing; textures
// are made again at the next paint.
//
// Without a selected stitch (exactly one) there is no viewing camera: the view shows its
// background only, picks nothing, and GetViewingCamera answers a camera of its own that nothing
// looks through.
#pragma once

#include <wx/object.h>

#include <cstdint>
#include <vector>

#include "app/CmvToolController.h"
#include "core/CqdSubscriber.h"
#include "geometry/CqdCameraParameters.h"
#include "toolkit/wx/CmvGLView.h"

class CmvkKernel;
class CqdShot;
class CqdStitch;

class Cmv3DView : public CmvGLView, public CqdSubscriber {
public:
    // How a shot is marked for drawing: not selected, selected and unstitched, selected and
    // stitched.
    enum ShotMark : int { kNotSelected = 0, kSelectedUnstitched = 1, kSelectedStitched = 2 };

    // Subscribes to the notifiers it answers.
    Cmv3DView();
    ~Cmv3DView() override;

    // The document's tool controller, which leads to the document's kernel; the view becomes the
    // controller's 3D view. The controller must outlive the view.
    void SetToolController(CmvToolController* controller);
    CqdToolController* GetToolController() override;
    CmvkKernel* GetKernel() const;
    // The selected stitch, when exactly one is selected.
    CqdStitch* GetSelectedStitch() const;

    CqdCameraParameters& GetViewingCamera() override;
    bool HasViewingCamera() const { return GetSelectedStitch() != nullptr; }

    // Set by the view tools from press to release ("MV-MoveAsFrame" then draws outlines only) and
    // by the default tool while Tab is held; the callers redraw.
    void SetMoving(bool moving) { m_moving = moving; }
    bool IsMoving() const { return m_moving; }
    void SetInvertedBlending(bool inverted) { m_invertedBlending = inverted; }
    bool IsInvertedBlending() const { return m_invertedBlending; }

    // The texture of a shot from its first frame, equalised at its coefficient; nothing for an
    // unknown shot or one without an image.
    void LoadShotTexture(std::int32_t shotId);
    void LoadAllTextures();

    // The shot under a point (client coordinates): the hit after the first selected shot when that
    // is among the hits (wrapping), else the last hit; 0 for none. Every hit goes to ids, in the
    // order they were drawn.
    int Pick(const CqdPoint& point, std::vector<int>& ids) override;

    void OnNotify(CqdNotifier& notifier) override;

    // The colour buffer in the stitching window's background: "QD-3DBkColor", or "MV-CloseColor"
    // while the kernel is in close-panorama mode.
    static void ClearBackground(CmvkKernel* kernel);

protected:
    // The field of view kept, then the size told to the application kernel.
    void SetViewport(int width, int height) override;
    void Clear() override;
    void Draw() override;
    // One shot: the textured mesh (unless moving as frames), then with mark 1 or more its outline.
    void DrawShot(CqdShot& shot, int mark, bool blended);

private:
    // Projection and model-view of the viewing camera, principal point in the middle.
    void SetUpCamera(CqdStitch& stitch);
    void DrawGrid();

    wxDECLARE_CLASS(Cmv3DView);

    CmvToolControllerLink m_controller;
    // What GetViewingCamera answers while no stitch is selected.
    CqdCameraParameters m_noStitchCamera;
    bool m_moving = false;
    bool m_invertedBlending = false;
};
