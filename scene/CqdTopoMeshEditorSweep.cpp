// Sweeping faces along a path, and bridging two loops of vertices with a band of faces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/CqdQuaternion.h"
#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

bool IsFinite(const CqdVect3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Extrudes the region once per path segment, so a path of k points gives k - 1 extrusions. The
// mesh selection carries the region from one round to the next: it is cleared, set to the given
// faces, and read back after an extrusion to learn which faces to move on with.
int CqdTopoMeshEditor::SweepFaces(CqdCollection<CqdFace*>* given, CqdCollection<CqdVect3<double>>* path) {
    if (!m_mesh) return kNoMesh;
    if (!given || !path || path->Count() < 2 || given->IsEmpty() || given->Contains(nullptr)) return kOutOfRange;
    // A face named twice is one face of the region, and one face alone is extruded on its own.
    CqdCollection<CqdFace*> faces = Distinct(*given);
    given->SetCursor(given->Count());
    // The first face's flag stands for the whole region, since the loop below overwrites the
    // selection; it is put on the end faces when the path is done.
    const bool selected = faces.GetAt(0)->selected;
    const std::int32_t n = faces.Count();
    m_mesh->ClearSelection();
    std::vector<CqdFace*> working;
    CqdVect3<double> sum;
    for (faces.First(); faces.IsValid(); faces.Next()) {
        CqdFace* f = faces.Current();
        m_mesh->SetFaceSelected(f, true);
        working.push_back(f);
        sum = sum.Add(f->ComputeNormal());
    }
    // The region's mean normal serves as the direction before the first segment, so the first bend
    // is treated like the later ones.
    CqdVect3<double> previousDirection = Unit(sum);
    CqdVect3<double> previousPoint = path->GetAt(0);
    const std::int32_t stamp = m_mesh->GetStamp();
    for (std::int32_t i = 1; i < path->Count(); ++i) {
        const CqdVect3<double> p = path->GetAt(i);
        // Path points count only by their differences; the faces need not lie on the path. Points
        // (0,0,0), (0,0,2), (3,0,2) extrude by (0,0,2) and then by (3,0,0).
        const CqdVect3<double> u = p.Subtract(previousPoint);
        CqdVect3<double> normalSum;
        for (CqdFace* f : working) normalSum = normalSum.Add(f->ComputeNormal());
        const CqdVect3<double> normal = Unit(normalSum);
        std::vector<CqdVertex*> gathered;
        for (CqdFace* f : working)
            for (CqdVertex* v : Corners(f)) {
                v->mark = stamp + 1;
                gathered.push_back(v);
            }
        // The mark removes duplicates: gathered corners hold stamp + 1, and the first meeting sets
        // them back to stamp, so a repeat is skipped. Two quads sharing an edge gather 8 corners
        // but keep 6. Without this, shared corners would weigh double in the centre and be rotated
        // twice.
        std::vector<CqdVertex*> distinct;
        CqdVect3<double> centre;
        for (CqdVertex* v : gathered) {
            if (v->mark != stamp + 1) continue;
            v->mark = stamp;
            distinct.push_back(v);
            centre = centre.Add(v->GetPosition());
        }
        if (!distinct.empty()) centre = centre.Scale(1.0 / static_cast<double>(distinct.size()));
        // Turn the faces so that their mean normal points along the bisector of the previous and
        // the next direction; a bisector of opposite directions does not exist, and then nothing
        // is turned.
        const CqdVect3<double> bisector = Unit(Unit(u).Add(Unit(previousDirection)));
        const CqdVect3<double> axis = bisector.Cross(normal);
        if (IsFinite(bisector) && IsFinite(axis) && (axis.x != 0.0 || axis.y != 0.0 || axis.z != 0.0)) {
            // The axis is bisector x normal, so a negative angle turns the normal towards the
            // bisector. With normal (0,0,1) and a next segment along x, the bisector is about
            // (0.71,0,0.71) and the faces tilt 45 degrees, half of the bend. The clamp matters
            // because rounding can push the dot product just past 1, where acos gives NaN.
            const double angle = -std::acos(std::clamp(bisector.Dot(normal), -1.0, 1.0));
            const CqdMatrix33 r = CqdQuaternion::FromAxisAngle(Unit(axis), angle).ToMatrix();
            for (CqdVertex* v : distinct)
                v->SetPosition(r.MultiplyVector(v->GetPosition().Subtract(centre)).Add(centre));
        }
        if (n == 1) {
            ExtrudeFace(working.front(), u);
        } else {
            CqdCollection<CqdFace*> region = ToCollection(working);
            ExtrudeFaces(region, u, 1.0);
        }
        // The next round measures from this point and bends from this segment. The direction is
        // stored unscaled, as the bisector takes its unit vector anyway.
        previousPoint = p;
        CqdCollection<CqdFace*> now;
        m_mesh->GetSelectedFaces(now);
        working = ToVector(now);
        previousDirection = u;
    }
    for (CqdFace* f : working) m_mesh->SetFaceSelected(f, selected);
    return kDone;
}

int CqdTopoMeshEditor::BridgeFaces(CqdFace* a, CqdFace* b) {
    if (!m_mesh) return kNoMesh;
    if (!a || !b) return kOutOfRange;
    CqdCollection<CqdVertex*> loopA;
    CqdCollection<CqdVertex*> loopB;
    a->GetVertices(loopA);
    b->GetVertices(loopB);
    return BridgeLoops(&loopA, &loopB);
}

// This and the two functions after it differ in the last argument handed to WeldLoops: 1, 2 or 0.
// The null test comes first because the pointers are dereferenced for the call.
int CqdTopoMeshEditor::WeldLoopsOntoFirst(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b) {
    if (!a || !b) return kOutOfRange;
    return WeldLoops(*a, *b, 1);
}

int CqdTopoMeshEditor::WeldLoopsOntoSecond(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b) {
    if (!a || !b) return kOutOfRange;
    return WeldLoops(*a, *b, 2);
}

int CqdTopoMeshEditor::WeldLoopsAtMidpoints(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b) {
    if (!a || !b) return kOutOfRange;
    return WeldLoops(*a, *b, 0);
}

// Lets neighbouring band faces share a rung: the first face that needs it creates it and enters it
// in the mesh, and the next one finds it. The order of from and to matters only for a new edge.
CqdEdge* CqdTopoMeshEditor::FoundOrNew(CqdVertex* from, CqdVertex* to) {
    if (CqdEdge* e = FindEdge(from, to)) return e;
    auto* e = new CqdEdge(from, to);
    m_mesh->AddEdge(e);
    return e;
}

int CqdTopoMeshEditor::BridgeLoops(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b) {
    if (!m_mesh) return kNoMesh;
    if (!a || !b || a->IsEmpty() || b->IsEmpty()) return kOutOfRange;
    CqdVect3<double> centreA;
    CqdVect3<double> centreB;
    CqdFace* faceA = LoopFaceAndCentre(*a, centreA);
    CqdFace* faceB = LoopFaceAndCentre(*b, centreB);
    if (faceA && faceB) {
        if (FacesShareEdge(faceA, faceB)) return kAlreadyJoined;
        // Opposed normals such as (0,0,1) and (0,0,-1) give -1 and pass; perpendicular ones give 0
        // and are refused. The negated comparison refuses NaN too. The test is skipped when either
        // loop has no face.
        if (!(faceA->ComputeNormal().Dot(faceB->ComputeNormal()) < 0.0)) return kNotFacing;
    }
    // The band is built from the loops' own edges: two disjoint simple loops whose neighbours are
    // joined by edges. Anything else is refused before a change.
    if (!IsSimpleLoop(*a) || !IsSimpleLoop(*b)) return kOutOfRange;
    for (CqdVertex* v : *a)
        if (b->Contains(v)) return kOutOfRange;
    for (const CqdCollection<CqdVertex*>* loop : {a, b})
        for (std::int32_t i = 0; i < loop->Count(); ++i)
            if (!FindEdge(loop->GetAt(i), loop->GetAt((i + 1) % loop->Count()))) return kOutOfRange;
    // Finds the vertex of b to pair with a's first one by comparing positions relative to the loop
    // centres. With centres (0,0,0) and (0,0,5) and a[0] at (1,0,0), the target is (1,0,5). If no
    // distance is below the starting bound, partner stays -1 and the call is refused while the
    // mesh is still unchanged.
    const CqdVect3<double> offset = a->GetAt(0)->GetPosition().Subtract(centreA);
    const CqdVect3<double> target = centreB.Add(offset);
    std::int32_t partner = -1;
    double best = 99999.0;
    for (std::int32_t i = 0; i < b->Count(); ++i) {
        const double distance = Distance(b->GetAt(i)->GetPosition(), target);
        if (distance < best) {
            best = distance;
            partner = i;
        }
    }
    if (partner < 0) return kOutOfRange;
    // The end faces must go before the band is built, because the band faces take over their sides
    // of the loop edges.
    if (faceA) m_mesh->DetachFace(faceA);
    if (faceB) m_mesh->DetachFace(faceB);

    const std::int32_t m = b->Count();
    std::vector<CqdVertex*> bb;
    // Walks b backwards from the partner, since loops that face each other run in opposite senses.
    // With m = 4 and partner = 1 the order is 1, 0, 3, 2; adding m keeps the index from going
    // negative.
    for (std::int32_t i = 0; i < m; ++i) bb.push_back(b->GetAt((partner - i + m) % m));
    const std::vector<CqdVertex*> aa = ToVector(*a);
    a->SetCursor(a->Count());
    b->SetCursor(b->Count());
    const auto face = [this](std::initializer_list<CqdEdge*> edges) {
        CqdCollection<CqdEdge*> loop;
        for (CqdEdge* e : edges) loop.Append(e);
        MakeFaceFromEdges(loop);
    };
    if (aa.size() == bb.size()) {
        const std::size_t n = aa.size();
        CqdVertex* va = aa[0];
        CqdVertex* vb = bb[0];
        // Builds n - 1 quads, each between the previous rung and a new one. The quad after the
        // loop closes the band using the first and last rungs, which exist by then, so plain
        // lookups suffice.
        for (std::size_t i = 1; i < n; ++i) {
            face({FindEdge(va, aa[i]), FoundOrNew(aa[i], bb[i]), FindEdge(bb[i], vb), FoundOrNew(vb, va)});
            va = aa[i];
            vb = bb[i];
        }
        face({FindEdge(aa[n - 1], aa[0]), FindEdge(aa[0], bb[0]), FindEdge(bb[0], bb[n - 1]),
              FindEdge(bb[n - 1], aa[n - 1])});
        return kDone;
    }

    std::vector<CqdVertex*> x;
    std::vector<CqdVertex*> y;
    CqdVect3<double> cX;
    CqdVect3<double> cY;
    // x becomes the longer loop and y the shorter. When b is longer both are reversed together,
    // which keeps them side by side and lets x follow its own loop's order, as it does in the
    // other case.
    if (aa.size() < bb.size()) {
        x.assign(bb.rbegin(), bb.rend());
        y.assign(aa.rbegin(), aa.rend());
        cX = centreB;
        cY = centreA;
    } else {
        x = aa;
        y = bb;
        cX = centreA;
        cY = centreB;
    }
    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdVertex* v : x) v->mark = stamp;
    x[0]->mark = stamp + 1;
    // Picks the vertices of x at which the walk below steps along y. Mark stamp means free and
    // stamp + 1 means taken, with x[0] taken for y[0] beforehand. Only the fact of a match is
    // kept, not which y vertex chose it; the walk hands out y in order.
    for (std::size_t j = 1; j < y.size(); ++j) {
        const CqdVect3<double> t = cX.Add(y[j]->GetPosition().Subtract(cY));
        CqdVertex* match = nullptr;
        double nearest = 9999.0;
        for (CqdVertex* v : x) {
            if (v->mark != stamp) continue;
            const double distance = Distance(v->GetPosition(), t);
            if (distance < nearest) {
                nearest = distance;
                match = v;
            }
        }
        if (match) match->mark = stamp + 1;
    }
    CqdVertex* p = x[0];
    CqdVertex* r = y[0];
    std::size_t s = 1;
    // Makes one face per edge of x, where p and r are the ends of the last rung and s is the next
    // y index: a quad if y advances, a triangle if it stays.
    for (std::size_t k = 1; k < x.size(); ++k) {
        CqdVertex* xk = x[k];
        if (xk->mark != stamp + 1) {
            const CqdVect3<double> at = cY.Add(xk->GetPosition().Subtract(cX));
            CqdVertex* q = r;
            // An unmatched vertex may step to y[s] early if that is nearer, but s is left alone.
            // The next matched vertex then finds q equal to r, makes a triangle and only then
            // advances s, so no y vertex is skipped.
            if (s < y.size() && Distance(y[s]->GetPosition(), at) < Distance(r->GetPosition(), at)) q = y[s];
            if (q != r)
                face({FindEdge(p, xk), FoundOrNew(q, xk), FoundOrNew(r, q), FoundOrNew(p, r)});
            else
                face({FindEdge(p, xk), FoundOrNew(q, xk), FoundOrNew(p, q)});
            p = xk;
            r = q;
            continue;
        }
        xk->mark = stamp;
        // Every matched vertex has a partner: one less is matched than the shorter loop has.
        CqdVertex* q = s < y.size() ? y[s] : y.back();
        if (q != r)
            face({FoundOrNew(p, r), FindEdge(xk, p), FoundOrNew(q, xk), FindEdge(r, q)});
        else
            face({FoundOrNew(p, r), FindEdge(xk, p), FoundOrNew(q, xk)});
        p = xk;
        r = q;
        ++s;
    }
    // Closes the band back to the first rung, with a triangle if the walk never left y[0].
    if (r != y[0])
        face({FoundOrNew(p, r), FindEdge(x[0], p), FoundOrNew(y[0], x[0]), FindEdge(r, y[0])});
    else
        face({FoundOrNew(p, r), FindEdge(x[0], p), FoundOrNew(y[0], x[0])});
    for (CqdVertex* v : y) v->mark = stamp;
    for (CqdVertex* v : x) v->mark = stamp;
    return kDone;
}
