// The binary form of the render settings, with its three texts.
#include "fuzz/BinaryRoundTrip.h"
#include "geometry/CqdMerivaneRenderParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BinaryRoundTrip<CqdMerivaneRenderParams>(data, size);
    return 0;
}
