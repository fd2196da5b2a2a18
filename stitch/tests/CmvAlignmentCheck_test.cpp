#include "stitch/CmvAlignmentCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "AlignmentTestSupport.h"
#include "ShotSetGenerator.h"
#include "StitchTestSupport.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

// Eight shots around the horizon, 45 degrees apart with 80 degrees of view, each linked to its two
// neighbours by the scene points they share, every camera at its truth.
struct AlignmentRing {
    AlignmentRing() {
        mosaic.focal = 700;
        for (int k = 0; k < 8; ++k) mosaic.AddShot(k + 1, YawPitchRoll(k * 45 * kDegree, 0));
        mosaic.Observe(SphereDirections(6000));
        mosaic.LinkSharing(20);
    }
    SyntheticMosaic mosaic;
};

struct Expected {
    CmvAlignmentProblem::Kind kind;
    int32_t shot, other;
};

// The problems found are the expected ones, kind, shot and other shot, in order.
void ExpectProblems(const std::vector<CmvAlignmentProblem>& problems, const std::vector<Expected>& expected) {
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t k = 0; k < problems.size(); ++k) {
        EXPECT_EQ(problems[k].kind, expected[k].kind) << k;
        EXPECT_EQ(problems[k].shot, expected[k].shot) << k;
        EXPECT_EQ(problems[k].other, expected[k].other) << k;
    }
}

struct Case {
    const char* name;
    std::function<void(SyntheticMosaic&)> change;
    double startFocal;  // where the run started, over the focal length it ended with
    std::vector<Expected> problems;
};

// A pair is misaligned when its matched points lie further apart than near objects could leave
// them (2 % of the 1200-pixel pictures, 24 pixels): a shot turned by three degrees is 37 pixels
// off at f 700, one turned by a tenth of a degree 1.2 pixels.
const Case kCases[] = {
    {"aligned", [](SyntheticMosaic&) {}, 1.0, {}},
    {"shot_not_placed",
     [](SyntheticMosaic& m) { m.mosaic.SetShotStitchIndex(3, 0); },
     1.0,
     {{CmvAlignmentProblem::kNotPlaced, 3, 0}}},
    // Broken between 2 and 3 and between 6 and 7: two groups of four, the one of shot 1 first.
    {"two_groups",
     [](SyntheticMosaic& m) {
         m.mosaic.UnlinkShots(2, 3);
         m.mosaic.UnlinkShots(3, 2);
         m.mosaic.UnlinkShots(6, 7);
         m.mosaic.UnlinkShots(7, 6);
     },
     1.0,
     {{CmvAlignmentProblem::kNotConnected, 3, 0},
      {CmvAlignmentProblem::kNotConnected, 4, 0},
      {CmvAlignmentProblem::kNotConnected, 5, 0},
      {CmvAlignmentProblem::kNotConnected, 6, 0}}},
    {"shot_three_degrees_off",
     [](SyntheticMosaic& m) { m.SetRotation(5, Matrix33Multiply(RotationAboutX(3 * kDegree), m.truth[5])); },
     1.0,
     {{CmvAlignmentProblem::kMisaligned, 4, 5}, {CmvAlignmentProblem::kMisaligned, 5, 6}}},
    {"shot_a_tenth_of_a_degree_off",
     [](SyntheticMosaic& m) { m.SetRotation(5, Matrix33Multiply(RotationAboutX(0.1 * kDegree), m.truth[5])); },
     1.0,
     {}},
    {"camera_not_a_number",
     [](SyntheticMosaic& m) {
         CqdMatrix33 r = m.truth[8];
         r(0, 0) = NAN;
         m.SetRotation(8, r);
     },
     1.0,
     {{CmvAlignmentProblem::kMisaligned, 1, 8}, {CmvAlignmentProblem::kMisaligned, 7, 8}}},
    {"focal_a_quarter_from_its_start", [](SyntheticMosaic&) {}, 0.75, {{CmvAlignmentProblem::kFocalOff, 0, 0}}},
    {"focal_within_a_fifth_of_its_start", [](SyntheticMosaic&) {}, 1.15, {}},
};

TEST(CheckAlignment, NamesTheShotsThatCannotStand) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AlignmentRing ring;
        c.change(ring.mosaic);
        const std::vector<CmvAlignmentProblem> problems =
            CheckAlignment(ring.mosaic.mosaic, ring.mosaic.points, c.startFocal * ring.mosaic.focal);
        ExpectProblems(problems, c.problems);
    }
}

TEST(CheckAlignment, ReportsHowFarOffAPairAndTheFocalLengthAre) {
    AlignmentRing ring;
    ring.mosaic.SetRotation(5, Matrix33Multiply(RotationAboutX(3 * kDegree), ring.mosaic.truth[5]));
    ring.mosaic.SetLens(900, 0);
    std::vector<CmvAlignmentProblem> problems = CheckAlignment(ring.mosaic.mosaic, ring.mosaic.points, 700);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.back().kind, CmvAlignmentProblem::kFocalOff);
    EXPECT_DOUBLE_EQ(problems.back().value, 900);
    EXPECT_DOUBLE_EQ(problems.back().reference, 700);
    // A focal length off for every shot alike shifts every link alike: none stands out, and the
    // focal length is named instead.
    EXPECT_EQ(ProblemShots(problems), (std::set<int32_t>{4, 5, 6}));

    // Only the turned shot's pairs, each by about f times the three degrees (a little more away
    // from the middle of the pictures).
    AlignmentRing turned;
    turned.mosaic.SetRotation(5, Matrix33Multiply(RotationAboutX(3 * kDegree), turned.mosaic.truth[5]));
    problems = CheckAlignment(turned.mosaic.mosaic, turned.mosaic.points, 700);
    ASSERT_EQ(problems.size(), 2u);
    for (const CmvAlignmentProblem& p : problems) EXPECT_NEAR(p.value, 700 * 3 * kDegree, 0.15 * 700 * 3 * kDegree);
    EXPECT_EQ(ProblemShots(problems), (std::set<int32_t>{4, 5, 6}));
}

// The linking reports the shots it left out although a match of theirs held; the check names, for
// each shot left out, the shot its refused match found, and passes over the shots that stand.
TEST(CheckAlignment, AShotLeftOutNamesTheShotItsRefusedMatchFound) {
    struct Case {
        const char* name;
        CmvRefusedMatches refused;
        std::vector<Expected> problems;
    };
    const Case cases[] = {
        {"nothing refused", {}, {{CmvAlignmentProblem::kNotPlaced, 3, 0}, {CmvAlignmentProblem::kNotConnected, 4, 0}}},
        {"both left out",
         {{3, 2}, {4, 5}},
         {{CmvAlignmentProblem::kNotPlaced, 3, 2}, {CmvAlignmentProblem::kNotConnected, 4, 5}}},
        {"a shot that stands",
         {{6, 5}},
         {{CmvAlignmentProblem::kNotPlaced, 3, 0}, {CmvAlignmentProblem::kNotConnected, 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shot 3 in no group, which leaves the others a chain from 4 round to 2, and 4 cut off it.
        AlignmentRing ring;
        CqdMosaic& mosaic = ring.mosaic.mosaic;
        mosaic.SetShotStitchIndex(3, 0);
        mosaic.UnlinkShots(4, 5);
        const std::vector<CmvAlignmentProblem> problems =
            CheckAlignment(mosaic, ring.mosaic.points, ring.mosaic.focal, nullptr, &c.refused);
        ExpectProblems(problems, c.problems);
    }
}

// The linking reports the unlinked pairs whose close match contradicts the cameras; the check
// names those of the panorama that are still unlinked, and only those.
TEST(CheckAlignment, ContradictedUnlinkedPairsOfThePanoramaAreNamed) {
    struct Case {
        const char* name;
        CmvPairDisagreements reported;
        std::vector<Expected> problems;
    };
    const Case cases[] = {
        {"nothing reported", {}, {}},
        {"the open ends of the ring", {{{1, 8}, 38.0}}, {{CmvAlignmentProblem::kDisagreeing, 1, 8}}},
        // A pair that is linked after all has its points judged instead.
        {"a linked pair", {{{1, 2}, 38.0}}, {}},
        {"a shot of no group", {{{1, 9}, 38.0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentRing ring;
        ring.mosaic.mosaic.UnlinkShots(1, 8);
        ring.mosaic.mosaic.UnlinkShots(8, 1);
        const std::vector<CmvAlignmentProblem> problems =
            CheckAlignment(ring.mosaic.mosaic, ring.mosaic.points, ring.mosaic.focal, &c.reported);
        ExpectProblems(problems, c.problems);
        for (const CmvAlignmentProblem& p : problems) EXPECT_EQ(p.value, 38.0);
    }
}

}  // namespace

// The pair named to the user after a stitch that stands: the one whose points lie furthest apart,
// by how far nine in ten of them do.
TEST(WorstLinkedPair, NamesThePairTheCamerasLeaveFurthestApart) {
    struct Case {
        const char* name;
        double turnDegrees;  // shot 5 turned this far off its truth
        double pixels;       // f times the turn: at the middle of the picture; up to 1.5 times at its edges
    };
    const Case cases[] = {
        {"a tenth of a degree", 0.1, 700 * 0.1 * kDegree},
        {"a degree", 1.0, 700 * 1.0 * kDegree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentRing ring;
        ring.mosaic.SetRotation(5, Matrix33Multiply(RotationAboutX(c.turnDegrees * kDegree), ring.mosaic.truth[5]));
        int32_t a = 0, b = 0;
        double pixels = 0;
        ASSERT_TRUE(WorstLinkedPair(ring.mosaic.mosaic, ring.mosaic.points, a, b, pixels));
        EXPECT_TRUE((std::set<int32_t>{a, b} == std::set<int32_t>{4, 5}) ||
                    (std::set<int32_t>{a, b} == std::set<int32_t>{5, 6}))
            << a << " " << b;
        EXPECT_GE(pixels, 0.95 * c.pixels);
        EXPECT_LE(pixels, 1.5 * c.pixels);
    }
    AlignmentRing aligned;
    int32_t a = 0, b = 0;
    double pixels = -1;
    ASSERT_TRUE(WorstLinkedPair(aligned.mosaic.mosaic, aligned.mosaic.points, a, b, pixels));
    EXPECT_LT(pixels, 0.01);
    SyntheticMosaic unlinked;
    unlinked.focal = 700;
    unlinked.AddShot(1, YawPitchRoll(0, 0));
    unlinked.AddShot(2, YawPitchRoll(45 * kDegree, 0));
    EXPECT_FALSE(WorstLinkedPair(unlinked.mosaic, unlinked.points, a, b, pixels));
}

// Two shots 40 degrees apart, the second taken 6 cm to the side of the first, sharing points of a
// scene at known places (metres), each seen with up to a third of a pixel of the matcher's noise.
// A far scene fits one turn, and so does a far scene with near things before a third of it, once
// the near things are trimmed; near ground alone, which the 6 cm shift by each point's depth, fits
// none, and no quarter of it fits the turn of its better half nearly as well. With near things
// before nearly half of the far scene, all shifted one way, the better half of the points settles
// between near and far; the densest quarter stays on the far scene, and every near point lies off
// its turn.
TEST(LinkDisagreement, AFarSceneKeepsACoreOnItsTurnWhereNearGroundAloneKeepsNone) {
    const double moved = 0.06;
    std::mt19937 random(7);
    const auto uniform = [&random](double from, double to) {
        return from + (to - from) * double(random() - random.min()) / double(random.max() - random.min());
    };
    // A point `distance` ahead in the overlap's middle, turned `degrees` about the vertical and
    // `height` below the cameras.
    const auto ahead = [](double degrees, double height, double distance) {
        return RotationAboutY(degrees * kDegree).Transpose().MultiplyVector({0, height, distance});
    };
    // The scene's points: far ones 1 km away, near ones 1.5 to 3 m away before them, and ground
    // 1.5 m below the cameras, 2.5 to 8 m away.
    const auto far = [&] { return ahead(uniform(14, 26), uniform(-400, 400), 1000); };
    const auto near = [&] {
        const double distance = uniform(1.5, 3);
        return ahead(uniform(14, 26), uniform(-0.4, 0.4) * distance, distance);
    };
    const auto ground = [&] { return ahead(uniform(14, 26), 1.5, uniform(2.5, 8)); };
    struct Fit {
        double alone = 0, core = 0;
        double densest = 0;               // DensestCore's core...
        std::set<int32_t> off, nearOnes;  // ... and the points it finds off its turn; the near points
    };
    const auto fit = [&](const std::function<CqdVect3<double>(int)>& scene, const std::function<bool(int)>& isNear) {
        SyntheticMosaic m;
        m.focal = 700;
        m.AddShot(1, YawPitchRoll(0, 0));
        m.AddShot(2, YawPitchRoll(40 * kDegree, 0));
        m.mosaic.LinkShots(1, 2);
        std::map<int32_t, CqdDisto1Camera> cameras;
        for (int32_t id : {1, 2}) cameras[id] = m.Record(id).ToDisto1Camera();
        Fit f;
        for (int32_t p = 0; m.points[1].size() < 300 && p < 100000; ++p) {
            const CqdVect3<double> at = scene(p);
            CqdVect2<double> seen[2];
            bool inside = true;
            for (int32_t id : {1, 2}) {
                const CqdVect3<double> ray = id == 1 ? at : CqdVect3<double>(at.x - moved, at.y, at.z);
                const CqdVect3<double> c = m.truth[id].MultiplyVector(ray.Divide(ray.Norm()));
                seen[id - 1] = cameras[id].Project(c);
                inside = inside && c.z > 0.2 && seen[id - 1].x >= 0 && seen[id - 1].x < SyntheticMosaic::kWidth &&
                         seen[id - 1].y >= 0 && seen[id - 1].y < SyntheticMosaic::kHeight;
            }
            if (!inside) continue;
            for (int32_t id : {1, 2})
                m.points[id][p] = {seen[id - 1].x + uniform(-0.3, 0.3), seen[id - 1].y + uniform(-0.3, 0.3)};
            if (isNear(p)) f.nearOnes.insert(p);
        }
        EXPECT_EQ(m.points[1].size(), 300u);
        double solved = 0;
        EXPECT_TRUE(LinkDisagreement(m.mosaic, m.points, 1, 2, solved, f.alone, &f.core));
        EXPECT_TRUE(DensestCore(m.mosaic, m.points, 1, 2, 1.0, f.densest, f.off));
        return f;
    };
    const auto never = [](int) { return false; };
    const auto third = [](int p) { return p % 3 == 0; };
    const auto nearlyHalf = [](int p) { return p % 20 < 9; };
    const Fit farScene = fit([&](int) { return far(); }, never);
    const Fit nearThings = fit([&](int p) { return third(p) ? near() : far(); }, third);
    const Fit nearlyHalfNear = fit([&](int p) { return nearlyHalf(p) ? near() : far(); }, nearlyHalf);
    const Fit nearGround = fit([&](int) { return ground(); }, never);
    SCOPED_TRACE(testing::Message() << "alone / core / densest: far " << farScene.alone << " / " << farScene.core
                                    << " / " << farScene.densest << ", near things " << nearThings.alone << " / "
                                    << nearThings.core << " / " << nearThings.densest << ", nearly half near "
                                    << nearlyHalfNear.alone << " / " << nearlyHalfNear.core << " / "
                                    << nearlyHalfNear.densest << ", near ground " << nearGround.alone << " / "
                                    << nearGround.core << " / " << nearGround.densest);
    EXPECT_LT(farScene.alone, 0.5);
    EXPECT_LT(farScene.core, farScene.alone);
    // The mixes fit their turns loosely...
    EXPECT_GT(nearThings.alone, 3 * farScene.alone);
    EXPECT_GT(nearlyHalfNear.alone, 3 * farScene.alone);
    EXPECT_GT(nearGround.alone, 3 * farScene.alone);
    // ... but only the far scene's core stays at the matcher's noise: with a third near, on the turn
    // of the better half, and with nearly half near on the densest quarter's alone.
    EXPECT_LT(nearThings.core, 2 * farScene.core);
    EXPECT_GT(nearlyHalfNear.core, 3 * farScene.core);
    EXPECT_LT(nearlyHalfNear.densest, 2 * farScene.densest);
    EXPECT_GT(nearGround.core, 3 * farScene.core);
    EXPECT_GT(nearGround.densest, 3 * farScene.densest);
    // Within a pixel of the densest quarter's turn lies the far scene, and no near thing.
    EXPECT_TRUE(farScene.off.empty()) << farScene.off.size();
    EXPECT_EQ(nearThings.off, nearThings.nearOnes);
    EXPECT_EQ(nearlyHalfNear.off, nearlyHalfNear.nearOnes);
}
