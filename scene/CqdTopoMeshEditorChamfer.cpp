// Chamfers: corners cut off at chosen vertices.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshEditor.h"

using namespace mesh_edit;

int CqdTopoMeshEditor::ChamferVertices(CqdCollection<CqdVertex*> vertices, double h) {
    if (!m_mesh) return kNoMesh;
    const std::int32_t inSet = m_mesh->GetStamp() + 1;
    // Marks left at stamp + 1 around the vertices would pass for chosen vertices or gathered edges.
    for (CqdVertex* v : vertices) {
        if (!v) continue;
        v->mark = m_mesh->GetStamp();
        for (CqdHalfEdge* h : v->GetIncoming()) {
            h->GetEdge()->mark = m_mesh->GetStamp();
            if (CqdVertex* other = StartOf(h)) other->mark = m_mesh->GetStamp();
        }
    }
    std::vector<CqdVertex*> chosen;
    for (CqdVertex* v : vertices)
        if (v && v->mark != inSet) {
            v->mark = inSet;
            chosen.push_back(v);
        }
    std::vector<CqdEdge*> edges;
    for (CqdVertex* v : chosen) {
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* e : around)
            if (e->mark != inSet) {
                e->mark = inSet;
                edges.push_back(e);
            }
    }
    for (CqdEdge* e : edges) {
        e->mark = m_mesh->GetStamp();
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        const bool aChosen = a->mark == inSet;
        const bool bChosen = b->mark == inSet;
        if (aChosen && bChosen) {
            SplitEdge(e, static_cast<float>(h));
            SplitEdge(e, static_cast<float>(1.0 - h / (1.0 - h)));
        } else if (aChosen) {
            SplitEdge(e, static_cast<float>(1.0 - h));
        } else {
            SplitEdge(e, static_cast<float>(h));
        }
    }
    // The boundary pieces to join at a border vertex, by their vertices: the merges below only
    // free records, so a vertex still listed afterwards is the same vertex.
    std::vector<std::tuple<CqdVertex*, CqdVertex*, CqdVertex*>> pairs;
    for (CqdVertex* v : chosen) {
        // The merge around an earlier vertex may have taken this one with it. Nothing below makes
        // a vertex, so a vertex still listed is the same vertex.
        if (!m_mesh->Vertices().Contains(v)) continue;
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        if (around.IsEmpty()) continue;
        CqdEdge* previous = around.GetAt(0);
        for (std::int32_t i = around.Count() - 1; i >= 0; --i) {
            CqdEdge* e = around.GetAt(i);
            CqdVertex* from = previous->OtherVertex(v);
            CqdVertex* to = e->OtherVertex(v);
            if (ConnectVertices(from, to) == kNoCommonFace) pairs.emplace_back(v, from, to);
            previous = e;
        }
        CqdCollection<CqdFace*> faces;
        v->GetFacesAround(faces);
        if (!faces.IsEmpty()) MergeFaceSet(faces);
    }
    for (const auto& [v, from, to] : pairs) {
        const CqdCollection<CqdVertex*>& listed = m_mesh->Vertices();
        if (!listed.Contains(v) || !listed.Contains(from) || !listed.Contains(to)) continue;
        CqdEdge* first = FindEdge(v, from);
        CqdEdge* second = FindEdge(v, to);
        if (first && second) MergeEdges(first, second);
    }
    return kDone;
}
