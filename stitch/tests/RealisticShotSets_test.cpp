// The engine's accuracy on shot sets at the sizes photographers shoot (ShotSetGenerator.h), driven
// as the batch program drives it: the rig's template as the start, features, automatic linking,
// refinement of the focal length and distortion, and the check that decides whether the result may
// stand. Every case below holds for every seed:
//   - a run the check accepts has placed every shot, and its neighbour pairs agree with the truth:
//     transfer error at most 0.3 pixels on average and 1 pixel in the worst pair, focal length
//     within 0.3 %, distortion within 0.005;
//   - a template 2 degrees off (or less) is always accepted; one 3 degrees off may also fail, but
//     only as a reported failure, never as an accepted misalignment;
//   - the exposure row equalises to less than half its overlap luma difference.
// Generating and stitching every set takes minutes, so by default only the two rows run, from the
// template 2 degrees and 5 % off, the open row on seeds 1 and 2 and the exposure row on seed 1; the
// rest on request:
//   MV_ENGINE_REALISTIC=1  runs every case on seeds 1 and 2;
//   MV_ENGINE_SEEDS=n      runs them on seeds 1 to n (and implies the first).
// The handheld sets (near things, walking people, the camera moving between shots) are held to
// what a rotation can do: every shot placed and the far scene within a pixel at 1024 pixels wide
// (the same angle at other sizes), from templates up to 2 degrees off; from templates 3 and 4
// degrees off a run may fail, but only as a reported failure. They run only with
// MV_HANDHELD_TESTS=1: by default the handheld row from the templates half a degree, 2 and 4 degrees
// off on seed 1, the rest with the variables above. The 12-megapixel ring's scene at 1024 x 768,
// where a run may not place one shot at all but must not accept it misplaced, runs by default from
// those templates too, on six seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AlignmentTestSupport.h"
#include "ShotSetGenerator.h"
#include "StitchTestSupport.h"
#include "stitch/CmvAlignmentCheck.h"

namespace {

// The seeds to run every case on; 0 for the default selection.
int SeedCount() {
    if (const char* seeds = std::getenv("MV_ENGINE_SEEDS")) return std::max(std::atoi(seeds), 0);
    const char* on = std::getenv("MV_ENGINE_REALISTIC");
    return on && std::string(on) != "0" ? 2 : 0;
}

// What runs when nothing is asked for: the open rows, where a false or a missing pair has no loop
// to be caught by, the exposure row with its equalisation, both at 1024 x 768.
bool RunsByDefault(ShotSetKind kind) { return kind == ShotSetKind::kRow6 || kind == ShotSetKind::kExposureRow6; }

// The seeds of the default selection. The open row's second seed has a pair whose first match from
// the template is false, at its end where no loop can catch it.
int DefaultSeedCount(ShotSetKind kind) { return kind == ShotSetKind::kRow6 ? 2 : 1; }

// A set made once per seed, with its features, for every template the cases start it from.
struct PreparedSet {
    StitchScratch scratch;
    GeneratedShotSet set;
    QuietComputation computation;
    ShotPointMap coarse, fine;
};

// The set at its own size, or at width x height when they are given; of its shots only `first` to
// `last` when they are given (a part of a ring: an open row).
std::shared_ptr<PreparedSet> Generated(ShotSetKind kind, uint32_t seed, int width = 0, int height = 0,
                                       int32_t first = 0, int32_t last = 0) {
    auto prepared = std::make_shared<PreparedSet>();
    ShotSetOptions options = RealisticShotSetOptions(kind, seed);
    if (width > 0 && height > 0) {
        options.width = width;
        options.height = height;
    }
    std::string why;
    if (!GenerateShotSet(kind, options, prepared->scratch / "", prepared->set, &why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    if (first > 0)
        std::erase_if(prepared->set.shots, [&](const GeneratedShot& s) { return s.id < first || s.id > last; });
    for (const GeneratedShot& s : prepared->set.shots) prepared->computation.images[s.id] = s.image.get();
    if (!PrepareShotSetPoints(prepared->computation, prepared->set, prepared->coarse, prepared->fine)) {
        ADD_FAILURE() << "no features";
        return nullptr;
    }
    return prepared;
}

// Generated, kept for the next call: the tests of one set run one after another.
std::shared_ptr<PreparedSet> Prepared(ShotSetKind kind, uint32_t seed, int width = 0, int height = 0) {
    // One set at a time: the 12-megapixel ring alone holds about 300 MB of pictures.
    static ShotSetKind lastKind;
    static uint32_t lastSeed = 0;
    static int lastWidth = 0, lastHeight = 0;
    static std::shared_ptr<PreparedSet> last;
    if (last && lastKind == kind && lastSeed == seed && lastWidth == width && lastHeight == height) return last;
    last.reset();
    last = Generated(kind, seed, width, height);
    lastKind = kind;
    lastSeed = seed;
    lastWidth = width;
    lastHeight = height;
    return last;
}

std::string Describe(const std::vector<CmvAlignmentProblem>& problems) {
    static const char* const kKinds[] = {"not placed", "not connected", "misaligned", "focal off", "disagreeing"};
    std::string text = std::to_string(problems.size()) + " problems";
    for (size_t k = 0; k < problems.size() && k < 4; ++k) {
        const CmvAlignmentProblem& p = problems[k];
        text += (k ? ", " : ": ") + std::string(kKinds[p.kind]) + " " + std::to_string(p.shot);
        if (p.kind == CmvAlignmentProblem::kMisaligned || p.kind == CmvAlignmentProblem::kDisagreeing)
            text += "-" + std::to_string(p.other) + " by " + std::to_string(p.value);
        if (p.kind == CmvAlignmentProblem::kFocalOff)
            text += " " + std::to_string(p.value) + " from " + std::to_string(p.reference);
        if (p.LeavesShotOut() && p.other) text += " (its match with " + std::to_string(p.other) + " refused)";
    }
    return text;
}

struct TemplateCase {
    const char* name;
    double turnDegrees;  // every shot's start turned this far about a random axis
    double focalFactor;  // the start's focal length over the truth
    bool mayFail;        // a reported failure is an acceptable outcome
    bool byDefault;      // runs without a request
};

const TemplateCase kTemplates[] = {
    {"half_degree_true_focal", 0.5, 1.00, false, false},
    {"two_degrees_focal_long", 2.0, 1.05, false, true},
    {"two_degrees_focal_short", 2.0, 0.95, false, false},
    {"three_degrees_focal_long", 3.0, 1.05, true, false},
};

// One stitch of a prepared set from a template, judged as the batch program judges it.
struct TemplateRun {
    std::unique_ptr<ShotSetMosaic> start;  // the stitched mosaic
    bool accepted = false;
    ShotSetAccuracy accuracy;
    std::vector<CmvAlignmentProblem> problems;  // as the check found them
    std::string failure;                        // what went wrong, when not accepted
};

TemplateRun StitchFromTemplate(PreparedSet& prepared, const TemplateCase& t, uint32_t seed) {
    GeneratedShotSet& set = prepared.set;
    TemplateRun run;
    TurnShotSetStart(set, t.turnDegrees, seed);
    run.start = std::make_unique<ShotSetMosaic>(set, t.focalFactor - 1);
    CqdMosaic& mosaic = run.start->mosaic;
    ShotPointMap coarse = prepared.coarse, fine = prepared.fine;
    const int linked = prepared.computation.LinkOverlappingShots(mosaic, &coarse, &fine, false, nullptr);
    bool adjusted = false;
    if (linked == 1) prepared.computation.AutoAdjust(mosaic, true, true, fine, adjusted);
    run.problems = CheckAlignment(mosaic, fine, set.focal * t.focalFactor, &prepared.computation.GetLinkDisagreements(),
                                  &prepared.computation.GetRefusedMatches());
    run.accuracy = MeasureAccuracy(set, MosaicSolution(mosaic));
    run.accepted = linked == 1 && run.problems.empty();
    if (!run.accepted) {
        const ShotSetAccuracy& a = run.accuracy;
        run.failure = "linked " + std::to_string(linked) + ", " + Describe(run.problems) + "; " +
                      std::to_string(a.placed) + " of " + std::to_string(set.shots.size()) +
                      " shots placed, transfer " + std::to_string(a.transferMeanPixels) + " px (worst " +
                      std::to_string(a.transferWorstPixels) + "), focal " + std::to_string(100 * a.focalRelative) +
                      " %";
    }
    return run;
}

class RealisticShotSets : public testing::TestWithParam<ShotSetKind> {};

TEST_P(RealisticShotSets, EveryTemplateGivesAnAccurateAlignmentOrAReportedFailure) {
    const bool everything = SeedCount() > 0;
    if (!everything && !RunsByDefault(GetParam()))
        GTEST_SKIP() << "set MV_ENGINE_REALISTIC=1 or MV_ENGINE_SEEDS=n to run";
    const int seeds = everything ? SeedCount() : DefaultSeedCount(GetParam());
    for (uint32_t seed = 1; seed <= uint32_t(seeds); ++seed) {
        std::shared_ptr<PreparedSet> prepared = Prepared(GetParam(), seed);
        ASSERT_TRUE(prepared);
        GeneratedShotSet& set = prepared->set;
        for (const TemplateCase& t : kTemplates) {
            if (!everything && !t.byDefault) continue;
            SCOPED_TRACE(std::string(ShotSetName(GetParam())) + " seed " + std::to_string(seed) + " " + t.name);
            const TemplateRun run = StitchFromTemplate(*prepared, t, seed);
            const ShotSetAccuracy& a = run.accuracy;
            if (!run.accepted) {
                EXPECT_TRUE(t.mayFail) << run.failure;
                continue;
            }
            EXPECT_EQ(a.placed, int(set.shots.size()));
            EXPECT_LE(a.transferMeanPixels, 0.3);
            EXPECT_LE(a.transferWorstPixels, 1.0) << "pair " << a.worstPairA << "-" << a.worstPairB;
            EXPECT_LE(std::fabs(a.focalRelative), 0.003);
            EXPECT_LE(std::fabs(a.distortionError), 0.005);

            if (GetParam() != ShotSetKind::kExposureRow6 || t.turnDegrees != 2.0) continue;
            std::map<int32_t, const CqdEqualizationFunction*> tables;
            for (const GeneratedShot& s : set.shots) {
                ASSERT_TRUE(prepared->computation.EqualizeShot(run.start->mosaic, s.id, -1, 0, 0));
                tables[s.id] = run.start->mosaic.GetEqualizationFunction(s.id);
            }
            EXPECT_LT(MeanOverlapLumaDifference(set, tables, 4), 0.5 * MeanOverlapLumaDifference(set, {}, 4));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RealisticShotSets, testing::ValuesIn(kRealisticShotSets),
                         [](const testing::TestParamInfo<ShotSetKind>& info) {
                             return std::string(ShotSetName(info.param));
                         });

const TemplateCase kHandheldTemplates[] = {
    {"half_degree_true_focal", 0.5, 1.00, false, true},   {"two_degrees_focal_long", 2.0, 1.05, false, true},
    {"two_degrees_focal_short", 2.0, 0.95, false, false}, {"three_degrees_focal_long", 3.0, 1.05, true, false},
    {"four_degrees_focal_long", 4.0, 1.05, true, true},   {"four_degrees_focal_short", 4.0, 0.95, true, false},
};

std::vector<uint32_t> SeedsUpTo(int count) {
    std::vector<uint32_t> seeds;
    for (int seed = 1; seed <= count; ++seed) seeds.push_back(uint32_t(seed));
    return seeds;
}

bool HandheldTestsOn() {
    const char* on = std::getenv("MV_HANDHELD_TESTS");
    return on && std::string(on) == "1";
}

// Stitches a handheld set (at its own size, or at width x height) on `seeds` from the
// handheld templates, all of them with `everything`, else those run by default. A run the check
// accepts must have placed every shot with the far scene within a pixel at 1024 pixels wide (the
// same angle at other sizes); a failure must be reported, and from a template not marked as one
// that may fail only when `anyMayFail`.
void ExpectHandheldRuns(ShotSetKind kind, const std::vector<uint32_t>& seeds, bool everything, bool anyMayFail,
                        int width = 0, int height = 0) {
    for (uint32_t seed : seeds) {
        std::shared_ptr<PreparedSet> prepared = Prepared(kind, seed, width, height);
        ASSERT_TRUE(prepared);
        const GeneratedShotSet& set = prepared->set;
        for (const TemplateCase& t : kHandheldTemplates) {
            if (!everything && !t.byDefault) continue;
            SCOPED_TRACE(std::string(ShotSetName(kind)) + " " + std::to_string(set.width) + " x " +
                         std::to_string(set.height) + " seed " + std::to_string(seed) + " " + t.name);
            const TemplateRun run = StitchFromTemplate(*prepared, t, seed);
            if (!run.accepted) {
                EXPECT_TRUE(t.mayFail || anyMayFail) << run.failure;
                // What the linking left out of these scenes had matched a neighbour, near things
                // there, and the user is told which: a shot no link holds names its refused match,
                // and so does a shot of every group its links hold apart.
                std::map<int32_t, bool> groupNamed;
                for (const CmvAlignmentProblem& p : run.problems) {
                    if (!p.LeavesShotOut()) continue;
                    if (!run.start->mosaic.IsShotLinked(p.shot)) {
                        EXPECT_NE(p.other, 0) << run.failure;
                    } else {
                        groupNamed[run.start->mosaic.GetShotStitchIndex(p.shot)] |= p.other != 0;
                    }
                }
                for (const auto& [group, named] : groupNamed)
                    EXPECT_TRUE(named) << "group " << group << ": " << run.failure;
                continue;
            }
            const ShotSetAccuracy& a = run.accuracy;
            EXPECT_EQ(a.placed, int(set.shots.size()));
            EXPECT_LE(a.transferWorstPixels, set.width / 1024.0) << "pair " << a.worstPairA << "-" << a.worstPairB;
        }
    }
}

// The seven hand-held shots of seed 10 overlap between the second and the third on boxes and
// bollards before the far scene, nearly as many points as the far scene's, all a camera's few
// centimetres shift one way: that link fits its turn by pixels where the others fit by a tenth,
// and it alone joins the first two shots to the rest. Dropped, it would leave them apart and the
// run refused; it keeps the points of its far scene instead, and every shot lies on the far scene.
TEST(HandheldRowJoinedByNearThings, TheLinkKeepsItsFarPointsAndPlacesEveryShot) {
    std::shared_ptr<PreparedSet> prepared = Prepared(ShotSetKind::kHandheldRow7, 10);
    ASSERT_TRUE(prepared);
    for (const TemplateCase& t : kHandheldTemplates) {
        if (!t.byDefault) continue;
        SCOPED_TRACE(t.name);
        const TemplateRun run = StitchFromTemplate(*prepared, t, 10);
        ASSERT_TRUE(run.accepted) << run.failure;
        EXPECT_EQ(run.accuracy.placed, 7);
        EXPECT_LE(run.accuracy.transferWorstPixels, 1.0)
            << "pair " << run.accuracy.worstPairA << "-" << run.accuracy.worstPairB;
    }
}

// The ring at a compact's size from its second shot to its seventh: an open row whose fifth shot
// sees near ground past both its edges and hardly any of the far scene. Its links hold the ground
// alone and are dropped, and the row falls apart. The user is told, for every group left apart as
// for a shot no link holds, which match was refused there, and not only that its shots are not
// linked.
TEST(HandheldRowApart, AGroupLeftApartNamesTheMatchThatWouldHaveJoinedIt) {
    std::shared_ptr<PreparedSet> prepared = Generated(ShotSetKind::kHandheldRing8Large, 1, 1024, 768, 2, 7);
    ASSERT_TRUE(prepared);
    const TemplateRun run = StitchFromTemplate(*prepared, kHandheldTemplates[0], 1);
    ASSERT_FALSE(run.accepted);
    std::map<int32_t, int> groupSizes;
    for (CqdMosaicIterator it(run.start->mosaic); !it.IsDone(); it.Next())
        ++groupSizes[run.start->mosaic.GetShotStitchIndex(it.GetShotId())];
    std::map<int32_t, bool> groupNamed;
    for (const CmvAlignmentProblem& p : run.problems) {
        EXPECT_TRUE(p.LeavesShotOut()) << run.failure;
        const int32_t group = run.start->mosaic.GetShotStitchIndex(p.shot);
        if (run.start->mosaic.IsShotLinked(p.shot) && groupSizes[group] > 1)
            groupNamed[group] |= p.other != 0;
        else
            EXPECT_NE(p.other, 0) << run.failure;
    }
    ASSERT_FALSE(groupNamed.empty()) << "no group left apart: " << run.failure;
    for (const auto& [group, named] : groupNamed) EXPECT_TRUE(named) << "group " << group << ": " << run.failure;
}

// The same ring's shots 3 to 7: of the row's four links, the two of its middle shot hold near
// ground alone, and the median link fitted its turn as loosely as they did: no bound from it
// singled them out, and the row passed with the middle shot 9 pixels off the far scene.
TEST(HandheldRowOfFive, NoRunAcceptsItsMiddleShotOffTheFarScene) {
    std::shared_ptr<PreparedSet> prepared = Generated(ShotSetKind::kHandheldRing8Large, 1, 1024, 768, 3, 7);
    ASSERT_TRUE(prepared);
    for (const TemplateCase& t : kHandheldTemplates) {
        if (!t.byDefault && !HandheldTestsOn()) continue;
        SCOPED_TRACE(t.name);
        const TemplateRun run = StitchFromTemplate(*prepared, t, 1);
        if (run.accepted) {
            EXPECT_LE(run.accuracy.transferWorstPixels, 1.0)
                << "pair " << run.accuracy.worstPairA << "-" << run.accuracy.worstPairB;
        }
    }
}

class HandheldShotSets : public testing::TestWithParam<ShotSetKind> {};

TEST_P(HandheldShotSets, EveryShotPlacedOnTheFarSceneOrAReportedFailure) {
    if (!HandheldTestsOn()) GTEST_SKIP() << "set MV_HANDHELD_TESTS=1 to run (the 12-Mpx ring still fails)";
    const bool everything = SeedCount() > 0;
    if (!everything && GetParam() != ShotSetKind::kHandheldRow7)
        GTEST_SKIP() << "set MV_ENGINE_REALISTIC=1 or MV_ENGINE_SEEDS=n to run";
    ExpectHandheldRuns(GetParam(), SeedsUpTo(everything ? SeedCount() : 1), everything, false);
}

INSTANTIATE_TEST_SUITE_P(Sets, HandheldShotSets, testing::ValuesIn(kHandheldShotSets),
                         [](const testing::TestParamInfo<ShotSetKind>& info) {
                             return std::string(ShotSetName(info.param));
                         });

// The 12-megapixel ring's scene in a compact camera's 1024 x 768 pictures. Past the near ground, its
// fifth shot sees a smooth sky and a ridge, where few corners lie: its matches with both neighbours
// hold the ground, which the camera's few centimetres shift as a turn of a degree would, and the two
// agree on that turn. Neither fits any turn to a pixel, where the other links fit to a fraction of
// one, and the shot must be left out with a reported failure rather than accepted a degree off the
// far scene (10 to 18 pixels here). From the template half a degree off, the first pass's lens
// came out four hundredths off in its distortion and the last pass still matched through one a
// hundredth off: every link fitted its turn worse (the median 0.9 pixels, not 0.6), the fifth
// shot's ground link no longer stood out, and the run settled with it, 10 pixels off.
// On seeds 7 and 9 one of the fifth shot's two ground links stood out and was dropped, and the
// other, fitting its turn to 0.6 pixels where the clean links fitted to 0.1 but under the floor of
// a pixel, was left alone holding the shot 2 to 19 pixels off the far scene; on seed 14 both stayed,
// fitting to 0.8 and 0.9 pixels, 4 pixels off. On seed 5, from the template two degrees off, links
// of far things with near ones before them fitted their turns as loosely as the fifth shot's (1.4
// and 2.0 pixels against 1.9 and 2.8), no link stood out, and the run passed with the shot 15 pixels
// off; only the best quarter of each link's points, on the turn of its better half, told them
// apart. On seed 39, from the template half a degree off, the ground bent the lens refined on every
// point to a distortion of 0.019 where the truth is 0.030; through it the far scene's links kept
// their densest quarters 0.2 to 0.3 pixels from their turns, against the ground links' 0.6 to 1.0,
// no bound told them apart, and the run passed with the fifth shot 14 pixels off. Judged through the
// lens of the far scene's points alone, the ground links stand out.
// By default seeds 1, 5, 7, 9, 14 and 39, each a case of its own so that the test program's parts
// share them; every template and seed with the variables above.
const std::vector<uint32_t> kRingDefaultSeeds = {1, 5, 7, 9, 14, 39};

bool EveryRingSeed() { return HandheldTestsOn() && SeedCount() > 0; }

class HandheldRingAtACompactsSize : public testing::TestWithParam<uint32_t> {};

TEST_P(HandheldRingAtACompactsSize, NoRunAcceptsAShotOffTheFarScene) {
    ExpectHandheldRuns(ShotSetKind::kHandheldRing8Large, {GetParam()}, EveryRingSeed(), true, 1024, 768);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HandheldRingAtACompactsSize, testing::ValuesIn(kRingDefaultSeeds),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

TEST(HandheldRingAtACompactsSizeOnEverySeed, NoRunAcceptsAShotOffTheFarScene) {
    if (!EveryRingSeed()) GTEST_SKIP() << "set MV_HANDHELD_TESTS=1 and MV_ENGINE_SEEDS=n to run";
    std::vector<uint32_t> seeds;
    for (uint32_t seed : SeedsUpTo(SeedCount()))
        if (std::find(kRingDefaultSeeds.begin(), kRingDefaultSeeds.end(), seed) == kRingDefaultSeeds.end())
            seeds.push_back(seed);
    ExpectHandheldRuns(ShotSetKind::kHandheldRing8Large, seeds, true, true, 1024, 768);
}

}  // namespace
