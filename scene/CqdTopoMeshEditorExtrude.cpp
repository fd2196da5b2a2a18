// Extrusion: one face moved along a vector, or a connected region moved as one piece (along a
// vector, or at each vertex along the mean normal of the region's faces there), joined to where
// it was by a wall of quads.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

namespace {

// Copies the corners and edges of a face or region, puts new faces over the copies, and closes the
// gap to the old outline with one quad per outline edge. Both forms finish their checks before
// they create or detach anything, then detach the old faces so that the walls can use the sides
// those faces held. The region form also tells its members from the rest of the mesh by a mark of
// stamp + 1 on faces, vertices and edges, and sets rim members back to the stamp as it handles
// them.
CqdEdge* SharpEdge(CqdVertex* a, CqdVertex* b) {
    auto* e = new CqdEdge(a, b);
    e->sharp = true;
    return e;
}

bool IsZero(const CqdVect3<double>& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

bool IsFinite(const CqdVect3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

int CqdTopoMeshEditor::ExtrudeFace(CqdFace* face, const CqdVect3<double>& d) {
    if (!m_mesh) return kNoMesh;
    // A vector that is not a number (a unit normal of a face without area, say) moves nothing
    // anywhere a mesh can be saved.
    if (!face || !face->GetFirstHalfEdge() || !IsFinite(d)) return kOutOfRange;
    // A zero vector gives a dot product of 0 as well and is refused here, whereas ExtrudeFaces
    // takes it as a request to follow the normals.
    if (face->ComputeNormal().Dot(d) == 0.0) return kPerpendicular;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    const std::size_t n = ring.size();
    std::vector<CqdVertex*> corners;
    std::vector<CqdVertex*> copies;
    std::vector<CqdEdge*> verticals;
    for (CqdHalfEdge* h : ring) {
        CqdVertex* p = h->GetVertex();
        const CqdVect3<double> moved = p->GetPosition().Add(d);
        CqdVertex* copy = MakeVertex(moved.x, moved.y, moved.z);
        CqdEdge* vertical = SharpEdge(p, copy);
        m_mesh->AddEdge(vertical);
        corners.push_back(p);
        copies.push_back(copy);
        verticals.push_back(vertical);
    }
    // Read before the face is detached, because the cap built at the end takes them over.
    const CqdCollection<std::int32_t> materials = face->GetMaterialIds();
    const bool selected = face->selected;
    m_mesh->SetFaceSelected(face, false);
    m_mesh->DetachFace(face);

    const auto copyOf = [&](const CqdVertex* v) -> CqdVertex* {
        for (std::size_t k = 0; k < n; ++k)
            if (corners[k] == v) return copies[k];
        return nullptr;
    };
    CqdCollection<CqdEdge*> top;
    for (std::size_t k = 0; k < n; ++k) {
        CqdEdge* e = ring[k]->GetEdge();
        e->sharp = true;
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        // The ends go in the same order as in e, so first and second half-edges correspond and
        // each takes the UV of its own counterpart.
        CqdEdge* t = SharpEdge(copyOf(a), copyOf(b));
        TakeUV(t->GetFirstHalfEdge(), e->GetFirstHalfEdge());
        TakeUV(t->GetSecondHalfEdge(), e->GetSecondHalfEdge());
        m_mesh->AddEdge(t);
        top.Append(t);
        CqdCollection<CqdEdge*> side;
        side.Append(e);
        side.Append(verticals[k]);
        side.Append(t);
        // verticals[k] stands where ring[k] ends and the one before it where ring[k] starts.
        // Adding n first keeps the unsigned index from wrapping below zero: in a triangle, k = 0
        // gives (0 + 3 - 1) % 3 = 2.
        side.Append(verticals[(k + n - 1) % n]);
        MakeFaceFromEdges(side);
    }
    CqdFace* cap = MakeFaceFromEdges(top);
    if (cap) {
        cap->CollectCornerUVs();
        CopyMaterialIds(materials, cap);
        m_mesh->SetFaceSelected(cap, selected);
    }
    return kDone;
}

// A nonzero d moves every vertex by d times s, so (0, 0, 2) with s = 1.5 moves by (0, 0, 3). A
// zero d makes s the distance along each vertex's mean normal.
int CqdTopoMeshEditor::ExtrudeFaces(CqdCollection<CqdFace*>& given, const CqdVect3<double>& d, double s) {
    if (!m_mesh) return kNoMesh;
    // A face named twice is one face of the region: its record goes with the first move.
    CqdCollection<CqdFace*> faces = Distinct(given);
    given.SetCursor(given.Count());
    if (!IsFinite(d) || !std::isfinite(s)) return kOutOfRange;
    if (!IsConnectedFaceSet(faces)) return kNotConnected;
    const std::int32_t stamp = m_mesh->GetStamp();
    const std::int32_t inSet = stamp + 1;
    const bool alongNormals = IsZero(d);
    for (CqdFace* f : faces) {
        if (!alongNormals && f->ComputeNormal().Dot(d) == 0.0) {
            // Resets the whole set, since faces before this one already carry the region mark.
            for (CqdFace* g : faces) g->mark = stamp;
            return kPerpendicular;
        }
        f->mark = inSet;
    }

    std::vector<CqdVertex*> regionVertices;
    std::vector<CqdEdge*> regionEdges;
    std::vector<CqdHalfEdge*> rim;
    for (CqdFace* f : faces) {
        const std::vector<CqdHalfEdge*> ring = Ring(f);
        for (CqdHalfEdge* h : ring) {
            CqdVertex* v = h->GetVertex();
            // A vertex shared by several faces is listed once, so it gets a single copy and the
            // moved faces stay joined.
            if (v->mark == inSet) continue;
            v->mark = inSet;
            regionVertices.push_back(v);
        }
        for (CqdHalfEdge* h : ring) {
            CqdEdge* e = h->GetEdge();
            if (e->mark == inSet) continue;
            e->mark = inSet;
            regionEdges.push_back(e);
            e->sharp = true;
            CqdHalfEdge* twin = h->GetTwin();
            // This relies on the loop above having marked every face of the region first. Two
            // quads sharing one edge give 6 vertices and 7 edges, of which 6 go to the rim.
            const bool inner = twin->GetFace() && twin->GetFace()->mark == inSet;
            // The rim keeps the half-edge on the far side, whose face, if it has one, stays in
            // place.
            if (!inner) rim.push_back(twin);
        }
    }

    std::unordered_map<const CqdVertex*, CqdVertex*> copyOf;
    for (CqdVertex* v : regionVertices) {
        CqdVect3<double> offset = d.Scale(s);
        if (alongNormals) {
            CqdVect3<double> sum;
            // Faces outside the region don't count. Normals (0, 0, 1) and (1, 0, 0) sum to (1, 0,
            // 1), so s = 2 moves the vertex by about (1.41, 0, 1.41).
            for (CqdHalfEdge* h : v->GetIncoming())
                if (h->GetFace() && h->GetFace()->mark == inSet) sum = sum.Add(h->GetFace()->ComputeNormal());
            offset = Unit(sum).Scale(s);
            // Normals that cancel out give no direction: such a vertex is copied in place.
            if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) offset = {};
        }
        const CqdVect3<double> moved = v->GetPosition().Add(offset);
        copyOf[v] = MakeVertex(moved.x, moved.y, moved.z);
    }
    std::unordered_map<const CqdEdge*, CqdEdge*> edgeCopy;
    for (CqdEdge* e : regionEdges) {
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        CqdEdge* copy = SharpEdge(copyOf.at(a), copyOf.at(b));
        TakeUV(copy->GetFirstHalfEdge(), e->GetFirstHalfEdge());
        TakeUV(copy->GetSecondHalfEdge(), e->GetSecondHalfEdge());
        m_mesh->AddEdge(copy);
        edgeCopy[e] = copy;
    }
    for (faces.First(); faces.IsValid(); faces.Next()) {
        CqdFace* g = faces.Current();
        CqdCollection<CqdEdge*> loop;
        for (CqdEdge* e : RingEdges(g)) loop.Append(edgeCopy[e]);
        CqdFace* top = AddFaceOverFreeSides(*m_mesh, loop);
        if (top) {
            top->CollectCornerUVs();
            // Materials and selection must be copied while g is still attached.
            CopyMaterialIds(g, top);
            m_mesh->SetFaceSelected(top, g->selected);
        }
        m_mesh->SetFaceSelected(g, false);
        m_mesh->DetachFace(g);
    }

    std::unordered_map<const CqdVertex*, CqdEdge*> verticalOf;
    for (CqdHalfEdge* h : rim) {
        CqdEdge* e = h->GetEdge();
        CqdVertex* ends[2] = {nullptr, nullptr};
        e->GetVertices(ends[0], ends[1]);
        for (CqdVertex* v : ends) {
            // Rim edges share their end vertices, so the first visit clears the mark and later
            // ones skip the vertex: one vertical for each rim vertex.
            if (v->mark != inSet) continue;
            v->mark = stamp;
            CqdEdge* vertical = SharpEdge(v, copyOf[v]);
            m_mesh->AddEdge(vertical);
            verticalOf[v] = vertical;
        }
        // After this loop only inner edges still carry the region mark, which is how the next loop
        // finds them.
        e->mark = stamp;
    }
    for (CqdEdge* e : regionEdges) {
        if (e->mark != inSet) continue;
        CqdHalfEdge* first = e->GetFirstHalfEdge();
        CqdHalfEdge* second = e->GetSecondHalfEdge();
        // Inner edges have lost their faces on both sides. Their half-edges leave the vertices'
        // incoming lists first, so no vertex goes on listing a removed edge.
        first->GetVertex()->RemoveIncoming(first);
        second->GetVertex()->RemoveIncoming(second);
        m_mesh->RemoveEdge(e);
    }
    for (CqdHalfEdge* h : rim) {
        CqdEdge* e = h->GetEdge();
        CqdVertex* a = h->GetVertex();
        CqdVertex* b = StartOf(h);
        // h runs from b to a, so the wall goes the other way, on the side the region held: along e
        // to b, up, back along the copy, and down at a.
        CqdCollection<CqdEdge*> side;
        side.Append(e);
        side.Append(verticalOf[b]);
        side.Append(edgeCopy[e]);
        side.Append(verticalOf[a]);
        MakeFaceFromEdges(side);
    }
    return kDone;
}
