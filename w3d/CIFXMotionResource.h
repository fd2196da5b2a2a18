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
    uint32_t GetTrackCount() override { return static_cast<uint32_t>(m_tracks.size()); }
    IFXResultCode AddTrack(const W3dMotionTrack& track, uint32_t* index) override;
    IFXResultCode GetTrack(uint32_t index, W3dMotionTrack* out) override;
    IFXResultCode SetTrackKeys(uint32_t index, const std::vector<W3dKeyFrame>& keys) override;

private:
    CIFXStringBuffer m_name;
    std::vector<W3dMotionTrack> m_tracks;
};
