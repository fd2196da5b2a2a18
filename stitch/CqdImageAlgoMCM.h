// Correlation matching over grey pyramids: the points of one picture are looked for in an
// overlapping picture, from the coarsest level to the finest. At each level every point is
// searched by normalised cross-correlation in a small square around where the current homography
// predicts it, the homography is refitted to the matches by least median of squares, and both
// move on to the next finer level. The result is the mean final correlation score in (0, 1]
// ((1 + NCC)/2 over 11x11 windows at level 0), or -2 when matching fails.
//
// Homographies map pixels of the first picture to pixels of the second at one pyramid level;
// one level finer, H02 and H12 double and H20 and H21 halve. The second picture is warped
// through H lazily, cell by cell, into a float cache around the points only.
//
//     CqdImageAlgoMCM_Impl matcher;
//     MatchParams coarse{searchRadius, 6, 0.6f};
//     double score = matcher.MatchImagePyramids(H, a, b, coarsePoints, matched, &coarse, nullptr, 0, 2, false,
//                                               levels, nullptr);
#pragma once

#include <vector>

#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"
#include "image/CqdImage.h"
#include "stitch/CqdComputationProgress_Itf.h"
#include "stitch/CqdImageLMS.h"
#include "stitch/GreyPyramid.h"

struct MatchParams {
    int searchRadius = 5;  // S: how far from the predicted place a point is looked for
    int windowHalf = 5;    // W: the correlation window is (2W + 1) x (2W + 1)
    float threshold = 0.7f;
};

struct MatchStats {
    int matched = 0;
    int unmatched = 0;
    float mean = -2.0f;  // mean correlation of the matched points; -2 when none matched
};

// The lens of a picture, for matches that follow its distortion: the linear intrinsics (pixels of
// level 0) and the radial coefficient of its camera (CqdDisto1Camera's model).
struct MatchLens {
    CqdMatrix23 intrinsics{{{1, 0, 0}, {0, 1, 0}}};
    double distortion = 0;
};

// Where a point of the first picture lands in the second at one pyramid level. Without lenses it
// is H's image of the point. With the two pictures' lenses, H maps undistorted (ideal) pixels: the
// point is undistorted in the first picture, mapped by H and distorted into the second, which
// follows a lens that no homography of the real pixels can. `levelScale` is 2^-level.
class MatchMapping {
public:
    explicit MatchMapping(const CqdMatrix33& h) : m_h(h) {}
    MatchMapping(const CqdMatrix33& h, const MatchLens* a, const MatchLens* b, double levelScale)
        : m_h(h), m_a(a), m_b(b), m_scale(levelScale) {}

    // False when the point has no image (behind the second camera, beyond what a lens images).
    bool Map(const CqdVect2<double>& p, CqdVect2<double>& out) const;
    // A point of the first (second) picture at this level in the ideal pixels H works in.
    bool ToIdealFirst(const CqdVect2<double>& p, CqdVect2<double>& out) const { return ToIdeal(m_a, p, out); }
    bool ToIdealSecond(const CqdVect2<double>& p, CqdVect2<double>& out) const { return ToIdeal(m_b, p, out); }
    bool FollowsLenses() const { return m_a != nullptr && m_b != nullptr; }

private:
    bool ToIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const;
    bool FromIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const;

    const CqdMatrix33& m_h;
    const MatchLens* m_a = nullptr;
    const MatchLens* m_b = nullptr;
    double m_scale = 1.0;
};

// The finest level's ceiling on the outlier distance, in pixels, whatever the picture's size. The
// matcher's windows are as many pixels on a small picture as on a large one and cover more of the
// scene there, so matches of the ground below a moved camera scatter by a few pixels at any size:
// on 460-pixel copies of hand-held shots they needed more than 1.5 % of the picture (7 pixels),
// where the originals held them within 0.9 %. The coarser levels only show the finest where to look.
inline constexpr double kFinestInlierCeiling = 10.0;

// The core of a match is the points its turn lays within the robust fit's fixed outlier distance
// (kLmsThreshold) or, on a picture longer than 3000 pixels, within this share of its longer side.
// The far façades of a town square lie on a right turn to the matcher's precision in a small
// picture; a hand-held camera that moved a few centimetres shifts them by an angle, as many more
// pixels as the picture is larger: at 4096 pixels, two neighbours of a row of three kept less
// than a third of their points within 3 pixels, and the row was refused where its copies at 2560
// pixels stitched.
inline constexpr double kCoreShare = 0.001;

// What a caller may add to a match: the two pictures' lenses (both or none; see MatchMapping), and
// what the last robust fit kept: how many points correlated above the threshold and how many of
// them the fitted homography explains (the rest were pruned as outliers).
//
// With `turnOnly` (and both lenses) every level is fitted by a turn of the camera about its
// centre rather than by a free homography (CqdImageLMSRotation), its focal length free by a
// factor with `freeFocal`, outliers pruned from the spread of the fit's residuals but never
// beyond `inlierCeiling` times the longer side of the level's picture (at the finest level, not
// below kFinestInlierCeiling pixels); `spread` then answers the distance (level-0 pixels) beyond
// which the last fit pruned, `loose` whether that was the ceiling, `core` how many points it lays
// within the core distance (kCoreShare, at the level fitted), `focalFactor` the factor it found
// and `rotation` the turn (the first picture's camera frame onto the second's).
struct MatchOptions {
    const MatchLens* lensA = nullptr;
    const MatchLens* lensB = nullptr;
    int correlated = 0;
    int inliers = 0;
    bool turnOnly = false;
    bool freeFocal = false;
    double inlierCeiling = 0.015;
    double spread = 0;
    bool loose = false;
    int core = 0;
    double focalFactor = 1;
    CqdMatrix33 rotation;
};

// Asked after each level's matching pass; false makes the match fail.
using LevelCallback = bool (*)(const MatchStats& stats, double parameter, void* user);

// How MatchImagePyramids runs its levels.
enum MatchMode : int {
    kMatchOnce = 0,           // match and fit once per level
    kMatchKnownPairs = 1,     // match only while fewer than four pairs are known; one fit per level
    kMatchTwice = 2,          // match, fit, forget the matches, match again, fit again
    kMatchTwiceCoarsest = 3,  // as kMatchTwice at the coarsest level, then straight to level 0
};

class CqdImageAlgoMCM : public virtual CqdComputationProgress_Itf {
public:
    // H maps level levels−1 of a to the same level of b on entry and level 0 to level 0 on
    // return. `first` holds points of a at level levels−1. `second` gives known pairs (mode 1)
    // and, with copyBack, receives the matches in level-0 pixels of b. Without coarse parameters
    // the coarsest level is searched like the others (radius 5, window 5, threshold 0.7).
    // Returns the mean final score or -2: a level whose mean correlation stays below its
    // threshold, a callback that refuses a level, or at most six points with a final score.
    double MatchImagePyramids(CqdMatrix33& h, const GreyPyramid& a, const GreyPyramid& b, const CqdPointMap& first,
                              CqdPointMap& second, const MatchParams* coarse, LevelCallback callback, double parameter,
                              int mode, bool copyBack, int levels, void* user, MatchOptions* options = nullptr);
};

// A matcher used on its own: progress is ignored and it always continues.
class CqdImageAlgoMCM_Impl : public CqdImageAlgoMCM {
public:
    bool CheckContinue() override { return true; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
};

// One matching pass on two level images (gray8, gray16, float, or RGB8 and RGB16 which are
// taken in grey): `second` gains the match of every point of `first` that matched and loses the
// others. Other pixel types match nothing.
MatchStats MatchPoints(const CqdPointMap& first, const CqdMatrix33& h, const CqdImage& a, const CqdImage& b,
                       const MatchParams& params, CqdPointMap& second);
MatchStats MatchPointsFloat(const CqdPointMap& first, const CqdMatrix33& h, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second);
MatchStats MatchPointsFloat(const CqdPointMap& first, const MatchMapping& mapping, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second);

// The best correlation above the threshold of the window around trunc(p) in a with the windows
// of the warped b within the search radius, and in `out` where p moved by that offset lands in b; -2 (and
// out = trunc(p)) when the point is too near a's border, its search area maps outside b, or no
// correlation exceeds the threshold. The cache is (wA + 2S) x (hA + 2S), cell (x + S, y + S)
// for pixel (x, y) of a.
double SearchBestCorrelation(const CqdVect2<double>& p, const CqdMatrix33& h, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params);
double SearchBestCorrelation(const CqdVect2<double>& p, const MatchMapping& mapping, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params);
// The fraction of a pixel to add to the best whole offset (bestX, bestY) of the window around
// (i, j) in a: the shift of the warped window (cache cells, offset by the search radius) that
// explains the first window best up to gain and offset. (0, 0) when the cells around it are not
// all sampled or the shift would leave the pixel.
CqdVect2<double> RefineOffset(const CqdImageGrayF& a, const CqdImageGrayF& cache, int i, int j, int windowHalf,
                              int searchRadius, int bestX, int bestY);
// Samples b at H(x, y) into the unsampled cells of the rectangle; true, changing nothing, when the
// rectangle maps wholly outside b.
bool FillWarpCache(CqdImageGrayF& cache, const CqdImageGrayF& b, int x0, int y0, int x1, int y1, const CqdMatrix33& h,
                   int searchRadius);
bool FillWarpCache(CqdImageGrayF& cache, const CqdImageGrayF& b, int x0, int y0, int x1, int y1,
                   const MatchMapping& mapping, int searchRadius);
void ClearWarpCache(CqdImageGrayF& cache);

// (1 + NCC)/2 of the (2r + 1)² samples around p in a and their images through H in b, or 0 when
// any sample falls outside its picture (or behind the second camera).
double FinalMatchScore(const CqdMatrix33& h, const CqdImage& a, const CqdImage& b, const CqdVect2<double>& p,
                       int halfSize);
double FinalMatchScore(const MatchMapping& mapping, const CqdImage& a, const CqdImage& b, const CqdVect2<double>& p,
                       int halfSize);
// The grey value of a pixel: the sample of a one-channel image, 0.299 R + 0.587 G + 0.114 B of an
// RGB8 or RGB16 one, 0 for other layouts. False outside the image.
bool SampleLuma(const CqdImage& image, int column, int row, double& value);
// Mean and population variance (mean of squares minus squared mean).
void MeanAndVariance(const double* values, int count, double& mean, double& variance);

// A feature of a seeded match: a scalar attribute that partners must share and two homogeneous
// image points at the coarsest level, its position first.
struct CqdFeatureRecord {
    double attribute = 0;
    CqdVect3<double> points[2];
};

// Accepts a level when more than five points matched.
bool MatchMoreThanFive(const MatchStats& stats, double parameter, void* user);
// Attributes within 0.6 between f1 and g1 and between f2 and g2, and squared distances |f1 f2|²
// and |g1 g2|² within a ratio of 1.44 both ways.
bool FeaturePairsCompatible(const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                            const CqdFeatureRecord& g2);
// The homography taking the four points of f1 and f2 onto those of g1 and g2; false when they
// determine none.
bool TransformFromTwoPairs(const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                           const CqdFeatureRecord& g2, CqdMatrix33& h);
// Matching seeded by every compatible pairing of two features of a with two of b: the first
// score above 0.6, else the last score (0 when no seed was tried).
double MatchFromFeaturePairs(const GreyPyramid& a, const GreyPyramid& b, const std::vector<CqdFeatureRecord>& fa,
                             const std::vector<CqdFeatureRecord>& fb, const CqdPointMap& first, CqdPointMap& second,
                             int levels);
// The same with seeds from the camera rotation that carries the two pairs' rays onto each other,
// for a camera (at the coarsest level; its own rotation is not used) shared by both pictures; a
// seed scoring above 0.7 is refined over all levels and accepted above 0.7.
double MatchFromFeaturePairsWithCamera(const GreyPyramid& a, const GreyPyramid& b,
                                       const std::vector<CqdFeatureRecord>& fa, const std::vector<CqdFeatureRecord>& fb,
                                       const CqdDisto1Camera& camera, const CqdPointMap& first, CqdPointMap& second,
                                       int levels);
// MatchPoints through the homography from the camera to the same camera without distortion
// or rotation.
MatchStats MatchPointsWithCamera(const CqdPointMap& first, const CqdDisto1Camera& camera, const CqdImage& a,
                                 const CqdImage& b, const MatchParams& params, CqdPointMap& second);
