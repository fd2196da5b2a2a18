// The stitching computation: the engine object that aligns the shots of one stitch and renders
// them. It owns the four panorama renderers (over one plane and one sphere warper) and the
// correlation matcher, and hands them its own progress and image interfaces, which the class
// that finally derives from it (the mosaic kernel) implements. It keeps no project data: every
// operation works on the caller's CqdMosaic and point sets, and all results go back into them.
//
// The alignment operations declared here live in their own files: the rotation estimate, global
// adjustment and regrouping in CmvGlobalAdjustment.cpp, the focal length and distortion
// refinement in CmvFocalDistoRefinement.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "geometry/CqdMatrix33.h"
#include "stitch/CqdComputationImage_Itf.h"
#include "stitch/CqdComputationProgress_Itf.h"
#include "stitch/RenderWorkingSet.h"

class CqdImageAlgoMCM;
class CqdMerivaneRenderParams;
class CqdMosaic;
class CmvRenderer;

// Shot id -> point id -> image position. A point id present under two shots is one scene point
// seen by both.
using ShotPointMap = CmvPointTable;
// Shot id -> a focal length (pixels) or a distortion coefficient.
using ShotValueMap = std::map<int32_t, double>;

class CmvStitchingComputationBasic : public virtual CqdComputationProgress_Itf, public virtual CqdComputationImage_Itf {
public:
    // Tiles are whole multiples of this many pixels.
    static constexpr int kTileGrain = 20;

    CmvStitchingComputationBasic();
    ~CmvStitchingComputationBasic() override;
    CmvStitchingComputationBasic(const CmvStitchingComputationBasic&) = delete;
    CmvStitchingComputationBasic& operator=(const CmvStitchingComputationBasic&) = delete;

    // --- Rendering -------------------------------------------------------------------------
    // The morph of every shot for the renderer of the settings' projection; false for a
    // projection other than plane, cylinder, cube or sphere.
    bool PrepareRender(CqdMosaic& mosaic, const CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                       const ShotPointMap& markers);
    // Renders (counter null) or counts the pixel steps of (counter given) the settings' region
    // with the renderer of its projection; false, touching nothing, for another projection.
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* counter);
    // Renders the output tile by tile, column by column. With a counter and `estimate`, only
    // one tile in s + 1 is counted and the counter is scaled up to the whole output. Refuses an
    // output without pixels and a viewing camera whose focal length is not a positive number
    // (what a reference camera of size 0 gives). Leaves the tiled flag and the last tile in
    // the settings.
    bool RenderTiled(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int tileWidth,
                     int tileHeight, int64_t* counter, bool estimate);
    // A requested tile size rounded to the tile grain: a remainder above half a grain rounds
    // up, anything else down, and never below one grain.
    static int RoundTileSize(int requested);
    // How many tiles an estimating run skips after each tile it renders.
    static int64_t EstimateSkipCount(int64_t totalTiles);

    // --- Rotations (CmvGlobalAdjustment.cpp) -----------------------------------------------
    // The rotation of a newly stitched shot from its linked neighbours; false, changing
    // nothing, when no neighbour shares more than three points with it.
    bool EstimateRotations(CqdMosaic& mosaic, int32_t shotId, const ShotPointMap& points);
    // Gives the listed shots new focal lengths and distortion coefficients and solves the
    // rotations of every stitch group again. When a group's solution is rejected, every shot's
    // camera gets back what it held before the call.
    bool AdjustGroup(CqdMosaic& mosaic, const ShotValueMap& focals, const ShotValueMap& distortions,
                     const ShotPointMap& points);
    // Solves every group and re-places the shots of no group; the maps hold the intrinsics
    // before the change. False when a group's solution was rejected (the others are solved).
    bool AdjustGroups(CqdMosaic& mosaic, const ShotValueMap& oldFocals, const ShotValueMap& oldDistortions,
                      const ShotPointMap& points);
    // The global adjustment of one group (ids ascending): the rotation of every shot relative
    // to the first from the pairwise alignments of shared points, written as that times
    // `reference`. False, writing nothing, when the solution collapses and is inconsistent.
    bool SolveGroupRotations(CqdMosaic& mosaic, const std::vector<int32_t>& group, const CqdMatrix33& reference,
                             const ShotPointMap& points);
    // Unstitches a shot: unlinks it, gives it index 0 and splits the rest of its group into
    // its connected parts, the part of the smallest id keeping the index.
    bool RegroupStitch(CqdMosaic& mosaic, int32_t shotId);

    // --- Focal length and distortion (CmvFocalDistoRefinement.cpp) ----------------------------
    // Refines the mosaic's shared focal length and/or distortion coefficient; sets `adjusted`
    // on success. On failure every camera is as it was before the call.
    bool AutoAdjust(CqdMosaic& mosaic, bool refineFocal, bool refineDistortion, const ShotPointMap& points,
                    bool& adjusted);
    // Gives every shot the focal length and/or distortion and re-solves the rotations.
    bool RestitchWithFocalDisto(CqdMosaic& mosaic, bool setFocal, double focal, bool setDistortion, double distortion,
                                const ShotPointMap& points);
    // Per shot (mosaic order) the summed disagreement of the world rays of its shared points
    // plus a focal-length penalty; returns the root of the sum of their squares.
    double ComputeMarkerResiduals(CqdMosaic& mosaic, std::vector<double>& residuals, const ShotPointMap& points);

    // --- Parts -----------------------------------------------------------------------------
    CqdImageAlgoMCM& Matcher();
    // The renderer of a projection, or null for an unknown one.
    CmvRenderer* RendererFor(int32_t projection);

private:
    class Parts;
    std::unique_ptr<Parts> m_parts;
};

// The computation the mosaic kernel derives from; virtual so that the kernel holds one.
class CmvStitchingComputationManual : public virtual CmvStitchingComputationBasic {};

// The rotation R with R·a[i] ≈ b[i] for pairs of unit rays (Horn's quaternion method). False
// for fewer than two pairs, for rays a that are all parallel, and when the solver fails.
bool AlignRaysByQuaternion(const std::vector<CqdVect3<double>>& a, const std::vector<CqdVect3<double>>& b,
                           CqdMatrix33& rotation);
