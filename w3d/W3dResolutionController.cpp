/*
 * Moves each mesh up or down its own list of update records by changing face corners and the
 * vertex and face counts. Init validates the whole set against the meshes and places two cursors
 * per mesh, one for records and one for entries. SetResolution turns a target into a number of
 * records for each mesh, and Apply moves the cursors over them. The applied records always form
 * the front part of a mesh's list, which is why the tables must not fall.
 */
#include "w3d/W3dResolutionController.h"

#include <new>

IFXResultCode W3dResolutionController::Init(IFXMeshList* meshes, const W3dMeshUpdateSet* set, bool full) {
    if (!meshes || !set) return IFX_E_INVALID_POINTER;
    if (set->GetMaterialCount() != meshes->GetMeshCount() || set->resolutionTables.size() != set->recordSets.size())
        return IFX_E_UNDEFINED;
    // Checked once here, so that no step can write outside a mesh.
    for (uint32_t m = 0; m < meshes->GetMeshCount(); ++m) {
        const W3dMeshUpdateRecordSet& records = set->recordSets[m];
        IFXVertexMesh* mesh = meshes->GetMesh(m);
        if (set->resolutionTables[m].size() != records.records.size()) return IFX_E_INVALID_RANGE;
        // Summed in 64 bits, so that large 32-bit counts cannot wrap around and pass the capacity
        // test.
        uint64_t vertices = 0, faces = 0, entries = 0;
        for (const W3dMeshUpdateRecord& r : records.records) {
            vertices += r.verticesAdded;
            faces += r.facesAdded;
            entries += r.entryCount;
        }
        // An exact match keeps the entry cursor inside the entries in both directions.
        if (entries != records.entries.size()) return IFX_E_INVALID_RANGE;
        // A record belongs to a step below the full resolution, and the steps of a mesh rise.
        const std::vector<uint32_t>& table = set->resolutionTables[m];
        for (size_t r = 0; r < table.size(); ++r)
            if (table[r] >= set->fullResolution || (r > 0 && table[r] < table[r - 1])) return IFX_E_INVALID_RANGE;
        // A missing mesh is accepted only without records. The entry total is then 0 too, so the
        // loop over the entries never reaches the null mesh.
        if (!records.records.empty() && !mesh) return IFX_E_INVALID_RANGE;
        if (mesh && (vertices > mesh->GetVertexCapacity() || faces > mesh->GetFaceCapacity())) return IFX_E_INVALID_RANGE;
        for (const W3dMeshUpdateEntry& e : records.entries)
            if (e.corner > 2 || e.face >= mesh->GetFaceCapacity()) return IFX_E_INVALID_RANGE;
    }
    try {
        // The allocation comes before the members change, so a failed check or allocation leaves
        // the old meshes and update set in place.
        m_states.assign(meshes->GetMeshCount(), MeshState{});
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    m_meshes = meshes;
    m_updateSet = set;
    m_max = set->maxResolution;
    m_current = full ? set->fullResolution : 0;
    m_previous = m_current;
    if (full)
        for (uint32_t m = 0; m < m_states.size(); ++m) {
            // At full resolution everything counts as applied, so the cursors start at the end and
            // the first move can only undo.
            m_states[m].records = static_cast<uint32_t>(set->recordSets[m].records.size());
            m_states[m].entries = static_cast<uint32_t>(set->recordSets[m].entries.size());
        }
    return IFX_OK;
}

IFXResultCode W3dResolutionController::InitAtFull(IFXMeshList* meshes, const W3dMeshUpdateSet* updateSet) {
    return Init(meshes, updateSet, true);
}

IFXResultCode W3dResolutionController::InitAtZero(IFXMeshList* meshes, const W3dMeshUpdateSet* updateSet) {
    return Init(meshes, updateSet, false);
}

uint32_t W3dResolutionController::SetResolution(uint32_t resolution) {
    if (!m_updateSet) return 0;
    if (resolution > m_updateSet->fullResolution) resolution = m_updateSet->fullResolution;
    // Set even when the resolution does not change. Restore goes through here as well, so calling
    // it twice returns to where it began.
    m_previous = m_current;
    for (uint32_t m = 0; m < m_states.size(); ++m) {
        const std::vector<uint32_t>& table = m_updateSet->resolutionTables[m];
        const uint32_t applied = m_states[m].records;
        // A record with table value t is applied once the resolution exceeds t. With table {0, 0,
        // 1, 3}, going from 0 to 2 applies three records, and going on to 1 undoes the third.
        if (resolution > m_current) {
            uint32_t count = 0;
            while (applied + count < table.size() && table[applied + count] < resolution) ++count;
            Apply(m, count, true);
        } else if (resolution < m_current) {
            uint32_t count = 0;
            while (count < applied && table[applied - count - 1] >= resolution) ++count;
            Apply(m, count, false);
        }
    }
    m_current = resolution;
    return resolution;
}

void W3dResolutionController::Apply(uint32_t m, uint32_t count, bool forward) {
    if (count == 0) return;
    IFXVertexMesh* mesh = m_meshes->GetMesh(m);
    const W3dMeshUpdateRecordSet& set = m_updateSet->recordSets[m];
    MeshState& state = m_states[m];
    uint32_t vertices = mesh->GetVertexCount(), faces = mesh->GetFaceCount();
    uint32_t* corners = mesh->GetFaces();
    // Forward applies records and their entries in order; back undoes them last first.
    for (uint32_t i = 0; i < count; ++i) {
        // Forward reads and then advances, back steps down and then reads, so both directions meet
        // the same record.
        const W3dMeshUpdateRecord& r = set.records[forward ? state.records++ : --state.records];
        vertices = forward ? vertices + r.verticesAdded : vertices - r.verticesAdded;
        faces = forward ? faces + r.facesAdded : faces - r.facesAdded;
        for (uint32_t e = 0; e < r.entryCount; ++e) {
            const W3dMeshUpdateEntry& entry = set.entries[forward ? state.entries++ : --state.entries];
            // The reverse order matters when a corner changes twice: 3 to 5 to 7 returns through 5
            // to 3. No vertex data moves here.
            corners[static_cast<size_t>(entry.face) * 3 + entry.corner] = forward ? entry.newVertex : entry.oldVertex;
        }
    }
    mesh->SetFaceCount(faces);
    mesh->SetVertexCount(vertices);
}
