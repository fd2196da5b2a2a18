#include <gtest/gtest.h>

#include "stitch/CmvStitchingComputation.h"
#include "stitch/tests/AlignmentTestSupport.h"

namespace {

using Vect3 = CqdVect3<double>;

Vect3 Unit(double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z);
    return {x / n, y / n, z / n};
}

TEST(AlignRaysByQuaternion, RecoversTheRotationBetweenRaySets) {
    struct Case {
        const char* name;
        CqdMatrix33 rotation;
    } cases[] = {
        {"identity", CqdMatrix33()},
        {"small turn", YawPitchRoll(0.01, -0.02, 0.005)},
        {"general", YawPitchRoll(1.1, 0.4, -0.7)},
        {"half turn", RotationAboutY(M_PI)},
        {"near half turn about a tilted axis", YawPitchRoll(3.0, 0.3, 2.5)},
    };
    const std::vector<Vect3> a = {Unit(0.1, 0.2, 1), Unit(-0.3, 0.1, 1), Unit(0.2, -0.4, 1), Unit(0.5, 0.5, 0.8)};
    for (const Case& c : cases) {
        std::vector<Vect3> b;
        for (const Vect3& v : a) b.push_back(c.rotation.MultiplyVector(v));
        CqdMatrix33 r;
        ASSERT_TRUE(AlignRaysByQuaternion(a, b, r)) << c.name;
        EXPECT_LT(RotationAngleBetween(r, c.rotation), 1e-12) << c.name;
    }
}

TEST(AlignRaysByQuaternion, RefusesTooFewOrParallelRays) {
    const Vect3 z{0, 0, 1};
    CqdMatrix33 r = RotationAboutX(0.3);
    const CqdMatrix33 before = r;
    EXPECT_FALSE(AlignRaysByQuaternion({z}, {z}, r));
    EXPECT_FALSE(AlignRaysByQuaternion({}, {}, r));
    EXPECT_FALSE(AlignRaysByQuaternion({z, z, z, z}, {z, Unit(0, 1, 1), z, z}, r));
    EXPECT_FALSE(AlignRaysByQuaternion({z, Unit(1, 0, 1)}, {z}, r));
    EXPECT_EQ(r, before);
}

// Ten shots around the horizon, 36 degrees apart, through a lens with distortion: every
// neighbour pair shares about a hundred points, and the ring closes.
class Ring : public testing::Test {
protected:
    void SetUp() override {
        scene.distortion = 0.05;
        for (int i = 0; i < 10; ++i) scene.AddShot(i + 1, YawPitchRoll(i * 0.2 * M_PI, 0.05 * std::sin(i), 0.02 * i));
        scene.Observe(SphereDirections(4000));
        scene.LinkSharing(4);
    }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (const auto& [id, r] : scene.truth) ids.push_back(id);
        return ids;
    }

    SyntheticMosaic scene;
    QuietComputation computation;
};

TEST_F(Ring, GlobalAdjustmentRecoversEveryRotationFromTheReference) {
    ASSERT_TRUE(scene.mosaic.AreShotsLinked(1, 2));
    ASSERT_TRUE(scene.mosaic.AreShotsLinked(10, 1));
    ASSERT_FALSE(scene.mosaic.AreShotsLinked(1, 4));
    for (int32_t id = 2; id <= 10; ++id) scene.SetRotation(id, CqdMatrix33());
    ASSERT_TRUE(computation.SolveGroupRotations(scene.mosaic, Ids(), scene.truth[1], scene.points));
    EXPECT_LT(scene.WorstRotationError(), 1e-6);
}

TEST_F(Ring, TheWholeGroupTurnsWithTheReference) {
    const CqdMatrix33 turn = YawPitchRoll(0.5, 0.2, 0.1);
    ASSERT_TRUE(
        computation.SolveGroupRotations(scene.mosaic, Ids(), Matrix33Multiply(scene.truth[1], turn), scene.points));
    for (const auto& [id, r] : scene.truth)
        EXPECT_LT(RotationAngleBetween(scene.Record(id).rotation, Matrix33Multiply(r, turn)), 1e-6) << id;
}

TEST_F(Ring, AnUnchangedLensKeepsTheSolutionAndANewOneIsAccepted) {
    ASSERT_TRUE(computation.AdjustGroup(scene.mosaic, {}, {}, scene.points));
    EXPECT_LT(scene.WorstRotationError(), 1e-6);
    ShotValueMap focals;
    for (int32_t id : Ids()) focals[id] = 1010.0;
    ASSERT_TRUE(computation.AdjustGroup(scene.mosaic, focals, {}, scene.points));
    EXPECT_EQ(scene.Record(5).focal, 1010.0);
    EXPECT_EQ(scene.Record(1).rotation, scene.truth[1]);
}

TEST_F(Ring, EstimateRotationsPlacesANewShotFromItsNeighbours) {
    const CqdMatrix33 wrong = YawPitchRoll(2.0, 1.0, 0.0);
    scene.SetRotation(4, wrong);
    ASSERT_TRUE(computation.EstimateRotations(scene.mosaic, 4, scene.points));
    EXPECT_LT(RotationAngleBetween(scene.Record(4).rotation, scene.truth[4]), 1e-9);

    // Without linked neighbours nothing is known and nothing changes.
    for (int32_t id : Ids()) scene.mosaic.UnlinkShots(4, id);
    scene.SetRotation(4, wrong);
    EXPECT_FALSE(computation.EstimateRotations(scene.mosaic, 4, scene.points));
    EXPECT_EQ(scene.Record(4).rotation, wrong);
}

// One pair of the ring also matched a near thing the camera moved past: hundreds of points that all
// lie a few pixels off in its second shot, where the pairs of the far scene share about a hundred
// true points each. However many they are, the near points must not pull the ring off the far scene
// (counted point by point, they left shots 2.8 and 3.8 px off).
TEST(SolveGroupRotations, ThePointsOfANearThingDoNotOutweighTheFarScene) {
    for (int shift : {0, 8, 16}) {
        SyntheticMosaic scene;
        std::vector<int32_t> ids;
        for (int i = 0; i < 10; ++i) {
            scene.AddShot(i + 1, YawPitchRoll(i * 0.2 * M_PI, 0.05 * std::sin(i), 0.02 * i));
            ids.push_back(i + 1);
        }
        scene.Observe(SphereDirections(4000));
        scene.LinkSharing(4);
        int32_t id = 1000000;
        int added = 0;
        for (const Vect3& d : SphereDirections(60000)) {
            const auto pixel = [&](int32_t shot, CqdVect2<double>& out) {
                const CqdVect3<double> c = scene.truth[shot].MultiplyVector(d);
                if (c.z <= 0.2) return false;
                CqdCameraParameters record = scene.Record(shot);
                record.rotation = scene.truth[shot];
                out = record.ToDisto1Camera().Project(c);
                return out.x >= 0 && out.x < scene.kWidth && out.y >= 0 && out.y < scene.kHeight;
            };
            if (added == 900) break;
            CqdVect2<double> p3, p4;
            if (!pixel(3, p3) || !pixel(4, p4)) continue;
            // Nearer things lie further off, up to the shift.
            const double nearness = double(added % 10 + 1) / 10;
            scene.points[3][id] = p3;
            scene.points[4][id++] = {p4.x + shift * nearness, p4.y + 0.3 * shift * nearness};
            ++added;
        }
        ASSERT_EQ(added, 900);
        for (int32_t shot = 2; shot <= 10; ++shot) scene.SetRotation(shot, CqdMatrix33());
        QuietComputation computation;
        ASSERT_TRUE(computation.SolveGroupRotations(scene.mosaic, ids, scene.truth[1], scene.points));
        EXPECT_LT(scene.WorstRotationError() * scene.focal, 1.5) << "near points shifted by up to " << shift << " px";
    }
}

// A chain A-B-C (A and C not linked, though they see common points): from any root the far
// end is reached through the middle, so every shot is recovered.
TEST(SolveGroupRotations, AChainIsPlacedThroughItsMiddle) {
    SyntheticMosaic scene;
    scene.AddShot(1, YawPitchRoll(0.0, 0.0));
    scene.AddShot(2, YawPitchRoll(0.5, 0.1));
    scene.AddShot(3, YawPitchRoll(1.0, 0.0, 0.1));
    scene.Observe(SphereDirections(3000));
    scene.mosaic.LinkShots(1, 2);
    scene.mosaic.LinkShots(2, 3);
    for (int32_t id : {2, 3}) scene.SetRotation(id, CqdMatrix33());
    QuietComputation computation;
    ASSERT_TRUE(computation.SolveGroupRotations(scene.mosaic, {1, 2, 3}, scene.truth[1], scene.points));
    for (int32_t id : {2, 3}) EXPECT_LT(RotationAngleBetween(scene.Record(id).rotation, scene.truth[id]), 1e-9) << id;
}

// Two linked shots whose only shared points are the first few ids of the second.
TEST(SolveGroupRotations, APairNeedsMoreThanThreeSharedPoints) {
    struct Case {
        int shared;
        bool parallel;
        bool placed;  // the second shot gets its true rotation, else the reference's
    } cases[] = {{3, false, false}, {4, false, true}, {4, true, false}, {20, false, true}};
    for (const Case& c : cases) {
        SyntheticMosaic scene;
        scene.AddShot(1, CqdMatrix33());
        scene.AddShot(2, YawPitchRoll(0.3, 0.05));
        scene.Observe(SphereDirections(3000));
        std::vector<int32_t> shared;
        for (const auto& [p, pixel] : scene.points[2])
            if (scene.points[1].count(p) && int(shared.size()) < c.shared) shared.push_back(p);
        // Parallel: every point on the ray of the first one.
        ShotPointMap points;
        for (int32_t p : shared)
            for (int32_t shot : {1, 2}) points[shot][p] = scene.points[shot][c.parallel ? shared[0] : p];
        ASSERT_EQ(int(points[2].size()), c.shared);
        scene.mosaic.LinkShots(1, 2);
        scene.SetRotation(2, YawPitchRoll(-1, 0));
        QuietComputation computation;
        ASSERT_TRUE(computation.SolveGroupRotations(scene.mosaic, {1, 2}, CqdMatrix33(), points));
        const CqdMatrix33 expected = c.placed ? scene.truth[2] : CqdMatrix33();
        EXPECT_LT(RotationAngleBetween(scene.Record(2).rotation, expected), 1e-9)
            << c.shared << (c.parallel ? " parallel" : "");
    }
}

// Shots that share no points all collapse onto the reference: accepted up to the limit,
// rejected (writing nothing) beyond it, since with no pair there is no consistency to show.
TEST(SolveGroupRotations, ACollapsedGroupIsAcceptedOnlyUpToTheLimit) {
    for (int n : {7, 10}) {
        SyntheticMosaic scene;
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i) {
            scene.AddShot(i + 1, YawPitchRoll(0.3 * i, 0));
            ids.push_back(i + 1);
        }
        const auto before = scene.Records();
        const CqdMatrix33 reference = YawPitchRoll(0.1, 0.2);
        QuietComputation computation;
        const bool accepted = computation.SolveGroupRotations(scene.mosaic, ids, reference, {});
        EXPECT_EQ(accepted, n == 7) << n;
        for (int32_t id : ids) EXPECT_EQ(scene.Record(id).rotation, accepted ? reference : before.at(id).rotation);
    }
    QuietComputation computation;
    CqdMosaic empty;
    EXPECT_TRUE(computation.SolveGroupRotations(empty, {}, CqdMatrix33(), {}));
}

TEST(AdjustGroup, ARejectedSolutionLeavesEveryCameraAsItWas) {
    // Group 1 of five pointless shots (they collapse onto shot 1, below the limit), group 2 of
    // five, and a shot of no group, which is re-placed.
    SyntheticMosaic scene;
    for (int i = 0; i < 10; ++i) scene.AddShot(i + 1, YawPitchRoll(0.3 * i, 0), i < 5 ? 1 : 2);
    scene.AddShot(20, YawPitchRoll(0.2, 0.1), 0);
    QuietComputation computation;
    ASSERT_TRUE(computation.AdjustGroup(scene.mosaic, {{1, 900.0}, {20, 900.0}}, {{2, 0.1}}, {}));
    EXPECT_EQ(scene.Record(1).focal, 900.0);
    EXPECT_EQ(scene.Record(2).distortion, 0.1);
    EXPECT_EQ(scene.Record(3).rotation, scene.truth[1]);

    // Group 2 grows to ten shots and collapses beyond the limit: rejected. Group 1, solved
    // before it, and the re-placed shot are put back too, with the intrinsics.
    for (int i = 10; i < 15; ++i) scene.AddShot(i + 1, YawPitchRoll(0.3 * i, 0), 2);
    for (int i = 1; i < 5; ++i) scene.SetRotation(i + 1, scene.truth[i + 1]);
    const auto before = scene.Records();
    ASSERT_FALSE(computation.AdjustGroup(scene.mosaic, {{3, 700.0}, {20, 700.0}}, {{4, 0.2}}, {}));
    for (const auto& [id, record] : before) EXPECT_EQ(scene.Record(id), record) << id;
}

TEST(AdjustGroup, AShotOfNoGroupStaysBesideItsNearestAdjustedShot) {
    SyntheticMosaic scene;
    scene.AddShot(1, YawPitchRoll(0, 0), 1);
    scene.AddShot(2, YawPitchRoll(2.0, 0), 1);
    scene.AddShot(3, YawPitchRoll(0.3, 0.1), 0);
    QuietComputation computation;
    // Unchanged lens: the shot keeps its rotation.
    ASSERT_TRUE(computation.AdjustGroup(scene.mosaic, {}, {}, {}));
    EXPECT_LT(RotationAngleBetween(scene.Record(3).rotation, scene.truth[3]), 1e-9);

    // A longer lens: the direction between the shot and its nearest neighbour (1) keeps about
    // the pixel it had, so the shot stays where it was beside its neighbour.
    CqdCameraParameters old = scene.Record(3);
    ASSERT_TRUE(computation.AdjustGroup(scene.mosaic, {{3, 1300.0}}, {}, {}));
    const CqdDisto1Camera oldLens = old.ToDisto1Camera(), newLens = scene.Record(3).ToDisto1Camera();
    const Vect3 a = oldLens.PixelToRay({600, 450}), b = scene.Record(1).ToDisto1Camera().PixelToRay({600, 450});
    const Vect3 between = Unit(a.x + b.x, a.y + b.y, a.z + b.z);
    const CqdVect2<double> was = oldLens.RayToPixel(between), is = newLens.RayToPixel(between);
    EXPECT_LT(std::hypot(is.x - was.x, is.y - was.y), 10.0);
    EXPECT_GT(RotationAngleBetween(scene.Record(3).rotation, scene.truth[3]), 0.01);

    // Nothing stitched anywhere: nothing to stand beside.
    SyntheticMosaic alone;
    alone.AddShot(1, YawPitchRoll(0.4, 0), 0);
    ASSERT_TRUE(computation.AdjustGroup(alone.mosaic, {{1, 1300.0}}, {}, {}));
    EXPECT_EQ(alone.Record(1).rotation, alone.truth[1]);
}

TEST(RegroupStitch, UnstitchingSplitsTheGroupIntoItsConnectedParts) {
    struct Case {
        const char* name;
        int32_t removed;
        std::map<int32_t, int32_t> expected;  // shot -> stitch index afterwards
    } cases[] = {
        {"middle of the chain", 2, {{1, 4}, {2, 0}, {3, 8}, {4, 8}, {5, 7}}},
        {"end of the chain", 1, {{1, 0}, {2, 4}, {3, 4}, {4, 4}, {5, 7}}},
        {"after the branch", 3, {{1, 4}, {2, 4}, {3, 0}, {4, 8}, {5, 7}}},
    };
    for (const Case& c : cases) {
        // Chain 1-2-3-4 in group 4, shot 5 alone in group 7.
        SyntheticMosaic scene;
        for (int32_t id = 1; id <= 4; ++id) scene.AddShot(id, CqdMatrix33(), 4);
        scene.AddShot(5, CqdMatrix33(), 7);
        scene.mosaic.LinkShots(1, 2);
        scene.mosaic.LinkShots(2, 3);
        scene.mosaic.LinkShots(3, 4);
        QuietComputation computation;
        ASSERT_TRUE(computation.RegroupStitch(scene.mosaic, c.removed)) << c.name;
        for (const auto& [id, index] : c.expected)
            EXPECT_EQ(scene.mosaic.GetShotStitchIndex(id), index) << c.name << id;
        EXPECT_FALSE(scene.mosaic.IsShotLinked(c.removed)) << c.name;
        // Not in the mosaic, or not stitched: refused.
        EXPECT_FALSE(computation.RegroupStitch(scene.mosaic, 99));
        EXPECT_FALSE(computation.RegroupStitch(scene.mosaic, c.removed));
    }
}

}  // namespace
