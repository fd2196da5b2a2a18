// Small helpers shared by the editor's and the creator's operations: walks of a face's ring,
// carrying texture coordinates and material ids from old entities to new ones, and lengths.
// Internal to the scene library.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdVertex.h"

namespace mesh_edit {

// The half-edges of a face's ring from its first half-edge; empty without ring. The walk stops
// on a broken link and after as many steps as limit allows.
inline std::vector<CqdHalfEdge*> Ring(const CqdFace* f) {
    std::vector<CqdHalfEdge*> ring;
    if (!f) return ring;
    CqdHalfEdge* first = f->GetFirstHalfEdge();
    for (CqdHalfEdge* h = first; h;) {
        ring.push_back(h);
        h = h->GetNext();
        if (h == first || ring.size() > 1000000) break;
    }
    return ring;
}

inline std::vector<CqdVertex*> Corners(const CqdFace* f) {
    std::vector<CqdVertex*> corners;
    for (CqdHalfEdge* h : Ring(f)) corners.push_back(h->GetVertex());
    return corners;
}

inline std::vector<CqdEdge*> RingEdges(const CqdFace* f) {
    std::vector<CqdEdge*> edges;
    for (CqdHalfEdge* h : Ring(f)) edges.push_back(h->GetEdge());
    return edges;
}

// The vertex a half-edge starts at.
inline CqdVertex* StartOf(const CqdHalfEdge* h) { return h && h->GetTwin() ? h->GetTwin()->GetVertex() : nullptr; }

inline CqdFace* FaceOf(const CqdHalfEdge* h) { return h ? h->GetFace() : nullptr; }

// h takes the texture coordinate of g: g's record (current channel) on h's channel 0, when g has
// one; otherwise h keeps what it holds.
inline void TakeUV(CqdHalfEdge* h, const CqdHalfEdge* g) {
    if (h && g) h->CopyUVFrom(*g);
}

// Every material id of from added to to, in from's order.
inline void CopyMaterialIds(const CqdFace* from, CqdFace* to) {
    if (!from || !to) return;
    for (std::int32_t id : from->MaterialIds()) to->AddMaterialId(id);
}

inline void CopyMaterialIds(const CqdCollection<std::int32_t>& ids, CqdFace* to) {
    if (!to) return;
    for (std::int32_t id : ids) to->AddMaterialId(id);
}

inline CqdVect3<double> Position(const CqdVertex* v) { return v->GetPosition(); }

inline double Distance(const CqdVect3<double>& a, const CqdVect3<double>& b) { return a.Subtract(b).Norm(); }

inline double Length(const CqdEdge* e) {
    CqdVertex* a = nullptr;
    CqdVertex* b = nullptr;
    e->GetVertices(a, b);
    return a && b ? Distance(a->GetPosition(), b->GetPosition()) : 0.0;
}

inline CqdVect3<double> Unit(const CqdVect3<double>& v) { return v.Divide(v.Norm()); }

template <typename T>
CqdCollection<T> ToCollection(const std::vector<T>& items) {
    CqdCollection<T> list;
    list.Reserve(static_cast<std::int32_t>(items.size()));
    for (const T& item : items) list.Append(item);
    return list;
}

template <typename T, typename Storage>
std::vector<T> ToVector(const CqdCollection<T, Storage>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// A face over a loop of edges whose sides for it the calling operation has just made or freed
// (copies of another face's edges, or the outline of faces it took apart), appended to the mesh;
// null when they give no ring. Built without the face test of MakeFaceFromEdges: over such sides
// that test finds a face only where a face and its back face lie over the same edges, and
// refusing the second of them would lose it.
inline CqdFace* AddFaceOverFreeSides(CqdTopoMesh& mesh, CqdCollection<CqdEdge*>& loop) {
    if (loop.Count() < 3) return nullptr;
    auto face = std::make_unique<CqdFace>(loop);
    if (!face->GetFirstHalfEdge()) return nullptr;
    mesh.AddFace(face.get());
    return face.release();
}

// The entries of a list, each once, in the order first met: an operation that takes a record
// apart must not meet it again further down the list.
template <typename T>
CqdCollection<T*> Distinct(const CqdCollection<T*>& list) {
    CqdCollection<T*> distinct;
    distinct.Reserve(list.Count());
    std::unordered_set<const T*> seen;
    for (T* item : list)
        if (seen.insert(item).second) distinct.Append(item);
    return distinct;
}

// Whether list holds item, looking at its end first, where what an operation just appended is.
template <typename T>
bool ListHolds(const CqdCollection<T*>& list, const T* item) {
    if (!list.IsEmpty() && list.GetAt(list.Count() - 1) == item) return true;
    return list.Contains(const_cast<T*>(item));
}

}  // namespace mesh_edit
