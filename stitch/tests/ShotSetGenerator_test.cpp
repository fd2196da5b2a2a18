#include "ShotSetGenerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "StitchTestSupport.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sets are a fixture other tests compare figures against: the same seed must give the same
// files, and the truth they carry must be the geometry the pictures were made with (overlaps
// agree to the noise when compared through the true cameras, and not through the nominal ones).
TEST(ShotSetGenerator, SetsAreReproducibleAndCarryTheirTruth) {
    StitchScratch one, two;
    for (ShotSetKind kind : {ShotSetKind::kRowOf8, ShotSetKind::kSphere3Rows, ShotSetKind::kGains6}) {
        SCOPED_TRACE(ShotSetName(kind));
        ShotSetOptions options;
        options.width = 160;
        options.height = 120;
        GeneratedShotSet a, b;
        std::string why;
        ASSERT_TRUE(GenerateShotSet(kind, options, one / "", a, &why)) << why;
        ASSERT_TRUE(GenerateShotSet(kind, options, two / "", b, &why)) << why;
        ASSERT_EQ(a.shots.size(), b.shots.size());
        for (size_t k = 0; k < a.shots.size(); ++k) EXPECT_EQ(FileBytes(a.shots[k].path), FileBytes(b.shots[k].path));

        // The gains set differs by its exposures; the others only by noise and compression.
        if (kind == ShotSetKind::kGains6) continue;
        const double truth = MeanOverlapLumaDifference(a, {});
        EXPECT_LT(truth, 3.0);
        GeneratedShotSet nominal = std::move(a);
        for (GeneratedShot& s : nominal.shots) s.rotation = s.nominal;
        EXPECT_GT(MeanOverlapLumaDifference(nominal, {}), truth + 3.0);
    }
}

}  // namespace
