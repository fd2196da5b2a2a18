// The common base of the warpers, which resample every shot of a stitch into one output image.
// Warp walks the shots and the render region in cells of 20 output pixels, maps cell corners
// (or, at shot borders, every pixel) into each shot through the subclass's projection, samples
// the shot there, and blends all samples of an output pixel into an average weighted by each
// sample's distance to its shot's border; then it writes the averages into the output image.
// Subclasses give the projection (CmvWarperPlane, CmvWarperSphere); progress, cancellation and
// shot images come through the two computation interfaces, which the final class implements.
//
// A render runs in tiles of the region, row by row of tiles, each accumulated in buffers of its
// own and written out as soon as all shots have been added to it, on the threads of a CqdParallel
// run (the working set says how many; with one, everything runs on the calling thread). The
// result does not depend on the tiling or the thread count: every output pixel receives its shots'
// samples in mosaic order, each computed exactly as a one-thread whole render computes it. Workers
// never call the computation interfaces: the calling thread reports their progress, polls for
// cancellation and locks shot images for them, and gives each image back once every tile that can
// reach its shot is rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "image/CqdImage.h"
#include "stitch/CmvAccumulationBuffers.h"
#include "stitch/CqdComputationImage_Itf.h"
#include "stitch/CqdComputationProgress_Itf.h"

class CqdDisto1Camera;
class CqdEqualizationFunction;
class CqdMerivaneRenderParams;
class CqdMosaic;
class RenderWorkingSet;

// Runs on the calling thread while a render's tiles run on the others, with the rows of the output
// image as they are completed; false stops the render.
using CmvRowConsumer = std::function<bool(const CqdRowsReady& rowsReady)>;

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

// Per-pixel exposure correction by a shot's look-up table (none: unchanged). Alpha is never
// changed: a darkening correction must not make opaque pixels transparent.
void EqualizePixelGray8(const CqdEqualizationFunction* f, CqdGrayT<unsigned char>& p, double k);
void EqualizePixelGray16(const CqdEqualizationFunction* f, CqdGrayT<unsigned short>& p, double k);
void EqualizePixelRGB8(const CqdEqualizationFunction* f, CqdColor& p, double k);
void EqualizePixelRGB16(const CqdEqualizationFunction* f, CqdColor16& p, double k);
void EqualizePixelRGBA8(const CqdEqualizationFunction* f, CqdRGBA& p, double k);
void EqualizePixelRGBA16(const CqdEqualizationFunction* f, CqdRGBA16& p, double k);

// One sample of a shot: its position in the shot, its weight, and the output pixel it lands on
// as column i and row j from the origin of the cell (or pixel block) that produced it.
struct CmvShotSample {
    double x, y;
    float weight;
    int16_t i, j;
};

// What FillCell needs of one cell of one shot, and the samples it hands back.
struct CmvCellJob {
    // The output corners (x, y), (x + 20, y), (x + 20, y + 20), (x, y + 20), their shot positions
    // as mapped, and the same after the morph (equal to the mapped ones without it).
    CqdVect2<double> corners[4];
    CqdVect2<double> mapped[4];
    CqdVect2<double> bent[4];
    int x = 0, y = 0;                    // the cell's origin
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the render region; pixels beyond it are left out
    int borderMargin = 0;
    int imageWidth = 0, imageHeight = 0;  // of the shot image
    // Out: the pixels of the cell the shot contributes to, in room for kCellSize² samples.
    CmvShotSample* samples = nullptr;
    int sampleCount = 0;
};

// How the output pixels of one render look into the world, made once per render by the warper
// (so that the trigonometry of a row or a column is done once) and shared by every worker.
class CmvOutputGeometry {
public:
    virtual ~CmvOutputGeometry() = default;
    // World directions of output pixels (x + k·step, y) for k = 0 ... count − 1, bit for bit
    // those that OutputToShot maps. Pixels from the region's corner to one cell past its far
    // edges can be asked for.
    virtual void Directions(int x, int y, int step, int count, CqdVect3<double>* out) const = 0;
    // A cap (unit centre, angle in radians) holding the direction of every output pixel of
    // [xa, xb] x [ya, yb]; false when the projection gives no such bound.
    virtual bool Cap(double xa, double ya, double xb, double yb, CqdVect3<double>& centre, double& angle) const = 0;
};

// The shot position of a world direction, or false when the shot camera does not see it (behind
// it, z < 0, or beyond what its lens can image).
bool ShotPixelOfDirection(const CqdDisto1Camera& shotCamera, const CqdVect3<double>& d, CqdVect2<double>& shot);

class CmvWarper : public virtual CqdComputationImage_Itf, public virtual CqdComputationProgress_Itf {
public:
    static constexpr int kCellSize = 20;

    CmvWarper() = default;
    // One warper serves a whole computation through virtual inheritance; it is never copied.
    CmvWarper(const CmvWarper&) = delete;
    CmvWarper& operator=(const CmvWarper&) = delete;
    ~CmvWarper() override = default;

    // Rendering call (cost null): renders the region of the settings into the working set's
    // output image; false when cancelled or when there is nothing it can render into. With
    // `consume`, that runs on the calling thread while the tiles render, taking the output's rows
    // as they are completed from the top down; its false stops the render.
    // Counting call: adds to *cost the pixel steps a rendering call would take, touching no image.
    // A rendering call reports as progress exactly the steps its counting call counts.
    bool Warp(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
              const CmvRowConsumer* consume = nullptr);

    // Bends a shot position by the shot's morph; false, position unchanged, when no triangle or
    // no displacement applies.
    virtual bool MorphPoint(double& x, double& y, RenderWorkingSet& work, int32_t shotId);

    // Samples the shot at (sx, sy) and adds the sample, weighted by w, to output pixel
    // (column, row) of the buffers. The warp itself runs the same accumulation as a loop typed
    // by the shot's pixel type.
    virtual void SampleAndAccumulate(double sx, double sy, int column, int row, const CqdImage& image,
                                     CmvAccumulationBuffers& buffers, const CqdEqualizationFunction* equalization,
                                     float coefficient, int channels, int bits, float w, int32_t maskMode);

    virtual CqdMatrix33 GetOutputRotation(const CqdMerivaneRenderParams& settings) = 0;
    virtual bool IntersectsOutput(const CqdVect2<double>& shotSize, const CqdDisto1Camera& outputCamera,
                                  const CqdDisto1Camera& shotCamera, int x0, int y0, int x1, int y1) = 0;
    virtual bool OutputToShot(double u, double v, const CqdDisto1Camera& shotCamera,
                              const CqdDisto1Camera& outputCamera, const CqdMerivaneRenderParams& settings,
                              const CqdMatrix33& rotation, CqdVect2<double>& shot) = 0;
    // The output geometry of one render of the region [x0, x1) x [y0, y1).
    virtual std::unique_ptr<CmvOutputGeometry> MakeOutputGeometry(const CqdMerivaneRenderParams& settings,
                                                                  const CqdDisto1Camera& outputCamera,
                                                                  const CqdMatrix33& rotation, int x0, int y0, int x1,
                                                                  int y1) = 0;
    // The samples of one cell whose four corners the shot sees: the shot position of each of its
    // pixels inside the region, mapped from the bent corners, that the warper accepts, with its
    // weight. Runs on worker threads: it touches nothing but the job.
    virtual void FillCell(CmvCellJob& job) = 0;

    // Ids of the shots that the last Warp had to leave out because their image could not be had.
    const std::vector<int32_t>& GetMissingShots() const { return m_missingShots; }

private:
    std::vector<int32_t> m_missingShots;
};
