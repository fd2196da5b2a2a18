/*
 * Rolls the viewing camera about the window's centre and draws the indicator over the scene. The
 * press records the window size, the centre and the camera; each drag step works from these, and
 * the release hides the indicator. DrawOverlay only reads the indicator fields, so handlers change
 * them first and then redraw the pane.
 */
#include "app/CmvToolRoll.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvCubicView.h"
#include "core/CqdPreferences.h"
#include "core/CqdToolEvent.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"
#include "toolkit/CqdApplication.h"

namespace {

CqdVect2<double> ToolRollPixel(const CqdPoint& p) { return CqdVect2<double>(p.x, p.y); }

}  // namespace

void CmvDrawableToolRoll::DrawOverlay() {
    if (!m_indicatorShown) return;
    const CqdColor color = CqdApplication::GetPreferences()->GetGridColor();
    glColor3ub(color.r, color.g, color.b);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2], h = viewport[3];
    // Both matrices are pushed here and popped at the end, so the scene's own projection and view
    // survive the overlay. The modelview mode is current again on return.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w + 1, 0, h + 1, 0, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Window points count y downwards while this projection counts it upwards, hence h - y: in a
    // view 600 high, y = 50 becomes 550.
    glTranslated(m_indicatorCentre.x, h - m_indicatorCentre.y, 0);
    // GLU returns null when it runs out of memory; then only the line is drawn. The silhouette
    // style with inner radius 0 leaves just the outer circle, drawn with 20 segments.
    if (GLUquadric* disk = gluNewQuadric()) {
        gluQuadricDrawStyle(disk, GLU_SILHOUETTE);
        gluDisk(disk, 0, kDeadZone, 20, 1);
        gluDeleteQuadric(disk);
    }
    // Drops the translation used for the circle, because the line's ends are already in window
    // coordinates.
    glLoadIdentity();
    glBegin(GL_LINES);
    glVertex2d(m_indicatorCentre.x, h - m_indicatorCentre.y);
    glVertex2d(m_indicatorEnd.x, h - m_indicatorEnd.y);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

CmvToolRoll::CmvToolRoll() { AddBinding(kAltRightDrag, CqdEventDescription("001", "1000")); }

// A 2D view has a cursor of its own although OnDrag rolls nothing there; any other kind of pane
// gets -1.
int CmvToolRoll::GetCursor(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (dynamic_cast<Cmv2DView*>(pane)) return kCursor2D;
    if (dynamic_cast<Cmv3DView*>(pane) || dynamic_cast<CmvCubicView*>(pane)) return kCursorGL;
    return -1;
}

void CmvToolRoll::OnButtonDown(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (!pane) return;
    CqdRect client;
    pane->GetClientRect(client);
    m_width = client.Width();
    m_height = client.Height();
    m_indicatorCentre = CqdPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    m_indicatorEnd = event.GetPoint();
    m_indicatorShown = true;
    if (CqdCameraParameters* camera = ViewingCameraOf(pane)) m_savedCamera = *camera;
    if (auto* view = dynamic_cast<Cmv3DView*>(pane)) view->SetMoving(true);
    pane->Redraw(nullptr);
}

void CmvToolRoll::OnDrag(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    const CqdPoint r = event.GetPoint() - m_indicatorCentre;
    // The distance is measured from the centre, not from the press, since close to the centre a
    // small move would mean a large angle. Inside the zone the view keeps its last roll.
    if (std::hypot(r.x, r.y) < kDeadZone) return;
    if (!dynamic_cast<Cmv3DView*>(pane) && !dynamic_cast<CmvCubicView*>(pane)) return;
    CmvkKernel* kernel = GetKernel();
    CqdCameraParameters* camera = ViewingCameraOf(pane);
    if (!camera || !kernel || !kernel->CmvkMerivaneKernel::GetSelectedStitch()) return;
    const CqdDisto1Camera c = m_savedCamera.ToDisto1Camera();
    const CqdPoint m(m_width / 2, m_height / 2);
    // The centre pixel is paired with its ray at the press and the pointer with the grabbed ray,
    // both through the saved camera. Halving drops the fraction: a width of 641 gives 320.
    const CqdVect3<double> a = CameraPixelToWorldRay(c, ToolRollPixel(m));
    const CqdVect3<double> b = CameraPixelToWorldRay(c, ToolRollPixel(event.GetPressPoint()));
    m_indicatorEnd = event.GetPoint();
    camera->rotation = CameraRotationFromPixelPairs(c, ToolRollPixel(m), ToolRollPixel(event.GetPoint()), a, b);
    // The cubic view needs only its own redraw; the 3D view also has the kernel's view data
    // brought up to date first.
    if (dynamic_cast<Cmv3DView*>(pane)) kernel->UpdateViewData();
    pane->Redraw(nullptr);
}

void CmvToolRoll::OnButtonUp(const CqdToolEvent& event) {
    m_indicatorShown = false;
    CqdPane* pane = event.GetPane();
    if (auto* view = dynamic_cast<Cmv3DView*>(pane)) view->SetMoving(false);
    if (pane) pane->Redraw(nullptr);
}
