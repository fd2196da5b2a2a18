// The light node (see IFXLight.h). Marking it also marks its light resource; a recursive priority
// reaches the resource too.
#pragma once

#include "w3d/CIFXNode.h"
#include "w3d/IFXLight.h"

extern template class CIFXNodeImpl<IFXLight>;

class CIFXLight final : public CIFXNodeImpl<IFXLight> {
public:
    IFXResultCode Mark() override;
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;
    IFXResultCode GetLightResource(IFXLightResource** out) override;
    IFXResultCode GetLightResourceId(uint32_t* id) override;
    IFXResultCode SetLightResourceId(uint32_t id) override;

private:
    uint32_t m_resourceId = 0;
};
