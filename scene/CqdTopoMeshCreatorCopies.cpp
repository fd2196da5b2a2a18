// Whole groups of faces from existing topology: a face made into a closed prism, a mirrored copy
// of a mesh, copies of meshes, and a surface of revolution.
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/CqdQuaternion.h"
#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshCopy.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"

using namespace mesh_edit;

// Builds the prism from vertices of its own: two rings of edges, a band of sides between them,
// then one face on each ring. The source face supplies positions, coordinates and material ids,
// and is not joined to the result.
bool CqdTopoMeshCreator::ExtrudeFace(CqdFace* face, const CqdVect3<double>& d) {
    if (!m_mesh || !face || !face->GetFirstHalfEdge()) return false;
    const CqdVect3<double> u = Unit(d);
    const CqdVect3<double> n = Unit(face->ComputeNormal());
    const double s = u.Dot(n);
    // A displacement in the plane of the face gives s == 0 and would make a prism without height.
    // NaN needs its own test, because it compares unequal to 0.
    if (s == 0.0 || std::isnan(s)) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    const std::size_t m = ring.size();
    std::vector<CqdVertex*> a(m);
    std::vector<CqdVertex*> b(m);
    for (std::size_t k = 0; k < m; ++k) {
        const CqdVect3<double> p = ring[k]->GetVertex()->GetPosition();
        CqdVertex* at = MakeVertex(p.x, p.y, p.z);
        CqdVertex* moved = MakeVertex(p.x + d.x, p.y + d.y, p.z + d.z);
        // Ring b lies ahead of ring a along the face's normal whichever way d points, so one order
        // of sides serves both cases. With normal +z and d = (0, 0, -2), s is -1: a is the moved
        // ring, b the one at the original height.
        a[k] = s > 0 ? at : moved;
        b[k] = s > 0 ? moved : at;
    }
    face->CollectCornerUVs();
    // The copy of each corner's coordinate goes to that corner (a corner without one gets none,
    // and the others do not shift onto the wrong corners).
    std::vector<CqdUV*> copies(m, nullptr);
    for (std::size_t k = 0; k < m; ++k) {
        if (const CqdUV* uv = ring[k]->GetUV()) {
            copies[k] = new CqdUV(uv->u, uv->v, uv->w);
            m_mesh->AddUV(copies[k]);
        }
    }
    CqdCollection<CqdEdge*> chainA;
    CqdCollection<CqdEdge*> chainB;
    for (std::size_t k = 0; k < m; ++k) {
        // Edge k runs from corner k to the corner before it, as the chain convention of the bands
        // asks. Adding m first keeps the unsigned index from wrapping below zero: with m = 4, edge
        // 0 joins a[0] to a[3].
        auto* e = new CqdEdge(a[k], a[(k + m - 1) % m]);
        m_mesh->AddEdge(e);
        chainA.Append(e);
    }
    for (std::size_t k = 0; k < m; ++k) {
        auto* e = new CqdEdge(b[k], b[(k + m - 1) % m]);
        // The first half-edge of edge k ends at b[k], which stands for the corner that copy k was
        // taken from.
        if (copies[k]) e->GetFirstHalfEdge()->SetUV(0, copies[k]);
        m_mesh->AddEdge(e);
        chainB.Append(e);
    }
    MakeBand(chainA, chainB);
    if (CqdFace* cap = MakeFaceFromEdges(chainB)) {
        CopyMaterialIds(face, cap);
        cap->CollectCornerUVs();
    }
    CqdCollection<CqdEdge*> reversed;
    // The a ring is closed from the side opposite to the cap, so its edges are listed backwards.
    for (std::int32_t i = chainA.Count() - 1; i >= 0; --i) reversed.Append(chainA.GetAt(i));
    MakeFaceFromEdges(reversed);
    return true;
}

bool CqdTopoMeshCreator::MirrorMesh(CqdTopoMesh* source, const CqdVect3<double>& point,
                                    const CqdVect3<double>& normal) {
    const double nn = normal.Dot(normal);
    // A zero normal names no plane.
    if (!m_mesh || !source || !(nn > 0.0)) return false;
    // Each point moves twice its distance to the plane along the normal; dividing by nn lets the
    // normal have any length. For point (0, 0, 1), normal (0, 0, 2) and v = (3, 0, 4), t is -6 / 4
    // = -1.5 and the image is (3, 0, -2). A reflection swaps handedness, hence the reversed copy.
    AppendReversedMeshCopy(*m_mesh, *source, [&](const CqdVect3<double>& v) {
        const double t = point.Subtract(v).Dot(normal) / nn;
        return v.Add(normal.Scale(2 * t));
    });
    return true;
}

// The list is taken by value, so walking it moves the cursor of the copy and not the caller's.
// Null entries are skipped.
bool CqdTopoMeshCreator::CopyMeshes(CqdCollection<CqdTopoMesh*> meshes) {
    if (!m_mesh) return false;
    for (meshes.First(); meshes.IsValid(); meshes.Next())
        if (CqdTopoMesh* source = meshes.Current()) AppendMeshCopy(*m_mesh, *source);
    return true;
}

bool CqdTopoMeshCreator::Revolve(const CqdCollection<CqdVect3<double>>& profile, const CqdVect3<double>& axis,
                                 const CqdVect3<double>& axisPoint, std::int32_t steps, double angle) {
    const std::int32_t m = profile.Count();
    // One copy would be joined to itself, and a zero axis turns about nothing.
    if (!m_mesh || m < 2 || steps < 2 || !(axis.Norm() > 0.0)) return false;
    if (angle == 0.0) angle = 2 * M_PI;
    std::vector<std::vector<CqdVertex*>> copies(static_cast<std::size_t>(steps));
    std::vector<std::vector<CqdEdge*>> chains(static_cast<std::size_t>(steps));
    for (std::int32_t i = 0; i < steps; ++i) {
        // Copy i is turned by -i * angle / steps about the axis through axisPoint. A full turn in
        // 4 steps gives 0, -90, -180 and -270 degrees; no copy is made at -360, since the last
        // join returns to copy 0.
        const CqdMatrix33 r = CqdQuaternion::FromAxisAngle(axis, -i * angle / steps).ToMatrix();
        auto& copy = copies[static_cast<std::size_t>(i)];
        for (std::int32_t k = 0; k < m; ++k) {
            const CqdVect3<double> p = r.MultiplyVector(profile.GetAt(k).Subtract(axisPoint)).Add(axisPoint);
            copy.push_back(MakeVertex(p.x, p.y, p.z));
            if (k == 0) continue;
            auto* e = new CqdEdge(copy[static_cast<std::size_t>(k)], copy[static_cast<std::size_t>(k - 1)]);
            m_mesh->AddEdge(e);
            chains[static_cast<std::size_t>(i)].push_back(e);
        }
    }
    CqdTopoMeshEditor editor(m_mesh);
    // Joins two copies by one face around the whole strip: up chain i, across at the last point,
    // down chain j, back at point 0. With m = 4 that loop has 3 + 1 + 3 + 1 = 8 sides. The editor
    // then connects matching points of the two copies.
    const auto join = [&](std::size_t i, std::size_t j) {
        const auto& ci = copies[i];
        const auto& cj = copies[j];
        const std::size_t last = static_cast<std::size_t>(m - 1);
        CqdCollection<CqdEdge*> loop;
        for (CqdEdge* e : chains[i]) loop.Append(e);
        auto* across = new CqdEdge(ci[last], cj[last]);
        m_mesh->AddEdge(across);
        loop.Append(across);
        for (auto it = chains[j].rbegin(); it != chains[j].rend(); ++it) loop.Append(*it);
        auto* back = new CqdEdge(cj[0], ci[0]);
        m_mesh->AddEdge(back);
        loop.Append(back);
        MakeFaceFromEdges(loop);
        for (std::size_t k = 1; k <= last; ++k) editor.ConnectVertices(ci[k], cj[k]);
    };
    for (std::size_t i = 0; i + 1 < copies.size(); ++i) join(i, i + 1);
    join(copies.size() - 1, 0);
    return true;
}
