// The container of one half-edge mesh: it lists the vertices, edges and faces (and owns them),
// and the texture-coordinate records in use, and offers lookup by index, removal with its
// cascades (a face taken away takes the edges and vertices left without a face with it),
// copying, selection with its propagation, and gathers by selection, by face or edge lists and
// by material. The mesh node (CsgMesh) holds one; the creator builds it.
//
// Stamp protocol: removals and gathers must visit each entity once. Entities carry a mark and
// the mesh a stamp, all -1 at first. A removal refuses an entity whose mark equals the stamp and
// marks what it removes, so callers advance the stamp before each top-level removal:
//
//     mesh.AdvanceStamp();
//     mesh.RemoveFace(face);
//
// Gathers advance the stamp themselves. Lists are scanned with their own cursors, which
// lookups leave where the documentation of each operation says.
#pragma once

#include <cstdint>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdHalfEdge;
class CqdUV;
class CqdVertex;

class CqdTopoMesh {
public:
    CqdTopoMesh() = default;
    // Destroys every entity (DeleteAll) and lets go of the texture-coordinate list.
    virtual ~CqdTopoMesh();
    CqdTopoMesh(const CqdTopoMesh&) = delete;
    CqdTopoMesh& operator=(const CqdTopoMesh&) = delete;

    // Empties the four lists without destroying anything.
    void Reset();
    // Destroys every face, edge and vertex; the lists still name them until Reset.
    void DeleteAll();
    // This mesh becomes a copy of source, with records of its own (texture coordinates included)
    // and the source's stamp.
    void Assign(CqdTopoMesh& source);
    // Rebuilds the texture-coordinate list from the half-edges (each record in use once, in
    // vertex order); always true.
    bool CollectUVs();

    CqdHalfEdge* GetEntryHalfEdge() const { return m_entry; }
    void SetEntryHalfEdge(CqdHalfEdge* h) { m_entry = h; }
    std::int32_t GetStamp() const { return m_stamp; }
    std::int32_t AdvanceStamp() { return ++m_stamp; }
    bool GetAllowDuplicateEdges() const { return m_allowDuplicateEdges; }
    void SetAllowDuplicateEdges(bool allow) { m_allowDuplicateEdges = allow; }

    // Lists. Add appends without any check. Unlist searches from the start and removes the
    // entry (the cursor goes to 0; to the count when absent) without destroying it. IndexOf
    // answers -1 when absent. Get answers null for an index outside the list and sets the
    // cursor to the index (except for -1).
    void AddVertex(CqdVertex* v) { m_vertices.Append(v); }
    void AddEdge(CqdEdge* e) { m_edges.Append(e); }
    void AddFace(CqdFace* f) { m_faces.Append(f); }
    // The mesh holds a reference to uv from now on.
    void AddUV(CqdUV* uv);
    bool UnlistVertex(CqdVertex* v) { return Unlist(m_vertices, v); }
    bool UnlistEdge(CqdEdge* e) { return Unlist(m_edges, e); }
    bool UnlistFace(CqdFace* f) { return Unlist(m_faces, f); }
    std::int32_t IndexOfVertex(const CqdVertex* v) { return IndexOf(m_vertices, v); }
    std::int32_t IndexOfEdge(const CqdEdge* e) { return IndexOf(m_edges, e); }
    std::int32_t IndexOfFace(const CqdFace* f) { return IndexOf(m_faces, f); }
    CqdVertex* GetVertex(std::int32_t index) { return Get(m_vertices, index); }
    CqdEdge* GetEdge(std::int32_t index) { return Get(m_edges, index); }
    CqdFace* GetFace(std::int32_t index) { return Get(m_faces, index); }
    std::int32_t CountVertices() const { return m_vertices.Count(); }
    std::int32_t CountEdges() const { return m_edges.Count(); }
    std::int32_t CountFaces() const { return m_faces.Count(); }
    std::int32_t CountUVs() const { return m_uvs.Count(); }

    const CqdCollection<CqdVertex*>& Vertices() const { return m_vertices; }
    const CqdCollection<CqdEdge*>& Edges() const { return m_edges; }
    const CqdCollection<CqdFace*>& Faces() const { return m_faces; }
    const CqdCollection<CqdUV*>& UVs() const { return m_uvs; }
    // The lists themselves, for the editor's operations that append what they make to lists
    // they are given (the mesh's own, or a caller's).
    CqdCollection<CqdVertex*>& GetVertexList() { return m_vertices; }
    CqdCollection<CqdEdge*>& GetEdgeList() { return m_edges; }
    CqdCollection<CqdFace*>& GetFaceList() { return m_faces; }

    // Removals: true when the entity went, false when refused (null, already marked with the
    // stamp, or not listed).
    //
    // RemoveFace takes the face apart; edges left without a face go, and vertices left without a
    // face go with all their edges.
    bool RemoveFace(CqdFace* f);
    // As RemoveFace, but every vertex stays.
    bool RemoveFaceKeepVertices(CqdFace* f);
    // Takes the face alone apart: its edges stay, even without a face.
    bool DetachFace(CqdFace* f);
    // Removes the edge with both its faces, the edges those leave without a face, and the
    // vertices left without an edge.
    bool RemoveEdge(CqdEdge* e);
    // Removes the faces around the vertex (with what they leave bare), every edge still at the
    // vertex, and the vertex. A face that refuses its removal (it carries the stamp) keeps the
    // vertex and the edges it holds: false then, with the rest removed.
    bool RemoveVertex(CqdVertex* v);
    bool RemoveVertexAt(std::int32_t index);
    bool RemoveEdgeAt(std::int32_t index);
    bool RemoveFaceAt(std::int32_t index);
    // Bulk form of DetachFace for operations that replace many faces while they build: the face
    // at index is taken apart as DetachFace does, but its slot is emptied (null) instead of
    // erased, so that a removal costs no search and no shift of the list. CompactFaces then
    // closes the gaps, keeping the order, before anything else reads the list.
    bool DetachFaceInPlace(std::int32_t index);
    void CompactFaces();

    // Selection. Set propagates: a selected face selects its edges and vertices; unselecting
    // keeps an edge that a selected face across still holds, and a vertex that a selected edge
    // around it still holds. Toggle changes the one flag only. Indices outside the list do
    // nothing.
    void SetFaceSelected(std::int32_t index, bool selected);
    void SetEdgeSelected(std::int32_t index, bool selected);
    void SetVertexSelected(std::int32_t index, bool selected);
    // The same for an entity of the mesh given directly (no search of the list).
    void SetFaceSelected(CqdFace* f, bool selected);
    void SetEdgeSelected(CqdEdge* e, bool selected);
    void ToggleFaceSelected(std::int32_t index);
    void ToggleEdgeSelected(std::int32_t index);
    void ToggleVertexSelected(std::int32_t index);
    void ClearSelection();
    // Every face next to a selection-border face becomes selected (face flags only).
    void GrowFaceSelection();
    // Every selection-border face becomes unselected (face flags only).
    void ShrinkFaceSelection();
    // Exactly one of the edge's faces is selected; a missing face counts as unselected.
    bool IsSelectionBorderEdge(const CqdEdge* e) const;

    // Gathers: append to the caller's list, in the mesh's list order, each entity once.
    void GetSelectedFaces(CqdCollection<CqdFace*>& out) const;
    void GetSelectedEdges(CqdCollection<CqdEdge*>& out) const;
    void GetSelectedVertices(CqdCollection<CqdVertex*>& out) const;
    void GetSelectedVertexIndices(CqdCollection<std::int32_t>& out) const;
    void GetEdgesOfSelectedFaces(CqdCollection<CqdEdge*>& out);
    void GetVerticesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVertex*>& out);
    void GetEdgesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& out);
    void GetVerticesOfEdges(CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& out);
    void GetVerticesOfSelectedFaces(CqdCollection<CqdVertex*>& out);
    void GetVertexIndicesOfSelectedFaces(CqdCollection<std::int32_t>& out);
    void GetVerticesOfSelectedEdges(CqdCollection<CqdVertex*>& out);
    void GetVertexIndicesOfSelectedEdges(CqdCollection<std::int32_t>& out);
    void GetFacesWithMaterialId(std::int32_t id, CqdCollection<CqdFace*>& out) const;
    void GetSelectionBorderFaces(CqdCollection<CqdFace*>& out) const;

    // Normal-based face searches; a face is close when the dot product of the unit normals
    // exceeds 1 - tolerance. The flood collects the connected faces close to the seed,
    // depth first; the other search collects every close face of the mesh.
    void GetFacesByNormalFlood(CqdFace* seed, double tolerance, CqdCollection<CqdFace*>& out);
    void GetFacesWithNormalNear(const CqdFace* face, double tolerance, CqdCollection<CqdFace*>& out) const;

private:
    template <typename T>
    static bool Unlist(CqdCollection<T*>& list, const T* item);
    template <typename T>
    static std::int32_t IndexOf(CqdCollection<T*>& list, const T* item);
    template <typename T>
    static T* Get(CqdCollection<T*>& list, std::int32_t index);

    // Clears the ring links of f's half-edges; edges left with no face on either side are
    // unlisted and destroyed (their half-edges unregistered first).
    void TakeRingApart(CqdFace* f);
    // Clears the face, next and prev links of f's half-edges and f's first half-edge.
    void ClearRing(CqdFace* f);
    // Unlists e, unregisters its half-edges from their vertices and destroys it.
    void DestroyEdge(CqdEdge* e);
    // Destroys the edges still at v (wire edges, which no cascade reaches), then v itself.
    void DestroyVertex(CqdVertex* v);
    // Removes every edge at v, except those a face still holds after the cascade refused them;
    // true when none is left.
    bool RemoveEdgesAt(CqdVertex* v);
    void DeleteEdgeRecord(CqdEdge* e);
    bool HasFaceAround(const CqdVertex* v) const;
    void ReleaseUVList();
    void MarkVerticesOfFaces(CqdCollection<CqdFace*>& faces);
    void MarkVerticesOfEdges(CqdCollection<CqdEdge*>& edges);
    void AppendMarkedVertices(CqdCollection<CqdVertex*>& out);
    void AppendMarkedVertexIndices(CqdCollection<std::int32_t>& out);

    CqdHalfEdge* m_entry = nullptr;
    std::int32_t m_stamp = -1;
    CqdCollection<CqdVertex*> m_vertices;
    CqdCollection<CqdEdge*> m_edges;
    CqdCollection<CqdFace*> m_faces;
    CqdCollection<CqdUV*> m_uvs;
    bool m_allowDuplicateEdges = false;
};

template <typename T>
inline bool CqdTopoMesh::Unlist(CqdCollection<T*>& list, const T* item) {
    const std::int32_t at = list.Find(const_cast<T*>(item));
    if (at < 0) {
        list.SetCursor(list.Count());
        return false;
    }
    list.RemoveAt(at);
    list.First();
    return true;
}

template <typename T>
inline std::int32_t CqdTopoMesh::IndexOf(CqdCollection<T*>& list, const T* item) {
    const std::int32_t at = list.Find(const_cast<T*>(item));
    list.SetCursor(at < 0 ? list.Count() : at);
    return at;
}

template <typename T>
inline T* CqdTopoMesh::Get(CqdCollection<T*>& list, std::int32_t index) {
    if (index == -1) return nullptr;
    list.SetCursor(index);
    return list.IsValid() ? list.Current() : nullptr;
}
