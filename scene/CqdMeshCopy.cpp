#include "scene/CqdMeshCopy.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"

using namespace mesh_edit;

namespace {

// The maps from source entities to their copies, for one call.
struct CopyMaps {
    std::unordered_map<const CqdVertex*, CqdVertex*> vertices;
    std::unordered_map<const CqdUV*, CqdUV*> uvs;
    std::unordered_map<const CqdEdge*, CqdEdge*> edges;

    CqdEdge* CopyOf(const CqdEdge* e) const {
        const auto found = edges.find(e);
        return found == edges.end() ? nullptr : found->second;
    }

    // The copies of a ring's edges in the given order; empty when one has none.
    template <typename It>
    CqdCollection<CqdEdge*> Loop(It begin, It end) const {
        CqdCollection<CqdEdge*> loop;
        for (It it = begin; it != end; ++it) {
            CqdEdge* copy = CopyOf((*it)->GetEdge());
            if (!copy) return {};
            loop.Append(copy);
        }
        return loop;
    }

    CqdUV* CopyOf(const CqdHalfEdge* h) const {
        const CqdUV* uv = h ? h->GetUV() : nullptr;
        const auto found = uv ? uvs.find(uv) : uvs.end();
        return found == uvs.end() ? nullptr : found->second;
    }
};

// Vertices (placed), texture coordinates and edges of source into target.
CopyMaps CopyVerticesAndEdges(CqdTopoMesh& target, CqdTopoMesh& source,
                              const std::function<CqdVect3<double>(const CqdVect3<double>&)>& place,
                              const std::vector<CqdVertex*>& vertices, const std::vector<CqdEdge*>& edges) {
    CopyMaps maps;
    CqdTopoMeshCreator creator(target);
    for (CqdVertex* v : vertices) {
        const CqdVect3<double> at = place(v->GetPosition());
        maps.vertices[v] = creator.MakeVertex(at.x, at.y, at.z);
    }
    // Gathered afresh: records the half-edges hold but the list does not know are copied too.
    source.CollectUVs();
    const std::vector<CqdUV*> uvs = ToVector(source.UVs());
    for (CqdUV* uv : uvs) {
        if (!uv) continue;
        auto* copy = new CqdUV(uv->u, uv->v, uv->w);
        target.AddUV(copy);
        maps.uvs[uv] = copy;
    }
    for (CqdEdge* e : edges) {
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        const auto newA = maps.vertices.find(a);
        const auto newB = maps.vertices.find(b);
        // An edge to a vertex the source does not list is no part of the source.
        if (newA == maps.vertices.end() || newB == maps.vertices.end()) continue;
        auto* copy = new CqdEdge(newA->second, newB->second);
        copy->sharp = e->sharp;
        target.AddEdge(copy);
        maps.edges[e] = copy;
    }
    return maps;
}

}  // namespace

void AppendMeshCopy(CqdTopoMesh& target, CqdTopoMesh& source) {
    const std::vector<CqdVertex*> vertices = ToVector(source.Vertices());
    const std::vector<CqdEdge*> edges = ToVector(source.Edges());
    const std::vector<CqdFace*> faces = ToVector(source.Faces());
    const CopyMaps maps = CopyVerticesAndEdges(
        target, source, [](const CqdVect3<double>& p) { return p; }, vertices, edges);
    for (CqdEdge* e : edges) {
        CqdEdge* copy = maps.CopyOf(e);
        if (!copy) continue;
        if (CqdUV* uv = maps.CopyOf(e->GetFirstHalfEdge())) copy->GetFirstHalfEdge()->SetUV(0, uv);
        if (CqdUV* uv = maps.CopyOf(e->GetSecondHalfEdge())) copy->GetSecondHalfEdge()->SetUV(0, uv);
    }
    for (CqdFace* f : faces) {
        const std::vector<CqdHalfEdge*> ring = Ring(f);
        CqdCollection<CqdEdge*> loop = maps.Loop(ring.begin(), ring.end());
        CqdFace* copy = AddFaceOverFreeSides(target, loop);
        if (!copy) continue;
        copy->CollectCornerUVs();
        CopyMaterialIds(f, copy);
    }
}

void AppendReversedMeshCopy(CqdTopoMesh& target, CqdTopoMesh& source,
                            const std::function<CqdVect3<double>(const CqdVect3<double>&)>& place) {
    const std::vector<CqdVertex*> vertices = ToVector(source.Vertices());
    const std::vector<CqdEdge*> edges = ToVector(source.Edges());
    const std::vector<CqdFace*> faces = ToVector(source.Faces());
    const CopyMaps maps = CopyVerticesAndEdges(target, source, place, vertices, edges);
    for (CqdFace* f : faces) {
        const std::vector<CqdHalfEdge*> ring = Ring(f);
        CqdCollection<CqdEdge*> loop = maps.Loop(ring.rbegin(), ring.rend());
        CqdFace* copy = AddFaceOverFreeSides(target, loop);
        if (!copy) continue;
        // The old ring forward and the new one backward from two before its first half-edge end
        // at a vertex and its copy in step.
        CqdHalfEdge* h = copy->GetFirstHalfEdge()->GetPrev()->GetPrev();
        for (CqdHalfEdge* old : ring) {
            if (CqdUV* uv = maps.CopyOf(old)) h->SetUV(0, uv);
            h = h->GetPrev();
        }
        copy->CollectCornerUVs();
        CopyMaterialIds(f, copy);
    }
}
