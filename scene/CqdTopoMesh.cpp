/*
 * Copies a half-edge mesh, removes parts of it and manages its selection while keeping the links
 * between vertices, edges and faces consistent. The removals rest on TakeRingApart, DestroyEdge
 * and DestroyVertex, which unlink half-edges before their edge is deleted. m_stamp ties many
 * methods together: an entity whose mark equals it counts as visited, gathered or already in
 * removal. Gathers raise the stamp and leave their marks behind, while RemoveFace, RemoveEdge and
 * RemoveVertex refuse a stamped entity and never raise the stamp themselves. Selection is a flag
 * on each entity, and the queries append to their out list without emptying it.
 */
#include "scene/CqdTopoMesh.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

namespace {

// A list without repeats, in first-seen order: a ring may pass a vertex twice, and a cascade
// must not destroy an entity twice.
template <typename T>
void Deduplicate(CqdCollection<T*>& list) {
    // Contains searches the list for every item, so the cost grows with the square of the length;
    // the lists here are those of one ring or one vertex.
    CqdCollection<T*> unique;
    unique.Reserve(list.Count());
    for (T* item : list)
        if (!unique.Contains(item)) unique.Append(item);
    list = std::move(unique);
}

}  // namespace

CqdTopoMesh::~CqdTopoMesh() {
    DeleteAll();
    ReleaseUVList();
}

// Each entry of m_uvs stands for one Hold, which ReleaseUVList pays back with one Drop.
void CqdTopoMesh::AddUV(CqdUV* uv) {
    m_uvs.Append(uv);
    CqdUV::Hold(uv);
}

void CqdTopoMesh::ReleaseUVList() {
    // Copy first: dropping a record may not disturb the walk.
    CqdCollection<CqdUV*> held = std::move(m_uvs);
    // The state of a moved-from list is not relied on; it is made empty before the first Drop.
    m_uvs = {};
    for (CqdUV* uv : held) CqdUV::Drop(uv);
}

// Empties the lists without deleting the vertices, edges and faces in them. To destroy those as
// well, DeleteAll must run first, as in Assign.
void CqdTopoMesh::Reset() {
    m_vertices.Clear();
    m_edges.Clear();
    m_faces.Clear();
    ReleaseUVList();
}

// The lists still hold the released pointers afterwards, so a mesh that lives on needs a Reset
// before anything walks them.
void CqdTopoMesh::DeleteAll() {
    for (CqdFace* f : m_faces) delete f;
    for (CqdEdge* e : m_edges) delete e;
    for (CqdVertex* v : m_vertices) delete v;
    m_entry = nullptr;
}

// Rebuilds the list from the half-edges that come in at the listed vertices. The fresh stamp makes
// a UV shared by several corners enter once, and so be held once by the list.
bool CqdTopoMesh::CollectUVs() {
    ++m_stamp;
    ReleaseUVList();
    for (CqdVertex* v : m_vertices) {
        for (CqdHalfEdge* h : v->GetIncoming()) {
            CqdUV* uv = h->GetUV();
            if (!uv || uv->mark == m_stamp) continue;
            uv->mark = m_stamp;
            AddUV(uv);
        }
    }
    return true;
}

// Builds the copy bottom up, because each level is translated through a map of the one below:
// vertices, then UVs, edges and faces. The source is not const since CollectUVs rebuilds its UV
// list and raises its stamp.
void CqdTopoMesh::Assign(CqdTopoMesh& source) {
    // Copying onto itself would delete the source first.
    if (&source == this) return;
    DeleteAll();
    Reset();
    m_vertices.Reserve(source.CountVertices() + 1);
    m_edges.Reserve(source.CountEdges() + 1);
    m_faces.Reserve(source.CountFaces() + 1);

    std::unordered_map<const CqdVertex*, CqdVertex*> vertexMap;
    for (const CqdVertex* v : source.m_vertices) {
        auto* copy = new CqdVertex(v->x, v->y, v->z);
        copy->selected = v->selected;
        if (const CqdVect3<double>* n = v->GetCachedNormal()) copy->SetCachedNormal(*n);
        AddVertex(copy);
        vertexMap[v] = copy;
    }

    source.CollectUVs();
    m_uvs.Reserve(source.CountUVs() + 1);
    std::unordered_map<const CqdUV*, CqdUV*> uvMap;
    for (const CqdUV* uv : source.m_uvs) {
        auto* copy = new CqdUV(uv->u, uv->v, uv->w);
        AddUV(copy);
        uvMap[uv] = copy;
    }
    // Gives null for a missing half-edge, for one without a UV and for a UV that was not
    // collected, so the callers simply leave the copy's slot unset.
    const auto mappedUV = [&uvMap](const CqdHalfEdge* h) -> CqdUV* {
        const auto found = h ? uvMap.find(h->GetUV()) : uvMap.end();
        return found == uvMap.end() ? nullptr : found->second;
    };

    std::unordered_map<const CqdEdge*, CqdEdge*> edgeMap;
    for (const CqdEdge* e : source.m_edges) {
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        const auto newA = vertexMap.find(a);
        const auto newB = vertexMap.find(b);
        // An edge with an end outside the source's vertex list is not copied, and so gets no entry
        // in edgeMap.
        if (newA == vertexMap.end() || newB == vertexMap.end()) continue;
        auto* copy = new CqdEdge(newA->second, newB->second);
        copy->sharp = e->sharp;
        copy->selected = e->selected;
        if (CqdUV* uv = mappedUV(e->GetFirstHalfEdge())) copy->GetFirstHalfEdge()->SetUV(0, uv);
        if (CqdUV* uv = mappedUV(e->GetSecondHalfEdge())) copy->GetSecondHalfEdge()->SetUV(0, uv);
        AddEdge(copy);
        edgeMap[e] = copy;
    }

    for (const CqdFace* f : source.m_faces) {
        CqdCollection<CqdEdge*> ring;
        f->GetEdges(ring);
        CqdCollection<CqdEdge*> edges;
        edges.Reserve(ring.Count());
        for (const CqdEdge* e : ring) {
            const auto found = edgeMap.find(e);
            // An edge that was not copied leaves a null in its place; the ring is not silently
            // closed over the gap.
            edges.Append(found == edgeMap.end() ? nullptr : found->second);
        }
        auto* copy = new CqdFace(edges);
        // Only a source face with a broken ring gives no ring; such a face is not copied.
        if (!copy->GetFirstHalfEdge()) {
            delete copy;
            continue;
        }
        copy->selected = f->selected;
        copy->CollectCornerUVs();
        for (std::int32_t id : f->MaterialIds()) copy->AddMaterialId(id);
        AddFace(copy);
    }
    m_faces.First();
    // The entry must be a half-edge of the copy, so it is taken from the first copied face.
    m_entry = m_faces.IsEmpty() ? nullptr : m_faces.GetAt(0)->GetFirstHalfEdge();
    m_stamp = source.m_stamp;
}

// The entry half-edge must not outlive its edge, so m_entry is cleared before the delete.
void CqdTopoMesh::DeleteEdgeRecord(CqdEdge* e) {
    if (m_entry && m_entry->GetEdge() == e) m_entry = nullptr;
    delete e;
}

// Takes the edge out of the list and out of the incoming lists of both ends, then deletes it.
// Faces are not looked at: the caller must make sure that no ring still runs through the edge. The
// ends stay, even when nothing else reaches them.
void CqdTopoMesh::DestroyEdge(CqdEdge* e) {
    UnlistEdge(e);
    CqdHalfEdge* first = e->GetFirstHalfEdge();
    CqdHalfEdge* second = e->GetSecondHalfEdge();
    if (first && first->GetVertex()) first->GetVertex()->RemoveIncoming(first);
    if (second && second->GetVertex()) second->GetVertex()->RemoveIncoming(second);
    DeleteEdgeRecord(e);
}

// Destroys every edge at the vertex, then the vertex. Each pass takes entry 0 away, directly or
// through DestroyEdge, which is why the loop ends. No face may be left around the vertex.
void CqdTopoMesh::DestroyVertex(CqdVertex* v) {
    while (!v->GetIncoming().IsEmpty()) {
        CqdEdge* e = v->GetIncoming().GetAt(0)->GetEdge();
        if (!e) {
            v->RemoveIncoming(v->GetIncoming().GetAt(0));
            continue;
        }
        DestroyEdge(e);
    }
    UnlistVertex(v);
    delete v;
}

// Incoming half-edges are enough, since a ring that passes the vertex enters it through one of
// them.
bool CqdTopoMesh::HasFaceAround(const CqdVertex* v) const {
    for (const CqdHalfEdge* h : v->GetIncoming())
        if (h->GetFace()) return true;
    return false;
}

// Frees the face's half-edges and destroys each edge that no face uses any more. For a triangle
// that shares one side with a neighbour, two edges go and the shared one stays. The face itself is
// left for the caller to unlist and delete.
void CqdTopoMesh::TakeRingApart(CqdFace* f) {
    CqdCollection<CqdHalfEdge*> ring;
    // The ring is copied out first, because the loop cuts the links it would be walked by.
    f->GetHalfEdges(ring);
    for (CqdHalfEdge* h : ring) {
        h->SetFace(nullptr);
        h->SetNext(nullptr);
        h->SetPrev(nullptr);
        // When both sides of an edge lie in this ring, the first visit still finds a face on the
        // twin and passes on; the second one destroys the edge, once.
        CqdHalfEdge* twin = h->GetTwin();
        if (twin && twin->GetFace()) continue;
        // Both sides bare now: the edge goes.
        DestroyEdge(h->GetEdge());
    }
    f->SetFirstHalfEdge(nullptr);
}

// Removes the face, the edges it leaves bare and the vertices left without a face. Of two
// triangles sharing an edge, removing one takes two edges and one vertex.
bool CqdTopoMesh::RemoveFace(CqdFace* f) {
    if (!f || !f->GetFirstHalfEdge() || f->mark == m_stamp) return false;
    f->mark = m_stamp;
    CqdCollection<CqdVertex*> vertices;
    // Must be read before the ring is taken apart, after which the face no longer leads to its
    // vertices.
    f->GetVertices(vertices);
    Deduplicate(vertices);
    TakeRingApart(f);
    if (!UnlistFace(f)) return false;
    for (CqdVertex* v : vertices) {
        // The stamp spares a vertex that RemoveVertex is working on; that method deletes it itself
        // at the end.
        if (HasFaceAround(v) || v->mark == m_stamp) continue;
        if (m_vertices.Contains(v)) DestroyVertex(v);
    }
    delete f;
    return true;
}

// As RemoveFace, but vertices stay listed even when no edge reaches them any more.
bool CqdTopoMesh::RemoveFaceKeepVertices(CqdFace* f) {
    if (!f || !f->GetFirstHalfEdge() || f->mark == m_stamp) return false;
    f->mark = m_stamp;
    TakeRingApart(f);
    if (!UnlistFace(f)) return false;
    delete f;
    return true;
}

// Unlike TakeRingApart, this leaves all edges in the mesh, including those that no face uses any
// more.
void CqdTopoMesh::ClearRing(CqdFace* f) {
    CqdCollection<CqdHalfEdge*> ring;
    f->GetHalfEdges(ring);
    for (CqdHalfEdge* h : ring) {
        h->SetFace(nullptr);
        h->SetNext(nullptr);
        h->SetPrev(nullptr);
    }
    f->SetFirstHalfEdge(nullptr);
}

bool CqdTopoMesh::DetachFace(CqdFace* f) {
    if (!f || !f->GetFirstHalfEdge()) return false;
    ClearRing(f);
    // A face this mesh does not list is not its to destroy.
    if (!UnlistFace(f)) return false;
    delete f;
    return true;
}

// Removes the edge with the faces on both sides, the other edges those faces leave bare and the
// ends left without edges. For a lone triangle ABC and edge AB, BC goes first, then CA together
// with C, and at last AB with A and B: the whole triangle is gone.
bool CqdTopoMesh::RemoveEdge(CqdEdge* e) {
    if (!e || !e->GetFirstHalfEdge() || e->mark == m_stamp) return false;
    e->mark = m_stamp;
    UnlistEdge(e);

    CqdHalfEdge* sides[2] = {e->GetFirstHalfEdge(), e->GetSecondHalfEdge()};
    for (CqdHalfEdge* side : sides) {
        // Read now: taking the first face apart clears the other side when both are one face.
        CqdFace* f = side ? side->GetFace() : nullptr;
        if (!f) continue;
        UnlistFace(f);
        CqdCollection<CqdHalfEdge*> ring;
        f->GetHalfEdges(ring);
        for (CqdHalfEdge* h : ring) {
            h->SetFace(nullptr);
            h->SetNext(nullptr);
            h->SetPrev(nullptr);
        }
        // Edges of the ring left bare go as well. Their list is taken before any goes, and once
        // only: an edge with both sides in the ring is reached twice.
        CqdCollection<CqdEdge*> ringEdges;
        for (CqdHalfEdge* h : ring) ringEdges.Append(h->GetEdge());
        Deduplicate(ringEdges);
        for (CqdEdge* other : ringEdges) {
            if (other == e) continue;
            CqdFace* o1 = nullptr;
            CqdFace* o2 = nullptr;
            other->GetFaces(o1, o2);
            // Only bare edges get past this point, so the recursive call finds no face and goes no
            // deeper.
            if (o1 || o2) continue;
            if (!RemoveEdge(other)) DestroyEdge(other);
        }
        delete f;
    }

    // The ends are still alive here: this edge's half-edges stay in their incoming lists until the
    // loop below, so the cascade above never found them empty.
    CqdVertex* ends[2] = {sides[0] ? sides[0]->GetVertex() : nullptr, sides[1] ? sides[1]->GetVertex() : nullptr};
    // An edge that starts and ends at one vertex must not delete it twice.
    if (ends[1] == ends[0]) ends[1] = nullptr;
    for (CqdHalfEdge* side : sides) {
        if (side && side->GetVertex()) side->GetVertex()->RemoveIncoming(side);
    }
    for (CqdVertex* v : ends) {
        if (!v || !v->GetIncoming().IsEmpty() || v->mark == m_stamp) continue;
        if (UnlistVertex(v)) delete v;
    }
    DeleteEdgeRecord(e);
    return true;
}

// The callers stamp the vertex first. Without that, RemoveEdge would delete it together with its
// last edge while this loop still reads it.
bool CqdTopoMesh::RemoveEdgesAt(CqdVertex* v) {
    // One edge at a time: removing one edge can take others at the vertex with it. An edge the
    // cascade refuses (it carries the stamp) goes on its own only while no face holds it: a face
    // whose ring ran through a destroyed half-edge would be read after release.
    std::int32_t kept = 0;
    while (v->GetIncoming().Count() > kept) {
        // Entries below kept are edges that had to stay, so the next candidate is at index kept.
        CqdHalfEdge* h = v->GetIncoming().GetAt(kept);
        CqdEdge* e = h->GetEdge();
        if (!e) {
            v->RemoveIncoming(h);
        } else if (!m_edges.Contains(e) || !RemoveEdge(e)) {
            CqdFace* f1 = nullptr;
            CqdFace* f2 = nullptr;
            e->GetFaces(f1, f2);
            if (f1 || f2)
                ++kept;
            else
                DestroyEdge(e);
        }
    }
    return kept == 0;
}

bool CqdTopoMesh::RemoveVertex(CqdVertex* v) {
    if (!v || v->mark == m_stamp) return false;
    // The stamp keeps the vertex alive through the face and edge cascades below, which spare
    // stamped vertices.
    v->mark = m_stamp;
    if (v->GetFirstHalfEdge()) {
        CqdCollection<CqdFace*> faces;
        v->GetFaces(faces);
        Deduplicate(faces);
        for (CqdFace* f : faces) RemoveFace(f);
        // Edges that never had a face (wire edges) are outside the face cascade; they go with
        // the vertex, so that no listed edge keeps pointing at it. A face that refused its
        // removal keeps the vertex too.
        if (!RemoveEdgesAt(v)) return false;
    }
    if (UnlistVertex(v)) delete v;
    return true;
}

// Unlike RemoveVertex, this does not refuse a vertex that already carries the stamp. Faces go
// through RemoveEdge, along with the edges they leave bare.
bool CqdTopoMesh::RemoveVertexAt(std::int32_t index) {
    CqdVertex* v = GetVertex(index);
    if (!v) return false;
    v->mark = m_stamp;
    if (!RemoveEdgesAt(v)) return false;
    UnlistVertex(v);
    delete v;
    return true;
}

// Removes the faces on both sides first, which usually takes the edge along. An edge without faces
// goes alone and its ends stay.
bool CqdTopoMesh::RemoveEdgeAt(std::int32_t index) {
    if (index < 0 || index >= m_edges.Count()) return false;
    CqdEdge* e = GetEdge(index);
    if (!e) return true;
    CqdFace* f1 = nullptr;
    CqdFace* f2 = nullptr;
    e->GetFaces(f1, f2);
    // A face the stamp protects is still taken apart (keeping its vertices): the edge must not
    // go while a ring runs through it.
    if (f1 && !RemoveFace(f1) && m_faces.Contains(f1)) RemoveFaceAt(IndexOfFace(f1));
    // The first removal takes a boundary edge away with its face; do not look at it again.
    if (f2 && f2 != f1 && m_faces.Contains(f2) && !RemoveFace(f2)) RemoveFaceAt(IndexOfFace(f2));
    // The edge may be gone by now, so its pointer is only compared with the list, not followed,
    // until it is found there.
    if (m_edges.Contains(e)) DestroyEdge(e);
    return true;
}

// Pays no heed to the stamp and keeps the vertices, which makes it the fallback of RemoveEdgeAt
// for a face that RemoveFace refuses.
bool CqdTopoMesh::RemoveFaceAt(std::int32_t index) {
    CqdFace* f = GetFace(index);
    if (!f) return false;
    TakeRingApart(f);
    UnlistFace(f);
    delete f;
    return true;
}

// Leaves a null in the face's slot so that the indices of the other faces hold during a series of
// calls. CompactFaces must follow before any method that walks the faces without a null check,
// such as ClearSelection.
bool CqdTopoMesh::DetachFaceInPlace(std::int32_t index) {
    if (index < 0 || index >= m_faces.Count()) return false;
    CqdFace* f = m_faces.GetAt(index);
    if (!f || !f->GetFirstHalfEdge()) return false;
    ClearRing(f);
    m_faces.GetAt(index) = nullptr;
    delete f;
    return true;
}

// Closes the null slots in place and keeps the order of the faces. kept never passes i, so no face
// is overwritten before it is moved.
void CqdTopoMesh::CompactFaces() {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < m_faces.Count(); ++i)
        if (CqdFace* f = m_faces.GetAt(i)) m_faces.GetAt(kept++) = f;
    while (m_faces.Count() > kept) m_faces.RemoveAt(m_faces.Count() - 1);
    m_faces.First();
}

void CqdTopoMesh::SetFaceSelected(std::int32_t index, bool selected) { SetFaceSelected(GetFace(index), selected); }

// Carries the flag on to edges and vertices. When one of two selected triangles sharing an edge is
// deselected, the shared edge and its two ends stay selected, while the other two edges and the
// far vertex are cleared.
void CqdTopoMesh::SetFaceSelected(CqdFace* f, bool selected) {
    if (!f) return;
    f->selected = selected;
    CqdCollection<CqdHalfEdge*> ring;
    f->GetHalfEdges(ring);
    for (CqdHalfEdge* h : ring) {
        if (selected) {
            h->GetEdge()->selected = true;
            continue;
        }
        CqdFace* across = h->GetTwin() ? h->GetTwin()->GetFace() : nullptr;
        // The face's own flag is already off, so an edge with this face on both sides is cleared
        // too.
        h->GetEdge()->selected = across && across->selected;
    }
    // A second pass, because a vertex depends on the edges around it and these must all have their
    // final flags.
    for (CqdHalfEdge* h : ring) {
        CqdVertex* v = h->GetVertex();
        if (selected) {
            v->selected = true;
            continue;
        }
        v->selected = false;
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* e : around)
            if (e->selected) v->selected = true;
    }
}

void CqdTopoMesh::SetEdgeSelected(std::int32_t index, bool selected) { SetEdgeSelected(GetEdge(index), selected); }

// Carries the flag on to the two ends but not to the faces. On deselection an end stays selected
// while another selected edge meets it.
void CqdTopoMesh::SetEdgeSelected(CqdEdge* e, bool selected) {
    if (!e) return;
    e->selected = selected;
    CqdVertex* ends[2] = {nullptr, nullptr};
    e->GetVertices(ends[0], ends[1]);
    for (CqdVertex* v : ends) {
        if (!v) continue;
        if (selected) {
            v->selected = true;
            continue;
        }
        v->selected = false;
        CqdCollection<CqdEdge*> around;
        v->GetEdgesAround(around);
        for (CqdEdge* other : around)
            if (other != e && other->selected) v->selected = true;
    }
}

// Sets this one flag; edges and faces around the vertex keep theirs.
void CqdTopoMesh::SetVertexSelected(std::int32_t index, bool selected) {
    if (CqdVertex* v = GetVertex(index)) v->selected = selected;
}

// Flips the face alone, without the update of edges and vertices that SetFaceSelected does. The
// two toggles below work the same way.
void CqdTopoMesh::ToggleFaceSelected(std::int32_t index) {
    if (CqdFace* f = GetFace(index)) f->selected = !f->selected;
}

void CqdTopoMesh::ToggleEdgeSelected(std::int32_t index) {
    if (CqdEdge* e = GetEdge(index)) e->selected = !e->selected;
}

void CqdTopoMesh::ToggleVertexSelected(std::int32_t index) {
    if (CqdVertex* v = GetVertex(index)) v->selected = !v->selected;
}

void CqdTopoMesh::ClearSelection() {
    for (CqdFace* f : m_faces) f->selected = false;
    for (CqdEdge* e : m_edges) e->selected = false;
    for (CqdVertex* v : m_vertices) v->selected = false;
}

// The border is gathered before any flag changes, so the selection grows by one layer per call. In
// a strip of faces 1 to 5 with 2 to 4 selected, the border is 2 and 4, and 1 and 5 join. Only face
// flags change.
void CqdTopoMesh::GrowFaceSelection() {
    CqdCollection<CqdFace*> border;
    GetSelectionBorderFaces(border);
    for (CqdFace* f : border) {
        CqdCollection<CqdFace*> neighbours;
        f->GetNeighbourFaces(neighbours);
        for (CqdFace* n : neighbours) n->selected = true;
    }
}

// In the same strip, 2 and 4 drop out and 3 stays. A selection without unselected neighbours has
// no border, so shrinking a fully selected mesh changes nothing.
void CqdTopoMesh::ShrinkFaceSelection() {
    CqdCollection<CqdFace*> border;
    GetSelectionBorderFaces(border);
    for (CqdFace* f : border) f->selected = false;
}

bool CqdTopoMesh::IsSelectionBorderEdge(const CqdEdge* e) const {
    if (!e) return false;
    CqdFace* f1 = nullptr;
    CqdFace* f2 = nullptr;
    e->GetFaces(f1, f2);
    // A missing face counts as unselected, so an open edge of a selected face is a border edge.
    return (f1 && f1->selected) != (f2 && f2->selected);
}

void CqdTopoMesh::GetSelectedFaces(CqdCollection<CqdFace*>& out) const {
    for (CqdFace* f : m_faces)
        if (f->selected) out.Append(f);
}

void CqdTopoMesh::GetSelectedEdges(CqdCollection<CqdEdge*>& out) const {
    for (CqdEdge* e : m_edges)
        if (e->selected) out.Append(e);
}

void CqdTopoMesh::GetSelectedVertices(CqdCollection<CqdVertex*>& out) const {
    for (CqdVertex* v : m_vertices)
        if (v->selected) out.Append(v);
}

void CqdTopoMesh::GetSelectedVertexIndices(CqdCollection<std::int32_t>& out) const {
    for (std::int32_t i = 0; i < m_vertices.Count(); ++i)
        if (m_vertices.GetAt(i)->selected) out.Append(i);
}

void CqdTopoMesh::GetEdgesOfSelectedFaces(CqdCollection<CqdEdge*>& out) {
    for (CqdEdge* e : m_edges) {
        CqdFace* f1 = nullptr;
        CqdFace* f2 = nullptr;
        e->GetFaces(f1, f2);
        if ((f1 && f1->selected) || (f2 && f2->selected)) out.Append(e);
    }
}

// Starts a new stamp, which voids all earlier marks, and puts it on the vertices of the given
// faces. The walk uses the list's own cursor, so the caller's position in it is lost.
void CqdTopoMesh::MarkVerticesOfFaces(CqdCollection<CqdFace*>& faces) {
    ++m_stamp;
    for (faces.First(); faces.IsValid(); faces.Next()) {
        CqdCollection<CqdVertex*> ring;
        faces.Current()->GetVertices(ring);
        for (CqdVertex* v : ring) v->mark = m_stamp;
    }
}

void CqdTopoMesh::MarkVerticesOfEdges(CqdCollection<CqdEdge*>& edges) {
    ++m_stamp;
    for (edges.First(); edges.IsValid(); edges.Next()) {
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        edges.Current()->GetVertices(a, b);
        if (a) a->mark = m_stamp;
        if (b) b->mark = m_stamp;
    }
}

// Reads the marks of the latest stamp, so nothing may raise it between marking and this call.
// Walking the mesh's list gives each vertex once, in mesh order, however many faces share it.
void CqdTopoMesh::AppendMarkedVertices(CqdCollection<CqdVertex*>& out) {
    for (CqdVertex* v : m_vertices)
        if (v->mark == m_stamp) out.Append(v);
}

void CqdTopoMesh::AppendMarkedVertexIndices(CqdCollection<std::int32_t>& out) {
    for (std::int32_t i = 0; i < m_vertices.Count(); ++i)
        if (m_vertices.GetAt(i)->mark == m_stamp) out.Append(i);
}

void CqdTopoMesh::GetVerticesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVertex*>& out) {
    MarkVerticesOfFaces(faces);
    AppendMarkedVertices(out);
}

// Marks first and then walks the mesh's edges, so an edge shared by two of the faces appears once,
// in mesh order.
void CqdTopoMesh::GetEdgesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& out) {
    ++m_stamp;
    for (faces.First(); faces.IsValid(); faces.Next()) {
        CqdCollection<CqdEdge*> ring;
        faces.Current()->GetEdges(ring);
        for (CqdEdge* e : ring) e->mark = m_stamp;
    }
    for (CqdEdge* e : m_edges)
        if (e->mark == m_stamp) out.Append(e);
}

void CqdTopoMesh::GetVerticesOfEdges(CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& out) {
    MarkVerticesOfEdges(edges);
    AppendMarkedVertices(out);
}

void CqdTopoMesh::GetVerticesOfSelectedFaces(CqdCollection<CqdVertex*>& out) {
    CqdCollection<CqdFace*> selected;
    GetSelectedFaces(selected);
    GetVerticesOfFaces(selected, out);
}

void CqdTopoMesh::GetVertexIndicesOfSelectedFaces(CqdCollection<std::int32_t>& out) {
    // The gather leaves its vertices marked with the stamp.
    CqdCollection<CqdVertex*> vertices;
    GetVerticesOfSelectedFaces(vertices);
    AppendMarkedVertexIndices(out);
}

void CqdTopoMesh::GetVerticesOfSelectedEdges(CqdCollection<CqdVertex*>& out) {
    CqdCollection<CqdEdge*> selected;
    GetSelectedEdges(selected);
    GetVerticesOfEdges(selected, out);
}

void CqdTopoMesh::GetVertexIndicesOfSelectedEdges(CqdCollection<std::int32_t>& out) {
    CqdCollection<CqdVertex*> vertices;
    GetVerticesOfSelectedEdges(vertices);
    // Works on the marks left by the gather just above; a call that raises the stamp must not come
    // between them.
    AppendMarkedVertexIndices(out);
}

void CqdTopoMesh::GetFacesWithMaterialId(std::int32_t id, CqdCollection<CqdFace*>& out) const {
    for (CqdFace* f : m_faces)
        if (f->HasMaterialId(id)) out.Append(f);
}

// A border face is a selected one with at least one unselected neighbour, and it is listed once.
// An open side does not count, unlike in IsSelectionBorderEdge.
void CqdTopoMesh::GetSelectionBorderFaces(CqdCollection<CqdFace*>& out) const {
    for (CqdFace* f : m_faces) {
        if (!f->selected) continue;
        CqdCollection<CqdFace*> neighbours;
        f->GetNeighbourFaces(neighbours);
        for (CqdFace* n : neighbours) {
            if (n->selected) continue;
            out.Append(f);
            break;
        }
    }
}

// Collects the faces reachable from the seed through faces whose normal is close to the seed's.
// Each face is compared with the seed, not with its neighbour, so a gentle curve cannot drift away
// step by step. For unit normals a tolerance of 0.01 asks for a dot product above 0.99, about 8
// degrees.
void CqdTopoMesh::GetFacesByNormalFlood(CqdFace* seed, double tolerance, CqdCollection<CqdFace*>& out) {
    if (!seed) return;
    const CqdVect3<double> n0 = seed->ComputeNormal();
    ++m_stamp;
    // Depth first, neighbours in ring order, with a stack of its own: a large smooth region
    // would otherwise go as deep as it has faces.
    struct Frame {
        CqdCollection<CqdFace*> neighbours;
        std::int32_t next = 0;
    };
    std::vector<Frame> stack;
    const auto visit = [&](CqdFace* f) {
        if (f->mark == m_stamp) return;
        // Marked before the test, so a face that fails it is not computed again from another side.
        f->mark = m_stamp;
        if (!(f->ComputeNormal().Dot(n0) > 1.0 - tolerance)) return;
        out.Append(f);
        Frame frame;
        f->GetNeighbourFaces(frame.neighbours);
        stack.push_back(std::move(frame));
    };
    visit(seed);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.neighbours.Count()) {
            stack.pop_back();
            continue;
        }
        // Taken out, and next advanced, before visit: its push_back may move the stack's storage
        // and leave top dangling.
        CqdFace* f = top.neighbours.GetAt(top.next++);
        visit(f);
    }
}

// Tests every face of the mesh, connected or not, so it needs no stamp and can be const. The given
// face itself is tested like the others.
void CqdTopoMesh::GetFacesWithNormalNear(const CqdFace* face, double tolerance, CqdCollection<CqdFace*>& out) const {
    if (!face) return;
    const CqdVect3<double> n0 = face->ComputeNormal();
    // Written so that a face whose normal is not finite is left out.
    for (CqdFace* f : m_faces)
        if (f->ComputeNormal().Dot(n0) > 1.0 - tolerance) out.Append(f);
}
