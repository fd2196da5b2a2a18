// Triangulation of one face (a fan from its own corner or around an apex) and one level of quad
// subdivision.
#include <memory>
#include <unordered_map>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"

using namespace mesh_edit;

namespace {

// The ring half-edge of the face ending at v, found before the ring is taken apart.
CqdHalfEdge* CornerAt(const std::vector<CqdHalfEdge*>& ring, const CqdVertex* v) {
    for (CqdHalfEdge* h : ring)
        if (h->GetVertex() == v) return h;
    return nullptr;
}

}  // namespace

bool CqdTopoMeshEditor::TriangulateFace(CqdFace* face, CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& edges) {
    if (!m_mesh || !face) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    const std::size_t n = ring.size();
    if (n <= 3) return false;
    // A corner met twice would make a diagonal from a vertex to itself.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (ring[i]->GetVertex() == ring[j]->GetVertex()) return false;
    for (CqdHalfEdge* h : ring) h->SetFace(nullptr);

    CqdEdge* previous = ring[0]->GetEdge();
    for (std::size_t k = 1; k + 2 < n; ++k) {
        CqdEdge* ek = ring[k]->GetEdge();
        CqdVertex* x = CommonVertex(previous, ek);
        CqdVertex* g = previous->OtherVertex(x);
        CqdVertex* h = ek->OtherVertex(x);
        auto* diagonal = new CqdEdge(h, g);
        edges.Append(diagonal);
        // Each side of a diagonal carries the face's coordinate of the corner it ends at, so that
        // every triangle keeps all three corner coordinates of the face.
        TakeUV(HalfEdgeEndingAt(diagonal, g), CornerAt(ring, g));
        TakeUV(HalfEdgeEndingAt(diagonal, h), CornerAt(ring, h));
        auto* triangle = new CqdFace(previous, ek, diagonal);
        faces.Append(triangle);
        triangle->CollectCornerUVs();
        previous = diagonal;
    }
    face->Relink(previous, ring[n - 2]->GetEdge(), ring[n - 1]->GetEdge());
    face->CollectCornerUVs();
    return true;
}

bool CqdTopoMeshEditor::TriangulateFaceAround(CqdFace* face, CqdVertex* apex, CqdCollection<CqdFace*>& faces,
                                              CqdCollection<CqdEdge*>& edges) {
    if (!m_mesh || !face || !apex) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    const std::size_t n = ring.size();
    if (n < 3) return false;
    for (CqdHalfEdge* h : ring)
        if (h->GetVertex() == apex) return false;
    for (CqdHalfEdge* h : ring) h->SetFace(nullptr);

    // The corner before the first half-edge: where the ring's last half-edge ends.
    CqdVertex* start = ring[n - 1]->GetVertex();
    auto* first = new CqdEdge(apex, start);
    // The face's own coordinate at that corner (the last ring half-edge holds it), not the
    // neighbouring face's.
    TakeUV(HalfEdgeEndingAt(first, start), ring[n - 1]);
    edges.Append(first);
    CqdEdge* previous = first;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        CqdVertex* xk = ring[k]->GetVertex();
        auto* spoke = new CqdEdge(xk, apex);
        TakeUV(HalfEdgeEndingAt(spoke, xk), ring[k]);
        edges.Append(spoke);
        auto* triangle = new CqdFace(previous, ring[k]->GetEdge(), spoke);
        faces.Append(triangle);
        triangle->CollectCornerUVs();
        previous = spoke;
    }
    face->Relink(previous, ring[n - 1]->GetEdge(), first);
    face->CollectCornerUVs();
    return true;
}

int CqdTopoMeshEditor::SubdivideFaces(bool selectedOnly) {
    if (!m_mesh) return kNoMesh;
    m_mesh->AdvanceStamp();
    // The faces with their places in the face list: the face pass empties each place instead
    // of erasing it, and the list is closed up once at the end, which leaves it in the order
    // face-by-face removal gives without shifting it once per face.
    std::vector<std::pair<CqdFace*, std::int32_t>> treated;
    const CqdCollection<CqdFace*>& all = m_mesh->Faces();
    for (std::int32_t i = 0; i < all.Count(); ++i)
        if (!selectedOnly || all.GetAt(i)->selected) treated.emplace_back(all.GetAt(i), i);

    for (const auto& [face, slot] : treated) {
        for (CqdEdge* e : RingEdges(face)) {
            if (e->mark == SplitMark) continue;
            e->mark = SplitMark;
            if (!SplitEdgeInto(e, 0.5f, m_mesh->GetEdgeList(), m_mesh->GetVertexList())) continue;
            CqdEdge* made = m_mesh->Edges().GetAt(m_mesh->CountEdges() - 1);
            made->mark = SplitMark;
            if (CqdVertex* middle = CommonVertex(e, made)) middle->mark = SplitMark;
        }
    }
    for (const auto& [face, slot] : treated) SubdivideFaceAt(face, slot);
    m_mesh->CompactFaces();

    const std::int32_t stamp = m_mesh->GetStamp();
    for (CqdEdge* e : m_mesh->Edges()) e->mark = stamp;
    for (CqdVertex* v : m_mesh->Vertices()) v->mark = stamp;
    return kDone;
}

bool CqdTopoMeshEditor::SubdivideFace(CqdFace* face) { return SubdivideFaceAt(face, -1); }

bool CqdTopoMeshEditor::SubdivideFaceAt(CqdFace* face, std::int32_t slot) {
    if (!m_mesh || !face) return false;
    const std::vector<CqdHalfEdge*> ring = Ring(face);
    const std::size_t k = ring.size();
    if (k < 3) return false;
    std::vector<CqdVertex*> corners;
    corners.reserve(k);
    for (CqdHalfEdge* h : ring) corners.push_back(h->GetVertex());
    const CqdVect3<double> centroid = face->GetCentroid();
    auto centre = std::make_unique<CqdVertex>(centroid.x, centroid.y, centroid.z);
    const CqdCollection<std::int32_t> materials = face->GetMaterialIds();

    CqdVect3<double> sum;
    std::unordered_map<const CqdVertex*, CqdUV*> uvAt;
    for (CqdHalfEdge* h : ring) {
        CqdUV* uv = h->GetUV();
        if (uv) sum = sum.Add(uv->GetCoords());
        uvAt[h->GetVertex()] = uv;
    }
    // Held here until the quads hold it (or for nothing, when no quad carries coordinates).
    CqdUV* centreUV = new CqdUV(sum.Scale(1.0 / static_cast<double>(k)));
    CqdUV::Hold(centreUV);
    // Held as well: taking the ring apart may drop the last other reference of a corner's record.
    for (const auto& entry : uvAt) CqdUV::Hold(entry.second);

    const bool selected = face->selected;
    // The face's edges stay, free on its side, and the quads take them up again: an edge on the
    // border keeps its record, its sharp flag and its selection.
    const bool removed = slot >= 0 && slot < m_mesh->CountFaces() && m_mesh->Faces().GetAt(slot) == face
                             ? m_mesh->DetachFaceInPlace(slot)
                             : m_mesh->DetachFace(face);
    if (removed) {
        std::size_t start = corners[0]->mark != SplitMark && k >= 2 ? 1 : 0;
        CqdTopoMeshCreator creator(*m_mesh);
        std::size_t current = start;
        for (std::size_t step = 0; step < k; ++step) {
            CqdVertex* j = corners[current];
            CqdVertex* kk = corners[(current + 1) % k];
            CqdVertex* l = corners[(current + 2) % k];
            CqdCollection<CqdVertex*> quad;
            quad.Append(j);
            quad.Append(kk);
            quad.Append(l);
            quad.Append(centre.get());
            CqdFace* made = nullptr;
            CqdUV* uvJ = uvAt[j];
            CqdUV* uvK = uvAt[kk];
            CqdUV* uvL = uvAt[l];
            if (uvJ && uvK && uvL) {
                CqdCollection<CqdUV*> uvs;
                uvs.Append(uvJ);
                uvs.Append(uvK);
                uvs.Append(uvL);
                uvs.Append(centreUV);
                made = creator.MakeFace(quad, uvs);
                if (made) made->CollectCornerUVs();
            } else {
                made = creator.MakeFace(quad);
            }
            if (made) {
                CopyMaterialIds(materials, made);
                m_mesh->SetFaceSelected(made, selected);
            }
            const std::size_t next = (current + 2) % k;
            if (next == start) break;
            current = next;
        }
    }
    for (const auto& entry : uvAt) CqdUV::Drop(entry.second);
    CqdUV::Drop(centreUV);
    // A centre that no quad took never entered the mesh.
    if (centre->GetFirstHalfEdge()) centre.release();
    return removed;
}
