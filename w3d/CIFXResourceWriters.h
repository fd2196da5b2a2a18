// The writers of light resources, materials and shaders, and the miscellaneous writer, which
// writes nothing. Each turns one palette entry into its blocks (priority 0) in its own queue.
#pragma once

#include "w3d/CIFXWriterBase.h"
#include "w3d/IFXShader.h"

class CIFXWriterLight final : public CIFXWriterBase<> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // Type, flags, colour, attenuation, spot angle and a reserved 0.0.
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
};

class CIFXWriterMaterial final : public CIFXWriterBase<> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // The attribute word, then the values of the attributes it holds.
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
};

// One block for every shader of the chain an entry heads, all under the entry's name.
class CIFXWriterShader final : public CIFXWriterBase<> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;

private:
    IFXResultCode WriteOne(IFXSceneGraph* sceneGraph, IFXShader* shader, const std::string& name, uint32_t index);
    IFXResultCode WriteLitTexture(IFXSceneGraph* sceneGraph, IFXShaderLitTexture* shader, const std::string& name);
};

class CIFXWriterMisc final : public CIFXComponentImpl<IFXWriter> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode Write(IFXComponent*, const CIFXStringBuffer*) override { return IFX_OK; }
    IFXResultCode GetNextBlock(IFXDataBlock** block) override;

private:
    IFXPtr<IFXCoreServices> m_coreServices;
};
