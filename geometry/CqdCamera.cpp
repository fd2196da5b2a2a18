/*
 * Gives access to the camera records kept per frame and moves them to and from a binary stream.
 * Getters and setters go through WithFrame, which looks the record up with Frame and runs a small
 * lambda on it, so a missing frame is handled in one place. The GetFirst functions ask for frame
 * -1 and fall back to fixed values. Write and Read share one layout and must be changed together.
 */
#include "geometry/CqdCamera.h"

#include <utility>
#include <vector>

#include "geometry/CqdBinaryIO.h"

using namespace CqdBinaryIO;

namespace {

// One entry is a four-byte frame number followed by the encoded record. The type is long long so
// that multiplying by a 32-bit count in Read cannot overflow.
constexpr long long kEntrySize = 4 + CqdCameraParameters::kBinarySize;

}  // namespace

// Find leaves the entry it found as the cached one, so GetCached is valid only after it succeeds.
// The pointer leads to the record inside the map, which is how setters change it in place.
CqdCameraParameters* CqdCamera::Frame(int32_t frame) { return Find(frame) ? &GetCached()->second : nullptr; }

bool CqdCamera::SeekFrame(int32_t frame) { return Find(frame); }

bool CqdCamera::GetParameters(CqdCameraParameters& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r; });
}
// The model is built from the record at each call, so later setter calls do not reach a model
// already handed out.
bool CqdCamera::GetDisto1Camera(CqdDisto1Camera& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.ToDisto1Camera(); });
}
bool CqdCamera::GetFocal(double& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.focal; });
}
bool CqdCamera::GetDistortion(double& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.distortion; });
}
bool CqdCamera::GetAspect(double& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.aspect; });
}
bool CqdCamera::GetCfFlag(uint8_t& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.cfFlag; });
}
bool CqdCamera::GetPrincipalPoint(double& x, double& y, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) {
        x = r.principalPointX;
        y = r.principalPointY;
    });
}
bool CqdCamera::GetPosition(CqdVect3<double>& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.centre; });
}
bool CqdCamera::GetRotation(CqdMatrix33& out, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { out = r.rotation; });
}

bool CqdCamera::SetParameters(const CqdCameraParameters& value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r = value; });
}
bool CqdCamera::SetFocal(double value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.focal = value; });
}
bool CqdCamera::SetDistortion(double value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.distortion = value; });
}
bool CqdCamera::SetAspect(double value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.aspect = value; });
}
bool CqdCamera::SetCfFlag(uint8_t value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.cfFlag = value; });
}
bool CqdCamera::SetPrincipalPoint(double x, double y, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) {
        r.principalPointX = x;
        r.principalPointY = y;
    });
}
bool CqdCamera::SetPosition(const CqdVect3<double>& value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.centre = value; });
}
bool CqdCamera::SetRotation(const CqdMatrix33& value, int32_t frame) {
    return WithFrame(frame, [&](CqdCameraParameters& r) { r.rotation = value; });
}

// A result of 0 can also mean that there are no frames; GetFocal tells the two apart by its return
// value.
double CqdCamera::GetFirstFocal() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->focal : 0.0;
}
double CqdCamera::GetFirstDistortion() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->distortion : 0.0;
}
double CqdCamera::GetFirstAspect() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->aspect : 0.0;
}
uint8_t CqdCamera::GetFirstCfFlag() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->cfFlag : 0;
}
CqdVect2<double> CqdCamera::GetFirstPrincipalPoint() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? CqdVect2<double>(r->principalPointX, r->principalPointY) : CqdVect2<double>();
}
CqdVect3<double> CqdCamera::GetFirstPosition() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->centre : CqdVect3<double>();
}
CqdMatrix33 CqdCamera::GetFirstRotation() {
    const CqdCameraParameters* r = Frame(-1);
    return r ? r->rotation : CqdMatrix33();
}

// A failure part way leaves the bytes already written in the stream.
bool CqdCamera::Write(FILE* file) const {
    if (!WriteInt32(file, static_cast<int32_t>(GetCount()))) return false;
    for (const auto& [frame, record] : *this)
        if (!WriteInt32(file, frame) || !record.Write(file)) return false;
    return WriteInt32(file, m_deviceId);
}

bool CqdCamera::Read(FILE* file) {
    int32_t count = 0;
    if (!ReadInt32(file, count)) return false;
    // A count that the rest of a seekable stream cannot hold is refused before reading.
    const long long remaining = RemainingBytes(file);
    // The extra 4 is the device id after the entries: a count of 3 needs 3 * kEntrySize + 4 bytes,
    // and exactly that many is enough.
    if (count > 0 && remaining >= 0 && remaining < count * kEntrySize + 4) return false;

    // Entries are collected here first, so a short read returns before the map is touched. Nothing
    // is reserved from count, since a pipe gives no size to check it against.
    std::vector<std::pair<int32_t, CqdCameraParameters>> frames;
    for (int32_t i = 0; i < count; ++i) {
        unsigned char entry[kEntrySize];
        if (!ReadBytes(file, entry, sizeof entry)) return false;
        CqdCameraParameters record;
        record.Decode(entry + 4);
        frames.emplace_back(GetInt32(entry), record);
    }
    int32_t deviceId = 0;
    // This is the last read that can fail; the camera changes only after it.
    if (!ReadInt32(file, deviceId)) return false;

    for (const auto& [frame, record] : frames) {
        auto [it, inserted] = Insert(frame, record);
        // Insert keeps an existing record, so it is overwritten here. If the stream holds frame 5
        // twice, the later record stays.
        if (!inserted) it->second = record;
    }
    m_deviceId = deviceId;
    return true;
}
