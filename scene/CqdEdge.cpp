#include "scene/CqdEdge.h"

#include <cmath>
#include <memory>

#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

CqdEdge::CqdEdge(CqdVertex* a, CqdVertex* b) {
    auto first = std::make_unique<CqdHalfEdge>(this, a);
    CqdHalfEdge* twin = nullptr;
    try {
        twin = new CqdHalfEdge(this, b);
    } catch (...) {
        if (a) a->RemoveIncoming(first.get());
        throw;
    }
    m_first = first.release();
    m_first->SetTwin(twin);
    twin->SetTwin(m_first);
}

CqdEdge::~CqdEdge() {
    if (m_first) {
        delete m_first->GetTwin();
        delete m_first;
    }
    m_first = nullptr;
}

CqdHalfEdge* CqdEdge::GetSecondHalfEdge() const { return m_first ? m_first->GetTwin() : nullptr; }

void CqdEdge::SetFirstTwin(CqdHalfEdge* h) {
    if (m_first) m_first->SetTwin(h);
}

void CqdEdge::GetVertices(CqdVertex*& a, CqdVertex*& b) const {
    if (!m_first) return;
    a = m_first->GetVertex();
    b = m_first->GetTwin() ? m_first->GetTwin()->GetVertex() : nullptr;
}

CqdVertex* CqdEdge::OtherVertex(const CqdVertex* v) const {
    if (!m_first) return nullptr;
    CqdVertex* second = m_first->GetTwin() ? m_first->GetTwin()->GetVertex() : nullptr;
    return m_first->GetVertex() == v ? second : m_first->GetVertex();
}

void CqdEdge::GetFaces(CqdFace*& f1, CqdFace*& f2) const {
    if (!m_first) return;
    f1 = m_first->GetFace();
    f2 = m_first->GetTwin() ? m_first->GetTwin()->GetFace() : nullptr;
}

CqdFace* CqdEdge::OtherFace(const CqdFace* f) const {
    if (!m_first) return nullptr;
    CqdFace* second = m_first->GetTwin() ? m_first->GetTwin()->GetFace() : nullptr;
    return m_first->GetFace() == f ? second : m_first->GetFace();
}

void CqdEdge::SetSharpByAngle(double threshold) {
    CqdFace* f1 = nullptr;
    CqdFace* f2 = nullptr;
    GetFaces(f1, f2);
    if (!f1 || !f2) return;
    // A dot product just outside [-1, 1] gives no angle, and the comparison leaves the edge
    // smooth.
    const double angle = std::acos(f1->ComputeNormal().Dot(f2->ComputeNormal())) * 57.29577951308232;
    sharp = angle >= threshold;
}

CqdEdge* CqdEdge::Split(float t) {
    if (t > 1.0f || !(t >= 0.0f)) t = 0.5f;
    CqdVertex* a = nullptr;
    CqdVertex* b = nullptr;
    GetVertices(a, b);
    const double s = t;
    auto n = std::make_unique<CqdVertex>((1.0 - s) * b->x + s * a->x, (1.0 - s) * b->y + s * a->y,
                                         (1.0 - s) * b->z + s * a->z);
    CqdEdge* e = SplitWith(n.get(), true, s);
    n.release();
    return e;
}

CqdEdge* CqdEdge::SplitAt(CqdVertex* vertex) {
    if (!vertex) return Split(0.5f);
    return SplitWith(vertex, false, 0.5);
}

namespace {

CqdVect3<double> CornerCoords(const CqdHalfEdge* h) {
    CqdVect3<double> coords;
    if (h) h->GetUVCoords(coords);
    return coords;
}

// A new record at (1 - t) * near + t * far, held only by the half-edge that receives it.
CqdUV* Interpolated(const CqdVect3<double>& nearB, const CqdVect3<double>& farA, double t) {
    return new CqdUV(nearB.Scale(1.0 - t).Add(farA.Scale(t)));
}

}  // namespace

CqdEdge* CqdEdge::SplitWith(CqdVertex* n, bool newVertex, double t) {
    CqdHalfEdge* p = m_first;
    CqdHalfEdge* q = p->GetTwin();
    CqdVertex* b = q->GetVertex();
    CqdFace* fa = p->GetFace();
    CqdFace* fb = q->GetFace();
    CqdHalfEdge* prevP = p->GetPrev();
    CqdHalfEdge* nextQ = q->GetNext();

    auto* e = new CqdEdge(n, b);
    CqdHalfEdge* m = e->GetFirstHalfEdge();
    CqdHalfEdge* c = m->GetTwin();

    // Ring of FB: q (now A to N), c (N to B), then what followed q.
    c->SetFace(fb);
    m->SetFace(fa);
    if (fb) {
        q->SetNext(c);
        c->SetPrev(q);
    }
    c->SetNext(nextQ);
    if (nextQ) nextQ->SetPrev(c);
    // Ring of FA: what preceded p, m (B to N), then p (now N to A).
    if (fa) {
        p->SetPrev(m);
        m->SetNext(p);
    }
    m->SetPrev(prevP);
    if (prevP) prevP->SetNext(m);

    b->RemoveIncoming(q);
    q->SetVertex(n);
    n->AddIncoming(q);

    // The B corner of FB moves to c; the new corners at N are interpolated between the corners
    // at A and B the same way as the position.
    if (newVertex) {
        if (q->GetUV()) c->SetUV(0, q->GetUV());
    } else {
        c->SetUV(0, q->GetUV());
    }
    if (q->GetPrev()) q->SetUV(0, Interpolated(CornerCoords(c), CornerCoords(q->GetPrev()), t));
    if (m->GetPrev()) m->SetUV(0, Interpolated(CornerCoords(m->GetPrev()), CornerCoords(p), t));
    return e;
}
