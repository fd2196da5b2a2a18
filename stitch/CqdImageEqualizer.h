// Exposure equalisation. Shots taken with automatic exposure differ in brightness; each shot gets
// a 256-entry luma look-up table that maps its levels onto those of its overlapping neighbours,
// found by matching the luma histograms of the overlap. The stitching computation estimates the
// tables (EqualizeShot, with the 8-bit colour equaliser's ComputeFunction per neighbour); the apply
// operations correct pixels by a table when shots are shown.
//
// The two equalisers are bases of the stitching computation and reach its progress interface
// (ComputeFunction polls it and stops with false when the user cancels); they hold no data.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/CqdColor.h"
#include "geometry/CqdMatrix33.h"
#include "image/CqdEqualizationFunction.h"
#include "image/CqdImage.h"
#include "stitch/CqdComputationProgress_Itf.h"
#include "stitch/CqdEqualizationLuma.h"

template <typename Color>
class CqdImageEqualizer;

// The equaliser of 8-bit colour images.
template <>
class CqdImageEqualizer<CqdColor> : public virtual CqdComputationProgress_Itf {
public:
    ~CqdImageEqualizer() override = default;

    // The table that maps the luma levels of `a` onto those of `b` in their overlap: the pixels
    // (x, y) of b, every `step` pixels inside the margins, whose image through h (b to a) lies
    // strictly inside a's margins are the samples. Levels up to 17 and from 234 map to themselves,
    // and the matched levels are smoothed over 31 neighbours. False when the images differ in
    // type or size, or when the user cancels. `samples`, when given, receives the number of
    // samples; with none the table is left as it came (there is nothing to match).
    bool ComputeFunction(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h, CqdEqualizationFunction& table,
                         int step, int marginX, int marginY, int64_t* samples = nullptr);

    // Variants of the toolbox (CqdEqualizerToolbox.cpp), which nothing in the programs calls.
    // Each returns step × step × samples, the area the samples stand for, or 0, leaving its
    // outputs as they came, when that area is at most 10000 pixels, when the pictures differ in
    // type or size, or when the user cancels.
    //
    // ComputeFunction with a bilinear sample of A at the mapped point (its luma, or its grey
    // value for a gray8 pair); `matched`, when given (of b's type and size), receives those
    // samples at b's pixels.
    int64_t ComputeFunctionSampled(const CqdImage& a, const CqdImage& b, CqdMatrix33 h, CqdEqualizationFunction& table,
                                   int step, int marginX, int marginY, CqdImage* matched = nullptr);
    // The same on the luma of two colour pictures taken through Y, Cb, Cr; `matched` (RGB8)
    // receives the matched samples converted back to colour.
    int64_t ComputeFunctionYCbCr(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h,
                                 CqdEqualizationFunction& table, int step, int marginX, int marginY,
                                 CqdImage* matched = nullptr);
    // Each channel of colour picture b matched to a's over the overlap, into `out` (RGB8 of b's
    // size): a channel value c becomes c + strength × (level − c) × 1.1643828125, clamped.
    int64_t MatchChannelHistogramsWarped(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h, int step,
                                         int marginX, int marginY, double strength, CqdImage& out);

private:
    // Steps 4 to 7 of a table: cumulative histograms, matching, fixed ends, smoothing; false when
    // the user cancels (the table then stays as it came).
    bool TableFromHistograms(const int64_t* histogramA, const int64_t* histogramB, int64_t samples,
                             CqdEqualizationFunction& table);
};

// The equaliser of 16-bit colour images: its tables are estimated on an 8-bit copy.
template <>
class CqdImageEqualizer<CqdColor16> : public virtual CqdComputationProgress_Itf {
public:
    ~CqdImageEqualizer() override = default;
};

// The sampling step that gives the smallest overlap about 25600 samples: trunc(sqrt(m / 25600)),
// at least 1, with m the smallest share of the shot's area (width × height, in 64 bits) that a
// neighbour covers, or the whole area without neighbours. Shares are fractions of the area.
template <typename Shares>
int EqualizationSampleStep(int64_t width, int64_t height, const Shares& neighbourShares);

// Correct every pixel of `source` by `table` at `strength` (0 none, 1 the full correction) into
// `destination`, which may be the source itself. A null table copies the pixels unchanged. False,
// touching nothing, when the images differ in size or are not of the operation's pixel type
// (gray8, gray16, RGB8, RGB16).
bool ApplyEqualizationGray8(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength);
// 16-bit grey: the table is indexed by the luma of the high byte and the correction interpolated
// between two neighbouring levels by the low byte, as for 16-bit colour, with values kept within
// 16 bits.
bool ApplyEqualizationGray16(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                             double strength);
bool ApplyEqualizationRGB24(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength);
bool ApplyEqualizationRGB48(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength);

template <typename Shares>
int EqualizationSampleStep(int64_t width, int64_t height, const Shares& neighbourShares) {
    const double area = double(width * height);
    double smallest = area;
    for (const auto& [id, share] : neighbourShares) smallest = share * area < smallest ? share * area : smallest;
    const int step = int(std::sqrt(smallest / 25600.0));
    return step > 1 ? step : 1;
}
