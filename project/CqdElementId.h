// Element ids of the project: a 32-bit id whose top 8 bits name the element type and whose low
// 24 bits are a serial within that type, handed out by the project database's registries. The
// value -1 is never a registered id; lookups read it as "the element with the smallest id".
#pragma once

#include <cstdint>

enum ElementType : int32_t {
    kNoElementType = 0,
    kShotElement = 1,
    kStitchElement = 2,
    kCameraDeviceElement = 3,
    kEntityElement = 4,
    kLocatorElement = 5,
    kMonoCalibrationManipElement = 6,
};

constexpr int kElementTypeShift = 24;
constexpr int32_t kElementSerialMask = 0xFFFFFF;
// The largest serial an id can carry; a registry that has handed it out refuses further adds
// rather than wrap onto the ids of live elements.
constexpr int32_t kMaxElementSerial = kElementSerialMask;

constexpr int32_t ElementTypeOf(int32_t elementId) { return elementId >> kElementTypeShift; }
constexpr int32_t ElementSerialOf(int32_t elementId) { return elementId & kElementSerialMask; }
constexpr int32_t MakeElementId(int32_t type, int32_t serial) {
    return static_cast<int32_t>((static_cast<uint32_t>(type) << kElementTypeShift) |
                                (static_cast<uint32_t>(serial) & kElementSerialMask));
}
