// Welding: two border vertices become one (zipping the border edges that then join the same two
// vertices), border edges are sewn together, facing faces are removed and their rims merged, and
// closed loops of vertices are welded onto each other.
#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

// From h (ending at the vertex), turning forward around it, the first half-edge without a face;
// null when the turn comes back to h first (the vertex is not on the border there).
CqdHalfEdge* FirstFreeForward(CqdHalfEdge* h) {
    CqdHalfEdge* start = h;
    for (std::size_t steps = 0; h && h->GetFace(); ++steps) {
        h = CqdHalfEdge::Twin(h->GetNext());
        if (h == start || steps > 100000) return nullptr;
    }
    return h;
}

// From m (ending at the vertex), turning backward while the twin has a face: the last such m.
CqdHalfEdge* LastBackward(CqdHalfEdge* m) {
    CqdHalfEdge* start = m;
    for (std::size_t steps = 0; m && m->GetTwin() && m->GetTwin()->GetFace(); ++steps) {
        CqdHalfEdge* back = m->GetTwin()->GetPrev();
        if (!back || back == start || steps > 100000) break;
        m = back;
    }
    return m;
}

CqdVect3<double> Midpoint(const CqdVertex* a, const CqdVertex* b) {
    return a->GetPosition().Add(b->GetPosition()).Scale(0.5);
}

}  // namespace

void CqdTopoMeshEditor::DropZippedEdge(CqdEdge* edge, CqdHalfEdge* keep) {
    // keep has moved into another edge: the record goes with its other half-edge only.
    CqdHalfEdge* gone = edge->GetFirstHalfEdge() == keep ? keep->GetTwin() : edge->GetFirstHalfEdge();
    if (gone && gone->GetTwin() == keep) gone->SetTwin(nullptr);
    edge->SetFirstHalfEdge(gone);
    if (m_mesh->GetEntryHalfEdge() == gone) m_mesh->SetEntryHalfEdge(nullptr);
    delete edge;
}

// Joins two border edges that now run between the same two vertices: kept (a half-edge with a
// face, staying in its edge) gets as its new twin the half-edge with a face of the other edge
// (moving), whose free partner and edge record go; the free half-edge of kept's edge goes too.
void CqdTopoMeshEditor::Zip(CqdHalfEdge* freeInKept, CqdHalfEdge* moving, CqdHalfEdge* freeInMoving) {
    CqdEdge* keptEdge = freeInKept->GetEdge();
    CqdEdge* goneEdge = moving->GetEdge();
    CqdHalfEdge* stays = freeInKept->GetTwin();
    m_mesh->UnlistEdge(goneEdge);
    freeInMoving->GetVertex()->RemoveIncoming(freeInMoving);
    freeInKept->GetVertex()->RemoveIncoming(freeInKept);
    // moving leaves its record first, so that destroying the record spares it.
    DropZippedEdge(goneEdge, moving);
    moving->SetEdge(keptEdge);
    moving->SetTwin(stays);
    stays->SetTwin(moving);
    if (keptEdge->GetFirstHalfEdge() == freeInKept) keptEdge->SetFirstHalfEdge(moving);
    if (m_mesh->GetEntryHalfEdge() == freeInKept) m_mesh->SetEntryHalfEdge(nullptr);
    freeInKept->SetTwin(nullptr);
    delete freeInKept;
}

int CqdTopoMeshEditor::MergeVertices(CqdVertex* q, CqdVertex* p, const CqdVect3<double>& position) {
    if (!m_mesh) return kNoMesh;
    if (!q || !p || q == p || !q->GetFirstHalfEdge() || !p->GetFirstHalfEdge()) return kOutOfRange;
    if (ShareFace(q, p)) return kOnCommonFace;
    if (!FirstFreeForward(q->GetFirstHalfEdge()) || !FirstFreeForward(p->GetFirstHalfEdge())) return kOutOfRange;
    // An edge between the two would join the vertex to itself.
    if (FindEdge(q, p)) return kOnCommonFace;

    CqdHalfEdge* pFirst = p->GetFirstHalfEdge();
    const std::vector<CqdHalfEdge*> moved = ToVector(p->GetIncoming());
    for (CqdHalfEdge* h : moved) {
        p->RemoveIncoming(h);
        h->SetVertex(q);
        q->AddIncoming(h);
    }
    q->SetPosition(position);

    // First zip: q's free side against the free side leaving q on p's former side.
    if (CqdHalfEdge* g = FirstFreeForward(q->GetFirstHalfEdge())) {
        CqdHalfEdge* m = LastBackward(pFirst);
        CqdHalfEdge* l = m ? m->GetTwin() : nullptr;
        if (l && !l->GetFace() && m->GetFace() && g->GetEdge() != l->GetEdge() && StartOf(g) == l->GetVertex())
            Zip(g, m, l);
    }
    // Second zip, with the sides exchanged.
    if (CqdHalfEdge* o = FirstFreeForward(pFirst)) {
        CqdHalfEdge* u = LastBackward(q->GetFirstHalfEdge());
        CqdHalfEdge* t = u ? u->GetTwin() : nullptr;
        CqdHalfEdge* moving = o->GetTwin();
        if (t && !t->GetFace() && u->GetFace() && moving && moving->GetFace() && o->GetEdge() != t->GetEdge() &&
            StartOf(o) == t->GetVertex())
            Zip(t, moving, o);
    }
    m_mesh->UnlistVertex(p);
    p->SetFirstHalfEdge(nullptr);
    delete p;
    return kDone;
}

int CqdTopoMeshEditor::SewEdges(CqdEdge* e1, CqdEdge* e2) {
    if (!m_mesh) return kNoMesh;
    if (!e1 || !e2 || e1 == e2) return kOutOfRange;
    if (EdgesShareFace(e1, e2)) return kOnCommonFace;
    if (!IsBoundaryEdge(e1) && !IsBoundaryEdge(e2)) return kNoBoundaryEdge;
    const auto faceSide = [](CqdEdge* e) {
        CqdHalfEdge* first = e->GetFirstHalfEdge();
        return first->GetFace() ? first : first->GetTwin();
    };
    CqdHalfEdge* h1 = faceSide(e1);
    CqdHalfEdge* h2 = faceSide(e2);
    CqdVertex* c = StartOf(h1);
    CqdVertex* d = h1->GetVertex();
    CqdVertex* b = StartOf(h2);
    CqdVertex* a = h2->GetVertex();
    // Ends that are one vertex already need no joining (and a vertex is not joined to itself).
    if ((d != b && FindEdge(d, b)) || (c != a && FindEdge(c, a))) return kAlreadyJoined;
    // Edges that run the same way from a shared vertex do not face each other: the first merge
    // would take away a vertex the second names.
    if (c == b || d == a) return kOutOfRange;
    if (d != b) MergeVertices(d, b, Midpoint(d, b));
    if (c != a) MergeVertices(c, a, Midpoint(c, a));
    return kDone;
}

int CqdTopoMeshEditor::WeldFaces(CqdFace* f1, CqdFace* f2) {
    if (!m_mesh) return kNoMesh;
    if (!f1 || !f2 || f1 == f2) return kOutOfRange;
    if (FacesShareEdge(f1, f2)) return kAlreadyJoined;
    if (!(f1->ComputeNormal().Dot(f2->ComputeNormal()) < 0.0)) return kNotFacing;
    const std::vector<CqdHalfEdge*> ring1 = Ring(f1);
    const std::vector<CqdHalfEdge*> ring2 = Ring(f2);
    if (ring1.size() != ring2.size()) return kCornerCounts;
    // Each corner is merged once: faces that share a corner, or pass one twice, have no pairing.
    std::vector<CqdVertex*> corners;
    for (const auto* ring : {&ring1, &ring2})
        for (CqdHalfEdge* h : *ring) corners.push_back(h->GetVertex());
    std::sort(corners.begin(), corners.end());
    if (std::adjacent_find(corners.begin(), corners.end()) != corners.end()) return kOutOfRange;
    const auto lone = [](CqdFace* f) {
        for (CqdHalfEdge* h : Ring(f))
            if (!IsBoundaryEdge(h->GetEdge())) return false;
        return true;
    };
    for (CqdFace* f : {f2, f1}) {
        if (!lone(f)) continue;
        // Its corners go with it: into the working set, so that the cascade does not refuse them.
        f->mark = m_mesh->GetStamp() + 1;
        for (CqdVertex* v : Corners(f)) v->mark = m_mesh->GetStamp() + 1;
        m_mesh->RemoveFace(f);
        return kDone;
    }
    double best = 99999.0;
    std::size_t g = ring1.size();
    std::size_t h = ring2.size();
    for (std::size_t i = 0; i < ring1.size(); ++i)
        for (std::size_t j = 0; j < ring2.size(); ++j) {
            const double distance =
                Distance(ring1[i]->GetVertex()->GetPosition(), ring2[j]->GetVertex()->GetPosition());
            if (distance < best) {
                best = distance;
                g = i;
                h = j;
            }
        }
    if (g == ring1.size()) return kOutOfRange;

    const std::size_t n = ring1.size();
    std::vector<std::pair<CqdVertex*, CqdVertex*>> pairs;
    std::vector<CqdEdge*> wires;
    for (std::size_t k = 0; k < n; ++k) {
        CqdHalfEdge* o = ring1[(g + k) % n];
        CqdHalfEdge* u = ring2[(h + n - k) % n];
        if (!FaceOf(o->GetTwin()) && !FaceOf(u->GetNext()->GetTwin())) {
            wires.push_back(o->GetEdge());
            wires.push_back(u->GetNext()->GetEdge());
        }
        pairs.emplace_back(o->GetVertex(), u->GetVertex());
    }
    m_mesh->DetachFace(f1);
    m_mesh->DetachFace(f2);
    for (const auto& [o, u] : pairs) MergeVertices(o, u, Midpoint(o, u));
    // Edges left with no face on either side go; a merge may already have zipped one into an
    // edge that has a face again, or dropped its record, and such an edge is left alone.
    std::unordered_set<const CqdEdge*> done;
    for (CqdEdge* e : wires) {
        if (!done.insert(e).second || !m_mesh->Edges().Contains(e)) continue;
        CqdHalfEdge* first = e->GetFirstHalfEdge();
        CqdHalfEdge* second = e->GetSecondHalfEdge();
        if (first->GetFace() || second->GetFace()) continue;
        m_mesh->UnlistEdge(e);
        first->GetVertex()->RemoveIncoming(first);
        second->GetVertex()->RemoveIncoming(second);
        if (m_mesh->GetEntryHalfEdge() == first || m_mesh->GetEntryHalfEdge() == second)
            m_mesh->SetEntryHalfEdge(nullptr);
        delete e;
    }
    return kDone;
}

CqdFace* CqdTopoMeshEditor::LoopFaceAndCentre(CqdCollection<CqdVertex*>& loop, CqdVect3<double>& centre) {
    centre = {};
    if (loop.IsEmpty()) return nullptr;
    CqdVertex* first = loop.GetAt(0);
    CqdVect3<double> sum = first->GetPosition();
    CqdFace* face = nullptr;
    CqdFace* previous[2] = {nullptr, nullptr};
    for (std::int32_t i = 1; i < loop.Count(); ++i) {
        CqdVertex* v = loop.GetAt(i);
        sum = sum.Add(v->GetPosition());
        CqdEdge* e = FindEdge(first, v);
        if (!e) continue;
        CqdFace* f = nullptr;
        CqdFace* g = nullptr;
        e->GetFaces(f, g);
        if (f && (f == previous[0] || f == previous[1])) face = f;
        if (g && (g == previous[0] || g == previous[1])) face = g;
        previous[0] = f;
        previous[1] = g;
    }
    loop.SetCursor(loop.Count());
    centre = sum.Scale(1.0 / loop.Count());
    return face;
}

namespace {

// The vertex of loop nearest to target within bound (strictly nearer only); its index or -1.
std::int32_t Nearest(const CqdCollection<CqdVertex*>& loop, const CqdVect3<double>& target, double bound,
                     std::int32_t onlyMark, bool useMark) {
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < loop.Count(); ++i) {
        const CqdVertex* v = loop.GetAt(i);
        if (useMark && v->mark != onlyMark) continue;
        const double distance = Distance(v->GetPosition(), target);
        if (distance < bound) {
            bound = distance;
            found = i;
        }
    }
    return found;
}

}  // namespace

bool CqdTopoMeshEditor::IsSimpleLoop(const CqdCollection<CqdVertex*>& loop) const {
    if (loop.Count() < 3) return false;
    for (std::int32_t i = 0; i < loop.Count(); ++i) {
        const CqdVertex* v = loop.GetAt(i);
        if (!v || !m_mesh->Vertices().Contains(const_cast<CqdVertex*>(v))) return false;
        for (std::int32_t j = 0; j < i; ++j)
            if (loop.GetAt(j) == v) return false;
    }
    return true;
}

void CqdTopoMeshEditor::SplitForPending(CqdVertex* t, CqdVertex* w, const std::vector<CqdVertex*>& pending, int mode) {
    const std::size_t k = pending.size();
    CqdVertex* from = t;
    for (std::size_t i = 0; i < k; ++i) {
        CqdEdge* e = FindEdge(from, w);
        if (!e) return;
        // Equal spacing: the i-th new vertex at 1/(k + 1 - i) of what is left of the edge.
        const double along = 1.0 / static_cast<double>(k + 1 - i);
        const bool fromIsFirst = e->GetFirstHalfEdge()->GetVertex() == from;
        if (!SplitEdgeInto(e, static_cast<float>(fromIsFirst ? 1.0 - along : along), m_mesh->GetEdgeList(),
                           m_mesh->GetVertexList()))
            return;
        CqdVertex* made = m_mesh->GetVertex(m_mesh->CountVertices() - 1);
        CqdVertex* x = pending[i];
        const CqdVect3<double> at =
            mode == 0 ? Midpoint(x, made) : (mode == 1 ? x->GetPosition() : made->GetPosition());
        MergeVertices(x, made, at);
        from = x;
    }
}

int CqdTopoMeshEditor::WeldLoops(CqdCollection<CqdVertex*>& a, CqdCollection<CqdVertex*>& b, int mode) {
    if (!m_mesh) return kNoMesh;
    if (a.IsEmpty() || b.IsEmpty()) return kOutOfRange;
    CqdVect3<double> centreA;
    CqdVect3<double> centreB;
    CqdFace* faceA = LoopFaceAndCentre(a, centreA);
    CqdFace* faceB = LoopFaceAndCentre(b, centreB);
    if (faceA && faceB) {
        if (FacesShareEdge(faceA, faceB)) return kAlreadyJoined;
        if (!(faceA->ComputeNormal().Dot(faceB->ComputeNormal()) < 0.0)) return kNotFacing;
    }
    // Loops that repeat or share a vertex, or name one outside the mesh, have no defined weld.
    if (!IsSimpleLoop(a) || !IsSimpleLoop(b)) return kOutOfRange;
    for (CqdVertex* v : a)
        if (b.Contains(v)) return kOutOfRange;
    const CqdVect3<double> offset = a.GetAt(0)->GetPosition().Subtract(centreA);
    const std::int32_t partner = Nearest(b, centreB.Add(offset), 99999.0, 0, false);
    if (partner < 0) return kOutOfRange;
    if (faceA) m_mesh->DetachFace(faceA);
    if (faceB) m_mesh->DetachFace(faceB);

    const std::int32_t m = b.Count();
    std::vector<CqdVertex*> reversed;
    for (std::int32_t i = 0; i < m; ++i) reversed.push_back(b.GetAt((partner - i + m) % m));
    const std::vector<CqdVertex*> first = ToVector(a);
    if (first.size() == reversed.size()) {
        for (std::size_t i = 0; i < first.size(); ++i) {
            CqdVertex* x = first[i];
            CqdVertex* y = reversed[i];
            const CqdVect3<double> at = mode == 0 ? Midpoint(x, y) : (mode == 1 ? x->GetPosition() : y->GetPosition());
            MergeVertices(x, y, at);
        }
        return kDone;
    }

    const bool firstIsLonger = first.size() > reversed.size();
    const std::vector<CqdVertex*>& x = firstIsLonger ? first : reversed;
    const std::vector<CqdVertex*>& y = firstIsLonger ? reversed : first;
    const CqdVect3<double> cX = firstIsLonger ? centreA : centreB;
    const CqdVect3<double> cY = firstIsLonger ? centreB : centreA;
    const int xMode = !firstIsLonger && mode == 2 ? 1 : mode;
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdVertex* v : x) v->mark = stamp;
    x[0]->mark = stamp + 1;
    const CqdCollection<CqdVertex*> xList = ToCollection(x);
    for (std::size_t j = 1; j < y.size(); ++j) {
        const std::int32_t match = Nearest(xList, cX.Add(y[j]->GetPosition().Subtract(cY)), 9999.0, stamp, true);
        if (match >= 0) x[static_cast<std::size_t>(match)]->mark = stamp + 1;
    }
    std::vector<CqdVertex*> pending;
    CqdVertex* t = nullptr;
    CqdVertex* firstY = nullptr;
    std::size_t s = 0;
    for (CqdVertex* v : x) {
        if (v->mark != stamp + 1) {
            pending.push_back(v);
            continue;
        }
        v->mark = stamp;
        if (s >= y.size()) break;
        CqdVertex* ys = y[s];
        if (t && !pending.empty()) SplitForPending(t, ys, pending, xMode);
        pending.clear();
        const CqdVect3<double> at = xMode == 0 ? Midpoint(v, ys) : (xMode == 1 ? v->GetPosition() : ys->GetPosition());
        MergeVertices(ys, v, at);
        t = ys;
        if (!firstY) firstY = ys;
        ++s;
    }
    if (t && !pending.empty()) SplitForPending(t, firstY, pending, xMode);
    return kDone;
}
