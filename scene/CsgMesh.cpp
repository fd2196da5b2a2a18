#include "scene/CsgMesh.h"

#include <limits>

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
