// The model writer and the encoder of one model resource. The encoder writes a resource as a
// declaration, a resolution map, the neighbour updates (when its meshes have a face adjacency) and
// progressive geometry blocks of rising priority, so that the coarse mesh comes early in the file
// and the finer steps after the textures' image data; then a block for every modifier chained
// behind it. While it writes the geometry it overwrites each vertex with the value a reader decodes,
// so that later predictions, and the resource itself afterwards, hold what the file holds. The
// model writer interleaves the blocks of several resources, one block of each in turn.
#pragma once

#include <memory>
#include <vector>

#include "w3d/CIFXWriterBase.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXTexture.h"
#include "w3d/W3dModifierRecords.h"

class IFXFaceAdjacency;
class IFXMeshList;
struct IFXBoneWeights;
struct IFXModelData;

// The step counts of the progressive geometry blocks: 255, 255, 511, 1023, then 2047 each.
uint32_t W3dProgressiveBlockLimit(uint32_t block);

class CIFXModifierEncoder final : public CIFXComponentImpl<IFXModifierEncoder, IFXBlockSource> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Encode() override;
    IFXResultCode GetNextBlock(IFXDataBlock** block) override;
    IFXResultCode IsDone(uint32_t* done) override;
    IFXResultCode Initialize(IFXModelDataSource* source, const CIFXStringBuffer* name) override;
    IFXResultCode SetQuality(uint32_t quality) override;
    IFXResultCode GetQuality(uint32_t* quality) override;

private:
    // What the geometry blocks need while they are written.
    struct MeshProgress {
        uint32_t nextChange = 0;
        uint32_t nextEntry = 0;
        uint32_t vertexCount = 0;
        uint32_t faceCount = 0;
    };
    struct Geometry {
        IFXModelResource* resource = nullptr;
        IFXPtr<IFXModelData> modelData;
        IFXMeshList* meshes = nullptr;
        const W3dMeshUpdateSet* updateSet = nullptr;
        IFXFaceAdjacency* adjacency = nullptr;
        IFXUpdateRecord* neighbours = nullptr;
        IFXPtr<IFXBoneWeights> weights;
        W3dQuantisation steps;
        std::vector<MeshProgress> progress;
        uint32_t step = 0;
    };

    IFXResultCode WriteElement(IFXComponent* element, uint32_t index);
    IFXResultCode WriteModelResource(IFXModelResource* resource);
    IFXResultCode WriteDeclaration(Geometry& g);
    IFXResultCode WriteResolutionMap(Geometry& g);
    IFXResultCode WriteNeighbourUpdates(Geometry& g);
    IFXResultCode WriteGeometryBlock(Geometry& g, uint32_t block, bool* last);
    IFXResultCode WriteStep(Geometry& g, IFXBitStream* s);
    IFXResultCode WriteMeshChange(Geometry& g, IFXBitStream* s, uint32_t mesh);
    IFXResultCode ReadStyles(W3dStyleList* styles);
    template <class Settings, bool kStyles>
    IFXResultCode WriteChainBlock(uint32_t index, uint32_t type);

    bool m_done = true;
    bool m_encoded = false;
    IFXPtr<IFXModelDataSource> m_source;
    IFXPtr<IFXDataBlockQueue> m_queue;
    CIFXStringBuffer m_name;
    uint32_t m_quality = 100;
    uint32_t m_meshCount = 0;
};

class CIFXWriterModel final : public CIFXComponentImpl<IFXWriter, IFXQualitySetting> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
    IFXResultCode GetNextBlock(IFXDataBlock** block) override;
    // Handed to every encoder made afterwards (which keep at most 1000).
    IFXResultCode SetQuality(uint32_t quality) override;
    IFXResultCode GetQuality(uint32_t* quality) override;

private:
    IFXPtr<IFXCoreServices> m_coreServices;
    std::vector<IFXPtr<IFXModifierEncoder>> m_encoders;
    size_t m_next = 0;
    uint32_t m_quality = 0;
    bool m_qualitySet = false;
};
