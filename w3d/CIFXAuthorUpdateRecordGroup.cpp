/*
 * Moves an author mesh between resolutions by replaying stored records, each of which adds or
 * removes one position together with its faces, normals and texture coordinates. A record changes
 * the mesh's current counts, then rewrites face corners from its entries with the higher or the
 * lower value. Records draw their entries from one shared pool: Allocate sizes it, the caller sets
 * each record's entry count, and SetupRecordEntries then assigns its run. SetResolution picks the
 * records by the mesh's current position count, so the mesh itself holds the progress.
 */
#include "w3d/CIFXAuthorUpdateRecordGroup.h"

#include <new>

namespace {

// Steps an author mesh through one record. Every entry writes its value into its face's corner;
// an entry naming a face, corner or layer the mesh does not have changes nothing.
void ApplyAuthorRecord(IFXAuthorMesh* mesh, const W3dAuthorUpdateRecord& r, bool up) {
    // Only layer 0 has its count stepped; a mesh without layers skips this.
    const bool layered = mesh->GetNumTexLayers() > 0;
    if (up) {
        mesh->SetNumFaces(mesh->GetNumFaces() + r.facesAdded);
        mesh->SetNumNormals(mesh->GetNumNormals() + r.normalsAdded);
        if (layered) mesh->SetNumTexCoords(mesh->GetNumTexCoords(0) + r.texCoordsAdded, 0);
        mesh->SetNumPositions(mesh->GetNumPositions() + 1);
    } else {
        // The face count drops before the entries are applied, so GetFace refuses the faces just
        // removed and their entries are skipped.
        mesh->SetNumFaces(mesh->GetNumFaces() - r.facesAdded);
        mesh->SetNumPositions(mesh->GetNumPositions() - 1);
        mesh->SetNumNormals(mesh->GetNumNormals() - r.normalsAdded);
        if (layered) mesh->SetNumTexCoords(mesh->GetNumTexCoords(0) - r.texCoordsAdded, 0);
    }
    if (!r.entries) return;
    W3dMeshDescription d;
    // Tells which groups the face record contains. Writing to an absent group would land on other
    // data in the record.
    mesh->GetDescription(&d);
    for (uint32_t e = 0; e < r.entryCount; ++e) {
        const W3dAuthorUpdateEntry& entry = r.entries[e];
        W3dFaceAccessor face;
        // Entries name faces that exist on both sides of the record; anything else changes nothing.
        if (entry.kind == W3D_AUTHOR_NOTHING || entry.corner > 2 || IFXFAILURE(mesh->GetFace(entry.face, &face)))
            continue;
        // An entry holds both sides of the step: with lower 4 and higher 9, going up writes 9 and
        // going down puts 4 back.
        const uint32_t value = up ? entry.higher : entry.lower;
        if (entry.kind == W3D_AUTHOR_POSITION && d.positions != 0)
            face.Positions()[entry.corner] = value;
        else if (entry.kind == W3D_AUTHOR_NORMAL && d.normals != 0)
            face.Normals()[entry.corner] = value;
        else if (entry.kind == W3D_AUTHOR_TEXCOORD && entry.layer < d.textureLayers)
            face.TexCoords(entry.layer)[entry.corner] = value;
    }
}

}  // namespace

IFXResultCode CIFXAuthorUpdateRecordGroup::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXAuthorUpdateRecordGroup>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXAuthorUpdateRecordGroup::Allocate(uint32_t records, uint32_t entries) {
    Deallocate();
    try {
        m_records.assign(records, W3dAuthorUpdateRecord{});
        m_entries.assign(entries, W3dAuthorUpdateEntry{});
    } catch (const std::bad_alloc&) {
        // If the entries fail after the records succeeded, this drops the records too, so the
        // group is never half allocated.
        Deallocate();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXAuthorUpdateRecordGroup::Deallocate() {
    m_records = {};
    m_entries = {};
    m_handedOut = 0;
    return IFX_OK;
}

// Points into the vector, so it is valid only until the next Allocate or Deallocate.
W3dAuthorUpdateRecord* CIFXAuthorUpdateRecordGroup::GetRecord(uint32_t index) {
    return index < m_records.size() ? &m_records[index] : nullptr;
}

// Call once per record, after its entryCount is set: a second call takes a new run and does not
// give the first back. With a pool of 10, counts of 4 and 3 start at 0 and 4, and a further 4 is
// refused because 11 exceeds 10.
IFXResultCode CIFXAuthorUpdateRecordGroup::SetupRecordEntries(uint32_t index) {
    if (index >= m_records.size()) return IFX_E_INVALID_RANGE;
    W3dAuthorUpdateRecord& r = m_records[index];
    if (r.entryCount == 0) return IFX_OK;
    // Added in 64 bits so that a large entryCount cannot wrap past the limit.
    if (uint64_t{m_handedOut} + r.entryCount > m_entries.size()) return IFX_E_INVALID_RANGE;
    r.entries = m_entries.data() + m_handedOut;
    m_handedOut += r.entryCount;
    return IFX_OK;
}

// Steps mesh 0 only, and returns the number of meshes in the group, not the resolution reached.
uint32_t CIFXAuthorUpdateRecordGroup::SetResolution(IFXAuthorMeshGroup* group, uint32_t positions) {
    if (!group) return 0;
    IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(0));
    if (mesh) {
        const uint32_t records = GetNumRecords();
        // Record p leads from p to p + 1 positions. At 5 positions going up applies record 5, and
        // coming back from 6 applies record 5 again.
        while (mesh->GetNumPositions() < positions && mesh->GetNumPositions() < records)
            ApplyAuthorRecord(mesh.Get(), m_records[mesh->GetNumPositions()], true);
        while (mesh->GetNumPositions() > positions && mesh->GetNumPositions() <= records)
            ApplyAuthorRecord(mesh.Get(), m_records[mesh->GetNumPositions() - 1], false);
    }
    return group->GetNumMeshes();
}
