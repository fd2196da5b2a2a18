// The scene graph component (see IFXSceneGraph.h).
#pragma once

#include <memory>
#include <vector>

#include "w3d/IFXCoreServices.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXShader.h"
#include "w3d/IFXTexture.h"
#include "w3d/IFXVertexMesh.h"

// The shader interface, one of those the built-in shader may be asked for.
inline constexpr IFXGUID IID_IFXRenderShader = IFXShader::kIID;

// Holds the palettes, the built-in shader, the core services and the factories of a scene,
// together with the counters used for marking. The object is built empty-handed and m_initialized
// starts false; Initialize is the call that receives the core services.
class CIFXSceneGraph final : public CIFXComponentImpl<IFXSceneGraph> {
public:
    CIFXSceneGraph();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    // The argument is ignored and success returned, so a caller can make the same call here as on
    // components that do keep a graph.
    IFXResultCode SetSceneGraph(IFXSceneGraph*) override { return IFX_OK; }
    IFXResultCode Mark() override;
    IFXResultCode IsMarked(uint32_t* marked) override;
    uint32_t GetPriority() override { return m_priority; }
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;
    uint32_t GetSpareValue() override { return m_spare; }
    void SetSpareValue(uint32_t value) override { m_spare = value; }

    IFXResultCode GetPalette(uint32_t number, IFXPalette** out) override;
    uint32_t GetSecondSpareValue() override { return m_secondSpare; }
    void SetSecondSpareValue(uint32_t value) override { m_secondSpare = value; }
    uint32_t GetMarkValue() override { return m_markValue; }
    IFXResultCode AdvanceMarkValue() override;
    IFXResultCode GetAuxiliary(IFXSceneAuxiliary** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode GetBuiltInShader(const IFXGUID& iid, void** out) override;
    IFXResultCode GetCoreServices(IFXCoreServices** out) override;
    IFXResultCode GetTextureManager(IFXTextureManager** out) override;
    IFXResultCode GetFlag(uint32_t* flag) override;
    IFXResultCode SetFlag(uint32_t flag) override;
    IFXResultCode GetMeshFactory(IFXMeshFactory** out) override;
    void RegisterNode(IFXNode* node) override;
    void UnregisterNode(IFXNode* node) override;

    // Sets the mark value, so that the wrap of the counter can be reached.
    void SetMarkValue(uint32_t value) { m_markValue = value; }

private:
    // Private, so that code outside the class can neither delete the object nor place one on the
    // stack.
    ~CIFXSceneGraph() override;
    IFXResultCode StoreDefault(uint32_t palette, const IFXGUID& classId, IFXPtr<IFXComponent>* made = nullptr);
    IFXResultCode MakeDefaultModel();
    void MakeDefaultTexture();

    // Starts one above m_markAllValue, so the two differ in a new graph.
    uint32_t m_markValue = 1;
    uint32_t m_markAllValue = 0;
    uint32_t m_priority = 256;
    uint32_t m_spare = 0;
    bool m_initialized = false;
    // Indexed by palette number, which must be below IFX_PALETTE_COUNT. Members are destroyed in
    // reverse order, so palettes still held after the destructor body outlive the other owning
    // members.
    IFXPtr<IFXPalette> m_palettes[IFX_PALETTE_COUNT];
    uint32_t m_secondSpare = 0;
    std::unique_ptr<IFXSceneAuxiliary> m_auxiliary;
    IFXPtr<IFXTextureManager> m_textureManager;
    IFXPtr<IFXMarkable> m_builtInShader;
    IFXPtr<IFXCoreServices> m_coreServices;
    uint32_t m_flag = 1;
    // A node must be unregistered before it is destroyed, or a dangling pointer stays here.
    std::vector<IFXNode*> m_nodes;  // not counted
    std::unique_ptr<IFXMeshFactory> m_meshFactory;
};
