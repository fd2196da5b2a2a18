#include "stitch/CqdImageLMS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "geometry/CqdRotation.h"

namespace {

const CqdMatrix33 kTrue(1.02, 0.05, 12.5, -0.03, 0.98, -7.25, 0.0001, -0.00005, 1);

CqdVect2<double> Map(const CqdMatrix33& h, CqdVect2<double> p) {
    CqdVect2<double> out;
    EXPECT_TRUE(ApplyHomography(h, p, out));
    return out;
}

// n points scattered over a 400 x 300 picture, their exact images, and a few gross mismatches.
void MakePairs(int n, CqdPointMap& p, CqdPointMap& q, uint32_t seed = 3) {
    for (int id = 0; id < n; ++id) {
        seed = seed * 1664525u + 1013904223u;
        const double x = (seed >> 8) % 400;
        seed = seed * 1664525u + 1013904223u;
        const double y = (seed >> 8) % 300 + 0.25;
        p[id * 3] = {x, y};
        q[id * 3] = Map(kTrue, {x, y});
    }
}

void ExpectSameMatrix(const CqdMatrix33& a, const CqdMatrix33& b, double tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tolerance) << i << j;
}

TEST(CqdImageLMS, ExactFourPointHomography) {
    const CqdVect2<double> p[4] = {{10, 20}, {300, 15}, {280, 250}, {20, 270}};
    CqdVect2<double> q[4];
    for (int k = 0; k < 4; ++k) q[k] = Map(kTrue, p[k]);
    CqdImageLMSHomog fit;
    ASSERT_TRUE(fit.Fit(p, q, true));
    ExpectSameMatrix(fit.GetModel(), kTrue, 1e-9);
    // Through Solve as well: four pairs are one sample.
    CqdPointMap a, b;
    for (int k = 0; k < 4; ++k) a[k] = p[k], b[k] = q[k];
    CqdImageLMSHomog solved;
    ASSERT_TRUE(solved.Solve(a, b, true));
    ExpectSameMatrix(solved.GetModel(), kTrue, 1e-9);
    EXPECT_EQ(b.size(), 4u);
}

TEST(CqdImageLMS, DegenerateSamplesGiveNoModel) {
    // The first three points on one line.
    const CqdVect2<double> p[4] = {{0, 0}, {10, 10}, {20, 20}, {5, 40}};
    const CqdVect2<double> q[4] = {{1, 0}, {11, 12}, {23, 19}, {4, 42}};
    CqdImageLMSHomog fit;
    EXPECT_FALSE(fit.Fit(p, q, true));
    EXPECT_EQ(fit.GetModel(), CqdMatrix33());
    CqdPointMap a, b;
    for (int k = 0; k < 4; ++k) a[k] = p[k], b[k] = q[k];
    EXPECT_FALSE(fit.Solve(a, b, true));
    EXPECT_EQ(fit.GetModel(), CqdMatrix33());
    // Too few pairs in common, however many points the first set has.
    a[7] = {3, 3};
    b.erase(0);
    EXPECT_FALSE(fit.Solve(a, b, false));
}

TEST(CqdImageLMS, SamplesAreListedWhenFewAndDrawnDistinctOtherwise) {
    struct Case {
        int k, n, count;
    };
    // 13·12·11·10 = 17160 <= 24000 lists all 715 subsets; 14 points (24024) draw 1000 of 1001.
    for (Case c : {Case{4, 5, 5}, Case{4, 13, 715}, Case{4, 14, 1000}, Case{4, 3, 0}, Case{2, 45, 990},
                   Case{2, 46, 1000}, Case{3, 18, 816}}) {
        SampleSet set(c.k, 1000);
        EXPECT_EQ(GenerateSamples(1000, set, c.n), c.count) << c.k << " of " << c.n;
        std::set<std::vector<int>> distinct;
        for (int s = 0; s < set.count; ++s) {
            std::vector<int> sample(set.Sample(s), set.Sample(s) + c.k);
            EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
            EXPECT_EQ(std::set<int>(sample.begin(), sample.end()).size(), size_t(c.k));
            EXPECT_LT(sample.back(), c.n);
            distinct.insert(sample);
        }
        EXPECT_EQ(int(distinct.size()), c.count);
    }
    SampleSet pairs(2, 1000);
    ASSERT_EQ(GenerateSamples(1000, pairs, 4), 6);
    const int listed[6][2] = {{2, 3}, {1, 3}, {0, 3}, {1, 2}, {0, 2}, {0, 1}};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(pairs.Sample(s)[0], listed[s][0]);
        EXPECT_EQ(pairs.Sample(s)[1], listed[s][1]);
    }
}

TEST(CqdImageLMS, DrawsRepeatAndFollowTheClassicSequence) {
    SampleSet a(4, 1000), b(4, 1000);
    GenerateSamples(1000, a, 50);
    GenerateSamples(1000, b, 50);
    EXPECT_EQ(a.indices, b.indices);
    // The runtime's generator seeded with 42 gives 175, 400, 17869, 30056: modulo 50 the first
    // sample holds 25, 0, 19, 6.
    EXPECT_EQ(std::vector<int>(a.Sample(0), a.Sample(0) + 4), (std::vector<int>{0, 6, 19, 25}));
}

TEST(CqdImageLMS, OutliersLoseTheVoteAndArePrunedAtTheFinestLevel) {
    CqdPointMap p, q;
    MakePairs(40, p, q);
    // Eleven gross mismatches, one pair off by just under 3 pixels (residual² 8.41, kept) and one
    // just over (9.3, pruned).
    for (int k = 0; k < 11; ++k) q[k * 3] = q[k * 3].Add({40.0 + k, -25.0});
    q[60] = q[60].Add({2.9, 0});
    q[63] = q[63].Add({0, 3.05});
    CqdPointMap first = q, second = q;
    CqdImageLMSHomog fit, again;
    ASSERT_TRUE(fit.Solve(p, first, false));
    EXPECT_EQ(first.size(), 40u);  // not the finest level: nothing removed
    ExpectSameMatrix(fit.GetModel(), kTrue, 1e-7);
    ASSERT_TRUE(again.Solve(p, second, true));
    EXPECT_EQ(fit.GetModel(), again.GetModel());  // the same samples every time
    EXPECT_EQ(second.size(), 40u - 12u);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(second.count(k * 3), 0u);
    EXPECT_EQ(second.count(60), 1u);
    EXPECT_EQ(second.count(63), 0u);
    EXPECT_EQ(p.size(), 40u);
}

TEST(CqdImageLMS, APointBehindTheSecondCameraDoesNotMap) {
    // This model puts x = 500 on the horizon and beyond it behind the camera: the pair there has
    // no residual and is pruned, where dividing by w < 0 would have mirrored it into the picture.
    const CqdMatrix33 h(1, 0, 0, 0, 1, 0, -0.002, 0, 1);
    CqdPointMap p, q;
    int id = 0;
    for (double x : {10.0, 100.0, 200.0, 300.0, 400.0})
        for (double y : {10.0, 150.0}) {
            p[id] = {x, y + x / 7};
            q[id] = Map(h, p[id]);
            ++id;
        }
    p[id] = {700, 50};
    q[id] = {-1750, -125};  // what the division by w = −0.4 gives
    CqdImageLMSHomog fit;
    ASSERT_TRUE(fit.Solve(p, q, true));
    ExpectSameMatrix(fit.GetModel(), h, 1e-9);
    EXPECT_EQ(q.count(id), 0u);
    CqdVect2<double> out;
    EXPECT_FALSE(fit.MapPoint({700, 50}, out, true));
}

TEST(CqdImageLMS, CameraRotationFromTwoPairs) {
    CqdDisto1Camera reference(CqdMatrix34(), {320, 240}, 800, 1, 0);
    const CqdMatrix33 turn = RotationFromAnglesXYZ(0.02, -0.05, 0.01);
    CqdDisto1Camera turned = reference;
    turned.SetParameters(std::nullopt, turn, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Pixels of the reference camera and where the turned camera sees their directions.
    auto image = [&](CqdVect2<double> p) {
        return turned.Project(turn.MultiplyVector(CameraPixelToCameraRay(reference, p)));
    };
    CqdPointMap p, q;
    const CqdVect2<double> pixels[] = {{100, 80}, {500, 90}, {300, 400}, {50, 300}, {600, 420}};
    for (int k = 0; k < 5; ++k) {
        p[k] = pixels[k];
        q[k] = image(pixels[k]);
    }
    q[4] = q[4].Add({30, 30});
    CqdImageLMSCam fit(1000, 9, reference);
    ASSERT_TRUE(fit.Solve(p, q, true));
    const CqdMatrix33 found = CqdMatrix33::FromPose(fit.GetModel().GetPose());
    ExpectSameMatrix(found, turn, 1e-9);
    EXPECT_EQ(q.size(), 4u);
    CqdVect2<double> out;
    ASSERT_TRUE(fit.MapPoint(pixels[2], out, true));
    EXPECT_NEAR(out.x, image(pixels[2]).x, 1e-6);
}

// Two cameras of one lens (640 x 480 ideal pixels, focal length 500), the second turned by 30
// degrees about the vertical and a little about the other axes, and the second moved 8 cm to the
// side. What each sees of points far away (directions) and of a ground plane 1.5 m below the first
// camera, between 2 and 6 m ahead.
struct TurnedPair {
    static constexpr double kFocal = 500;
    const CqdMatrix33 k{kFocal, 0, 320, 0, kFocal, 240, 0, 0, 1};
    const CqdMatrix33 turn = RotationFromAnglesXYZ(0.03, 0.52, -0.02);
    const CqdVect3<double> move{0.08, 0, 0};

    // The pixel of a camera-space direction (or point) of camera 1 in camera 1 and in camera 2.
    CqdVect2<double> Pixel(const CqdVect3<double>& v) const {
        return {k(0, 0) * v.x / v.z + k(0, 2), k(1, 1) * v.y / v.z + k(1, 2)};
    }
    void Far(double x, double y, CqdVect2<double>& a, CqdVect2<double>& b) const {
        const CqdVect3<double> d((x - 320) / kFocal, (y - 240) / kFocal, 1);
        a = Pixel(d);
        b = Pixel(turn.MultiplyVector(d));
    }
    void Ground(double side, double ahead, CqdVect2<double>& a, CqdVect2<double>& b) const {
        const CqdVect3<double> point(side, 1.5, ahead);
        a = Pixel(point);
        b = Pixel(turn.MultiplyVector({point.x - move.x, point.y - move.y, point.z - move.z}));
    }
    // A spread of far points that both cameras see, under ids from `id` on.
    void AddFar(int count, int id, CqdPointMap& p, CqdPointMap& q) const {
        for (int n = 0; n < count; ++n) {
            CqdVect2<double> a, b;
            Far(330 + (n * 37) % 300, 20 + (n * 53) % 440, a, b);
            p[id + n] = a;
            q[id + n] = b;
        }
    }
};

double AngleOf(const CqdMatrix33& a, const CqdMatrix33& b) {
    const CqdMatrix33 d = Matrix33Multiply(a, b.Transpose());
    return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1) / 2, -1.0, 1.0));
}

// A start whose focal length is 5 % off still gives the turn, the factor that corrects it, and
// the outliers pruned.
TEST(CqdImageLMSRotation, FindsTheTurnAndTheFocalFactorFromAStartAFewPercentOff) {
    const TurnedPair pair;
    CqdPointMap p, q;
    pair.AddFar(60, 0, p, q);
    for (int n = 0; n < 12; ++n) q[n * 5] = q[n * 5].Add({25.0 + n, -40.0});
    const double start = TurnedPair::kFocal / 1.05;
    const CqdMatrix33 k(start, 0, 320, 0, start, 240, 0, 0, 1);
    CqdImageLMSRotation fit(k, k, true, 40 * 40);
    ASSERT_TRUE(fit.Solve(p, q, true));
    EXPECT_NEAR(fit.GetFocalFactor(), 1.05, 1e-6);
    EXPECT_LT(AngleOf(fit.GetRotation(), pair.turn), 1e-8);
    EXPECT_EQ(q.size(), 48u);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(q.count(n * 5), 0u) << n;
    // With the focal length fixed, the same start leaves the far points pixels off: the fit
    // cannot be what a free homography would be.
    CqdPointMap fixedQ;
    pair.AddFar(60, 0, p, fixedQ);
    CqdImageLMSRotation fixed(k, k, false, 40 * 40);
    ASSERT_TRUE(fixed.Solve(p, fixedQ, false));
    EXPECT_EQ(fixed.GetFocalFactor(), 1.0);
    EXPECT_GT(AngleOf(fixed.GetRotation(), pair.turn), 1e-4);
}

// Two points in five lie on the ground a few metres ahead, which the moved camera sees shifted by
// 7 to 20 pixels, and in one corner of the picture. A turn cannot bend to that plane: it fits the
// far scene and prunes the ground.
TEST(CqdImageLMSRotation, ANearPlaneCannotPullTheTurnOffTheFarScene) {
    const TurnedPair pair;
    CqdPointMap p, q;
    pair.AddFar(60, 0, p, q);
    for (int n = 0; n < 40; ++n) {
        CqdVect2<double> a, b;
        pair.Ground(0.4 + 0.9 * (n % 5), 2.0 + 0.4 * (n / 5), a, b);
        p[100 + n] = a;
        q[100 + n] = b;
    }
    CqdImageLMSRotation fit(pair.k, pair.k, false, 40 * 40);
    ASSERT_TRUE(fit.Solve(p, q, true));
    EXPECT_LT(AngleOf(fit.GetRotation(), pair.turn), 0.05 * M_PI / 180);
    for (int n = 0; n < 60; ++n) EXPECT_EQ(q.count(n), 1u) << n;
}

// Matches that scatter by two pixels about their true places (as hand-held shots and a matcher's
// noise leave them) keep nearly all their points: the outlier distance follows their spread, where
// three fixed pixels would drop a third of them. Gross mismatches still go.
TEST(CqdImageLMSRotation, TheOutlierDistanceFollowsTheSpreadOfTheMatches) {
    const TurnedPair pair;
    CqdPointMap p, q;
    pair.AddFar(200, 0, p, q);
    uint32_t seed = 7;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return ((seed >> 8) + 0.5) / 16777216.0;
    };
    for (int n = 0; n < 200; ++n) {
        // Two normal offsets of 2 pixels each (Box-Muller).
        const double r = 2.0 * std::sqrt(-2 * std::log(uniform())), a = 2 * M_PI * uniform();
        q[n] = q[n].Add({r * std::cos(a), r * std::sin(a)});
    }
    for (int n = 0; n < 20; ++n) q[n * 10] = q[n * 10].Add({60.0, 30.0 + n});
    CqdImageLMSRotation fit(pair.k, pair.k, false, 40 * 40);
    ASSERT_TRUE(fit.Solve(p, q, true));
    for (int n = 0; n < 20; ++n) EXPECT_EQ(q.count(n * 10), 0u) << n;
    EXPECT_GT(q.size(), 170u);
    EXPECT_GT(fit.GetInlierThreshold(), 9.0);
    EXPECT_LT(AngleOf(fit.GetRotation(), pair.turn), 0.1 * M_PI / 180);
    EXPECT_FALSE(fit.AtCeiling());
}

}  // namespace
