/*
 * Keeps rings of face corners in step with a mesh whose resolution changes by edge collapses: the
 * corners opposite one shared edge are linked in a circle. Init walks a full mesh down to
 * resolution 0, storing which rings each step joins and the pivot corner of removed faces, then
 * replays the steps upward to check them and restore the rings. From then on SetResolution works
 * from the update set, the stored lists and the face flags, without reading the mesh. InitEmpty
 * starts at 0 with empty lists to be filled through SetCollapseList. Going up mirrors going down
 * in reverse order.
 */
#include "w3d/W3dNeighbourResolutionController.h"

#include <algorithm>
#include <new>

#include "w3d/IFXMeshList.h"
#include "w3d/IFXVertexMap.h"

W3dNeighbourRings::W3dNeighbourRings(std::vector<std::span<IFXFaceRecord>> meshes) : m_meshes(std::move(meshes)) {
    for (const std::span<IFXFaceRecord>& records : m_meshes) m_corners += 3 * uint64_t{records.size()};
}

// The low two bits of the corner's flag byte hold the successor's corner number, so the other bits
// are masked out first and survive a relink.
void W3dNeighbourRings::SetNext(const W3dFaceCorner& c, const W3dFaceCorner& to) {
    IFXFaceRecord& r = m_meshes[c.mesh][c.face];
    r.mesh[c.corner] = to.mesh;
    r.face[c.corner] = to.face;
    r.flags[c.corner] = static_cast<uint8_t>((r.flags[c.corner] & ~3u) | (to.corner & 3u));
}

// Links run one way only, so the corner before c is found by going round the ring until a corner
// leads back to c. A corner alone in its ring is its own predecessor. A walk that fails yields
// false even if a match was seen.
bool W3dNeighbourRings::Predecessor(const W3dFaceCorner& c, W3dFaceCorner* out) {
    bool found = false;
    const bool closed = Walk(c, [&](const W3dFaceCorner& at) {
        if (!(Next(at) == c)) return false;
        *out = at;
        found = true;
        return true;
    });
    return closed && found;
}

// Exchanges the successors of two corners. Corners of different rings have their rings joined,
// corners of one ring have it split: with a to x to a and b to y to b, the swap gives a to y to b
// to x to a, and the same swap again restores both. That is why one list of pairs serves both
// directions.
bool W3dNeighbourRings::Swap(const W3dFaceCorner& a, const W3dFaceCorner& b) {
    if (!Holds(a) || !Holds(b)) return false;
    const W3dFaceCorner nextA = Next(a), nextB = Next(b);
    SetNext(a, nextB);
    SetNext(b, nextA);
    return true;
}

// Takes a face out of the rings of its two edges that meet at the pivot corner; the ring opposite
// the pivot, that of the collapsing edge, is left as it is. The face's own links are not cleared,
// because Relink reads them to find the way back.
bool W3dNeighbourRings::Unlink(uint32_t mesh, uint32_t face, uint32_t pivot, bool duplicate) {
    const W3dFaceCorner n{mesh, face, IFXNextCorner(pivot)}, p{mesh, face, IFXPreviousCorner(pivot)};
    if (pivot > 2 || !Holds(n)) return false;
    // Both tests are made before any link changes. A corner alone in its ring has no neighbour to
    // close up, so there is nothing to join and only the other corner leaves.
    const bool aloneN = Next(n) == n, aloneP = Next(p) == p;
    if (duplicate || aloneN || aloneP) {
        // Out of each ring on its own; the successor is read afresh, since leaving the first ring
        // may have moved the second corner's link when the two stood side by side.
        for (const W3dFaceCorner& x : {n, p}) {
            if (x == n ? aloneN : aloneP) continue;
            W3dFaceCorner before;
            if (!Predecessor(x, &before)) return false;
            SetNext(before, Next(x));
        }
        return true;
    }
    // The two rings become one without the face.
    W3dFaceCorner beforeN, beforeP;
    // Crossing the successors merges the rings while skipping the face. With n to x to n and p to
    // y to p, x gets y as successor and y gets x, which leaves the single ring x to y to x.
    if (!Predecessor(n, &beforeN) || !Predecessor(p, &beforeP)) return false;
    const W3dFaceCorner afterN = Next(n), afterP = Next(p);
    SetNext(beforeN, afterP);
    SetNext(beforeP, afterN);
    return true;
}

// Undoes Unlink from the links the face still holds. This works only if faces return in the exact
// reverse of the order they left in; otherwise the remembered successors no longer describe the
// ring.
bool W3dNeighbourRings::Relink(uint32_t mesh, uint32_t face, uint32_t pivot, bool duplicate) {
    const W3dFaceCorner n{mesh, face, IFXNextCorner(pivot)}, p{mesh, face, IFXPreviousCorner(pivot)};
    if (pivot > 2 || !Holds(n)) return false;
    const W3dFaceCorner afterN = Next(n), afterP = Next(p);
    const bool aloneN = afterN == n, aloneP = afterP == p;
    if (!Holds(afterN) || !Holds(afterP)) return false;
    if (duplicate || aloneN || aloneP) {
        // Back into each ring, in the reverse order of leaving them.
        for (const W3dFaceCorner& x : {p, n}) {
            if (x == n ? aloneN : aloneP) continue;
            W3dFaceCorner before;
            if (!Predecessor(Next(x), &before)) return false;
            SetNext(before, x);
        }
        return true;
    }
    // Both corners that now lead to the face's old successors are found before either changes:
    // once one is put back, two corners lead to the other successor.
    W3dFaceCorner beforeN, beforeP;
    // After the crossing in Unlink, the corner leading to n's old successor is the one that used
    // to lead to p, and the other way round. Hence beforeN is given p and beforeP is given n. In
    // the ring x to y to x, y leads to x again through p, and x leads to y through n.
    if (!Predecessor(afterN, &beforeN) || !Predecessor(afterP, &beforeP)) return false;
    SetNext(beforeN, p);
    SetNext(beforeP, n);
    return true;
}

namespace {

bool SameFace(const W3dFaceCorner& a, uint32_t mesh, uint32_t face) { return a.mesh == mesh && a.face == face; }

}  // namespace

// Proves the bounds the stepping code later relies on without testing again: table sizes, entry
// corners and faces, and face totals within the adjacency records. The mesh list may be null, in
// which case its checks are skipped.
IFXResultCode W3dNeighbourResolutionController::Check(IFXMeshList* meshes, IFXFaceAdjacency* neighbours,
                                                      const W3dMeshUpdateSet* set) const {
    const uint32_t count = neighbours->GetMeshCount();
    if (set->GetMaterialCount() != count || set->resolutionTables.size() != count ||
        (meshes && meshes->GetMeshCount() != count))
        return IFX_E_UNDEFINED;
    for (uint32_t m = 0; m < count; ++m) {
        const W3dMeshUpdateRecordSet& records = set->recordSets[m];
        const std::vector<uint32_t>& table = set->resolutionTables[m];
        if (table.size() != records.records.size()) return IFX_E_INVALID_RANGE;
        // Strictly rising steps mean a mesh gains or loses at most one record per step, so the
        // stepping methods need to look only at the record next in line. With the table 2, 5,
        // record 1 goes on reaching resolution 5 and record 0 on reaching 2.
        for (size_t r = 0; r < table.size(); ++r)
            if (table[r] >= set->fullResolution || (r > 0 && table[r] <= table[r - 1])) return IFX_E_INVALID_RANGE;
        // The sums are 64 bits wide so that many records cannot wrap them round to a small total
        // that would pass the capacity test.
        uint64_t faces = 0, entries = 0;
        for (const W3dMeshUpdateRecord& r : records.records) {
            faces += r.facesAdded;
            entries += r.entryCount;
        }
        const uint32_t capacity = neighbours->GetFaceRecordCount(m);
        // The entry total must match exactly, since each record's slice of the entry array is
        // located by adding and subtracting entry counts alone.
        if (faces > capacity || entries != records.entries.size()) return IFX_E_INVALID_RANGE;
        for (const W3dMeshUpdateEntry& e : records.entries)
            if (e.corner > 2 || e.face >= capacity) return IFX_E_INVALID_RANGE;
        if (meshes && faces > 0 && (!meshes->GetMesh(m) || meshes->GetMesh(m)->GetFaceCapacity() < faces))
            return IFX_E_INVALID_RANGE;
    }
    return IFX_OK;
}

// The spans refer to the adjacency's own records, so every ring change is written straight into
// them. Both the adjacency and the update set must stay alive and in place while this object steps
// them.
void W3dNeighbourResolutionController::Hold(IFXFaceAdjacency* neighbours, const W3dMeshUpdateSet* set) {
    m_updateSet = set;
    std::vector<std::span<IFXFaceRecord>> records;
    for (uint32_t m = 0; m < neighbours->GetMeshCount(); ++m)
        records.emplace_back(neighbours->GetFaceRecords(m), neighbours->GetFaceRecordCount(m));
    m_rings = W3dNeighbourRings(std::move(records));
    m_states.assign(neighbours->GetMeshCount(), MeshState{});
    m_broken = false;
}

// Sets the counts of each mesh to those of the full resolution: all its records, all its entries
// and the sum of the faces they add.
void W3dNeighbourResolutionController::ResetStates() {
    for (uint32_t m = 0; m < m_states.size(); ++m) {
        const W3dMeshUpdateRecordSet& records = m_updateSet->recordSets[m];
        MeshState& s = m_states[m];
        s = MeshState{};
        s.records = static_cast<uint32_t>(records.records.size());
        s.entries = static_cast<uint32_t>(records.entries.size());
        for (const W3dMeshUpdateRecord& r : records.records) s.faces += r.facesAdded;
    }
}

IFXResultCode W3dNeighbourResolutionController::Init(IFXMeshList* meshes, IFXResolutionController* controller,
                                                     IFXFaceAdjacency* neighbours, const W3dMeshUpdateSet* updateSet,
                                                     const IFXVertexMap* vertexMap) {
    if (!meshes || !controller || !neighbours || !updateSet) return IFX_E_INVALID_POINTER;
    IFXResultCode rc = Check(meshes, neighbours, updateSet);
    if (IFXFAILURE(rc)) return rc;
    // Corner indices are read from the mesh as it stands, and the analysis starts from the full
    // mesh, so the controller must already be there.
    if (controller->GetResolution() != updateSet->fullResolution) return IFX_E_UNDEFINED;
    // Every vertex a corner holds at any resolution is one the full mesh holds or one an entry
    // names, so checking those first keeps every id lookup in range.
    std::vector<std::vector<uint32_t>> ids;
    // One more than the largest id in use. The edge buckets and the seen stamps are indexed by id,
    // so both are sized by it.
    uint32_t idCount = 0;
    try {
        IFXVertexIds(meshes, vertexMap, &ids);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    for (uint32_t m = 0; m < ids.size(); ++m) {
        for (uint32_t id : ids[m]) idCount = std::max(idCount, id + 1);
        const W3dMeshUpdateRecordSet& records = updateSet->recordSets[m];
        for (const W3dMeshUpdateEntry& e : records.entries)
            if (e.oldVertex >= ids[m].size() || e.newVertex >= ids[m].size()) return IFX_E_INVALID_RANGE;
        uint32_t faces = 0;
        for (const W3dMeshUpdateRecord& r : records.records) faces += r.facesAdded;
        const uint32_t* corners = faces ? meshes->GetMesh(m)->GetFaces() : nullptr;
        for (size_t i = 0; i < size_t{faces} * 3; ++i)
            if (corners[i] >= ids[m].size()) return IFX_E_INVALID_RANGE;
    }
    try {
        Hold(neighbours, updateSet);
        m_meshes = meshes;
        m_controller = controller;
        m_full = m_current = updateSet->fullResolution;
        m_lists.assign(size_t{m_full} + 1, {});
        ResetStates();
        m_ids = std::move(ids);
        for (uint32_t m = 0; m < m_states.size(); ++m)
            for (uint32_t f = 0; f < neighbours->GetFaceRecordCount(m); ++f) {
                uint8_t& flags = m_rings.FaceFlags(m, f);
                // A pivot field with all its bits set means no pivot chosen. Records beyond the
                // faces in use are reset as well, so nothing left from earlier use can steer a
                // later step.
                flags = static_cast<uint8_t>((flags & ~(W3D_FACE_PIVOT | W3D_FACE_DUPLICATE | W3D_FACE_MARK)) |
                                             W3D_FACE_PIVOT);
            }
        m_edges.assign(idCount, {});
        m_seen.assign(idCount, 0);
        // The first face corner met opposite each edge of the full mesh.
        for (uint32_t m = 0; m < m_states.size(); ++m)
            for (uint32_t f = 0; f < m_states[m].faces; ++f) {
                const uint32_t* c = Corners(m, f);
                const uint32_t a = IdOf(m, c[0]), b = IdOf(m, c[1]), d = IdOf(m, c[2]);
                // An edge is filed under the corner opposite it, so the edge of corners 0 and 1
                // goes with corner 2. Edges whose two ends share an id are ignored by both calls.
                if (!FindEdge(a, b)) SetEdge(a, b, {m, f, 2});
                if (!FindEdge(b, d)) SetEdge(b, d, {m, f, 0});
                if (!FindEdge(d, a)) SetEdge(d, a, {m, f, 1});
            }
        // Steps run from full resolution minus 1 to 0, each needing the mesh and rings as the one
        // before left them. The climb afterwards brings the rings back to full and shows that the
        // stored lists and pivots can be undone; any failed ring operation either way makes Init
        // fail.
        for (uint32_t step = m_full; step-- > 0 && !m_broken;) m_broken = !StepDown(step);
        for (uint32_t r = 1; r <= m_full && !m_broken; ++r) {
            Increase();
            m_controller->SetResolution(r);
        }
        if (m_broken) rc = IFX_E_INVALID_RANGE;
    } catch (const std::bad_alloc&) {
        rc = IFX_E_OUT_OF_MEMORY;
    }
    // These tables serve the analysis only and are dropped on success and failure alike. The
    // controller likewise returns to full resolution in both cases.
    m_ids = {};
    m_edges = {};
    m_seen = {};
    controller->SetResolution(updateSet->fullResolution);
    if (IFXSUCCESS(rc)) {
        ResetStates();
        m_current = m_full;
    } else {
        // What is left of the rings is of no use; nothing may step them.
        m_lists.clear();
        m_updateSet = nullptr;
        m_rings = W3dNeighbourRings();
        m_states.clear();
        m_current = m_full = 0;
    }
    return rc;
}

// Starts at resolution 0 with every mesh's counts at their initial values. There is one list more
// than the maximum resolution, all empty, and no mesh or controller is kept.
IFXResultCode W3dNeighbourResolutionController::InitEmpty(IFXFaceAdjacency* neighbours,
                                                          const W3dMeshUpdateSet* updateSet) {
    if (!neighbours || !updateSet) return IFX_E_INVALID_POINTER;
    const IFXResultCode rc = Check(nullptr, neighbours, updateSet);
    if (IFXFAILURE(rc)) return rc;
    try {
        Hold(neighbours, updateSet);
        m_meshes = nullptr;
        m_controller = nullptr;
        m_current = 0;
        m_full = updateSet->maxResolution;
        m_lists.assign(size_t{m_full} + 1, {});
    } catch (const std::bad_alloc&) {
        m_updateSet = nullptr;
        m_lists.clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

const std::vector<W3dCollapseRecord>* W3dNeighbourResolutionController::GetCollapseList(uint32_t step) const {
    return step < m_lists.size() ? &m_lists[step] : nullptr;
}

// The list of step k is applied on the way from k to k + 1 and again on the way back, so it must
// be in place before the step is first taken and stay the same until it has been undone.
IFXResultCode W3dNeighbourResolutionController::SetCollapseList(uint32_t step, std::vector<W3dCollapseRecord> list) {
    if (step >= m_lists.size()) return IFX_E_INVALID_RANGE;
    m_lists[step] = std::move(list);
    return IFX_OK;
}

// Appends to the output without clearing it, one update of six numbers per pair: mesh, face and
// corner of the first, then of the second.
IFXResultCode W3dNeighbourResolutionController::GetNeighbourUpdates(uint32_t step,
                                                                    std::vector<W3dNeighbourUpdate>* out) const {
    if (!out) return IFX_E_INVALID_POINTER;
    if (step >= m_lists.size()) return IFX_E_INVALID_RANGE;
    for (const W3dCollapseRecord& r : m_lists[step])
        out->push_back({{r.first.mesh, r.first.face, r.first.corner, r.second.mesh, r.second.face, r.second.corner}});
    return IFX_OK;
}

// Moves the rings only; the mesh's own controller is not called here. Without an update set, as
// after a failed Init, the call does nothing. The target is capped by the update set's full
// resolution and by the number of steps lists were made for.
void W3dNeighbourResolutionController::SetResolution(uint32_t resolution) {
    if (!m_updateSet) return;
    resolution = std::min({resolution, m_updateSet->fullResolution, m_full});
    while (m_current < resolution) Increase();
    while (m_current > resolution) Decrease();
}

bool W3dNeighbourResolutionController::SwapList(uint32_t step) {
    bool ok = true;
    // The swap stands before the test of ok so that the remaining pairs are still swapped after
    // one has failed.
    for (const W3dCollapseRecord& r : m_lists[step]) ok = m_rings.Swap(r.first, r.second) && ok;
    return ok;
}

// Expects the caller to have put the old face count in rangeEnd and lowered the face count
// already; it takes back the record and entry counts itself and unlinks the faces in between. With
// 12 faces before and 10 after, face 11 leaves first, then 10.
bool W3dNeighbourResolutionController::Remove(uint32_t m) {
    const W3dMeshUpdateRecordSet& set = m_updateSet->recordSets[m];
    MeshState& s = m_states[m];
    const W3dMeshUpdateRecord& record = set.records[--s.records];
    s.entries -= record.entryCount;
    const uint32_t old = s.rangeEnd;
    bool ok = true;
    // The last face first, so that each leaves the rings as the faces after it left them.
    for (uint32_t f = old; f-- > s.faces;) {
        const uint8_t flags = m_rings.FaceFlags(m, f);
        // A face that was given no pivot is not unlinked here, and Add skips it by the same test,
        // so the two stay symmetrical.
        if ((flags & W3D_FACE_PIVOT) != W3D_FACE_PIVOT)
            ok = m_rings.Unlink(m, f, flags & W3D_FACE_PIVOT, flags & W3D_FACE_DUPLICATE) && ok;
    }
    return ok;
}

// Unlike Remove, this one moves the face count itself, after the loop. Faces return lowest first,
// the reverse of the order in which Remove took them.
bool W3dNeighbourResolutionController::Add(uint32_t m) {
    const W3dMeshUpdateRecordSet& set = m_updateSet->recordSets[m];
    MeshState& s = m_states[m];
    const W3dMeshUpdateRecord& record = set.records[s.records++];
    s.entries += record.entryCount;
    bool ok = true;
    for (uint32_t f = s.faces; f < s.faces + record.facesAdded; ++f) {
        const uint8_t flags = m_rings.FaceFlags(m, f);
        if ((flags & W3D_FACE_PIVOT) != W3D_FACE_PIVOT)
            ok = m_rings.Relink(m, f, flags & W3D_FACE_PIVOT, flags & W3D_FACE_DUPLICATE) && ok;
    }
    s.faces += record.facesAdded;
    return ok;
}

// Mirrors Decrease exactly: the joined rings are split first, then the faces return, last mesh
// first. Relinking a face into rings still joined would start from the wrong neighbours.
void W3dNeighbourResolutionController::Increase() {
    if (!m_updateSet || m_current >= m_full) return;
    bool ok = SwapList(m_current);
    ++m_current;
    for (uint32_t m = static_cast<uint32_t>(m_states.size()); m-- > 0;) {
        const std::vector<uint32_t>& table = m_updateSet->resolutionTables[m];
        // The resolution has already been raised, so a record listed at step 5 is added on going
        // from 5 to 6, the same boundary at which Decrease takes it away.
        if (m_states[m].records < table.size() && table[m_states[m].records] < m_current) ok = Add(m) && ok;
    }
    if (!ok) m_broken = true;
}

void W3dNeighbourResolutionController::Decrease() {
    if (!m_updateSet || m_current == 0) return;
    --m_current;
    bool ok = true;
    for (uint32_t m = 0; m < m_states.size(); ++m) {
        const std::vector<uint32_t>& table = m_updateSet->resolutionTables[m];
        MeshState& s = m_states[m];
        if (s.records == 0 || table[s.records - 1] < m_current) continue;
        s.rangeEnd = s.faces;
        s.faces -= m_updateSet->recordSets[m].records[s.records - 1].facesAdded;
        ok = Remove(m) && ok;
    }
    ok = SwapList(m_current) && ok;
    if (!ok) m_broken = true;
}

// Usable only while Init runs, as the id table is emptied at its end. Vertices with the same id
// count as one position.
uint32_t W3dNeighbourResolutionController::IdOf(uint32_t mesh, uint32_t vertex) const { return m_ids[mesh][vertex]; }

// Gives the face's three vertices at the mesh's present resolution, so what it returns changes
// once the controller steps.
const uint32_t* W3dNeighbourResolutionController::Corners(uint32_t mesh, uint32_t face) const {
    return m_meshes->GetMesh(mesh)->GetFaces() + size_t{face} * 3;
}

// Edges have no direction: each is kept in the bucket of its smaller id, so (7, 3) and (3, 7) both
// lead to the entry for 7 in bucket 3. The pointer is good only until an edge is added to or
// erased from that bucket.
W3dNeighbourResolutionController::EdgeEntry* W3dNeighbourResolutionController::FindEdge(uint32_t a, uint32_t b) {
    if (a == b) return nullptr;
    const uint32_t small = std::min(a, b), large = std::max(a, b);
    for (EdgeEntry& e : m_edges[small])
        if (e.larger == large) return &e;
    return nullptr;
}

void W3dNeighbourResolutionController::SetEdge(uint32_t a, uint32_t b, const W3dFaceCorner& corner) {
    if (a == b) return;
    if (EdgeEntry* e = FindEdge(a, b)) {
        e->corner = corner;
        return;
    }
    m_edges[std::min(a, b)].push_back({std::max(a, b), corner});
}

void W3dNeighbourResolutionController::EraseEdge(uint32_t a, uint32_t b) {
    if (a == b) return;
    std::vector<EdgeEntry>& bucket = m_edges[std::min(a, b)];
    const uint32_t large = std::max(a, b);
    bucket.erase(std::remove_if(bucket.begin(), bucket.end(), [&](const EdgeEntry& e) { return e.larger == large; }),
                 bucket.end());
}

// Keeps an edge's entry on a face that remains after the step, or drops the entry when its whole
// ring is going. It must run before the removed faces are unlinked, since the walk starts from one
// of them. False means a failed walk, not a missing edge.
bool W3dNeighbourResolutionController::RefreshEdge(uint32_t a, uint32_t b) {
    EdgeEntry* e = FindEdge(a, b);
    if (!e || Present(e->corner)) return true;
    // Another face of the ring that stays, if there is one.
    bool found = false;
    W3dFaceCorner kept;
    const bool ok = m_rings.Walk(e->corner, [&](const W3dFaceCorner& c) {
        if (!Present(c)) return false;
        kept = c;
        found = true;
        return true;
    });
    if (found)
        e->corner = kept;
    else
        EraseEdge(a, b);
    return ok;
}

// Tells whether the rings of edges (a, b) and (a, c) have to be joined by a swap: both edges must
// exist and no face may lie on both. A face on both joins them itself when it is unlinked, and a
// swap on top of that would split them again.
bool W3dNeighbourResolutionController::Disjoint(uint32_t a, uint32_t b, uint32_t c, bool* ok) {
    const EdgeEntry* ac = FindEdge(a, c);
    const EdgeEntry* ab = FindEdge(a, b);
    // (a, b) is an edge of the present face whose corner moves, and the map holds every edge of
    // the present faces: a missing entry means the rings are not what they should be.
    if (!ab) {
        *ok = false;
        return false;
    }
    // No edge (a, c) yet: the collapse only renames (a, b).
    if (!ac) return false;
    // Every call that sets marks is paired with one that clears them, even when a walk fails in
    // between, because the mark bit is shared with MarkDuplicates and a leftover would read as a
    // common face.
    const auto mark = [&](bool on) {
        return m_rings.Walk(ab->corner, [&](const W3dFaceCorner& x) {
            uint8_t& flags = m_rings.FaceFlags(x.mesh, x.face);
            flags = static_cast<uint8_t>(on ? flags | W3D_FACE_MARK : flags & ~W3D_FACE_MARK);
            return false;
        });
    };
    bool shared = false;
    *ok = mark(true) && m_rings.Walk(ac->corner, [&](const W3dFaceCorner& x) {
        shared = m_rings.FaceFlags(x.mesh, x.face) & W3D_FACE_MARK;
        return shared;
    });
    *ok = mark(false) && *ok;
    return *ok && !shared;
}

// Flags the other faces that share two edges with this one and so span the same three positions.
// For each pair of edges it marks the faces on the first ring and flags the marked ones met on the
// second. The face itself is never marked, so it stays the one of its group that merges the rings.
bool W3dNeighbourResolutionController::MarkDuplicates(uint32_t m, uint32_t f) {
    bool ok = true;
    for (uint32_t k = 0; k < 3; ++k) {
        const W3dFaceCorner first{m, f, k}, second{m, f, IFXNextCorner(k)};
        const auto mark = [&](bool on) {
            return m_rings.Walk(first, [&](const W3dFaceCorner& x) {
                if (SameFace(x, m, f)) return false;
                uint8_t& flags = m_rings.FaceFlags(x.mesh, x.face);
                flags = static_cast<uint8_t>(on ? flags | W3D_FACE_MARK : flags & ~W3D_FACE_MARK);
                return false;
            });
        };
        ok = mark(true) && ok;
        ok = m_rings.Walk(second, [&](const W3dFaceCorner& x) {
            uint8_t& flags = m_rings.FaceFlags(x.mesh, x.face);
            if (flags & W3D_FACE_MARK) flags |= W3D_FACE_DUPLICATE;
            return false;
        }) && ok;
        ok = mark(false) && ok;
    }
    return ok;
}

// Finds the corner by its ring alone. Two removed faces either side of a collapsing edge meet on
// the ring opposite the pivot; on a border the face has that ring to itself or shares it only with
// duplicates. A ring leading to a removed face wins over a lone one, and among equals the lowest
// corner.
bool W3dNeighbourResolutionController::ChoosePivot(uint32_t m, uint32_t f) {
    // The corner opposite the collapsing edge: the ring that leads, past duplicates, to another
    // face the step removes; failing that, a ring on which the face stands alone.
    int toRemoved = -1, alone = -1;
    for (uint32_t k = 0; k < 3; ++k) {
        const W3dFaceCorner start{m, f, k};
        bool met = false, removed = false;
        const bool ok = m_rings.Walk(start, [&](const W3dFaceCorner& x) {
            if (x == start || (m_rings.FaceFlags(x.mesh, x.face) & W3D_FACE_DUPLICATE)) return false;
            met = true;
            removed = Removed(x);
            return true;
        });
        if (!ok) return false;
        if (met && removed && toRemoved < 0) toRemoved = static_cast<int>(k);
        if (!met && alone < 0) alone = static_cast<int>(k);
    }
    const int pivot = toRemoved >= 0 ? toRemoved : alone;
    // No ring qualified: the field is left as it was, which is not an error.
    if (pivot < 0) return true;
    // Each face on the chosen ring gets its own corner there as pivot, so duplicates, which are
    // passed over by the caller, receive theirs here too.
    return m_rings.Walk({m, f, static_cast<uint32_t>(pivot)}, [&](const W3dFaceCorner& x) {
        uint8_t& flags = m_rings.FaceFlags(x.mesh, x.face);
        flags = static_cast<uint8_t>((flags & ~W3D_FACE_PIVOT) | x.corner);
        return false;
    });
}

// Works out one collapse step and carries it out. The mesh is still at step + 1 until the last
// lines, and the stages depend on that: lists, pivots and edge entries are all derived from the
// old corners and the unbroken rings. False leaves the rings half changed, and Init then discards
// them.
bool W3dNeighbourResolutionController::StepDown(uint32_t step) {
    const uint32_t count = static_cast<uint32_t>(m_states.size());
    // Which meshes lose their last record at this step, and the faces it takes away.
    std::vector<bool> removing(count, false);
    for (uint32_t m = 0; m < count; ++m) {
        MeshState& s = m_states[m];
        // Set for every mesh, so one that loses nothing has an empty range of removed faces. All
        // ranges must be known before any pivot is chosen, because a ring may run through several
        // meshes.
        s.rangeEnd = s.faces;
        const std::vector<uint32_t>& table = m_updateSet->resolutionTables[m];
        if (s.records == 0 || table[s.records - 1] < step) continue;
        removing[m] = true;
        s.faces -= m_updateSet->recordSets[m].records[s.records - 1].facesAdded;
    }
    // Every face corner that moves from one position to another, with both positions' ids.
    struct Move {
        uint32_t mesh, face, corner, low, high;
    };
    std::vector<Move> moves;
    for (uint32_t m = 0; m < count; ++m) {
        if (!removing[m]) continue;
        const W3dMeshUpdateRecordSet& set = m_updateSet->recordSets[m];
        const MeshState& s = m_states[m];
        // The last record's entries are the tail of those in use: with 10 in use and a count of 3,
        // entries 7, 8 and 9.
        const uint32_t first = s.entries - set.records[s.records - 1].entryCount;
        for (uint32_t i = first; i < s.entries; ++i) {
            const W3dMeshUpdateEntry& e = set.entries[i];
            // A face the step removes takes its edges along.
            if (e.face >= s.faces) continue;
            const uint32_t low = IdOf(m, e.oldVertex), high = IdOf(m, e.newVertex);
            // Equal ids mean the corner changes its vertex but not its position, which leaves the
            // edges and their rings alone.
            if (low != high) moves.push_back({m, e.face, e.corner, low, high});
        }
    }

    // 1. The rings of (a, high) and (a, low) that no removed face joins are to be joined.
    std::vector<W3dCollapseRecord>& list = m_lists[step];
    list.clear();
    // Adding 1 keeps the stamp of step 0 apart from the 0 that means not yet seen. Step 4 with
    // position 9 gives 5 in the upper half and 9 in the lower, so stamps of earlier steps never
    // match and the array needs no clearing.
    const uint64_t seenStep = uint64_t{step} + 1;
    for (const Move& mv : moves) {
        const uint32_t* corners = Corners(mv.mesh, mv.face);
        for (uint32_t k : {IFXNextCorner(mv.corner), IFXPreviousCorner(mv.corner)}) {
            const uint32_t a = IdOf(mv.mesh, corners[k]);
            // Once per neighbour and collapsing position: a second swap would undo the first.
            const uint64_t seen = seenStep << 32 | mv.high;
            if (a == mv.low || a == mv.high || m_seen[a] == seen) continue;
            bool ok = true;
            if (!Disjoint(a, mv.high, mv.low, &ok)) {
                if (!ok) return false;
                continue;
            }
            // Both lookups succeed here, because Disjoint answers true only when the two edges
            // exist.
            list.push_back({a, FindEdge(a, mv.high)->corner, FindEdge(a, mv.low)->corner});
            m_seen[a] = seen;
        }
    }
    std::reverse(list.begin(), list.end());  // the newest first

    // 2. Pivots of the removed faces.
    for (uint32_t m = count; m-- > 0;)
        for (uint32_t f = m_states[m].faces; f < m_states[m].rangeEnd; ++f) {
            // A duplicate was flagged by an earlier face of the same positions, which has already
            // chosen the pivot for their common ring.
            if (m_rings.FaceFlags(m, f) & W3D_FACE_DUPLICATE) continue;
            if (!MarkDuplicates(m, f) || !ChoosePivot(m, f)) return false;
        }

    // 3. The edge map as it stands one step down.
    for (const Move& mv : moves) {
        const uint32_t* corners = Corners(mv.mesh, mv.face);
        const uint32_t next = IdOf(mv.mesh, corners[IFXNextCorner(mv.corner)]);
        const uint32_t previous = IdOf(mv.mesh, corners[IFXPreviousCorner(mv.corner)]);
        // The edge from the moved corner to the next one lies opposite the previous corner, and
        // the reverse for the other edge. The face stays after the step, so overwriting an
        // existing entry also frees it from a face about to go. The edges to the old position are
        // then erased.
        SetEdge(next, mv.low, {mv.mesh, mv.face, IFXPreviousCorner(mv.corner)});
        SetEdge(previous, mv.low, {mv.mesh, mv.face, IFXNextCorner(mv.corner)});
        EraseEdge(mv.high, next);
        EraseEdge(mv.high, previous);
    }
    for (uint32_t m = 0; m < count; ++m)
        for (uint32_t f = m_states[m].faces; f < m_states[m].rangeEnd; ++f) {
            const uint32_t* c = Corners(m, f);
            const uint32_t a = IdOf(m, c[0]), b = IdOf(m, c[1]), d = IdOf(m, c[2]);
            // Edges erased just above are simply not found and count as done; the others move to a
            // face that stays or disappear.
            if (!RefreshEdge(a, b) || !RefreshEdge(b, d) || !RefreshEdge(d, a)) return false;
        }

    // 4. Down: the removed faces leave their rings, then the listed rings join.
    bool ok = true;
    for (uint32_t m = 0; m < count; ++m)
        if (removing[m]) ok = Remove(m) && ok;
    ok = SwapList(step) && ok;
    m_current = step;
    // The mesh follows last, so that the next, lower step reads its corners at the resolution the
    // rings now have.
    m_controller->SetResolution(step);
    return ok;
}
