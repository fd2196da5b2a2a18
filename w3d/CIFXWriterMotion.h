// The motion writer: one block per marked motion, its tracks' key frames quantised against the
// previous key as a reader decodes it. The quantised keys are stored back into the motion, so the
// scene afterwards holds what the file holds.
#pragma once

#include "w3d/CIFXWriterBase.h"
#include "w3d/IFXMotionResource.h"

// The steps of one track as the block carries them (the time and rotation steps are the motion's).
struct W3dMotionSteps {
    static constexpr float kTime = 0.0030003001f;  // 1 / 333.3
    float rotation = 0;
    float displacement = 0;
    float scale = 0;
};

class CIFXWriterMotion final : public CIFXWriterBase<IFXQualitySetting> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
    // Values above 1000 count as 1000.
    IFXResultCode SetQuality(uint32_t quality) override;
    IFXResultCode GetQuality(uint32_t* quality) override;

    // The steps of a track of the given keys at a quality.
    static W3dMotionSteps StepsFor(uint32_t quality, const std::vector<W3dKeyFrame>& keys);

private:
    uint32_t m_quality = 100;
};
