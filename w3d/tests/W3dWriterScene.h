// Scenes for the file writer's tests: a write buffer in memory, a lit-texture shader that stores
// what it is given, progressive meshes grown at random with their update set, and a builder of the
// scenes the export writes (lights, materials, shaders, textures, a model and its resource) that
// writes them through the write manager and reads the file back with the checker.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXCoreServices.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXModelRecords.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXShader.h"
#include "w3d/IFXWriter.h"
#include "w3d/W3dImageDescriptor.h"
#include "w3d/W3dModifierRecords.h"
#include "w3d/W3dNeighbourResolutionController.h"
#include "w3d/tools/W3dFileReader.h"

class MemoryWriteBuffer final : public CIFXComponentImpl<IFXWriteBuffer> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Write(const uint8_t* data, uint32_t position, uint32_t size) override;

    std::vector<uint8_t> bytes;
    int writesBeforeFailure = -1;  // a Write fails with IFX_E_WRITE_FAILED once this reaches 0
};

// A modifier (of a model node, or behind a model resource) that hands the writers the record its
// kind reads; one with a skeleton's settings also gives every vertex two bone weights.
template <class Settings>
class TestModifier final : public CIFXMarkableImpl<IFXModifier, IFXRecordSource<Settings>> {
public:
    explicit TestModifier(Settings settings = {}) : m_settings(std::move(settings)) {}
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (iid == IFXComponent::kIID || iid == IFXMarkable::kIID) return IFXGrant<IFXModifier>(this, out);
        if (iid == Settings::kIID) return IFXGrant<IFXRecordSource<Settings>>(this, out);
        if constexpr (std::is_same_v<Settings, W3dSkeletonSettings>)
            if (iid == IFXBoneWeights::kIID) return IFXGrant<IFXBoneWeights>(&m_weights, out);
        return IFXRefuse(out);
    }
    IFXResultCode AppendModifier(IFXModifier* modifier) override {
        if (m_next) return m_next->AppendModifier(modifier);
        m_next.Reset(modifier);
        return IFX_OK;
    }
    IFXResultCode GetNextModifier(IFXModifier** out) override {
        *out = m_next.Get();
        if (*out) (*out)->AddRef();
        return IFX_OK;
    }
    IFXResultCode GetRecord(Settings* out) override {
        *out = m_settings;
        return IFX_OK;
    }

private:
    // Two bones for every vertex: bone v % 5 and bone 7 with a weight that grows with the vertex.
    class Weights final : public IFXBoneWeights {
    public:
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        IFXResultCode QueryInterface(const IFXGUID&, void** out) override { return IFXRefuse(out); }
        IFXResultCode GetVertexWeights(uint32_t, uint32_t vertex, std::vector<W3dBoneWeight>* out) override {
            *out = {{vertex % 5, 1.0f}, {7, 0.001f * static_cast<float>(vertex % 97)}};
            return IFX_OK;
        }
    };
    Settings m_settings;
    Weights m_weights;
    IFXPtr<IFXModifier> m_next;
};

// A progressive model grown at random: every step adds a vertex to one mesh by splitting a face
// corner (or starts a mesh's first triangle), so the update set exercises new vertices, face
// updates and new faces. The meshes come at full resolution.
struct GrownModel {
    std::unique_ptr<IFXMeshList> meshes;
    std::unique_ptr<W3dMeshUpdateSet> updateSet;
};
GrownModel GrowModel(uint32_t seed, uint32_t meshCount, uint32_t steps, uint32_t textureLayers = 1);

// A model's neighbour resolution controller, with the resolutions the writer asks of it kept, and
// updates to hand out besides the controller's own (to damage a file).
class TestUpdateRecord final : public IFXUpdateRecord {
public:
    explicit TestUpdateRecord(std::unique_ptr<W3dNeighbourResolutionController> controller)
        : controller(std::move(controller)) {}
    IFXResultCode GetNeighbourUpdates(uint32_t step, std::vector<W3dNeighbourUpdate>* out) const override;
    void SetResolution(uint32_t resolution) override {
        resolutions.push_back(resolution);
        controller->SetResolution(resolution);
    }
    std::unique_ptr<W3dNeighbourResolutionController> controller;
    std::vector<uint32_t> resolutions;
    std::map<uint32_t, W3dNeighbourUpdate> extra;  // by step
};

// The descriptor of a picture of width x height pixels of format bytes.
W3dImageDescriptor W3dDescribeImage(const char* name, uint32_t width, uint32_t height, uint8_t format,
                                    uint8_t quality = 90);

// A scene as the export builds it, made through the components' own interfaces.
class W3dTestScene {
public:
    W3dTestScene();

    IFXSceneGraph* SceneGraph() const { return m_sceneGraph.Get(); }
    // Names a resource made elsewhere in one of the scene graph's palettes.
    uint32_t AddResource(uint32_t palette, const char* name, IFXComponent* resource) {
        return Add(palette, name, resource);
    }
    IFXCoreServices* CoreServices() const { return m_services.Get(); }

    uint32_t AddLightResource(const char* name);
    uint32_t AddLightNode(const char* name, uint32_t resource);
    uint32_t AddMaterial(const char* name);
    uint32_t AddTexture(const char* name, uint32_t width, uint32_t height, uint8_t format,
                        const std::vector<uint8_t>& pixels, uint8_t quality = 90);
    uint32_t AddShader(const char* name, uint32_t material, uint32_t texture);
    // A model resource over the meshes (its compiler's default style "default" uses shader 0). With
    // adjacency, the meshes get their neighbour mesh (positions welded) and the resource its
    // neighbour resolution controller, handed back through `neighbours`; a face adjacency the meshes
    // bring along is kept without a controller.
    IFXModelResource* AddModelResource(const char* name, GrownModel model, bool adjacency = false,
                                       TestUpdateRecord** neighbours = nullptr);
    // A model node under "World" drawing the resource with a style of the node's name whose
    // meshes use the given shaders.
    uint32_t AddModelNode(const char* name, uint32_t resource, const std::vector<uint32_t>& shaders);

    // Marks everything (unless told not to) and writes the file; the result of the write
    // manager's Write.
    IFXResultCode Write(std::vector<uint8_t>* file, uint32_t flags = IFX_WRITE_EVERYTHING, uint32_t quality = 1000,
                        bool markAll = true);
    // Writes and reads the file back, failing the test when either fails.
    W3dFile WriteAndRead(uint32_t flags = IFX_WRITE_EVERYTHING, uint32_t quality = 1000);

private:
    uint32_t Add(uint32_t palette, const char* name, IFXComponent* resource);

    IFXPtr<IFXCoreServices> m_services;
    IFXPtr<IFXSceneGraph> m_sceneGraph;
    std::vector<IFXPtr<IFXComponent>> m_held;
};

// Face records as the file checker gives a face adjacency.
std::vector<W3dDecodedLinks> W3dLinksOf(const std::vector<IFXFaceRecord>& records);

// The payload of every block of a file of the given type, in file order.
std::vector<std::vector<uint8_t>> W3dPayloads(const std::vector<uint8_t>& file, uint32_t type);
// The types of a file's blocks in order.
std::vector<uint32_t> W3dBlockTypes(const std::vector<uint8_t>& file);

// Bytes as a block's fields are laid out, for golden payloads built by hand.
class W3dBytes {
public:
    W3dBytes& U8(uint8_t v);
    W3dBytes& U16(uint16_t v);
    W3dBytes& U32(uint32_t v);
    W3dBytes& F32(float v);
    W3dBytes& Text(const std::string& text);
    W3dBytes& Identity();
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
