// Fans, bands and lofts: the faces that close the gap between rings of edges a primitive has
// made, and strips between rows of vertices or sampled edge chains.
//
// Chains follow one convention: the first vertex of each edge (where its first half-edge ends)
// is the second vertex of the next edge. With x(i) the second vertex of edge i, edge i joins
// x(i) to x(i + 1); a closed ring of n edges has n vertices, an open chain n + 1.
#include <cmath>
#include <memory>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"

using namespace mesh_edit;

namespace {

// x(i) of a chain: the second vertex of edge i; x(n) the first vertex of the last edge.
CqdVertex* ChainVertex(const CqdCollection<CqdEdge*>& chain, std::int32_t i) {
    CqdVertex* first = nullptr;
    CqdVertex* second = nullptr;
    if (i < chain.Count()) {
        chain.GetAt(i)->GetVertices(first, second);
        return second;
    }
    chain.GetAt(chain.Count() - 1)->GetVertices(first, second);
    return first;
}

bool HasNullEdge(const CqdCollection<CqdEdge*>& chain) {
    for (const CqdEdge* e : chain)
        if (!e || !e->GetFirstHalfEdge()) return true;
    return false;
}

// Whether the spoke or rung at some x(i), i below count, would join a vertex to itself: the
// apex on the chain, or the two chains passing one vertex at the same place. Such an edge is no
// edge of a mesh.
bool JoinsItself(const CqdVertex* apex, const CqdCollection<CqdEdge*>& chain, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        if (ChainVertex(chain, i) == apex) return true;
    return false;
}

bool JoinsItself(const CqdCollection<CqdEdge*>& a, const CqdCollection<CqdEdge*>& b, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        if (ChainVertex(a, i) == ChainVertex(b, i)) return true;
    return false;
}

}  // namespace

CqdFace* CqdTopoMeshCreator::AddDirectFace(CqdCollection<CqdEdge*>& edges) {
    // Built without the face test; sides that do not link give no face rather than a face
    // without ring in the list.
    return ListFace(new CqdFace(edges));
}

bool CqdTopoMeshCreator::MakeFan(CqdVertex* apex, CqdCollection<CqdEdge*>& ring) {
    const std::int32_t n = ring.Count();
    if (!apex || n < 3 || HasNullEdge(ring) || JoinsItself(apex, ring, n)) return false;
    auto* first = new CqdEdge(apex, ChainVertex(ring, 0));
    CqdEdge* previous = first;
    for (std::int32_t i = 0; i < n; ++i) {
        CqdEdge* spoke = i < n - 1 ? new CqdEdge(apex, ChainVertex(ring, i + 1)) : first;
        m_mesh->AddEdge(spoke);
        CqdCollection<CqdEdge*> sides;
        sides.Append(previous);
        sides.Append(ring.GetAt(i));
        sides.Append(spoke);
        AddDirectFace(sides);
        previous = spoke;
    }
    ring.SetCursor(n);
    return true;
}

bool CqdTopoMeshCreator::MakeOpenFan(CqdVertex* apex, CqdCollection<CqdEdge*>& chain) {
    const std::int32_t n = chain.Count();
    if (!apex || n < 3 || HasNullEdge(chain) || JoinsItself(apex, chain, n + 1)) return false;
    auto* previous = new CqdEdge(apex, ChainVertex(chain, 0));
    m_mesh->AddEdge(previous);
    for (std::int32_t i = 0; i < n; ++i) {
        auto* spoke = new CqdEdge(apex, ChainVertex(chain, i + 1));
        m_mesh->AddEdge(spoke);
        MakeFaceFromEdges(previous, chain.GetAt(i), spoke);
        previous = spoke;
    }
    chain.SetCursor(n);
    return true;
}

bool CqdTopoMeshCreator::MakeBand(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b) { return Band(a, b, true); }

bool CqdTopoMeshCreator::MakeOpenBand(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b) {
    return Band(a, b, false);
}

bool CqdTopoMeshCreator::Band(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b, bool closed) {
    const std::int32_t n = a.Count();
    if (n < 3 || b.Count() != n || HasNullEdge(a) || HasNullEdge(b) || JoinsItself(a, b, closed ? n : n + 1))
        return false;
    // A closed band reuses its first rung to close, and builds its faces directly; an open one
    // lists the first rung at once and has each face tested.
    auto* first = new CqdEdge(ChainVertex(b, 0), ChainVertex(a, 0));
    if (!closed) m_mesh->AddEdge(first);
    CqdEdge* previous = first;
    for (std::int32_t i = 0; i < n; ++i) {
        CqdEdge* rung = closed && i == n - 1 ? first : new CqdEdge(ChainVertex(b, i + 1), ChainVertex(a, i + 1));
        m_mesh->AddEdge(rung);
        CqdCollection<CqdEdge*> sides;
        sides.Append(previous);
        sides.Append(a.GetAt(i));
        sides.Append(rung);
        sides.Append(b.GetAt(i));
        if (closed)
            AddDirectFace(sides);
        else
            MakeFaceFromEdges(sides);
        previous = rung;
    }
    return true;
}

bool CqdTopoMeshCreator::LoftVertexRows(CqdCollection<CqdVertex*>& a, CqdCollection<CqdVertex*>& b) {
    const std::int32_t n = a.Count();
    if (n < 3 || b.Count() != n) return false;
    // The rows are new vertices: one already in the mesh (or named twice) would be listed twice.
    for (std::int32_t i = 0; i < n; ++i) {
        if (!a.GetAt(i) || !b.GetAt(i) || a.GetAt(i)->GetFirstHalfEdge() || b.GetAt(i)->GetFirstHalfEdge())
            return false;
        for (std::int32_t j = 0; j < i; ++j)
            if (a.GetAt(j) == a.GetAt(i) || b.GetAt(j) == b.GetAt(i)) return false;
        if (b.Contains(a.GetAt(i))) return false;
    }
    m_mesh->AddVertex(a.GetAt(0));
    m_mesh->AddVertex(b.GetAt(0));
    CqdEdge* previous = new CqdEdge(b.GetAt(0), a.GetAt(0));
    m_mesh->AddEdge(previous);
    for (std::int32_t i = 1; i < n; ++i) {
        m_mesh->AddVertex(a.GetAt(i));
        m_mesh->AddVertex(b.GetAt(i));
        auto* railA = new CqdEdge(a.GetAt(i - 1), a.GetAt(i));
        auto* railB = new CqdEdge(b.GetAt(i), b.GetAt(i - 1));
        m_mesh->AddEdge(railA);
        m_mesh->AddEdge(railB);
        auto* rung = new CqdEdge(a.GetAt(i), b.GetAt(i));
        m_mesh->AddEdge(rung);
        CqdCollection<CqdEdge*> sides;
        sides.Append(previous);
        sides.Append(railA);
        sides.Append(rung);
        sides.Append(railB);
        AddDirectFace(sides);
        previous = rung;
    }
    a.SetCursor(n);
    b.SetCursor(n);
    return true;
}

CqdVertex* CqdTopoMeshCreator::PointAlongChain(CqdCollection<CqdEdge*>& chain, double length, double t,
                                               double& fraction) {
    fraction = 0.0;
    if (!(t >= 0.0 && t <= 1.0) || HasNullEdge(chain)) return nullptr;
    const double target = t * length;
    double total = 0.0;
    std::int32_t found = -1;
    std::int32_t lastPositive = -1;
    for (std::int32_t i = 0; i < chain.Count(); ++i) {
        const double l = Length(chain.GetAt(i));
        total += l;
        if (!(l > 0.0)) continue;
        lastPositive = i;
        if (total > target) {
            found = i;
            break;
        }
    }
    bool atEnd = false;
    if (found < 0) {
        if (target != total || lastPositive < 0) return nullptr;
        found = lastPositive;
        atEnd = true;
    }
    CqdEdge* e = chain.GetAt(found);
    CqdVertex* first = nullptr;
    CqdVertex* second = nullptr;
    e->GetVertices(first, second);
    CqdVertex* start = second;
    CqdVertex* end = first;
    if (found + 1 < chain.Count()) {
        end = CommonVertex(e, chain.GetAt(found + 1));
        if (end) start = e->OtherVertex(end);
    } else if (found > 0) {
        start = CommonVertex(e, chain.GetAt(found - 1));
        if (start) end = e->OtherVertex(start);
    }
    if (!start || !end) return nullptr;
    fraction = atEnd ? 0.0 : (total - target) / Length(e);
    const CqdVect3<double> p =
        end->GetPosition().Add(start->GetPosition().Subtract(end->GetPosition()).Scale(fraction));
    chain.SetCursor(chain.Count());
    return new CqdVertex(p.x, p.y, p.z);
}

bool CqdTopoMeshCreator::LoftEdgeChains(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b, std::int32_t n) {
    if (a.Count() < 3 || b.Count() < 3 || n < 1 || HasNullEdge(a) || HasNullEdge(b)) return false;
    double lengthA = 0.0;
    double lengthB = 0.0;
    for (const CqdEdge* e : a) lengthA += Length(e);
    for (const CqdEdge* e : b) lengthB += Length(e);
    std::vector<std::unique_ptr<CqdVertex>> rowA;
    std::vector<std::unique_ptr<CqdVertex>> rowB;
    // i / n rather than a running sum of 1 / n, which may fall short of the last sample.
    for (std::int32_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        double fraction = 0.0;
        std::unique_ptr<CqdVertex> pa(PointAlongChain(a, lengthA, t, fraction));
        std::unique_ptr<CqdVertex> pb(PointAlongChain(b, lengthB, t, fraction));
        // A chain without length has no points to loft: nothing is made.
        if (!pa || !pb) return false;
        rowA.push_back(std::move(pa));
        rowB.push_back(std::move(pb));
    }
    CqdCollection<CqdVertex*> listA;
    CqdCollection<CqdVertex*> listB;
    for (const auto& v : rowA) listA.Append(v.get());
    for (const auto& v : rowB) listB.Append(v.get());
    if (!LoftVertexRows(listA, listB)) return false;
    for (auto& v : rowA) v.release();
    for (auto& v : rowB) v.release();
    return true;
}
