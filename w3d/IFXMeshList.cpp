/*
 * Keeps meshes, values and two texts in parallel arrays that Initialize sizes together; the
 * indexed calls then check against that size. Mesh slots stay null until SetMesh fills them, so
 * readers must expect null. Clear empties the arrays and drops the adjacency.
 */
#include "w3d/IFXMeshList.h"

#include <new>

#include "w3d/IFXFaceAdjacency.h"

IFXMeshList::IFXMeshList() = default;
// Defined here because destroying the unique_ptr needs the complete IFXFaceAdjacency, which the
// header only declares.
IFXMeshList::~IFXMeshList() = default;

IFXResultCode IFXMeshList::Initialize(uint32_t count) {
    Clear();
    try {
        m_meshes.resize(count);
        m_values.assign(count, 0);
        m_texts[0].resize(count);
        m_texts[1].resize(count);
    } catch (const std::bad_alloc&) {
        // An earlier array may already have grown when a later one fails; clearing keeps their
        // lengths equal.
        Clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

void IFXMeshList::Clear() {
    m_adjacency.reset();
    m_meshes.clear();
    m_values.clear();
    m_texts[0].clear();
    m_texts[1].clear();
}

IFXVertexMesh* IFXMeshList::GetMesh(uint32_t index) const {
    return index < m_meshes.size() ? m_meshes[index].get() : nullptr;
}

IFXResultCode IFXMeshList::SetMesh(uint32_t index, std::unique_ptr<IFXVertexMesh> mesh) {
    // The mesh arrives by value, so a refused one is destroyed on return.
    if (index >= m_meshes.size()) return IFX_E_INVALID_RANGE;
    m_meshes[index] = std::move(mesh);
    return IFX_OK;
}

IFXResultCode IFXMeshList::GetValue(uint32_t index, uint32_t* value) const {
    if (!value) return IFX_E_INVALID_POINTER;
    if (index >= m_values.size()) return IFX_E_INVALID_RANGE;
    *value = m_values[index];
    return IFX_OK;
}

IFXResultCode IFXMeshList::SetValue(uint32_t index, uint32_t value) {
    if (index >= m_values.size()) return IFX_E_INVALID_RANGE;
    m_values[index] = value;
    return IFX_OK;
}

CIFXStringBuffer* IFXMeshList::GetText(uint32_t which, uint32_t index) {
    if (which > 1 || index >= m_texts[which].size()) return nullptr;
    return &m_texts[which][index];
}

void IFXMeshList::SetFaceAdjacency(std::unique_ptr<IFXFaceAdjacency> adjacency) { m_adjacency = std::move(adjacency); }

void IFXMeshList::FlipNormals() {
    for (auto& mesh : m_meshes) {
        if (!mesh) continue;
        float* normal = mesh->GetNormals();
        if (!normal) continue;
        // The stride is in bytes: 32 bytes, for example, steps 8 floats to the next normal.
        const uint32_t floatsPerVertex = mesh->GetStride() / sizeof(float);
        for (uint32_t v = 0; v < mesh->GetVertexCapacity(); ++v, normal += floatsPerVertex)
            for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
    }
}
