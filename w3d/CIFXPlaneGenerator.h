// The plane generator, the model resource of the scene graph's default model entry. It is never
// written; it only has to accept the scene graph and hold a model data whose style palette takes
// the default style.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"

// Through this interface (laid out as IFXMarkable) the generator receives the scene graph.
inline constexpr IFXGUID IID_IFXPlaneGenerator = IFXMakeGUID("DDBBB50A-4420-4D0F-9EAF-D5A58C859E97");

// The generator's options word.
struct IFXGeneratorOptions : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("0B80FB31-7491-11D4-A14C-00A0C9A0F93B");
    virtual IFXResultCode SetOptions(uint32_t options) = 0;
};

class CIFXPlaneGenerator final : public CIFXMarkableImpl<IFXModelDataSource, IFXGeneratorOptions> {
public:
    CIFXPlaneGenerator();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode GetModelData(IFXModelData** out) override;
    IFXResultCode SetOptions(uint32_t options) override;

private:
    IFXPtr<IFXModelData> m_modelData;
    uint32_t m_options = 0;
};
