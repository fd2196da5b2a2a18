/*
 * Draws the shots of the one selected stitch with fixed-function OpenGL and finds which of them
 * lie under a point, both through that stitch's viewing camera. The kernel and the stitch are
 * looked up anew through the controller link on each call, and drawing and picking stop early when
 * either is absent. Draw sets up the camera, marks the shots, fills in missing textures and then
 * paints in passes, while Pick repeats the same projection, narrowed to a few pixels, in selection
 * mode. OnNotify does no GL drawing of its own: it discards stale textures and asks for a redraw,
 * and Draw loads what is missing.
 */
#include "app/Cmv3DView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <map>

#include "app/CmvToolController.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesNotifiers.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"
#include "kernels/CqdShotNotifier.h"
#include "project/CqdKernelNotifiers.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CtkApplication.h"

namespace {

constexpr std::int32_t kView3DShotElementType = 1;
// The pick region around the point, in pixels, and the first size of the selection buffer.
constexpr double kPickSize = 5.0;
// Pick keeps the name stack one deep, so a hit record takes four entries and 512 entries hold 128
// hits before the buffer has to grow.
constexpr std::size_t kPickBuffer = 512;

bool View3DIsOverlay(const CqdShot& shot) {
    return shot.GetMaskMode() == kMaskOverlay1 || shot.GetMaskMode() == kMaskOverlay2;
}

void SetColor(const CqdColor& color) { glColor3ub(color.r, color.g, color.b); }

// The world direction of an image pixel of the shot's camera, as a vertex on the unit sphere.
void Vertex(const CqdDisto1Camera& camera, double x, double y) {
    const CqdVect3<double> ray = CameraPixelToWorldRay(camera, CqdVect2<double>(x, y));
    glVertex3d(ray.x, ray.y, ray.z);
}

// The i-th of n + 1 cell boundaries from 0 to size, its ends moved inwards by the border.
double Boundary(int i, int n, double size, double border) {
    // With n = 5, size 1000 and border 10 the boundaries are 10, 200, 400, 600, 800 and 990: only
    // the outer cells shrink. With n = 1 just the two ends remain.
    if (i == 0) return border;
    if (i == n) return size - border;
    return i * size / n;
}

}  // namespace

// Some of these, such as kShotCameraChanged, have no branch of their own in OnNotify and lead only
// to its closing redraw.
Cmv3DView::Cmv3DView() {
    Subscribe(CqdShotNotifier::kTypeId, kShotAdded);
    Subscribe(CqdShotNotifier::kTypeId, kShotReleased);
    Subscribe(CqdShotNotifier::kTypeId, kShotSequenceChanged);
    Subscribe(CqdShotNotifier::kTypeId, kShotOverlayChanged);
    Subscribe(CqdShotNotifier::kTypeId, kShotCameraChanged);
    SubscribeType(CmosStitchNotifier::kTypeId);
    SubscribeType(CmosShotEqualizedNotifier::kTypeId);
    SubscribeType(CmosClosePanoramaNotifier::kTypeId);
    SubscribeType(CqdSelectionChangeNotifier::kTypeId);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseEmptied);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseLoaded);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseShotLoaded);
    Subscribe(kPreferencesTypeId, kPreferences3DTextureChanged);
    Subscribe(kPreferencesTypeId, kPreferences3DChanged);
}

Cmv3DView::~Cmv3DView() {
    // Notifications stop first, then the controller is made to forget this view, so that it keeps
    // no pointer to a destroyed one.
    UnsubscribeAll();
    SetToolController(nullptr);
}

void Cmv3DView::SetToolController(CmvToolController* controller) {
    CmvToolController* previous = m_controller.Get();
    // The old controller is cleared only if it still points here; another view may have registered
    // with it since.
    if (previous && previous->Get3DView() == this) previous->Set3DView(nullptr);
    m_controller.Set(controller);
    if (controller) controller->Set3DView(this);
}

CqdToolController* Cmv3DView::GetToolController() { return m_controller.Get(); }

CmvkKernel* Cmv3DView::GetKernel() const { return m_controller.Get() ? m_controller.Get()->GetKernel() : nullptr; }

CqdStitch* Cmv3DView::GetSelectedStitch() const {
    CmvkKernel* kernel = GetKernel();
    return kernel ? kernel->CmvkMerivaneKernel::GetSelectedStitch() : nullptr;
}

// The reference leads into the selected stitch itself, so writes through it change that stitch. It
// should be fetched again after a selection change rather than kept.
CqdCameraParameters& Cmv3DView::GetViewingCamera() {
    CqdStitch* stitch = GetSelectedStitch();
    return stitch ? stitch->GetViewingCamera() : m_noStitchCamera;
}

void Cmv3DView::LoadShotTexture(std::int32_t shotId) {
    CmvkKernel* kernel = GetKernel();
    CqdShot* shot = kernel ? kernel->GetDatabase()->FindShot(shotId) : nullptr;
    if (!shot) return;
    // Locked in the cache for as long as the texture is being made.
    CqdImage* image = kernel->LockShotImage(shotId, 0);
    if (!image) return;
    // The coefficient and the equalisation function go into the texture at upload, so a change to
    // either shows only once the texture has been dropped and made again.
    UploadTexture(shotId, *image, shot->GetCoefficient(), shot->GetEqualizationFunction());
    kernel->ReleaseShotImage(image);
}

void Cmv3DView::LoadAllTextures() {
    CmvkKernel* kernel = GetKernel();
    if (!kernel) return;
    // This covers every shot in the database, whereas Draw loads only the missing textures of the
    // selected stitch.
    for (CqdMapIterator<CqdShot*> it = kernel->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
        LoadShotTexture(it.GetKey());
}

void Cmv3DView::SetViewport(int width, int height) {
    CmvGLView::SetViewport(width, height);
    if (CmvkKernel* kernel = GetKernel()) kernel->SetViewSize(width, height);
}

void Cmv3DView::Clear() { ClearBackground(GetKernel()); }

void Cmv3DView::ClearBackground(CmvkKernel* kernel) {
    const CqdPreferences& preferences = *CqdApplication::GetPreferences();
    const bool closing = kernel && kernel->CmosKernel::IsClosePanoramaMode();
    const CqdColor color = closing ? preferences.GetCloseColor() : preferences.Get3DBkColor();
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 0.0f);
    // No depth buffer is cleared because Draw switches the depth test off.
    glClear(GL_COLOR_BUFFER_BIT);
}

void Cmv3DView::SetUpCamera(CqdStitch& stitch) {
    CqdCameraParameters& camera = stitch.GetViewingCamera();
    // The middle is written into the stitch's own camera at each paint. The division is an integer
    // one: a width of 801 gives 400.
    camera.principalPointX = GetViewportWidth() / 2;
    camera.principalPointY = GetViewportHeight() / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The eye is at the centre of the sphere and every shot vertex lies at distance 1, well
    // between the near and far planes. The height must be at least 1 here, which Draw checks
    // before calling.
    gluPerspective(GetFieldOfView(camera.focal), double(GetViewportWidth()) / GetViewportHeight(), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    double modelView[16];
    GetModelViewMatrix(modelView);
    glLoadMatrixd(modelView);
}

void Cmv3DView::Draw() {
    glViewport(0, 0, GetViewportWidth(), GetViewportHeight());
    CqdStitch* stitch = GetSelectedStitch();
    CmvkKernel* kernel = GetKernel();
    // Before the first size there is no aspect to draw with.
    if (!stitch || !kernel || GetViewportHeight() < 1) return;
    SetUpCamera(*stitch);
    // Without depth testing, whatever is drawn later covers what came before, so the order of the
    // passes below decides what is visible.
    glDisable(GL_DEPTH_TEST);

    // Marks by shot id: the drawing order within a pass does not depend on where shots live.
    std::map<std::int32_t, std::pair<CqdShot*, int>> marked;
    // Null members are left out here, which lets the passes below use the shot pointers unchecked.
    for (const auto& [id, shot] : stitch->GetMembers()) {
        if (!shot) continue;
        int mark = kNotSelected;
        if (kernel->IsSelected(id)) mark = shot->GetStitchIndex() != 0 ? kSelectedStitched : kSelectedUnstitched;
        marked[id] = {shot, mark};
    }

    bool waiting = false;
    // Textures are made before the first pass. The wait cursor begins at the first missing one and
    // ends once after the loop, so a paint with nothing to load never shows it.
    for (const auto& [id, entry] : marked) {
        const std::uint32_t name = GetTextureName(id);
        if (name != 0 && glIsTexture(name)) continue;
        if (!waiting) CtkApplication::BeginWaitCursor();
        waiting = true;
        LoadShotTexture(id);
    }
    if (waiting) CtkApplication::EndWaitCursor();

    // The four conditions exclude one another and together cover every case, so each shot is drawn
    // exactly once. A selected overlay stays in its overlay pass and is only blended and outlined
    // there.
    for (const auto& [id, entry] : marked)
        if (entry.first->GetMaskMode() == kMaskOverlay2) DrawShot(*entry.first, entry.second, entry.second != 0);
    for (const auto& [id, entry] : marked)
        if (!View3DIsOverlay(*entry.first) && entry.second == kNotSelected) DrawShot(*entry.first, 0, false);
    for (const auto& [id, entry] : marked)
        if (!View3DIsOverlay(*entry.first) && entry.second != kNotSelected) DrawShot(*entry.first, entry.second, true);
    for (const auto& [id, entry] : marked)
        if (entry.first->GetMaskMode() == kMaskOverlay1) DrawShot(*entry.first, entry.second, entry.second != 0);

    if (CqdApplication::GetPreferences()->GetDisplayGrid()) DrawGrid();
}

void Cmv3DView::DrawShot(CqdShot& shot, int mark, bool blended) {
    const CqdPreferences& preferences = *CqdApplication::GetPreferences();
    // With one cell the patch has straight edges between its corners; with five, the inner
    // vertices also go through the camera and so can follow its distortion.
    const int n = preferences.GetDisplayDistortion() ? 5 : 1;
    const double width = shot.GetWidth(), height = shot.GetHeight();
    const double border = preferences.GetBorderSize();
    CqdDisto1Camera camera;
    // The size check also protects the divisions by width and height in the texture coordinates.
    if (width <= 0 || height <= 0 || !shot.GetCamera().GetDisto1Camera(camera, -1)) return;

    // Raising mark 0 to 1 gets an unselected shot past the outline test below, so during such a
    // move it is outlined in the same colour as a selected, unstitched one.
    if (m_moving && preferences.GetMoveAsFrame()) {
        // While the view moves every shot shows as its outline.
        if (mark == 0) mark = 1;
    } else {
        // Overlays are blended even when they are not selected.
        if (blended || View3DIsOverlay(shot)) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            const double blending = preferences.GetBlending();
            // A blending of 0.7 gives the shot an alpha of 0.7, or 0.3 while inverted.
            glColor4d(1.0, 1.0, 1.0, m_invertedBlending ? 1.0 - blending : blending);
        } else {
            glDisable(GL_BLEND);
            glColor4d(1.0, 1.0, 1.0, 1.0);
        }
        glEnable(GL_TEXTURE_2D);
        // Modulation multiplies the texture by the current colour: white keeps the image's
        // colours, and the alpha set above becomes its translucency.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const std::int32_t id = shot.GetElementId();
        // A missing texture has to be made before glBegin, since texture calls are not allowed
        // between glBegin and glEnd.
        if (GetTextureName(id) == 0 || !glIsTexture(GetTextureName(id))) {
            CtkApplication::BeginWaitCursor();
            LoadShotTexture(id);
            CtkApplication::EndWaitCursor();
        }
        glBindTexture(GL_TEXTURE_2D, GetTextureName(id));
        glBegin(GL_QUADS);
        for (int i = 0; i < n; ++i) {
            const double x0 = Boundary(i, n, width, border), x1 = Boundary(i + 1, n, width, border);
            for (int j = 0; j < n; ++j) {
                const double y0 = Boundary(j, n, height, border), y1 = Boundary(j + 1, n, height, border);
                // The corners run around the cell; a row-by-row order would make the quad cross
                // itself.
                const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (const auto& corner : corners) {
                    // Rows are stored bottom-up: the top of the image is at t = 1.
                    glTexCoord2d(corner[0] / width, 1.0 - corner[1] / height);
                    // The vertex takes the texture coordinate current at this call, so that one is
                    // set first. Both come from the same pixel, so the border trims the image
                    // instead of shrinking it: at width 1000 and border 10 the left edge starts at
                    // 0.01.
                    Vertex(camera, corner[0], corner[1]);
                }
            }
        }
        glEnd();
        // With texturing still on, the outline would take its colour from the image too.
        glDisable(GL_TEXTURE_2D);
        if (blended) glDisable(GL_BLEND);
    }

    if (mark < 1) return;
    SetColor(mark == kSelectedUnstitched ? preferences.GetSelectedColor() : preferences.GetStitchedShotColor());
    glBegin(GL_LINE_LOOP);
    // The four loops go along the top, right, bottom and left edges through the same boundaries as
    // the mesh, so the outline lies on the patch's rim. Corners are sent twice, which does not
    // show.
    for (int i = 0; i <= n; ++i) Vertex(camera, Boundary(i, n, width, border), border);
    for (int j = 0; j <= n; ++j) Vertex(camera, width - border, Boundary(j, n, height, border));
    for (int i = n; i >= 0; --i) Vertex(camera, Boundary(i, n, width, border), height - border);
    for (int j = n; j >= 0; --j) Vertex(camera, border, Boundary(j, n, height, border));
    glEnd();
}

void Cmv3DView::DrawGrid() {
    SetColor(CqdApplication::GetPreferences()->GetGridColor());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double w = viewport[2], h = viewport[3];
    glMatrixMode(GL_PROJECTION);
    // Both matrices are saved and restored around the grid, so the viewing camera's set-up
    // survives it.
    glPushMatrix();
    glLoadIdentity();
    // w + 1 units over w pixels keep the far lines inside the window; the half unit before the
    // first keeps the near ones off the window's edge, which lies between pixels and would draw
    // nothing.
    glOrtho(-0.5, w + 0.5, -0.5, h + 0.5, 0, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // A hand-edited step below 1 would never end; the lines are counted rather than summed, so
    // the last one lies exactly on the far edge.
    const int steps = std::max(1, CqdApplication::GetPreferences()->GetGridStep());
    glBegin(GL_LINES);
    for (int k = 0; k <= steps; ++k) {
        // The preference counts cells, not pixels: 4 over a height of 600 gives five lines at 0,
        // 150, 300, 450 and 600.
        const double y = k * h / steps;
        glVertex2d(0, y);
        glVertex2d(w, y);
    }
    for (int k = 0; k <= steps; ++k) {
        const double x = k * w / steps;
        glVertex2d(x, 0);
        glVertex2d(x, h);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

int Cmv3DView::Pick(const CqdPoint& point, std::vector<int>& ids) {
    CqdStitch* stitch = GetSelectedStitch();
    CmvkKernel* kernel = GetKernel();
    // Picking runs outside painting, so the GL context has to be made current here before any GL
    // call.
    if (!stitch || !kernel || GetViewportHeight() < 1 || !EnsureAttached() || !MakeCurrent()) return 0;

    std::vector<GLuint> buffer(kPickBuffer);
    GLint hits = -1;
    // A buffer too small for every hit record reports an overflow: it is enlarged and the pick
    // made again.
    while (hits < 0) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // GL needs the buffer before it enters selection mode, and after an enlargement it must be
        // told the new address and size.
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Client y grows downwards and GL's upwards: y = 100 in a height of 600 becomes 500. The
        // pick matrix must be multiplied in before the perspective to cut the view down to the
        // region around the point.
        gluPickMatrix(point.x, GetViewportHeight() - point.y, kPickSize, kPickSize, viewport);
        const CqdCameraParameters& camera = stitch->GetViewingCamera();
        // Field of view, aspect and planes must stay equal to those in SetUpCamera, or the pick
        // would miss what is on screen.
        gluPerspective(GetFieldOfView(camera.focal), double(GetViewportWidth()) / GetViewportHeight(), 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        double modelView[16];
        GetModelViewMatrix(modelView);
        glLoadMatrixd(modelView);
        glInitNames();
        // glLoadName replaces the top of the name stack and is an error on an empty one, hence
        // this placeholder.
        glPushName(0);
        for (const auto& [id, shot] : stitch->GetMembers()) {
            CqdDisto1Camera shotCamera;
            if (!shot || !shot->GetCamera().GetDisto1Camera(shotCamera, -1)) continue;
            const double w = shot->GetWidth(), h = shot->GetHeight();
            glLoadName(static_cast<GLuint>(id));
            // The pick shape is the whole image's four corners, without border or distortion mesh.
            // Shots go in member order here, not in Draw's pass order.
            glBegin(GL_POLYGON);
            Vertex(shotCamera, 0, 0);
            Vertex(shotCamera, w, 0);
            Vertex(shotCamera, w, h);
            Vertex(shotCamera, 0, h);
            glEnd();
        }
        hits = glRenderMode(GL_RENDER);
        if (hits < 0) {
            // Doubling from 512 reaches 2^24 entries after 15 steps; that size may still double
            // once, and an overflow at 2^25 gives the pick up. GL is already back in render mode
            // at this point.
            if (buffer.size() > (std::size_t(1) << 24)) return 0;
            buffer.resize(buffer.size() * 2);
        }
    }
    if (hits == 0) return 0;

    // The list is emptied only once there is a hit; on the earlier returns of 0 it keeps what the
    // caller passed in.
    ids.clear();
    std::size_t at = 0;
    for (GLint hit = 0; hit < hits && at < buffer.size(); ++hit) {
        const GLuint names = buffer[at];
        // Count, nearest and farthest depth, then the names; the innermost is the shot's.
        if (names > 0 && at + 2 + names < buffer.size()) ids.push_back(static_cast<int>(buffer[at + 2 + names]));
        // With one name the id is at offset 3 and the next record starts 4 entries on.
        at += 3 + names;
    }
    if (ids.empty()) return 0;
    CqdDequeIterator<std::int32_t> selected = kernel->GetDatabase()->GetSelection(kView3DShotElementType);
    const int first = selected.IsDone() ? -1 : selected.GetValue();
    const auto found = std::find(ids.begin(), ids.end(), first);
    // For hits 4, 7, 9: with none of them first in the selection the answer is 9, with 4 it is 7,
    // and with 9 it wraps to 4. A single hit that is already selected answers itself.
    if (found == ids.end()) return ids.back();
    return std::next(found) == ids.end() ? ids.front() : *std::next(found);
}

void Cmv3DView::OnNotify(CqdNotifier& notifier) {
    const int type = notifier.GetTypeId(), sub = notifier.GetSubId();
    if (type == CqdShotNotifier::kTypeId &&
        (sub == kShotReleased || sub == kShotSequenceChanged || sub == kShotOverlayChanged)) {
        if (const auto* shots = dynamic_cast<const CqdShotNotifier*>(&notifier))
            for (std::int32_t id : shots->GetShotIds()) DropTexture(id);
    } else if (type == CqdDatabaseNotifier::kTypeId && sub == kDatabaseEmptied) {
        DropAllTextures();
    } else if (type == kPreferencesTypeId && sub == kPreferences3DTextureChanged) {
        // The preference is applied ahead of the redraw, which makes the textures anew from the
        // shots' coefficients and equalisation functions.
        if (CmvkKernel* kernel = GetKernel()) kernel->ApplyEqualizationPreference();
        DropAllTextures();
    } else if (type == CmosShotEqualizedNotifier::kTypeId) {
        if (const auto* equalized = dynamic_cast<const CmosShotEqualizedNotifier*>(&notifier))
            DropTexture(equalized->GetShotId());
    }
    // Every notifier ends here, matched above or not. A camera change needs no more than this,
    // because vertex positions are computed from the shot's camera at each paint.
    Redraw(nullptr);
}
