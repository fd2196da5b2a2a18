/*
 * Links the triangles of several meshes into rings around the edges they share. Vertices first get
 * position ids, from the map's rows or by welding equal coordinates; Build then groups triangle
 * edges by their pair of ids and stores, for each, the next one in its group. MarkDiscontinuities
 * needs those links and uses two iterators to compare normals and texture coordinates on both
 * sides. An iterator caches one mesh's pointers and reloads them when a crossing lands in another
 * mesh. The mesh list is kept as a plain pointer, so it must outlive the iterators' use of it.
 */
#include "w3d/IFXFaceAdjacency.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "w3d/IFXMeshList.h"
#include "w3d/IFXVertexMap.h"
#include "w3d/IFXVertexMesh.h"

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct Position {
    float x, y, z;
};

Position PositionOf(IFXVertexMesh& mesh, uint32_t vertex) {
    const float* p = mesh.GetPositions();
    // Without a position array every vertex of the mesh counts as the origin, so welding gives
    // them one shared id.
    if (!p) return {0, 0, 0};
    const auto* record = reinterpret_cast<const uint8_t*>(p) + static_cast<size_t>(vertex) * mesh.GetStride();
    Position pos;
    std::memcpy(&pos, record, sizeof pos);
    return pos;
}

// Welding positions that coincide: a uniform grid of about one cell per vertex, and per cell a
// chain of distinct positions, each with the (mesh, vertex) pairs that share it. Ids are handed
// out cell by cell and, within a cell, in the order the positions were met.
void WeldPositions(IFXMeshList& meshes, std::vector<std::vector<uint32_t>>& ids) {
    const uint32_t meshCount = meshes.GetMeshCount();
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    uint64_t total = 0;
    for (uint32_t m = 0; m < meshCount; ++m) {
        IFXVertexMesh* mesh = meshes.GetMesh(m);
        if (!mesh) continue;
        for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
            const Position p = PositionOf(*mesh, v);
            const float c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                if (c[k] < lo[k]) lo[k] = c[k];
                if (c[k] > hi[k]) hi[k] = c[k];
            }
        }
        total += mesh->GetVertexCount();
    }
    if (total == 0) return;

    // The rounded cube root is the number of cells per axis: 27 vertices give floor(3.0 + 0.8) = 3
    // and so 27 cells, 100 give floor(4.64 + 0.8) = 5 and so 125. A single vertex still gives 1,
    // so the modulo below never divides by zero.
    const uint32_t n =
        static_cast<uint32_t>(std::floor(std::pow(static_cast<double>(total), static_cast<double>(1.0f / 3.0f)) + 0.8));
    float scale[3];
    for (int k = 0; k < 3; ++k) {
        // An extent below 1 counts as 1, which keeps a flat mesh from dividing by zero. The factor
        // 0.99999 holds the largest coordinate inside the last cell: with n = 3 and an extent of
        // 10, the far end maps to about 2.99997 and so to cell 2.
        const float extent = hi[k] - lo[k];
        scale[k] = static_cast<float>(n) / (extent > 1.0f ? extent : 1.0f) * 0.99999f;
    }
    const auto cellIndex = [&](float coordinate, int axis) -> uint64_t {
        const float t = (coordinate - lo[axis]) * scale[axis];
        // A coordinate that is not a number still needs a cell; it welds with nothing anyway.
        if (!(t >= 0.0f) || !std::isfinite(t)) return 0;
        return static_cast<uint64_t>(t) % n;
    };

    struct Node {
        Position position;
        uint32_t next;
        uint32_t firstPair;
        uint32_t lastPair;
    };
    struct PairLink {
        uint32_t mesh, vertex, next;
    };
    std::vector<uint32_t> cells(static_cast<size_t>(n) * n * n, kNoId);
    std::vector<Node> nodes;
    std::vector<PairLink> pairs;
    nodes.reserve(total);
    pairs.reserve(total);
    // At 2^-125 this is equality in practice: floats of ordinary size that differ at all differ by
    // more, while 0 and -0 still match.
    const float tolerance = std::ldexp(1.0f, -125);
    for (uint32_t m = 0; m < meshCount; ++m) {
        IFXVertexMesh* mesh = meshes.GetMesh(m);
        if (!mesh) continue;
        for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
            const Position p = PositionOf(*mesh, v);
            const uint64_t cell = cellIndex(p.x, 0) * n * n + cellIndex(p.y, 1) * n + cellIndex(p.z, 2);
            const uint32_t pair = static_cast<uint32_t>(pairs.size());
            pairs.push_back({m, v, kNoId});
            // link addresses the slot that holds the current index, either the cell's head or a
            // node's next, so a new node can be hung there without a special case for an empty
            // cell.
            uint32_t* link = &cells[cell];
            bool placed = false;
            while (*link != kNoId) {
                Node& node = nodes[*link];
                if (std::fabs(node.position.x - p.x) < tolerance && std::fabs(node.position.y - p.y) < tolerance &&
                    std::fabs(node.position.z - p.z) < tolerance) {
                    pairs[node.lastPair].next = pair;
                    node.lastPair = pair;
                    placed = true;
                    break;
                }
                link = &node.next;
            }
            // The slot is filled before push_back, while size() is still the index the new node
            // will take.
            if (!placed) {
                *link = static_cast<uint32_t>(nodes.size());
                nodes.push_back({p, kNoId, pair, pair});
            }
        }
    }
    uint32_t id = 0;
    for (uint32_t head : cells) {
        for (uint32_t at = head; at != kNoId; at = nodes[at].next, ++id)
            for (uint32_t q = nodes[at].firstPair; q != kNoId; q = pairs[q].next)
                ids[pairs[q].mesh][pairs[q].vertex] = id;
    }
}

}  // namespace

void IFXVertexIds(IFXMeshList* meshes, const IFXVertexMap* map, std::vector<std::vector<uint32_t>>* out) {
    std::vector<std::vector<uint32_t>>& ids = *out;
    const uint32_t meshCount = meshes->GetMeshCount();
    ids.assign(meshCount, {});
    for (uint32_t m = 0; m < meshCount; ++m) {
        IFXVertexMesh* mesh = meshes->GetMesh(m);
        ids[m].assign(mesh ? mesh->GetVertexCount() : 0, kNoId);
    }
    uint32_t nextId = 0;
    if (map) {
        for (uint32_t part = 0; part < map->GetPartCount(); ++part) {
            // nextId counts a row even when it names no vertex, so an id is the row's running
            // number across parts: with 4 rows in part 0, row 1 of part 1 is id 5. A vertex named
            // by two rows keeps the later id.
            for (uint32_t row = 0; row < map->GetRowCount(part); ++row, ++nextId) {
                for (const IFXVertexMap::Pair& pair : *map->GetRow(part, row))
                    if (pair.mesh < meshCount && pair.vertex < ids[pair.mesh].size())
                        ids[pair.mesh][pair.vertex] = nextId;
            }
        }
    } else {
        WeldPositions(*meshes, ids);
    }
    // A vertex the map does not name is a position of its own.
    nextId = 0;
    // Fresh ids start above the highest one in use: with ids 0 and 2 taken, an unnamed vertex gets
    // 3. Welding has already numbered every vertex, so after it these loops change nothing.
    for (auto& meshIds : ids)
        for (uint32_t id : meshIds)
            if (id != kNoId && id >= nextId) nextId = id + 1;
    for (auto& meshIds : ids)
        for (uint32_t& id : meshIds)
            if (id == kNoId) id = nextId++;
}

IFXResultCode IFXFaceAdjacency::Initialize(IFXMeshList* meshes) {
    if (!meshes) return IFX_E_INVALID_POINTER;
    m_meshes = meshes;
    try {
        m_records.assign(meshes->GetMeshCount(), {});
        for (uint32_t m = 0; m < meshes->GetMeshCount(); ++m) {
            IFXVertexMesh* mesh = meshes->GetMesh(m);
            m_records[m].assign(mesh ? mesh->GetFaceCapacity() : 0, IFXFaceRecord{});
        }
    } catch (const std::bad_alloc&) {
        m_records.clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXFaceRecord* IFXFaceAdjacency::GetFaceRecords(uint32_t mesh) {
    return mesh < m_records.size() && !m_records[mesh].empty() ? m_records[mesh].data() : nullptr;
}

uint32_t IFXFaceAdjacency::GetFaceRecordCount(uint32_t mesh) const {
    return mesh < m_records.size() ? static_cast<uint32_t>(m_records[mesh].size()) : 0;
}

// Once Initialize has succeeded, records are written only in step 3, after the last allocation, so
// a bad corner or exhausted memory leaves them zeroed rather than partly linked. Zeroed records
// still read as links to face 0 of mesh 0, so callers must check the result.
IFXResultCode IFXFaceAdjacency::Build(IFXMeshList* meshes, const IFXVertexMap* map) {
    if (!meshes) return IFX_E_INVALID_POINTER;
    IFXResultCode rc = Initialize(meshes);
    if (IFXFAILURE(rc)) return rc;
    const uint32_t meshCount = meshes->GetMeshCount();
    try {
        // 1. A position id for every vertex.
        std::vector<std::vector<uint32_t>> ids;
        IFXVertexIds(meshes, map, &ids);
        uint32_t nextId = 0;
        for (const auto& meshIds : ids)
            for (uint32_t id : meshIds) nextId = std::max(nextId, id + 1);

        // 2. The edge table: per smaller id a chain of edges (larger id), each with the face
        // edges that lie on it in the order they were met.
        struct Edge {
            uint32_t larger, firstEntry, lastEntry, next;
        };
        struct Entry {
            uint32_t mesh, face, edge;
            uint8_t descending;
            uint32_t next;
        };
        std::vector<uint32_t> table(nextId, kNoId);
        std::vector<Edge> edges;
        std::vector<Entry> entries;
        const auto add = [&](uint32_t m, uint32_t f, uint32_t e, uint32_t u, uint32_t v) {
            // Ordering the ends makes both directions one edge: faces that run from 3 to 7 and
            // from 7 to 3 both land on the edge with larger id 7 in the chain of id 3, the second
            // marked descending.
            const uint32_t small = u < v ? u : v, large = u < v ? v : u;
            uint32_t* link = &table[small];
            while (*link != kNoId && edges[*link].larger != large) link = &edges[*link].next;
            const uint32_t entry = static_cast<uint32_t>(entries.size());
            entries.push_back({m, f, e, static_cast<uint8_t>(v < u ? IFX_EDGE_DESCENDING : 0), kNoId});
            // The slot is written before push_back, which may move the edges and leave link
            // dangling.
            if (*link == kNoId) {
                *link = static_cast<uint32_t>(edges.size());
                edges.push_back({large, entry, entry, kNoId});
            } else {
                Edge& edge = edges[*link];
                entries[edge.lastEntry].next = entry;
                edge.lastEntry = entry;
            }
        };
        for (uint32_t m = 0; m < meshCount; ++m) {
            IFXVertexMesh* mesh = meshes->GetMesh(m);
            if (!mesh) continue;
            const uint32_t* faces = mesh->GetFaces();
            const size_t vertexCount = ids[m].size();
            for (uint32_t f = 0; f < mesh->GetFaceCount(); ++f) {
                const uint32_t* corner = faces + static_cast<size_t>(f) * 3;
                // A corner naming no vertex of the mesh has no position to share.
                if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                    return IFX_E_INVALID_RANGE;
                const uint32_t a = ids[m][corner[0]], b = ids[m][corner[1]], c = ids[m][corner[2]];
                // A triangle whose corners share an id is kept: ids 5, 5 and 8 give the edge 5-5
                // and put the face twice into the ring of edge 5-8.
                add(m, f, 2, a, b);
                add(m, f, 0, b, c);
                add(m, f, 1, c, a);
            }
        }

        // 3. The face edges of one edge form a ring, each pointing at the next.
        for (const Edge& edge : edges) {
            for (uint32_t at = edge.firstEntry; at != kNoId; at = entries[at].next) {
                const Entry& self = entries[at];
                // The last entry wraps to the first, so a ring of one points at itself; that is
                // how an open edge looks.
                const Entry& next = entries[self.next != kNoId ? self.next : edge.firstEntry];
                IFXFaceRecord& record = m_records[self.mesh][self.face];
                record.mesh[self.edge] = next.mesh;
                record.face[self.edge] = next.face;
                record.flags[self.edge] = static_cast<uint8_t>(self.descending | next.edge);
            }
        }
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

// Expects the list given to Build: counts and attributes come from the argument, but the iterators
// read vertices through the list the adjacency kept.
IFXResultCode IFXFaceAdjacency::MarkDiscontinuities(IFXMeshList* meshes) {
    if (!meshes) return IFX_E_INVALID_POINTER;
    const float tolerance = 1e-12f;
    const auto agree = [&](const float* a, const float* b, int n) {
        // Missing data on either side counts as disagreement, so an edge from a mesh with normals
        // to one without is a normal seam.
        if (!a || !b) return false;
        for (int k = 0; k < n; ++k)
            if (std::fabs(a[k] - b[k]) > tolerance) return false;
        return true;
    };
    IFXAdjacencyIterator here, there;
    for (uint32_t m = 0; m < GetMeshCount() && m < meshes->GetMeshCount(); ++m) {
        IFXVertexMesh* mesh = meshes->GetMesh(m);
        if (!mesh) continue;
        const bool normals = mesh->GetNormals() != nullptr;
        const bool textures = IFXVertexTextureLayers(mesh->GetAttributes()) > 0;
        const uint32_t faceCount = std::min(mesh->GetFaceCount(), GetFaceRecordCount(m));
        for (uint32_t f = 0; f < faceCount; ++f) {
            for (uint32_t e = 0; e < 3; ++e) {
                uint8_t& flags = m_records[m][f].flags[e];
                // Visited bits last until the records are initialized again, so a second run skips
                // the edges already judged.
                if (flags & IFX_EDGE_VISITED) continue;
                flags |= IFX_EDGE_VISITED;
                flags &= static_cast<uint8_t>(~0x80);
                here.Start(this, m, f, e, 0);
                there.Start(this, m, f, e, 0);
                there.Cross();
                const uint32_t e2 = there.GetEdge();
                // Neighbours with matching winding run along the shared edge in opposite
                // directions, so this face's next corner meets the neighbour's previous one. With
                // e = 2 and e2 = 0, corners 0 and 1 here are compared with corners 2 and 1 there.
                const uint32_t a1 = IFXNextCorner(e), a2 = IFXNextCorner(a1);
                const uint32_t b1 = IFXPreviousCorner(e2), b2 = IFXPreviousCorner(b1);
                if (normals && !(agree(here.GetCornerNormal(a1), there.GetCornerNormal(b1), 3) &&
                                 agree(here.GetCornerNormal(a2), there.GetCornerNormal(b2), 3)))
                    flags |= IFX_EDGE_NORMAL_SEAM;
                if (textures &&
                    !(agree(here.GetCornerTextureCoordinates(a1), there.GetCornerTextureCoordinates(b1), 2) &&
                      agree(here.GetCornerTextureCoordinates(a2), there.GetCornerTextureCoordinates(b2), 2)))
                    flags |= IFX_EDGE_TEXTURE_SEAM;
            }
        }
    }
    return IFX_OK;
}

void IFXAdjacencyIterator::Start(IFXFaceAdjacency* adjacency, uint32_t mesh, uint32_t face, uint32_t edge,
                                 uint32_t textureLayer) {
    m_adjacency = adjacency;
    m_mesh = mesh;
    m_face = face;
    m_edge = edge;
    m_layer = textureLayer;
    Load();
}

void IFXAdjacencyIterator::Load() {
    // The cached pointers belong to m_mesh and m_layer, so a change of either has to end in this
    // call. One stride serves normals and texture coordinates alike.
    m_faceRecords = m_adjacency->GetFaceRecords(m_mesh);
    IFXVertexMesh* mesh = m_adjacency->GetMeshList() ? m_adjacency->GetMeshList()->GetMesh(m_mesh) : nullptr;
    m_faces = mesh ? mesh->GetFaces() : nullptr;
    m_stride = mesh ? mesh->GetStride() : 0;
    m_normals = mesh ? reinterpret_cast<const uint8_t*>(mesh->GetNormals()) : nullptr;
    m_textures = mesh ? reinterpret_cast<const uint8_t*>(mesh->GetTextureCoordinates(m_layer)) : nullptr;
}

bool IFXAdjacencyIterator::Cross() {
    if (!m_faceRecords) return false;
    // The reference stays bound to the face being left, and m_edge is replaced after m_face
    // because it still indexes the old record until then.
    const IFXFaceRecord& record = m_faceRecords[m_face];
    const uint32_t mesh = record.mesh[m_edge];
    if (mesh >= m_adjacency->GetMeshCount() || record.face[m_edge] >= m_adjacency->GetFaceRecordCount(mesh))
        return false;
    m_face = record.face[m_edge];
    m_edge = record.flags[m_edge] & IFX_EDGE_NEIGHBOUR_EDGE;
    const bool changed = mesh != m_mesh;
    m_mesh = mesh;
    if (changed) Load();
    return changed;
}

uint32_t IFXAdjacencyIterator::GetCornerVertex(uint32_t corner) const {
    return m_faces ? m_faces[static_cast<size_t>(m_face) * 3 + corner] : 0;
}

const float* IFXAdjacencyIterator::GetCornerNormal(uint32_t corner) const {
    if (!m_normals) return nullptr;
    return reinterpret_cast<const float*>(m_normals + static_cast<size_t>(GetCornerVertex(corner)) * m_stride);
}

const float* IFXAdjacencyIterator::GetCornerTextureCoordinates(uint32_t corner) const {
    if (!m_textures) return nullptr;
    return reinterpret_cast<const float*>(m_textures + static_cast<size_t>(GetCornerVertex(corner)) * m_stride);
}
