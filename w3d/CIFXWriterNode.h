// The node writer turns each marked node into one block (priority 0): a group, light, model or
// view node. A model node's block is followed by one parameter block for each modifier of its
// chain, which the modifier-parameter writer makes.
#pragma once

#include "w3d/CIFXWriterBase.h"

struct IFXNode;

class CIFXWriterNode final : public CIFXWriterBase<> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // IFX_E_UNSUPPORTED for a node of no known kind, a null argument or before Initialize.
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;

private:
    IFXResultCode WriteModifierParameters(IFXNode* node, const CIFXStringBuffer* name);
};

// Writes one parameter block for a modifier of a model node's chain, under the model's name.
class CIFXWriterModifierParam final : public CIFXWriterBase<> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // IFX_E_UNSUPPORTED when no block is written: a modifier of no known kind, a null argument or
    // before Initialize.
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
};
