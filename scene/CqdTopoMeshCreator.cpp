#include "scene/CqdTopoMeshCreator.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

namespace {

// A face needs three distinct corners: a repeated vertex would make an edge from a vertex to
// itself or a ring that passes one corner twice.
bool HasDistinctCorners(const CqdCollection<CqdVertex*>& vertices) {
    const std::int32_t n = vertices.Count();
    if (n < 3) return false;
    // The faces of most meshes are small enough that comparing every pair costs less than a set.
    if (n <= 8) {
        for (std::int32_t i = 0; i < n; ++i) {
            const CqdVertex* v = vertices.GetAt(i);
            if (!v) return false;
            for (std::int32_t k = i + 1; k < n; ++k)
                if (vertices.GetAt(k) == v) return false;
        }
        return true;
    }
    // A large face is sorted: a set would allocate once per corner.
    std::vector<const CqdVertex*> sorted(vertices.begin(), vertices.end());
    if (std::find(sorted.begin(), sorted.end(), nullptr) != sorted.end()) return false;
    std::sort(sorted.begin(), sorted.end(), std::less<>());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace

CqdVertex* CqdTopoMeshCreator::MakeVertex(double x, double y, double z) {
    auto v = std::make_unique<CqdVertex>(x, y, z);
    m_mesh->AddVertex(v.get());
    return v.release();
}

CqdEdge* CqdTopoMeshCreator::FindOrMakeEdge(CqdVertex* a, CqdVertex* b) {
    if (!a || !b || a == b) return nullptr;
    if (!a->GetFirstHalfEdge()) {
        m_mesh->AddVertex(a);
        if (!b->GetFirstHalfEdge()) m_mesh->AddVertex(b);
    } else if (!b->GetFirstHalfEdge()) {
        m_mesh->AddVertex(b);
    } else if (CqdEdge* found = FindEdge(a, b)) {
        CqdHalfEdge* side = HalfEdgeEndingAt(found, b);
        if (!side->GetFace()) return found;
        if (!m_mesh->GetAllowDuplicateEdges()) return nullptr;
    }
    auto* e = new CqdEdge(a, b);
    m_mesh->AddEdge(e);
    return e;
}

CqdFace* CqdTopoMeshCreator::ListFace(CqdFace* face) {
    if (!face->GetFirstHalfEdge()) {
        delete face;
        return nullptr;
    }
    m_mesh->AddFace(face);
    return face;
}

CqdFace* CqdTopoMeshCreator::MakeFace(CqdCollection<CqdVertex*>& vertices) {
    if (!HasDistinctCorners(vertices)) return nullptr;
    const std::int32_t n = vertices.Count();
    CqdCollection<CqdEdge*> chain;
    chain.Reserve(n);
    for (std::int32_t i = 0; i < n; ++i) {
        CqdEdge* e = FindOrMakeEdge(vertices.GetAt(i), vertices.GetAt((i + 1) % n));
        if (!e) return nullptr;
        chain.Append(e);
    }
    vertices.SetCursor(n);
    if (FaceOfEdgeChain(chain)) return nullptr;
    return ListFace(new CqdFace(chain));
}

CqdFace* CqdTopoMeshCreator::MakeFace(CqdCollection<CqdVertex*>& vertices, CqdCollection<CqdUV*>& uvs) {
    if (uvs.Count() < vertices.Count()) return nullptr;
    CqdFace* face = MakeFace(vertices);
    if (!face) return nullptr;
    // The ring starts at the half-edge from P0 to P1, so the one ending at P0 comes last; the
    // corner at Pi is the half-edge that ends there.
    CqdHalfEdge* h = face->GetFirstHalfEdge()->GetPrev();
    for (std::int32_t k = 0; k < vertices.Count(); ++k) {
        h->SetUV(0, uvs.GetAt(k));
        h = h->GetNext();
    }
    uvs.SetCursor(uvs.Count());
    face->CollectCornerUVs();
    return face;
}

CqdFace* CqdTopoMeshCreator::MakeTriangle(CqdVertex* p0, CqdVertex* p1, CqdVertex* p2) {
    if (!p0 || !p1 || !p2 || p0 == p1 || p1 == p2 || p2 == p0) return nullptr;
    // All three edges first, before any check, as the edges made so far stay either way.
    CqdEdge* e0 = FindOrMakeEdge(p0, p1);
    CqdEdge* e1 = FindOrMakeEdge(p1, p2);
    CqdEdge* e2 = FindOrMakeEdge(p2, p0);
    if (!e0 || !e1 || !e2) return nullptr;
    CqdCollection<CqdVertex*> loop;
    loop.Append(p0);
    loop.Append(p1);
    loop.Append(p2);
    if (FaceOfVertexLoop(loop)) return nullptr;
    return ListFace(new CqdFace(e0, e1, e2));
}

CqdFace* CqdTopoMeshCreator::MakeTriangle(CqdVertex* p0, const CqdVect3<double>& t0, CqdVertex* p1,
                                          const CqdVect3<double>& t1, CqdVertex* p2, const CqdVect3<double>& t2) {
    CqdFace* face = MakeTriangle(p0, p1, p2);
    if (!face) return nullptr;
    CqdHalfEdge* h = face->GetFirstHalfEdge();
    for (int k = 0; k < 3; ++k) {
        const CqdVertex* at = h->GetVertex();
        const CqdVect3<double>& coords = at == p0 ? t0 : (at == p1 ? t1 : t2);
        h->SetUV(0, new CqdUV(coords));
        h = h->GetNext();
    }
    face->CollectCornerUVs();
    return face;
}

CqdFace* CqdTopoMeshCreator::MakeFaceFromEdges(CqdEdge* e0, CqdEdge* e1, CqdEdge* e2) {
    CqdCollection<CqdEdge*> chain;
    chain.Append(e0);
    chain.Append(e1);
    chain.Append(e2);
    if (FaceOfEdgeChain(chain)) return nullptr;
    return ListFace(new CqdFace(e0, e1, e2));
}

CqdFace* CqdTopoMeshCreator::MakeFaceFromEdges(CqdCollection<CqdEdge*>& edges) {
    if (edges.Count() < 3 || FaceOfEdgeChain(edges)) return nullptr;
    return ListFace(new CqdFace(edges));
}
