// The generic XML reader and writer on any bytes.
#include "core/CxmlDocument.h"
#include "core/CxmlParser.h"
#include "fuzz/XmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlRoundTrip<CxmlDocument, CxmlParser>(data, size);
    return 0;
}
