/*
 * Sends mesh faces to OpenGL in immediate mode. DrawFace collects the corners of one face, lets
 * BeginFace set what holds for all of them, and opens a triangle batch around Triangulate, which
 * reports its results through AddTriangle and AddPolygon. Both emit through the virtual
 * EmitVertex, so a subclass changes what is stored per corner and what is sent, but not the
 * drawing sequence.
 */
#include "scene/gl/CglFaceDrawer.h"

#include <GL/gl.h>

#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdVertex.h"

namespace {

CqdTesselator::CornerRecord Corner(const CqdHalfEdge& halfEdge, bool textured) {
    CqdTesselator::CornerRecord corner;
    const CqdVertex* v = halfEdge.GetVertex();
    corner.position[0] = v->x;
    corner.position[1] = v->y;
    corner.position[2] = v->z;
    CqdVect3<double> uv;
    // A corner without texture coordinates keeps the values the record was made with.
    if (textured && halfEdge.GetUVCoords(uv)) {
        corner.texture[0] = uv.x;
        corner.texture[1] = uv.y;
        corner.texture[2] = uv.z;
        corner.texture[3] = 1.0;
    }
    return corner;
}

}  // namespace

void CglFaceDrawer::AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    EmitVertex(a);
    EmitVertex(b);
    EmitVertex(c);
}

bool CglFaceDrawer::AddPolygon(const std::int32_t* indices, std::int32_t count) {
    // Closes the triangle batch that DrawFace opened, since glBegin may not be nested. The polygon
    // is left open for DrawFace's own glEnd, so it has to be the last piece of a face: a triangle
    // sent later would add its vertices to the polygon.
    glEnd();
    glBegin(GL_POLYGON);
    for (std::int32_t i = 0; i < count; ++i) EmitVertex(indices[i]);
    return true;
}

void CglFaceDrawer::AddCorner(const CqdFace&, const CqdHalfEdge& halfEdge) {
    CqdTesselator::AddCorner(Corner(halfEdge, false));
}

void CglFaceDrawer::BeginFace(const CqdFace&) {}

void CglFaceDrawer::EmitVertex(std::int32_t index) { glVertex3dv(GetCorner(index).position); }

void CglFaceDrawer::DrawFace(const CqdFace& face) {
    Reset();
    Reserve(face.GetSideCount());
    const CqdHalfEdge* first = face.GetFirstHalfEdge();
    const CqdHalfEdge* h = first;
    // Ends on returning to the first half-edge, or at a null link if the loop is not closed.
    while (h) {
        AddCorner(face, *h);
        h = h->GetNext();
        if (h == first) break;
    }
    BeginFace(face);
    glBegin(GL_TRIANGLES);
    Triangulate();
    glEnd();
}

void CglFlatDrawer::AddCorner(const CqdFace&, const CqdHalfEdge& halfEdge) {
    CqdTesselator::AddCorner(Corner(halfEdge, true));
}

void CglFlatDrawer::BeginFace(const CqdFace& face) {
    const CqdVect3<double> n = face.ComputeNormal();
    glNormal3d(n.x, n.y, n.z);
}

void CglFlatDrawer::EmitVertex(std::int32_t index) {
    const CornerRecord& corner = GetCorner(index);
    // Only the first two of the four texture values are read.
    glTexCoord2dv(corner.texture);
    glVertex3dv(corner.position);
}

void CglSmoothDrawer::AddCorner(const CqdFace& face, const CqdHalfEdge& halfEdge) {
    CornerRecord corner = Corner(halfEdge, true);
    CqdVect3<double> normal{0.0, 0.0, 0.0};
    halfEdge.GetVertex()->GetSmoothNormalSum(&face, normal);
    corner.normal[0] = normal.x;
    corner.normal[1] = normal.y;
    corner.normal[2] = normal.z;
    CqdTesselator::AddCorner(corner);
}

void CglSmoothDrawer::EmitVertex(std::int32_t index) {
    const CornerRecord& corner = GetCorner(index);
    glNormal3dv(corner.normal);
    glTexCoord2dv(corner.texture);
    glVertex3dv(corner.position);
}
