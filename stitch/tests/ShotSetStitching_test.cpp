// The engine's main road on the generated sets: every shot stitched automatically from the rig's
// nominal cameras and a focal length 2 % off, the lens refined, the exposure equalised.
#include <gtest/gtest.h>

#include "AlignmentTestSupport.h"
#include "ShotSetGenerator.h"
#include "StitchTestSupport.h"

namespace {

class ShotSetStitching : public testing::TestWithParam<ShotSetKind> {};

TEST_P(ShotSetStitching, EveryShotStitchedAndTheLensRefined) {
    StitchScratch scratch;
    GeneratedShotSet set;
    std::string why;
    ASSERT_TRUE(GenerateShotSetOnce(GetParam(), ShotSetOptions{}, scratch / "", set, &why)) << why;
    ShotSetMosaic start(set, 0.02);
    QuietComputation computation;
    for (const GeneratedShot& s : set.shots) computation.images[s.id] = s.image.get();
    ShotPointMap coarse, fine;
    ASSERT_TRUE(PrepareShotSetPoints(computation, set, coarse, fine));

    ASSERT_EQ(computation.LinkOverlappingShots(start.mosaic, &coarse, &fine, false, nullptr), 1);
    EXPECT_EQ(start.mosaic.CountIndexedShots(), int32_t(set.shots.size()));
    std::set<int32_t> indices;
    start.mosaic.CollectStitchIndices(indices);
    EXPECT_EQ(indices, std::set<int32_t>{1});  // one group

    bool adjusted = false;
    ASSERT_TRUE(computation.AutoAdjust(start.mosaic, true, true, fine, adjusted));
    CqdCamera& first = *start.mosaic.FindShotCamera(set.shots.front().id);
    const ShotSetErrors e =
        CompareWithTruth(set, MosaicRotations(start.mosaic), first.GetFirstFocal(), first.GetFirstDistortion());
    EXPECT_EQ(e.shots, int(set.shots.size()));
    EXPECT_LT(e.medianRotationDegrees, 0.05);
    EXPECT_LT(e.worstRotationDegrees, 0.25);
    EXPECT_LT(e.focalRelative, 0.005);
    EXPECT_LT(e.distortionAbsolute, 0.01);

    if (GetParam() != ShotSetKind::kGains6) return;
    // Each shot's table maps it onto its neighbours' levels. One pass of that moves every shot to
    // the mean of its neighbours, which on a ring of six shots takes the overlap differences down
    // to about three fifths, not further: a shot and its neighbour each move towards where the
    // other was.
    std::map<int32_t, const CqdEqualizationFunction*> none, tables;
    const double before = MeanOverlapLumaDifference(set, none);
    for (const GeneratedShot& s : set.shots) {
        ASSERT_TRUE(computation.EqualizeShot(start.mosaic, s.id, -1, 0, 0));
        tables[s.id] = start.mosaic.GetEqualizationFunction(s.id);
        ASSERT_NE(tables[s.id], nullptr);
    }
    const double after = MeanOverlapLumaDifference(set, tables);
    EXPECT_GT(before, 8.0);
    EXPECT_LT(after, 0.65 * before);
}

INSTANTIATE_TEST_SUITE_P(Sets, ShotSetStitching,
                         testing::Values(ShotSetKind::kRowOf8, ShotSetKind::kSphere3Rows, ShotSetKind::kGains6),
                         [](const testing::TestParamInfo<ShotSetKind>& info) {
                             return std::string(ShotSetName(info.param));
                         });

}  // namespace
