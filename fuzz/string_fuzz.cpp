// The binary form of a string: reading must never overrun or over-allocate, and whatever was read
// must write back to bytes that read as the same string.
#include <cstdlib>

#include "core/CqdString.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStream in(data, size);
    CqdString text;
    if (!in || !text.Read(in.Get())) return 0;

    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    if (!out) return 0;
    const bool written = text.Write(out);
    std::fclose(out);
    if (!written) std::abort();
    FuzzStream again(reinterpret_cast<const uint8_t*>(bytes), length);
    CqdString copy;
    if (!again || !copy.Read(again.Get()) || !(copy == text)) std::abort();
    std::free(bytes);
    return 0;
}
