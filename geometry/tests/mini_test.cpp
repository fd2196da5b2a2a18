/*
 * Checks the small random generator for exact sequences, for when a repeated seeding call restarts
 * it, and for the range and spread of its uniform and Gaussian draws.
 */
#include "geometry/mini.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MiniRandom, FollowsTheClassicRuntimeSequence) {
    MiniRandom r;
    r.Srand(42);
    EXPECT_EQ(r.Rand(), 175);
    EXPECT_EQ(r.Rand(), 400);
    MiniRandom unseeded;
    EXPECT_EQ(unseeded.Rand(), 41);
}

TEST(MiniRandom, SeedModeOneRepeatsOnEveryCall) {
    MiniRandom a, b;
    miniSeed(a);
    const double first = miniUniform(a, 0, 1);
    miniSeed(a);
    EXPECT_EQ(miniUniform(a, 0, 1), first);
    miniSeed(b);
    EXPECT_EQ(miniUniform(b, 0, 1), first);
    // 175 is also the first draw after Srand(42), so one draw divided by 32767 gives the uniform
    // value.
    EXPECT_EQ(first, 175.0 / 32767.0);
}

TEST(MiniRandom, OtherModesSeedOnceOnly) {
    MiniRandom r;
    miniSetSeedMode(r, 0);
    miniSeed(r);
    const int afterFirstSeed = r.Rand();
    miniSeed(r);  // must not restart the sequence
    MiniRandom again;
    miniSetSeedMode(again, 0);
    miniSeed(again);
    again.Rand();
    // Both are second draws; a restart by the second miniSeed would make r repeat its first.
    EXPECT_EQ(r.Rand(), again.Rand());
    EXPECT_GE(afterFirstSeed, 0);
}

TEST(MiniRandom, UniformAndGaussianRanges) {
    MiniRandom r;
    miniSeed(r);
    double sum = 0, sumsq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double u = miniUniform(r, -2, 3);
        EXPECT_GE(u, -2.0);
        EXPECT_LE(u, 3.0);
        const double g = miniGaussian(r, 10, 2);
        sum += g;
        sumsq += (g - 10) * (g - 10);
    }
    // The standard error of the mean is 2 / sqrt(20000), about 0.014, well inside 0.05.
    EXPECT_NEAR(sum / n, 10.0, 0.05);
    EXPECT_NEAR(std::sqrt(sumsq / n), 2.0, 0.05);
}

}  // namespace
