// Project files: the QDML reader turns known tags into typed elements, whose attribute tables
// must read and write any values without loss.
#include "fuzz/XmlRoundTrip.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlRoundTrip<CqdmlDocument, CqdmlParser>(data, size);
    return 0;
}
