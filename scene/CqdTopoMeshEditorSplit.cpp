// Splitting edges and faces: the smallest edits of the editor, on which subdivision, chamfers,
// slots and outlines are built.
#include <cmath>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

void CollectCornerUVs(CqdFace* f) {
    if (f) f->CollectCornerUVs();
}

// The position in ring of the last half-edge ending at v, and how many end there.
std::size_t LastEndingAt(const std::vector<CqdHalfEdge*>& ring, const CqdVertex* v, int& count) {
    std::size_t at = ring.size();
    count = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (ring[i]->GetVertex() != v) continue;
        at = i;
        ++count;
    }
    return at;
}

// The edges of ring's half-edges from the one after from up to and including to (cyclic).
// Points a cut may run through: a vertex at a position that is not a number, which the
// compound edits compute from faces without area or edges without length, would make the mesh
// unsavable.
bool AreFinite(const CqdCollection<CqdVect3<double>>& points) {
    for (const CqdVect3<double>& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

std::vector<CqdHalfEdge*> Stretch(const std::vector<CqdHalfEdge*>& ring, std::size_t from, std::size_t to) {
    std::vector<CqdHalfEdge*> part;
    for (std::size_t i = (from + 1) % ring.size();; i = (i + 1) % ring.size()) {
        part.push_back(ring[i]);
        if (i == to) break;
    }
    return part;
}

CqdCollection<CqdEdge*> EdgesOf(const std::vector<CqdHalfEdge*>& halfEdges) {
    CqdCollection<CqdEdge*> edges;
    edges.Reserve(static_cast<std::int32_t>(halfEdges.size()) + 1);
    for (CqdHalfEdge* h : halfEdges) edges.Append(h->GetEdge());
    return edges;
}

}  // namespace

int CqdTopoMeshEditor::SplitEdge(CqdEdge* edge, float t) {
    if (!m_mesh) return kNoMesh;
    SplitEdgeInto(edge, t, m_mesh->GetEdgeList(), m_mesh->GetVertexList());
    return kDone;
}

bool CqdTopoMeshEditor::SplitEdgeInto(CqdEdge* edge, float t, CqdCollection<CqdEdge*>& edges,
                                      CqdCollection<CqdVertex*>& vertices) {
    if (!m_mesh || !edge || !edge->GetSecondHalfEdge()) return false;
    CqdFace* f1 = nullptr;
    CqdFace* f2 = nullptr;
    edge->GetFaces(f1, f2);
    CqdEdge* made = edge->Split(t);
    if (!made) return false;
    CqdVertex* middle = CommonVertex(edge, made);
    made->sharp = edge->sharp;
    CollectCornerUVs(f1);
    CollectCornerUVs(f2);
    vertices.Append(middle);
    edges.Append(made);
    // The selection follows only inside the mesh: a split into lists of the caller's own leaves
    // the new edge out of the mesh's edge list.
    if (ListHolds(m_mesh->Edges(), made)) m_mesh->SetEdgeSelected(made, edge->selected);
    return true;
}

bool CqdTopoMeshEditor::SplitEdgeAtVertices(CqdEdge* edge, CqdCollection<CqdVertex*>& given,
                                            CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& vertices) {
    if (!m_mesh || !edge || !edge->GetSecondHalfEdge()) return false;
    CqdFace* f1 = nullptr;
    CqdFace* f2 = nullptr;
    edge->GetFaces(f1, f2);
    CqdEdge* current = edge;
    bool done = true;
    for (given.First(); given.IsValid(); given.Next()) {
        CqdVertex* v = given.Current();
        // A vertex that already has edges would be joined twice into the mesh.
        if (!v || v->GetFirstHalfEdge()) {
            done = false;
            break;
        }
        CqdEdge* made = current->SplitAt(v);
        if (!made) {
            done = false;
            break;
        }
        made->sharp = edge->sharp;
        vertices.Append(v);
        edges.Append(made);
        current = made;
    }
    CollectCornerUVs(f1);
    CollectCornerUVs(f2);
    return done;
}

int CqdTopoMeshEditor::ConnectVertices(CqdVertex* p, CqdVertex* q) {
    if (!m_mesh) return kNoMesh;
    if (p == q) return kSameVertex;
    if (FindEdge(p, q)) return kAlreadyJoined;
    CqdFace* common = FirstCommonFace(p, q);
    if (!common) return kNoCommonFace;
    SplitFace(common, p, q, m_mesh->GetFaceList(), m_mesh->GetEdgeList());
    return kDone;
}

bool CqdTopoMeshEditor::SplitFace(CqdFace* face, CqdVertex* p, CqdVertex* q, CqdCollection<CqdFace*>& faces,
                                  CqdCollection<CqdEdge*>& edges) {
    if (!m_mesh || !face || p == q) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    if (ring.size() < 4) return false;
    int pCount = 0;
    int qCount = 0;
    const std::size_t b = LastEndingAt(ring, p, pCount);
    const std::size_t a = LastEndingAt(ring, q, qCount);
    // A corner met twice, or neighbouring corners, would leave a piece of fewer than three sides
    // or a ring through one vertex twice.
    if (pCount != 1 || qCount != 1) return false;
    if ((b + 1) % ring.size() == a || (a + 1) % ring.size() == b) return false;
    // A cut through no points: the new edge between p and q.
    CqdCollection<CqdVertex*> none;
    return SplitFaceAlong(face, p, q, {}, faces, edges, none);
}

int CqdTopoMeshEditor::ConnectVerticesAlong(CqdVertex* p, CqdVertex* q, CqdCollection<CqdVect3<double>> points) {
    if (!m_mesh) return kNoMesh;
    if (p == q) return kSameVertex;
    if (!AreFinite(points)) return kOutOfRange;
    if (points.IsEmpty()) return ConnectVertices(p, q);
    CqdFace* common = FirstCommonFace(p, q);
    if (!common) return kNoCommonFace;
    SplitFaceAlong(common, p, q, points, m_mesh->GetFaceList(), m_mesh->GetEdgeList(), m_mesh->GetVertexList());
    return kDone;
}

bool CqdTopoMeshEditor::SplitFaceAlong(CqdFace* face, CqdVertex* p, CqdVertex* q,
                                       CqdCollection<CqdVect3<double>> points, CqdCollection<CqdFace*>& faces,
                                       CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& vertices) {
    if (!m_mesh || !face || p == q || !AreFinite(points)) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    if (ring.size() < 3) return false;
    const bool selected = face->selected;
    int pCount = 0;
    int qCount = 0;
    const std::size_t c = LastEndingAt(ring, p, pCount);
    const std::size_t b = LastEndingAt(ring, q, qCount);
    if (pCount != 1 || qCount != 1) return false;
    CqdHalfEdge* atP = ring[c];
    CqdHalfEdge* atQ = ring[b];
    const std::vector<CqdHalfEdge*> path1 = Stretch(ring, c, b);
    const std::vector<CqdHalfEdge*> path2 = Stretch(ring, b, c);
    // Both pieces need three sides: a cut without points between neighbours would double the
    // edge that already joins them.
    const std::size_t chainLength = static_cast<std::size_t>(points.Count()) + 1;
    if (path1.size() + chainLength < 3 || path2.size() + chainLength < 3) return false;
    for (CqdHalfEdge* h : path2) h->SetFace(nullptr);

    std::vector<CqdEdge*> chain;
    CqdVertex* g = p;
    for (points.First(); points.IsValid(); points.Next()) {
        const CqdVect3<double>& at = points.Current();
        auto* v = new CqdVertex(at.x, at.y, at.z);
        vertices.Append(v);
        auto* e = new CqdEdge(g, v);
        edges.Append(e);
        chain.push_back(e);
        g = v;
    }
    auto* closing = new CqdEdge(g, q);
    chain.push_back(closing);
    edges.Append(closing);
    TakeUV(HalfEdgeEndingAt(chain.front(), p), atP);
    TakeUV(HalfEdgeEndingAt(chain.back(), q), atQ);

    CqdCollection<CqdEdge*> loop1 = EdgesOf(path1);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) loop1.Append(*it);
    CqdCollection<CqdEdge*> loop2 = EdgesOf(path2);
    for (CqdEdge* e : chain) loop2.Append(e);
    face->Relink(loop1);
    auto* other = new CqdFace(loop2);
    CopyMaterialIds(face, other);
    faces.Append(other);

    if (ListHolds(m_mesh->Faces(), other)) m_mesh->SetFaceSelected(other, selected);
    m_mesh->SetFaceSelected(face, selected);
    other->CollectCornerUVs();
    face->CollectCornerUVs();
    return true;
}
