// The face adjacency of a mesh list: for every edge of every triangle, the next triangle around
// that edge, across meshes, with flags that say where normals or texture coordinates are
// discontinuous. Positions of different meshes that coincide are welded (or taken from a vertex
// map), so the triangles of neighbouring meshes become neighbours.
//
// Edge k of a face is the one opposite corner k: edge 0 joins corners 1 and 2, edge 1 corners 2
// and 0, edge 2 corners 0 and 1. The flag byte of an edge: bits 0-1 the neighbour's edge index,
// bit 2 this face runs along the edge from the higher position id to the lower, bit 4 visited by
// the discontinuity pass, bit 5 normals differ across the edge, bit 6 texture coordinates differ.
#pragma once

#include <cstdint>
#include <vector>

#include "w3d/IFXResult.h"

class IFXMeshList;
class IFXVertexMap;

struct IFXFaceRecord {
    uint32_t mesh[3];
    uint32_t face[3];
    uint8_t flags[3];
    // The face's own flags, 0 after Build; the neighbour resolution controller keeps its pivot
    // corner and marks here (W3dFaceFlag).
    uint8_t extra;
};

enum IFXEdgeFlag : uint8_t {
    IFX_EDGE_NEIGHBOUR_EDGE = 0x03,
    IFX_EDGE_DESCENDING = 0x04,
    IFX_EDGE_VISITED = 0x10,
    IFX_EDGE_NORMAL_SEAM = 0x20,
    IFX_EDGE_TEXTURE_SEAM = 0x40,
};

constexpr uint32_t IFXNextCorner(uint32_t k) { return k == 2 ? 0 : k + 1; }
constexpr uint32_t IFXPreviousCorner(uint32_t k) { return k == 0 ? 2 : k - 1; }

// The position id of every vertex of the meshes, mesh by mesh, as Build links faces by them: with a
// map, the row of its parts that names the vertex, rows counted across parts; without one, welded
// where positions coincide. A vertex the map does not name gets an id of its own.
void IFXVertexIds(IFXMeshList* meshes, const IFXVertexMap* map, std::vector<std::vector<uint32_t>>* ids);

class IFXFaceAdjacency {
public:
    // Zeroed face records for every mesh, as many as its face capacity.
    IFXResultCode Initialize(IFXMeshList* meshes);
    // Links every face edge to the next face around the edge; without a map, positions are welded
    // where they coincide.
    IFXResultCode Build(IFXMeshList* meshes, const IFXVertexMap* map);
    IFXResultCode MarkDiscontinuities(IFXMeshList* meshes);

    IFXMeshList* GetMeshList() const { return m_meshes; }
    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_records.size()); }
    IFXFaceRecord* GetFaceRecords(uint32_t mesh);
    uint32_t GetFaceRecordCount(uint32_t mesh) const;

private:
    IFXMeshList* m_meshes = nullptr;
    std::vector<std::vector<IFXFaceRecord>> m_records;
};

// Walks around an edge: from (mesh, face, edge) to the neighbour across it, with the vertex
// layout of the current mesh at hand.
class IFXAdjacencyIterator {
public:
    void Start(IFXFaceAdjacency* adjacency, uint32_t mesh, uint32_t face, uint32_t edge, uint32_t textureLayer);
    // Moves across the current edge; true when the mesh changed.
    bool Cross();

    uint32_t GetMesh() const { return m_mesh; }
    uint32_t GetFace() const { return m_face; }
    uint32_t GetEdge() const { return m_edge; }
    const IFXFaceRecord& GetRecord() const { return m_faceRecords[m_face]; }
    uint32_t GetCornerVertex(uint32_t corner) const;
    // Null when the current mesh has no normals (or not the texture layer asked for).
    const float* GetCornerNormal(uint32_t corner) const;
    const float* GetCornerTextureCoordinates(uint32_t corner) const;

private:
    void Load();

    IFXFaceAdjacency* m_adjacency = nullptr;
    uint32_t m_mesh = 0, m_face = 0, m_edge = 0, m_layer = 0;
    IFXFaceRecord* m_faceRecords = nullptr;
    const uint32_t* m_faces = nullptr;
    uint32_t m_stride = 0;
    const uint8_t* m_normals = nullptr;
    const uint8_t* m_textures = nullptr;
};
