/*
 * Implements a camera that is also a scene node: its world matrix gives the view, its frustum the
 * projection, and it can carry an image plane and be drawn and picked itself. LoadMatrices sets
 * both matrices in OpenGL, and the pick methods then replace the projection alone, so they come
 * after it. ProjectPoint and UnprojectPoint do the same mapping in plain arithmetic. The image is
 * only named by SetImage; its texture is loaded when the plane is first drawn. The camera looks
 * along its own negative z axis.
 */
#include "scene/gl/CsgCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>

#include "core/CqdRect.h"
#include "image/CqdImage.h"
#include "image/CqdLoaderRegistry.h"
#include "scene/CsgMaterial.h"
#include "scene/gl/CsgDrawContext.h"
#include "toolkit/CoglPort.h"

CsgCamera::CsgCamera() {
    // A new camera has no parent, so its parent frame is the world and it starts at z = 10,
    // looking towards the origin.
    GetTransform().SetTranslation(WorldToParent({0.0, 0.0, 10.0}));
    SetName(CqdString("Camera"));
}

void CsgCamera::CopyFrom(const CsgCamera& camera) {
    CsgTransformed::CopyFrom(camera);
    m_textureKey = camera.m_textureKey;
    m_near = camera.m_near;
    m_far = camera.m_far;
    m_left = camera.m_left;
    m_right = camera.m_right;
    m_bottom = camera.m_bottom;
    m_top = camera.m_top;
    m_target = camera.m_target;
    m_hasImage = camera.m_hasImage;
    m_imageChanged = camera.m_imageChanged;
    m_imagePath = camera.m_imagePath;
    m_imageWidth = camera.m_imageWidth;
    m_imageHeight = camera.m_imageHeight;
    m_imageDistance = camera.m_imageDistance;
    m_x0 = camera.m_x0;
    m_x1 = camera.m_x1;
    m_y0 = camera.m_y0;
    m_y1 = camera.m_y1;
    m_aspect = camera.m_aspect;
    m_shownWithImage = camera.m_shownWithImage;
    // A frozen copy keeps the frozen plane where it is: the corners go along with the flag.
    m_cornersFrozen = camera.m_cornersFrozen;
    m_frozenCorners = camera.m_frozenCorners;
}

void CsgCamera::SetFrustum(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_top = top;
    m_near = nearPlane;
    m_far = farPlane;
}

void CsgCamera::GetFrustum(double& left, double& right, double& bottom, double& top, double& nearPlane,
                           double& farPlane) const {
    left = m_left;
    right = m_right;
    bottom = m_bottom;
    top = m_top;
    nearPlane = m_near;
    farPlane = m_far;
}

CsgMatrix44 CsgCamera::GetProjectionMatrix() const {
    // glFrustum's matrix, transposed into the row-vector layout.
    CsgMatrix44 p;
    // Opposite planes must differ, or these divisions have a zero divisor. With near 1 and far 3,
    // p(2, 2) is -2 and p(3, 2) is -3: a point at z = -1 gets depth -1 / 1 = -1, one at z = -3
    // gets 3 / 3 = 1.
    p(0, 0) = 2.0 * m_near / (m_right - m_left);
    p(1, 1) = 2.0 * m_near / (m_top - m_bottom);
    p(2, 0) = (m_right + m_left) / (m_right - m_left);
    p(2, 1) = (m_top + m_bottom) / (m_top - m_bottom);
    p(2, 2) = -(m_far + m_near) / (m_far - m_near);
    p(2, 3) = -1.0;
    p(3, 2) = -2.0 * m_far * m_near / (m_far - m_near);
    // Together with the -1 above this makes w equal to -z, the depth in front of the camera by
    // which x and y are divided.
    p(3, 3) = 0.0;
    return p;
}

void CsgCamera::LoadMatrices() const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The row-vector matrix has the same order in memory as the column-major one OpenGL expects,
    // so no transpose is needed.
    glMultMatrixd(GetProjectionMatrix().Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixd(GetInverseWorldMatrix().Data());
}

void CsgCamera::PickMatrixForRect(const CqdRect& rectangle) const {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    CqdRect r = rectangle;
    // A rectangle dragged backwards would have a negative width or height, and gluPickMatrix needs
    // positive sizes.
    r.NormalizeRect();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix is multiplied in before the projection, so it acts on projected points and
    // enlarges the rectangle to fill the viewport. The modelview matrix is not touched and must
    // already hold the view.
    gluPickMatrix((r.left + r.right) / 2, (r.top + r.bottom) / 2, r.Width(), r.Height(), viewport);
    glMultMatrixd(GetProjectionMatrix().Data());
    glMatrixMode(GL_MODELVIEW);
}

namespace {

CqdRect SquareAround(const CqdPoint& point, int size) {
    // The halves are whole numbers, so an odd size loses a pixel: size 5 at x = 100 runs from 98
    // to 102, a width of 4. A size below 2 gives no width at all.
    CqdRect r(point.x - size / 2, point.y - size / 2, point.x + size / 2, point.y + size / 2);
    r.NormalizeRect();
    return r;
}

}  // namespace

void CsgCamera::PickMatrixAtPoint(const CqdPoint& point, int size) const {
    PickMatrixForRect(SquareAround(point, size));
}

void CsgCamera::PickMatrixAtPointInViewport(const CqdPoint& point, const int viewport[4], int size) const {
    const CqdRect r = SquareAround(point, size);
    // gluPickMatrix takes a pointer to non-const values, hence the copy. The viewport is the
    // caller's, so OpenGL is not asked for the current one.
    GLint v[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix((r.left + r.right) / 2, (r.top + r.bottom) / 2, r.Width(), r.Height(), v);
    glMultMatrixd(GetProjectionMatrix().Data());
    glMatrixMode(GL_MODELVIEW);
}

CsgVect4 CsgCamera::ProjectPoint(const CsgVect4& point) const {
    // World to camera to clip space. A point behind the camera has a negative w and comes out
    // mirrored; as w is set to 1 at the end, the result does not show it.
    CsgVect4 d = GetProjectionMatrix().Transform(GetInverseWorldMatrix().Transform(point));
    // A point in the camera's plane keeps finite coordinates.
    const double w = std::fabs(d.w) <= 1e-10 ? 1.0 : d.w;
    d.x /= w;
    d.y /= w;
    d.z /= w;
    d.w = 1.0;
    return d;
}

CsgVect4 CsgCamera::UnprojectPoint(const CsgVect4& point) const {
    // Expects device coordinates, where z = -1 is the near plane and 1 the far plane. The division
    // by w can wait until after the world matrix, because both steps are linear in all four
    // coordinates.
    CsgVect4 p = GetWorldMatrix().Transform(CsgMatrix44::Inverse(GetProjectionMatrix()).Transform(point));
    if (p.w != 1.0) {
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
        p.w = 1.0;
    }
    return p;
}

void CsgCamera::SetTargetDistance(double d) {
    const Vect origin = LocalToWorld({0.0, 0.0, 0.0});
    const Vect axis = LocalToWorldDirection({0.0, 0.0, -1.0});
    // The target is a world position and stays behind when the camera moves, so GetTargetDistance,
    // which measures from the current origin, then gives another value.
    m_target = {origin.x + d * axis.x, origin.y + d * axis.y, origin.z + d * axis.z};
}

double CsgCamera::GetTargetDistance() const {
    const Vect origin = LocalToWorld({0.0, 0.0, 0.0});
    const Vect offset{m_target.x - origin.x, m_target.y - origin.y, m_target.z - origin.z};
    return std::sqrt(offset.Dot(offset));
}

void CsgCamera::SetImageRect(double x0, double x1, double y0, double y1) {
    m_x0 = x0;
    m_x1 = x1;
    m_y0 = y0;
    m_y1 = y1;
}

void CsgCamera::GetImageRect(double& x0, double& x1, double& y0, double& y1) const {
    x0 = m_x0;
    x1 = m_x1;
    y0 = m_y0;
    y1 = m_y1;
}

std::array<CsgTransformed::Vect, 4> CsgCamera::GetImageCorners() const {
    if (m_cornersFrozen) {
        std::array<Vect, 4> corners;
        // Frozen corners are kept in world coordinates; taking them back to local ones on each
        // call cancels the camera's later movements.
        for (int i = 0; i < 4; ++i) corners[i] = WorldToLocal(m_frozenCorners[i]);
        return corners;
    }
    const double z = -m_imageDistance;
    // The rectangle is mirrored through the axis. With x0 = y0 = -1 and x1 = y1 = 1 the corners
    // run (1, 1), (-1, 1), (-1, -1), (1, -1), the order in which DrawImagePlane hands out its
    // texture coordinates.
    return {Vect{-m_x0, -m_y0, z}, Vect{-m_x1, -m_y0, z}, Vect{-m_x1, -m_y1, z}, Vect{-m_x0, -m_y1, z}};
}

void CsgCamera::FreezeImageCorners() {
    // With the flag still set, GetImageCorners would return the old frozen plane; clearing it
    // makes a second freeze take the plane from the camera's present position.
    m_cornersFrozen = false;
    const std::array<Vect, 4> corners = GetImageCorners();
    for (int i = 0; i < 4; ++i) m_frozenCorners[i] = LocalToWorld(corners[i]);
    m_cornersFrozen = true;
}

bool CsgCamera::SetImage(const CqdString& path, double x0, double x1, double y0, double y1, std::int32_t textureKey,
                         CsgDrawContext& context) {
    m_imagePath = path;
    SetImageRect(x0, x1, y0, y1);
    // The old texture has to go before the key is overwritten, as nothing else here remembers that
    // key. The new file is not opened yet, so the answer true does not mean that it can be read.
    if (CoglPort* port = context.GetPort(); port && port->GetTexture(std::uint32_t(m_textureKey)))
        port->ReleaseTexture(std::uint32_t(m_textureKey));
    m_textureKey = textureKey;
    m_hasImage = true;
    m_imageChanged = true;
    return true;
}

bool CsgCamera::IsVisibleTo(const CsgDrawContext& context) const {
    if (context.GetCamera() == this) return false;
    // A camera with an image is hidden from other views unless m_shownWithImage is set.
    return !m_hasImage || m_shownWithImage;
}

void CsgCamera::DrawBody(CsgDrawContext& context) {
    glPushMatrix();
    glScaled(0.1, 0.25, 0.5);
    context.DrawUnitBox();
    glPopMatrix();
    glPushMatrix();
    // The smaller box sits on the negative z side and so shows which way the camera looks.
    glTranslated(0.0, 0.0, -0.6);
    glScaled(0.1, 0.1, 0.1);
    context.DrawUnitBox();
    glPopMatrix();
}

void CsgCamera::DrawImagePlane(CsgDrawContext& context) {
    CoglPort* port = context.GetPort();
    if (!m_hasImage || !port) return;
    const auto key = std::uint32_t(m_textureKey);
    // Loaded on demand, since textures need the port. A file that cannot be read puts nothing
    // under the key, so the next draw tries it again.
    if (!port->GetTexture(key)) {
        std::unique_ptr<CqdImage> image = CqdLoaderRegistry::Instance().Load(m_imagePath.ToUtf8());
        if (image && image->width > 0 && image->height > 0 && port->LoadTexture(key, *image)) {
            m_imageWidth = image->width;
            m_imageHeight = image->height;
        }
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_TEXTURE_2D);
    port->BindTexture(key, GL_REPEAT, GL_NEAREST);
    // These settings belong to the bound texture and so follow the bind. The nearest filter also
    // does without mipmaps, which OpenGL's default minifying filter requires.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glColor3d(0.3, 0.3, 0.3);
    // The corners are in the camera's own coordinates, so its world matrix must already be part of
    // the modelview matrix.
    const std::array<Vect, 4> c = GetImageCorners();
    glBegin(GL_QUADS);
    glTexCoord2d(1, 1);
    glVertex3d(c[0].x, c[0].y, c[0].z);
    glTexCoord2d(0, 1);
    glVertex3d(c[1].x, c[1].y, c[1].z);
    glTexCoord2d(0, 0);
    glVertex3d(c[2].x, c[2].y, c[2].z);
    glTexCoord2d(1, 0);
    glVertex3d(c[3].x, c[3].y, c[3].z);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glColor3d(1, 1, 1);
}

void CsgCamera::DrawSelf(CsgDrawContext& context, CsgMaterial* material) {
    if (!IsVisibleTo(context)) return;
    // The scene is drawn once per material, and a camera answers to one of two: unselected to the
    // camera material, in the colour already set, and selected to the selection material. With any
    // other material, or none, nothing is drawn.
    if (dynamic_cast<CsgCameraMaterial*>(material) && !IsSelected()) {
        DrawBody(context);
    } else if (dynamic_cast<CsgSelectionMaterial*>(material) && IsSelected()) {
        const CqdColor c = CsgDrawContext::GetSelectionColor();
        glColor3ub(c.r, c.g, c.b);
        DrawBody(context);
    }
}

bool CsgCamera::PickAt(const CqdPoint& point, CsgDrawContext& context, Vect&, int, std::int32_t*) {
    if (!IsVisibleTo(context)) return false;
    CsgCamera* viewer = context.GetCamera();
    // The order matters: LoadMatrices sets the view and a full projection, and the pick matrix
    // then replaces only the projection. That narrowed projection is still loaded on return, so
    // the matrices must be loaded again before drawing.
    viewer->LoadMatrices();
    viewer->PickMatrixAtPoint(point, context.GetPickRadius());
    // OpenGL requires the buffer to be set before selection mode is entered.
    glSelectBuffer(context.GetSelectBufferSize(), context.GetSelectBuffer());
    glPushMatrix();
    glMultMatrixd(GetWorldMatrix().Data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    DrawBody(context);
    glPopName();
    const GLint hits = glRenderMode(GL_RENDER);
    glPopMatrix();
    // The count is negative when the buffer overflowed, which is taken as no hit. Only the answer
    // is given; the hit point and index are left unwritten even on a hit.
    return hits > 0;
}

bool CsgCamera::SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int, CqdCollection<std::int32_t>&) {
    if (!IsVisibleTo(context)) return false;
    // Only the camera's origin is tested, so a body that reaches into the rectangle does not count
    // by itself.
    const CsgVect4 position = TransformByWorld({0.0, 0.0, 0.0, 1.0});
    return rectangle.PtInRect(context.ProjectToPixel(position));
}
