/*
 * Readies the state that renders share: old results are dropped, then one output image is made to
 * fit the settings. Size and pixel type are checked before memory is taken. A fresh image is
 * zeroed in parallel, while a matching one is kept with its pixels as they are. Resetting clears
 * first, so it never meets a kept image.
 */
#include "stitch/RenderWorkingSet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/CqdParallel.h"
#include "geometry/CqdMerivaneRenderParams.h"

void RenderWorkingSet::Clear() {
    targets.clear();
    displacements.clear();
    borderCounter = 0;
    triangulations.clear();
    outputImage.reset();
    accumulation.clear();
}

bool RenderWorkingSet::Reset(const CqdMerivaneRenderParams& settings) {
    Clear();
    return AllocateOutputImage(settings);
}

bool RenderWorkingSet::AllocateOutputImage(const CqdMerivaneRenderParams& settings) {
    int64_t w = settings.outputWidth, h = settings.outputHeight;
    if (w == 0 || h == 0) return false;
    // The limit on each side keeps a row of the widest type, RGBA16 at 8 bytes a pixel, within 32
    // bits; both sides are tested because the swap below may exchange them.
    if (w < 0 || h < 0 || w * h > kMaxOutputPixels || w > INT32_MAX / 8 || h > INT32_MAX / 8) {
        outputImage.reset();
        return false;
    }
    if (settings.outputOrientation == 1 || settings.outputOrientation == 3) std::swap(w, h);
    ImageTypeCode type;
    const int c = settings.channelCount, b = settings.bitsPerChannel;
    if (c == 1 && b == 8)
        type = ImageTypeGray8;
    else if (c == 3 && b == 8)
        type = ImageTypeRGB8;
    else if (c == 4 && b == 8)
        type = ImageTypeRGBA8;
    else if (c == 1 && b == 16)
        type = ImageTypeGray16;
    else if (c == 3 && b == 16)
        type = ImageTypeRGB16;
    else if (c == 4 && b == 16)
        type = ImageTypeRGBA16;
    else {
        outputImage.reset();
        return false;
    }
    if (outputImage && outputImage->width == w && outputImage->height == h && outputImage->GetType() == type)
        return true;
    // The old image goes first, so that two large outputs are never held at once.
    outputImage.reset();
    try {
        outputImage = CreateImage(type, int(w), int(h));
    } catch (const std::bad_alloc&) {
        outputImage.reset();
        return false;
    }
    // Cleared in blocks on the render's threads: the pages of a large output are first touched
    // here, which costs as much as clearing them.
    constexpr int64_t kBlock = int64_t{8} << 20;
    uint8_t* pixels = outputImage->pixels;
    const int64_t bytes = int64_t(outputImage->stride) * outputImage->height;
    // Rounded up: 20 MiB makes three blocks, the last clearing only 4 MiB.
    CqdRunParallel((bytes + kBlock - 1) / kBlock, renderThreads, [&](int64_t i, CqdParallelContext&) {
        std::memset(pixels + i * kBlock, 0, size_t(std::min(kBlock, bytes - i * kBlock)));
    });
    return true;
}
