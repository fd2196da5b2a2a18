// Chamfers: corners cut off at chosen vertices, and bevels of inner edges (one or several passes,
// each on the edges the one before made).
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

int CqdTopoMeshEditor::ChamferVertices(CqdCollection<CqdVertex*> vertices, double h) {
    if (!m_mesh) return kNoMesh;
    const std::int32_t inSet = m_mesh->GetStamp() + 1;
    // Marks left at stamp + 1 around the vertices would pass for chosen vertices or gathered edges.
    for (CqdVertex* v : vertices) {
        if (!v) continue;
        v->mark = m_mesh->GetStamp();
        for (CqdHalfEdge* h : v->GetIncoming()) {
            h->GetEdge()->mark = m_mesh->GetStamp();
            if (CqdVertex* other = StartOf(h)) other->mark = m_mesh->GetStamp();
        }
    }
    std::vector<CqdVertex*> chosen;
    for (CqdVertex* v : vertices)
        if (v && v->mark != inSet) {
            v->mark = inSet;
            chosen.push_back(v);
        }
    std::vector<CqdEdge*> edges;
    for (CqdVertex* v : chosen) {
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* e : around)
            if (e->mark != inSet) {
                e->mark = inSet;
                edges.push_back(e);
            }
    }
    for (CqdEdge* e : edges) {
        e->mark = m_mesh->GetStamp();
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        const bool aChosen = a->mark == inSet;
        const bool bChosen = b->mark == inSet;
        if (aChosen && bChosen) {
            SplitEdge(e, static_cast<float>(h));
            SplitEdge(e, static_cast<float>(1.0 - h / (1.0 - h)));
        } else if (aChosen) {
            SplitEdge(e, static_cast<float>(1.0 - h));
        } else {
            SplitEdge(e, static_cast<float>(h));
        }
    }
    // The boundary pieces to join at a border vertex, by their vertices: the merges below only
    // free records, so a vertex still listed afterwards is the same vertex.
    std::vector<std::tuple<CqdVertex*, CqdVertex*, CqdVertex*>> pairs;
    for (CqdVertex* v : chosen) {
        // The merge around an earlier vertex may have taken this one with it. Nothing below makes
        // a vertex, so a vertex still listed is the same vertex.
        if (!m_mesh->Vertices().Contains(v)) continue;
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        if (around.IsEmpty()) continue;
        CqdEdge* previous = around.GetAt(0);
        for (std::int32_t i = around.Count() - 1; i >= 0; --i) {
            CqdEdge* e = around.GetAt(i);
            CqdVertex* from = previous->OtherVertex(v);
            CqdVertex* to = e->OtherVertex(v);
            if (ConnectVertices(from, to) == kNoCommonFace) pairs.emplace_back(v, from, to);
            previous = e;
        }
        CqdCollection<CqdFace*> faces;
        v->GetFacesAround(faces);
        if (!faces.IsEmpty()) MergeFaceSet(faces);
    }
    for (const auto& [v, from, to] : pairs) {
        const CqdCollection<CqdVertex*>& listed = m_mesh->Vertices();
        if (!listed.Contains(v) || !listed.Contains(from) || !listed.Contains(to)) continue;
        CqdEdge* first = FindEdge(v, from);
        CqdEdge* second = FindEdge(v, to);
        if (first && second) MergeEdges(first, second);
    }
    return kDone;
}

using Point = CqdVect3<double>;

// The working state of one pass of the edge chamfer.
struct CqdTopoMeshEditor::ChamferPass {
    CqdTopoMesh* mesh = nullptr;
    std::int32_t stamp = 0;
    std::int32_t inSet = 0;
    double s = 0.0;
    std::vector<CqdFace*> covered;
    // The set vertex of each place where a contour met the border of the mesh.
    std::vector<CqdVertex*> borderVertices;

    bool InSet(const CqdEdge* e) const { return e && e->mark == inSet; }
    bool IsCovered(const CqdFace* f) const {
        return f && std::find(covered.begin(), covered.end(), f) != covered.end();
    }
};

// One step of a contour walk: from the half-edge by which the walk entered a face, the set
// half-edges it walks there (the run), the vertex x where it leaves the set and w, the far end
// of the half-edge it crosses to the next face.
struct CqdTopoMeshEditor::ChamferStep {
    std::vector<CqdHalfEdge*> run;
    CqdVertex* x = nullptr;
    CqdVertex* w = nullptr;
    CqdHalfEdge* crossed = nullptr;
};

namespace {

// Unit perpendicular of d in the face of normal n, pointing into the face.
Point Inward(const Point& n, const Point& d) { return Unit(n.Cross(d)); }

// The offset point at a corner from the two inward perpendiculars, halved when they nearly agree.
Point CornerPoint(const Point& at, const Point& p1, const Point& p2, double s, bool strict) {
    const double agreement = p1.Dot(p2);
    const bool halve = strict ? agreement > 0.75 : agreement >= 0.75;
    return at.Add(p1.Add(p2).Scale(halve ? s / 2 : s));
}

}  // namespace

int CqdTopoMeshEditor::ChamferEdges(CqdCollection<CqdEdge*> edges, double x, std::int32_t n) {
    if (!m_mesh) return kNoMesh;
    if (n > 0 && x > 0.0 && x < 1.0) return ChamferEdgesPass(edges, n, n, x);
    return kOutOfRange;
}

CqdTopoMeshEditor::ChamferStep CqdTopoMeshEditor::ChamferWalk(const ChamferPass& pass, CqdHalfEdge* v) {
    ChamferStep step;
    CqdHalfEdge* y = v->GetNext();
    if (pass.InSet(y->GetEdge())) {
        CqdHalfEdge* r = y;
        step.run.push_back(r);
        for (std::size_t guard = 0; pass.InSet(r->GetNext()->GetEdge()) && guard < 100000; ++guard) {
            r = r->GetNext();
            if (r == y) break;
            step.run.push_back(r);
        }
        step.x = r->GetVertex();
        step.crossed = r->GetNext();
    } else {
        step.x = v->GetVertex();
        step.crossed = y;
    }
    step.w = step.crossed->GetVertex();
    return step;
}

void CqdTopoMeshEditor::ChamferContour(ChamferPass& pass, CqdHalfEdge* v0, bool cut,
                                       std::unordered_set<const CqdHalfEdge*>& visited) {
    CqdHalfEdge* v = v0;
    CqdVertex* u = nullptr;
    CqdVertex* a = nullptr;
    const std::size_t limit = 4 * static_cast<std::size_t>(m_mesh->CountEdges()) + 16;
    for (std::size_t guard = 0; guard < limit && v && v->GetFace(); ++guard) {
        // Inside the first run, before the walk has left the first face, it only moves along.
        if (!u && pass.InSet(v->GetNext()->GetEdge()) && pass.InSet(v->GetNext()->GetNext()->GetEdge()) &&
            v->GetNext() != v0) {
            v = v->GetNext();
            visited.insert(v);
            continue;
        }
        const ChamferStep step = ChamferWalk(pass, v);
        for (CqdHalfEdge* h : step.run) visited.insert(h);
        const bool reachedStart =
            std::find(step.run.begin(), step.run.end(), v0) != step.run.end() || (guard > 0 && v == v0);
        CqdFace* face = v->GetFace();
        CqdHalfEdge* next = nullptr;
        CqdVertex* nextU = step.w;
        if (!reachedStart) {
            next = step.crossed->GetTwin();
            if (!next->GetFace()) {
                // The border: turn round x to the other border edge and go on from there; the
                // next stretch starts at the cut on that edge.
                CqdHalfEdge* h = FaceHalfEdgeEndingAt(face, step.x);
                for (std::size_t turn = 0; h && h->GetTwin()->GetFace() && turn < 1000; ++turn)
                    h = CqdHalfEdge::Prev(h->GetTwin());
                if (!h || !h->GetPrev()) break;
                pass.borderVertices.push_back(step.x);
                next = h;
                nextU = h->GetPrev()->GetVertex();
            }
        }
        if (cut && u) ChamferStretch(pass, face, u, a, step.run, step.x, step.w);
        if (reachedStart) break;
        u = nextU;
        a = step.x;
        v = next;
    }
}

void CqdTopoMeshEditor::ChamferStretch(const ChamferPass& pass, CqdFace* face, CqdVertex* u, CqdVertex* a,
                                       const std::vector<CqdHalfEdge*>& run, CqdVertex* x, CqdVertex* w) {
    const double s = pass.s;
    const Point n = Unit(face->ComputeNormal());
    std::vector<Point> points;
    std::vector<CqdVertex*> sources;
    // Start corner at a, when the cut from u would not clear the corner.
    if (CqdHalfEdge* atA = FaceHalfEdgeEndingAt(face, a)) {
        const Point pa = a->GetPosition();
        const Point q = atA->GetNext()->GetVertex()->GetPosition();
        const Point r = Inward(n, pa.Subtract(u->GetPosition()));
        if (Unit(q.Subtract(pa)).Dot(r) <= 0.00005) {
            points.push_back(CornerPoint(pa, r, Inward(n, q.Subtract(pa)), s, false));
            sources.push_back(a);
        }
    }
    // Inner points between consecutive set edges of the run.
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        CqdVertex* v = run[i]->GetVertex();
        const Point d1 = v->GetPosition().Subtract(StartOf(run[i])->GetPosition());
        const Point d2 = run[i + 1]->GetVertex()->GetPosition().Subtract(v->GetPosition());
        points.push_back(CornerPoint(v->GetPosition(), Inward(n, d1), Inward(n, d2), s, true));
        sources.push_back(v);
    }
    // End corner at x.
    if (CqdHalfEdge* atX = FaceHalfEdgeEndingAt(face, x)) {
        const Point px = x->GetPosition();
        const Point p = StartOf(atX)->GetPosition();
        const Point r = Inward(n, w->GetPosition().Subtract(px));
        if (Unit(p.Subtract(w->GetPosition())).Dot(r) <= 0.00005) {
            points.push_back(CornerPoint(px, Inward(n, px.Subtract(p)), r, s, false));
            sources.push_back(x);
        }
    }
    if (points.empty()) {
        ConnectVertices(u, w);
        return;
    }
    const std::int32_t before = m_mesh->CountVertices();
    const CqdCollection<Point> along = ToCollection(points);
    if (CqdEdge* joined = FindEdge(w, u)) {
        SplitFaceAlong(FaceOf(HalfEdgeEndingAt(joined, u)), u, w, along, m_mesh->GetFaceList(), m_mesh->GetEdgeList(),
                       m_mesh->GetVertexList());
    } else {
        ConnectVerticesAlong(u, w, along);
    }
    const std::int32_t made = m_mesh->CountVertices() - before;
    for (std::int32_t i = 0; i < made && i < static_cast<std::int32_t>(sources.size()); ++i)
        ConnectVertices(m_mesh->GetVertex(before + i), sources[static_cast<std::size_t>(i)]);
}

int CqdTopoMeshEditor::ChamferEdgesPass(CqdCollection<CqdEdge*> edges, std::int32_t remaining, std::int32_t total,
                                        double x) {
    if (!m_mesh) return kNoMesh;
    if (remaining <= 0) return kDone;
    ChamferPass pass;
    pass.mesh = m_mesh;
    pass.stamp = m_mesh->GetStamp();
    pass.inSet = pass.stamp + 1;
    const std::int32_t stamp = pass.stamp;
    const std::int32_t inSet = pass.inSet;

    // The set, each edge once; marks left at stamp + 1 around it would pass for membership.
    std::vector<CqdEdge*> set;
    for (CqdEdge* e : edges) {
        if (!e || !e->GetSecondHalfEdge()) continue;
        e->mark = stamp;
        for (CqdHalfEdge* side : {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()}) {
            for (CqdHalfEdge* h : side->GetVertex()->GetIncoming()) {
                h->GetEdge()->mark = stamp;
                if (h->GetFace()) h->GetFace()->mark = stamp;
                if (CqdVertex* other = StartOf(h)) other->mark = stamp;
            }
            if (side->GetFace())
                for (CqdHalfEdge* h : Ring(side->GetFace())) h->GetEdge()->mark = stamp;
        }
    }
    for (CqdEdge* e : edges) {
        if (!e || !e->GetSecondHalfEdge() || e->mark == inSet) continue;
        e->mark = inSet;
        set.push_back(e);
        if (!e->GetFirstHalfEdge()->GetFace() || !e->GetSecondHalfEdge()->GetFace()) {
            for (CqdEdge* f : set) f->mark = stamp;
            return kBorderEdge;
        }
    }
    std::vector<CqdVertex*> setVertices;
    for (CqdEdge* e : set)
        for (CqdHalfEdge* side : {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()})
            if (side->GetVertex()->mark != inSet) {
                side->GetVertex()->mark = inSet;
                setVertices.push_back(side->GetVertex());
            }

    // Covered faces: every edge in the set.
    for (CqdEdge* e : set)
        for (CqdHalfEdge* side : {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()}) {
            CqdFace* f = side->GetFace();
            if (f->mark == inSet) continue;
            const std::vector<CqdHalfEdge*> ring = Ring(f);
            if (std::all_of(ring.begin(), ring.end(), [&](CqdHalfEdge* h) { return h->GetEdge()->mark == inSet; })) {
                f->mark = inSet;
                pass.covered.push_back(f);
            }
        }

    // The limit of the offset, the edges the cuts go on, and the reference edge.
    double limit = 99999.0;
    std::vector<CqdEdge*> touched;
    for (CqdVertex* v : setVertices) {
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* e : around) {
            if (e->mark == inSet) continue;
            e->mark = inSet;
            touched.push_back(e);
            double length = Length(e);
            if (e->OtherVertex(v)->mark == inSet) length /= 2;
            if (length < limit) limit = length;
        }
    }
    for (CqdFace* g : pass.covered) {
        const Point centroid = g->GetCentroid();
        for (CqdHalfEdge* h : Ring(g)) {
            CqdVertex* p = nullptr;
            CqdVertex* q = nullptr;
            h->GetEdge()->GetVertices(p, q);
            const Point middle = p->GetPosition().Add(q->GetPosition()).Scale(0.5);
            for (double candidate : {0.99 * Distance(centroid, middle), 0.99 * Length(h->GetNext()->GetEdge()),
                                     0.99 * Length(h->GetEdge())})
                if (candidate < limit) limit = candidate;
        }
    }
    CqdEdge* reference = nullptr;
    double shortest = 0.0;
    for (CqdEdge* e : set)
        if (!reference || Length(e) < shortest) {
            reference = e;
            shortest = Length(e);
        }

    // The offset of this pass: passes shrink geometrically.
    if (total == 1) {
        pass.s = x * limit;
    } else if (remaining == total) {
        pass.s = x * limit * std::pow(2.0, total - 1) / (std::pow(2.0, total) - 1);
    } else if (reference) {
        CqdHalfEdge* m = reference->GetFirstHalfEdge();
        const Point at = m->GetVertex()->GetPosition();
        const Point k = Unit(m->GetNext()->GetVertex()->GetPosition().Subtract(at));
        const Point j = Unit(m->GetTwin()->GetPrev()->GetTwin()->GetVertex()->GetPosition().Subtract(at));
        const double d = Distance(k.Scale(limit), j.Scale(limit));
        pass.s = limit / (d / (2 * limit) + 1);
    }

    // Cuts at distance s from every set vertex along the touched edges.
    for (CqdEdge* e : touched) {
        e->mark = stamp;
        const double length = Length(e);
        if (!(length > 0.0)) continue;
        double f = pass.s / length;
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        if (a->mark == inSet && b->mark == inSet) {
            SplitEdge(e, static_cast<float>(f));
            f = 1 - f / (1 - f);
        } else if (a->mark == inSet) {
            f = 1 - f;
        }
        SplitEdge(e, static_cast<float>(f));
    }
    // Edges between two covered faces leave the set.
    for (CqdFace* g : pass.covered)
        for (CqdHalfEdge* h : Ring(g))
            if (pass.IsCovered(FaceOf(h->GetTwin()))) h->GetEdge()->mark = stamp;

    // Contours: one starting half-edge each, on the sides of set edges whose faces are not covered.
    std::vector<CqdHalfEdge*> starts;
    std::unordered_set<const CqdHalfEdge*> visited;
    for (CqdEdge* e : set) {
        if (e->mark != inSet) continue;
        for (CqdHalfEdge* side : {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()}) {
            if (pass.IsCovered(side->GetFace()) || visited.count(side)) continue;
            visited.insert(side);
            starts.push_back(side);
            ChamferContour(pass, side, false, visited);
        }
    }
    // Chamfer lines along every contour.
    for (CqdEdge* e : set)
        if (!pass.IsCovered(e->GetFirstHalfEdge()->GetFace()) || !pass.IsCovered(e->GetSecondHalfEdge()->GetFace()))
            e->mark = inSet;
    for (CqdHalfEdge* start : starts) {
        std::unordered_set<const CqdHalfEdge*> ignored;
        ChamferContour(pass, start, true, ignored);
    }
    for (CqdVertex* v : setVertices) v->mark = inSet;

    // Covered faces are inset: a smaller copy of each inside it, joined by a quad along each side.
    for (CqdFace* g : pass.covered) {
        const std::vector<CqdHalfEdge*> ring = Ring(g);
        const std::size_t k = ring.size();
        if (k < 3) continue;
        std::vector<CqdVertex*> c;
        for (CqdHalfEdge* h : ring) c.push_back(h->GetVertex());
        const Point normal = Unit(g->ComputeNormal());
        const Point centroid = g->GetCentroid();
        std::vector<Point> q(k);
        if (k == 3) {
            const Point c0 = c[0]->GetPosition();
            const double alpha = std::acos(
                std::clamp(Unit(c[2]->GetPosition().Subtract(c0)).Dot(Unit(centroid.Subtract(c0))), -1.0, 1.0));
            const double p = pass.s / std::sin(alpha);
            for (std::size_t i = 0; i < 3; ++i) {
                const Point ci = c[i]->GetPosition();
                const double toCentre = Distance(ci, centroid);
                q[i] = ci.Add(Unit(centroid.Subtract(ci)).Scale(p < toCentre ? p : 0.99 * toCentre));
            }
        } else {
            for (std::size_t i = 0; i < k; ++i) {
                const Point ci = c[i]->GetPosition();
                const Point kk = Inward(normal, c[(i + 1) % k]->GetPosition().Subtract(ci));
                const Point l = Inward(normal, ci.Subtract(c[(i + k - 1) % k]->GetPosition()));
                if (kk.Dot(l) >= 0.75) {
                    q[i] = ci.Add(kk.Add(l).Scale(pass.s / 2));
                } else {
                    const Point bisector = Unit(kk.Scale(pass.s).Add(l.Scale(pass.s)));
                    const double beta = std::acos(
                        std::clamp(bisector.Dot(Unit(c[(i + 1) % k]->GetPosition().Subtract(ci))), -1.0, 1.0));
                    q[i] = ci.Add(bisector.Scale(pass.s / std::sin(beta)));
                }
            }
        }
        for (CqdVertex* v : c) v->mark = stamp;
        std::vector<CqdVertex*> made(k, nullptr);
        const std::int32_t before = m_mesh->CountVertices();
        const CqdCollection<Point> first = ToCollection(std::vector<Point>{q[1], q[0]});
        if (CqdEdge* joined = FindEdge(c[1], c[0]))
            SplitFaceAlong(FaceOf(HalfEdgeEndingAt(joined, c[1])), c[1], c[0], first, m_mesh->GetFaceList(),
                           m_mesh->GetEdgeList(), m_mesh->GetVertexList());
        else
            ConnectVerticesAlong(c[1], c[0], first);
        if (m_mesh->CountVertices() != before + 2) continue;
        made[1] = m_mesh->GetVertex(before);
        made[0] = m_mesh->GetVertex(before + 1);
        for (std::size_t i = 2; i < k; ++i) {
            const std::int32_t count = m_mesh->CountVertices();
            ConnectVerticesAlong(c[i], made[i - 1], ToCollection(std::vector<Point>{q[i]}));
            if (m_mesh->CountVertices() != count + 1) break;
            made[i] = m_mesh->GetVertex(count);
        }
        if (made[k - 1]) ConnectVertices(made[0], made[k - 1]);
    }

    // The edges facing the set across the new strips, by their ends: the merges below free
    // records and make none of vertices, so a vertex still listed afterwards is the same vertex.
    std::vector<std::pair<CqdVertex*, CqdVertex*>> noted;
    const auto note = [&](CqdHalfEdge* h) {
        if (!h || !h->GetNext() || !h->GetNext()->GetNext()) return;
        CqdEdge* e = h->GetNext()->GetNext()->GetEdge();
        CqdVertex* p = nullptr;
        CqdVertex* q = nullptr;
        e->GetVertices(p, q);
        noted.emplace_back(p, q);
    };
    for (CqdEdge* e : set) {
        note(e->GetFirstHalfEdge());
        note(e->GetSecondHalfEdge());
    }
    std::vector<std::pair<CqdVertex*, CqdVertex*>> patchPairs;
    for (CqdVertex* v : setVertices) {
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        int inner = 0;
        for (CqdEdge* e : around) inner += e->mark == inSet ? 1 : 0;
        if (inner <= 2) continue;
        std::vector<CqdVertex*> far;
        for (CqdEdge* e : around)
            if (e->mark != inSet) far.push_back(e->OtherVertex(v));
        for (std::size_t i = 0; i < far.size(); ++i)
            patchPairs.emplace_back(far[i], far[(i + far.size() - 1) % far.size()]);
    }
    const auto listed = [this](const CqdVertex* v) {
        return v && m_mesh->Vertices().Contains(const_cast<CqdVertex*>(v));
    };
    for (CqdVertex* v : setVertices) {
        if (!listed(v)) continue;
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        std::vector<CqdVertex*> far;
        for (CqdEdge* e : around)
            if (e->mark != inSet) far.push_back(e->OtherVertex(v));
        v->mark = stamp;
        CqdCollection<CqdFace*> faces;
        v->GetFacesAround(faces);
        if (!faces.IsEmpty()) MergeFaceSet(faces);
        for (std::size_t i = 1; i < far.size(); ++i)
            if (listed(far[i]) && listed(far[i - 1])) ConnectVertices(far[i], far[i - 1]);
        if (far.size() > 1 && listed(far.front()) && listed(far.back())) ConnectVertices(far.front(), far.back());
    }
    noted.insert(noted.end(), patchPairs.begin(), patchPairs.end());

    CqdCollection<CqdEdge*> next;
    for (const auto& [p, q] : noted) {
        if (!listed(p) || !listed(q)) continue;
        CqdEdge* e = FindEdge(p, q);
        if (!e || !e->GetFirstHalfEdge() || e->mark == inSet) continue;
        e->mark = inSet;
        next.Append(e);
    }
    for (CqdEdge* e : next) e->mark = stamp;
    m_mesh->ClearSelection();
    for (CqdEdge* e : next) m_mesh->SetEdgeSelected(e, true);
    for (CqdVertex* v : pass.borderVertices) {
        if (!listed(v)) continue;
        v->mark = inSet;
        CqdCollection<CqdFace*> around;
        v->GetFacesAround(around);
        for (CqdFace* f : around) f->mark = inSet;
        m_mesh->RemoveVertex(v);
    }
    for (CqdFace* g : pass.covered)
        if (m_mesh->Faces().Contains(g)) g->mark = stamp;
    // The border vertices' removals may have taken edges of the next set with their faces; the
    // removals make nothing, so an edge still listed is the same edge.
    const std::unordered_set<const CqdEdge*> listedEdges(m_mesh->Edges().begin(), m_mesh->Edges().end());
    CqdCollection<CqdEdge*> left;
    for (CqdEdge* e : next)
        if (listedEdges.count(e)) left.Append(e);

    // A pass that left no edges for the next has nothing to go on with.
    if (!left.IsEmpty()) ChamferEdgesPass(left, remaining - 1, total, x);
    return kDone;
}

int CqdTopoMeshEditor::ChamferFaceEdges(CqdCollection<CqdFace*> faces, double x) {
    if (!m_mesh) return kNoMesh;
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdFace* f : faces)
        for (CqdEdge* e : RingEdges(f)) e->mark = stamp + 1;
    CqdCollection<CqdEdge*> edges;
    for (CqdFace* f : faces)
        for (CqdEdge* e : RingEdges(f))
            if (e->mark == stamp + 1) {
                edges.Append(e);
                e->mark = stamp;
            }
    ChamferEdges(edges, x, 1);
    return kDone;
}
