// Slots: a narrow gap opened in the surface around an edge, along a chain or loop of edges, or
// around a set of faces, by drawing edges parallel to it on both sides and removing the strip
// between together with the piece itself.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

// CqdEdge::Split's fraction for a vertex at distance d from the edge's end v.
float FractionFrom(const CqdEdge* e, const CqdVertex* v, double d) {
    const double f = d / Length(e);
    return static_cast<float>(e->GetFirstHalfEdge()->GetVertex() == v ? 1.0 - f : f);
}

}  // namespace

CqdVertex* CqdTopoMeshEditor::SplitFrom(CqdEdge* e, CqdVertex* v, double d) {
    if (!e || !v || !(Length(e) > 0.0)) return nullptr;
    const std::int32_t before = m_mesh->CountVertices();
    SplitEdge(e, FractionFrom(e, v, d));
    return m_mesh->CountVertices() > before ? m_mesh->GetVertex(m_mesh->CountVertices() - 1) : nullptr;
}

void CqdTopoMeshEditor::RemoveWithFaces(const std::vector<CqdVertex*>& vertices) {
    // The removals free records and make none, so a vertex still listed is the same vertex.
    const auto listed = [this](CqdVertex* v) { return m_mesh->Vertices().Contains(v); };
    const std::int32_t inSet = m_mesh->GetStamp() + 1;
    for (CqdVertex* v : vertices) {
        if (!listed(v)) continue;
        v->mark = inSet;
        CqdCollection<CqdFace*> around;
        v->GetFacesAround(around);
        for (CqdFace* f : around) f->mark = inSet;
    }
    for (CqdVertex* v : vertices)
        if (listed(v)) m_mesh->RemoveVertex(v);
}

int CqdTopoMeshEditor::CutSlotAroundEdge(CqdEdge* edge) {
    if (!m_mesh) return kNoMesh;
    if (!edge || !edge->GetSecondHalfEdge()) return kOutOfRange;
    CqdHalfEdge* h = edge->GetFirstHalfEdge();
    CqdHalfEdge* t = h->GetTwin();
    // Both sides need a face for the cuts on them (four faces at each end include both).
    if (!h->GetFace() || !t->GetFace()) return kOutOfRange;
    CqdVertex* x0 = h->GetVertex();
    CqdVertex* x1 = t->GetVertex();
    CqdCollection<CqdFace*> around0;
    CqdCollection<CqdFace*> around1;
    x0->GetFacesAround(around0);
    x1->GetFacesAround(around1);
    if (around0.Count() != 4 || around1.Count() != 4) return kOutOfRange;
    CqdHalfEdge* toY = CqdHalfEdge::Next(CqdHalfEdge::Twin(h->GetNext()));
    CqdHalfEdge* toZ = CqdHalfEdge::Prev(CqdHalfEdge::Prev(CqdHalfEdge::Twin(h->GetPrev())));
    if (!toY || !toZ) return kOutOfRange;
    CqdVertex* y = toY->GetVertex();
    CqdVertex* z = toZ->GetVertex();
    CqdEdge* e1 = h->GetNext()->GetEdge();
    CqdEdge* e2 = h->GetPrev()->GetEdge();
    CqdEdge* e3 = t->GetPrev()->GetEdge();
    CqdEdge* e4 = t->GetNext()->GetEdge();
    const auto tenth = [&](CqdEdge* e, CqdVertex* at) { return SplitFrom(e, at, 0.1 * Length(e)); };
    CqdVertex* n1 = tenth(e1, x0);
    CqdVertex* n2 = tenth(e2, x1);
    CqdVertex* n3 = tenth(e3, x0);
    CqdVertex* n4 = tenth(e4, x1);
    if (!n1 || !n2 || !n3 || !n4) return kDone;
    ConnectVertices(y, n1);
    ConnectVertices(n1, n2);
    ConnectVertices(n2, z);
    ConnectVertices(z, n4);
    ConnectVertices(n4, n3);
    ConnectVertices(n3, y);
    const std::int32_t inSet = m_mesh->GetStamp() + 1;
    for (CqdVertex* v : {x1, x0}) {
        v->mark = inSet;
        CqdCollection<CqdFace*> faces;
        v->GetFacesAround(faces);
        for (CqdFace* f : faces) f->mark = inSet;
    }
    edge->mark = inSet;
    m_mesh->RemoveEdge(edge);
    for (CqdVertex* v : {x0, x1})
        if (m_mesh->Vertices().Contains(v)) m_mesh->RemoveVertex(v);
    return kDone;
}

int CqdTopoMeshEditor::CutSlotAroundFaces(CqdCollection<CqdFace*>* faces) {
    if (!m_mesh) return kNoMesh;
    if (!faces || !IsConnectedFaceSet(*faces)) return kNotConnected;
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdFace* f : *faces) f->mark = stamp + 1;
    CqdCollection<CqdEdge*> border;
    for (CqdFace* f : *faces)
        for (CqdHalfEdge* h : Ring(f)) {
            CqdFace* across = FaceOf(h->GetTwin());
            if (!across) {
                for (CqdFace* g : *faces) g->mark = stamp;
                return kOutOfRange;
            }
            if ((f->mark == stamp + 1) != (across->mark == stamp + 1) && !border.Contains(h->GetEdge()))
                border.Append(h->GetEdge());
        }
    for (CqdFace* f : *faces) f->mark = stamp;
    CutSlotAlongEdges(&border, 0.1);
    return kDone;
}

int CqdTopoMeshEditor::CutSlotAlongEdges(CqdCollection<CqdEdge*>* edgeList, double x) {
    if (!m_mesh) return kNoMesh;
    if (!edgeList || edgeList->IsEmpty()) return kOutOfRange;
    const std::int32_t stamp = m_mesh->GetStamp();
    const std::int32_t inSet = stamp + 1;
    std::vector<CqdEdge*> edges;
    for (CqdEdge* e : *edgeList)
        if (e && e->GetSecondHalfEdge() && std::find(edges.begin(), edges.end(), e) == edges.end()) edges.push_back(e);
    if (edges.empty()) return kOutOfRange;
    // Marks left at stamp + 1 around the chain would pass for membership.
    for (CqdEdge* e : edges)
        for (CqdHalfEdge* side : {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()})
            for (CqdHalfEdge* in : side->GetVertex()->GetIncoming()) {
                in->GetEdge()->mark = stamp;
                in->GetVertex()->mark = stamp;
            }
    const auto refuse = [&](int code, const std::vector<CqdVertex*>& vertices) {
        for (CqdEdge* e : edges) e->mark = stamp;
        for (CqdVertex* v : vertices) v->mark = stamp;
        return code;
    };
    std::vector<CqdVertex*> ends;
    for (CqdEdge* e : edges) {
        e->mark = inSet;
        if (!e->GetFirstHalfEdge()->GetFace() || !e->GetSecondHalfEdge()->GetFace()) return refuse(kBorderEdge, {});
        ends.push_back(e->GetFirstHalfEdge()->GetVertex());
        ends.push_back(e->GetSecondHalfEdge()->GetVertex());
    }
    int k = 0;
    for (CqdEdge* e : edges) {
        int count = 0;
        for (CqdEdge* other : edges)
            if (other != e && EdgesShareVertex(e, other)) ++count;
        if (count > 2) return refuse(kOutOfRange, {});
        if (count <= 1) ++k;
    }
    if (edges.size() == 1) k = 2;
    if (k != 0 && k != 2) return refuse(kOutOfRange, {});
    std::vector<CqdVertex*> chain;
    for (CqdVertex* v : ends)
        if (v->mark != inSet) {
            v->mark = inSet;
            chain.push_back(v);
        }
    // Every vertex of a closed loop (and of a chain, except its two ends) appears at two edges.
    if (chain.size() != (k == 0 ? edges.size() : edges.size() + 1)) return refuse(kOutOfRange, chain);
    int onBorder = 0;
    for (CqdVertex* v : chain) onBorder += IsBoundaryVertex(v) ? 1 : 0;
    if (onBorder != k) return refuse(kBorderEdge, chain);

    double shortest = 99999.0;
    std::vector<CqdEdge*> listed;
    for (CqdVertex* v : chain) {
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* e : around) {
            if (e->mark == inSet) continue;
            e->mark = inSet;
            listed.push_back(e);
            shortest = std::min(shortest, Length(e));
        }
    }
    for (CqdEdge* e : listed) e->mark = stamp;
    if (shortest == 99999.0) shortest = Length(edges.front());
    const double d = shortest * x;
    for (CqdEdge* e : edges) e->mark = inSet;
    for (CqdVertex* v : chain) v->mark = inSet;

    // The chain's half-edges on each side, walked round its vertices.
    std::vector<CqdHalfEdge*> starts{edges.front()->GetFirstHalfEdge()};
    if (k == 0) starts.push_back(edges.front()->GetSecondHalfEdge());
    // Both sides are walked before either is cut: the cuts on one side change the faces round
    // the chain that the other side's walk turns through.
    std::vector<std::vector<CqdHalfEdge*>> sides;
    const std::size_t limit = 4 * static_cast<std::size_t>(m_mesh->CountEdges()) + 16;
    for (CqdHalfEdge* s : starts) {
        std::vector<CqdHalfEdge*> w{s};
        CqdHalfEdge* current = s;
        for (std::size_t guard = 0; guard < limit; ++guard) {
            CqdHalfEdge* n = current->GetNext();
            if (!n) break;
            if (n->GetEdge()->mark == inSet) {
                if (n == s) break;
                w.push_back(n);
                current = n;
                continue;
            }
            CqdHalfEdge* turned = n->GetTwin();
            if (turned && turned->GetFace()) {
                current = turned;
                continue;
            }
            CqdHalfEdge* back = current;
            for (std::size_t step = 0; back->GetTwin()->GetFace() && back->GetTwin()->GetPrev() && step < limit; ++step)
                back = back->GetTwin()->GetPrev();
            if (back == current) break;
            current = back;
        }
        sides.push_back(std::move(w));
    }
    // The chain by identity: the merges of the cuts reset the marks of the edges round them.
    const std::unordered_set<const CqdEdge*> chainEdges(edges.begin(), edges.end());
    std::vector<CqdVertex*> removal;
    for (const std::vector<CqdHalfEdge*>& w : sides) CutSlotSide(w, chainEdges, d, removal);
    for (CqdEdge* e : edges)
        if (m_mesh->Edges().Contains(e)) e->mark = stamp;
    for (CqdVertex* v : chain)
        if (m_mesh->Vertices().Contains(v)) v->mark = stamp;
    RemoveWithFaces(removal);
    return kDone;
}

void CqdTopoMeshEditor::CutSlotSide(const std::vector<CqdHalfEdge*>& w, const std::unordered_set<const CqdEdge*>& chain,
                                    double d, std::vector<CqdVertex*>& removal) {
    if (w.size() == 2) {
        // One edge from border to border: cut across its two ends.
        CqdVertex* a = w[0]->GetVertex();
        CqdVertex* b = w[1]->GetVertex();
        CqdCollection<CqdEdge*> fanA;
        CqdCollection<CqdEdge*> fanB;
        a->GetEdgesAround(fanA);
        b->GetEdgesAround(fanB);
        if (fanA.Count() < 2 || fanB.Count() < 2) return;
        // By their far ends: the merges below free edges, and the far ends stay.
        CqdVertex* aFirst = fanA.GetAt(0)->OtherVertex(a);
        CqdVertex* aLast = fanA.GetAt(fanA.Count() - 1)->OtherVertex(a);
        CqdVertex* bFirst = fanB.GetAt(0)->OtherVertex(b);
        CqdVertex* bLast = fanB.GetAt(fanB.Count() - 1)->OtherVertex(b);
        for (CqdVertex* v : {a, b}) {
            CqdCollection<CqdFace*> faces;
            v->GetFacesAround(faces);
            if (faces.Count() > 1) MergeFaceSet(faces);
        }
        CqdVertex* n1 = SplitFrom(FindEdge(a, aFirst), a, d);
        CqdVertex* n2 = SplitFrom(FindEdge(a, aLast), a, d);
        CqdVertex* n3 = SplitFrom(FindEdge(b, bLast), b, d);
        CqdVertex* n4 = SplitFrom(FindEdge(b, bFirst), b, d);
        if (n1 && n3) ConnectVertices(n1, n3);
        if (n2 && n4) ConnectVertices(n2, n4);
        removal.push_back(a);
        removal.push_back(b);
        return;
    }
    // Along the chain from its last half-edge back to its first: each vertex gets a partner at
    // distance d on this side, joined to the one before.
    CqdVertex* p = w[0]->GetVertex();
    CqdHalfEdge* lh = w[0];
    // Turns about the end of from through the faces of this side up to the edge to stopAt. Where
    // that edge is missing (a cut that was refused), the turn stops at the chain instead of
    // crossing it: faces of both sides merged into one would take a chain edge with them.
    const auto turn = [&](CqdHalfEdge* from, CqdVertex* stopAt, std::vector<CqdFace*>& faces,
                          std::vector<CqdVertex*>& far) {
        CqdHalfEdge* current = from;
        for (std::size_t guard = 0; current && guard < 1000; ++guard) {
            CqdHalfEdge* n = current->GetNext();
            if (!n) break;
            faces.push_back(n->GetFace());
            if (chain.count(n->GetEdge())) break;
            const bool last = stopAt && n->GetVertex() == stopAt;
            if (!last) far.push_back(n->GetVertex());
            current = n->GetTwin();
            if (last || !current->GetFace()) break;
        }
    };
    // Whether merging the faces would take away an edge of the chain (one with both its faces
    // among them).
    const auto holdsChainEdge = [&](const CqdCollection<CqdFace*>& faces) {
        for (CqdFace* f : faces)
            for (CqdHalfEdge* h : Ring(f))
                if (chain.count(h->GetEdge()) && faces.Contains(FaceOf(h->GetTwin()))) return true;
        return false;
    };
    const auto listed = [this](CqdVertex* v) { return m_mesh->Vertices().Contains(v); };
    for (auto it = w.rbegin(); it != w.rend(); ++it) {
        // A chain half-edge outlives every cut of the slot: no merge takes a chain edge away.
        CqdHalfEdge* c = *it;
        CqdVertex* v = c->GetVertex();
        CqdVertex* j = StartOf(c);
        // A merge may have taken the partner vertex as an inner vertex of its run.
        if (!p || !listed(p) || !listed(v) || !listed(j)) return;
        removal.push_back(v);
        std::vector<CqdFace*> faces;
        std::vector<CqdVertex*> far;
        turn(c, p, faces, far);
        const CqdVect3<double> at = v->GetPosition();
        CqdVect3<double> sum;
        for (CqdVertex* f : far) sum = sum.Add(f->GetPosition().Subtract(at));
        CqdVect3<double> offset = Unit(sum).Scale(d);
        if (!(sum.Norm() > 0.0) && c->GetFace()) {
            const CqdVect3<double> n = Unit(c->GetFace()->ComputeNormal());
            offset = Unit(n.Cross(at.Subtract(j->GetPosition())))
                         .Scale(d)
                         .Add(Unit(n.Cross(lh->GetVertex()->GetPosition().Subtract(at))).Scale(d))
                         .Scale(0.5);
        }
        lh = c;
        CqdFace* merged = nullptr;
        CqdCollection<CqdFace*> set = Distinct(ToCollection(faces));
        if (set.Count() > 1 && !holdsChainEdge(set)) {
            if (MergeFaceSet(set) == kDone) merged = m_mesh->GetFace(m_mesh->CountFaces() - 1);
            if (!listed(j) || !listed(p)) return;
        }
        const std::int32_t before = m_mesh->CountVertices();
        const CqdCollection<CqdVect3<double>> point = ToCollection(std::vector<CqdVect3<double>>{at.Add(offset)});
        if (merged)
            SplitFaceAlong(merged, j, p, point, m_mesh->GetFaceList(), m_mesh->GetEdgeList(), m_mesh->GetVertexList());
        else
            ConnectVerticesAlong(j, p, point);
        if (m_mesh->CountVertices() == before) return;
        p = m_mesh->GetVertex(m_mesh->CountVertices() - 1);
        for (CqdVertex* f : far)
            if (listed(f)) ConnectVertices(p, f);
        ConnectVertices(p, v);
    }
}
