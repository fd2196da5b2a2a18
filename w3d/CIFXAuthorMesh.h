// The author mesh and author mesh group components (see IFXAuthorMesh.h).
#pragma once

#include <utility>
#include <vector>

#include "w3d/IFXAuthorMesh.h"

// Declares the mesh that keeps allocated capacity and current counts apart, and the group that
// holds such meshes. The description records what was allocated and the vectors are sized from it,
// while the separate counts say how much is in use and can move below that capacity. Faces are
// records of 32-bit words read through the layout; the other attributes are arrays that those
// records index.
class CIFXAuthorMesh final : public CIFXComponentImpl<IFXAuthorMesh> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode Allocate(const W3dMeshDescription& description) override;
    IFXResultCode Deallocate() override;
    IFXResultCode GetDescription(W3dMeshDescription* out) override;

    uint32_t GetNumFaces() override { return m_faces; }
    IFXResultCode SetNumFaces(uint32_t count) override;
    IFXResultCode GetFace(uint32_t index, W3dFaceAccessor* out) override;
    uint32_t CountMaterials() override;
    uint32_t GetNumPositions() override { return m_positions; }
    IFXResultCode SetNumPositions(uint32_t count) override;
    float* GetPosition(uint32_t index) override;
    uint32_t GetNumNormals() override { return m_normals; }
    IFXResultCode SetNumNormals(uint32_t count) override;
    float* GetNormal(uint32_t index) override;
    // Comes from the description, so unlike the element counts it cannot be changed by a SetNum
    // call.
    uint8_t GetNumColorSets() override { return m_description.colorSets; }
    uint32_t GetNumColors(uint32_t set) override;
    IFXResultCode SetNumColors(uint32_t count, uint32_t set) override;
    float* GetColor(uint32_t index, uint32_t set) override;
    uint8_t GetNumTexLayers() override { return m_description.textureLayers; }
    uint32_t GetNumTexCoords(uint32_t layer) override;
    IFXResultCode SetNumTexCoords(uint32_t count, uint32_t layer) override;
    float* GetTexCoord(uint32_t index, uint32_t layer) override;
    uint32_t GetNumCornerItems() override { return m_cornerItems; }
    IFXResultCode SetNumCornerItems(uint32_t count) override;
    uint8_t* GetCornerItem(uint32_t index) override;
    uint32_t GetNumFaceItems() override { return m_faceItems; }
    IFXResultCode SetNumFaceItems(uint32_t count) override;
    uint8_t* GetFaceItem(uint32_t index) override;

    IFXResultCode SetPositionFlag(uint32_t position, uint8_t flag) override;
    uint8_t GetPositionFlag(uint32_t position) override;
    uint32_t CountPositionFlags() override;

    IFXResultCode SetNumWeights(uint32_t position, uint32_t n) override;
    IFXResultCode SetWeight(uint32_t position, uint32_t k, uint32_t id, float weight) override;
    uint32_t GetNumWeights(uint32_t position) override;
    IFXResultCode GetWeights(uint32_t position, uint32_t capacity, uint32_t* ids, float* weights) override;

    IFXResultCode GetName(CIFXStringBuffer* out) override;
    IFXResultCode SetName(const CIFXStringBuffer* name) override;
    IFXResultCode GetSecondName(CIFXStringBuffer* out) override;
    IFXResultCode SetSecondName(const CIFXStringBuffer* name) override;

private:
    W3dMeshDescription m_description;  // as last allocated
    // Byte offsets into a face record, although the records are stored as words. GetFace hands out
    // a pointer to this member, so a new Allocate changes it under accessors still in use.
    W3dFaceLayout m_layout;
    // Current counts.
    uint32_t m_faces = 0, m_positions = 0, m_normals = 0, m_cornerItems = 0, m_faceItems = 0;
    // Slots for sets that were not allocated stay 0, which GetNumColors relies on for sets below
    // the maximum.
    uint32_t m_colors[kW3dMaxColorSets] = {};
    uint32_t m_texCoords[kW3dMaxTextureLayers] = {};
    // The arrays, sized by the allocated counts.
    std::vector<uint32_t> m_faceRecords;
    // Three floats per element.
    std::vector<float> m_positionData, m_normalData;
    // Four floats per color, one array for each set.
    std::vector<float> m_colorData[kW3dMaxColorSets];
    // Two floats per coordinate, one array for each layer.
    std::vector<float> m_texCoordData[kW3dMaxTextureLayers];
    // Raw bytes; the size of an item is in the description.
    std::vector<uint8_t> m_cornerItemData, m_faceItemData;
    // One list of id and weight pairs per allocated position. The outer vector is empty when the
    // mesh was allocated without weights, and the weight setters then refuse.
    std::vector<std::vector<std::pair<uint32_t, float>>> m_weights;
    // Empty unless the description asked for flags; any non-zero byte counts as set.
    std::vector<uint8_t> m_positionFlags;
    // Index 0 is the name and index 1 the second name.
    CIFXStringBuffer m_names[2];
};

// A fixed number of mesh slots. Allocate sets the number, and a slot may be empty, so code that
// walks the group has to expect null from GetMesh.
class CIFXAuthorMeshGroup final : public CIFXComponentImpl<IFXAuthorMeshGroup> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Allocate(uint32_t count) override;
    IFXResultCode Deallocate() override;
    // Counts the slots, including empty ones.
    uint32_t GetNumMeshes() override { return static_cast<uint32_t>(m_meshes.size()); }
    IFXAuthorMesh* GetMesh(uint32_t index) override;
    IFXResultCode SetMesh(uint32_t index, IFXAuthorMesh* mesh) override;

private:
    std::vector<IFXPtr<IFXAuthorMesh>> m_meshes;
};
