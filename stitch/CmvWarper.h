// The common base of the warpers, which resample every shot of a stitch into one output image.
// Warp walks the shots and the render region in cells of 20 output pixels, maps cell corners
// (or, at shot borders, every pixel) into each shot through the subclass's projection, samples
// the shot there, and blends all samples of an output pixel into an average weighted by each
// sample's distance to its shot's border; then it writes the averages into the output image.
// Subclasses give the projection (CmvWarperPlane, CmvWarperSphere); progress, cancellation and
// shot images come through the two computation interfaces, which the final class implements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "image/CqdImage.h"
#include "stitch/CqdComputationImage_Itf.h"
#include "stitch/CqdComputationProgress_Itf.h"

class CqdDisto1Camera;
class CqdEqualizationFunction;
class CqdMerivaneRenderParams;
class CqdMosaic;
class RenderWorkingSet;

// Contribution marks of an output pixel.
enum CmvContributionMark : uint8_t {
    kMarkNone = 0,
    kMarkOrdinary = 1,
    kMarkForeground = 2,
    kMarkBackground = 3,
};

// Mask modes of a shot.
enum CmvMaskMode : int32_t {
    kMaskOrdinary = 0,
    kMaskForeground = 2,
    kMaskBackground = 3,
};

// The sums of one warp over the render region: element (row j, column i) belongs to output
// pixel (x0 + i, y0 + j). Channel 0 red (or grey), 1 green, 2 blue, 3 alpha.
struct CmvAccumulationBuffers {
    // False when the memory cannot be had.
    bool Allocate(int width, int height, int channels);

    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<CqdImageFloat> sums[4];
    std::unique_ptr<CqdImageFloat> weights;
    std::unique_ptr<CqdImageGray8> marks;
};

// Per-pixel exposure correction by a shot's look-up table (none: unchanged). Alpha is never
// changed: a darkening correction must not make opaque pixels transparent.
void EqualizePixelGray8(const CqdEqualizationFunction* f, CqdGrayT<unsigned char>& p, double k);
void EqualizePixelGray16(const CqdEqualizationFunction* f, CqdGrayT<unsigned short>& p, double k);
void EqualizePixelRGB8(const CqdEqualizationFunction* f, CqdColor& p, double k);
void EqualizePixelRGB16(const CqdEqualizationFunction* f, CqdColor16& p, double k);
void EqualizePixelRGBA8(const CqdEqualizationFunction* f, CqdRGBA& p, double k);
void EqualizePixelRGBA16(const CqdEqualizationFunction* f, CqdRGBA16& p, double k);

class CmvWarper : public virtual CqdComputationImage_Itf, public virtual CqdComputationProgress_Itf {
public:
    static constexpr int kCellSize = 20;
    // Render regions above this many pixels are refused before the sums are allocated (21 bytes
    // a pixel); tiled rendering keeps regions far below it.
    static constexpr int64_t kMaxRegionPixels = int64_t{1} << 28;

    CmvWarper() = default;
    // One warper serves a whole computation through virtual inheritance; it is never copied.
    CmvWarper(const CmvWarper&) = delete;
    CmvWarper& operator=(const CmvWarper&) = delete;
    ~CmvWarper() override = default;

    // Rendering call (cost null): renders the region of the settings into the working set's
    // output image; false when cancelled or when there is nothing it can render into.
    // Counting call: adds to *cost the pixel steps a rendering call would take, touching no image.
    bool Warp(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost);

    // Bends a shot position by the shot's morph; false, position unchanged, when no triangle or
    // no displacement applies.
    virtual bool MorphPoint(double& x, double& y, RenderWorkingSet& work, int32_t shotId);

    // Samples the shot at (sx, sy) and adds the sample, weighted by w, to output pixel
    // (column, row) of the region.
    virtual void SampleAndAccumulate(double sx, double sy, int column, int row, const CqdImage& image,
                                     CmvAccumulationBuffers& buffers, const CqdEqualizationFunction* equalization,
                                     float coefficient, int channels, int bits, float w, int32_t maskMode);

    virtual CqdMatrix33 GetOutputRotation(const CqdMerivaneRenderParams& settings) = 0;
    virtual bool IntersectsOutput(const CqdVect2<double>& shotSize, const CqdDisto1Camera& outputCamera,
                                  const CqdDisto1Camera& shotCamera, int x0, int y0, int x1, int y1) = 0;
    virtual bool OutputToShot(double u, double v, const CqdDisto1Camera& shotCamera,
                              const CqdDisto1Camera& outputCamera, const CqdMerivaneRenderParams& settings,
                              const CqdMatrix33& rotation, CqdVect2<double>& shot) = 0;
    // Fills the pixels of one cell from its corners (c: output corners, mapped: their shot
    // positions, bent: the same after the morph). False when the render was cancelled.
    virtual bool FillCell(const CqdVect2<double> (&c)[4], const CqdVect2<double> (&mapped)[4],
                          const CqdVect2<double> (&bent)[4], const CqdImage& image, CmvAccumulationBuffers& buffers,
                          const CqdEqualizationFunction* equalization, float coefficient, int channels, int bits, int x,
                          int y, int x0, int y0, int x1, int y1, int borderMargin, int32_t maskMode) = 0;

    // Ids of the shots that the last Warp had to leave out because their image could not be had.
    const std::vector<int32_t>& GetMissingShots() const { return m_missingShots; }

private:
    std::vector<int32_t> m_missingShots;
};
