/*
 * Shows a rendered cube from its centre, one texture per face, with OpenGL. OnNotify receives the
 * faces as they are rendered and uploads each one at once if the window has a usable context;
 * otherwise it keeps a copy in m_waitingFaces. Draw first turns those copies into textures, then
 * sets up the camera and draws the six quads. An aborted rendering empties both the textures and
 * the waiting copies.
 */
#include "app/CmvCubicView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "image/CqdImage.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"

namespace {

// How each face of the unit cube is turned from the front one: cube-face code, angle, axis.
struct Face {
    // Also the key under which the face's texture is uploaded and looked up.
    std::int32_t code;
    float angle;
    float x, y;
};
// The quad is drawn at z = 0.5 and then turned. Face 3, for example, turns 90 degrees about y,
// which carries the centre (0, 0, 0.5) to (0.5, 0, 0).
constexpr Face kFaces[] = {
    {2, 0, 0, 1}, {3, 90, 0, 1}, {4, 180, 0, 1}, {5, 270, 0, 1}, {6, 90, 1, 0}, {7, 270, 1, 0},
};

}  // namespace

// Subscribes to the whole notifier type; OnNotify picks out the cube sides by sub id.
CmvCubicView::CmvCubicView() { SubscribeType(CmosImageRenderedNotifier::kTypeId); }

CmvCubicView::~CmvCubicView() { UnsubscribeAll(); }

CqdToolController* CmvCubicView::GetToolController() { return m_controller.Get(); }

CmvkKernel* CmvCubicView::GetKernel() const { return m_controller.Get() ? m_controller.Get()->GetKernel() : nullptr; }

int CmvCubicView::Pick(const CqdPoint&, std::vector<int>&) { return 1; }

void CmvCubicView::Clear() { Cmv3DView::ClearBackground(GetKernel()); }

void CmvCubicView::DropAllTextures() {
    // Without this, the next paint would upload faces of the rendering that was just dropped.
    m_waitingFaces.clear();
    CmvGLView::DropAllTextures();
}

void CmvCubicView::UploadWaitingFaces() {
    for (const auto& [face, image] : m_waitingFaces) UploadTexture(face, *image, 0.0, nullptr);
    // Emptying the map frees the copies and keeps a later paint from uploading them again.
    m_waitingFaces.clear();
}

void CmvCubicView::Draw() {
    // Comes before the early return below, so waiting faces are uploaded even when nothing can be
    // drawn yet.
    UploadWaitingFaces();
    glViewport(0, 0, GetViewportWidth(), GetViewportHeight());
    CmvkKernel* kernel = GetKernel();
    // The height is a divisor in the aspect ratio further down, so it must be at least 1.
    if (!kernel || !kernel->CmvkMerivaneKernel::GetSelectedStitch() || GetViewportHeight() < 1) return;
    m_viewingCamera.principalPointX = GetViewportWidth() / 2;
    m_viewingCamera.principalPointY = GetViewportHeight() / 2;
    // The limit is written back to the camera, so the tools go on from the limited value.
    if (GetFieldOfView(m_viewingCamera.focal) > kMaxFieldOfView)
        m_viewingCamera.focal = GetFocalForFieldOfView(kMaxFieldOfView);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The cast keeps the ratio from being cut to a whole number: 800 by 600 gives 1.33, not 1. The
    // cube's faces are 0.5 and its corners about 0.87 from the centre, well between the planes at
    // 0.1 and 100.
    gluPerspective(GetFieldOfView(m_viewingCamera.focal), double(GetViewportWidth()) / GetViewportHeight(), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    double modelView[16];
    GetModelViewMatrix(modelView);
    glLoadMatrixd(modelView);

    glEnable(GL_DEPTH_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // The texture's colours replace the current drawing colour instead of being multiplied by it.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const Face& face : kFaces) {
        // Saved and restored for each face, or the rotations would add up.
        glPushMatrix();
        glRotatef(face.angle, face.x, face.y, 0.0f);
        glBindTexture(GL_TEXTURE_2D, GetTextureName(face.code));
        glBegin(GL_QUADS);
        // The t coordinate is 1 at the lower edge and 0 at the upper one, so the texture's first
        // row lies along the top of the quad.
        glTexCoord2d(0, 1);
        glVertex3d(-0.5, -0.5, 0.5);
        glTexCoord2d(1, 1);
        glVertex3d(0.5, -0.5, 0.5);
        glTexCoord2d(1, 0);
        glVertex3d(0.5, 0.5, 0.5);
        glTexCoord2d(0, 0);
        glVertex3d(-0.5, 0.5, 0.5);
        glEnd();
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
}

void CmvCubicView::OnNotify(CqdNotifier& notifier) {
    if (notifier.GetSubId() == CmosCubeSideRenderedNotifier::kSubId) {
        if (const auto* side = dynamic_cast<const CmosCubeSideRenderedNotifier*>(&notifier)) {
            if (side->GetAbort()) {
                DropAllTextures();
            } else if (const CqdImage* image = side->GetImage()) {
                // The notifier's image is good only for the publish: a face that must wait is
                // copied.
                if (EnsureAttached() && MakeCurrent())
                    UploadTexture(side->GetFace(), *image, 0.0, nullptr);
                else if (std::unique_ptr<CqdImage> copy = image->CloneImage())
                    m_waitingFaces[side->GetFace()] = std::move(copy);
            }
        }
    }
    // Reached for the other sub ids of the type as well, so they too cause a repaint.
    Redraw(nullptr);
}
