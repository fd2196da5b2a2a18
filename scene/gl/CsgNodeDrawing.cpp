// Drawing and picking of scene nodes: the node slots of CsgTransformed act by the node's class,
// and a plain node's own part is its rotation-pivot marker.
#include <GL/gl.h>

#include <cmath>

#include "core/CqdRect.h"
#include "scene/CsgGroup.h"
#include "scene/CsgMesh.h"
#include "scene/gl/CsgCamera.h"
#include "scene/gl/CsgDrawContext.h"

// Draws a node with its subtree, and answers point and rectangle picks for the node alone. Draw
// multiplies the local matrix onto the current GL matrix and keeps it there while a group's
// children draw, so they inherit it. The node slots try mesh, then camera, and otherwise fall back
// to the pivot. The marker is drawn in local coordinates but picked through its world position
// projected to a pixel.
void CsgTransformed::Draw(CsgDrawContext& context, CsgMaterial* material) {
    glPushMatrix();
    glMultMatrixd(GetLocalMatrix().Data());
    DrawSelf(context, material);
    // Children go from last to first, inside the push: with three of them the order is 2, 1, 0.
    if (auto* group = dynamic_cast<CsgGroup*>(this))
        for (int i = group->GetChildCount() - 1; i >= 0; --i) group->GetChild(i)->Draw(context, material);
    glPopMatrix();
}

void CsgTransformed::DrawSelf(CsgDrawContext& context, CsgMaterial* material) {
    // The qualified name binds to CsgMesh's own version, so the call does not dispatch back
    // through the node's virtual slot.
    if (auto* mesh = dynamic_cast<CsgMesh*>(this)) return mesh->CsgMesh::DrawSelf(context, material);
    if (auto* camera = dynamic_cast<CsgCamera*>(this)) return camera->CsgCamera::DrawSelf(context, material);
    // A group leaves before the display mode is looked at, so it shows no marker, although its
    // pivot can still be picked.
    if (dynamic_cast<CsgGroup*>(this)) return;
    if (context.GetDisplayMode() == CsgDrawContext::kPivots) DrawPivot(context);
}

bool CsgTransformed::SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode,
                                  CqdCollection<std::int32_t>& hits) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(this)) return mesh->CsgMesh::SelectInRect(rectangle, context, mode, hits);
    if (auto* camera = dynamic_cast<CsgCamera*>(this))
        return camera->CsgCamera::SelectInRect(rectangle, context, mode, hits);
    return SelectPivotInRect(rectangle, context, mode);
}

bool CsgTransformed::PickAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode,
                            std::int32_t* hitIndex) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(this))
        return mesh->CsgMesh::PickAt(point, context, hitPoint, mode, hitIndex);
    if (auto* camera = dynamic_cast<CsgCamera*>(this))
        return camera->CsgCamera::PickAt(point, context, hitPoint, mode, hitIndex);
    // hitIndex is not passed on: a pivot hit leaves it as the caller set it.
    return PickPivotAt(point, context, hitPoint, mode);
}

void CsgTransformed::DrawPivot(CsgDrawContext&) {
    const Vect pivot = GetTransform().GetRotationPivot();
    // Without the depth test the marker shows through geometry in front of it, and the halo is not
    // rejected for lying at the core's depth.
    glDisable(GL_DEPTH_TEST);
    if (IsPivotSelected()) {
        const CqdColor c = CsgDrawContext::GetSelectionColor();
        const float size = CsgDrawContext::GetSelectedPointSize();
        glPointSize(size);
        glColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        glBegin(GL_POINTS);
        glVertex3d(pivot.x, pivot.y, pivot.z);
        glEnd();
        glColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0.5f);
        // The point size cannot change between glBegin and glEnd, so core and halo are separate
        // batches. A selected size of 8 gives a halo of 24.
        glPointSize(3.0f * size);
    } else {
        const float size = CsgDrawContext::GetPointSize();
        glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
        glPointSize(size);
        glBegin(GL_POINTS);
        glVertex3d(pivot.x, pivot.y, pivot.z);
        glEnd();
        glColor4f(0.4f, 0.4f, 1.0f, 0.5f);
        glPointSize(4.0f * size);
    }
    // The halo.
    glBegin(GL_POINTS);
    glVertex3d(pivot.x, pivot.y, pivot.z);
    glEnd();
    glEnable(GL_DEPTH_TEST);
}

namespace {

// The pixel the node's rotation pivot projects to.
CqdPoint PivotPixel(const CsgTransformed& node, const CsgDrawContext& context, CsgVect4& world) {
    const CsgTransformed::Vect pivot = node.GetTransform().GetRotationPivot();
    // With w = 1 the translation applies. The world position goes back to the caller, which uses
    // it as the hit point.
    world = node.TransformByWorld({pivot.x, pivot.y, pivot.z, 1.0});
    return context.ProjectToPixel(world);
}

}  // namespace

bool CsgTransformed::PickPivotAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode) {
    if (mode != kPickPivot) return false;
    CsgVect4 world;
    const CqdPoint pixel = PivotPixel(*this, context, world);
    const double dx = point.x - pixel.x;
    const double dy = point.y - pixel.y;
    // The comparison is strict: with a radius of 5, an offset of (3, 4) misses. A NaN distance
    // misses too.
    if (!(context.GetPickRadius() > std::sqrt(dx * dx + dy * dy))) return false;
    hitPoint = {world.x, world.y, world.z};
    return true;
}

bool CsgTransformed::SelectPivotInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode) {
    if (mode != kPickPivot) return false;
    CsgVect4 world;
    return rectangle.PtInRect(PivotPixel(*this, context, world));
}
