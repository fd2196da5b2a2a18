/*
 * Compares camera records, turns them into evaluated cameras and moves them to and from a fixed
 * byte layout. Write and Read only handle the whole block of bytes; Encode and Decode own the
 * offsets, so a changed field has to be changed in both and in kBinarySize.
 */
#include "geometry/CqdCameraParameters.h"

#include "geometry/CqdBinaryIO.h"

using namespace CqdBinaryIO;

// Exact comparison without tolerance: a NaN in a compared field makes a record differ from itself,
// while 0.0 and -0.0 count as equal although their bytes differ.
bool CqdCameraParameters::operator==(const CqdCameraParameters& o) const {
    if (focal != o.focal || distortion != o.distortion || cfFlag != o.cfFlag || aspect != o.aspect) return false;
    if (centre.x != o.centre.x || centre.y != o.centre.y || centre.z != o.centre.z) return false;
    if (principalPointX != o.principalPointX || principalPointY != o.principalPointY) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (rotation(i, j) != o.rotation(i, j)) return false;
    return true;
}

CqdDisto1Camera CqdCameraParameters::ToDisto1Camera() const {
    CqdDisto1Camera camera;
    camera.SetParameters(centre, rotation, focal, aspect, CqdVect2<double>(principalPointX, principalPointY),
                         distortion);
    return camera;
}

void CqdCameraParameters::Encode(unsigned char* out) const {
    PutDouble(out + 0, focal);
    PutDouble(out + 8, distortion);
    PutDouble(out + 16, aspect);
    // Row by row from byte 24: i = 5 is rotation(1, 2) at 24 + 40 = 64, and i = 8 ends at byte 95,
    // just before the centre.
    for (int i = 0; i < 9; ++i) PutDouble(out + 24 + 8 * i, rotation(i / 3, i % 3));
    PutDouble(out + 96, centre.x);
    PutDouble(out + 104, centre.y);
    PutDouble(out + 112, centre.z);
    PutDouble(out + 120, principalPointX);
    PutDouble(out + 128, principalPointY);
    out[136] = cfFlag;
}

void CqdCameraParameters::Decode(const unsigned char* in) {
    focal = GetDouble(in + 0);
    distortion = GetDouble(in + 8);
    aspect = GetDouble(in + 16);
    for (int i = 0; i < 9; ++i) rotation(i / 3, i % 3) = GetDouble(in + 24 + 8 * i);
    centre = {GetDouble(in + 96), GetDouble(in + 104), GetDouble(in + 112)};
    principalPointX = GetDouble(in + 120);
    principalPointY = GetDouble(in + 128);
    cfFlag = in[136];
}

bool CqdCameraParameters::Write(FILE* file) const {
    unsigned char bytes[kBinarySize];
    Encode(bytes);
    return WriteBytes(file, bytes, kBinarySize);
}

bool CqdCameraParameters::Read(FILE* file) {
    unsigned char bytes[kBinarySize];
    // Decoding waits for the complete block, so a short read cannot leave a half-filled record.
    if (!ReadBytes(file, bytes, kBinarySize)) return false;
    Decode(bytes);
    return true;
}
