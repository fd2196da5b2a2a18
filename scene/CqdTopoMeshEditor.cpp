#include "scene/CqdTopoMeshEditor.h"

#include <memory>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"

using namespace mesh_edit;

CqdVertex* CqdTopoMeshEditor::MakeVertex(double x, double y, double z) {
    if (!m_mesh) return nullptr;
    auto v = std::make_unique<CqdVertex>(x, y, z);
    m_mesh->AddVertex(v.get());
    return v.release();
}

CqdFace* CqdTopoMeshEditor::MakeFaceFromEdges(CqdCollection<CqdEdge*>& loop) {
    if (!m_mesh || loop.Count() < 3 || FaceOfEdgeChain(loop)) return nullptr;
    for (CqdEdge* e : loop)
        if (!e) return nullptr;
    auto* face = new CqdFace(loop);
    // Edges that do not close a ring, or a side another face holds, make no face: a face without
    // ring in the list would break every walk of the mesh.
    if (!face->GetFirstHalfEdge()) {
        delete face;
        return nullptr;
    }
    m_mesh->AddFace(face);
    return face;
}

namespace {

template <typename T>
CqdCollection<T*>& ResetMarks(CqdTopoMesh* mesh, CqdCollection<T*>& list) {
    if (!mesh) return list;
    for (list.First(); list.IsValid(); list.Next())
        if (list.Current()) list.Current()->mark = mesh->GetStamp();
    return list;
}

}  // namespace

CqdCollection<CqdVertex*>& CqdTopoMeshEditor::ResetVertexMarks(CqdCollection<CqdVertex*>& vertices) {
    return ResetMarks(m_mesh, vertices);
}

CqdCollection<CqdEdge*>& CqdTopoMeshEditor::ResetEdgeMarks(CqdCollection<CqdEdge*>& edges) {
    return ResetMarks(m_mesh, edges);
}

CqdCollection<CqdFace*>& CqdTopoMeshEditor::ResetFaceMarks(CqdCollection<CqdFace*>& faces) {
    return ResetMarks(m_mesh, faces);
}

void CqdTopoMeshEditor::ResetNeighbourhood(const CqdCollection<CqdFace*>& faces) {
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdFace* f : faces) {
        if (!f) continue;
        f->mark = stamp;
        for (CqdHalfEdge* h : Ring(f)) {
            h->GetVertex()->mark = stamp;
            h->GetEdge()->mark = stamp;
            if (CqdFace* across = FaceOf(h->GetTwin())) across->mark = stamp;
        }
    }
}

bool CqdTopoMeshEditor::IsConnectedFaceSet(CqdCollection<CqdFace*>& faces) {
    if (!m_mesh || faces.IsEmpty()) return false;
    for (CqdFace* f : faces)
        if (!f) return false;
    // A mark an earlier operation left at stamp + 1 next to the set would pass for membership.
    ResetNeighbourhood(faces);
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdFace* f : faces) f->mark = stamp + 1;
    CqdFace* first = faces.GetAt(0);
    first->mark = stamp;
    FloodMarkFaces(first);
    bool connected = true;
    for (CqdFace* f : faces)
        if (f->mark == stamp + 1) connected = false;
    for (CqdFace* f : faces) f->mark = stamp;
    faces.SetCursor(faces.Count());
    return connected;
}

void CqdTopoMeshEditor::FloodMarkFaces(CqdFace* f) {
    if (!m_mesh || !f) return;
    const std::int32_t stamp = m_mesh->GetStamp();
    // Depth first with a stack of its own, in the order a recursion would visit: a region is as
    // deep as it is large.
    struct Frame {
        CqdCollection<CqdFace*> neighbours;
        std::int32_t next = 0;
    };
    std::vector<Frame> stack(1);
    f->GetNeighbourFaces(stack.back().neighbours);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.neighbours.Count()) {
            stack.pop_back();
            continue;
        }
        CqdFace* n = top.neighbours.GetAt(top.next++);
        if (n->mark != stamp + 1) continue;
        n->mark = stamp;
        Frame frame;
        n->GetNeighbourFaces(frame.neighbours);
        stack.push_back(std::move(frame));
    }
}
