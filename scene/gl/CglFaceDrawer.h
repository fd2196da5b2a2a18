// Face drawers: polygon tesselators (CqdTesselator) that send the triangles of a mesh face
// straight to OpenGL, and a convex rest of it as one polygon. The plain drawer sends positions
// only (outlines, selection names), the flat drawer one face normal and texture coordinates, the
// smooth drawer a normal per corner (the vertex's smooth normal sum for the face, not normalised:
// the caller enables GL_NORMALIZE if it wants unit normals) and texture coordinates. A drawer is
// made for one drawing call and reused for all its faces.
#pragma once

#include <cstdint>

#include "scene/CqdTesselator.h"

class CqdFace;
class CqdHalfEdge;

class CglFaceDrawer : public CqdTesselator {
public:
    // Triangles as they come, inside the face's GL_TRIANGLES.
    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) override;
    // The convex rest as one GL_POLYGON; always taken.
    bool AddPolygon(const std::int32_t* indices, std::int32_t count) override;

    // The corner at the half-edge's end vertex.
    virtual void AddCorner(const CqdFace& face, const CqdHalfEdge& halfEdge);
    // What holds for the whole face, before its corners are sent.
    virtual void BeginFace(const CqdFace& face);
    virtual void EmitVertex(std::int32_t index);

    // Draws the face; a face the tesselator cannot split (fewer than three corners, no area)
    // draws nothing.
    void DrawFace(const CqdFace& face);
};

class CglFlatDrawer : public CglFaceDrawer {
public:
    void AddCorner(const CqdFace& face, const CqdHalfEdge& halfEdge) override;
    void BeginFace(const CqdFace& face) override;
    void EmitVertex(std::int32_t index) override;
};

class CglSmoothDrawer : public CglFaceDrawer {
public:
    void AddCorner(const CqdFace& face, const CqdHalfEdge& halfEdge) override;
    void EmitVertex(std::int32_t index) override;
};
