/*
 * Carries points between world space and window pixels through the context's camera, reads the hit
 * records that OpenGL's selection mode leaves in the buffer, and draws two wire shapes from
 * display lists. Projection goes through the camera to normalised device coordinates and is then
 * scaled by the viewport size; unprojection runs backwards at two depths to make a ray. Both need
 * a camera and a non-zero viewport size first. For picking, OpenGL fills the select buffer and the
 * caller passes the record count to the readers here.
 */
#include "scene/gl/CsgDrawContext.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>

#include "scene/gl/CsgCamera.h"

CsgDrawContext::Settings CsgDrawContext::s_settings;

CsgDrawContext::CsgDrawContext(CsgCamera* camera) : m_camera(camera) {}

CsgDrawContext::~CsgDrawContext() = default;

void CsgDrawContext::ProjectToWindow(const CsgVect4& point, double& x, double& y) const {
    const CsgVect4 d = m_camera->ProjectPoint(point);
    // The range -1 to 1 becomes 0 to the viewport size: with a width of 800, d.x = 0.5 gives 1.5 *
    // 800 * 0.5 = 600.
    x = (d.x + 1.0) * m_viewportWidth * 0.5;
    y = (d.y + 1.0) * m_viewportHeight * 0.5;
}

CqdPoint CsgDrawContext::ProjectToPixel(const CsgVect4& point) const {
    double x = 0, y = 0;
    ProjectToWindow(point, x, y);
    // Floor, not a cast, so that a position just outside the window at -0.5 becomes pixel -1 and
    // not 0.
    return CqdPoint(int(std::floor(x)), int(std::floor(y)));
}

void CsgDrawContext::UnprojectRay(double x, double y, CsgVect4& nearPoint, CqdVect3<double>& direction) const {
    const double nx = x * (2.0 / m_viewportWidth) - 1.0;
    const double ny = y * (2.0 / m_viewportHeight) - 1.0;
    nearPoint = m_camera->UnprojectPoint({nx, ny, -1.0, 1.0});
    const CsgVect4 farPoint = m_camera->UnprojectPoint({nx, ny, 1.0, 1.0});
    direction = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    direction.ScaleInPlace(1.0 / std::sqrt(direction.Dot(direction)));
}

void CsgDrawContext::UnprojectRay(const CqdPoint& point, CsgVect4& nearPoint, CqdVect3<double>& direction) const {
    UnprojectRay(double(point.x), double(point.y), nearPoint, direction);
}

// Moves the point's pixel n to the right, casts a ray through it and measures how far from the
// point that ray meets the plane.
double CsgDrawContext::PixelSizeAt(const CqdVect3<double>& point, int n) const {
    const CqdPoint pixel = ProjectToPixel({point.x, point.y, point.z, 1.0});
    CsgVect4 origin;
    CqdVect3<double> direction;
    UnprojectRay(CqdPoint(pixel.x + n, pixel.y), origin, direction);
    // The plane through the point facing the camera.
    const CqdVect3<double> axis = m_camera->LocalToWorldDirection({0.0, 0.0, -1.0});
    const double c = -axis.Dot(point);
    const double t = axis.Dot(direction);
    CqdVect3<double> hit{0.0, 0.0, 0.0};
    if (std::fabs(t) >= 1e-10) {
        const CqdVect3<double> o{origin.x, origin.y, origin.z};
        const double u = -(axis.Dot(o) + c) / t;
        hit = {o.x + u * direction.x, o.y + u * direction.y, o.z + u * direction.z};
    }
    const CqdVect3<double> offset{hit.x - point.x, hit.y - point.y, hit.z - point.z};
    return std::sqrt(offset.Dot(offset));
}

std::uint32_t* CsgDrawContext::GetSelectBuffer() {
    if (!m_selectBuffer) m_selectBuffer = std::make_unique<std::uint32_t[]>(kSelectBufferSize);
    return m_selectBuffer.get();
}

// A record is the name count, the smallest and largest depth, then the names, so one with two
// names takes 5 words. The walk stops at the first record that would run past the buffer, and a
// negative count visits nothing.
template <typename Visit>
void CsgDrawContext::ForEachHit(int count, Visit visit) {
    const std::uint32_t* buffer = GetSelectBuffer();
    std::size_t at = 0;
    for (int record = 0; record < count; ++record) {
        if (at + 3 > std::size_t(kSelectBufferSize)) return;
        const std::size_t names = buffer[at];
        if (at + 3 + names > std::size_t(kSelectBufferSize)) return;
        visit(buffer + at, names);
        at += 3 + names;
    }
}

bool CsgDrawContext::GetNearestHit(int count, std::int32_t& firstName, std::int32_t& lastName) {
    float nearest = FLT_MAX;
    ForEachHit(count, [&](const std::uint32_t* record, std::size_t names) {
        // Depths use the full unsigned 32-bit range, so this gives 0 to 2; only the order matters.
        const float depth = float(double(record[1]) * (1.0 / 2147483648.0));
        if (depth < nearest) {
            nearest = depth;
            // A hit made with an empty name stack gives -1. With no record at all the caller's
            // values stay as they were.
            firstName = names ? std::int32_t(record[3]) : -1;
            lastName = names ? std::int32_t(record[3 + names - 1]) : -1;
        }
    });
    return true;
}

bool CsgDrawContext::GetHits(int count, std::vector<std::pair<std::int32_t, std::int32_t>>& out) {
    if (count < 0) return false;
    out.clear();
    ForEachHit(count, [&](const std::uint32_t* record, std::size_t names) {
        out.emplace_back(names ? std::int32_t(record[3]) : -1, names ? std::int32_t(record[3 + names - 1]) : -1);
    });
    return true;
}

namespace {

// Calls the shape's list, compiling it first in the current context when it is not there. Lists
// are named by OpenGL, so they never take the name of another cache's list.
template <typename Shape>
void CallList(std::uint32_t& list, Shape shape) {
    // A name that is no list in the current context is replaced by a freshly compiled one.
    if (list == 0 || !glIsList(list)) {
        list = glGenLists(1);
        if (list == 0) return;
        glNewList(list, GL_COMPILE);
        shape();
        glEndList();
    }
    glCallList(list);
}

}  // namespace

void CsgDrawContext::DrawUnitBox() {
    CallList(m_boxList, [] {
        // The strip runs round the top, down one upright and round the bottom, 9 edges; the line
        // pairs below add the other 3 uprights.
        glBegin(GL_LINE_STRIP);
        glVertex3f(-1, 1, -1);
        glVertex3f(-1, 1, 1);
        glVertex3f(1, 1, 1);
        glVertex3f(1, 1, -1);
        glVertex3f(-1, 1, -1);
        glVertex3f(-1, -1, -1);
        glVertex3f(1, -1, -1);
        glVertex3f(1, -1, 1);
        glVertex3f(-1, -1, 1);
        glVertex3f(-1, -1, -1);
        glEnd();
        glBegin(GL_LINES);
        glVertex3f(-1, -1, 1);
        glVertex3f(-1, 1, 1);
        glVertex3f(1, 1, 1);
        glVertex3f(1, -1, 1);
        glVertex3f(1, 1, -1);
        glVertex3f(1, -1, -1);
        glEnd();
    });
}

void CsgDrawContext::DrawUnitCircle() {
    CallList(m_circleList, [] {
        constexpr double kDegree = 0.017453292519943295;
        glBegin(GL_LINE_STRIP);
        for (int a = 0; a <= 360; a += 6) glVertex3d(std::cos(a * kDegree), std::sin(a * kDegree), 0.0);
        glEnd();
    });
}
