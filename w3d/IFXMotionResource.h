// A motion resource (motion palette): named tracks of key frames, and a name of its own. The
// export writes none; the scene graph's default entry is one named "DefaultMotion".
#pragma once

#include <string>
#include <vector>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXMarkable.h"

// One key of a track: its time, displacement, rotation (a unit quaternion, scalar first) and scale.
struct W3dKeyFrame {
    float time = 0;
    float displacement[3] = {};
    float rotation[4] = {1, 0, 0, 0};
    float scale[3] = {1, 1, 1};
};

struct W3dMotionTrack {
    std::string name;
    std::vector<W3dKeyFrame> keys;
};

struct IFXMotionResource : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("5CC4FF83-1794-11D4-8ED6-009027A6D7B4");

    virtual IFXResultCode SetName(const CIFXStringBuffer* name) = 0;
    virtual IFXResultCode GetName(CIFXStringBuffer* name) = 0;
    virtual uint32_t GetTrackCount() = 0;
    // Appends a track; its index is handed back.
    virtual IFXResultCode AddTrack(const W3dMotionTrack& track, uint32_t* index) = 0;
    virtual IFXResultCode GetTrack(uint32_t index, W3dMotionTrack* out) = 0;
    // Replaces the keys of a track (the writer stores the values the file carries).
    virtual IFXResultCode SetTrackKeys(uint32_t index, const std::vector<W3dKeyFrame>& keys) = 0;
};
