// The patch matcher: refines where a point of one picture lies in another by block matching.
// The patch around the point in the first picture is compared, by the sum of squared
// differences, with every placement inside a search region around a guess in the second
// picture; the best placement is then refined on a grid of 1/s pixel through a bilinear model of
// the second picture. By default both pictures are compared as Laplacian-of-Gaussian planes
// (σ = 2), which the overall brightness of either hardly disturbs. Optionally the patch is also
// turned and scaled about the point, to find the rotation and scale under which it correlates
// best. RGB8 and gray8 pictures are matched; both must be of one kind.
//
//     MatchPatchParams request;
//     request.first = &a;
//     request.second = &b;
//     request.ax = 812.4f, request.ay = 300.0f;  // the point in a
//     request.bx = 790.0f, request.by = 302.0f;  // a guess in b, within the search extents
//     if (MatchPatchPoint(request)) Use(request.bx, request.by, request.score);
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/CqdVect2.h"
#include "image/CqdImage.h"

// How a patch is cut and searched, and how rotation and scale are searched.
struct PatchMatcherSettings {
    int disabled = 0;           // non-zero: a translation match succeeds at once and changes nothing
    int subPixelDivisions = 8;  // the refined offset is a multiple of 1/this on both axes
    // The patch: rows above and below the point, columns right and left of it.
    int up = 5, down = 5, right = 5, left = 5;
    // How far the patch may move from the guess in the second picture.
    int searchUp = 10, searchDown = 10, searchRight = 10, searchLeft = 10;
    int prefilter = 1;  // non-zero: match Laplacian-of-Gaussian planes rather than raw samples
    // Rotation and scale: offsets −(steps − 1) … steps − 1 of the step are tried around the
    // best values so far. The search runs one pass more than the larger refinement count, and
    // between passes a step is divided by its count of steps while the pass number has not
    // gone past its own refinement count.
    double angleStep = 0.017;  // radians
    int angleSteps = 7;
    double scaleStep = 0.01;
    int scaleSteps = 5;
    int angleRefinements = 4, scaleRefinements = 4;
    // A warped patch correlating below this starts the rotation and scale search. Scores reach 1
    // only for a perfect fit, so by default a search that was asked for always runs.
    double scoreThreshold = 1.0;
};

// Float planes of a rectangle of a picture, plane after plane and row after row: red, green and
// blue for RGB8, the grey value for gray8. `ready` marks planes that a caller has filled and
// wants used again as they are.
struct PatchPlanes {
    int width = 0, height = 0, count = 0;
    bool ready = false;
    std::vector<float> values;

    const float* Plane(int k) const { return values.data() + size_t(k) * size_t(width) * size_t(height); }
};

// The samples of the rectangle as float planes. False, changing nothing, for another pixel type
// or a rectangle not wholly inside the picture.
bool SplitColorPlanes(const CqdImage& image, int x, int y, int width, int height, PatchPlanes& planes);

// The Laplacian of Gaussian (σ = 2) of each channel over the rectangle. It is computed over the
// rectangle plus 8 pixels on every side, filtered as one long line (rows end to end, then columns
// end to end): the margin absorbs the start-up of each line and what leaks from the line before.
// False, changing nothing, for another pixel type or when the rectangle with its margin is not
// wholly inside the picture.
bool LaplacianPlanes(const CqdImage& image, int x, int y, int width, int height, PatchPlanes& planes);

// The best placement of the patch planes inside the region planes, as an offset of the patch's
// top-left corner from the region's. The region planes hold the searched region plus one more
// column and row, which the bilinear model blends toward, so placements run over the first
// (width − 1) × (height − 1) samples only. Every integer placement is scored by the sum of squared
// differences (the first of equal costs wins, rows outer); with divisions s > 1 the placements
// from two before to one after the best on each axis are then scored at u, v = 0, 1/s, …
// (s − 1)/s through the bilinear model, which covers two pixels either side, and the least cost
// gives the result. False, changing nothing, when the planes do not
// fit (different plane counts, a region without a placement).
bool SearchPatchOffset(const PatchPlanes& patch, const PatchPlanes& region, int divisions, double& ox, double& oy);

// (1 + NCC)/2 of the rectangles (left, up, right, down around the nearest pixel of each point) of
// two RGB8 or gray8 pictures, every channel of a pixel a value: 1 for equal patches, 0 for a
// patch and its negative. −1 when a rectangle reaches outside its picture, a picture is of
// another kind, or the two give different or no values.
double PatchNCCScore(const CqdImage& a, const CqdVect2<double>& pa, const CqdImage& b, const CqdVect2<double>& pb,
                     int left, int up, int right, int down);

// A width x height image of the picture's kind (RGB8 or gray8) whose pixel (j, i) is the
// bilinear sample of the picture at map · (originX + j, originY + i, 1). Positions mapped to
// x ≤ 0 or y ≤ 0 or beyond the picture stay black; on its last row or column the sample is the
// pixel there. Null for another pixel type, an empty size or when memory runs out.
std::unique_ptr<CqdImage> WarpPatch(const CqdImage& image, int originX, int originY, int width, int height,
                                    const double (&map)[2][3]);

// One translation match of the point pa of `a` into `b`, moving pb: the patch around trunc(pa)
// is searched around trunc(pb) and pb becomes pa moved by the patch's displacement, so it keeps
// pa's fraction. Uses the settings' extents, sub-pixel divisions and prefilter. Planes marked
// ready are used as they are (they must come from the same picture, point and settings); the
// others are filled and marked ready. False, with pb unchanged, for pictures not both RGB8 or
// both gray8, a position beyond any picture, negative extents, a patch that does not fit in `a`
// (with the prefilter's margin) or a search region, clamped into `b`, smaller than the patch.
bool MatchPatchDispatch(const CqdImage& a, PatchPlanes& planesA, const CqdImage& b, PatchPlanes& planesB,
                        const CqdVect2<double>& pa, CqdVect2<double>& pb, const PatchMatcherSettings& settings);

// A matcher for one point: its settings and the warped copies of the first picture's region
// around the point, one per (angle, scale) tried, which it owns. The cache holds at most 500
// warps; making one more empties it first.
class PatchMatcher {
public:
    PatchMatcher() = default;
    explicit PatchMatcher(const PatchMatcherSettings& settings) : settings(settings) {}

    // MatchPatchDispatch with the matcher's settings and planes of its own; true at once when
    // the matcher is disabled.
    bool MatchTranslation(const CqdImage& a, const CqdImage& b, const CqdVect2<double>& pa, CqdVect2<double>& pb);

    // Matches the patch turned by `angle` and scaled by `scale` about pa (searching pb within the
    // search extents), scores it, and when the score stays below the threshold and a search flag
    // is set, refines the flagged ones: each pass tries the offsets around the best (angle,
    // scale) so far (with both flags, only candidates that change both), matching within 2
    // pixels of the position found first, and divides the steps for the next pass. On return angle, scale, pb and score
    // are the best found. False, with everything unchanged but the score, when the first match fails.
    bool MatchRotationScale(const CqdImage& a, const CqdImage& b, const CqdVect2<double>& pa, CqdVect2<double>& pb,
                            bool searchAngle, double& angle, bool searchScale, double& scale, double& score);

    // The region of `a` around pa that rotation and scale matching compares (the patch plus 9
    // pixels on every side) turned by `angle` and scaled about pa, from the cache or made and
    // cached. Warps of another picture or point are dropped first. Null when `a` is neither RGB8
    // nor gray8, the angle, scale or point is no usable number, an extent is negative, or memory
    // runs out. The image stays valid until the
    // next call or ClearWarpedPatches.
    const CqdImage* GetWarpedPatch(const CqdImage& a, const CqdVect2<double>& pa, double angle, double scale);
    void ClearWarpedPatches();
    size_t GetWarpedPatchCount() const { return m_warped.size(); }

    PatchMatcherSettings settings;

private:
    struct Best {
        double score, angle, scale;
        CqdVect2<double> position;
    };
    struct RotationScaleRun;

    void RefineRotationScale(RotationScaleRun& run, Best& best);
    bool SearchRotationScaleStep(RotationScaleRun& run, double angleStep, double scaleStep, Best& best);
    bool TryRotationScale(RotationScaleRun& run, double angle, double scale, CqdVect2<double>& pb, double& score);

    std::map<std::pair<double, double>, std::unique_ptr<CqdImage>> m_warped;
    // What the cached warps were made from.
    const CqdImage* m_warpedImage = nullptr;
    CqdVect2<double> m_warpedPoint;
};

// The request of MatchPatchPoint: pictures, points, what to search, the matcher's settings, and
// the answer (bx, by, angle, scale, score).
struct MatchPatchParams {
    const CqdImage* first = nullptr;
    const CqdImage* second = nullptr;
    float ax = 0, ay = 0;  // the point in the first picture
    float bx = 0, by = 0;  // in: the guess in the second picture; out: the match
    bool searchAngle = false;
    double angle = 0;  // radians, in/out
    bool searchScale = false;
    double scale = 1;  // in/out
    PatchMatcherSettings settings;
    double score = -1;  // out: (1 + NCC)/2 of the matched patches, −1 when they cannot be scored
};

// Matches one point with a matcher made for it: rotation and scale matching when either search
// flag is set, else a translation match, whose score is then taken at the match.
bool MatchPatchPoint(MatchPatchParams& request);
