// The model node (see IFXModel.h). Marking it also marks its model resource; a recursive priority
// lowers the resource's too.
#pragma once

#include "w3d/CIFXNode.h"
#include "w3d/IFXModel.h"

extern template class CIFXNodeImpl<IFXModel>;

class CIFXModel final : public CIFXNodeImpl<IFXModel> {
public:
    IFXResultCode Mark() override;
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;

    IFXResultCode GetShaderId(uint32_t* id) override;
    IFXResultCode SetShaderId(uint32_t id) override;
    IFXResultCode GetResourceId(uint32_t* id) override;
    IFXResultCode SetResourceId(uint32_t id) override;
    IFXResultCode GetStyleId(uint32_t* id) override;
    IFXResultCode SetStyleId(uint32_t id) override;
    IFXResultCode GetStyleName(CIFXStringBuffer* name) override;
    IFXResultCode SetStyleName(const CIFXStringBuffer* name) override;
    IFXResultCode GetVisibility(uint32_t* visibility) override;
    IFXResultCode SetVisibility(uint32_t visibility) override;
    IFXResultCode GetBoundingSphere(IFXSphere* sphere) override;

private:
    // Finds the style of the model's style name in the new resource, or makes it there from the
    // old resource's style. Never fails: an unresolved style stays kNone and is tried again later.
    IFXResultCode ResolveStyle(uint32_t oldResource, uint32_t newResource);

    uint32_t m_shaderId = 0;
    uint32_t m_resourceId = kNone;
    uint32_t m_styleId = kNone;
    CIFXStringBuffer m_styleName{static_cast<const char*>(nullptr)};
    uint32_t m_visibility = 1;
    IFXSphere m_bounds{0, 0, 0, 1.0f};
};
