#include "scene/CqdVertex.h"

#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"

CqdVertex::~CqdVertex() { m_first = nullptr; }

void CqdVertex::AddIncoming(CqdHalfEdge* h) {
    m_incoming.Append(h);
    if (!m_first) m_first = h;
}

void CqdVertex::RemoveIncoming(CqdHalfEdge* h) {
    const std::int32_t at = m_incoming.Find(h);
    if (at >= 0) {
        m_incoming.RemoveAt(at);
        m_incoming.First();
    }
    if (m_first == h) m_first = m_incoming.IsEmpty() ? nullptr : m_incoming.GetAt(0);
}

void CqdVertex::GetEdges(CqdCollection<CqdEdge*>& out) const {
    for (CqdHalfEdge* h : m_incoming) out.Append(h->GetEdge());
}

void CqdVertex::GetFaces(CqdCollection<CqdFace*>& out) const {
    for (CqdHalfEdge* h : m_incoming)
        if (h->GetFace()) out.Append(h->GetFace());
}

namespace {

// The fan walk shared by GetEdgesAround and GetFacesAround: report(h, out) appends what the
// caller wants of an incoming half-edge. In a consistent mesh each turn visits an incoming
// half-edge of the vertex at most once; limit (the incoming count) keeps a damaged mesh from
// turning for ever.
template <typename T, typename Report>
void WalkFan(const CqdHalfEdge* h0, std::int32_t limit, CqdCollection<T>& out, Report report) {
    if (!h0) return;
    // Forward from the first half-edge; a closed fan ends back at it.
    const CqdHalfEdge* h = h0;
    for (std::int32_t steps = 0;; ++steps) {
        report(h, out);
        if (!h->GetNext() || steps > limit) break;
        h = CqdHalfEdge::Twin(h->GetNext());
        if (!h || h == h0) return;
    }
    // Open fan: look backward for its start, then report it whole from there.
    const CqdHalfEdge* g = CqdHalfEdge::Prev(h0->GetTwin());
    if (!g) return;
    for (std::int32_t steps = 0; g->GetFace() && g->GetTwin() && g->GetTwin()->GetFace(); ++steps) {
        const CqdHalfEdge* back = CqdHalfEdge::Prev(g->GetTwin());
        if (!back || steps > limit) return;
        g = back;
    }
    out.Clear();
    const CqdHalfEdge* start = g;
    for (std::int32_t steps = 0;; ++steps) {
        report(g, out);
        if (!g->GetNext() || steps > limit) break;
        g = CqdHalfEdge::Twin(g->GetNext());
        if (!g || g == start) break;
    }
}

}  // namespace

void CqdVertex::GetEdgesAround(CqdCollection<CqdEdge*>& out) const {
    WalkFan(m_first, m_incoming.Count(), out,
            [](const CqdHalfEdge* h, CqdCollection<CqdEdge*>& o) { o.Append(h->GetEdge()); });
}

void CqdVertex::GetFacesAround(CqdCollection<CqdFace*>& out) const {
    WalkFan(m_first, m_incoming.Count(), out, [](const CqdHalfEdge* h, CqdCollection<CqdFace*>& o) {
        if (h->GetFace()) o.Append(h->GetFace());
    });
}

void CqdVertex::GetIncomingAround(CqdCollection<CqdHalfEdge*>& out) const {
    CqdHalfEdge* h = m_first;
    if (!h) return;
    do {
        out.Append(h);
        if (!h->GetNext()) return;
        h = CqdHalfEdge::Twin(h->GetNext());
    } while (h && h != m_first);
}

CqdVect3<double> CqdVertex::ComputeNormal() const {
    CqdVect3<double> sum;
    int count = 0;
    for (CqdHalfEdge* h : m_incoming) {
        if (!h->GetFace()) continue;
        sum = sum.Add(h->GetFace()->ComputeNormal());
        ++count;
    }
    if (count == 0) return {};
    sum = sum.Scale(1.0 / count);
    sum.ScaleInPlace(1.0 / sum.Norm());
    return sum;
}

CqdVect3<double> CqdVertex::GetNormal() {
    if (!m_normal) m_normal = std::make_unique<CqdVect3<double>>(ComputeNormal());
    return *m_normal;
}

void CqdVertex::GetSmoothNormalSum(const CqdFace* face, CqdVect3<double>& sum) const {
    sum = {};
    if (!face || !face->GetFirstHalfEdge()) return;
    const CqdHalfEdge* s = nullptr;
    const CqdHalfEdge* h = face->GetFirstHalfEdge();
    do {
        if (h->GetVertex() == this) {
            s = h;
            break;
        }
        h = h->GetNext();
    } while (h && h != face->GetFirstHalfEdge());
    if (!s) return;

    // Forward over smooth edges. A full turn that crossed at least one smooth edge has summed
    // every face of the fan, so the backward pass is not needed.
    h = s;
    sum = sum.Add(h->GetFace()->ComputeNormal());
    bool crossedSmooth = false;
    for (;;) {
        if (!h->GetNext()) break;
        const CqdHalfEdge* turned = CqdHalfEdge::Twin(h->GetNext());
        if (!turned) break;
        if (turned == s) {
            // Coming back to s crosses s's own edge.
            if (crossedSmooth || !s->GetEdge()->sharp) return;
            break;
        }
        if (turned->GetEdge()->sharp || !turned->GetFace()) break;
        crossedSmooth = true;
        h = turned;
        sum = sum.Add(h->GetFace()->ComputeNormal());
    }
    // Backward from s up to the next sharp edge or free side.
    const CqdHalfEdge* g = s;
    while (!g->GetEdge()->sharp) {
        g = CqdHalfEdge::Prev(g->GetTwin());
        if (!g || !g->GetFace()) break;
        sum = sum.Add(g->GetFace()->ComputeNormal());
        if (g == s) break;
    }
}
