#include "scene/CqdFace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTesselator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMaterial.h"

namespace {

// Walks a ring from its first half-edge until back at it or off a broken link.
template <typename Visit>
void WalkRing(const CqdHalfEdge* first, Visit visit) {
    const CqdHalfEdge* h = first;
    while (h) {
        visit(h);
        h = h->GetNext();
        if (h == first) break;
    }
}

// The vertex each edge of a loop ends at going round in list order: the vertex it shares with the
// next edge. Two edges that join the same two vertices (a sliver of two sides) share both, and the
// side then ends at the far end from where the side before it ends.
std::vector<CqdVertex*> SideEnds(const CqdCollection<CqdEdge*>& edges) {
    const std::size_t n = static_cast<std::size_t>(edges.Count());
    const auto edge = [&](std::size_t i) { return edges.GetAt(static_cast<std::int32_t>(i % n)); };
    std::vector<CqdVertex*> ends(n);
    for (std::size_t i = 0; i < n; ++i) ends[i] = CommonVertex(edge(i), edge(i + 1));
    const auto parallel = [&](std::size_t i) {
        const CqdVertex* c = ends[i];
        return c && edge(i) != edge(i + 1) && edge(i)->OtherVertex(c) == edge(i + 1)->OtherVertex(c);
    };
    std::size_t from = 0;
    while (from < n && parallel(from)) ++from;
    if (from == n) return ends;
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t i = (from + k) % n;
        if (!parallel(i)) continue;
        const CqdVertex* start = ends[(i + n - 1) % n];
        ends[i] = start ? edge(i)->OtherVertex(start) : nullptr;
    }
    return ends;
}

}  // namespace

CqdFace::CqdFace(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3) : m_sideCount(3) { LinkTriangle(e1, e2, e3); }

CqdFace::CqdFace(CqdCollection<CqdEdge*>& edges) : m_sideCount(edges.Count()) { LinkPolygon(edges); }

CqdFace::CqdFace(const CqdCollection<CqdVertex*>& vertices) : m_sideCount(vertices.Count()) {}

void CqdFace::Relink(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3) {
    mark = -1;
    selected = false;
    m_sideCount = 3;
    LinkTriangle(e1, e2, e3);
}

void CqdFace::Relink(CqdCollection<CqdEdge*>& edges) {
    if (edges.IsEmpty()) return;
    mark = -1;
    selected = false;
    m_sideCount = edges.Count();
    LinkPolygon(edges);
}

bool CqdFace::SideIsFree(const CqdHalfEdge* h) const { return !h->GetFace() || h->GetFace() == this; }

void CqdFace::LinkTriangle(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3) {
    m_first = nullptr;
    CqdVertex* b = CommonVertex(e1, e2);
    CqdVertex* c = CommonVertex(e2, e3);
    CqdHalfEdge* q = HalfEdgeEndingAt(e1, b);
    CqdHalfEdge* r = CqdHalfEdge::Twin(HalfEdgeEndingAt(e2, b));
    CqdHalfEdge* s = CqdHalfEdge::Twin(HalfEdgeEndingAt(e3, c));
    // Edges that do not chain, or a side that another face holds, leave the face without ring
    // rather than half linked.
    if (!q || !r || !s || !SideIsFree(q) || !SideIsFree(r) || !SideIsFree(s)) return;
    // The three sides must close a ring: r runs from b to c, and s from c back to where q starts.
    if (b == c || r->GetVertex() != c || s->GetVertex() != q->GetTwin()->GetVertex()) return;
    q->SetNext(r);
    r->SetNext(s);
    s->SetNext(q);
    q->SetPrev(s);
    r->SetPrev(q);
    s->SetPrev(r);
    q->SetFace(this);
    r->SetFace(this);
    s->SetFace(this);
    m_first = q;
}

void CqdFace::LinkPolygon(CqdCollection<CqdEdge*>& edges) {
    m_first = nullptr;
    const std::int32_t n = edges.Count();
    if (n < 3) return;
    // All links are found before any is made, so that a list that does not chain changes nothing.
    const std::vector<CqdVertex*> ends = SideEnds(edges);
    std::vector<std::pair<CqdHalfEdge*, CqdHalfEdge*>> links;
    links.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        CqdEdge* a = edges.GetAt(i);
        CqdEdge* b = edges.GetAt((i + 1) % n);
        CqdVertex* c = ends[static_cast<std::size_t>(i)];
        CqdHalfEdge* d = HalfEdgeEndingAt(a, c);
        CqdHalfEdge* s = CqdHalfEdge::Twin(HalfEdgeEndingAt(b, c));
        if (!d || !s || !SideIsFree(d) || !SideIsFree(s)) return;
        links.emplace_back(d, s);
    }
    // A closed ring: the side that follows each link is the side the next link leaves from, and no
    // side is passed twice. Edges that meet at one vertex in threes, or an edge named twice, give
    // no face.
    std::vector<const CqdHalfEdge*> sides;
    sides.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i].second != links[(i + 1) % links.size()].first) return;
        sides.push_back(links[i].first);
    }
    std::sort(sides.begin(), sides.end());
    if (std::adjacent_find(sides.begin(), sides.end()) != sides.end()) return;
    for (const auto& [d, s] : links) {
        d->SetNext(s);
        s->SetPrev(d);
        d->SetFace(this);
        s->SetFace(this);
    }
    m_first = links.back().second;
    edges.SetCursor(n);
}

void CqdFace::GetEdges(CqdCollection<CqdEdge*>& out) const {
    WalkRing(m_first, [&](const CqdHalfEdge* h) { out.Append(h->GetEdge()); });
}

void CqdFace::GetVertices(CqdCollection<CqdVertex*>& out) const {
    WalkRing(m_first, [&](const CqdHalfEdge* h) { out.Append(h->GetVertex()); });
}

void CqdFace::GetHalfEdges(CqdCollection<CqdHalfEdge*>& out) const {
    WalkRing(m_first, [&](const CqdHalfEdge* h) { out.Append(const_cast<CqdHalfEdge*>(h)); });
}

void CqdFace::GetNeighbourFaces(CqdCollection<CqdFace*>& out) const {
    WalkRing(m_first, [&](const CqdHalfEdge* h) {
        if (CqdHalfEdge* twin = h->GetTwin(); twin && twin->GetFace()) out.Append(twin->GetFace());
    });
}

void CqdFace::GetOppositeVertices(CqdCollection<CqdVertex*>& out) const {
    WalkRing(m_first, [&](const CqdHalfEdge* h) {
        CqdHalfEdge* twin = h->GetTwin();
        if (twin && twin->GetFace() && twin->GetNext()) out.Append(twin->GetNext()->GetVertex());
    });
}

// A face without lists of its own answers with empty ones.
const CqdCollection<std::int32_t>& CqdFace::MaterialIds() const {
    static const CqdCollection<std::int32_t> none;
    return m_materialIds ? m_materialIds->list : none;
}

const CqdCollection<CqdVect3<double>>& CqdFace::GetCornerUVs() const {
    static const CqdCollection<CqdVect3<double>> none;
    return m_cornerUVs ? m_cornerUVs->list : none;
}

void CqdFace::AddMaterialId(std::int32_t id) {
    if (HasMaterialId(id)) return;
    if (!m_materialIds) m_materialIds = std::make_unique<Aside<std::int32_t>>();
    m_materialIds->list.Append(id);
}

bool CqdFace::RemoveMaterialId(std::int32_t id) {
    const std::int32_t at = MaterialIds().Find(id);
    if (at < 0) return false;
    m_materialIds->list.RemoveAt(at);
    return true;
}

bool CqdFace::HasMaterialId(std::int32_t id) const { return MaterialIds().Contains(id); }

void CqdFace::AddMaterial(const CsgMaterial& material) { AddMaterialId(material.GetMaterialId()); }

bool CqdFace::RemoveMaterial(const CsgMaterial& material) { return RemoveMaterialId(material.GetMaterialId()); }

bool CqdFace::HasMaterial(const CsgMaterial& material) const {
    if (dynamic_cast<const CsgDefaultMaterial*>(&material) && HasNoMaterial()) return true;
    return HasMaterialId(material.GetMaterialId());
}

CqdVect3<double> CqdFace::ComputeNormal() const {
    CqdVect3<double> n;
    const CqdHalfEdge* h = m_first;
    if (!h) return n;
    while (const CqdHalfEdge* next = h->GetNext()) {
        const CqdVertex* a = h->GetVertex();
        const CqdVertex* b = next->GetVertex();
        n.x += (a->y - b->y) * (a->z + b->z);
        n.y += (a->z - b->z) * (a->x + b->x);
        n.z += (a->x - b->x) * (a->y + b->y);
        if (next == m_first) break;
        h = next;
    }
    if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0) n = n.Divide(n.Norm());
    return n;
}

CqdVect3<double> CqdFace::GetCentroid() const {
    CqdVect3<double> sum;
    int count = 0;
    WalkRing(m_first, [&](const CqdHalfEdge* h) {
        sum = sum.Add(h->GetVertex()->GetPosition());
        ++count;
    });
    return count ? sum.Scale(1.0 / count) : sum;
}

namespace {

double TriangleArea(const CqdVect3<double>& a, const CqdVect3<double>& b, const CqdVect3<double>& c) {
    const CqdVect3<double> centre = a.Add(b).Add(c).Scale(1.0 / 3.0);
    const CqdVect3<double> corners[3] = {a, b, c};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += 0.5 * corners[i].Subtract(centre).Cross(corners[(i + 1) % 3].Subtract(centre)).Norm();
    return std::fabs(sum);
}

}  // namespace

double CqdFace::GetArea() const {
    if (!m_first) return 0.0;
    if (m_sideCount == 3) {
        const CqdVect3<double> c = GetCentroid();
        double sum = 0.0;
        WalkRing(m_first, [&](const CqdHalfEdge* h) {
            CqdVertex* p = nullptr;
            CqdVertex* q = nullptr;
            h->GetEdge()->GetVertices(p, q);
            sum += 0.5 * p->GetPosition().Subtract(c).Cross(q->GetPosition().Subtract(c)).Norm();
        });
        return std::fabs(sum);
    }
    CqdTesselator2 tesselator;
    WalkRing(m_first, [&](const CqdHalfEdge* h) { tesselator.AddCorner(h->GetVertex()->GetPosition()); });
    if (!tesselator.Triangulate()) return 0.0;
    double area = 0.0;
    for (const auto& t : tesselator.GetTriangles())
        area += TriangleArea(tesselator.GetCorner(t[0]).Position(), tesselator.GetCorner(t[1]).Position(),
                             tesselator.GetCorner(t[2]).Position());
    return area;
}

void CqdFace::CollectCornerUVs() {
    if (m_cornerUVs) m_cornerUVs->list.Clear();
    WalkRing(m_first, [&](const CqdHalfEdge* h) {
        const CqdUV* uv = h->GetUV();
        if (!uv) return;
        if (!m_cornerUVs) m_cornerUVs = std::make_unique<Aside<CqdVect3<double>>>();
        m_cornerUVs->list.Append(uv->GetCoords());
    });
}
