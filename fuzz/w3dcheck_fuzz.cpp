// The reader and checker of ".w3d" files (w3dcheck), on hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "w3d/tools/W3dFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The header's size field must match the file for anything past it to be read; keeping it true
    // lets the mutations reach the blocks. A false one is refused at once, which the tests cover.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 16 && bytes.size() <= 0xFFFFFFFFu)
        for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(bytes.size() >> (8 * i));
    W3dFile file;
    std::string error;
    if (W3dReadFile(bytes.data(), bytes.size(), &file, &error)) W3dDescribeFile(file);
    return 0;
}
