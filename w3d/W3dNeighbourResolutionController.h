// The neighbour resolution controller: keeps the face adjacency of a progressive model's compiled
// meshes (the neighbour mesh) true while the resolution moves. Going down a step it takes the faces
// the step removes out of their edge rings, merging the rings of the two edges that become one at
// each such face, and joins the rings of edges that the collapse renames onto an existing edge;
// going up it undoes exactly that. Everything it needs is worked out once by Init, which walks the
// model from full resolution down to 0 and back; a step then costs a few ring walks. The
// model-resource encoder steps it while it writes the progressive geometry and writes each step's
// ring joins (the neighbour updates) and each face's pivot, from which a reader can do the same.
//
// W3dNeighbourRings holds the ring operations on face records, for the controller and for readers
// that replay them from a file; every operation checks the links it follows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXModelRecords.h"

class IFXMeshList;
class IFXVertexMap;

// The face flags byte (IFXFaceRecord::extra) as the controller uses it.
enum W3dFaceFlag : uint8_t {
    W3D_FACE_PIVOT = 0x03,      // the corner through which the face leaves and rejoins its rings; 3: none
    W3D_FACE_DUPLICATE = 0x04,  // shares two edges with another face the same step removes
    W3D_FACE_MARK = 0x40,       // scratch mark of the controller's walks, clear outside them
};

// A face corner, which stands for the face on the ring of the edge opposite the corner.
struct W3dFaceCorner {
    uint32_t mesh = 0;
    uint32_t face = 0;
    uint32_t corner = 0;
    bool operator==(const W3dFaceCorner&) const = default;
};

// The edge rings of a set of face records: every face corner links to the next corner around the
// edge opposite it, and following the links comes back to the start. A face alone on an edge
// links to itself.
class W3dNeighbourRings {
public:
    W3dNeighbourRings() = default;
    // Per mesh, the records of the faces that may be visited.
    explicit W3dNeighbourRings(std::vector<std::span<IFXFaceRecord>> meshes);

    bool Holds(const W3dFaceCorner& c) const {
        return c.mesh < m_meshes.size() && c.face < m_meshes[c.mesh].size() && c.corner < 3;
    }
    // The next corner on c's ring; c must be held.
    W3dFaceCorner Next(const W3dFaceCorner& c) const {
        const IFXFaceRecord& r = m_meshes[c.mesh][c.face];
        return {r.mesh[c.corner], r.face[c.corner], r.flags[c.corner] & 3u};
    }
    // Points c at `to`; the other bits of c's link byte stay.
    void SetNext(const W3dFaceCorner& c, const W3dFaceCorner& to);
    uint8_t& FaceFlags(uint32_t mesh, uint32_t face) { return m_meshes[mesh][face].extra; }

    // Calls visit(corner) for start and then every corner around its ring, until visit answers true
    // or the ring closes. False when a link leaves the held records or the ring does not close.
    template <class Visit>
    bool Walk(const W3dFaceCorner& start, Visit visit);
    // The corner whose link names c.
    bool Predecessor(const W3dFaceCorner& c, W3dFaceCorner* out);

    // Exchanges the links of two corners: joins their rings when apart, parts them when on one.
    bool Swap(const W3dFaceCorner& a, const W3dFaceCorner& b);
    // Takes the face out of the two rings through its corner `pivot` (the edges opposite the next
    // and the previous corner). Unless it is a duplicate or alone on one of them, the two rings
    // become one; the face keeps its own links, from which Relink puts it back.
    bool Unlink(uint32_t mesh, uint32_t face, uint32_t pivot, bool duplicate);
    bool Relink(uint32_t mesh, uint32_t face, uint32_t pivot, bool duplicate);

    // Links followed so far, for readers that budget their work.
    uint64_t Steps() const { return m_steps; }

private:
    std::vector<std::span<IFXFaceRecord>> m_meshes;
    uint64_t m_corners = 0;  // every ring is at most this long
    uint64_t m_steps = 0;
};

template <class Visit>
bool W3dNeighbourRings::Walk(const W3dFaceCorner& start, Visit visit) {
    if (!Holds(start)) return false;
    W3dFaceCorner at = start;
    for (uint64_t n = 0; n <= m_corners; ++n) {
        if (visit(at)) return true;
        at = Next(at);
        ++m_steps;
        if (!Holds(at)) return false;
        if (at == start) return true;
    }
    return false;
}

// Two face corners whose links a step swaps, on the rings of edges (a, b) and (a, c) that the step
// makes one edge, and the vertex id a.
struct W3dCollapseRecord {
    uint32_t vertex = 0;
    W3dFaceCorner first;
    W3dFaceCorner second;
};

class W3dNeighbourResolutionController final : public IFXUpdateRecord {
public:
    // Holds the compiled meshes, the model's resolution controller, the neighbour mesh built over
    // the meshes and the update set (none owned), and works out every step. The meshes, the
    // resolution controller and the neighbour mesh must stand at full resolution; they do again
    // afterwards. `vertexMap` is the one the neighbour mesh was built from (null: positions welded
    // where they coincide). IFX_E_INVALID_POINTER, IFX_E_UNDEFINED for counts that do not match,
    // IFX_E_INVALID_RANGE for records or rings that do not fit the meshes, IFX_E_OUT_OF_MEMORY.
    IFXResultCode Init(IFXMeshList* meshes, IFXResolutionController* controller, IFXFaceAdjacency* neighbours,
                       const W3dMeshUpdateSet* updateSet, const IFXVertexMap* vertexMap);
    // At resolution 0 with no collapse lists, for a neighbour mesh whose pivots and lists come from
    // elsewhere (a reader's); IFX_E_UNDEFINED when the counts do not match.
    IFXResultCode InitEmpty(IFXFaceAdjacency* neighbours, const W3dMeshUpdateSet* updateSet);

    // The swaps of a step, in the order they are made; null for a step past the full resolution.
    const std::vector<W3dCollapseRecord>* GetCollapseList(uint32_t step) const;
    IFXResultCode SetCollapseList(uint32_t step, std::vector<W3dCollapseRecord> list);

    // Clamped to the full resolution; steps up or down one at a time.
    void SetResolution(uint32_t resolution) override;
    void Increase();
    void Decrease();
    uint32_t GetResolution() const { return m_current; }
    uint32_t GetFullResolution() const { return m_full; }

    // The collapse list of a step as the file carries it: the first corner's mesh, face and
    // corner, then the second's.
    IFXResultCode GetNeighbourUpdates(uint32_t step, std::vector<W3dNeighbourUpdate>* out) const override;

private:
    struct MeshState {
        uint32_t records = 0;  // applied
        uint32_t entries = 0;
        uint32_t rangeEnd = 0;  // while Init works: the removed faces are [faces, rangeEnd)
        uint32_t faces = 0;
    };
    struct EdgeEntry {
        uint32_t larger;
        W3dFaceCorner corner;
    };

    IFXResultCode Check(IFXMeshList* meshes, IFXFaceAdjacency* neighbours, const W3dMeshUpdateSet* set) const;
    void Hold(IFXFaceAdjacency* neighbours, const W3dMeshUpdateSet* set);
    void ResetStates();
    bool StepDown(uint32_t step);
    bool Remove(uint32_t mesh);
    bool Add(uint32_t mesh);
    bool SwapList(uint32_t step);
    bool Removed(const W3dFaceCorner& c) const {
        return c.face >= m_states[c.mesh].faces && c.face < m_states[c.mesh].rangeEnd;
    }
    bool Present(const W3dFaceCorner& c) const { return c.face < m_states[c.mesh].faces; }

    // Init's edge map: per smaller vertex id the edges to larger ids, each with one face corner
    // opposite it.
    EdgeEntry* FindEdge(uint32_t a, uint32_t b);
    void SetEdge(uint32_t a, uint32_t b, const W3dFaceCorner& corner);
    void EraseEdge(uint32_t a, uint32_t b);
    bool RefreshEdge(uint32_t a, uint32_t b);
    // Whether the rings of edges (a, b) and (a, c) share no face; false when (a, c) is missing.
    // *ok false when a ring is broken or (a, b), an edge of a present face, is missing.
    bool Disjoint(uint32_t a, uint32_t b, uint32_t c, bool* ok);
    bool MarkDuplicates(uint32_t mesh, uint32_t face);
    bool ChoosePivot(uint32_t mesh, uint32_t face);
    uint32_t IdOf(uint32_t mesh, uint32_t vertex) const;
    const uint32_t* Corners(uint32_t mesh, uint32_t face) const;

    IFXMeshList* m_meshes = nullptr;
    IFXResolutionController* m_controller = nullptr;
    const W3dMeshUpdateSet* m_updateSet = nullptr;
    W3dNeighbourRings m_rings;
    std::vector<std::vector<W3dCollapseRecord>> m_lists;  // per step 0 to full
    std::vector<MeshState> m_states;
    uint32_t m_current = 0;
    uint32_t m_full = 0;
    bool m_broken = false;  // a ring walk failed; only Init can see it

    // Only while Init works.
    std::vector<std::vector<uint32_t>> m_ids;
    std::vector<std::vector<EdgeEntry>> m_edges;
    std::vector<uint64_t> m_seen;  // per vertex id: the step and collapsing position of its last swap
};
