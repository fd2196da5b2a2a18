// Whole-mesh rebuilds: the mesh remade with every face turned over, and a copy of another mesh
// appended.
#include <utility>

#include "scene/CqdMeshCopy.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

int CqdTopoMeshEditor::ReverseOrientation() {
    if (!m_mesh) return kNoMesh;
    // The old entities move to a mesh of their own, which destroys them once the new ones stand.
    CqdTopoMesh old;
    old.GetVertexList() = std::move(m_mesh->GetVertexList());
    old.GetEdgeList() = std::move(m_mesh->GetEdgeList());
    old.GetFaceList() = std::move(m_mesh->GetFaceList());
    m_mesh->Reset();
    m_mesh->SetEntryHalfEdge(nullptr);
    AppendReversedMeshCopy(*m_mesh, old, [](const CqdVect3<double>& p) { return p; });
    return kDone;
}

int CqdTopoMeshEditor::AppendMesh(CqdTopoMesh* source) {
    if (!m_mesh || !source) return kNoMesh;
    AppendMeshCopy(*m_mesh, *source);
    return kDone;
}
