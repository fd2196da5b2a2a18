// The compiled meshes of one model, with what the geometry compiler keeps per mesh and, once
// built, the face adjacency across them. The list owns its meshes and its adjacency.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXVertexMesh.h"

class IFXFaceAdjacency;

class IFXMeshList {
public:
    IFXMeshList();
    IFXMeshList(const IFXMeshList&) = delete;
    IFXMeshList& operator=(const IFXMeshList&) = delete;
    ~IFXMeshList();

    // count empty mesh slots (a list that held meshes is cleared first).
    IFXResultCode Initialize(uint32_t count);
    void Clear();
    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_meshes.size()); }
    IFXVertexMesh* GetMesh(uint32_t index) const;
    IFXResultCode SetMesh(uint32_t index, std::unique_ptr<IFXVertexMesh> mesh);
    IFXResultCode GetValue(uint32_t index, uint32_t* value) const;
    IFXResultCode SetValue(uint32_t index, uint32_t value);
    // The two texts the compiler keeps per mesh (which 0 or 1).
    CIFXStringBuffer* GetText(uint32_t which, uint32_t index);
    IFXFaceAdjacency* GetFaceAdjacency() const { return m_adjacency.get(); }
    void SetFaceAdjacency(std::unique_ptr<IFXFaceAdjacency> adjacency);
    // Negates every normal of every mesh that has normals.
    void FlipNormals();

private:
    std::vector<std::unique_ptr<IFXVertexMesh>> m_meshes;
    std::vector<uint32_t> m_values;
    std::vector<CIFXStringBuffer> m_texts[2];
    std::unique_ptr<IFXFaceAdjacency> m_adjacency;
};
