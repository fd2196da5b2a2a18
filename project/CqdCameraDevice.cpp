/*
 * Keeps a camera's settings, derives the focal length in pixels from two of them, and saves some
 * of them as a fixed 48-byte record. The setters store what they are given without checking
 * ranges. Write and Read must go through the fields in the same order. Principal point and sensor
 * size are not in the record, so Read leaves them as they were.
 */
#include "project/CqdCameraDevice.h"

#include <cmath>

#include "geometry/CqdBinaryIO.h"

namespace {
// Read refuses any other number, so a change to the record's layout needs a new one here.
constexpr int32_t kVersion = 1;
// Version, three states and four doubles.
constexpr int kRecordSize = 4 + 3 * 4 + 4 * 8;
}  // namespace

// The field of view spans the sensor's width: at 1920 pixels and 90 degrees the half angle is 45
// degrees, its tangent 1, and the result 960.
double CqdCameraDevice::GetFocalInPixels() const {
    // π / 360 turns the full angle in degrees into the half angle in radians.
    return m_sensorWidth * 0.5 / std::tan(m_fieldOfView * 0.008726646259971648);
}

void CqdCameraDevice::SetFilmBack(int32_t state, double width, double height) {
    m_filmBackState = state;
    m_filmBackWidth = width;
    m_filmBackHeight = height;
}

void CqdCameraDevice::SetFieldOfView(int32_t state, double degrees) {
    m_fieldOfViewState = state;
    m_fieldOfView = degrees;
}

void CqdCameraDevice::SetDistortion(int32_t state, double value) {
    m_distortionState = state;
    m_distortion = value;
}

void CqdCameraDevice::SetPrincipalPoint(int32_t state, double x, double y) {
    m_principalPointState = state;
    m_principalPointX = x;
    m_principalPointY = y;
}

void CqdCameraDevice::SetSensorSize(int32_t width, int32_t height) {
    m_sensorWidth = width;
    m_sensorHeight = height;
}

bool CqdCameraDevice::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    unsigned char b[kRecordSize];
    unsigned char* p = b;
    PutInt32(p, kVersion), p += 4;
    PutInt32(p, m_filmBackState), p += 4;
    PutDouble(p, m_filmBackWidth), p += 8;
    PutDouble(p, m_filmBackHeight), p += 8;
    PutInt32(p, m_fieldOfViewState), p += 4;
    PutDouble(p, m_fieldOfView), p += 8;
    PutInt32(p, m_distortionState), p += 4;
    PutDouble(p, m_distortion);
    return WriteBytes(file, b, sizeof b);
}

bool CqdCameraDevice::Read(std::FILE* file) {
    using namespace CqdBinaryIO;
    unsigned char b[kRecordSize];
    // The version word alone first: a record of another version may have another length.
    if (!ReadBytes(file, b, 4) || GetInt32(b) != kVersion) return false;
    // Members are assigned after both reads have succeeded, so a short or foreign record leaves
    // the object unchanged, though the file position has moved.
    if (!ReadBytes(file, b + 4, sizeof b - 4)) return false;
    const unsigned char* p = b + 4;
    m_filmBackState = GetInt32(p), p += 4;
    m_filmBackWidth = GetDouble(p), p += 8;
    m_filmBackHeight = GetDouble(p), p += 8;
    m_fieldOfViewState = GetInt32(p), p += 4;
    m_fieldOfView = GetDouble(p), p += 8;
    m_distortionState = GetInt32(p), p += 4;
    m_distortion = GetDouble(p);
    return true;
}
