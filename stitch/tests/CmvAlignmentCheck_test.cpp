#include "stitch/CmvAlignmentCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

struct Case {
    const char* name;
    std::function<void(SyntheticMosaic&)> change;
    double startFocal;  // where the run started, over the focal length it ended with
    std::vector<Expected> problems;
};

// A pair is misaligned when its matched points are more than 5 pixels off: a shot turned by half
// a degree is 6 pixels off at f 700, one turned by a third of a degree 4.1 pixels.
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
    {"shot_half_a_degree_off",
     [](SyntheticMosaic& m) { m.SetRotation(5, Matrix33Multiply(RotationAboutX(0.5 * kDegree), m.truth[5])); },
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
        ASSERT_EQ(problems.size(), c.problems.size());
        for (size_t k = 0; k < problems.size(); ++k) {
            EXPECT_EQ(problems[k].kind, c.problems[k].kind) << k;
            EXPECT_EQ(problems[k].shot, c.problems[k].shot) << k;
            EXPECT_EQ(problems[k].other, c.problems[k].other) << k;
        }
    }
}

TEST(CheckAlignment, ReportsHowFarOffAPairAndTheFocalLengthAre) {
    AlignmentRing ring;
    ring.mosaic.SetRotation(5, Matrix33Multiply(RotationAboutX(0.5 * kDegree), ring.mosaic.truth[5]));
    ring.mosaic.SetLens(900, 0);
    std::vector<CmvAlignmentProblem> problems = CheckAlignment(ring.mosaic.mosaic, ring.mosaic.points, 700);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.back().kind, CmvAlignmentProblem::kFocalOff);
    EXPECT_DOUBLE_EQ(problems.back().value, 900);
    EXPECT_DOUBLE_EQ(problems.back().reference, 700);
    EXPECT_EQ(ProblemShots(problems), (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Only the turned shot's pairs, each by about f times the half degree.
    AlignmentRing turned;
    turned.mosaic.SetRotation(5, Matrix33Multiply(RotationAboutX(0.5 * kDegree), turned.mosaic.truth[5]));
    problems = CheckAlignment(turned.mosaic.mosaic, turned.mosaic.points, 700);
    ASSERT_EQ(problems.size(), 2u);
    for (const CmvAlignmentProblem& p : problems) EXPECT_NEAR(p.value, 700 * 0.5 * kDegree, 1.0);
    EXPECT_EQ(ProblemShots(problems), (std::set<int32_t>{4, 5, 6}));
}

// A ring of eight real pictures (the generator's row of 8) at their true cameras, linked in a chain
// that leaves the last and the first shot unlinked, as a ring that did not close: only their
// pictures tell whether the cameras lay them right over each other.
TEST(CheckAlignment, ShotsThatOverlapUnlinkedMustAgreeWhereTheyOverlap) {
    StitchScratch folder;
    GeneratedShotSet set;
    std::string why;
    ASSERT_TRUE(GenerateShotSetOnce(ShotSetKind::kRowOf8, ShotSetOptions{}, folder / "", set, &why)) << why;
    QuietComputation images;
    for (const GeneratedShot& s : set.shots) images.images[s.id] = s.image.get();
    struct Case {
        const char* name;
        double stepDegrees;  // each shot turned this much further about the vertical than the one before
        bool withPictures;
        std::vector<Expected> problems;
    };
    // The gap between the last shot and the first is seven steps: 1.4 degrees are 5 pixels at the
    // set's focal length, 10.5 degrees 38.
    const Case cases[] = {
        {"closed at the truth", 0, true, {}},
        {"a gap of a few pixels", 0.2, true, {}},
        {"a gap of tens of pixels", 1.5, true, {{CmvAlignmentProblem::kDisagreeing, 1, 8}}},
        {"a gap nothing can judge without pictures", 1.5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotSetMosaic ring(set, 0);
        for (const GeneratedShot& s : set.shots) {
            CqdCameraParameters camera = set.TrueCamera(s);
            camera.rotation = Matrix33Multiply(camera.rotation, RotationAboutY(-(s.id - 1) * c.stepDegrees * kDegree));
            ring.mosaic.FindShotCamera(s.id)->Set(0, camera);
            ring.mosaic.SetShotStitchIndex(s.id, 1);
            if (s.id > 1) ring.mosaic.LinkShots(s.id - 1, s.id);
        }
        const std::vector<CmvAlignmentProblem> problems =
            CheckAlignment(ring.mosaic, {}, set.focal, c.withPictures ? &images : nullptr);
        ASSERT_EQ(problems.size(), c.problems.size());
        for (size_t k = 0; k < problems.size(); ++k) {
            EXPECT_EQ(problems[k].kind, c.problems[k].kind);
            EXPECT_EQ(problems[k].shot, c.problems[k].shot);
            EXPECT_EQ(problems[k].other, c.problems[k].other);
            EXPECT_LT(problems[k].value, kMinOverlapAgreement);
        }
    }
}

}  // namespace
