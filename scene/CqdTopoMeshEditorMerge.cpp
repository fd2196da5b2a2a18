// Merging: two faces that share a run of edges become one face, two edges that meet at a vertex
// of valence two become one edge, and the set forms merge pair by pair until one remains.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"

using namespace mesh_edit;

namespace {

// A texture coordinate kept alive while the half-edges that hold it are destroyed.
class HeldUV {
public:
    explicit HeldUV(CqdUV* uv) : m_uv(uv) { CqdUV::Hold(m_uv); }
    ~HeldUV() { CqdUV::Drop(m_uv); }
    HeldUV(const HeldUV&) = delete;
    HeldUV& operator=(const HeldUV&) = delete;
    CqdUV* Get() const { return m_uv; }

private:
    CqdUV* m_uv;
};

template <typename T>
void Erase(std::vector<T*>& list, const T* item) {
    const auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end()) list.erase(at);
}

// Moves the last face of the list to index.
void MoveLastFaceTo(CqdCollection<CqdFace*>& list, std::int32_t index) {
    if (list.IsEmpty() || index < 0 || index >= list.Count()) return;
    CqdFace* last = list.GetAt(list.Count() - 1);
    list.RemoveAt(list.Count() - 1);
    list.InsertAt(index, last);
}

// Whether a connected region of faces whose rim passes no vertex twice is a disc, the only shape
// one face can take: V - E + F of its own vertices, edges and faces is 1. A ring of faces round a
// hole is not, nor are faces that close round a vertex the rim passes too; merged, either would
// become a face that covers what it did not, and V - E + F of the mesh would change.
bool IsDisc(const std::vector<CqdFace*>& region) {
    std::unordered_set<const CqdVertex*> vertices;
    std::unordered_set<const CqdEdge*> edges;
    for (const CqdFace* f : region)
        for (const CqdHalfEdge* h : Ring(f)) {
            vertices.insert(h->GetVertex());
            edges.insert(h->GetEdge());
        }
    return std::ssize(vertices) - std::ssize(edges) + std::ssize(region) == 1;
}

}  // namespace

int CqdTopoMeshEditor::MergeFaces(CqdFace* f1, CqdFace* f2) {
    CqdFace* merged = nullptr;
    return MergeFacePair(f1, f2, merged);
}

int CqdTopoMeshEditor::MergeFacePair(CqdFace* f1, CqdFace* f2, CqdFace*& merged) {
    merged = nullptr;
    if (!m_mesh) return kNoMesh;
    if (!f1 || !f2 || f1 == f2) return kBadArrangement;
    if (!FacesShareEdge(f1, f2)) return kNotConnected;
    if (!FacesShareMaterial(f1, f2)) return kMaterials;
    const std::vector<CqdHalfEdge*> ring = Ring(f1);
    const std::size_t n = ring.size();
    const auto acrossIsF2 = [f2](const CqdHalfEdge* h) { return FaceOf(h->GetTwin()) == f2; };
    std::size_t s = 0;
    while (s < n && acrossIsF2(ring[s])) ++s;
    // Every side of f1 borders f2: no outline would be left.
    if (s == n) return kBadArrangement;
    std::vector<CqdHalfEdge*> run;
    std::size_t firstAt = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (s + i) % n;
        if (!acrossIsF2(ring[at])) continue;
        if (run.empty()) firstAt = at;
        run.push_back(ring[at]);
    }
    for (std::size_t i = 1; i < run.size(); ++i) {
        if (ring[(firstAt + i) % n] != run[i]) return kBadArrangement;
        // The run seen from f2 must be one stretch of its ring too.
        if (run[i]->GetTwin()->GetNext() != run[i - 1]->GetTwin()) return kBadArrangement;
    }
    CqdHalfEdge* r1 = run.front();
    CqdHalfEdge* rm = run.back();

    CqdCollection<CqdEdge*> loop;
    for (CqdHalfEdge* h = rm->GetNext(); h != r1; h = h->GetNext()) loop.Append(h->GetEdge());
    for (CqdHalfEdge* h = r1->GetTwin()->GetNext(); h != rm->GetTwin(); h = h->GetNext()) loop.Append(h->GetEdge());
    if (loop.Count() < 3) return kBadArrangement;

    const CqdCollection<std::int32_t> materials = f1->GetMaterialIds();
    const bool selected = f1->selected && f2->selected;
    m_mesh->DetachFace(f1);
    m_mesh->DetachFace(f2);
    rm->GetVertex()->RemoveIncoming(rm);
    r1->GetTwin()->GetVertex()->RemoveIncoming(r1->GetTwin());
    const std::int32_t inSet = m_mesh->GetStamp() + 1;
    for (CqdHalfEdge* h : run) {
        CqdEdge* e = h->GetEdge();
        e->mark = inSet;
        if (h != rm) h->GetVertex()->mark = inSet;
        m_mesh->RemoveEdge(e);
    }
    merged = AddFaceOverFreeSides(*m_mesh, loop);
    if (merged) {
        merged->CollectCornerUVs();
        m_mesh->SetFaceSelected(merged, selected);
        CopyMaterialIds(materials, merged);
    }
    return kDone;
}

int CqdTopoMeshEditor::MergeFaceSet(CqdCollection<CqdFace*>& faces) {
    if (!m_mesh) return kNoMesh;
    if (!IsConnectedFaceSet(faces)) return kNotConnected;
    const std::int32_t stamp = m_mesh->GetStamp();
    const std::int32_t inSet = stamp + 1;
    const auto refuse = [&](int code) {
        for (CqdFace* f : faces) f->mark = stamp;
        return code;
    };
    CqdFace* first = faces.GetAt(0);
    for (CqdFace* f : faces) {
        f->mark = inSet;
        if (!FacesShareMaterial(f, first)) return refuse(kMaterials);
    }
    std::vector<CqdFace*> working;
    std::vector<CqdVertex*> boundary;
    for (CqdFace* f : faces) {
        // A face named twice is one face of the set.
        if (std::find(working.begin(), working.end(), f) != working.end()) continue;
        bool hasNeighbour = false;
        for (CqdHalfEdge* h : Ring(f)) {
            CqdFace* across = FaceOf(h->GetTwin());
            if (across && across->mark == inSet)
                hasNeighbour = true;
            else
                boundary.push_back(h->GetVertex());
        }
        if (!hasNeighbour) return refuse(kNotConnected);
        working.push_back(f);
    }
    for (CqdVertex* v : boundary) v->mark = stamp;
    bool repeated = false;
    for (CqdVertex* v : boundary) {
        if (v->mark == inSet) repeated = true;
        v->mark = inSet;
    }
    for (CqdVertex* v : boundary) v->mark = stamp;
    if (repeated) return refuse(kVertexTwice);
    if (!IsDisc(working)) return refuse(kBadArrangement);

    while (working.size() > 1) {
        CqdFace* h = working.front();
        CqdFace* l = nullptr;
        CqdCollection<CqdFace*> neighbours;
        h->GetNeighbourFaces(neighbours);
        for (CqdFace* n : neighbours)
            if (n->mark == inSet && n != h && std::find(working.begin(), working.end(), n) != working.end()) l = n;
        Erase(working, h);
        Erase(working, l);
        CqdFace* merged = nullptr;
        const int result = l ? MergeFacePair(h, l, merged) : kNotConnected;
        // A refused pair leaves the set as it stands: going on would take some unrelated face for
        // the merged one.
        if (result != kDone || !merged) {
            for (CqdFace* f : working) f->mark = stamp;
            if (result != kDone) {
                h->mark = stamp;
                if (l) l->mark = stamp;
            }
            return result != kDone ? result : kBadArrangement;
        }
        merged->mark = inSet;
        working.push_back(merged);
    }
    working.front()->mark = stamp;
    return kDone;
}

int CqdTopoMeshEditor::MergeEdges(CqdEdge* e1, CqdEdge* e2) {
    CqdEdge* merged = nullptr;
    return MergeEdgePair(e1, e2, merged);
}

int CqdTopoMeshEditor::MergeEdgePair(CqdEdge* e1, CqdEdge* e2, CqdEdge*& merged) {
    merged = nullptr;
    if (!m_mesh) return kNoMesh;
    if (!e1 || !e2 || e1 == e2) return kBadArrangement;
    if (!EdgesShareVertex(e1, e2)) return kEdgesApart;
    CqdFace* a1 = nullptr;
    CqdFace* a2 = nullptr;
    CqdFace* b1 = nullptr;
    CqdFace* b2 = nullptr;
    e1->GetFaces(a1, a2);
    e2->GetFaces(b1, b2);
    if (!a1 && !a2) return kBadArrangement;
    if ((a1 == b1 && a2 != b2) || (a1 == b2 && a2 != b1) || (a2 == b1 && a1 != b2) || (a2 == b2 && a1 != b1))
        return kBadArrangement;
    const auto onE2 = [e2](const CqdHalfEdge* h) { return h && h->GetEdge() == e2; };
    CqdHalfEdge* start = a1 ? e1->GetFirstHalfEdge() : e1->GetSecondHalfEdge();
    CqdHalfEdge* s = nullptr;
    if (onE2(start->GetNext()))
        s = start;
    else if (onE2(start->GetPrev()))
        s = start->GetPrev();
    else
        return kBadArrangement;
    CqdHalfEdge* n = s->GetNext();
    CqdVertex* m = s->GetVertex();
    CqdVertex* a = StartOf(s);
    CqdVertex* b = n->GetVertex();
    CqdFace* sFace = s->GetFace();
    CqdFace* other = s->GetTwin()->GetFace();
    // The other face must pass the middle vertex once, along the same two edges.
    if (other && n->GetTwin()->GetNext() != s->GetTwin()) return kBadArrangement;
    if (a == b) return kBadArrangement;

    CqdCollection<CqdEdge*> loop1;
    for (CqdHalfEdge* h = n->GetNext(); h != s; h = h->GetNext()) loop1.Append(h->GetEdge());
    CqdCollection<CqdEdge*> loop2;
    if (other)
        for (CqdHalfEdge* h = s->GetTwin()->GetNext(); h != n->GetTwin(); h = h->GetNext()) loop2.Append(h->GetEdge());
    // Merging two sides of a triangle would leave a face of two sides.
    if (loop1.Count() < 2 || (other && loop2.Count() < 2)) return kBadArrangement;

    const HeldUV uvAtB(n->GetUV());
    const HeldUV uvAtA(s->GetTwin()->GetUV());
    b->RemoveIncoming(n);
    a->RemoveIncoming(s->GetTwin());
    const std::int32_t stamp = m_mesh->GetStamp();
    CqdEdge* sEdge = s->GetEdge();
    CqdEdge* nEdge = n->GetEdge();
    sEdge->mark = stamp + 1;
    nEdge->mark = stamp + 1;

    CqdCollection<std::int32_t> otherMaterials;
    std::int32_t otherIndex = -1;
    if (other) {
        otherMaterials = other->GetMaterialIds();
        otherIndex = m_mesh->IndexOfFace(other);
        m_mesh->DetachFace(other);
    }
    const CqdCollection<std::int32_t> sMaterials = sFace->GetMaterialIds();
    const std::int32_t sIndex = m_mesh->IndexOfFace(sFace);
    m_mesh->DetachFace(sFace);

    m->mark = stamp + 1;
    a->mark = stamp;
    b->mark = stamp;
    m_mesh->RemoveEdge(sEdge);
    m_mesh->RemoveEdge(nEdge);

    merged = new CqdEdge(b, a);
    if (uvAtB.Get()) merged->GetFirstHalfEdge()->SetUV(0, uvAtB.Get());
    if (uvAtA.Get()) merged->GetSecondHalfEdge()->SetUV(0, uvAtA.Get());
    m_mesh->AddEdge(merged);

    loop1.Append(merged);
    if (CqdFace* f = AddFaceOverFreeSides(*m_mesh, loop1)) {
        MoveLastFaceTo(m_mesh->GetFaceList(), sIndex);
        f->CollectCornerUVs();
        CopyMaterialIds(sMaterials, f);
    }
    if (other) {
        loop2.Append(merged);
        if (CqdFace* f = AddFaceOverFreeSides(*m_mesh, loop2)) {
            MoveLastFaceTo(m_mesh->GetFaceList(), otherIndex);
            f->CollectCornerUVs();
            CopyMaterialIds(otherMaterials, f);
        }
    }
    return kDone;
}

int CqdTopoMeshEditor::MergeEdgeSet(CqdCollection<CqdEdge*>& edges) {
    if (!m_mesh) return kNoMesh;
    if (edges.IsEmpty()) return kEdgesApart;
    const std::int32_t stamp = m_mesh->GetStamp();
    const std::int32_t inSet = stamp + 1;
    for (CqdEdge* e : edges) e->mark = inSet;
    const auto refuse = [&](int code) {
        for (CqdEdge* e : edges) e->mark = stamp;
        return code;
    };
    CqdFace* p1 = nullptr;
    CqdFace* p2 = nullptr;
    edges.GetAt(edges.Count() - 1)->GetFaces(p1, p2);
    const auto faceSide = [](CqdEdge* e) {
        CqdHalfEdge* first = e->GetFirstHalfEdge();
        return first->GetFace() ? first : first->GetTwin();
    };
    std::vector<CqdEdge*> working;
    for (CqdEdge* e : edges) {
        // An edge named twice is one edge of the set.
        if (std::find(working.begin(), working.end(), e) != working.end()) continue;
        CqdHalfEdge* d = faceSide(e);
        if (!d->GetFace()) return refuse(kBadArrangement);
        CqdFace* across = FaceOf(d->GetTwin());
        if ((d->GetFace() == p1 && across != p2) || (d->GetFace() == p2 && across != p1))
            return refuse(kBadArrangement);
        const CqdEdge* after = d->GetNext()->GetEdge();
        const CqdEdge* before = d->GetPrev()->GetEdge();
        if (after->mark != inSet && before->mark != inSet) return refuse(kEdgesApart);
        working.push_back(e);
    }
    while (working.size() > 1) {
        CqdEdge* first = working.front();
        CqdHalfEdge* d = faceSide(first);
        CqdEdge* partner = d->GetNext()->GetEdge();
        if (partner->mark != inSet) partner = d->GetPrev()->GetEdge();
        // A mark left over from elsewhere is no member of the set.
        if (std::find(working.begin(), working.end(), partner) == working.end()) {
            for (CqdEdge* e : working) e->mark = stamp;
            return kEdgesApart;
        }
        Erase(working, first);
        Erase(working, partner);
        CqdEdge* merged = nullptr;
        const int result = MergeEdgePair(first, partner, merged);
        // A refused pair stops the set where it stands, with every mark back at the stamp.
        if (result != kDone) {
            for (CqdEdge* e : working) e->mark = stamp;
            first->mark = stamp;
            partner->mark = stamp;
            return result;
        }
        merged->mark = inSet;
        working.push_back(merged);
    }
    working.front()->mark = stamp;
    return kDone;
}
