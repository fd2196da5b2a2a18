// The binary forms of the project model: the whole project database (camera devices, shots,
// stitches, markers, selections, render settings, manipulators), a shot, a camera device and a
// manipulator. What a reader accepts must write back to bytes that read as the same thing.
#include <cstdio>

#include "fuzz/BinaryRoundTrip.h"
#include "project/CqdDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A shot's record names its image files, and reading opens them: a name such as /dev/stdin
    // must find nothing to wait for.
    if (!std::freopen("/dev/null", "rb", stdin)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the form, so one corpus serves them all.
    switch (data[0] & 3) {
        case 0:
            BinaryRoundTrip<CqdDatabase>(data + 1, size - 1);
            break;
        case 1:
            BinaryRoundTrip<CqdShot>(data + 1, size - 1);
            break;
        case 2:
            BinaryRoundTrip<CqdCameraDevice>(data + 1, size - 1);
            break;
        default:
            BinaryRoundTrip<CqdMonoCalibrationManip>(data + 1, size - 1);
            break;
    }
    return 0;
}
