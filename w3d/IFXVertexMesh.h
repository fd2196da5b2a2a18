// A compiled mesh: interleaved vertex records and triangles of three 32-bit vertex indexes, as
// the geometry compiler produces them and the model-resource encoder reads them. The attribute
// flags say what a vertex record holds, in this order: position (3 floats), normal (3 floats),
// diffuse colour (4 bytes), specular colour (4 bytes), then the texture layers (2 floats each);
// the stride is the sum. Meshes are made by a mesh factory, which hands each its owner: owners of
// kind 0 and 1 (the writer's own) get laid-out records, others a stride of 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "w3d/IFXResult.h"

enum IFXVertexAttribute : uint32_t {
    IFX_VERTEX_POSITION = 1,
    IFX_VERTEX_NORMAL = 2,
    IFX_VERTEX_DIFFUSE = 4,
    IFX_VERTEX_SPECULAR = 8,
};
constexpr uint32_t IFXVertexTextureLayers(uint32_t flags) { return (flags >> 4) & 0xF; }
constexpr uint32_t IFXVertexFlags(uint32_t attributes, uint32_t textureLayers) {
    return (attributes & 0xF) | ((textureLayers & 0xF) << 4);
}

struct IFXMeshOwner {
    uint32_t kind = 0;
};

struct IFXVertexLayout {
    uint32_t stride = 0;
    uint8_t* vertices = nullptr;
    uint32_t flags = 0;
    uint32_t positionOffset = 0;
    uint32_t normalOffset = 0;
    uint32_t diffuseOffset = 0;
    uint32_t specularOffset = 0;
    uint32_t textureOffset = 0;  // of layer 0; layer k is 8 k bytes further
};

class IFXVertexMesh {
public:
    static constexpr uint32_t kInterfaceId = 7001;

    IFXVertexMesh() = default;
    IFXVertexMesh(const IFXVertexMesh&) = delete;
    IFXVertexMesh& operator=(const IFXVertexMesh&) = delete;
    virtual ~IFXVertexMesh() = default;

    uint32_t GetFaceCount() const { return m_faceCount; }
    // Counts stay within the capacities (IFX_E_INVALID_RANGE otherwise).
    IFXResultCode SetFaceCount(uint32_t count);
    uint32_t GetVertexCount() const { return m_vertexCount; }
    IFXResultCode SetVertexCount(uint32_t count);
    uint32_t GetVertexCapacity() const { return m_vertexCapacity; }
    uint32_t GetFaceCapacity() const { return m_faceCapacity; }
    uint32_t GetAttributes() const { return m_flags; }
    // Three indexes per face, 12 bytes apart.
    uint32_t* GetFaces() { return m_faces.data(); }
    const uint32_t* GetFaces() const { return m_faces.data(); }
    IFXVertexLayout GetVertexLayout();
    // The attribute in the first vertex record (null when the mesh has none); records are
    // GetStride() bytes apart.
    float* GetPositions();
    float* GetNormals();
    uint8_t* GetDiffuseColors();
    float* GetTextureCoordinates(uint32_t layer);
    uint32_t GetStride() const { return m_stride; }

    void SetOwner(const IFXMeshOwner& owner) { m_owner = owner; }
    const IFXMeshOwner& GetOwner() const { return m_owner; }

    // Sets counts and capacities and lays the records out; on failure every count is 0 and the
    // result IFX_E_OUT_OF_MEMORY.
    IFXResultCode Allocate(uint32_t flags, uint32_t vertexCount, uint32_t faceCount);
    // Grows the capacities, keeping the contents.
    IFXResultCode Reserve(uint32_t faceCapacity, uint32_t vertexCapacity);
    // Copies faces firstFace..lastFace and vertices firstVertex..lastVertex (inclusive) to the
    // same indexes, growing the capacities first; attributes the meshes share are copied one by
    // one when their layouts differ.
    IFXResultCode CopyRange(const IFXVertexMesh& source, uint32_t firstVertex, uint32_t lastVertex, uint32_t firstFace,
                            uint32_t lastFace);
    IFXResultCode Copy(const IFXVertexMesh& source);
    // This mesh for kInterfaceId, else null and IFX_E_UNDEFINED.
    IFXResultCode GetInterface(uint32_t id, IFXVertexMesh** out);
    // 1 position and normal, 3 position, normal and texture, 2 position and one texture layer
    // without normal, 0 otherwise.
    uint32_t GetFormatCode() const;
    bool IsDiffuseSwapped() const { return m_diffuseSwapped; }
    bool IsSpecularSwapped() const { return m_specularSwapped; }
    void SwapDiffuseRedBlue();
    void SwapSpecularRedBlue();

private:
    void Layout(uint32_t flags);
    void SwapBytes(uint32_t offset);

    uint32_t m_vertexCount = 0;
    uint32_t m_faceCount = 0;
    uint32_t m_vertexCapacity = 0;
    uint32_t m_faceCapacity = 0;
    std::vector<uint8_t> m_vertices;
    std::vector<uint32_t> m_faces;
    uint32_t m_flags = 0;
    uint32_t m_stride = 0;
    uint32_t m_normalOffset = 0;
    uint32_t m_diffuseOffset = 0;
    uint32_t m_specularOffset = 0;
    uint32_t m_textureOffset = 0;
    bool m_diffuseSwapped = false;
    bool m_specularSwapped = false;
    IFXMeshOwner m_owner;
};

// Makes empty meshes for one owner.
class IFXMeshFactory {
public:
    explicit IFXMeshFactory(IFXMeshOwner owner = {}) : m_owner(owner) {}
    virtual ~IFXMeshFactory() = default;
    // Null when memory is exhausted.
    virtual std::unique_ptr<IFXVertexMesh> Create();

private:
    IFXMeshOwner m_owner;
};
