// What one render preparation leaves for the renders that follow it: the marker observations per
// marker and shot, the consensus (target) positions per shot, each shot's morph triangulation and
// the displacement of each triangulation vertex, plus the one output image every render writes,
// and what the renders reuse from one call to the next: the accumulation buffers of each worker
// thread. The mosaic kernel owns one, resets it before each preparation, and hands it to the
// renderers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdDelaunayTree.h"
#include "image/CqdImage.h"
#include "stitch/CmvAccumulationBuffers.h"

class CqdMerivaneRenderParams;

using CmvPointTable = std::map<int32_t, std::map<int32_t, CqdVect2<double>>>;

class RenderWorkingSet {
public:
    // The largest output the working set allocates, in pixels; larger requests are refused before
    // any memory is taken (a corrupt settings record must not ask for terabytes).
    static constexpr int64_t kMaxOutputPixels = int64_t{1} << 31;

    // Empties the target and displacement tables and the triangulations, zeroes the border
    // counter and drops the output image and the accumulation buffers; the marker table and the
    // thread count stay.
    void Clear();
    // Clear, then AllocateOutputImage.
    bool Reset(const CqdMerivaneRenderParams& settings);
    // An output image for the settings' size, channels and bits (transposed for orientations 1
    // and 3); an image of that size and type is kept. False, with no image, when the size or the
    // pixel type is not one that can be rendered or the memory cannot be had.
    bool AllocateOutputImage(const CqdMerivaneRenderParams& settings);

    CmvPointTable markers;                                               // marker key -> shot id -> observed position
    CmvPointTable targets;                                               // shot id -> marker key -> target position
    std::map<int32_t, std::unique_ptr<CqdDelaunayTree>> triangulations;  // shot id -> tree
    CmvPointTable displacements;                                         // shot id -> vertex index -> displacement
    int32_t borderCounter = 0;
    std::unique_ptr<CqdImage> outputImage;
    // Threads a render runs on: 0 one per hardware thread, 1 the calling thread alone.
    int32_t renderThreads = 0;
    // One set per worker thread, kept across tiles, cube faces and tiled calls.
    std::vector<std::unique_ptr<CmvAccumulationBuffers>> accumulation;
};
