// A mesh edge and its two half-edges, which it makes and destroys. An edge made from the
// vertices (A, B) has as first half-edge the one ending at A (it runs from B to A); its twin
// ends at B. An edge has at most two faces, one per side; a side without a face makes it a
// boundary edge. The sharp flag marks a crease for smooth shading and is kept in project files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/CqdMeshPool.h"

class CqdFace;
class CqdHalfEdge;
class CqdVertex;

class CqdEdge {
public:
    // No half-edges.
    CqdEdge() = default;
    // Makes the half-edge ending at a (the first) and its twin ending at b, each registered
    // with the vertex it ends at.
    CqdEdge(CqdVertex* a, CqdVertex* b);
    // Destroys both half-edges. They stay listed with their vertices: a caller that keeps the
    // vertices unregisters them first (CqdVertex::RemoveIncoming).
    ~CqdEdge();
    CqdEdge(const CqdEdge&) = delete;
    CqdEdge& operator=(const CqdEdge&) = delete;

    static void* operator new(std::size_t) { return CqdMeshPool<CqdEdge>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdEdge>::Release(record); }

    CqdHalfEdge* GetFirstHalfEdge() const { return m_first; }
    void SetFirstHalfEdge(CqdHalfEdge* h) { m_first = h; }
    CqdHalfEdge* GetSecondHalfEdge() const;
    // Sets the twin link of the first half-edge.
    void SetFirstTwin(CqdHalfEdge* h);

    // a = end of the first half-edge, b = end of its twin; unchanged outputs without half-edges.
    void GetVertices(CqdVertex*& a, CqdVertex*& b) const;
    CqdVertex* OtherVertex(const CqdVertex* v) const;
    // f1 = face of the first half-edge, f2 = face of its twin; either may be null.
    void GetFaces(CqdFace*& f1, CqdFace*& f2) const;
    CqdFace* OtherFace(const CqdFace* f) const;

    // Sharp when the angle between the normals of its two faces is at least threshold degrees;
    // an edge with fewer than two faces keeps its flag.
    void SetSharpByAngle(double threshold);

    // Inserts a vertex N at (1 - t) * B + t * A (t outside [0, 1] or not a number: 0.5), so that
    // this edge then joins A and N and the returned new edge N and B. Both rings are relinked and
    // the new corners get interpolated texture coordinates. The new vertex and edge are in no
    // container list: the caller lists them.
    CqdEdge* Split(float t);
    // The same with a given vertex (null: Split(0.5)).
    CqdEdge* SplitAt(CqdVertex* vertex);

    std::int32_t mark = -1;
    bool selected = false;
    bool sharp = false;

private:
    CqdEdge* SplitWith(CqdVertex* n, bool newVertex, double t);

    CqdHalfEdge* m_first = nullptr;
};
