// A mesh vertex: its position, the list of its INCOMING half-edges (those that end at it, one per
// incident edge, in order of creation) with one of them remembered as the first, and a normal
// cached on first request. Around a vertex, the next incoming half-edge in ring order after h is
// twin(next(h)) and the previous one prev(twin(h)); a free side stops the turn. A container
// (CqdTopoMesh) owns its vertices; records come from their class's pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CqdCollection.h"
#include "core/CqdMeshPool.h"
#include "core/CqdSmallVector.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdHalfEdge;

// Most vertices have at most four edges (all of a quad mesh's inner ones): their lists need no
// storage of their own.
using CqdIncomingList = CqdCollection<CqdHalfEdge*, CqdSmallVector<CqdHalfEdge*, 4>>;

class CqdVertex {
public:
    CqdVertex() = default;
    CqdVertex(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // Forgets its half-edges (without touching them) and frees the cached normal.
    ~CqdVertex();
    CqdVertex(const CqdVertex&) = delete;
    CqdVertex& operator=(const CqdVertex&) = delete;

    static void* operator new(std::size_t) { return CqdMeshPool<CqdVertex>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdVertex>::Release(record); }

    CqdVect3<double> GetPosition() const { return {x, y, z}; }
    void SetPosition(const CqdVect3<double>& p) {
        x = p.x;
        y = p.y;
        z = p.z;
    }

    CqdHalfEdge* GetFirstHalfEdge() const { return m_first; }
    void SetFirstHalfEdge(CqdHalfEdge* h) { m_first = h; }
    const CqdIncomingList& GetIncoming() const { return m_incoming; }
    CqdIncomingList& GetIncoming() { return m_incoming; }
    // Registration of a half-edge ending here: appended, and first when there was none.
    void AddIncoming(CqdHalfEdge* h);
    // Unregisters h (later entries move up, the list's cursor goes to 0); when h was the first
    // half-edge, the first remaining one takes its place, or null.
    void RemoveIncoming(CqdHalfEdge* h);

    // Neighbourhood. GetEdges and GetFaces follow the incoming list and append; the Around forms
    // follow the turning order of the fan that holds the first half-edge. GetEdgesAround and
    // GetFacesAround report an open fan from its backward end and then replace the whole content
    // of the given list with it.
    void GetEdges(CqdCollection<CqdEdge*>& out) const;
    void GetFaces(CqdCollection<CqdFace*>& out) const;
    void GetEdgesAround(CqdCollection<CqdEdge*>& out) const;
    void GetFacesAround(CqdCollection<CqdFace*>& out) const;
    void GetIncomingAround(CqdCollection<CqdHalfEdge*>& out) const;

    // Normalised mean of the unit normals of the faces around; the zero vector without faces.
    CqdVect3<double> ComputeNormal() const;
    // The normal computed on the first request and kept from then on, even when the mesh moves
    // (callers that move vertices use ComputeNormal).
    CqdVect3<double> GetNormal();
    const CqdVect3<double>* GetCachedNormal() const { return m_normal.get(); }
    void SetCachedNormal(const CqdVect3<double>& n) { m_normal = std::make_unique<CqdVect3<double>>(n); }
    // Sum (not normalised) of the unit normals of the faces of face's smooth group at this
    // vertex: the faces reached from face turning both ways without crossing a sharp edge.
    void GetSmoothNormalSum(const CqdFace* face, CqdVect3<double>& sum) const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Visit mark of the mesh's stamp protocol.
    std::int32_t mark = -1;
    bool selected = false;

private:
    CqdHalfEdge* m_first = nullptr;
    CqdIncomingList m_incoming;
    std::unique_ptr<CqdVect3<double>> m_normal;
};
