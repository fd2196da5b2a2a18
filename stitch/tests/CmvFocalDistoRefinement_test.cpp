#include "stitch/CmvFocalDistoRefinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>

#include "stitch/tests/AlignmentTestSupport.h"

namespace {

// Two shots a tenth of a radian apart through a lens of `focal` px, matched exactly: a lens about
// as long as the accepted range allows.
void LongLensPair(SyntheticMosaic& scene, double focal) {
    scene.focal = focal;
    scene.AddShot(1, CqdMatrix33());
    scene.AddShot(2, YawPitchRoll(0.1, 0.02));
    scene.Observe(SphereDirections(200000));
    scene.LinkSharing(4);
}

// Ten shots around the horizon through a lens of f = 1000 px and k = 0.05, matched exactly.
class Mosaic : public testing::Test {
protected:
    void SetUp() override {
        scene.focal = 1000.0;
        scene.distortion = 0.05;
        for (int i = 0; i < 10; ++i) scene.AddShot(i + 1, YawPitchRoll(i * 0.2 * M_PI, 0.1 * std::cos(i), 0.01 * i));
        scene.Observe(SphereDirections(4000));
        scene.LinkSharing(4);
    }
    FocalDistoContext Context(bool focal, bool distortion) {
        FocalDistoContext c;
        c.computation = &computation;
        c.mosaic = &scene.mosaic;
        c.points = &scene.points;
        c.refineFocal = focal;
        c.refineDistortion = distortion;
        return c;
    }

    SyntheticMosaic scene;
    QuietComputation computation;
};

TEST_F(Mosaic, AutoAdjustRecoversFocalLengthAndDistortion) {
    scene.SetLens(850.0, 0.0);
    bool adjusted = false;
    ASSERT_TRUE(computation.AutoAdjust(scene.mosaic, true, true, scene.points, adjusted));
    EXPECT_TRUE(adjusted);
    for (const auto& [id, record] : scene.Records()) {
        EXPECT_NEAR(record.focal, 1000.0, 5.0) << id;
        EXPECT_NEAR(record.distortion, 0.05, 0.005) << id;
    }
    EXPECT_LT(scene.WorstRotationError(), 1e-3);
}

// The true lens and turns, and matches that fit them exactly: no refinement can do better. Each
// trial solves the rotations again, which lands a hair off the exact fit, so the refinement ends a
// hair above where it started. That confirms the lens: a success, with every camera as it was.
TEST_F(Mosaic, AutoAdjustOfTheBestLensKeepsEveryCamera) {
    const struct {
        const char* name;
        bool focal, distortion;
    } cases[] = {{"focal and distortion", true, true}, {"focal", true, false}, {"distortion", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = scene.Records();
        bool adjusted = false;
        EXPECT_TRUE(computation.AutoAdjust(scene.mosaic, c.focal, c.distortion, scene.points, adjusted));
        EXPECT_TRUE(adjusted);
        for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;
    }
}

// Matched points off by correlation noise, and a start 5 % long: the refinement ends at the lens
// the points measure. Summed as angles, the noise made every longer lens look better (an open row
// ended most of a percent long); and the focal length and the coefficient trade off along a
// valley where steps of a thousandth stopped the drive short (a ring ended a third of a percent
// off in its coefficient).
TEST(FocalDistoRefinement, NoisyMatchesGiveTheTrueLens) {
    struct Case {
        const char* name;
        int shots;
        double yawStep, noise;  // radians; pixels
        double focalTolerance, distortionTolerance;
    };
    const Case cases[] = {
        {"ring of 12", 12, M_PI / 6, 0.33, 0.3, 0.0005},
        {"open row of 6", 6, 0.55, 1.0, 1.0, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticMosaic scene;
        scene.focal = 1000.0;
        scene.distortion = 0.05;
        for (int i = 0; i < c.shots; ++i)
            scene.AddShot(i + 1, YawPitchRoll(i * c.yawStep, 0.02 * std::sin(i), 0.01 * i));
        scene.Observe(SphereDirections(6000));
        scene.LinkSharing(4);
        // A generator of the test's own (Box-Muller on a linear congruential sequence).
        uint64_t state = 12345;
        auto uniform = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return (double(state >> 11) + 0.5) / 9007199254740992.0;
        };
        for (auto& [id, points] : scene.points)
            for (auto& [point, pixel] : points) {
                const double r = std::sqrt(-2 * std::log(uniform())), a = 2 * M_PI * uniform();
                pixel = pixel.Add({c.noise * r * std::cos(a), c.noise * r * std::sin(a)});
            }
        scene.SetLens(1050.0, 0.0);
        QuietComputation computation;
        bool adjusted = false;
        ASSERT_TRUE(computation.AutoAdjust(scene.mosaic, true, true, scene.points, adjusted));
        EXPECT_NEAR(scene.Record(1).focal, 1000.0, c.focalTolerance);
        EXPECT_NEAR(scene.Record(1).distortion, 0.05, c.distortionTolerance);
    }
}

// A ring of eight through a lens of k = 0.03, whose fifth shot, taken 6 cm aside, shares nothing
// but near ground with its neighbours (1.5 m below the cameras, 2.5 to 8 m away), every point with
// a tenth of a pixel of the matcher's noise. The ground fits no turn, and a lens refined on every
// point bends to lay it: from a start 3 % long without distortion, it ended with a distortion of
// 0.0245 and a focal length 1.6 px short. Refined on the far scene's points, the lens is the true
// one again.
TEST(FocalDistoRefinement, TheFarScenesPointsGiveTheLensNearGroundBent) {
    SyntheticMosaic scene;
    scene.focal = 700.0;
    scene.distortion = 0.03;
    const double step = M_PI / 4;
    for (int i = 0; i < 8; ++i) scene.AddShot(i + 1, YawPitchRoll(i * step, 0.0));
    scene.Observe(SphereDirections(4000));
    scene.points[5].clear();
    std::mt19937 random(3);
    const auto uniform = [&random](double from, double to) {
        return from + (to - from) * double(random() - random.min()) / double(random.max() - random.min());
    };
    std::map<int32_t, CqdDisto1Camera> cameras;
    for (int32_t id = 1; id <= 8; ++id) cameras[id] = scene.Record(id).ToDisto1Camera();
    int32_t next = 100000;
    for (const int32_t neighbour : {4, 6}) {
        const double middle = (neighbour + 5 - 2) * step / 2;
        for (int added = 0; added < 300;) {
            const CqdVect3<double> at = RotationAboutY(middle + uniform(-0.1, 0.1))
                                            .Transpose()
                                            .MultiplyVector({0, 1.5, uniform(2.5, 8.0)});
            CqdVect2<double> seen[2];
            bool inside = true;
            for (int side = 0; side < 2; ++side) {
                const int32_t id = side ? 5 : neighbour;
                const CqdVect3<double> ray = side ? CqdVect3<double>(at.x - 0.06, at.y, at.z) : at;
                const CqdVect3<double> c = scene.truth[id].MultiplyVector(ray.Divide(ray.Norm()));
                seen[side] = cameras[id].Project(c);
                inside = inside && c.z > 0.2 && seen[side].x >= 0 && seen[side].x < SyntheticMosaic::kWidth &&
                         seen[side].y >= 0 && seen[side].y < SyntheticMosaic::kHeight;
            }
            if (!inside) continue;
            scene.points[neighbour][next] = seen[0];
            scene.points[5][next] = seen[1];
            ++next;
            ++added;
        }
    }
    for (auto& [id, points] : scene.points)
        for (auto& [point, pixel] : points) pixel = pixel.Add({uniform(-0.1, 0.1), uniform(-0.1, 0.1)});
    scene.LinkSharing(4);
    ASSERT_TRUE(scene.mosaic.AreShotsLinked(4, 5));
    ASSERT_TRUE(scene.mosaic.AreShotsLinked(5, 6));
    scene.SetLens(721.0, 0.0);
    QuietComputation computation;
    bool adjusted = false;
    ASSERT_TRUE(computation.AutoAdjust(scene.mosaic, true, true, scene.points, adjusted));
    ASSERT_GT(std::fabs(scene.Record(1).distortion - 0.03), 0.004) << "the ground no longer bends the lens";
    EXPECT_TRUE(RefineLensOnFarScene(computation, scene.mosaic, true, true, scene.points));
    EXPECT_NEAR(scene.Record(1).focal, 700.0, 0.35);
    EXPECT_NEAR(scene.Record(1).distortion, 0.03, 0.001);
    // Nothing to trim, nothing refined: three clean shots keep their lens.
    SyntheticMosaic clean;
    for (int i = 0; i < 3; ++i) clean.AddShot(i + 1, YawPitchRoll(i * 0.5, 0.0));
    clean.Observe(SphereDirections(2000));
    clean.LinkSharing(4);
    const auto before = clean.Records();
    EXPECT_FALSE(RefineLensOnFarScene(computation, clean.mosaic, true, true, clean.points));
    for (const auto& [id, record] : before) EXPECT_EQ(clean.Record(id), record) << id;
}

// Matches that put two shots a third of a radian apart on top of each other (every point at the
// same pixel in both, as a false match of two like pictures would): a solution that folds the
// shots together is no refinement, and the cameras stay as they were.
TEST(FocalDistoRefinement, ASolutionThatFoldsShotsTogetherIsRefused) {
    SyntheticMosaic scene;
    scene.AddShot(1, CqdMatrix33());
    scene.AddShot(2, YawPitchRoll(0.3, 0.0));
    scene.Observe(SphereDirections(4000));
    scene.points[2] = scene.points[1];
    scene.mosaic.LinkShots(1, 2);
    const auto before = scene.Records();
    QuietComputation computation;
    bool adjusted = false;
    EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, true, true, scene.points, adjusted));
    EXPECT_FALSE(adjusted);
    for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;
}

// A lens a hair beyond the accepted range, the cameras solved at a start just inside it: the drive
// runs out of range, and the search's best plausible grid point fits far worse than the start.
// That is no refinement: it is refused, and the cameras stay as they were.
TEST(FocalDistoRefinement, ASearchThatEndsWorseThanItsStartIsRefused) {
    SyntheticMosaic scene;
    LongLensPair(scene, 5800.5);
    scene.SetLens(5799.0, 0.0);
    QuietComputation computation;
    ASSERT_TRUE(computation.RestitchWithFocalDisto(scene.mosaic, true, 5799.0, false, 0.0, scene.points));
    std::vector<double> residuals;
    const double start = computation.ComputeMarkerResiduals(scene.mosaic, residuals, scene.points);
    const auto before = scene.Records();
    bool adjusted = true;  // the search walks its fine grid only
    EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, true, false, scene.points, adjusted));
    for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;

    // What the search alone finds: a plausible lens, and a fit worse than the start.
    FocalDistoContext c;
    c.computation = &computation;
    c.mosaic = &scene.mosaic;
    c.points = &scene.points;
    c.refineFocal = true;
    ASSERT_TRUE(SearchFocalDisto(c, 5799.0, 0.0, true));
    EXPECT_GT(computation.ComputeMarkerResiduals(scene.mosaic, residuals, scene.points), 10 * start);
}

TEST_F(Mosaic, RefiningTheDistortionAloneLeavesTheFocalLength) {
    scene.SetLens(1000.0, 0.0);
    bool adjusted = false;
    ASSERT_TRUE(computation.AutoAdjust(scene.mosaic, false, true, scene.points, adjusted));
    for (const auto& [id, record] : scene.Records()) {
        EXPECT_EQ(record.focal, 1000.0) << id;
        EXPECT_NEAR(record.distortion, 0.05, 0.005) << id;
    }
}

TEST_F(Mosaic, TheTrueLensLeavesNoResidual) {
    std::vector<double> residuals;
    EXPECT_LT(computation.ComputeMarkerResiduals(scene.mosaic, residuals, scene.points), 1e-9);
    ASSERT_EQ(residuals.size(), 10u);
    scene.SetLens(1100.0, 0.05);
    EXPECT_GT(computation.ComputeMarkerResiduals(scene.mosaic, residuals, scene.points), 1e-3);
}

// The coarse grid is 12 focal lengths by 20 coefficients, the fine grid 11 by 10, and the best
// is evaluated once more; with the mosaic adjusted before, the coarse grid is skipped.
TEST_F(Mosaic, TheSearchSkipsItsCoarseGridOnceAdjusted) {
    for (bool adjusted : {false, true}) {
        scene.SetLens(1000.0, 0.05);
        FocalDistoContext c = Context(true, true);
        ASSERT_TRUE(SearchFocalDisto(c, 1000.0, 0.05, adjusted));
        EXPECT_EQ(c.evaluations, adjusted ? 111 : 351);
        // The grids are coarse, and f times the residual sum leans towards shorter lenses.
        EXPECT_NEAR(scene.Record(3).focal, 1000.0, 50.0);
        EXPECT_NEAR(scene.Record(3).distortion, 0.05, 0.1);
    }
}

// The additive search always runs its coarse grid (72 focal lengths from 360 px by 10
// coefficients), then 20 by 20 around the best, and scores the plain residual sum: it lands on
// the grid point nearest the true lens.
TEST_F(Mosaic, TheAdditiveSearchWalksItsFinerGrids) {
    scene.SetLens(900.0, 0.0);
    FocalDistoContext c = Context(true, true);
    ASSERT_TRUE(SearchFocalDistoAdditive(c, 900.0, 0.0));
    EXPECT_EQ(c.evaluations, 72 * 10 + 20 * 20 + 1);
    EXPECT_NEAR(scene.Record(3).focal, 1000.0, 10.0);
    EXPECT_NEAR(scene.Record(3).distortion, 0.05, 0.01);
}

TEST(FocalDistoRefinement, RefinedValuesMustLieInRange) {
    struct Case {
        double focal, distortion;
        bool accepted;
    } cases[] = {{9.5, 0, false},    {10.9, 0, false}, {11, 0, true},           {5799.9, 0, true},
                 {5800.7, 0, false}, {-1000, 0, true}, {1000, -1, false},       {1000, -0.99, true},
                 {1000, 4.99, true}, {1000, 5, false}, {std::nan(""), 0, false}};
    for (const Case& c : cases) {
        FocalDistoContext both;
        both.refineFocal = both.refineDistortion = true;
        EXPECT_EQ(FocalDistoInRange(both, c.focal, c.distortion), c.accepted) << c.focal << " " << c.distortion;
    }
    // Only refined values are checked.
    FocalDistoContext focalOnly;
    focalOnly.refineFocal = true;
    EXPECT_TRUE(FocalDistoInRange(focalOnly, 1000, 7));
    FocalDistoContext distortionOnly;
    distortionOnly.refineDistortion = true;
    EXPECT_TRUE(FocalDistoInRange(distortionOnly, 3, 0.1));
}

TEST(FocalDistoRefinement, FocalLengthsOutsideTheUsualRangeArePenalised) {
    const double cases[][2] = {{8, 20}, {6010, 50}, {10, 0}, {6000, 0}, {1000, 0}};
    for (const auto& c : cases) {
        SyntheticMosaic scene;
        scene.focal = c[0];
        scene.AddShot(1, CqdMatrix33());
        scene.AddShot(2, CqdMatrix33());
        std::vector<double> residuals;
        QuietComputation computation;
        EXPECT_NEAR(computation.ComputeMarkerResiduals(scene.mosaic, residuals, {}), std::sqrt(2.0) * c[1], 1e-9);
        EXPECT_EQ(residuals, std::vector<double>(2, c[1])) << c[0];
    }
}

// One shot with both values refined: the driver refuses (fewer residuals than values), then
// the search runs its coarse grid, finds nothing plausible (every score is 0, so the first
// grid point, k = -1, stays best) and fails. Before anything was refined the start values
// would have passed for a result; now the attempt fails and the camera is untouched.
TEST(FocalDistoRefinement, ARefusedDriveIsAFailureThatChangesNothing) {
    SyntheticMosaic scene;
    scene.AddShot(1, YawPitchRoll(0.3, 0.2));
    const CqdCameraParameters before = scene.Record(1);
    QuietComputation computation;
    bool adjusted = false;
    EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, true, true, {}, adjusted));
    EXPECT_FALSE(adjusted);
    EXPECT_EQ(scene.Record(1), before);

    // The order of attempts: drive (refused) and its final evaluation, the start values, the
    // drive again, the coarse grid of 12 x 20, the start values.
    FocalDistoContext c;
    c.computation = &computation;
    c.mosaic = &scene.mosaic;
    ShotPointMap none;
    c.points = &none;
    c.refineFocal = c.refineDistortion = true;
    EXPECT_FALSE(AutoAdjustFocalDisto(c, false, false));
    EXPECT_EQ(c.evaluations, 2);
    EXPECT_FALSE(AutoAdjustFocalDisto(c, true, false));
    EXPECT_EQ(c.evaluations, 2 + 1 + 240 + 1);
}

// Ten shots that share nothing: every re-solve is rejected. A rejected trial costs the same
// whatever the values, so no coefficient (not even one near -1) looks like a fit, and the
// mosaic comes back exactly as it was.
TEST(FocalDistoRefinement, RejectedSolvesNeverPassForAFit) {
    for (bool focal : {false, true}) {
        SyntheticMosaic scene;
        for (int i = 0; i < 10; ++i) scene.AddShot(i + 1, YawPitchRoll(0.3 * i, 0.1));
        const auto before = scene.Records();
        QuietComputation computation;
        bool adjusted = false;
        EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, focal, true, {}, adjusted)) << focal;
        EXPECT_FALSE(adjusted);
        for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;
    }
    // Each residual of a rejected trial is the same large constant, wherever x is.
    SyntheticMosaic scene;
    for (int i = 0; i < 10; ++i) scene.AddShot(i + 1, YawPitchRoll(0.3 * i, 0.1));
    QuietComputation computation;
    ShotPointMap none;
    FocalDistoContext c;
    c.computation = &computation;
    c.mosaic = &scene.mosaic;
    c.points = &none;
    c.refineDistortion = true;
    for (double k : {-0.999, 0.0, 3.0}) {
        std::vector<double> residuals(10);
        FocalDistoResiduals(&c, 10, 1, &k, residuals.data());
        EXPECT_FALSE(c.lastSolveAccepted);
        EXPECT_EQ(residuals, std::vector<double>(10, kRejectedSolveResidual)) << k;
    }
    bool adjusted = false;
    EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, false, false, {}, adjusted));
    EXPECT_TRUE(computation.RestitchWithFocalDisto(scene.mosaic, false, 5, false, 5, {}));
}

// A long lens (f = 5900 px, beyond the accepted range): the drive and the search both end out
// of range. The re-solve at the start values would move the second shot, whose stored rotation
// is off; the failed refinement gives back exactly the cameras it found.
TEST(FocalDistoRefinement, AFailedRefinementGivesBackTheCamerasItFound) {
    for (bool distortion : {false, true}) {
        SyntheticMosaic scene;
        LongLensPair(scene, 5900.0);
        ASSERT_GT(scene.points[2].size(), 100u);
        scene.SetRotation(2, YawPitchRoll(0.11, 0.02));
        const auto before = scene.Records();
        QuietComputation computation;
        bool adjusted = false;
        EXPECT_FALSE(computation.AutoAdjust(scene.mosaic, true, distortion, scene.points, adjusted));
        EXPECT_FALSE(adjusted);
        for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;
    }
}

}  // namespace
