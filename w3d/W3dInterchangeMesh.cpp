/*
 * Handles a triangle mesh held as flat arrays: it sizes, copies, checks and empties the record,
 * and converts it to and from an author mesh. Counts and flags in the record drive everything, so
 * a caller sets them before asking for the arrays, which must then stay as large as the counts
 * say. The conversion towards the author mesh runs the consistency check first and copies indexes
 * without looking at them again. The last function stands apart from the record: it translates the
 * update entries of a progressive mesh into author update records. The converters clear their
 * output at the start and fill it only on success, so a failure leaves it null.
 */
#include "w3d/W3dInterchangeMesh.h"

#include <new>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMRMAuthor.h"

namespace {

bool SizeBlock(W3dDataBlock& block) { return W3dSizeArray(block.data, block.count, block.elementSize); }

// The product is taken in 64 bits because a count and an element size of 65536 each would give 0
// in 32 bits, and an empty block would pass. An elementSize of 0 asks only for enough elements
// whose own stated size is backed by data.
bool BlockHolds(const W3dDataBlock& block, uint32_t elements, uint32_t elementSize) {
    return block.count >= elements && block.elementSize >= elementSize &&
           block.data.size() >= uint64_t{block.count} * block.elementSize;
}

}  // namespace

void InitInterchangeMesh(W3dInterchangeMesh* mesh) {
    if (mesh) *mesh = W3dInterchangeMesh{};
}

// Needs the counts and flags set beforehand. It resets the headers of the flagged blocks, so their
// count and element size have to be filled in after this call and before
// AllocateInterchangeBlocks, which sizes the data from them.
IFXResultCode AllocateInterchangeArrays(W3dInterchangeMesh* mesh, bool withMaterials) {
    if (!mesh) return IFX_E_INVALID_POINTER;
    W3dInterchangeMesh& m = *mesh;
    // Data block headers start zeroed.
    if (m.flags & W3D_IMESH_BLOCK_4) m.block4 = {};
    if (m.flags & W3D_IMESH_BLOCK_10) m.block10 = {};
    if (m.flags & W3D_IMESH_POSITION_DATA) m.block8 = {};
    if (m.flags & W3D_IMESH_BLOCK_20) m.block20 = {};
    bool ok = W3dSizeArray(m.positionData, m.positions, 3) && W3dSizeArray(m.faceData, m.faces, 3) &&
              W3dSizeArray(m.entryList, m.entries, 1) && W3dSizeArray(m.texCoordData, m.texCoords, 2) &&
              W3dSizeArray(m.normalData, m.normals, 3);
    // From here each step runs only while ok holds, so after a failure the later arrays keep
    // whatever they had. Face attributes go one to a face and second entries one to an entry.
    if (ok && withMaterials) ok = W3dSizeArray(m.materialRecords, m.materials, 1);
    if (ok && (m.flags & W3D_IMESH_FACE_ATTRIBUTES)) ok = W3dSizeArray(m.attributes, m.faces, 1);
    if (ok && (m.flags & W3D_IMESH_SECOND_ENTRIES)) ok = W3dSizeArray(m.secondEntries, m.entries, 1);
    return ok ? IFX_OK : IFX_E_OUT_OF_MEMORY;
}

IFXResultCode AllocateInterchangeBlocks(W3dInterchangeMesh* mesh) {
    if (!mesh) return IFX_E_INVALID_POINTER;
    W3dInterchangeMesh& m = *mesh;
    bool ok = true;
    if (m.flags & W3D_IMESH_BLOCK_4) ok = ok && SizeBlock(m.block4);
    if (m.flags & W3D_IMESH_BLOCK_10) ok = ok && SizeBlock(m.block10);
    if (m.flags & W3D_IMESH_POSITION_DATA) ok = ok && SizeBlock(m.block8);
    if (m.flags & W3D_IMESH_BLOCK_20) ok = ok && SizeBlock(m.block20);
    return ok ? IFX_OK : IFX_E_OUT_OF_MEMORY;
}

// Null comes back both for a null mesh and when memory runs out, so a caller that must tell them
// apart checks its argument first.
std::unique_ptr<W3dInterchangeMesh> CopyInterchangeMesh(const W3dInterchangeMesh* mesh) {
    if (!mesh) return nullptr;
    try {
        return std::make_unique<W3dInterchangeMesh>(*mesh);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Empties the record but does not delete it. The counts drop to 0 together with the arrays, as a
// count left behind would promise elements that are gone; the flags stay as they were, unlike
// after InitInterchangeMesh.
void ReleaseInterchangeMesh(W3dInterchangeMesh* mesh) {
    if (!mesh) return;
    W3dInterchangeMesh& m = *mesh;
    m.name.Free();
    m.positionData = {};
    m.faceData = {};
    m.materialRecords = {};
    m.texCoordData = {};
    m.normalData = {};
    m.attributes = {};
    m.entryList = {};
    m.secondEntries = {};
    m.block4 = {};
    m.block10 = {};
    m.block8 = {};
    m.block20 = {};
    m.positions = m.faces = m.materials = m.texCoords = m.normals = m.entries = 0;
}

// Array sizes are checked before any index is read, since the face loop relies on them. Arrays may
// be longer than needed: 2 faces need at least 6 indexes. With no positions, a single face is
// enough to fail the mesh.
bool IsInterchangeMeshConsistent(const W3dInterchangeMesh& m) {
    if (m.positionData.size() < uint64_t{m.positions} * 3 || m.faceData.size() < uint64_t{m.faces} * 3 ||
        m.texCoordData.size() < uint64_t{m.texCoords} * 2 || m.normalData.size() < uint64_t{m.normals} * 3)
        return false;
    const bool attributes = (m.flags & W3D_IMESH_FACE_ATTRIBUTES) != 0;
    if (attributes && m.attributes.size() < m.faces) return false;
    if ((m.flags & W3D_IMESH_POSITION_DATA) && !BlockHolds(m.block8, m.positions, 0)) return false;
    // A flat mesh takes each position's evaluation point from three floats of its element.
    if ((m.flags & W3D_IMESH_FLAT) && !((m.flags & W3D_IMESH_POSITION_DATA) && BlockHolds(m.block8, m.positions, 12)))
        return false;
    for (uint32_t f = 0; f < m.faces; ++f) {
        for (int k = 0; k < 3; ++k)
            if (m.faceData[size_t{f} * 3 + k] >= m.positions) return false;
        if (!attributes) continue;
        const W3dFaceAttributes& a = m.attributes[f];
        // A corner may lack a texture coordinate, so the marker value passes; in a mesh without
        // coordinates it is the one value that does. Normal indexes count only when the mesh has
        // normals.
        for (int k = 0; k < 3; ++k) {
            if (a.texCoords[k] != kW3dNoTexCoord && a.texCoords[k] >= m.texCoords) return false;
            if (m.normals != 0 && a.normals[k] >= m.normals) return false;
        }
    }
    return true;
}

IFXResultCode AuthorMeshToInterchange(IFXAuthorMeshGroup* group, std::unique_ptr<W3dInterchangeMesh>* out) {
    if (!group || !out) return IFX_E_INVALID_POINTER;
    out->reset();
    // Only mesh 0 of the group and its texture layer 0 are converted. An empty slot gives the same
    // result as a null argument.
    IFXPtr<IFXAuthorMesh> author = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(0));
    if (!author) return IFX_E_INVALID_POINTER;
    std::unique_ptr<W3dInterchangeMesh> m;
    try {
        m = std::make_unique<W3dInterchangeMesh>();
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    const bool layered = author->GetNumTexLayers() > 0;
    m->positions = author->GetNumPositions();
    m->normals = author->GetNumNormals();
    m->faces = author->GetNumFaces();
    m->texCoords = layered ? author->GetNumTexCoords(0) : 0;
    m->flags = W3D_IMESH_FACE_ATTRIBUTES;
    m->entries = 0;
    m->materials = author->CountMaterials();
    // A record that keeps its counts without arrays would be read as if it had them.
    const IFXResultCode rc = AllocateInterchangeArrays(m.get(), true);
    if (IFXFAILURE(rc)) return rc;

    for (uint32_t i = 0; i < m->positions; ++i) {
        const float* p = author->GetPosition(i);
        for (int k = 0; k < 3; ++k) m->positionData[size_t{i} * 3 + k] = p[k];
    }
    for (uint32_t i = 0; i < m->normals; ++i) {
        const float* n = author->GetNormal(i);
        for (int k = 0; k < 3; ++k) m->normalData[size_t{i} * 3 + k] = n[k];
    }
    for (uint32_t i = 0; i < m->texCoords; ++i) {
        const float* t = author->GetTexCoord(i, 0);
        m->texCoordData[size_t{i} * 2] = t[0];
        m->texCoordData[size_t{i} * 2 + 1] = t[1];
    }
    for (uint32_t f = 0; f < m->faces; ++f) {
        W3dFaceAccessor face;
        if (IFXFAILURE(author->GetFace(f, &face))) return IFX_E_INVALID_RANGE;
        W3dFaceAttributes& a = m->attributes[f];
        // Texture and normal indexes are read from the face only when the mesh has such elements.
        // Otherwise the texture index becomes the marker that the consistency check accepts, and
        // the normal index keeps its default.
        for (int k = 0; k < 3; ++k) {
            m->faceData[size_t{f} * 3 + k] = face.Positions()[k];
            a.texCoords[k] = m->texCoords != 0 ? face.TexCoords(0)[k] : kW3dNoTexCoord;
            if (m->normals != 0) a.normals[k] = face.Normals()[k];
        }
        a.material = face.Material();
    }
    *out = std::move(m);
    return IFX_OK;
}

IFXResultCode InterchangeToAuthorMesh(const W3dInterchangeMesh* m, IFXAuthorMeshGroup** out, bool weightsPresent) {
    if (!m || !out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    if (!IsInterchangeMeshConsistent(*m)) return IFX_E_INVALID_RANGE;
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXPtr<IFXAuthorMesh> author;
    IFXResultCode rc = IFXCreate(CLSID_CIFXAuthorMeshGroup, group);
    if (IFXSUCCESS(rc)) rc = group->Allocate(1);
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXAuthorMesh, author);
    if (IFXFAILURE(rc)) return rc;
    W3dMeshDescription d;
    d.positions = m->positions;
    d.faces = m->faces;
    d.normals = m->normals;
    if (m->texCoords != 0) {
        d.textureLayers = 1;
        d.texCoordsPerLayer[0] = m->texCoords;
    }
    d.weightsPresent = weightsPresent ? 1 : 0;
    rc = author->Allocate(d);
    if (IFXSUCCESS(rc)) rc = group->SetMesh(0, author.Get());
    if (IFXFAILURE(rc)) return rc;

    for (uint32_t i = 0; i < m->positions; ++i)
        for (int k = 0; k < 3; ++k) author->GetPosition(i)[k] = m->positionData[size_t{i} * 3 + k];
    for (uint32_t i = 0; i < m->normals; ++i)
        for (int k = 0; k < 3; ++k) author->GetNormal(i)[k] = m->normalData[size_t{i} * 3 + k];
    for (uint32_t i = 0; i < m->texCoords; ++i) {
        author->GetTexCoord(i, 0)[0] = m->texCoordData[size_t{i} * 2];
        author->GetTexCoord(i, 0)[1] = m->texCoordData[size_t{i} * 2 + 1];
    }
    const bool attributes = (m->flags & W3D_IMESH_FACE_ATTRIBUTES) != 0;
    for (uint32_t f = 0; f < m->faces; ++f) {
        W3dFaceAccessor face;
        rc = author->GetFace(f, &face);
        if (IFXFAILURE(rc)) return rc;
        // Without the attribute flag the array may be empty, so a default record stands in.
        // Corners marked as having no coordinate lose the marker here: 5, none, 7 becomes 5, 0, 7,
        // and converting back does not restore it.
        const W3dFaceAttributes a = attributes ? m->attributes[f] : W3dFaceAttributes{};
        for (int k = 0; k < 3; ++k) {
            face.Positions()[k] = m->faceData[size_t{f} * 3 + k];
            if (d.normals != 0) face.Normals()[k] = a.normals[k];
            // A corner without coordinates in a mesh that has some points at the first one.
            if (d.textureLayers != 0) face.TexCoords(0)[k] = a.texCoords[k] == kW3dNoTexCoord ? 0 : a.texCoords[k];
        }
        face.Material() = a.material;
    }
    *out = group.Detach();
    return IFX_OK;
}

IFXResultCode MakeAuthorUpdateRecords(const W3dMRMUpdateSet& set, IFXAuthorUpdateRecordGroup** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    // Where each kind of the progressive mesh's entries lands: corner and field.
    static constexpr uint8_t kCorner[13] = {2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    // Read in step with kCorner: kinds 1 to 3 are positions, 4 to 6 normals and 7 to 12 texture
    // coordinates, each run going through corners 0, 1, 2. Kind 5 is thus the normal of corner 1,
    // and kinds 10 to 12 land where 7 to 9 do.
    static constexpr uint32_t kKind[13] = {
        W3D_AUTHOR_NOTHING,  W3D_AUTHOR_POSITION, W3D_AUTHOR_POSITION, W3D_AUTHOR_POSITION, W3D_AUTHOR_NORMAL,
        W3D_AUTHOR_NORMAL,   W3D_AUTHOR_NORMAL,   W3D_AUTHOR_TEXCOORD, W3D_AUTHOR_TEXCOORD, W3D_AUTHOR_TEXCOORD,
        W3D_AUTHOR_TEXCOORD, W3D_AUTHOR_TEXCOORD, W3D_AUTHOR_TEXCOORD};
    IFXPtr<IFXAuthorUpdateRecordGroup> group;
    IFXResultCode rc = IFXCreate(CLSID_CIFXAuthorUpdateRecordGroup, group);
    if (IFXFAILURE(rc)) return rc;
    // Summed in 64 bits so that a total beyond 32 bits is noticed before the cast below cuts it.
    uint64_t entries = 0;
    for (const W3dMRMUpdateRecord& r : set.records) entries += r.entries.size();
    if (entries > 0xFFFFFFFFu) return IFX_E_OUT_OF_MEMORY;
    rc = group->Allocate(set.GetRecordCount(), static_cast<uint32_t>(entries));
    if (IFXFAILURE(rc)) return rc;
    for (uint32_t i = 0; i < set.GetRecordCount(); ++i) {
        const W3dMRMUpdateRecord& source = set.records[i];
        // The entry count is 16 bits wide: 65536 entries would be stored as 0 and the record taken
        // for an empty one.
        if (source.entries.size() > 0xFFFF) return IFX_E_INVALID_RANGE;
        W3dAuthorUpdateRecord* record = group->GetRecord(i);
        record->entryCount = static_cast<uint16_t>(source.entries.size());
        record->facesAdded = source.facesAdded;
        record->normalsAdded = source.normalsAdded;
        record->texCoordsAdded = source.texCoordsAdded;
        if (record->entryCount == 0) continue;
        // The call gets only the record's index, so entryCount is stored before it, and the
        // entries are written after it.
        rc = group->SetupRecordEntries(i);
        if (IFXFAILURE(rc)) return rc;
        for (uint32_t e = 0; e < record->entryCount; ++e) {
            const W3dMRMUpdateEntry& from = source.entries[e];
            W3dAuthorUpdateEntry& to = record->entries[e];
            // A kind above 12 is treated as 0, which keeps both table lookups in range. The entry
            // is still written, as one that changes nothing, so the count stays right.
            const uint32_t kind = from.kind <= 12 ? from.kind : 0;
            to.face = from.face;
            to.lower = from.lower;
            to.higher = from.higher;
            to.corner = kCorner[kind];
            to.kind = kKind[kind];
        }
    }
    *out = group.Detach();
    return IFX_OK;
}
