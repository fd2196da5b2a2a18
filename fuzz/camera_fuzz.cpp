// The binary forms of a camera record and of a camera (frame records by number).
#include "fuzz/BinaryRoundTrip.h"
#include "geometry/CqdCamera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the form, so one corpus serves both.
    if (data[0] & 1)
        BinaryRoundTrip<CqdCamera>(data + 1, size - 1);
    else
        BinaryRoundTrip<CqdCameraParameters>(data + 1, size - 1);
    return 0;
}
