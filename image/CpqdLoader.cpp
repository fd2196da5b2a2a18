/*
 * Fallbacks for loaders that implement only Load: a region is cropped from a fully decoded image,
 * and the image information is measured on one. The size limits and refusal texts that loaders
 * share are here too.
 */
#include "image/CpqdLoader.h"

#include <sys/stat.h>

std::unique_ptr<CqdImage> CpqdLoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    std::unique_ptr<CqdImage> whole = Load(file);
    if (!whole) return nullptr;
    return whole->Crop(x, y, w, h, nullptr);
}

bool CpqdLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const {
    const std::unique_ptr<CqdImage> image = Load(file);
    if (!image) return false;
    info = {image->width, image->height, image->GetType()};
    return true;
}

bool CpqdLoader::SizeAllowed(int64_t width, int64_t height) {
    // Both sides are tested before the multiplication, which keeps the product within 2^40, so it
    // cannot overflow whatever a header claims.
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

int64_t CpqdLoader::StreamSize(std::FILE* stream) {
    struct stat st;
    // Pipes and devices have no usable length, so only a regular file gives a size; fstat does not
    // move the stream.
    if (!stream || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

std::string CpqdLoader::SizeRefused(int64_t width, int64_t height) {
    return "the picture's size, " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, is outside what is loaded (1 to " + std::to_string(kMaxSide) + " pixels a side, at most " +
           std::to_string(kMaxPixels) + " in all)";
}

std::string CpqdLoader::RegionOutside(int x, int y, int w, int h, int64_t width, int64_t height) {
    return "the rectangle of " + std::to_string(w) + " x " + std::to_string(h) + " pixels at (" + std::to_string(x) +
           ", " + std::to_string(y) + ") is not inside the " + std::to_string(width) + " x " + std::to_string(height) +
           " picture";
}
