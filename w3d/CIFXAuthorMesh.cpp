/*
 * Holds an editable mesh as flat arrays, plus a group that keeps such meshes in numbered slots.
 * Allocate comes first: it fixes the capacity of each array and the layout of the face records,
 * whose corners index into the value arrays. After that the SetNum calls only move the current
 * counts within that capacity, without resizing or clearing data, so a mesh can be stepped down
 * and up again. Pointers handed out by the getters lead straight into the arrays and go stale at
 * the next Allocate or Deallocate.
 */
#include "w3d/CIFXAuthorMesh.h"

#include <algorithm>
#include <new>

namespace {

// Changes the count only, never the storage. On refusal the old count stays. A caller's
// subtraction that wraps below zero, such as 2 - 3 = 0xFFFFFFFF, arrives here as a huge count and
// is refused unless that many were allocated.
IFXResultCode SetCount(uint32_t& current, uint32_t count, uint32_t allocated) {
    if (count > allocated) return IFX_E_INVALID_RANGE;
    current = count;
    return IFX_OK;
}

}  // namespace

IFXResultCode CIFXAuthorMesh::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXAuthorMesh>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// Drops the old contents, lays out the face record, then sizes the arrays. The current counts
// start at the full allocated numbers, and callers lower them afterwards.
IFXResultCode CIFXAuthorMesh::Allocate(const W3dMeshDescription& d) {
    Deallocate();
    // Must come before the loops below, which index fixed-size per-set and per-layer arrays. The
    // old contents are already gone here, so a refused description leaves the mesh empty.
    if (d.colorSets > kW3dMaxColorSets || d.textureLayers > kW3dMaxTextureLayers) return IFX_E_INVALID_RANGE;
    m_description = d;

    // The face record: each per-corner group takes 4 bytes a corner, the material id and the face
    // item index 4 bytes each.
    m_layout = W3dFaceLayout{};
    // Offsets are in bytes. With 3 corners a group takes 12, so a mesh with positions, normals and
    // one texture layer, but no colors or items, has positions at 0, normals at 12, texture
    // coordinates at 24, the material at 36 and a stride of 40.
    const uint32_t cornerGroup = 4u * d.cornersPerFace;
    uint32_t at = 0;
    // The comma keeps both steps under the one if: the offset is taken first, then the running
    // position moves on. Groups that are absent take no room.
    if (d.positions != 0) m_layout.positionOffset = at, at += cornerGroup;
    if (d.normals != 0) m_layout.normalOffset = at, at += cornerGroup;
    for (uint32_t s = 0; s < d.colorSets; ++s) m_layout.colorOffset[s] = at, at += cornerGroup;
    for (uint32_t l = 0; l < d.textureLayers; ++l) m_layout.texCoordOffset[l] = at, at += cornerGroup;
    // The material id has no condition, so the stride is at least 4 and CountMaterials can read an
    // id from any face.
    m_layout.materialOffset = at, at += 4;
    if (d.cornerItems != 0) m_layout.cornerItemOffset = at, at += cornerGroup;
    if (d.faceItems != 0) m_layout.faceItemOffset = at, at += 4;
    m_layout.stride = at;

    // The records are stored as 32-bit words, hence the division: a stride of 40 bytes is 10 words
    // per face.
    if (!W3dSizeArray(m_faceRecords, d.faces, at / 4)) return IFX_E_OUT_OF_MEMORY;
    m_faces = d.faces;
    // Here and below a count is set only once its array has been sized, so a failure part way does
    // not leave a count above its storage.
    if (d.positions != 0) {
        if (!W3dSizeArray(m_positionData, d.positions, 3)) return IFX_E_OUT_OF_MEMORY;
        m_positions = d.positions;
    }
    if (d.normals != 0) {
        if (!W3dSizeArray(m_normalData, d.normals, 3)) return IFX_E_OUT_OF_MEMORY;
        m_normals = d.normals;
    }
    for (uint32_t s = 0; s < d.colorSets; ++s) {
        if (!W3dSizeArray(m_colorData[s], d.colorsPerSet[s], 4)) return IFX_E_OUT_OF_MEMORY;
        m_colors[s] = d.colorsPerSet[s];
    }
    for (uint32_t l = 0; l < d.textureLayers; ++l) {
        if (!W3dSizeArray(m_texCoordData[l], d.texCoordsPerLayer[l], 2)) return IFX_E_OUT_OF_MEMORY;
        m_texCoords[l] = d.texCoordsPerLayer[l];
    }
    // With an item size of 0 the face record still has its index slot, but there is no data array
    // and the count stays 0.
    if (d.cornerItems != 0 && d.cornerItemSize != 0) {
        if (!W3dSizeArray(m_cornerItemData, d.cornerItems, d.cornerItemSize)) return IFX_E_OUT_OF_MEMORY;
        m_cornerItems = d.cornerItems;
    }
    if (d.faceItems != 0 && d.faceItemSize != 0) {
        if (!W3dSizeArray(m_faceItemData, d.faceItems, d.faceItemSize)) return IFX_E_OUT_OF_MEMORY;
        m_faceItems = d.faceItems;
    }
    // Weights and flags are optional and have one element per allocated position, whatever the
    // current position count is later.
    try {
        if (d.weightsPresent) m_weights.assign(d.positions, {});
        if (d.positionFlagsPresent) m_positionFlags.assign(d.positions, 0);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

// Clears the arrays and counts only. The description, the face layout and both names stay, so
// GetDescription still answers with the last allocated one.
IFXResultCode CIFXAuthorMesh::Deallocate() {
    m_faceRecords = {};
    m_positionData = {};
    m_normalData = {};
    for (auto& a : m_colorData) a = {};
    for (auto& a : m_texCoordData) a = {};
    m_cornerItemData = {};
    m_faceItemData = {};
    m_weights = {};
    m_positionFlags = {};
    m_faces = m_positions = m_normals = m_cornerItems = m_faceItems = 0;
    std::fill(std::begin(m_colors), std::end(m_colors), 0u);
    std::fill(std::begin(m_texCoords), std::end(m_texCoords), 0u);
    return IFX_OK;
}

IFXResultCode CIFXAuthorMesh::GetDescription(W3dMeshDescription* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_description;
    return IFX_OK;
}

IFXResultCode CIFXAuthorMesh::SetNumFaces(uint32_t count) {
    // The description survives Deallocate, so an empty array has to bring the limit down to 0
    // here; otherwise faces without storage could be counted in.
    return SetCount(m_faces, count, m_faceRecords.empty() ? 0 : m_description.faces);
}

// Unlike the value getters, this checks against the current count, so faces beyond it cannot be
// reached. The accessor borrows pointers to this mesh's record, layout and description and must
// not outlive them.
IFXResultCode CIFXAuthorMesh::GetFace(uint32_t index, W3dFaceAccessor* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (m_faceRecords.empty()) return IFX_E_NOT_INITIALIZED;
    if (index >= m_faces) return IFX_E_INVALID_RANGE;
    // The stride is in bytes and the array in words: with a stride of 40, face 3 starts at word
    // 30. The index is widened before the multiplication.
    out->record = m_faceRecords.data() + static_cast<size_t>(index) * (m_layout.stride / 4);
    out->layout = &m_layout;
    out->description = &m_description;
    return IFX_OK;
}

// Counts the distinct ids among the current faces. It returns 0 both for a mesh without faces and
// when memory for the copy runs out.
uint32_t CIFXAuthorMesh::CountMaterials() {
    // Ids may take any 32-bit value, so they are counted by sorting rather than in a table.
    std::vector<uint32_t> ids;
    try {
        ids.reserve(m_faces);
        for (uint32_t f = 0; f < m_faces; ++f)
            ids.push_back(m_faceRecords[static_cast<size_t>(f) * (m_layout.stride / 4) + m_layout.materialOffset / 4]);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Sorting brings equal ids together, which std::unique needs: 7, 2, 7 becomes 2, 7, 7, then 2,
    // 7, giving 2.
    std::sort(ids.begin(), ids.end());
    return static_cast<uint32_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

IFXResultCode CIFXAuthorMesh::SetNumPositions(uint32_t count) {
    return SetCount(m_positions, count, m_positionData.empty() ? 0 : m_description.positions);
}

float* CIFXAuthorMesh::GetPosition(uint32_t index) {
    // The limit is the allocated array, not the current count, so positions that are not yet
    // counted in can be filled or read. With 10 allocated there are 30 floats, and index 9,
    // starting at float 27, is the last.
    return index < m_positionData.size() / 3 ? &m_positionData[size_t{index} * 3] : nullptr;
}

IFXResultCode CIFXAuthorMesh::SetNumNormals(uint32_t count) {
    return SetCount(m_normals, count, m_normalData.empty() ? 0 : m_description.normals);
}

float* CIFXAuthorMesh::GetNormal(uint32_t index) {
    return index < m_normalData.size() / 3 ? &m_normalData[size_t{index} * 3] : nullptr;
}

uint32_t CIFXAuthorMesh::GetNumColors(uint32_t set) { return set < kW3dMaxColorSets ? m_colors[set] : 0; }

IFXResultCode CIFXAuthorMesh::SetNumColors(uint32_t count, uint32_t set) {
    if (set >= m_description.colorSets) return IFX_E_INVALID_RANGE;
    return SetCount(m_colors[set], count, m_description.colorsPerSet[set]);
}

float* CIFXAuthorMesh::GetColor(uint32_t index, uint32_t set) {
    // The set is tested first because it indexes a fixed-size array in the second test. A color
    // takes 4 floats.
    if (set >= kW3dMaxColorSets || index >= m_colorData[set].size() / 4) return nullptr;
    return &m_colorData[set][size_t{index} * 4];
}

uint32_t CIFXAuthorMesh::GetNumTexCoords(uint32_t layer) {
    return layer < kW3dMaxTextureLayers ? m_texCoords[layer] : 0;
}

IFXResultCode CIFXAuthorMesh::SetNumTexCoords(uint32_t count, uint32_t layer) {
    if (layer >= m_description.textureLayers) return IFX_E_INVALID_RANGE;
    return SetCount(m_texCoords[layer], count, m_description.texCoordsPerLayer[layer]);
}

float* CIFXAuthorMesh::GetTexCoord(uint32_t index, uint32_t layer) {
    // A texture coordinate takes 2 floats, so index 5 starts at element 10 of its layer.
    if (layer >= kW3dMaxTextureLayers || index >= m_texCoordData[layer].size() / 2) return nullptr;
    return &m_texCoordData[layer][size_t{index} * 2];
}

IFXResultCode CIFXAuthorMesh::SetNumCornerItems(uint32_t count) {
    return SetCount(m_cornerItems, count, m_cornerItemData.empty() ? 0 : m_description.cornerItems);
}

uint8_t* CIFXAuthorMesh::GetCornerItem(uint32_t index) {
    // The array is non-empty only when both the count and the item size were non-zero. The items
    // are raw bytes, so the offset is the index times the item size.
    if (m_cornerItemData.empty() || index >= m_description.cornerItems) return nullptr;
    return &m_cornerItemData[size_t{index} * m_description.cornerItemSize];
}

IFXResultCode CIFXAuthorMesh::SetNumFaceItems(uint32_t count) {
    return SetCount(m_faceItems, count, m_faceItemData.empty() ? 0 : m_description.faceItems);
}

uint8_t* CIFXAuthorMesh::GetFaceItem(uint32_t index) {
    if (m_faceItemData.empty() || index >= m_description.faceItems) return nullptr;
    return &m_faceItemData[size_t{index} * m_description.faceItemSize];
}

IFXResultCode CIFXAuthorMesh::SetPositionFlag(uint32_t position, uint8_t flag) {
    // One test covers both a mesh without flags and a position past the end, so both give the same
    // error.
    if (position >= m_positionFlags.size()) return IFX_E_NOT_INITIALIZED;
    m_positionFlags[position] = flag;
    return IFX_OK;
}

// A result of 0 can mean a cleared flag, a mesh without flags or a position out of range.
uint8_t CIFXAuthorMesh::GetPositionFlag(uint32_t position) {
    return position < m_positionFlags.size() ? m_positionFlags[position] : 0;
}

// Looks at the allocated positions, including those above the current count.
uint32_t CIFXAuthorMesh::CountPositionFlags() {
    return static_cast<uint32_t>(
        std::count_if(m_positionFlags.begin(), m_positionFlags.end(), [](uint8_t f) { return f != 0; }));
}

// Sets the length of one position's weight list and discards its old entries. New entries hold id
// 0xFFFFFFFF and weight 0 until SetWeight fills them.
IFXResultCode CIFXAuthorMesh::SetNumWeights(uint32_t position, uint32_t n) {
    if (m_weights.empty()) return IFX_E_NOT_INITIALIZED;
    if (position >= m_weights.size()) return IFX_E_INVALID_RANGE;
    auto& list = m_weights[position];
    list.clear();
    try {
        list.assign(n, {0xFFFFFFFFu, 0.0f});
    } catch (const std::bad_alloc&) {
        // The list stays empty; the call itself is not refused.
        list = {};
    }
    return IFX_OK;
}

// Does not grow the list: SetNumWeights has to make room first, and k must be below the length it
// set.
IFXResultCode CIFXAuthorMesh::SetWeight(uint32_t position, uint32_t k, uint32_t id, float weight) {
    if (m_weights.empty()) return IFX_E_NOT_INITIALIZED;
    if (position >= m_weights.size() || k >= m_weights[position].size()) return IFX_E_INVALID_RANGE;
    m_weights[position][k] = {id, weight};
    return IFX_OK;
}

uint32_t CIFXAuthorMesh::GetNumWeights(uint32_t position) {
    return position < m_weights.size() ? static_cast<uint32_t>(m_weights[position].size()) : 0;
}

// Copies the whole list or nothing: a capacity below the list's length is refused before any
// write. The two arrays may be null only when the list is empty.
IFXResultCode CIFXAuthorMesh::GetWeights(uint32_t position, uint32_t capacity, uint32_t* ids, float* weights) {
    if (position >= m_weights.size() || m_weights[position].size() > capacity) return IFX_E_INVALID_RANGE;
    const auto& list = m_weights[position];
    if (!list.empty() && (!ids || !weights)) return IFX_E_INVALID_POINTER;
    for (size_t k = 0; k < list.size(); ++k) ids[k] = list[k].first, weights[k] = list[k].second;
    return IFX_OK;
}

IFXResultCode CIFXAuthorMesh::GetName(CIFXStringBuffer* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    return out->Assign(&m_names[0]);
}

IFXResultCode CIFXAuthorMesh::SetName(const CIFXStringBuffer* name) { return m_names[0].Assign(name); }

IFXResultCode CIFXAuthorMesh::GetSecondName(CIFXStringBuffer* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    return out->Assign(&m_names[1]);
}

IFXResultCode CIFXAuthorMesh::SetSecondName(const CIFXStringBuffer* name) { return m_names[1].Assign(name); }

IFXResultCode CIFXAuthorMeshGroup::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXAuthorMeshGroup>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// Existing meshes are dropped first. The new slots are empty, and GetMesh returns null for them
// until SetMesh fills them.
IFXResultCode CIFXAuthorMeshGroup::Allocate(uint32_t count) {
    Deallocate();
    try {
        m_meshes.resize(count);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXAuthorMeshGroup::Deallocate() {
    m_meshes = {};
    return IFX_OK;
}

// Adds a reference for the caller, who has to release it or adopt it into an IFXPtr. An empty slot
// and an index out of range both give null.
IFXAuthorMesh* CIFXAuthorMeshGroup::GetMesh(uint32_t index) {
    if (index >= m_meshes.size() || !m_meshes[index]) return nullptr;
    IFXAuthorMesh* mesh = m_meshes[index].Get();
    mesh->AddRef();
    return mesh;
}

IFXResultCode CIFXAuthorMeshGroup::SetMesh(uint32_t index, IFXAuthorMesh* mesh) {
    // The number of slots is fixed by Allocate; setting a mesh does not extend the group.
    if (index >= m_meshes.size()) return IFX_E_INVALID_RANGE;
    m_meshes[index].Reset(mesh);
    return IFX_OK;
}
