// Automatic linking of a whole stitch: every shot matched against every shot its field of view
// overlaps, the matches screened for the ones a turning camera can have made, the rotations
// solved, links the solution cannot close dropped, and everything matched again through the
// refined lens until the lens settles.
//
// Real shots are not taken from one point: a hand-held camera moves a few centimetres, near
// objects shift against the far scene, people walk. No pixel distance tells a wrong match from
// such a match, so nothing here refuses a match for what it leaves unexplained. A match is
// refused when it is wrong: when its two directions imply different turns, when its focal length
// is far from what the other matches agree on, or when the solution of all the others cannot
// place the pair where its points say.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "geometry/CqdCamera.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentCheck.h"
#include "stitch/CmvAlignmentSupport.h"
#include "stitch/CmvFocalDistoRefinement.h"
#include "stitch/CmvPairMatching.h"
#include "stitch/CmvShotStitching.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CqdStitchConstants.h"

namespace {

using Pair = std::pair<int32_t, int32_t>;
using PairSet = std::set<Pair>;

// Matching again after the first pass at most this many times.
constexpr int kRelinkPasses = 3;
// Below this lens movement (pixels) the fine points of a linked pair are searched straight where
// the cameras put them: well inside the fine search radius.
constexpr double kFineOnlyShift = 2.0;
// A lens counts as settled when the refinement moves no pixel of the picture further than this
// from where the lens the last pass matched with put it. Matching again from a lens that moved
// less than the fine search follows finds the linked pairs' fine points where they were, and
// refines the same lens: on hand-held shots such a pass moved the lens by a pixel, back and
// forth, for a third of the run's time.
constexpr double kLensSettled = kFineOnlyShift;
// A first-pass match whose fit scaled the focal length by a factor this far (as a logarithm) from
// the one the pass's matches agree on found another picture than the one its pair shows.
constexpr double kFactorTolerance = 0.25;
// A link whose own points fit no turn this many times worse than the median link's fit is dropped,
// and never one that fits to better than kIncoherentFloor pixels: on clean shots the median link
// fits to a tenth of a pixel, and a few tenths are the matcher's noise. A link that fits no turn to
// a pixel mixes depths at any size; the alignment check's floor of two pixels would let such links
// stand in small pictures, holding a shot a degree off the far scene (10 to 20 pixels at 1024).
constexpr double kIncoherentShare = 3.0;
constexpr double kIncoherentFloor = 1.0;
// ... and the links of a shot that overlaps several neighbours when none of them fits its turn to
// better than this many pixels (nor kIncoherentShare times the median link's fit): nothing holds
// that shot to the far scene. On a ring whose one shot sees near ground on both sides, its ground
// links fitted their turns to 0.6 to 0.9 pixels where the clean links fitted to 0.1, and held the
// far scene 2 to 19 pixels off; one of them kept alone when the other was dropped did the same. A
// clean link holding a shot alone the same way fitted to 0.3. The end of an open row overlaps only
// the link that holds it, and is judged as any link.
constexpr double kLooseShotFloor = 0.5;
// ... and the links of such a shot when none of them keeps a core of points on its turn (see
// LinkDisagreement) this many times looser than the median link's core, nor within
// kLooseShotFloor. Links that mix near things into the far scene fit their turns as loosely as
// links of near ground only, but keep their far points on them: on a ring whose one shot saw near
// ground past both its edges, the two links of that shot fitted their turns to 1.9 and 2.8 pixels
// and links of far façades with bollards before them to 1.4 and 2.0, where the clean links fitted
// to 0.5. Their cores were 1.1 and 1.3 pixels, against 0.4 and 0.6, and 0.2 to 0.3; the shot stood
// 15 pixels off the far scene. On 25 hand-held photographs of a town square in three rows, at full
// and at half size, every shot kept a core within 1.9 times the median link's.
constexpr double kLooseCoreShare = 2.5;
// The two directions of a pair imply the same turn to within their larger outlier distance, and
// never less than this many pixels.
constexpr double kDirectionFloor = 3.0;
// Two directions further apart than this share of the picture's longer side (and kDirectionFloor)
// may hold a pattern beside the true place, and their pair is searched again at the wider radii.
// Parallax parts them too, by pixels that grow with the picture.
constexpr double kSearchAgainShare = 0.005;

// How far, in pixels, the lens (focal, distortion) moves the corner and the edge middles of a
// picture of `size` from where the lens (fromFocal, fromDistortion) images them, the principal
// point at the centre.
double LensShift(double fromFocal, double fromDistortion, double focal, double distortion,
                 const CqdVect2<double>& size) {
    if (!(fromFocal > 0) || !(focal > 0)) return 1e30;
    double worst = 0;
    const CqdVect2<double> corner = size.Scaled(0.5);
    for (const CqdVect2<double> c : {corner, CqdVect2<double>(corner.x, 0), CqdVect2<double>(0, corner.y)}) {
        // The point's ray through the first lens, imaged through the new one.
        const CqdVect2<double> ideal = UndistortOffset(fromDistortion, c.Scaled(1.0 / fromFocal));
        CqdVect2<double> moved;
        if (!DistortOffset(distortion, ideal, moved)) return 1e30;
        worst = std::max(worst, std::hypot(moved.x * focal - c.x, moved.y * focal - c.y));
    }
    return worst;
}

PairSet CollectLinks(CqdMosaic& mosaic) {
    PairSet links;
    for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next())
        for (CqdMosaicIterator b(mosaic); !b.IsDone(); b.Next())
            if (a.GetShotId() < b.GetShotId() && mosaic.AreShotsLinked(a.GetShotId(), b.GetShotId()))
                links.insert({a.GetShotId(), b.GetShotId()});
    return links;
}

Pair Unordered(int32_t a, int32_t b) { return {std::min(a, b), std::max(a, b)}; }

// How many of the links hold each shot where it is.
std::map<int32_t, int> LinksHolding(const PairSet& links) {
    std::map<int32_t, int> holds;
    for (const Pair& link : links) {
        ++holds[link.first];
        ++holds[link.second];
    }
    return holds;
}

double AngleBetween(const CqdMatrix33& a, const CqdMatrix33& b) {
    const CqdMatrix33 d = Matrix33Multiply(a, b.Transpose());
    const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    const double s = std::hypot(d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)) / 2.0;
    return std::atan2(s, c);
}

// The focal factor the matches agree on: the median of their factors, each counted once per
// point it explains. 1 when none matched.
double ConsensusFactor(const std::vector<const CmvDirectedMatch*>& matches) {
    std::vector<std::pair<double, int>> factors;
    int64_t total = 0;
    for (const CmvDirectedMatch* m : matches) {
        factors.push_back({m->focalFactor, m->inliers});
        total += m->inliers;
    }
    if (factors.empty() || total <= 0) return 1.0;
    std::sort(factors.begin(), factors.end());
    int64_t seen = 0;
    for (const auto& [factor, weight] : factors) {
        seen += weight;
        if (2 * seen >= total) return factor;
    }
    return factors.back().first;
}

// The turn (the shot's camera frame onto the neighbour's) that a match's points imply through the
// two cameras with their focal length scaled by `factor`; false when it cannot be had.
bool TurnOfMatch(CqdMosaic& mosaic, const ShotPointMap& points, int32_t shot, int32_t neighbour,
                 const CmvDirectedMatch& match, double factor, CqdMatrix33& turn) {
    CqdDisto1Camera cs, cn;
    auto own = points.find(shot);
    if (own == points.end() || !FirstFrameCamera(mosaic, shot, cs) || !FirstFrameCamera(mosaic, neighbour, cn))
        return false;
    for (CqdDisto1Camera* c : {&cs, &cn})
        c->SetParameters(std::nullopt, std::nullopt, c->GetIntrinsics().m[0][0] * factor, std::nullopt, std::nullopt,
                         std::nullopt);
    std::vector<CqdVect3<double>> a, b;
    for (const auto& [id, q] : match.points) {
        auto p = own->second.find(id);
        if (p == own->second.end()) continue;
        a.push_back(CameraPixelToCameraRay(cs, p->second));
        b.push_back(CameraPixelToCameraRay(cn, q));
    }
    return AlignRaysByQuaternion(a, b, turn);
}

// One automatic linking run over a mosaic.
class AutoLinker {
public:
    AutoLinker(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic, const ShotPointMap* coarse,
               ShotPointMap& fine, int threads)
        : m_computation(computation),
          m_mosaic(mosaic),
          m_fine(fine),
          m_before(fine),
          m_linkedBefore(CollectLinks(mosaic)),
          m_run(computation, mosaic, coarse, m_before, threads) {
        // Every shot against every neighbour its field of view overlaps, each match from the points
        // the shots had before the run, so that the matches can be computed together.
        std::map<int32_t, ShotNeighbourTable> neighbours = LinkingNeighbours(computation, mosaic);
        for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next())
            for (const auto& [other, share] : neighbours[a.GetShotId()])
                m_tasks.push_back({a.GetShotId(), other, share, false, CmvPairMatchTask::Search::kWidening});
    }

    int Run(bool refineFocal, bool refineDistortion);
    // The unlinked pairs, one of whose shots at most one link holds, whose last close match puts
    // its points as far from where the cameras lay them as a misaligned link's would lie (see
    // CmvLinkJudgements::StandsOut); for the two ends of a ring left open, as far beyond what the
    // match's own turn leaves of them.
    CmvPairDisagreements Disagreements();
    // The shots whose match of a neighbour outside their group (every neighbour, for a shot that no
    // link holds), or that neighbour's match of them, held in the last pass, each with the
    // neighbour of the match of the most points.
    CmvRefusedMatches RefusedMatches();

private:
    // The directed matches of the last computed pass that may link their pairs. With `freeFocal`
    // the factor on the focal length that they agree on is kept in m_consensus.
    PairSet Screen(bool freeFocal);
    // The points the accepted matches between a and b carried, in both shots: each point of one
    // shot where its match found it in the other. The two shots share more points than these (a
    // third shot's points its matches carried into both), but those speak for the third shot's
    // matches, and a wrong one of them must not make a right link look incoherent.
    ShotPointMap OwnPoints(const PairSet& accepted, int32_t a, int32_t b) const;
    // Adds the match's points to `into`: each point of the shot where the match found it in the
    // neighbour.
    void AddMatchPoints(ShotPointMap& into, int32_t shot, int32_t neighbour, const CmvDirectedMatch& match) const;
    // Drops the links whose own points fit no turn nearly as well as the other links' points fit
    // theirs, and solves again: such a link matched things at every distance (the ground a
    // camera moved over, say), and no solution of its shots could lay its points. Its close core
    // does not save it: its turn is a compromise between near and far, and kept, it pulls the
    // shots it joins off the far scene by tens of pixels where no check can see it. The links of a
    // shot with several neighbours are judged more strictly (kLooseShotFloor). A link that alone
    // joins two parts of the panorama keeps instead the points near the turn of its densest
    // quarter, when that quarter lies on it as closely as a shot's best core must (see
    // DensestCore): boxes and bollards before the far scene, nearly as many points as the far
    // scene's, make such a link incoherent, and dropped it would leave its parts apart and the whole
    // run refused. The links are judged through the lens the far scene's points alone give
    // (RefineLensOnFarScene), and the cameras keep theirs: a lens refined on every point bends
    // toward the near ground, every link of the far scene then fits its turn more loosely, and a
    // link of near ground alone no longer stands out. True when it dropped or trimmed any.
    bool DropIncoherentLinks(PairSet& accepted, bool refineFocal, bool refineDistortion);
    // Removes from the screened matches the links that alone hold a shot without close evidence.
    void DropLooseLeaves(PairSet& accepted);
    // The unlinked pairs of shots that one link each holds, of those matched before and those the
    // solved cameras show overlapping by a forced stitch's share, their matches added where the run
    // has none. Such shots end a chain of links, and a ring that a pair failed to
    // close when they overlap: the solution of an open ring has no focal length to hold it, and
    // leaves its ends as far apart as the start did, or further. A shot that no link holds, or
    // several, has nothing to close, and a search that far finds a pattern of the ground as readily
    // as its overlap. `links` are the mosaic's links.
    PairSet ChainEnds(const PairSet& links);
    // Links the screened matches (and only them) from the points the run started with, gives the
    // shots their groups and solves the rotations with the lens (focal, distortion). With
    // `progress`, one stage per shot and a cancel between shots: false when cancelled.
    bool Apply(const PairSet& accepted, bool progress);
    void Solve(double focal, double distortion) {
        m_computation.RestitchWithFocalDisto(m_mosaic, true, focal, true, distortion, m_fine);
    }
    // Drops, one at a time, the worst link that the solution of the others cannot place where
    // its points say, and solves again with the mosaic's lens. True when it dropped any.
    bool DropLinksTheSolutionRefuses(PairSet& accepted);
    // Refines the lens (as far as the stitch lets it) on the links, then drops the links the
    // solution refuses, refining again after a drop: a loop that does not close through a lens a
    // few percent off closes through the right one, and only a wrong link keeps it open. Then the
    // links are judged again through the refined lens: through the lens a pass matched with, a
    // hundredth off in its distortion, every link fits its turn worse, and the link that matched
    // near ground no longer stands out among them. Kept, it bends the lens toward itself, the next
    // pass matches through that lens, and the run settles with a shot off the far scene.
    void Settle(PairSet& accepted, bool refineFocal, bool refineDistortion) {
        const bool refine = refineFocal || refineDistortion;
        bool adjusted = false;
        const auto adjust = [&] {
            if (refine) m_computation.AutoAdjust(m_mosaic, refineFocal, refineDistortion, m_fine, adjusted);
        };
        DropIncoherentLinks(accepted, refineFocal, refineDistortion);
        adjust();
        if (DropLinksTheSolutionRefuses(accepted)) adjust();
        if (refine && DropIncoherentLinks(accepted, refineFocal, refineDistortion)) adjust();
    }
    // 0 when a shot that had neighbours to match ends in no group.
    int Outcome() const {
        for (const CmvPairMatchTask& t : m_tasks)
            if (!m_mosaic.IsShotIndexed(t.shot)) return 0;
        return 1;
    }

    CmvStitchingComputationBasic& m_computation;
    CqdMosaic& m_mosaic;
    ShotPointMap& m_fine;
    const ShotPointMap m_before;
    const PairSet m_linkedBefore;
    std::vector<CmvPairMatchTask> m_tasks;
    CmvPairMatchRun m_run;
    double m_consensus = 1.0;
    // The pairs whose two directions a screening found implying turns apart by more than
    // kSearchAgainShare of the picture, and the directed tasks searched at the wider radii since.
    PairSet m_directionsApart, m_searchedWider;
    // The points each pair's matches of this pass carry that its link leaves out, by the pair
    // (lower id first): near things beside the far scene its core holds.
    std::map<Pair, std::set<int32_t>> m_offCore;
};

PairSet AutoLinker::Screen(bool freeFocal) {
    std::vector<const CmvDirectedMatch*> held;
    for (const CmvPairMatchTask& t : m_tasks) {
        const CmvDirectedMatch* m = m_run.Find(t.shot, t.neighbour);
        if (m && MatchHolds(*m)) held.push_back(m);
    }
    // A first pass fits each pair's focal length on its own; the pairs of one panorama share a
    // lens, so a match that needed another focal length found something else than its pair.
    const double consensus = freeFocal ? ConsensusFactor(held) : 1.0;
    if (freeFocal) m_consensus = consensus;
    auto usable = [&](const CmvDirectedMatch* m) {
        return m && MatchHolds(*m) &&
               (!freeFocal || std::fabs(std::log(m->focalFactor / consensus)) <= kFactorTolerance);
    };
    PairSet accepted;
    for (const CmvPairMatchTask& t : m_tasks) {
        const CmvDirectedMatch* ab = m_run.Find(t.shot, t.neighbour);
        if (!usable(ab)) continue;
        const CmvDirectedMatch* ba = m_run.Find(t.neighbour, t.shot);
        if (usable(ba)) {
            // Both directions matched: through the lens they share, they must imply one turn.
            CqdDisto1Camera camera;
            CqdMatrix33 turnAB, turnBA;
            if (!FirstFrameCamera(m_mosaic, t.shot, camera) ||
                !TurnOfMatch(m_mosaic, m_before, t.shot, t.neighbour, *ab, consensus, turnAB) ||
                !TurnOfMatch(m_mosaic, m_before, t.neighbour, t.shot, *ba, consensus, turnBA))
                continue;
            const double focal = camera.GetIntrinsics().m[0][0] * consensus;
            const double apart = AngleBetween(turnAB, turnBA.Transpose()) * focal;
            const CqdVect2<double> size = m_mosaic.GetShotSize(t.shot);
            if (apart > std::max(kDirectionFloor, kSearchAgainShare * std::max(size.x, size.y)))
                m_directionsApart.insert(Unordered(t.shot, t.neighbour));
            // Directions that disagree cannot both be right. One that keeps nearly every point on its
            // turn found one rigid scene in both pictures; one that holds its points only loosely gives
            // way to it, however many it holds: beside the narrow strip of sky and roof edge that two
            // pictures truly share, the windows of one house line up with the like windows of the
            // next by more points, pixels apart where the houses differ. Kept, such a match leaves its
            // ring open by degrees, and the free lens closes it again through a focal length a few
            // percent off, where no later check can see it. Between two alike, the one fewer points
            // hold together gives way.
            const int tighter = int(MatchIsTight(*ba)) - int(MatchIsTight(*ab));
            const bool weaker =
                tighter > 0 ||
                (tighter == 0 && (ba->inliers > ab->inliers || (ba->inliers == ab->inliers && t.shot > t.neighbour)));
            if (apart > std::max({kDirectionFloor, ab->spread, ba->spread}) && weaker) continue;
        }
        accepted.insert({t.shot, t.neighbour});
    }
    DropLooseLeaves(accepted);
    return accepted;
}

CmvPairDisagreements AutoLinker::Disagreements() {
    CmvPairDisagreements disagreements;
    std::map<int32_t, int> holds = LinksHolding(CollectLinks(m_mosaic));
    // A match disagrees only as the links would: beyond what the set's links show of the cameras.
    const CmvLinkJudgements links = JudgeLinks(m_mosaic, m_fine);
    for (const CmvPairMatchTask& t : m_tasks) {
        const CmvDirectedMatch* match = m_run.Find(t.shot, t.neighbour);
        // A shot that several links hold where they agree is not moved by one match that
        // disagrees (a near plane, a repeating façade): only a shot one link holds can be where
        // a single wrong link put it, as the ends of a ring that did not close are.
        if (std::min(holds[t.shot], holds[t.neighbour]) > 1) continue;
        if (!match || !MatchIsClose(*match) || m_mosaic.AreShotsLinked(t.shot, t.neighbour) ||
            m_mosaic.AreShotsLinked(t.neighbour, t.shot) || !m_mosaic.IsShotIndexed(t.shot) ||
            !m_mosaic.IsShotIndexed(t.neighbour))
            continue;
        CqdDisto1Camera shot, neighbour;
        auto own = m_before.find(t.shot);
        if (own == m_before.end() || !FirstFrameCamera(m_mosaic, t.shot, shot) ||
            !FirstFrameCamera(m_mosaic, t.neighbour, neighbour))
            continue;
        std::map<int32_t, CqdVect2<double>> matched(match->points.begin(), match->points.end());
        const double apart = MedianSharedPointDistance(shot, own->second, neighbour, matched);
        const CqdVect2<double> sizeA = m_mosaic.GetShotSize(t.shot), sizeB = m_mosaic.GetShotSize(t.neighbour);
        bool standsOut = links.StandsOut(apart, match->spread, std::max({sizeA.x, sizeA.y, sizeB.x, sizeB.y}));
        // Two ends of one chain that overlap are a ring left open, and nothing but this match says
        // where one lies from the other: a gap between them beyond what the match's own best turn
        // leaves of its points is the solution's, not the parallax of near things, however small
        // a share of the picture. A portrait ring of nine whose closing link was dropped as loose
        // (fitting to 2.2 pixels) passed with its ends 11.6 pixels apart and a shot 2° off.
        if (!standsOut && holds[t.shot] == 1 && holds[t.neighbour] == 1) {
            ShotPointMap points;
            double solved = 0, ownTurn = 0;
            AddMatchPoints(points, t.shot, t.neighbour, *match);
            standsOut = LinkDisagreement(m_mosaic, points, t.shot, t.neighbour, solved, ownTurn) &&
                        links.StandsOutOfItsOwnTurn(apart, ownTurn);
        }
        if (!standsOut) continue;
        double& worst = disagreements[Unordered(t.shot, t.neighbour)];
        worst = std::max(worst, apart);
    }
    return disagreements;
}

CmvRefusedMatches AutoLinker::RefusedMatches() {
    // A group of shots that its own links hold apart from the panorama is left out as a shot no
    // link holds is, and the match that would have joined it was refused as such a shot's was.
    const std::map<int32_t, int> holds = LinksHolding(CollectLinks(m_mosaic));
    const auto together = [&](int32_t shot, int32_t other) {
        const int32_t group = m_mosaic.GetShotStitchIndex(shot);
        return holds.count(shot) && group != 0 && group == m_mosaic.GetShotStitchIndex(other);
    };
    std::map<int32_t, std::pair<int, int32_t>> best;  // shot: the most points matched, and with whom
    for (const CmvPairMatchTask& t : m_tasks) {
        const CmvDirectedMatch* match = m_run.Find(t.shot, t.neighbour);
        if (!match || !MatchHolds(*match)) continue;
        for (const auto& [shot, other] : {Pair{t.shot, t.neighbour}, Pair{t.neighbour, t.shot}}) {
            if (together(shot, other)) continue;
            std::pair<int, int32_t>& most = best[shot];
            if (match->inliers > most.first) most = {match->inliers, other};
        }
    }
    CmvRefusedMatches refused;
    for (const auto& [shot, most] : best) refused[shot] = most.second;
    return refused;
}

ShotPointMap AutoLinker::OwnPoints(const PairSet& accepted, int32_t a, int32_t b) const {
    ShotPointMap own;
    for (const auto& [shot, neighbour] : {Pair{a, b}, Pair{b, a}}) {
        const CmvDirectedMatch* match = m_run.Find(shot, neighbour);
        if (accepted.count({shot, neighbour}) && match && match->matched) AddMatchPoints(own, shot, neighbour, *match);
    }
    return own;
}

void AutoLinker::AddMatchPoints(ShotPointMap& into, int32_t shot, int32_t neighbour,
                                const CmvDirectedMatch& match) const {
    auto from = m_before.find(shot);
    if (from == m_before.end()) return;
    const auto off = m_offCore.find(Unordered(shot, neighbour));
    for (const auto& [id, there] : match.points) {
        if (off != m_offCore.end() && off->second.count(id)) continue;
        auto here = from->second.find(id);
        if (here == from->second.end()) continue;
        into[shot][id] = here->second;
        into[neighbour][id] = there;
    }
}

// Whether the link is the only way between its two shots through the links: dropped, it would
// leave them in groups apart.
bool AloneJoins(const PairSet& links, const Pair& link) {
    std::map<int32_t, std::vector<int32_t>> next;
    for (const Pair& other : links)
        if (other != link) {
            next[other.first].push_back(other.second);
            next[other.second].push_back(other.first);
        }
    std::set<int32_t> reached = {link.first};
    std::vector<int32_t> open = {link.first};
    while (!open.empty()) {
        const int32_t shot = open.back();
        open.pop_back();
        for (int32_t n : next[shot])
            if (reached.insert(n).second) open.push_back(n);
    }
    return !reached.count(link.second);
}

bool AutoLinker::DropIncoherentLinks(PairSet& accepted, bool refineFocal, bool refineDistortion) {
    const CmvCameraSnapshot cameras(m_mosaic);
    RefineLensOnFarScene(m_computation, m_mosaic, refineFocal, refineDistortion, m_fine);
    // How well each link's own points fit their best turn, and how well its core fits; too few
    // to fit one show nothing incoherent.
    std::map<Pair, double> alone, core;
    const PairSet links = CollectLinks(m_mosaic);
    for (const Pair& pair : links) {
        if (m_mosaic.GetShotStitchIndex(pair.first) == 0 || m_mosaic.GetShotStitchIndex(pair.second) == 0) continue;
        const ShotPointMap own = OwnPoints(accepted, pair.first, pair.second);
        if (own.empty()) continue;
        double solved = 0;
        if (!LinkDisagreement(m_mosaic, own, pair.first, pair.second, solved, alone[pair], &core[pair]))
            alone[pair] = core[pair] = 0;
    }
    if (alone.empty()) {
        cameras.Restore(m_mosaic);
        return false;
    }
    std::vector<double> fits, cores;
    for (const auto& [pair, fit] : alone) fits.push_back(fit);
    for (const auto& [pair, fit] : core) cores.push_back(fit);
    // The lower of two middle values: of a few links, half of them near ground, the upper is the
    // ground's, and no bound from it could single the ground out.
    const auto median = [](std::vector<double> values) {
        const double share = (double((values.size() - 1) / 2) + 0.5) / double(values.size());
        return Quantile(std::move(values), share);
    };
    const double typical = kIncoherentShare * median(std::move(fits));
    const double bound = std::max(kIncoherentFloor, typical);
    const double looseCoreBound = std::max(kLooseShotFloor, kLooseCoreShare * median(std::move(cores)));
    // A link that alone joins two parts of the panorama and fits its turn too loosely keeps the
    // points within the bound of its densest quarter's turn, where that quarter lies on it as
    // closely as a shot's core must and enough points are left to hold a match: its far scene
    // holds the parts together, the near things off that turn would pull them off it. It is then
    // judged by what it keeps.
    bool changed = false;
    for (auto& [pair, fit] : alone) {
        if (!(fit > bound) || m_linkedBefore.count(pair) || !AloneJoins(links, pair)) continue;
        double densest = 0;
        std::set<int32_t> off;
        const ShotPointMap own = OwnPoints(accepted, pair.first, pair.second);
        if (!DensestCore(m_mosaic, own, pair.first, pair.second, bound, densest, off) || !(densest <= looseCoreBound) ||
            off.empty() || own.at(pair.first).size() < off.size() + size_t(kMinHoldingPoints))
            continue;
        m_offCore[pair].insert(off.begin(), off.end());
        changed = true;
        double solved = 0;
        if (!LinkDisagreement(m_mosaic, OwnPoints(accepted, pair.first, pair.second), pair.first, pair.second, solved,
                              fit, &core[pair]))
            fit = core[pair] = 0;
    }
    // How closely the best link of each shot fits, and the best core; a link that cannot be judged
    // holds its shot.
    std::map<int32_t, double> best, bestCore;
    for (const Pair& pair : links)
        for (const auto& [of, into] : {std::pair{&alone, &best}, std::pair{&core, &bestCore}}) {
            const auto judged = of->find(pair);
            const double fit = judged == of->end() ? 0.0 : judged->second;
            for (int32_t shot : {pair.first, pair.second}) {
                double& closest = into->try_emplace(shot, fit).first->second;
                closest = std::min(closest, fit);
            }
        }
    std::map<int32_t, std::set<int32_t>> overlapping;
    for (const CmvPairMatchTask& t : m_tasks) {
        overlapping[t.shot].insert(t.neighbour);
        overlapping[t.neighbour].insert(t.shot);
    }
    const double looseBound = std::max(kLooseShotFloor, typical);
    const auto loose = [&](int32_t shot) {
        return overlapping[shot].size() > 1 && (best[shot] > looseBound || bestCore[shot] > looseCoreBound);
    };
    for (const auto& [pair, fit] : alone) {
        if (!(fit > bound || loose(pair.first) || loose(pair.second)) || m_linkedBefore.count(pair)) continue;
        accepted.erase(pair);
        accepted.erase({pair.second, pair.first});
        changed = true;
    }
    cameras.Restore(m_mosaic);
    if (!changed) return false;
    DropLooseLeaves(accepted);
    CqdMosaicIterator first(m_mosaic);
    CqdCamera* camera = first.IsDone() ? nullptr : m_mosaic.FindShotCamera(first.GetShotId());
    Apply(accepted, false);
    if (camera) Solve(camera->GetFirstFocal(), camera->GetFirstDistortion());
    return true;
}

PairSet AutoLinker::ChainEnds(const PairSet& links) {
    std::map<int32_t, int> holds = LinksHolding(links);
    PairSet tasked, ends;
    for (const CmvPairMatchTask& t : m_tasks) {
        tasked.insert({t.shot, t.neighbour});
        const Pair pair = Unordered(t.shot, t.neighbour);
        if (holds[t.shot] == 1 && holds[t.neighbour] == 1 && !links.count(pair)) ends.insert(pair);
    }
    // Each end adds its own direction; the other end, visited too, adds the way back.
    for (CqdMosaicIterator a(m_mosaic); !a.IsDone(); a.Next()) {
        const int32_t shot = a.GetShotId();
        if (holds[shot] != 1) continue;
        ShotNeighbourTable table;
        m_computation.FindNeighbourShots(m_mosaic, shot, false, true, table);
        for (const auto& [other, share] : table) {
            const Pair pair = Unordered(shot, other);
            if (holds[other] != 1 || links.count(pair)) continue;
            ends.insert(pair);
            if (tasked.insert({shot, other}).second)
                m_tasks.push_back({shot, other, share, false, CmvPairMatchTask::Search::kFarther});
        }
    }
    return ends;
}

void AutoLinker::DropLooseLeaves(PairSet& accepted) {
    // A link none of whose directions is close evidence is trusted only inside a loop of links,
    // where the others can refuse it; a shot held by such a link alone is not placed by it.
    for (bool again = true; again;) {
        again = false;
        std::map<int32_t, std::vector<Pair>> linksOf;
        for (const Pair& directed : accepted) {
            const Pair pair = Unordered(directed.first, directed.second);
            for (int32_t shot : {pair.first, pair.second}) {
                std::vector<Pair>& links = linksOf[shot];
                if (std::find(links.begin(), links.end(), pair) == links.end()) links.push_back(pair);
            }
        }
        for (const auto& [shot, links] : linksOf) {
            if (links.size() != 1) continue;
            const Pair pair = links.front();
            const CmvDirectedMatch* ab = m_run.Find(pair.first, pair.second);
            const CmvDirectedMatch* ba = m_run.Find(pair.second, pair.first);
            const bool close = (accepted.count(pair) && ab && MatchIsClose(*ab)) ||
                               (accepted.count({pair.second, pair.first}) && ba && MatchIsClose(*ba));
            if (close) continue;
            accepted.erase(pair);
            accepted.erase({pair.second, pair.first});
            again = true;
            break;
        }
    }
}

bool AutoLinker::Apply(const PairSet& accepted, bool progress) {
    m_fine = m_before;
    for (const Pair& link : CollectLinks(m_mosaic))
        if (!m_linkedBefore.count(link)) m_mosaic.UnlinkShots(link.first, link.second);
    // Shot by shot in id order, each shot's matches in task order, as one thread would apply
    // them. A cancel between two shots leaves the shots not reached yet out of every group, as
    // they would have been had the run stopped before their turn.
    int64_t stage = 0;
    std::set<int32_t> reached;
    bool stopped = false;
    for (CqdMosaicIterator a(m_mosaic); !a.IsDone(); a.Next()) {
        const int32_t shot = a.GetShotId();
        if (progress && !m_computation.CheckContinue()) {
            stopped = true;
            break;
        }
        reached.insert(shot);
        bool any = false;
        for (const CmvPairMatchTask& t : m_tasks) {
            if (t.shot != shot || !accepted.count({t.shot, t.neighbour})) continue;
            const CmvDirectedMatch* match = m_run.Find(t.shot, t.neighbour);
            if (!match || !match->matched) continue;
            if (!any && progress) m_computation.NextStage(stage++);
            any = true;
            // A point the neighbour already has keeps its place: a point that comes back to its
            // shot through a round trip of matches must not move the corner it started from.
            std::map<int32_t, CqdVect2<double>>& points = m_fine[t.neighbour];
            const auto off = m_offCore.find(Unordered(t.shot, t.neighbour));
            for (const auto& [id, p] : match->points)
                if (off == m_offCore.end() || !off->second.count(id)) points.emplace(id, p);
            m_mosaic.LinkShots(t.shot, t.neighbour);
        }
    }
    AssignLinkedGroups(m_mosaic);
    for (CqdMosaicIterator a(m_mosaic); !a.IsDone(); a.Next())
        if (!reached.count(a.GetShotId())) m_mosaic.SetShotStitchIndex(a.GetShotId(), 0);
    return !stopped;
}

bool AutoLinker::DropLinksTheSolutionRefuses(PairSet& accepted) {
    CqdMosaicIterator first(m_mosaic);
    CqdCamera* camera = first.IsDone() ? nullptr : m_mosaic.FindShotCamera(first.GetShotId());
    if (!camera) return false;
    const double focal = camera->GetFirstFocal(), distortion = camera->GetFirstDistortion();
    // The misaligned links (those the run made), how misaligned the solution leaves them, and how
    // far it leaves every link beyond its own best turn (strain).
    struct Verdict {
        std::vector<Pair> misaligned;
        double excess = 0;
        double strain = 0;
    };
    // Whether `a` leaves fewer links standing out than `b`, or as many with less excess, or as
    // little (none) with less strain.
    const auto better = [](const Verdict& a, const Verdict& b) {
        if (a.misaligned.size() != b.misaligned.size()) return a.misaligned.size() < b.misaligned.size();
        return a.excess != b.excess ? a.excess < b.excess : a.strain < b.strain;
    };
    auto judge = [&] {
        Verdict verdict;
        for (const CmvLinkJudgement& link : JudgeLinks(m_mosaic, m_fine).links) {
            verdict.strain += std::max(0.0, link.solved - link.alone);
            if (!link.misaligned || m_linkedBefore.count(Unordered(link.a, link.b))) continue;
            verdict.misaligned.push_back(Unordered(link.a, link.b));
            verdict.excess += link.solved - link.alone;
        }
        return verdict;
    };
    auto without = [&](PairSet links, const Pair& pair) {
        links.erase(pair);
        links.erase({pair.second, pair.first});
        DropLooseLeaves(links);
        Apply(links, false);
        Solve(focal, distortion);
        return links;
    };
    bool dropped = false;
    for (Verdict verdict = judge(); !verdict.misaligned.empty();) {
        // A wrong link pulls the right ones near it out of line with it: of the links that stand
        // out, the one whose loss leaves the fewest others standing out (and the least excess) goes.
        // Two may each leave the others fitting: a wrong link that matched a repeating façade a few
        // degrees short of its pair's turn, and a right one of another row that the links between
        // the rows bend out of line with it. Without the right one, the rings are left open by
        // those degrees, the free lens closes them through a focal length a few percent off, and
        // every shot lies degrees from its place where nothing stands out; without the wrong one,
        // the links fit their own turns more closely. So the one whose loss strains the links
        // least goes.
        Pair worst = verdict.misaligned.front();
        Verdict best;
        bool first = true;
        for (const Pair& candidate : verdict.misaligned) {
            without(accepted, candidate);
            const Verdict after = judge();
            if (first || better(after, best)) {
                worst = candidate;
                best = after;
                first = false;
            }
        }
        accepted = without(accepted, worst);
        dropped = true;
        verdict = best;
    }
    return dropped;
}

int AutoLinker::Run(bool refineFocal, bool refineDistortion) {
    const bool cancelled = !m_run.Compute(m_tasks, false, true);
    // What was matched before a cancel is linked: the pairs stitched before it stay.
    PairSet accepted = Screen(true);
    if (cancelled) {
        Apply(accepted, false);
        return -1;
    }
    if (!Apply(accepted, true)) return -1;

    CqdMosaicIterator first(m_mosaic);
    CqdCamera* firstCamera = first.IsDone() ? nullptr : m_mosaic.FindShotCamera(first.GetShotId());
    if (!firstCamera) return Outcome();
    // The first solution takes the focal length the matches agreed on, unless the stitch fixes it:
    // a ring solved with the start's focal length a few percent off does not close, and its
    // closing link would look wrong.
    const double startDistortion = firstCamera->GetFirstDistortion();
    const double startFocal = firstCamera->GetFirstFocal() * (refineFocal ? m_consensus : 1.0);
    Solve(startFocal, startDistortion);
    Settle(accepted, refineFocal, refineDistortion);
    m_computation.Advance(1);

    // The first pass matched from the cameras the stitch started with: the start's lens, whose
    // focal length each match could scale but whose distortion it could not follow. Its matches
    // are good enough to refine the lens on, and from the refined cameras every pair is matched
    // again through both lenses. Refining and matching again go on until the lens a pass matched
    // with is where the refinement leaves it. A lens the stitch fixes is not refined.
    if (CollectLinks(m_mosaic).empty() || (!refineFocal && !refineDistortion)) return Outcome();
    CmvCameraSnapshot lastPass(m_mosaic);
    double matchedFocal = startFocal, matchedDistortion = startDistortion;
    for (int pass = 0; pass < kRelinkPasses; ++pass) {
        const double focal = firstCamera->GetFirstFocal(), distortion = firstCamera->GetFirstDistortion();
        const double shift =
            LensShift(matchedFocal, matchedDistortion, focal, distortion, m_mosaic.GetShotSize(first.GetShotId()));
        if (pass > 0 && shift < kLensSettled) break;
        matchedFocal = focal;
        matchedDistortion = distortion;
        m_run.UpdateCameras(m_mosaic);
        // Linked pairs are searched near where the refined cameras put them, only around the fine
        // points once the lens moved less than the fine search reaches; unlinked pairs of one group
        // near there too, as the solution placed both, unless they are the ends of a chain, which
        // are searched furthest; the others widely.
        const PairSet linked = CollectLinks(m_mosaic);
        const PairSet ends = ChainEnds(linked);
        for (CmvPairMatchTask& t : m_tasks) {
            const int32_t group = m_mosaic.GetShotStitchIndex(t.shot);
            if (ends.count(Unordered(t.shot, t.neighbour)))
                t.search = CmvPairMatchTask::Search::kFarther;
            else if (!linked.count(Unordered(t.shot, t.neighbour)))
                t.search = group != 0 && group == m_mosaic.GetShotStitchIndex(t.neighbour)
                               ? CmvPairMatchTask::Search::kNarrow
                               : CmvPairMatchTask::Search::kWidening;
            else
                t.search =
                    shift < kFineOnlyShift ? CmvPairMatchTask::Search::kFineOnly : CmvPairMatchTask::Search::kNarrow;
        }
        if (!m_run.Compute(m_tasks, true, true)) {
            lastPass.Restore(m_mosaic);
            return -1;
        }
        // A pair the first pass linked by a false match is placed where that match put it, and a
        // search near there finds the false match again, or nothing: a linked pair whose match
        // no longer holds is searched again by widening radii before it is refused. A false
        // match may hold, too: a pattern beside the true place that the narrowest radius found
        // first, as close as the scatter of near things lets a right match be. Its two directions
        // then rarely agree, and each direction of a linked pair whose two were further apart than
        // parallax parts them (kSearchAgainShare) is searched once at the wider radii too; what it
        // finds replaces the match only when it holds more points, more tightly. It is weighed
        // against the widening search's match where there is one, and so runs after it.
        std::vector<CmvPairMatchTask> wider, widerRadii;
        for (const CmvPairMatchTask& t : m_tasks) {
            const CmvDirectedMatch* m = m_run.Find(t.shot, t.neighbour);
            const Pair pair = Unordered(t.shot, t.neighbour);
            if (!linked.count(pair)) continue;
            if (!m || !MatchIsClose(*m)) {
                wider.push_back(t);
                wider.back().search = CmvPairMatchTask::Search::kWidening;
            }
            if (m_directionsApart.count(pair) && m_searchedWider.insert({t.shot, t.neighbour}).second) {
                widerRadii.push_back(t);
                widerRadii.back().search = CmvPairMatchTask::Search::kWiderRadii;
            }
        }
        if ((!wider.empty() && !m_run.Compute(wider, true, false)) ||
            (!widerRadii.empty() && !m_run.Compute(widerRadii, true, false))) {
            lastPass.Restore(m_mosaic);
            return -1;
        }
        m_offCore.clear();
        accepted = Screen(false);
        Apply(accepted, false);
        Solve(focal, distortion);
        Settle(accepted, refineFocal, refineDistortion);
        lastPass = CmvCameraSnapshot(m_mosaic);
    }
    // The lens refined after the last drop moves every link a little, and a link that matched
    // near ground only roughly can end beyond what the solution lets stand: the closing check
    // would refuse the whole panorama for it, though the other links place both its shots. It goes
    // as any link the solution refuses, and the lens is refined again without it.
    bool adjusted = false;
    while (DropLinksTheSolutionRefuses(accepted))
        m_computation.AutoAdjust(m_mosaic, refineFocal, refineDistortion, m_fine, adjusted);
    return Outcome();
}

}  // namespace

std::map<int32_t, ShotNeighbourTable> LinkingNeighbours(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic) {
    std::map<int32_t, ShotNeighbourTable> tables, wide;
    auto wideOf = [&](int32_t shot) -> const ShotNeighbourTable& {
        auto it = wide.find(shot);
        if (it != wide.end()) return it->second;
        ShotNeighbourTable& table = wide[shot];
        computation.FindNeighbourShots(mosaic, shot, false, true, table);
        return table;
    };
    std::vector<int32_t> widened;
    for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next()) {
        ShotNeighbourTable& table = tables[a.GetShotId()];
        computation.FindNeighbourShots(mosaic, a.GetShotId(), false, false, table);
        if (table.size() >= 2) continue;
        table = wideOf(a.GetShotId());
        widened.push_back(a.GetShotId());
    }
    for (int32_t shot : widened)
        for (const auto& [other, share] : tables[shot]) {
            const ShotNeighbourTable& back = wideOf(other);
            auto it = back.find(shot);
            if (it != back.end()) tables[other].emplace(shot, it->second);
        }
    return tables;
}

int CmvStitchingComputationBasic::CountLinkSteps(CqdMosaic& mosaic, int64_t* counter) {
    // A step per directed pair for the first pass and for every pass that may match again after
    // it, and one for the solution. A run whose lens settles early ends short of the count.
    int64_t tasks = 0;
    for (const auto& [shot, neighbours] : LinkingNeighbours(*this, mosaic)) tasks += int64_t(neighbours.size());
    const int passes = 1 + (m_refineFocal || m_refineDistortion ? kRelinkPasses : 0);
    *counter += tasks * passes + 1;
    return 1;
}

int CmvStitchingComputationBasic::LinkAllShots(CqdMosaic& mosaic, const ShotPointMap* coarse, ShotPointMap& fine) {
    AutoLinker linker(*this, mosaic, coarse, fine, m_matchThreads);
    const int result = linker.Run(m_refineFocal, m_refineDistortion);
    if (result != -1) {
        m_linkDisagreements = linker.Disagreements();
        m_refusedMatches = linker.RefusedMatches();
    }
    return result;
}
