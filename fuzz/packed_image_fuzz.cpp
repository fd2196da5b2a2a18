// The packed forms of float images (raw buffer or two byte planes, zlib-compressed).
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "image/CqdImage.h"

namespace {

std::string Packed(const CqdImageGrayF& image, bool planes) {
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    if (!out) std::abort();
    const bool written = planes ? image.WritePackedPlanes(out, 6) : image.WritePacked(out, 6);
    std::fclose(out);
    std::string result(bytes, length);
    std::free(bytes);
    if (!written) std::abort();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the form, so one corpus serves both.
    const bool planes = data[0] & 1;
    FuzzStream in(data + 1, size - 1);
    CqdImageGrayF image;
    if (!in || !(planes ? image.ReadPackedPlanes(in.Get()) : image.ReadPacked(in.Get()))) return 0;
    const std::string bytes = Packed(image, planes);
    FuzzStream again(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CqdImageGrayF copy;
    if (!again || !(planes ? copy.ReadPackedPlanes(again.Get()) : copy.ReadPacked(again.Get())) ||
        copy.width != image.width || copy.height != image.height)
        std::abort();
    return 0;
}
