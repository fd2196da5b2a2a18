#include "stitch/CmvFocalDistoRefinement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/miniMinpack.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentCheck.h"
#include "stitch/CmvAlignmentSupport.h"

namespace {

// Below 10 px and above 6000 px a focal length is pushed back by a quadratic penalty.
constexpr double kLowFocalPenalty = 5.0;
constexpr double kHighFocalPenalty = 0.5;
constexpr double kLowPenaltyFocal = 10.0;
constexpr double kHighPenaltyFocal = 6000.0;
constexpr double kNoScore = 1e9;
// The grid search refuses a focal length further than this share from where it started.
constexpr double kSearchFocalReach = 0.2;
// Two shots fold onto each other when a refinement leaves their optical axes less than this share
// of the angle they had between them.
constexpr double kFoldedShare = 0.5;
// No grid axis is longer than this, whatever values a corrupt camera brings.
constexpr int kMaxGridSteps = 10000;
// The far scene's points of a linked pair: those within this many times the median pair's densest
// core (see DensestTurnDistances) of the pair's own densest turn. Near things seen from a camera
// moved by a few centimetres fit no turn, and a lens refined on every point bends to lay them: on a
// hand-held ring whose one shot saw only near ground past both its edges, it ended with a
// distortion of 0.019 where the truth was 0.030. Through it the far scene's links kept their
// densest quarters 0.2 to 0.3 pixels from their turns, against the ground links' 0.6 to 1.0; through
// the true lens they keep them within 0.02 to 0.04. Refined on the points within ten times the
// median core, chosen again through each refined lens, the lens came within 0.0002 of the truth.
// Three times left too few points at the pictures' edges to hold a focal length: on a tilted ring
// of real photographs the lens came out 2.6 % short. The median core follows the noise of the
// matches: a tenth of a pixel on clean shots, pixels on real ones.
constexpr double kFarSceneShare = 10.0;
// ... and never closer than this many pixels: on exact points every distance is the solver's
// rounding, and a share of it would keep an arbitrary few.
constexpr double kFarSceneFloor = 0.1;
// The far scene's points are chosen again through each lens refined on them, this many times at
// most: through a lens bent by near things, the far scene's own points lie looser on their turns.
constexpr int kFarSceneRounds = 3;

double FocalPenalty(double f) {
    if (f < kLowPenaltyFocal) return kLowFocalPenalty * (f - kLowPenaltyFocal) * (f - kLowPenaltyFocal);
    if (f > kHighPenaltyFocal) return kHighFocalPenalty * (f - kHighPenaltyFocal) * (f - kHighPenaltyFocal);
    return 0.0;
}

// The lens a refinement starts from: the first shot's first-frame values.
bool StartLens(CqdMosaic& mosaic, double& focal, double& distortion) {
    CqdMosaicIterator first(mosaic);
    CqdCamera* camera = first.IsDone() ? nullptr : mosaic.FindShotCamera(first.GetShotId());
    if (camera == nullptr) return false;
    focal = camera->GetFirstFocal();
    distortion = camera->GetFirstDistortion();
    return true;
}

// x in the layout of the flags: the focal length first when it is refined.
int Pack(const FocalDistoContext& c, double focal, double distortion, double* x) {
    int n = 0;
    if (c.refineFocal) x[n++] = focal;
    if (c.refineDistortion) x[n++] = distortion;
    return n;
}

// Re-solves the mosaic at (focal, distortion) and answers the residuals.
std::vector<double> Evaluate(FocalDistoContext& c, double focal, double distortion) {
    double x[2];
    const int n = Pack(c, focal, distortion, x);
    std::vector<double> residuals(size_t(std::max(c.mosaic->GetShotCount(), 1)));
    FocalDistoResiduals(&c, int(residuals.size()), n, x, residuals.data());
    return residuals;
}

// from, from·factor, ... while below `below` (nothing when from is not positive).
std::vector<double> Geometric(double from, double below, double factor) {
    std::vector<double> values;
    for (double v = from; v > 0 && v < below && int(values.size()) < kMaxGridSteps; v *= factor) values.push_back(v);
    return values;
}

// The positive values of from, from + step, ... while below `below`.
std::vector<double> Arithmetic(double from, double below, double step) {
    std::vector<double> values;
    for (int i = 0; i < kMaxGridSteps && from + i * step < below; ++i)
        if (from + i * step > 0) values.push_back(from + i * step);
    return values;
}

// count values from `from` by `step`, each computed afresh so that no rounding accumulates.
std::vector<double> Steps(double from, int count, double step) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(from + i * step);
    return values;
}

}  // namespace

int FocalDistoResiduals(void* data, int m, int /*n*/, const double* x, double* residuals) {
    FocalDistoContext& c = *static_cast<FocalDistoContext*>(data);
    ++c.evaluations;
    const double focal = c.refineFocal ? x[0] : 0.0;
    const double distortion = c.refineDistortion ? x[c.refineFocal ? 1 : 0] : 0.0;
    c.lastSolveAccepted = c.computation->RestitchWithFocalDisto(*c.mosaic, c.refineFocal, focal, c.refineDistortion,
                                                                distortion, *c.points);
    if (c.lastSolveAccepted) {
        std::vector<double> out;
        c.computation->ComputeMarkerResiduals(*c.mosaic, out, *c.points);
        for (int i = 0; i < m; ++i) residuals[i] = i < int(out.size()) ? out[size_t(i)] : 0.0;
    } else {
        std::fill(residuals, residuals + m, kRejectedSolveResidual);
    }
    return 0;
}

bool FocalDistoInRange(const FocalDistoContext& c, double focal, double distortion) {
    if (c.refineFocal) {
        const double t = std::trunc(std::fabs(focal));
        if (!(t > kMinFocal && t < kMaxFocal)) return false;
    }
    return !c.refineDistortion || (distortion > kMinDistortion && distortion < kMaxDistortion);
}

bool OptimizeFocalDisto(FocalDistoContext& c, double focal, double distortion) {
    double x[2];
    const int n = Pack(c, focal, distortion, x);
    const int m = c.mosaic->GetShotCount();
    // Fewer residuals than values: the driver refuses the drive and the start values, which
    // prove nothing, would pass for a result.
    const bool drivable = m >= n;
    // The driver's own verdict is not the judge: a drive that stops at its evaluation limit still
    // leaves values that the range check and the final re-solve can judge.
    if (drivable)
        miniLeastSquares(m, n, x, nullptr, nullptr, nullptr, FocalDistoResiduals,
                         static_cast<MiniJacobianFunctionData>(nullptr), static_cast<MiniPrintFunctionData>(nullptr),
                         &c, c.tolerance, 0);
    if (c.refineFocal) x[0] = std::fabs(x[0]);
    const double f = c.refineFocal ? x[0] : focal;
    const double k = c.refineDistortion ? x[n - 1] : distortion;
    Evaluate(c, f, k);
    return drivable && c.lastSolveAccepted && FocalDistoInRange(c, f, k);
}

namespace {

// How one member of the search family walks and scores its grids.
struct SearchPlan {
    std::vector<double> (*coarseFocals)(double f0);
    std::vector<double> coarseDistortions;
    std::vector<double> (*fineFocals)(double best);
    std::vector<double> (*fineDistortions)(double best);
    bool scoreTimesFocal;       // score f·Σ residuals, else Σ residuals
    bool distortionLowerBound;  // the plausible coefficient is above -1 as well as below 5
};

bool GridSearch(FocalDistoContext& c, double f0, double k0, bool runCoarse, const SearchPlan& plan) {
    double bestScore = kNoScore, bestF = f0, bestK = k0;
    // A refined parameter runs over its grid; one that is not refined takes its value once.
    auto grid = [&](const std::vector<double>& focals, const std::vector<double>& distortions) {
        for (double f : c.refineFocal ? focals : std::vector<double>{f0})
            for (double k : c.refineDistortion ? distortions : std::vector<double>{k0}) {
                const std::vector<double> r = Evaluate(c, f, k);
                const double sum = std::accumulate(r.begin(), r.end(), 0.0);
                const double score = plan.scoreTimesFocal ? f * sum : sum;
                if (score < bestScore) bestScore = score, bestF = f, bestK = k;
            }
    };
    auto plausible = [&] {
        if (c.refineFocal && !(bestF < 2 * f0 && bestF < kMaxFocal)) return false;
        // A grid point far from the start is where a degenerate solution scores best (the shots
        // shrunk onto each other), not a lens the start was near.
        if (c.refineFocal && !(std::fabs(bestF / f0 - 1) <= kSearchFocalReach)) return false;
        if (!c.refineDistortion) return true;
        return bestK < kMaxDistortion && (!plan.distortionLowerBound || bestK > kMinDistortion);
    };

    if (runCoarse) grid(plan.coarseFocals(f0), plan.coarseDistortions);
    if (!plausible()) return false;
    bestScore = kNoScore;
    grid(plan.fineFocals(bestF), plan.fineDistortions(bestK));
    if (!plausible()) return false;
    Evaluate(c, bestF, bestK);
    return c.lastSolveAccepted;
}

}  // namespace

bool SearchFocalDisto(FocalDistoContext& c, double f0, double k0, bool adjusted) {
    static const SearchPlan plan{
        [](double f) { return Geometric(0.5 * f, std::min(1.5 * f, kMaxFocal), 1.1); },
        Steps(-1.0, 20, 0.1),
        [](double best) { return Geometric(0.9 * best, 1.1 * best, 1.02); },
        [](double best) { return Steps(best - 0.1, 10, 0.02); },
        true,
        true,
    };
    return GridSearch(c, f0, k0, !adjusted, plan);
}

bool SearchFocalDistoAdditive(FocalDistoContext& c, double f0, double k0) {
    static const SearchPlan plan{
        [](double f) { return Arithmetic(0.4 * f, std::min(2 * f, kMaxFocal), 20.0); },
        Steps(-0.1, 10, 0.1),
        [](double best) { return Arithmetic(best - 50.0, best + 50.0, 5.0); },
        [](double best) { return Steps(best - 0.1, 20, 0.01); },
        false,
        false,
    };
    return GridSearch(c, f0, k0, true, plan);
}

bool AutoAdjustFocalDisto(FocalDistoContext& c, bool useSearch, bool adjusted) {
    if (!c.refineFocal && !c.refineDistortion) return true;
    double f0 = 0, k0 = 0;
    if (!StartLens(*c.mosaic, f0, k0)) return false;

    bool ok = OptimizeFocalDisto(c, f0, k0);
    if (useSearch && !ok) ok = SearchFocalDisto(c, f0, k0, adjusted);
    if (!ok) Evaluate(c, f0, k0);
    return ok;
}

namespace {

// The points of every linked pair near the turn of its densest quarter (kFarSceneShare), each
// pair's under ids of its own so that a point that two pairs share can leave one and stay in the
// other; a pair with too few points to find that turn keeps them all. The residuals and the solve
// measure linked pairs alone, and the ids of other pairs are never compared. False when every
// point is kept.
bool FarScenePoints(CqdMosaic& mosaic, const ShotPointMap& points, ShotPointMap& kept) {
    struct Pair {
        int32_t a, b;
        std::map<int32_t, double> distances;  // empty: every shared point is kept
    };
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next())
        if (points.count(it.GetShotId())) ids.push_back(it.GetShotId());
    std::vector<Pair> pairs;
    std::vector<double> cores;
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j) {
            if (!mosaic.AreShotsLinked(ids[i], ids[j])) continue;
            Pair pair{ids[i], ids[j], {}};
            double core = 0;
            if (DensestTurnDistances(mosaic, points, pair.a, pair.b, core, pair.distances))
                cores.push_back(core);
            else
                pair.distances.clear();
            pairs.push_back(std::move(pair));
        }
    const double bound = cores.empty() ? 0.0 : std::max(kFarSceneFloor, kFarSceneShare * Quantile(cores, 0.5));
    kept.clear();
    bool leftOut = false;
    int32_t next = 0;
    for (const Pair& pair : pairs) {
        const std::map<int32_t, CqdVect2<double>>& a = points.at(pair.a);
        const std::map<int32_t, CqdVect2<double>>& b = points.at(pair.b);
        std::map<int32_t, CqdVect2<double>>& keptA = kept[pair.a];
        std::map<int32_t, CqdVect2<double>>& keptB = kept[pair.b];
        for (const auto& [id, p] : a) {
            const auto q = b.find(id);
            if (q == b.end()) continue;
            if (!pair.distances.empty()) {
                const auto d = pair.distances.find(id);
                if (d == pair.distances.end() || !(d->second <= bound)) {
                    leftOut = true;
                    continue;
                }
            }
            keptA.emplace(next, p);
            keptB.emplace(next, q->second);
            ++next;
        }
    }
    return leftOut;
}

// The world direction of every shot's optical axis.
std::map<int32_t, CqdVect3<double>> OpticalAxes(CqdMosaic& mosaic) {
    std::map<int32_t, CqdVect3<double>> axes;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        CqdDisto1Camera camera;
        if (FirstFrameCamera(mosaic, it.GetShotId(), camera))
            axes[it.GetShotId()] = CameraPixelToWorldRay(camera, camera.Project({0.0, 0.0, 1.0}));
    }
    return axes;
}

double AngleOf(const CqdVect3<double>& a, const CqdVect3<double>& b) {
    const double cross = std::hypot(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return std::atan2(cross, a.x * b.x + a.y * b.y + a.z * b.z);
}

// Whether a refined mosaic folds two linked shots onto each other: their axes less than half as far
// apart as before, which fits the shared points by shrinking the panorama rather than by a lens.
bool FoldsShots(CqdMosaic& mosaic, const std::map<int32_t, CqdVect3<double>>& axesBefore) {
    const std::map<int32_t, CqdVect3<double>> axes = OpticalAxes(mosaic);
    for (const auto& [a, axisA] : axes)
        for (const auto& [b, axisB] : axes) {
            if (a >= b || !mosaic.AreShotsLinked(a, b) || !axesBefore.count(a) || !axesBefore.count(b)) continue;
            if (AngleOf(axisA, axisB) < kFoldedShare * AngleOf(axesBefore.at(a), axesBefore.at(b))) return true;
        }
    return false;
}

enum class LensRefinement { kFailed, kConfirmed, kRefined };

// One refinement of the lens on `points`. Refined: the mosaic holds the better lens and the
// rotations solved on `points`. Confirmed or failed: every camera is as it was.
LensRefinement RefineLens(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic, bool refineFocal,
                          bool refineDistortion, const ShotPointMap& points, bool& adjusted) {
    const CmvCameraSnapshot before(mosaic);
    const std::map<int32_t, CqdVect3<double>> axesBefore = OpticalAxes(mosaic);
    std::vector<double> residuals;
    const double residualBefore = computation.ComputeMarkerResiduals(mosaic, residuals, points);
    FocalDistoContext context;
    context.computation = &computation;
    context.mosaic = &mosaic;
    context.points = &points;
    context.refineFocal = refineFocal;
    context.refineDistortion = refineDistortion;
    // Each attempt leaves its result in the mosaic. One with shots folded onto each other is no
    // result, nor one that ends worse than the cameras started. But every trial re-solves the
    // rotations, and the solver lands a hair off the rotations the cameras already have (those of
    // a reopened project, rounded as saved, or of an exact fit): from a lens that is already the
    // best, every trial, the start's own included, ends a hair above the start. A result no worse
    // than the refinement's own measure of the start lens found no better lens than the start:
    // the start's cameras stay, and that is a success that changes nothing.
    double startFocal = 0, startDistortion = 0;
    const bool hasStart = StartLens(mosaic, startFocal, startDistortion);
    auto attempt = [&](bool useSearch) {
        if (!AutoAdjustFocalDisto(context, useSearch, adjusted) || FoldsShots(mosaic, axesBefore))
            return LensRefinement::kFailed;
        const double residualAfter = computation.ComputeMarkerResiduals(mosaic, residuals, points);
        if (residualAfter <= residualBefore) return LensRefinement::kRefined;
        if (!hasStart) return LensRefinement::kFailed;
        // The start lens re-solved from the start's rotations, as the refinement's first trial was.
        before.Restore(mosaic);
        Evaluate(context, startFocal, startDistortion);
        const bool noWorse = context.lastSolveAccepted &&
                             residualAfter <= computation.ComputeMarkerResiduals(mosaic, residuals, points);
        before.Restore(mosaic);
        return noWorse ? LensRefinement::kConfirmed : LensRefinement::kFailed;
    };
    LensRefinement outcome = attempt(false);
    if (outcome != LensRefinement::kFailed) return outcome;
    // The search starts from the cameras the refinement started with, not from the solution just
    // refused: its grid is laid around the start.
    before.Restore(mosaic);
    outcome = attempt(true);
    // Every attempt failed: the shots get back exactly the cameras they had, rotations included.
    if (outcome == LensRefinement::kFailed) before.Restore(mosaic);
    return outcome;
}

}  // namespace

bool CmvStitchingComputationBasic::AutoAdjust(CqdMosaic& mosaic, bool refineFocal, bool refineDistortion,
                                              const ShotPointMap& points, bool& adjusted) {
    if (!refineFocal && !refineDistortion) return false;
    if (RefineLens(*this, mosaic, refineFocal, refineDistortion, points, adjusted) == LensRefinement::kFailed)
        return false;
    adjusted = true;
    return true;
}

bool RefineLensOnFarScene(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic, bool refineFocal,
                          bool refineDistortion, const ShotPointMap& points) {
    if (!refineFocal && !refineDistortion) return false;
    bool refined = false, adjusted = true;
    for (int round = 0; round < kFarSceneRounds; ++round) {
        ShotPointMap far;
        if (!FarScenePoints(mosaic, points, far) ||
            RefineLens(computation, mosaic, refineFocal, refineDistortion, far, adjusted) != LensRefinement::kRefined)
            break;
        refined = true;
    }
    return refined;
}

bool CmvStitchingComputationBasic::RestitchWithFocalDisto(CqdMosaic& mosaic, bool setFocal, double focal,
                                                          bool setDistortion, double distortion,
                                                          const ShotPointMap& points) {
    if (!setFocal && !setDistortion) return true;
    ShotValueMap focals, distortions;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        if (setFocal) focals[it.GetShotId()] = focal;
        if (setDistortion) distortions[it.GetShotId()] = distortion;
    }
    return AdjustGroup(mosaic, focals, distortions, points);
}

double CmvStitchingComputationBasic::ComputeMarkerResiduals(CqdMosaic& mosaic, std::vector<double>& residuals,
                                                            const ShotPointMap& points) {
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) ids.push_back(it.GetShotId());
    const size_t m = ids.size();
    residuals.assign(m, 0.0);
    std::vector<CqdDisto1Camera> cameras(m);
    std::vector<bool> hasCamera(m);
    std::vector<const std::map<int32_t, CqdVect2<double>>*> shotPoints(m, nullptr);
    for (size_t i = 0; i < m; ++i) {
        hasCamera[i] = FirstFrameCamera(mosaic, ids[i], cameras[i]);
        auto it = points.find(ids[i]);
        if (it != points.end()) shotPoints[i] = &it->second;
    }
    for (size_t i = 0; i < m; ++i) {
        if (!hasCamera[i] || shotPoints[i] == nullptr) continue;
        for (size_t j = i + 1; j < m; ++j) {
            if (!hasCamera[j] || shotPoints[j] == nullptr || !mosaic.AreShotsLinked(ids[i], ids[j])) continue;
            // The disagreement in pixels (the chord times the focal length): as an angle it would
            // shrink as the focal length grows, and the noise of the matches alone would pull the
            // focal length up.
            const double scale = 0.5 * (cameras[i].GetIntrinsics().m[0][0] + cameras[j].GetIntrinsics().m[0][0]);
            ForEachSharedPoint(*shotPoints[i], *shotPoints[j],
                               [&](const CqdVect2<double>& p, const CqdVect2<double>& q) {
                                   const CqdVect3<double> wi = CameraPixelToWorldRay(cameras[i], p);
                                   const CqdVect3<double> wj = CameraPixelToWorldRay(cameras[j], q);
                                   const double dx = wi.x - wj.x, dy = wi.y - wj.y, dz = wi.z - wj.z;
                                   const double e2 = scale * scale * (dx * dx + dy * dy + dz * dz);
                                   residuals[i] += e2;
                                   residuals[j] += e2;
                               });
        }
    }
    double sum = 0.0;
    for (size_t i = 0; i < m; ++i) {
        residuals[i] = std::sqrt(residuals[i]);
        if (hasCamera[i]) residuals[i] += FocalPenalty(cameras[i].GetIntrinsics().m[0][0]);
        sum += residuals[i] * residuals[i];
    }
    return std::sqrt(sum);
}
