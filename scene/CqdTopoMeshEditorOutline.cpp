// Outlines: a closed polyline imprinted into one face or across several (the faces it crosses
// are cut along it), and embossed (the outlined faces extruded along their normal).
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdGeometricTests.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

using TopoMeshEditorOutlinePoint = CqdVect3<double>;

// No ring edge of face other than skip's meets the segment from v to p anywhere but at v.
bool ClearSight(const std::vector<CqdHalfEdge*>& ring, const CqdHalfEdge* skip, const TopoMeshEditorOutlinePoint& v,
                const TopoMeshEditorOutlinePoint& p) {
    // Every ring edge but skip is tested, so one call costs a full walk of the ring, and
    // ImprintOne makes that call for every corner and point that improves on the best distance so
    // far.
    for (const CqdHalfEdge* h : ring) {
        if (h == skip) continue;
        TopoMeshEditorOutlinePoint at;
        // The ring edge that leaves v also meets the segment there, and skip covers only the one
        // that ends at v, so a meeting exactly at v does not block the view.
        if (SegmentsCross(h->GetVertex()->GetPosition(), StartOf(h)->GetPosition(), v, p, at) && !(at == v))
            return false;
    }
    return true;
}

// The fraction that CqdEdge::Split takes to put a vertex at x on h's edge.
float SplitFraction(const CqdHalfEdge* h, const TopoMeshEditorOutlinePoint& x) {
    const TopoMeshEditorOutlinePoint end = h->GetVertex()->GetPosition();
    const TopoMeshEditorOutlinePoint start = StartOf(h)->GetPosition();
    // The result is measured from the start of the edge's first half-edge, whichever side h is.
    // With an edge of length 10 and x 3 from h's end, s is 0.3; if h is the first half-edge it
    // becomes 0.7, otherwise h's end is already that start and 0.3 stands. The edge must have a
    // length above zero, since it is the divisor.
    double s = Distance(end, x) / Distance(end, start);
    if (h->GetEdge()->GetFirstHalfEdge() == h) s = 1.0 - s;
    return static_cast<float>(s);
}

}  // namespace

int CqdTopoMeshEditor::ImprintOutlineOnFace(CqdCollection<CqdVect3<double>>* outline, CqdFace* face) {
    CqdHalfEdge* closing = nullptr;
    return ImprintOne(outline, face, nullptr, closing);
}

// Cuts the outline into the face in two steps: a first cut runs from one border vertex through
// part of the outline to the neighbouring border vertex, and a second joins the two ends of that
// part through the remaining points. On success the outline is rewritten to include its crossings
// with the ring, and nearest, when given, has one entry for each of those points at the same
// index. Every refusal comes before the rewrite, so the outline and mesh are then unchanged.
int CqdTopoMeshEditor::ImprintOne(CqdCollection<CqdVect3<double>>* outline, CqdFace* face,
                                  std::vector<std::pair<CqdHalfEdge*, double>>* nearest, CqdHalfEdge*& closing) {
    // Cleared before the first check, so that a caller can tell from a null that there is no
    // finished outline to work on.
    closing = nullptr;
    if (!m_mesh) return kNoMesh;
    if (!face || !face->GetFirstHalfEdge()) return kBadArrangement;
    if (!outline || outline->IsEmpty()) return kOutOfRange;
    // An outline needs three points (the two cuts need an attachment each).
    if (outline->Count() < 3) return kOutOfRange;
    const std::vector<CqdHalfEdge*> ring = Ring(face);

    // The outline with the points where it crosses the face's ring.
    const std::vector<TopoMeshEditorOutlinePoint> w = ToVector(*outline);
    std::vector<TopoMeshEditorOutlinePoint> points;
    TopoMeshEditorOutlinePoint previous = w[0];
    // The walk ends when it comes back to the first position, so an outline given as A, B, C and
    // one that repeats its start as A, B, C, A both yield A, B, C plus crossings. The cap on the
    // size only bounds the loop.
    for (std::size_t i = 1;; i = (i + 1) % w.size()) {
        points.push_back(previous);
        const TopoMeshEditorOutlinePoint current = w[i];
        for (CqdHalfEdge* h : ring) {
            TopoMeshEditorOutlinePoint at;
            if (SegmentsCrossStrict(h->GetVertex()->GetPosition(), StartOf(h)->GetPosition(), previous, current, at))
                points.push_back(at);
        }
        previous = current;
        if (current == w[0] || points.size() > 100000) break;
    }
    const std::size_t n = points.size();

    // The nearest ring edge of each point, for the emboss's clean-up along the face's border.
    if (nearest) {
        // The start value is also a limit: a point with no ring edge closer than 99999 keeps a
        // null half-edge, which the emboss skips.
        nearest->assign(n, {nullptr, 99999.0});
        for (std::size_t k = 0; k < n; ++k) {
            const TopoMeshEditorOutlinePoint& p = points[k];
            for (CqdHalfEdge* h : ring) {
                const TopoMeshEditorOutlinePoint e = h->GetVertex()->GetPosition();
                const TopoMeshEditorOutlinePoint s = StartOf(h)->GetPosition();
                // Measuring from the farther end puts the foot of p at least halfway along the
                // edge, so only an overshoot past the near end needs a case of its own. With the
                // far end at (0,0) and the near end at (10,0), p at (7,2) gives t = 7 and distance
                // 2 to the foot (7,0); p at (12,0) gives t = 12, beyond the length, and distance 2
                // to the near end.
                const bool endIsFar = Distance(e, p) >= Distance(s, p);
                const TopoMeshEditorOutlinePoint nearEnd = endIsFar ? s : e;
                const TopoMeshEditorOutlinePoint farEnd = endIsFar ? e : s;
                const TopoMeshEditorOutlinePoint d = Unit(nearEnd.Subtract(farEnd));
                const double length = Distance(e, s);
                const double t = Unit(p.Subtract(farEnd)).Dot(d) * Distance(p, farEnd);
                const double distance = t >= length ? Distance(nearEnd, p) : Distance(farEnd.Add(d.Scale(t)), p);
                // The strict comparison lets the earlier ring edge win a tie, as happens for a
                // point that lies on a corner shared by two edges.
                if (distance < (*nearest)[k].second) (*nearest)[k] = {h, distance};
            }
        }
    }

    // The first attachment: the corner nearest to a point that it sees without crossing the ring.
    double best = 99999.0;
    CqdVertex* v = nullptr;
    CqdVertex* before = nullptr;
    CqdVertex* after = nullptr;
    // An index of n means that no point has been chosen; attach uses the same mark.
    std::size_t vPoint = n;
    for (std::size_t k = 0; k < n; ++k)
        for (CqdHalfEdge* h : ring) {
            const TopoMeshEditorOutlinePoint corner = h->GetVertex()->GetPosition();
            const double d = Distance(corner, points[k]);
            // The cheap distance test comes first, so the ring is searched only for pairs that
            // would improve the result.
            if (d < best && ClearSight(ring, h, corner, points[k])) {
                best = d;
                v = h->GetVertex();
                vPoint = k;
                before = StartOf(h);
                after = h->GetNext()->GetVertex();
            }
        }
    if (!v) return kOutOfRange;
    // The second: v's neighbour on either side nearest to another point it sees.
    const auto attach = [&](CqdVertex* corner, std::size_t& at) {
        double nearestDistance = 99999.0;
        at = n;
        const CqdHalfEdge* own = FaceHalfEdgeEndingAt(face, corner);
        for (std::size_t k = 0; k < n; ++k) {
            // The point taken by v is left out, so the two attachments never share an outline
            // point.
            if (k == vPoint) continue;
            const double d = Distance(corner->GetPosition(), points[k]);
            if (d < nearestDistance && ClearSight(ring, own, corner->GetPosition(), points[k])) {
                nearestDistance = d;
                at = k;
            }
        }
        return nearestDistance;
    };
    std::size_t beforePoint = n;
    std::size_t afterPoint = n;
    const double beforeDistance = attach(before, beforePoint);
    const double afterDistance = attach(after, afterPoint);
    // Both choices keep one order: the ring runs from secondVertex straight to firstVertex, as v
    // to after or as before to v. The search for the closing half-edge further down depends on
    // this. On equal distances the pair with after is kept.
    CqdVertex* firstVertex = after;
    std::size_t firstPoint = afterPoint;
    CqdVertex* secondVertex = v;
    std::size_t secondPoint = vPoint;
    if (beforeDistance < afterDistance) {
        firstVertex = v;
        firstPoint = vPoint;
        secondVertex = before;
        secondPoint = beforePoint;
    }
    // Either index is still n when its corner sees no other point, and the two vertices must
    // differ for there to be a border edge between them.
    if (firstPoint == n || secondPoint == n || firstVertex == secondVertex) return kOutOfRange;

    CqdCollection<TopoMeshEditorOutlinePoint> q;
    // q takes the points from firstPoint forward to secondPoint, both included, and r takes those
    // left over. With n = 5, firstPoint = 3 and secondPoint = 1, q is 3, 4, 0, 1 and r is 2. When
    // secondPoint comes directly before firstPoint, r is empty and the outline closes with a
    // single edge.
    for (std::size_t k = firstPoint;; k = (k + 1) % n) {
        q.Append(points[k]);
        if (k == secondPoint) break;
    }
    CqdCollection<TopoMeshEditorOutlinePoint> r;
    for (std::size_t k = (secondPoint + 1) % n; k != firstPoint; k = (k + 1) % n) r.Append(points[k]);

    // From here on the indices in nearest match the caller's outline, which the emboss relies on
    // to look up positions.
    outline->Clear();
    for (const TopoMeshEditorOutlinePoint& p : points) outline->Append(p);
    SplitFaceAlong(face, firstVertex, secondVertex, q, m_mesh->GetFaceList(), m_mesh->GetEdgeList(),
                   m_mesh->GetVertexList());
    // h is the border edge's side that runs from secondVertex to firstVertex, in the piece
    // enclosed by the first cut. Two steps back from h end at the last point of q, and one step
    // forward ends at its first, so joining these through r closes the outline and leaves h in the
    // piece outside it.
    CqdHalfEdge* h = HalfEdgeEndingAt(FindEdge(firstVertex, secondVertex), firstVertex);
    if (h && h->GetFace()) {
        ConnectVerticesAlong(h->GetPrev()->GetPrev()->GetVertex(), h->GetNext()->GetVertex(), r);
        closing = h;
    }
    return kDone;
}

int CqdTopoMeshEditor::EmbossOutlineOnFace(CqdCollection<CqdVect3<double>>* outline, CqdFace* face, double distance) {
    std::vector<std::pair<CqdHalfEdge*, double>> nearest;
    CqdHalfEdge* h = nullptr;
    const int result = ImprintOne(outline, face, &nearest, h);
    if (result != kDone || !h) return result;
    // From the border edge, the next half-edge reaches the outline and the one after it runs along
    // the outline on its outer side, so its twin belongs to the outlined face.
    CqdHalfEdge* g = h->GetNext() ? h->GetNext()->GetNext() : nullptr;
    CqdFace* outlined = g ? FaceOf(g->GetTwin()) : nullptr;
    // The offset is the unit normal times distance, so a negative distance points it against the
    // normal.
    if (outlined) ExtrudeFace(outlined, Unit(outlined->ComputeNormal()).Scale(distance));

    // Points that lay on the face's border: join them to the ends of that border edge and let
    // the sliver between go. Each border stretch is held by its ends, in the order first met: a
    // sliver's removal takes the edges it leaves bare with it, and with them the half-edges of
    // stretches not yet reached.
    struct Stretch {
        const CqdHalfEdge* nearest;
        CqdVertex* a;
        CqdVertex* b;
        std::vector<CqdVertex*> vertices;
    };
    std::vector<Stretch> onBorder;
    for (std::size_t k = 0; k < nearest.size() && k < static_cast<std::size_t>(outline->Count()); ++k) {
        // Only points exactly on a border edge count; a point at the smallest distance from it is
        // left alone.
        if (nearest[k].second != 0.0 || !nearest[k].first) continue;
        CqdHalfEdge* w = nearest[k].first;
        if (!w->GetFace()) continue;
        CqdVertex* found = nullptr;
        // The outline holds positions only, so the vertex made for a point is found again by exact
        // position in the ring of the border edge's face.
        for (CqdHalfEdge* x : Ring(w->GetFace()))
            if (x->GetVertex()->GetPosition() == outline->GetAt(static_cast<std::int32_t>(k))) found = x->GetVertex();
        if (!found) continue;
        // The stored half-edge serves only as a key to group points of one border edge; it is not
        // followed later, because a removal may have freed it.
        auto entry = std::find_if(onBorder.begin(), onBorder.end(), [w](const Stretch& e) { return e.nearest == w; });
        if (entry == onBorder.end()) entry = onBorder.insert(onBorder.end(), {w, w->GetVertex(), StartOf(w), {}});
        entry->vertices.push_back(found);
    }
    // Looks the pointer up in the mesh's list without following it, so it can be asked about a
    // vertex that an earlier removal has freed.
    const auto listed = [this](CqdVertex* v) { return v && m_mesh->Vertices().Contains(v); };
    for (Stretch& stretch : onBorder) {
        CqdVertex* a = stretch.a;
        CqdVertex* b = stretch.b;
        if (!listed(a) || !listed(b)) continue;
        // The edge is looked up afresh from its ends. Since a was the end of the original
        // half-edge, asking for the side that ends at a gives the same side again.
        CqdHalfEdge* w = HalfEdgeEndingAt(FindEdge(a, b), a);
        if (!w || !w->GetFace()) continue;
        std::vector<CqdVertex*>& vertices = stretch.vertices;
        vertices.erase(std::remove_if(vertices.begin(), vertices.end(), [&](CqdVertex* x) { return !listed(x); }),
                       vertices.end());
        if (vertices.empty()) continue;
        CqdVertex* nearA = nullptr;
        CqdVertex* nearB = nullptr;
        double bestA = 99999.0;
        double bestB = 99999.0;
        // Finds the outline vertex closest to each end. With a at 0, b at 10 and vertices at 3 and
        // 7, a is joined to 3 and b to 7; a lone vertex is joined to both ends.
        for (CqdVertex* x : vertices) {
            if (Distance(x->GetPosition(), a->GetPosition()) < bestA) {
                bestA = Distance(x->GetPosition(), a->GetPosition());
                nearA = x;
            }
            if (Distance(x->GetPosition(), b->GetPosition()) < bestB) {
                bestB = Distance(x->GetPosition(), b->GetPosition());
                nearB = x;
            }
        }
        ConnectVertices(a, nearA);
        ConnectVertices(b, nearB);
        // The face is read only after both joins, since they can split the one that w belonged to.
        if (CqdFace* sliver = w->GetFace()) m_mesh->RemoveFace(sliver);
    }
    return kDone;
}

// Follows the outline from face to face, collecting points while it stays in one and cutting that
// face from the crossing where it entered to the crossing where it leaves. The vertices laid down
// are kept in order in chain, from which the enclosed faces are gathered at the end. The outline
// itself is only read.
int CqdTopoMeshEditor::ImprintAcross(CqdCollection<CqdVect3<double>>* outline, const std::vector<CqdFace*>& holder,
                                     std::vector<CqdFace*>& enclosed) {
    const std::vector<TopoMeshEditorOutlinePoint> points = ToVector(*outline);
    const std::size_t n = points.size();
    // A working copy, because a cut moves some points from the face they were given to the new
    // piece.
    std::vector<CqdFace*> faceOf = holder;
    // The walk starts at the first point (taking them from the last on) whose face differs from
    // the one before it.
    std::size_t start = n;
    // For faces A, A, B, B the search compares point 3 with 2, then 0 with 3, and starts at 0,
    // with B as the current face. Starting at a change of face means that the points of a run are
    // not divided between the start and end of the walk.
    for (std::size_t j = 0; j < n && start == n; ++j) {
        const std::size_t k = (n - 1 + j) % n;
        if (faceOf[k] != faceOf[(k + n - 1) % n]) start = k;
    }
    if (start == n) return kOutOfRange;
    CqdFace* current = faceOf[(start + n - 1) % n];
    TopoMeshEditorOutlinePoint previous = points[(start + n - 1) % n];
    CqdVertex* lastCrossing = nullptr;
    CqdVertex* firstCrossing = nullptr;
    CqdCollection<TopoMeshEditorOutlinePoint> k;
    std::vector<CqdVertex*> chain;
    const auto cut = [&](CqdFace* face, CqdVertex* from, CqdVertex* to) {
        const std::int32_t before = m_mesh->CountVertices();
        if (!face || !from || !to ||
            !SplitFaceAlong(face, from, to, k, m_mesh->GetFaceList(), m_mesh->GetEdgeList(), m_mesh->GetVertexList()))
            return false;
        // The vertices of the path are taken from the end of the mesh's list in the order they
        // were added, which must be the order along the outline, as neighbours in chain are later
        // looked up as edges.
        for (std::int32_t i = before; i < m_mesh->CountVertices(); ++i) chain.push_back(m_mesh->GetVertex(i));
        // Points the map gives to the face that now lie in the piece the cut made.
        CqdFace* made = m_mesh->GetFace(m_mesh->CountFaces() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (faceOf[i] == face && IsPointInFace(points[i], made)) faceOf[i] = made;
        return true;
    };
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t j = (start + step) % n;
        const TopoMeshEditorOutlinePoint& p = points[j];
        CqdFace* g = faceOf[j];
        if (g == current) {
            k.Append(p);
            previous = p;
            continue;
        }
        const bool neighbours = FacesShareEdge(g, current);
        CqdVertex* existing = nullptr;
        CqdHalfEdge* crossed = nullptr;
        TopoMeshEditorOutlinePoint crossingPoint;
        for (CqdHalfEdge* h : Ring(current)) {
            TopoMeshEditorOutlinePoint x;
            if (!ProjectOntoEdge(h->GetVertex(), StartOf(h), previous, p, x)) continue;
            // A crossing that falls on a corner reuses that vertex, and it takes precedence over a
            // split of an edge also found in this ring.
            if (x == h->GetVertex()->GetPosition())
                existing = h->GetVertex();
            else if (x == StartOf(h)->GetPosition())
                existing = StartOf(h);
            else {
                crossed = h;
                crossingPoint = x;
            }
        }
        CqdVertex* crossing = existing;
        // Taken before the split below, which changes the edge that crossed belongs to.
        CqdFace* across = crossed ? FaceOf(crossed->GetTwin()) : nullptr;
        if (!crossing && crossed) {
            SplitEdge(crossed->GetEdge(), SplitFraction(crossed, crossingPoint));
            crossing = m_mesh->GetVertex(m_mesh->CountVertices() - 1);
        }
        // A segment that leaves the face through no edge is outside what the walk can follow: the
        // point stays with the current face.
        if (!crossing) {
            k.Append(p);
            previous = p;
            continue;
        }
        // The first crossing has no partner yet, so nothing is cut there; it is remembered for the
        // cut that closes the loop.
        if (!firstCrossing) firstCrossing = crossing;
        if (lastCrossing) {
            // The cut adds the inner vertices to chain first and the crossing follows, which keeps
            // chain in outline order.
            cut(current, lastCrossing, crossing);
            chain.push_back(crossing);
            k.Clear();
        } else {
            chain.push_back(crossing);
        }
        k.Append(p);
        if (!neighbours && across) {
            // Through the faces between: each crossed edge is split and joined to the crossing
            // before it.
            CqdFace* between = across;
            CqdVertex* at = crossing;
            // The face count bounds the walk, so that it ends even if the faces lead back to one
            // another.
            for (std::int32_t guard = m_mesh->CountFaces(); between && between != g && guard > 0; --guard) {
                CqdHalfEdge* hit = nullptr;
                TopoMeshEditorOutlinePoint x;
                const std::vector<CqdHalfEdge*> ring = Ring(between);
                for (std::size_t i = 1; i <= ring.size() && !hit; ++i) {
                    CqdHalfEdge* h = ring[i % ring.size()];
                    if (SegmentsCrossStrict(h->GetVertex()->GetPosition(), StartOf(h)->GetPosition(), at->GetPosition(),
                                            p, x))
                        hit = h;
                }
                if (!hit) break;
                // The next face is read before the split for the same reason as across. Each turn
                // then joins the new vertex to the previous one, cutting the face between them,
                // until g is reached or no edge is hit.
                CqdFace* next = FaceOf(hit->GetTwin());
                SplitEdge(hit->GetEdge(), SplitFraction(hit, x));
                CqdVertex* made = m_mesh->GetVertex(m_mesh->CountVertices() - 1);
                ConnectVertices(made, at);
                chain.push_back(made);
                at = made;
                between = next;
            }
            lastCrossing = at;
        } else {
            lastCrossing = crossing;
        }
        current = g;
        previous = p;
    }
    // Closes the loop in the face where the walk began. For faces A, A, B, B the first crossing x1
    // is on the way into A, the cut of A runs x1, p0, p1, x2, and this one cuts B along x2, p2,
    // p3, x1. The chain is then x1, p0, p1, x2, p2, p3.
    cut(current, lastCrossing, firstCrossing);

    // The faces on the left of the outline, and every face reached from them without crossing it.
    std::unordered_set<const CqdEdge*> outlineEdges;
    std::unordered_set<const CqdFace*> inside;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // For i = 0 this is the last vertex, so the closing edge of the loop is included.
        CqdVertex* a = chain[(i + chain.size() - 1) % chain.size()];
        CqdVertex* b = chain[i];
        CqdEdge* e = FindEdge(a, b);
        if (!e) continue;
        outlineEdges.insert(e);
        CqdFace* f = FaceOf(HalfEdgeEndingAt(e, b));
        if (f && inside.insert(f).second) enclosed.push_back(f);
    }
    // The list grows while it is walked, which makes it the queue of the search; an index stays
    // valid when push_back moves the storage, where an iterator would not.
    for (std::size_t i = 0; i < enclosed.size(); ++i)
        for (CqdHalfEdge* h : Ring(enclosed[i])) {
            if (outlineEdges.count(h->GetEdge())) continue;
            CqdFace* f = FaceOf(h->GetTwin());
            if (f && inside.insert(f).second) enclosed.push_back(f);
        }
    return kDone;
}

// The first listed face that holds a point takes it, and a point in none of them refuses the call
// before the mesh is touched. An outline within one face comes back with its ring crossings added,
// while one over several faces comes back as it was.
int CqdTopoMeshEditor::ImprintOutlineOnFaces(CqdCollection<CqdVect3<double>>* outline, CqdCollection<CqdFace*>* faces) {
    if (!m_mesh) return kNoMesh;
    if (!outline || !faces || outline->IsEmpty()) return kOutOfRange;
    std::vector<CqdFace*> holder;
    for (const TopoMeshEditorOutlinePoint& p : *outline) {
        CqdFace* found = nullptr;
        for (CqdFace* f : *faces)
            if (f && IsPointInFace(p, f)) {
                found = f;
                break;
            }
        if (!found) return kOutOfRange;
        holder.push_back(found);
    }
    if (std::all_of(holder.begin(), holder.end(), [&](CqdFace* f) { return f == holder[0]; }))
        return ImprintOutlineOnFace(outline, holder[0]);
    std::vector<CqdFace*> enclosed;
    return ImprintAcross(outline, holder, enclosed);
}

int CqdTopoMeshEditor::EmbossOutlineOnFaces(CqdCollection<CqdVect3<double>>* outline, CqdCollection<CqdFace*>* faces,
                                            double distance) {
    if (!m_mesh) return kNoMesh;
    if (!outline || !faces || outline->IsEmpty()) return kOutOfRange;
    // Every face that holds a point counts: a point on an edge between two faces counts twice.
    std::vector<CqdFace*> holder;
    std::size_t found = 0;
    for (const TopoMeshEditorOutlinePoint& p : *outline) {
        CqdFace* last = nullptr;
        for (CqdFace* f : *faces)
            if (f && IsPointInFace(p, f)) {
                last = f;
                ++found;
            }
        holder.push_back(last);
    }
    // With four points, one of them on an edge shared by two listed faces, found is 5 and the
    // outline is refused, whereas ImprintOutlineOnFaces would accept it.
    if (found != static_cast<std::size_t>(outline->Count())) return kOutOfRange;
    if (std::all_of(holder.begin(), holder.end(), [&](CqdFace* f) { return f == holder[0]; }))
        return EmbossOutlineOnFace(outline, holder[0], distance);
    std::vector<CqdFace*> enclosed;
    ImprintAcross(outline, holder, enclosed);
    if (enclosed.empty()) return kDone;
    CqdVect3<double> sum;
    // All enclosed faces move along one common direction. Normals (0,0,1) and (1,0,0) add up to
    // (1,0,1), so a distance of 2 gives an offset of about (1.41, 0, 1.41).
    for (CqdFace* f : enclosed) sum = sum.Add(f->ComputeNormal());
    CqdCollection<CqdFace*> list = ToCollection(enclosed);
    ExtrudeFaces(list, Unit(sum).Scale(distance), 1.0);
    return kDone;
}
