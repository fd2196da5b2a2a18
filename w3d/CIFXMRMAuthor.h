// The progressive-mesh author component (see IFXMRMAuthor.h). Each Build runs one generator that
// lives only for that call, so nothing of one build reaches the next.
#pragma once

#include <memory>
#include <vector>

#include "w3d/IFXMRMAuthor.h"

class CIFXMRMAuthor final : public CIFXComponentImpl<IFXMRMAuthor> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Abort() override;
    IFXResultCode Build(const W3dInterchangeMesh* mesh, const W3dMRMParams* params, W3dMRMResult** result) override;
    IFXResultCode ReleaseResult(W3dMRMResult* result) override;

    // The result slots: everything a result points at.
    struct Slot {
        std::unique_ptr<W3dInterchangeMesh> mesh;
        W3dMRMUpdateSet updateSet;
        std::vector<int32_t> positionMap, faceMap;
        std::unique_ptr<W3dMRMResult> result;
    };

private:
    std::vector<std::unique_ptr<Slot>> m_slots;  // never reused; null once released
    bool m_abort = false;
};
