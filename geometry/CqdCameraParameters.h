// The camera record of a shot frame: focal length, one radial distortion coefficient,
// pixel aspect, world-to-camera rotation, centre, principal point and the "cf" flag the
// project file carries. A plain value copied whole; it turns into the evaluated camera
// with ToDisto1Camera and has a fixed 137-byte little-endian binary form.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

class CqdCameraParameters {
public:
    static constexpr int kBinarySize = 137;

    virtual ~CqdCameraParameters() = default;

    // Every field exactly equal.
    bool operator==(const CqdCameraParameters& other) const;
    bool operator!=(const CqdCameraParameters& other) const { return !(*this == other); }

    // Pose [rotation | −rotation·centre], intrinsics (focal, 0, ppx / 0, focal·aspect, ppy)
    // and the distortion; the cf flag has no place in the camera model.
    CqdDisto1Camera ToDisto1Camera() const;

    // False at the first incomplete write.
    bool Write(FILE* file) const;
    // False when the stream holds fewer than 137 bytes; the record is then unchanged.
    bool Read(FILE* file);
    // The binary form in a buffer of kBinarySize bytes, and back.
    void Encode(unsigned char* out) const;
    void Decode(const unsigned char* in);

    // 622.222 exactly, not 622.2222…: stored projects compare against this value.
    double focal = 622.222;
    double distortion = 0.0;
    double aspect = 1.0;
    CqdMatrix33 rotation;
    CqdVect3<double> centre;
    double principalPointX = 0.0;
    double principalPointY = 0.0;
    uint8_t cfFlag = 0;
};
