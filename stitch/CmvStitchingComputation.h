// The stitching computation: the engine object that aligns the shots of one stitch and renders
// them. It owns the four panorama renderers (over one plane and one sphere warper) and the
// correlation matcher, and hands them its own progress and image interfaces, which the class
// that finally derives from it (the mosaic kernel) implements. It keeps no project data: every
// operation works on the caller's CqdMosaic and point sets, and all results go back into them.
//
// The alignment operations declared here live in their own files: shot stitching (features,
// neighbours, pair matching, automatic linking) in CmvShotStitching.cpp, the rotation estimate,
// global adjustment and regrouping in CmvGlobalAdjustment.cpp, the focal length and distortion
// refinement in CmvFocalDistoRefinement.cpp, and exposure equalisation, with the two equaliser
// bases, in CqdImageEqualizer.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "stitch/CmvWarper.h"
#include "stitch/CqdComputationImage_Itf.h"
#include "stitch/CqdComputationProgress_Itf.h"
#include "stitch/CqdImageEqualizer.h"
#include "stitch/RenderWorkingSet.h"

class CqdCamera;
class CqdImage;
class CqdImageAlgoMCM;
class GreyPyramid;
struct MatchStats;
class CqdMerivaneRenderParams;
class CqdMosaic;
class CmvRenderer;

// Shot id -> point id -> image position. A point id present under two shots is one scene point
// seen by both.
using ShotPointMap = CmvPointTable;
// Shot id -> a focal length (pixels) or a distortion coefficient.
using ShotValueMap = std::map<int32_t, double>;
// Neighbour shot id -> the fraction of the shot's area that the neighbour's field of view covers.
using ShotNeighbourTable = std::map<int32_t, double>;
// Pairs of shots (the lower id first) -> how far apart (pixels) the cameras lay the points a
// close match of the pair found.
using CmvPairDisagreements = std::map<std::pair<int32_t, int32_t>, double>;
// Shots that an automatic linking left without any link, or linked only inside a group apart from
// the shot a match of theirs held with, each with the shot that match found (of those, the one
// matched by the most points).
using CmvRefusedMatches = std::map<int32_t, int32_t>;

class CmvStitchingComputationBasic : public CqdImageEqualizer<CqdColor>,
                                     public CqdImageEqualizer<CqdColor16>,
                                     public virtual CqdComputationProgress_Itf,
                                     public virtual CqdComputationImage_Itf {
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
    // `consume` as for CmvWarper::Warp.
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* counter,
                const CmvRowConsumer* consume = nullptr);
    // Renders the output tile by tile, column by column. With a counter and `estimate`, only
    // one tile in s + 1 is counted and the counter is scaled up to the whole output. Refuses an
    // output without pixels and a viewing camera whose focal length is not a positive number
    // (what a reference camera of size 0 gives). Leaves the tiled flag and the last tile in
    // the settings.
    bool RenderTiled(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int tileWidth,
                     int tileHeight, int64_t* counter, bool estimate);
    // Renders the whole output in one run of tiles (RenderWorkingSet::renderThreads threads) while
    // `consume` (when given) takes its rows on the calling thread as they are completed; refuses
    // what RenderTiled refuses. Leaves the tiled flags off in the settings: the whole output goes
    // into the whole output image.
    bool RenderWhole(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                     const CmvRowConsumer* consume);
    // A requested tile size rounded to the tile grain: a remainder above half a grain rounds
    // up, anything else down, and never below one grain.
    static int RoundTileSize(int requested);
    // How many tiles an estimating run skips after each tile it renders.
    static int64_t EstimateSkipCount(int64_t totalTiles);

    // --- Shot stitching (CmvShotStitching.cpp) ----------------------------------------------
    // Finds the coarse points of a shot (pixels of its coarsest level, levelCount - 1) and its
    // fine points (full-resolution pixels) and adds them under the shot's id. False, adding
    // nothing, for a null image or when the reduced image cannot be made.
    bool ComputeShotFeatures(const CqdImage* image, int32_t shotId, int32_t levelCount, ShotPointMap& coarse,
                             ShotPointMap& fine);
    // The same points without a word to the progress interface, so that the shots of a project
    // can be searched on several threads at once.
    static bool FindShotFeatures(const CqdImage* image, int32_t shotId, int32_t levelCount, ShotPointMap& coarse,
                                 ShotPointMap& fine);
    // The area, in square pixels of A's image, of the part of A's field of view that B's covers
    // (first-frame cameras).
    double ComputeShotOverlap(CqdCamera& cameraA, const CqdVect2<double>& sizeA, CqdCamera& cameraB,
                              const CqdVect2<double>& sizeB);
    // Fills `neighbours` with every other shot (stitched ones only, with onlyStitched) whose
    // field of view covers at least 15 % of the shot (5 % with force) and returns the one that
    // covers most, or -1.
    int32_t FindNeighbourShots(CqdMosaic& mosaic, int32_t shotId, bool onlyStitched, bool force,
                               ShotNeighbourTable& neighbours);
    // Matches a shot against one neighbour on their grey pyramids, starting from their cameras'
    // homography; on success links the pair and records, under the neighbour's id in `fine`, the
    // neighbour position of every fine point of the shot that matched. In test mode only the
    // coarse level is matched and nothing changes; the result is whether the score exceeds 0.4.
    // `divisor` sets the coarse search radius to the shot's longer side over it.
    bool MatchShotPair(CqdMosaic& mosaic, int32_t shotId, int32_t neighbourId, const GreyPyramid& shotPyramid,
                       const GreyPyramid& neighbourPyramid, double overlap, int mode, bool test, int divisor,
                       const ShotPointMap* coarse, ShotPointMap* fine, bool force);
    // Whether one level of a pair match is good enough: `user` points to the force flag (a
    // bool), `overlap` is the pair's overlap fraction.
    static bool MatchAcceptLevel(const MatchStats& stats, double overlap, void* user);
    // Stitches a shot against all its neighbours, merges the groups it joins and, with
    // onlyStitched, estimates its rotation. In test mode checks the best neighbour only and
    // changes nothing.
    bool StitchShot(CqdMosaic& mosaic, int32_t shotId, bool test, bool onlyStitched, bool force,
                    const ShotPointMap* coarse, ShotPointMap* fine);
    // Stitches every shot of the mosaic against the shots its image overlaps, then (unless
    // onlyStitched) solves every group's rotations. A shot that does not stitch is passed over:
    // the others link as they can, and the stitch indices are the connected groups of the links.
    // -1 cancelled, 0 a shot with overlapping shots was left out of every group, 1 done. With a
    // counter nothing changes: the counter grows by one per unit of work a real run does.
    int LinkOverlappingShots(CqdMosaic& mosaic, const ShotPointMap* coarse, ShotPointMap* fine, bool onlyStitched,
                             int64_t* counter);
    // How many threads pair matching and the refinement of a group's rotations may use: 0 (the
    // default) one per core. Results are the same whatever the number.
    void SetMatchThreads(int threads) { m_matchThreads = threads; }
    int GetMatchThreads() const { return m_matchThreads; }
    // The pairs the last automatic linking left unlinked although a match of theirs, searched near
    // where the final cameras lay them, holds close and puts its points elsewhere: where the
    // solution misplaces one of the two shots.
    const CmvPairDisagreements& GetLinkDisagreements() const { return m_linkDisagreements; }
    void SetLinkDisagreements(CmvPairDisagreements disagreements) { m_linkDisagreements = std::move(disagreements); }
    // The shots the last automatic linking left out, or linked apart from a neighbour, whose
    // matches held: something there matched, and the linking refused it (near objects, people
    // moving), where a shot that matched nothing suggests a wrong template.
    const CmvRefusedMatches& GetRefusedMatches() const { return m_refusedMatches; }
    // Whether automatic linking may refine the shared focal length and distortion between its
    // passes (both by default); a stitch that fixes them keeps them.
    void SetLinkLensRefinement(bool focal, bool distortion) {
        m_refineFocal = focal;
        m_refineDistortion = distortion;
    }

    // --- Exposure equalisation (CqdImageEqualizer.cpp) ------------------------------------------
    // Estimates the shot's luma table against every neighbour that covers enough of it and
    // stores their mean in the mosaic. `step` -1 chooses the sampling step from the smallest
    // overlap. True, storing nothing, when no neighbour gave a table.
    bool EqualizeShot(CqdMosaic& mosaic, int32_t shotId, int step, int marginX, int marginY);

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
    // on success. A result with two linked shots folded onto each other, or that leaves the shared
    // points disagreeing more than the start lens does when solved again, is no success. One that
    // disagrees more than the cameras did but no more than that finds no better lens than the
    // start: a success that leaves every camera as it was. On failure too every camera is as it
    // was before the call.
    bool AutoAdjust(CqdMosaic& mosaic, bool refineFocal, bool refineDistortion, const ShotPointMap& points,
                    bool& adjusted);
    // Gives every shot the focal length and/or distortion and re-solves the rotations.
    bool RestitchWithFocalDisto(CqdMosaic& mosaic, bool setFocal, double focal, bool setDistortion, double distortion,
                                const ShotPointMap& points);
    // Per shot (mosaic order) the disagreement of the world rays of its shared points with its
    // linked shots' (the root of their summed squares, in pixels: the chord between the two rays
    // times the pair's focal length) plus a focal-length penalty; returns the root of the sum of
    // their squares.
    double ComputeMarkerResiduals(CqdMosaic& mosaic, std::vector<double>& residuals, const ShotPointMap& points);

    // --- Parts -----------------------------------------------------------------------------
    CqdImageAlgoMCM& Matcher();
    // The renderer of a projection, or null for an unknown one.
    CmvRenderer* RendererFor(int32_t projection);

private:
    // LinkOverlappingShots's counting run.
    int CountLinkSteps(CqdMosaic& mosaic, int64_t* counter);
    // LinkOverlappingShots without onlyStitched.
    int LinkAllShots(CqdMosaic& mosaic, const ShotPointMap* coarse, ShotPointMap& fine);

    class Parts;
    std::unique_ptr<Parts> m_parts;
    int m_matchThreads = 0;
    CmvPairDisagreements m_linkDisagreements;
    CmvRefusedMatches m_refusedMatches;
    bool m_refineFocal = true;
    bool m_refineDistortion = true;
};

// The computation the mosaic kernel derives from; virtual so that the kernel holds one.
class CmvStitchingComputationManual : public virtual CmvStitchingComputationBasic {
public:
    // Stitches a shot with the given first-frame rotation and no matching, which succeeds only
    // for the first shot of a stitch; on failure the shot's rotation is put back.
    bool StitchShotWithRotation(CqdMosaic& mosaic, int32_t shotId, CqdMatrix33 rotation);
};

// The rotation R with R·a[i] ≈ b[i] for pairs of unit rays (Horn's quaternion method). False
// for fewer than two pairs, for rays a that are all parallel, and when the solver fails.
bool AlignRaysByQuaternion(const std::vector<CqdVect3<double>>& a, const std::vector<CqdVect3<double>>& b,
                           CqdMatrix33& rotation);

// The neighbours automatic linking matches each shot with: the shots its field of view overlaps
// by a neighbour's share (FindNeighbourShots). A template's angles are a few degrees off and its
// focal length a few percent, so a shot it shows beside one neighbour or none is the end of a row,
// or a ring's shot whose next neighbour the start turned away: such a shot's neighbours are all
// the shots it overlaps by a forced stitch's share, and it is theirs. A pair never matched is a
// seam no check looks at, and a ring left open there does not hold the focal length.
std::map<int32_t, ShotNeighbourTable> LinkingNeighbours(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic);
