/*
 * Names the mesh node, passes its mesh to and from the project document, computes its box and
 * marks the faces turned to a camera. A marking pass sets kFrontMark on front faces and on their
 * edges and vertices, and ClearFrontMarks finds those again through the marked faces. The faces
 * must therefore keep their mark until the pass is cleared.
 */
#include "scene/CsgMesh.h"

#include <limits>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdVertex.h"

CsgMesh::CsgMesh() { SetName("Mesh"); }

bool CsgMesh::WriteToDocument(CqdmlMesh* element, std::int32_t defaultMaterialId) {
    return WriteMeshToDocument(m_mesh, element, defaultMaterialId);
}

bool CsgMesh::ReadFromDocument(const CqdmlMesh* element, std::int32_t materialIdOffset) {
    return ReadMeshFromDocument(m_mesh, element, materialIdOffset, &m_readReport);
}

CsgBoundingBox CsgMesh::GetBounds() const {
    const CsgBoundingBox children = CsgGroup::GetBounds();
    // A mesh without vertices adds nothing: no made-up extent enters the box.
    if (m_mesh.CountVertices() == 0) return children;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The inverted start values let the first vertex set both bounds; x values 2 and 5 end as low
    // 2 and high 5.
    CqdVect3<double> low{kInfinity, kInfinity, kInfinity};
    CqdVect3<double> high{-kInfinity, -kInfinity, -kInfinity};
    for (const CqdVertex* v : m_mesh.Vertices()) {
        const CqdVect3<double> p = v->GetPosition();
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] <= low[axis]) low[axis] = p[axis];
            if (p[axis] >= high[axis]) high[axis] = p[axis];
        }
    }
    CsgBoundingBox bounds = CsgBoundingBox::FromCorners(low, high);
    bounds.Merge(children);
    return bounds;
}

bool CsgMesh::BuildUnitBox(CqdTopoMesh& mesh) { return CqdTopoMeshCreator(mesh).MakeBox(1.0f, 1, 1, 1); }

bool CsgMesh::IsFrontFacing(const CqdFace& face, const CqdVect3<double>& cameraPosition) {
    const CqdVect3<double> c = face.GetCentroid();
    const CqdVect3<double> toFace{c.x - cameraPosition.x, c.y - cameraPosition.y, c.z - cameraPosition.z};
    // The negated test counts a zero dot product as front. With the camera at (0, 0, 5), a face
    // centred at the origin with normal (0, 0, 1) gives -5 and is front.
    return !(toFace.Dot(face.ComputeNormal()) > 0.0);
}

namespace {

// Gives the face, its edges and its vertices the mark.
void MarkFace(CqdFace& face, std::int32_t mark) {
    face.mark = mark;
    CqdCollection<CqdEdge*> edges;
    face.GetEdges(edges);
    // An edge shared with a face turned away gets the mark as well, so silhouette edges count as
    // front.
    for (CqdEdge* e : edges) e->mark = mark;
    CqdCollection<CqdVertex*> vertices;
    face.GetVertices(vertices);
    for (CqdVertex* v : vertices) v->mark = mark;
}

}  // namespace

void CsgMesh::MarkFrontFaces(const CqdVect3<double>& cameraPosition) {
    for (CqdFace* f : m_mesh.Faces())
        if (IsFrontFacing(*f, cameraPosition)) MarkFace(*f, kFrontMark);
}

void CsgMesh::ClearFrontMarks() {
    for (CqdFace* f : m_mesh.Faces())
        if (f->mark == kFrontMark) MarkFace(*f, m_mesh.GetStamp());
}
