// A motion resource: key-framed animation with a name of its own. The export writes none; the
// scene graph's default motion entry is one.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXMotionResource.h"

class CIFXMotionResource final : public CIFXMarkableImpl<IFXMotionResource> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetName(const CIFXStringBuffer* name) override;
    IFXResultCode GetName(CIFXStringBuffer* name) override;

private:
    CIFXStringBuffer m_name;
};
