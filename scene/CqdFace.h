// A mesh face: a closed ring of half-edges (next / prev) starting at its first half-edge. A face
// built from the edges (V0,V1), (V1,V2), ..., (Vn-1,V0) has the ring V0 to V1 to ... and its
// normal follows the right-hand rule over that order. A face also lists the ids of the materials
// on it (the 24-bit serials of their element ids) and caches its corner texture coordinates in
// ring order. A face is made from a closed chain of edges; edges that do not chain, or a side
// that another face already holds, give a face without ring (and change nothing). Whether the
// face may be made at all (whether the edges already bound one) is the creator's question
// (CqdTopoMeshCreator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CqdCollection.h"
#include "core/CqdMeshPool.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdHalfEdge;
class CqdVertex;
class CsgMaterial;

class CqdFace {
public:
    // No ring, side count 0.
    CqdFace() = default;
    // A triangle from a closed chain of three edges (e3 ends where e1 starts).
    CqdFace(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3);
    // A polygon from a closed chain of edges in ring order; with fewer than three edges the face
    // has no ring. The list's cursor is moved.
    explicit CqdFace(CqdCollection<CqdEdge*>& edges);
    // Only records the side count; no ring.
    explicit CqdFace(const CqdCollection<CqdVertex*>& vertices);
    // Leaves the ring's half-edges as they are.
    ~CqdFace() = default;
    CqdFace(const CqdFace&) = delete;
    CqdFace& operator=(const CqdFace&) = delete;

    static void* operator new(std::size_t) { return CqdMeshPool<CqdFace>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdFace>::Release(record); }

    // Rebuild the ring of this face from edges, linked as the constructors do; mark, selection
    // and side count start again, the material and corner lists stay.
    void Relink(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3);
    void Relink(CqdCollection<CqdEdge*>& edges);

    CqdHalfEdge* GetFirstHalfEdge() const { return m_first; }
    void SetFirstHalfEdge(CqdHalfEdge* h) { m_first = h; }
    std::int32_t GetSideCount() const { return m_sideCount; }

    // Walk the ring from the first half-edge and append each half-edge's edge, end vertex, or the
    // half-edge itself; nothing for a face without ring.
    void GetEdges(CqdCollection<CqdEdge*>& out) const;
    void GetVertices(CqdCollection<CqdVertex*>& out) const;
    void GetHalfEdges(CqdCollection<CqdHalfEdge*>& out) const;
    // The face across each side that has one, in ring order (a neighbour sharing several edges
    // is listed several times).
    void GetNeighbourFaces(CqdCollection<CqdFace*>& out) const;
    // For each side with a face across, the vertex after the shared edge in that face.
    void GetOppositeVertices(CqdCollection<CqdVertex*>& out) const;

    // Material ids (no duplicates through AddMaterialId).
    void AddMaterialId(std::int32_t id);
    bool RemoveMaterialId(std::int32_t id);
    bool HasMaterialId(std::int32_t id) const;
    bool HasNoMaterial() const { return MaterialIds().IsEmpty(); }
    CqdCollection<std::int32_t> GetMaterialIds() const { return MaterialIds(); }
    const CqdCollection<std::int32_t>& MaterialIds() const;
    // The same through a material's element id; HasMaterial also answers true for the default
    // material on a face without any material.
    void AddMaterial(const CsgMaterial& material);
    bool RemoveMaterial(const CsgMaterial& material);
    bool HasMaterial(const CsgMaterial& material) const;

    // Unit normal of the ring by Newell's method; the raw sums when they are all zero.
    CqdVect3<double> ComputeNormal() const;
    // Mean of the ring's vertices; the zero vector without ring.
    CqdVect3<double> GetCentroid() const;
    // Area of the ring (through a triangulation for more than three sides); 0 without ring.
    double GetArea() const;

    // Rebuilds the corner coordinates: ring order from the first half-edge, corners without
    // coordinates left out.
    void CollectCornerUVs();
    const CqdCollection<CqdVect3<double>>& GetCornerUVs() const;

    std::int32_t mark = -1;
    bool selected = false;

private:
    bool SideIsFree(const CqdHalfEdge* h) const;
    void LinkTriangle(CqdEdge* e1, CqdEdge* e2, CqdEdge* e3);
    void LinkPolygon(CqdCollection<CqdEdge*>& edges);

    // The material and corner lists, each kept aside until a face has any: a mesh loaded by the
    // million faces without them then faults in only the small record, and a face with a material
    // (as every face of a mesh saved with a default material is) costs less than both inside.
    template <class T>
    struct Aside {
        static void* operator new(std::size_t) { return CqdMeshPool<Aside>::Allocate(); }
        static void operator delete(void* record) { CqdMeshPool<Aside>::Release(record); }

        CqdCollection<T> list;
    };

    CqdHalfEdge* m_first = nullptr;
    std::int32_t m_sideCount = 0;
    std::unique_ptr<Aside<std::int32_t>> m_materialIds;
    std::unique_ptr<Aside<CqdVect3<double>>> m_cornerUVs;
};
