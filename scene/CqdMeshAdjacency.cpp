/*
 * Answers neighbourhood questions by following links the mesh already holds: the two half-edges of
 * an edge, the ring of a face, or the incoming list of a vertex. Ring questions go through
 * AnyInRing, which stops at the first match, so ring order decides between several answers.
 * FaceOfVertexLoop uses FindEdge to turn vertices into edges and leaves the face test to
 * FaceOfEdgeChain. EdgesShareVertex and FacesShareEdge merely ask whether the matching lookup
 * found something.
 */
#include "scene/CqdMeshAdjacency.h"

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

namespace {

CqdVertex* EndOf(const CqdHalfEdge* h) { return h ? h->GetVertex() : nullptr; }

// Calls visit on the ring's half-edges until one answers true. The walk ends on returning to the
// first half-edge or on a null next link, so an open ring is covered only from its first half-edge
// onward. Callers that need the match itself capture it in visit.
template <typename Visit>
bool AnyInRing(const CqdFace* f, Visit visit) {
    if (!f) return false;
    const CqdHalfEdge* first = f->GetFirstHalfEdge();
    for (const CqdHalfEdge* h = first; h;) {
        if (visit(h)) return true;
        h = h->GetNext();
        if (h == first) break;
    }
    return false;
}

bool RingHasEdge(const CqdFace* f, const CqdEdge* e) {
    return AnyInRing(f, [e](const CqdHalfEdge* h) { return h->GetEdge() == e; });
}

}  // namespace

CqdVertex* CommonVertex(const CqdEdge* e1, const CqdEdge* e2) {
    if (!e1 || !e2 || !e1->GetFirstHalfEdge() || !e2->GetFirstHalfEdge()) return nullptr;
    CqdVertex* a1 = EndOf(e1->GetFirstHalfEdge());
    CqdVertex* b1 = EndOf(e1->GetSecondHalfEdge());
    CqdVertex* a2 = EndOf(e2->GetFirstHalfEdge());
    CqdVertex* b2 = EndOf(e2->GetSecondHalfEdge());
    // The null tests keep two missing ends from counting as a shared vertex. When the edges join
    // the same two vertices, the end of e1's first half-edge wins.
    if (a1 && (a1 == a2 || a1 == b2)) return a1;
    if (b1 && (b1 == a2 || b1 == b2)) return b1;
    return nullptr;
}

CqdEdge* CommonEdge(const CqdFace* f1, const CqdFace* f2) {
    if (!f1 || !f2) return nullptr;
    CqdEdge* found = nullptr;
    AnyInRing(f1, [&](const CqdHalfEdge* h) {
        // The ring of f2 is walked again for each half-edge of f1 until one matches: a four-sided
        // and a five-sided face with nothing in common cost 20 comparisons.
        if (!RingHasEdge(f2, h->GetEdge())) return false;
        found = h->GetEdge();
        return true;
    });
    return found;
}

CqdHalfEdge* HalfEdgeEndingAt(const CqdEdge* edge, const CqdVertex* vertex) {
    if (!edge || !vertex) return nullptr;
    CqdHalfEdge* first = edge->GetFirstHalfEdge();
    if (!first) return nullptr;
    if (first->GetVertex() == vertex) return first;
    CqdHalfEdge* twin = first->GetTwin();
    if (twin && twin->GetVertex() == vertex) return twin;
    return nullptr;
}

CqdHalfEdge* HalfEdgeInFace(const CqdFace* face, const CqdEdge* edge) {
    if (!face || !edge || !edge->GetFirstHalfEdge()) return nullptr;
    CqdHalfEdge* first = edge->GetFirstHalfEdge();
    // When both sides of the edge lie in this same face, the edge's first half-edge is the answer.
    if (first->GetFace() == face) return first;
    CqdHalfEdge* twin = first->GetTwin();
    if (twin && twin->GetFace() == face) return twin;
    return nullptr;
}

CqdHalfEdge* FaceHalfEdgeEndingAt(const CqdFace* face, const CqdVertex* vertex) {
    CqdHalfEdge* found = nullptr;
    AnyInRing(face, [&](const CqdHalfEdge* h) {
        if (h->GetVertex() != vertex) return false;
        found = const_cast<CqdHalfEdge*>(h);
        return true;
    });
    return found;
}

namespace {

// The edges of `from` that join it to `to`, in the order of from's incoming list: the first, and
// whether there is another.
CqdEdge* FirstEdgeJoining(const CqdVertex* from, const CqdVertex* to, bool& more) {
    CqdEdge* first = nullptr;
    more = false;
    for (CqdHalfEdge* h : from->GetIncoming()) {
        CqdEdge* e = h->GetEdge();
        if (!e) continue;
        CqdVertex* v1 = nullptr;
        CqdVertex* v2 = nullptr;
        e->GetVertices(v1, v2);
        if (v1 != to && v2 != to) continue;
        // A second match is enough to know that the order of the list matters, so the scan stops
        // there and first keeps the earlier edge.
        if (first) {
            more = true;
            break;
        }
        first = e;
    }
    return first;
}

}  // namespace

CqdEdge* FindEdge(const CqdVertex* a, const CqdVertex* b) {
    if (!a || !b) return nullptr;
    // Every edge between the two is on both lists, so the shorter one answers: a fan's apex may
    // have a million edges while each rim vertex has three. Only when the two are joined twice
    // does the order matter, and then a's list decides, as it always has.
    bool more = false;
    if (b->GetIncoming().Count() < a->GetIncoming().Count()) {
        CqdEdge* e = FirstEdgeJoining(b, a, more);
        // Finding nothing also leaves more false, so a null from the shorter list is final and a's
        // list is not scanned.
        if (!more) return e;
    }
    return FirstEdgeJoining(a, b, more);
}

CqdFace* FaceOfEdgeChain(CqdCollection<CqdEdge*>& edges) {
    CqdFace* result = nullptr;
    const std::int32_t n = edges.Count();
    for (std::int32_t i = 1; i < n; ++i) {
        const CqdEdge* prev = edges.GetAt(i - 1);
        const CqdEdge* cur = edges.GetAt(i);
        if (!prev || !cur) return nullptr;
        CqdFace* a1 = nullptr;
        CqdFace* a2 = nullptr;
        CqdFace* b1 = nullptr;
        CqdFace* b2 = nullptr;
        prev->GetFaces(a1, a2);
        cur->GetFaces(b1, b2);
        // Past this test each edge has at most one face. A middle edge therefore carries the same
        // face from one pair to the next, and overwriting result at every step cannot mix
        // different faces.
        if ((a1 && a2) || (b1 && b2)) return nullptr;
        // Two free sides compare equal here, which ends the test with no face.
        if (b1 == a1 || b1 == a2)
            result = b1;
        else if (b2 == a1 || b2 == a2)
            result = b2;
        else
            return nullptr;
        if (!result) return nullptr;
    }
    // Reached only when no pair failed, including for lists of zero or one edge, where result is
    // still null. The early returns skip this cursor move.
    edges.SetCursor(n);
    return result;
}

CqdFace* FaceOfVertexLoop(CqdCollection<CqdVertex*>& vertices) {
    const std::int32_t n = vertices.Count();
    CqdCollection<CqdEdge*> edges;
    edges.Reserve(n);
    for (std::int32_t i = 0; i < n; ++i) {
        // The remainder closes the loop: four vertices give the pairs 0-1, 1-2, 2-3 and 3-0. With
        // no vertices the body never runs, so there is no division by zero.
        CqdEdge* e = FindEdge(vertices.GetAt(i), vertices.GetAt((i + 1) % n));
        if (!e) return nullptr;
        edges.Append(e);
    }
    return FaceOfEdgeChain(edges);
}

CqdFace* FirstCommonFace(const CqdVertex* a, const CqdVertex* b) {
    if (!a || !b) return nullptr;
    CqdCollection<CqdFace*> around;
    CqdCollection<CqdFace*> aroundB;
    a->GetFacesAround(around);
    b->GetFacesAround(aroundB);
    // The order of a's faces picks the answer, so swapping a and b can return another face when
    // they share several.
    for (CqdFace* f : around)
        if (aroundB.Contains(f)) return f;
    return nullptr;
}

bool ShareFace(const CqdVertex* a, const CqdVertex* b) {
    if (!a || !b) return false;
    CqdCollection<CqdFace*> facesA;
    CqdCollection<CqdFace*> facesB;
    a->GetFaces(facesA);
    b->GetFaces(facesB);
    for (CqdFace* f : facesA)
        if (facesB.Contains(f)) return true;
    return false;
}

void EdgesAroundBackward(const CqdVertex* v, CqdCollection<CqdEdge*>& out) {
    if (!v) return;
    const CqdHalfEdge* first = v->GetFirstHalfEdge();
    // Bounds the walk in case damaged links never lead back to first: with three incoming
    // half-edges it takes at most four steps.
    const std::int32_t limit = v->GetIncoming().Count();
    const CqdHalfEdge* h = first;
    for (std::int32_t steps = 0; h && steps <= limit; ++steps) {
        if (h->GetEdge()) out.Append(h->GetEdge());
        // h ends at v, so its twin starts there and the half-edge before the twin ends at v again.
        // A twin without ring links gives null and stops the walk, so edges beyond that gap are
        // not reached. Edges are appended to whatever out already holds.
        h = CqdHalfEdge::Prev(h->GetTwin());
        if (h == first) break;
    }
}

bool IsBoundaryEdge(const CqdEdge* e) {
    if (!e || !e->GetFirstHalfEdge()) return false;
    const CqdHalfEdge* twin = e->GetSecondHalfEdge();
    // One side without a face is enough, so a loose edge with no faces counts as boundary, as does
    // an edge whose second half-edge is missing.
    return !e->GetFirstHalfEdge()->GetFace() || !twin || !twin->GetFace();
}

bool IsBoundaryVertex(const CqdVertex* v) {
    if (!v) return false;
    // A vertex with no incoming half-edges is not on the boundary, since there is no edge to test.
    for (CqdHalfEdge* h : v->GetIncoming())
        if (IsBoundaryEdge(h->GetEdge())) return true;
    return false;
}

bool HasBoundaryEdge(const CqdFace* f) {
    return AnyInRing(f, [](const CqdHalfEdge* h) { return IsBoundaryEdge(h->GetEdge()); });
}

bool IsInteriorFace(const CqdFace* f) { return f && !HasBoundaryEdge(f); }

bool EdgesShareVertex(const CqdEdge* e1, const CqdEdge* e2) { return CommonVertex(e1, e2) != nullptr; }

bool EdgesShareFace(const CqdEdge* e1, const CqdEdge* e2) {
    if (!e1 || !e2) return false;
    CqdFace* a1 = nullptr;
    CqdFace* a2 = nullptr;
    CqdFace* b1 = nullptr;
    CqdFace* b2 = nullptr;
    e1->GetFaces(a1, a2);
    e2->GetFaces(b1, b2);
    return (a1 && (a1 == b1 || a1 == b2)) || (a2 && (a2 == b1 || a2 == b2));
}

bool FacesShareEdge(const CqdFace* f1, const CqdFace* f2) { return CommonEdge(f1, f2) != nullptr; }

bool FacesShareMaterial(const CqdFace* f1, const CqdFace* f2) {
    if (!f1 || !f2) return false;
    // The case of no material must be settled first, because the id comparison below could not
    // find a match between two faces that have no ids.
    if (f1->HasNoMaterial()) return f2->HasNoMaterial();
    for (std::int32_t id : f2->MaterialIds())
        if (f1->HasMaterialId(id)) return true;
    return false;
}

void CornerUV(const CqdFace* face, const CqdVertex* vertex, CqdVect3<double>& out) {
    // Cleared first because GetUVCoords leaves out untouched when the corner has no coordinates,
    // and the caller's old values would remain.
    out = {};
    if (const CqdHalfEdge* h = FaceHalfEdgeEndingAt(face, vertex)) h->GetUVCoords(out);
}
