#include "stitch/CqdImageLMS.h"

#include <gtest/gtest.h>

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

}  // namespace
