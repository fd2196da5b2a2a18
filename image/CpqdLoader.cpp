#include "image/CpqdLoader.h"

#include <sys/stat.h>

std::unique_ptr<CqdImage> CpqdLoader::LoadRegion(std::FILE* stream, int x, int y, int w, int h) {
    std::unique_ptr<CqdImage> whole = Load(stream);
    if (!whole) return nullptr;
    return whole->Crop(x, y, w, h, nullptr);
}

bool CpqdLoader::SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

int64_t CpqdLoader::StreamSize(std::FILE* stream) {
    struct stat st;
    if (!stream || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}
