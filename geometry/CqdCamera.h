// The camera of a shot: a named project element that is itself the map from frame
// number to camera record, so that a shot made of an image sequence carries one record
// per frame. Frame -1 stands for the first frame (the smallest number), which is what
// stitching, warping and rendering read; the map remembers the frame found last, so the
// usual repeated lookups of one frame cost a single comparison.
//
// Getters and setters take the frame last, return false and change nothing when the
// frame does not exist; frames are added through the map's Set and by Read.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/CqdElement.h"
#include "geometry/CqdCameraParameters.h"
#include "core/CqdCachedMap.h"

class CqdCamera : public CqdElementNamed, public CqdCachedMap<CqdCameraParameters> {
public:
    CqdCamera() = default;
    ~CqdCamera() override = default;

    int32_t GetDeviceId() const { return m_deviceId; }
    void SetDeviceId(int32_t id) { m_deviceId = id; }

    bool SeekFrame(int32_t frame);

    bool GetParameters(CqdCameraParameters& out, int32_t frame);
    bool GetDisto1Camera(CqdDisto1Camera& out, int32_t frame);
    bool GetFocal(double& out, int32_t frame);
    bool GetDistortion(double& out, int32_t frame);
    bool GetAspect(double& out, int32_t frame);
    bool GetCfFlag(uint8_t& out, int32_t frame);
    bool GetPrincipalPoint(double& x, double& y, int32_t frame);
    bool GetPosition(CqdVect3<double>& out, int32_t frame);
    bool GetRotation(CqdMatrix33& out, int32_t frame);

    bool SetParameters(const CqdCameraParameters& record, int32_t frame);
    bool SetFocal(double value, int32_t frame);
    bool SetDistortion(double value, int32_t frame);
    bool SetAspect(double value, int32_t frame);
    bool SetCfFlag(uint8_t value, int32_t frame);
    bool SetPrincipalPoint(double x, double y, int32_t frame);
    bool SetPosition(const CqdVect3<double>& value, int32_t frame);
    bool SetRotation(const CqdMatrix33& value, int32_t frame);

    // The first frame's values, or fixed defaults for a camera without frames: 0, (0, 0),
    // (0, 0, 0) and the identity.
    double GetFirstFocal();
    double GetFirstDistortion();
    double GetFirstAspect();
    uint8_t GetFirstCfFlag();
    CqdVect2<double> GetFirstPrincipalPoint();
    CqdVect3<double> GetFirstPosition();
    CqdMatrix33 GetFirstRotation();

    // Frame count, (frame number, record) per frame in ascending order, device id; the
    // name is not part of it. False at the first incomplete write.
    bool Write(FILE* file) const;
    // Merges the frames of the stream into the camera (a frame of the same number is
    // overwritten, others are kept) and reads the device id. A truncated or inconsistent
    // stream gives false and leaves the camera as it was.
    bool Read(FILE* file);

private:
    // The record of a frame through the cached lookup, or null.
    CqdCameraParameters* Frame(int32_t frame);
    template <typename F>
    bool WithFrame(int32_t frame, F&& f) {
        CqdCameraParameters* record = Frame(frame);
        if (record == nullptr) return false;
        f(*record);
        return true;
    }

    int32_t m_deviceId = 0;
};
