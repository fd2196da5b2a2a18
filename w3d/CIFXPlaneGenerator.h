// The plane generator, the model resource of the scene graph's default model entry. It is never
// written; it only has to accept the scene graph and hold a model data whose style palette takes
// the default style.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXNode.h"
#include "w3d/W3dModifierRecords.h"

// Through its own interface (laid out as IFXMarkable) the generator receives the scene graph.
inline constexpr IFXGUID IID_IFXPlaneGenerator = IFXPlaneGenerator::kIID;

// The generator's options word.
struct IFXGeneratorOptions : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("0B80FB31-7491-11D4-A14C-00A0C9A0F93B");
    virtual IFXResultCode SetOptions(uint32_t options) = 0;
};

class CIFXPlaneGenerator final : public CIFXMarkableImpl<IFXModelDataSource, IFXPlaneGenerator, IFXGeneratorOptions> {
public:
    CIFXPlaneGenerator();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode GetModelData(IFXModelData** out) override;
    IFXResultCode SetOptions(uint32_t options) override;
    IFXResultCode GetRecord(W3dPlaneGeneratorSettings* out) override;
    IFXResultCode GetModifierChain(IFXModifier** out) override;
    IFXResultCode SetModifierChain(IFXModifier* modifier) override;

private:
    IFXPtr<IFXModelData> m_modelData;
    uint32_t m_options = 0;
    W3dPlaneGeneratorSettings m_settings;
    IFXPtr<IFXModifier> m_modifiers;
};
