// The binary forms of a camera record and of a camera (frame records by number): a reader must
// reject what does not fit and leave the object unchanged, and what it accepts must write back
// to bytes that read as the same thing.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "geometry/CqdCamera.h"

namespace {

template <class T>
std::string Bytes(const T& object) {
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    if (!out) std::abort();
    const bool written = object.Write(out);
    std::fclose(out);
    std::string result(bytes, length);
    std::free(bytes);
    if (!written) std::abort();
    return result;
}

template <class T>
void RoundTrip(const uint8_t* data, size_t size) {
    FuzzStream in(data, size);
    T object;
    if (!in || !object.Read(in.Get())) return;
    const std::string first = Bytes(object);
    FuzzStream again(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    T copy;
    if (!again || !copy.Read(again.Get()) || Bytes(copy) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the form, so one corpus serves both.
    if (data[0] & 1)
        RoundTrip<CqdCamera>(data + 1, size - 1);
    else
        RoundTrip<CqdCameraParameters>(data + 1, size - 1);
    return 0;
}
