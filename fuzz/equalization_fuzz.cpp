// The equalisation table record a shot stores: count, presence flag and entries.
#include "fuzz/BinaryRoundTrip.h"
#include "image/CqdEqualizationFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BinaryRoundTrip<CqdEqualizationFunction>(data, size);
    return 0;
}
