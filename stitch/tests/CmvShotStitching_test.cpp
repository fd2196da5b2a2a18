#include "stitch/CmvShotStitching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "AlignmentTestSupport.h"
#include "ShotSetGenerator.h"
#include "StitchTestSupport.h"
#include "stitch/CmvPairMatching.h"
#include "stitch/CqdImageAlgoMCM.h"

namespace {

constexpr double kShotStitchingDegree = M_PI / 180.0;

// A computation that stops answering "continue" after a given number of checks and counts what
// the operations report. Pictures are locked and released on the matching threads, so those
// counts are atomic.
class CountingComputation : public QuietComputation {
public:
    // Answers "stop" from the given stage on.
    bool CheckContinue() override { return cancelAtStage < 0 || stages < cancelAtStage; }
    void Advance(int64_t n) override {
        advanced += n;
        advancedInStage += n;
        mostInAStage = std::max(mostInAStage, advancedInStage);
    }
    void NextStage(int64_t) override {
        ++stages;
        advancedInStage = 0;
    }
    CqdImage* LockShotImage(int32_t shotId, int32_t frame) override {
        ++locks;
        return QuietComputation::LockShotImage(shotId, frame);
    }
    void ReleaseShotImage(CqdImage*) override { ++releases; }

    int cancelAtStage = -1;
    int64_t advanced = 0;
    int64_t advancedInStage = 0, mostInAStage = 0;
    int stages = 0;
    std::atomic<int> locks{0};
    std::atomic<int> releases{0};
};

ShotSetOptions SmallShots() {
    ShotSetOptions options;
    options.width = 320;
    options.height = 240;
    options.rigError = 1.0;
    return options;
}

// The row of eight small shots with its pictures served by a computation, its points prepared and
// a mosaic at the rig's nominal cameras. The pictures are drawn and their points found once per
// program: finding them is tested on its own, here it is where a stitch starts.
struct PreparedSet {
    PreparedSet() {
        std::string why;
        EXPECT_TRUE(GenerateShotSetOnce(ShotSetKind::kRowOf8, SmallShots(), scratch / "", set, &why)) << why;
        start = std::make_unique<ShotSetMosaic>(set, 0.02);
        for (const GeneratedShot& s : set.shots) computation.images[s.id] = s.image.get();
        struct Points {
            bool found = false;
            ShotPointMap coarse, fine;
        };
        static const Points points = [this] {
            Points p;
            p.found = PrepareShotSetPoints(computation, set, p.coarse, p.fine);
            return p;
        }();
        EXPECT_TRUE(points.found);
        coarse = points.coarse;
        fine = points.fine;
    }
    CqdMosaic& mosaic() { return start->mosaic; }
    CqdCamera& camera(int32_t id) { return *start->mosaic.FindShotCamera(id); }
    // Shot 1's match in shot 2 after each search in turn, all in one run; shot 2's in shot 1 beside
    // it on a second thread, each task reading the run's earlier results as it ends.
    std::vector<CmvDirectedMatch> MatchesOfOneInTwo(std::initializer_list<CmvPairMatchTask::Search> searches) {
        ShotNeighbourTable table;
        computation.FindNeighbourShots(mosaic(), 1, false, true, table);
        CmvPairMatchRun run(computation, mosaic(), &coarse, fine, 2);
        std::vector<CmvDirectedMatch> found;
        for (CmvPairMatchTask::Search search : searches) {
            EXPECT_TRUE(run.Compute({{1, 2, table[2], false, search}, {2, 1, table[2], false, search}}, false));
            const CmvDirectedMatch* match = run.Find(1, 2);
            found.push_back(match ? *match : CmvDirectedMatch{});
        }
        return found;
    }

    StitchScratch scratch;
    GeneratedShotSet set;
    std::unique_ptr<ShotSetMosaic> start;
    CountingComputation computation;
    ShotPointMap coarse, fine;
};

TEST(ShotStitching, CoarseMatchLevelsAndPointScale) {
    struct Case {
        int32_t shotLevels, neighbourLevels;
        double overlap;
        bool force;
        int32_t levels;
        double scale;
    };
    const Case cases[] = {
        {3, 3, 0.5, false, 3, 1},
        {3, 3, 0.2, false, 3, 1},
        {3, 3, 0.19, false, 2, 2},  // a narrow overlap starts one level finer, points doubled
        {3, 3, 0.19, true, 3, 1},   // forced, only below 0.1
        {3, 3, 0.09, true, 2, 2},
        {1, 1, 0.05, false, 1, 1},  // one level is matched on that level whatever the overlap
        {1, 3, 0.05, false, 1, 1},
        // Shots of different sizes: the coarse points are at the shot's own coarsest level.
        {4, 2, 0.5, false, 2, 4},
        {4, 2, 0.19, false, 1, 8},
        {2, 4, 0.5, false, 2, 1},
        {2, 4, 0.19, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shotLevels << " " << c.neighbourLevels << " " << c.overlap << " "
                                        << c.force);
        const CoarseMatchLevels got = ChooseCoarseMatchLevels(c.shotLevels, c.neighbourLevels, c.overlap, c.force);
        EXPECT_EQ(got.levels, c.levels);
        EXPECT_EQ(got.scale, c.scale);
    }
}

TEST(ShotStitching, CoarsePointListRoundsScalesAndThinsForTheQuickCheck) {
    // Rows y = 10, 10, 10, 10 | 20, 20 | 30.4, 29.6, 30 | 40: the first row takes its first and
    // third point, the second row none, the third its first and third.
    const std::map<int32_t, CqdVect2<double>> points = {
        {1, {1.4, 10}}, {2, {2.5, 10}}, {3, {3, 10}},   {4, {4, 10.2}}, {5, {5, 20}},
        {6, {6, 20}},   {7, {7, 30.4}}, {8, {8, 29.6}}, {9, {9, 30}},   {10, {10, 40}},
    };
    const CqdPointMap all = CoarsePointList(points, 2.0, false);
    ASSERT_EQ(all.size(), points.size());
    EXPECT_EQ(all.at(1).x, 2.0);  // round(1.4) = 1
    EXPECT_EQ(all.at(2).x, 6.0);  // round(2.5) = 3
    EXPECT_EQ(all.at(8).y, 60.0);

    const CqdPointMap test = CoarsePointList(points, 1.0, true);
    std::vector<int> ids;
    for (const auto& [id, p] : test) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 7, 9}));
}

TEST(ShotStitching, PairMatchAcceptance) {
    struct Case {
        double score;
        bool test, accepted;
    };
    const Case cases[] = {
        {0.4, true, false},  // the quick check needs more than 0.4
        {0.41, true, true}, {-2, true, false}, {0.1, false, true}, {-2, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PairMatchAccepted(c.score, c.test), c.accepted) << c.score << c.test;
}

TEST(ShotStitching, LevelAcceptance) {
    struct Case {
        int matched, unmatched;
        double overlap;
        bool force, accepted;
    };
    const Case cases[] = {
        {25, 30, 0.5, false, true},   // 30 > 20 and 25 > 0.2 x 0.5 x 30
        {25, 15, 0.5, false, false},  // too few left unmatched to judge
        {25, 15, 0.5, true, true},   {3, 30, 0.5, false, false}, {4, 30, 0.5, false, true},
        {3, 100, 0.5, true, false},  {4, 0, 0.5, true, true},    {12, 100, 0.6, false, false},
        {13, 100, 0.6, false, true},
    };
    for (const Case& c : cases) {
        MatchStats stats;
        stats.matched = c.matched;
        stats.unmatched = c.unmatched;
        stats.mean = 0.9f;
        bool force = c.force;
        EXPECT_EQ(CmvStitchingComputationBasic::MatchAcceptLevel(stats, c.overlap, &force), c.accepted)
            << c.matched << " " << c.unmatched << " " << c.force;
    }
    MatchStats stats;
    stats.matched = 25;
    stats.unmatched = 30;
    EXPECT_TRUE(CmvStitchingComputationBasic::MatchAcceptLevel(stats, 0.5, nullptr));
}

// Shots whose overlaps are placed exactly: shot 1 looks ahead, the others are turned about the
// vertical axis until the field of view of each covers the wanted area of shot 1.
class NeighbourFixture {
public:
    NeighbourFixture(int width, int height, double focal) : m_width(width), m_height(height), m_focal(focal) {
        Add(1, 0.0);
    }
    // Adds a shot turned to the side `sign` whose overlap with shot 1 is `area` square pixels.
    void AddWithOverlap(int32_t id, double area, int sign = 1) {
        double lo = 0, hi = M_PI / 2;  // overlap shrinks as the yaw grows
        for (int k = 0; k < 200; ++k) {
            const double mid = (lo + hi) / 2;
            (Overlap(mid * sign) > area ? lo : hi) = mid;
        }
        Add(id, lo * sign);
    }
    double Overlap(double yaw) {
        CqdCamera other;
        other.Set(0, Record(yaw));
        const CqdVect2<double> size(m_width, m_height);
        return computation.ComputeShotOverlap(*cameras[0], size, other, size);
    }
    void Add(int32_t id, double yaw) {
        cameras.push_back(std::make_unique<CqdCamera>());
        cameras.back()->Set(0, Record(yaw));
        mosaic.AddShot(m_width, m_height, id, 0, id == 1 ? 0 : 1, nullptr, 1.0f, 1, cameras.back().get());
    }
    CqdCameraParameters Record(double yaw) const {
        CqdCameraParameters r;
        r.focal = m_focal;
        r.rotation = RotationAboutY(yaw);
        r.principalPointX = m_width / 2.0;
        r.principalPointY = m_height / 2.0;
        return r;
    }

    QuietComputation computation;
    CqdMosaic mosaic;
    std::vector<std::unique_ptr<CqdCamera>> cameras;

private:
    int m_width, m_height;
    double m_focal;
};

TEST(ShotStitching, NeighbourLimits) {
    struct Case {
        double share;
        bool force, neighbour;
    };
    const Case cases[] = {
        {0.14, false, false}, {0.151, false, true}, {0.14, true, true}, {0.051, true, true}, {0.049, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.share << " " << c.force);
        NeighbourFixture f(1000, 800, 700);
        f.AddWithOverlap(2, c.share * 1000 * 800);
        ShotNeighbourTable table;
        const int32_t best = f.computation.FindNeighbourShots(f.mosaic, 1, false, c.force, table);
        EXPECT_EQ(best, c.neighbour ? 2 : -1);
        EXPECT_EQ(table.count(2), c.neighbour ? 1u : 0u);
        if (c.neighbour) {
            EXPECT_NEAR(table[2], c.share, 1e-6);
        }
    }
}

// Automatic linking matches each shot with the shots it overlaps by a neighbour's share, and a shot
// that has fewer than two of those (a row's end, or a ring's shot whose next neighbour the start
// turned away) with every shot it overlaps by a forced stitch's share too, both ways. Shots in a
// row 71 degrees wide: 33 degrees apart they cover 38 % of each other, 66 degrees apart 9 %.
TEST(ShotStitching, ShotsBesideOneNeighbourAreMatchedWithTheShotsTheyOverlapLess) {
    struct Case {
        const char* name;
        std::vector<double> yaws;  // of shots 2, 3, ... (shot 1 looks ahead)
        std::map<int32_t, std::set<int32_t>> neighbours;
    };
    const Case cases[] = {
        // Shot 3 has shot 2 alone, shot 4 none: they are matched with each other.
        {"a ring's gap", {40, 80, 146}, {{1, {2}}, {2, {1, 3}}, {3, {2, 4}}, {4, {3}}}},
        // The ends are matched with the shots two along; shots 2 and 4, which have two neighbours
        // each, are not matched with each other.
        {"a row's ends", {33, 66, 99, 132}, {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2, 4, 5}}, {4, {3, 5}}, {5, {3, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NeighbourFixture f(1000, 800, 700);
        for (size_t k = 0; k < c.yaws.size(); ++k) f.Add(int32_t(k + 2), c.yaws[k] * kShotStitchingDegree);
        std::map<int32_t, std::set<int32_t>> found;
        for (const auto& [shot, table] : LinkingNeighbours(f.computation, f.mosaic))
            for (const auto& [other, share] : table) found[shot].insert(other);
        EXPECT_EQ(found, c.neighbours);
    }
}

TEST(ShotStitching, BestNeighbourIsComparedWithTheTruncatedBestArea) {
    struct Case {
        double first, second;  // overlaps of shots 2 and 3 with shot 1, square pixels
        int32_t best;
    };
    const Case cases[] = {
        {100.7, 100.5, 3},  // 100.5 beats trunc(100.7) = 100
        {100.5, 100.7, 3},
        {100.7, 99.9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        NeighbourFixture f(20, 20, 10);
        f.AddWithOverlap(2, c.first, 1);
        f.AddWithOverlap(3, c.second, -1);
        ShotNeighbourTable table;
        EXPECT_EQ(f.computation.FindNeighbourShots(f.mosaic, 1, false, false, table), c.best);
        EXPECT_EQ(table.size(), 2u);
    }
}

TEST(ShotStitching, NeighboursOfStitchedShotsOnlyAndOfHugeShots) {
    NeighbourFixture f(1000, 800, 700);
    f.AddWithOverlap(2, 0.5 * 800000);
    f.AddWithOverlap(3, 0.3 * 800000, -1);
    f.mosaic.SetShotStitchIndex(2, 0);
    ShotNeighbourTable table;
    EXPECT_EQ(f.computation.FindNeighbourShots(f.mosaic, 1, true, false, table), 3);
    EXPECT_EQ(table.size(), 1u);

    // Sides whose product overflows 32 bits: the shares stay fractions of the true area.
    NeighbourFixture huge(50000, 50000, 35000);
    huge.AddWithOverlap(2, 0.5 * 50000.0 * 50000.0);
    table.clear();
    EXPECT_EQ(huge.computation.FindNeighbourShots(huge.mosaic, 1, false, false, table), 2);
    EXPECT_NEAR(table[2], 0.5, 1e-6);
}

TEST(ShotStitching, ShotFeaturesAtEveryLevelCount) {
    const std::unique_ptr<CqdImage> picture = Photograph().Crop(1000, 800, 640, 480, nullptr);
    ASSERT_TRUE(picture);
    const CqdImage& image = *picture;
    QuietComputation computation;
    for (int32_t levels = 1; levels <= 4; ++levels) {
        SCOPED_TRACE(levels);
        ShotPointMap coarse, fine;
        ASSERT_TRUE(computation.ComputeShotFeatures(&image, 7, levels, coarse, fine));
        ASSERT_EQ(coarse.count(7), 1u);
        ASSERT_EQ(fine.count(7), 1u);
        EXPECT_GE(fine[7].size(), 200u);
        // Coarse points lie in the coarsest level, fine points over the whole picture (from the
        // half-size picture when there are more than three levels).
        const double e = std::ldexp(1.0, levels - 1);
        double coarseRight = 0, fineRight = 0;
        for (const auto& [id, p] : coarse[7]) {
            EXPECT_LT(p.x, image.width / e);
            EXPECT_LT(p.y, image.height / e);
            coarseRight = std::max(coarseRight, p.x);
        }
        for (const auto& [id, p] : fine[7]) {
            EXPECT_LT(p.x, image.width);
            EXPECT_LT(p.y, image.height);
            fineRight = std::max(fineRight, p.x);
        }
        EXPECT_GT(coarseRight, 0.75 * image.width / e);
        EXPECT_GT(fineRight, 0.75 * image.width);
    }

    // A picture too small for corners at its coarsest level gets its coarse points from its fine
    // ones; one that its levels reduce to nothing, no points at all.
    CqdImageRGB8 small(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) small.At(x, y) = static_cast<const CqdImageRGB8&>(image).At(x * 5, y * 5);
    ShotPointMap coarse, fine;
    ASSERT_TRUE(computation.ComputeShotFeatures(&small, 1, 3, coarse, fine));
    for (const auto& [id, p] : fine[1]) {
        ASSERT_EQ(coarse[1].count(id), 1u);
        EXPECT_EQ(coarse[1][id].x, p.x / 4);
    }
    EXPECT_FALSE(computation.ComputeShotFeatures(&small, 1, 7, coarse, fine));
    EXPECT_FALSE(computation.ComputeShotFeatures(&small, 1, 0, coarse, fine));
    EXPECT_FALSE(computation.ComputeShotFeatures(&small, 1, 40, coarse, fine));
    EXPECT_FALSE(computation.ComputeShotFeatures(nullptr, 1, 1, coarse, fine));
}

TEST(ShotStitching, FirstShotOfAnEmptyStitchIsPlacedWithoutItsImage) {
    NeighbourFixture f(640, 480, 500);
    f.mosaic.SetShotStitchIndex(1, 0);
    f.cameras[0]->SetPosition({1, 2, 3}, -1);
    CountingComputation computation;
    const ShotPointMap none;
    ShotPointMap fine;
    ASSERT_TRUE(computation.StitchShot(f.mosaic, 1, false, true, false, &none, &fine));
    EXPECT_EQ(f.mosaic.GetShotStitchIndex(1), 1);
    const CqdVect3<double> centre = f.cameras[0]->GetFirstPosition();
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.z, 0.0);
    EXPECT_EQ(f.cameras[0]->GetFirstPrincipalPoint().x, 320.0);
    EXPECT_EQ(f.cameras[0]->GetFirstPrincipalPoint().y, 240.0);
    EXPECT_EQ(computation.locks.load(), 0);

    // Missing point sets fail before anything is looked at.
    EXPECT_FALSE(computation.StitchShot(f.mosaic, 1, false, true, false, nullptr, &fine));
    EXPECT_FALSE(computation.StitchShot(f.mosaic, 1, false, true, false, &none, nullptr));
    EXPECT_FALSE(computation.StitchShot(f.mosaic, 99, false, true, false, &none, &fine));
}

TEST(ShotStitching, StitchWithAGivenRotation) {
    NeighbourFixture f(640, 480, 500);
    f.AddWithOverlap(2, 0.5 * 640 * 480);
    f.mosaic.SetShotStitchIndex(2, 0);
    QuietComputation computation;
    const CqdMatrix33 turn = RotationAboutX(0.3);
    ASSERT_TRUE(computation.StitchShotWithRotation(f.mosaic, 1, turn));
    EXPECT_EQ(RotationAngleBetween(f.cameras[0]->GetFirstRotation(), turn), 0.0);
    EXPECT_EQ(f.mosaic.GetShotStitchIndex(1), 1);

    // Any later shot needs a match, which empty point sets never give: its rotation stays.
    const CqdMatrix33 before = f.cameras[1]->GetFirstRotation();
    EXPECT_FALSE(computation.StitchShotWithRotation(f.mosaic, 2, turn));
    EXPECT_EQ(RotationAngleBetween(f.cameras[1]->GetFirstRotation(), before), 0.0);
    EXPECT_EQ(f.mosaic.GetShotStitchIndex(2), 0);
}

// A shot that matches neighbours of groups 3 and 5 joins group 3, and group 5 moves there.
TEST(ShotStitching, StitchedShotMergesTheGroupsItJoins) {
    PreparedSet p;
    for (int32_t id = 5; id <= 8; ++id) p.mosaic().RemoveShot(id);
    const std::pair<int32_t, int32_t> placed[] = {{1, 3}, {3, 5}, {4, 5}};
    for (const auto& [id, index] : placed) {
        p.camera(id).SetRotation(p.set.Find(id)->rotation, -1);
        p.camera(id).SetFocal(p.set.focal, -1);
        p.camera(id).SetDistortion(p.set.distortion, -1);
        p.mosaic().SetShotStitchIndex(id, index);
    }
    p.camera(2).SetFocal(p.set.focal, -1);
    p.camera(2).SetDistortion(p.set.distortion, -1);
    const size_t before1 = p.fine[1].size();

    ASSERT_TRUE(p.computation.StitchShot(p.mosaic(), 2, false, true, false, &p.coarse, &p.fine));
    for (int32_t id = 1; id <= 4; ++id) EXPECT_EQ(p.mosaic().GetShotStitchIndex(id), 3) << id;
    EXPECT_TRUE(p.mosaic().AreShotsLinked(2, 1));
    EXPECT_TRUE(p.mosaic().AreShotsLinked(2, 3));
    EXPECT_FALSE(p.mosaic().AreShotsLinked(2, 4));
    EXPECT_GT(p.fine[1].size(), before1 + 50);  // the matched places of shot 2's points
    // The rotation estimated from the two neighbours placed at their true rotations.
    EXPECT_LT(RotationAngleBetween(p.camera(2).GetFirstRotation(), p.set.Find(2)->rotation),
              0.2 * kShotStitchingDegree);
    // Every image locked was given back.
    EXPECT_EQ(p.computation.locks.load(), p.computation.releases.load());
}

TEST(ShotStitching, QuickCheckChangesNothing) {
    PreparedSet p;
    p.camera(1).SetRotation(p.set.Find(1)->rotation, -1);
    p.mosaic().SetShotStitchIndex(1, 1);
    const ShotPointMap fineBefore = p.fine;
    const CqdMatrix33 rotationBefore = p.camera(2).GetFirstRotation();
    EXPECT_TRUE(p.computation.StitchShot(p.mosaic(), 2, true, true, false, &p.coarse, &p.fine));
    EXPECT_EQ(p.fine, fineBefore);
    EXPECT_FALSE(p.mosaic().IsShotLinked(2));
    EXPECT_EQ(p.mosaic().GetShotStitchIndex(2), 0);
    EXPECT_EQ(RotationAngleBetween(p.camera(2).GetFirstRotation(), rotationBefore), 0.0);
    // Without fine points the pair cannot be checked.
    EXPECT_FALSE(p.computation.StitchShot(p.mosaic(), 2, true, true, false, &p.coarse, nullptr));
    EXPECT_EQ(p.computation.locks.load(), p.computation.releases.load());
}

// A cancel of an earlier computation leaves the progress interface saying "stop" until the next run
// begins; a single shot's stitch asks it, but runs to its end whatever it answers.
TEST(ShotStitching, AShotStitchesWhateverACancelledRunLeftInTheProgress) {
    PreparedSet p;
    p.camera(1).SetRotation(p.set.Find(1)->rotation, -1);
    p.mosaic().SetShotStitchIndex(1, 1);
    p.computation.cancelAtStage = 0;
    ASSERT_FALSE(p.computation.CheckContinue());
    EXPECT_TRUE(p.computation.StitchShot(p.mosaic(), 2, false, true, false, &p.coarse, &p.fine));
    EXPECT_TRUE(p.mosaic().AreShotsLinked(2, 1));
    EXPECT_EQ(p.mosaic().GetShotStitchIndex(2), 1);
    EXPECT_EQ(p.computation.locks.load(), p.computation.releases.load());
}

TEST(ShotStitching, CountingRunChangesNothingAndCancelledRunKeepsWhatItStitched) {
    PreparedSet p;
    int64_t counter = 5;
    EXPECT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, &counter), 1);
    // Each of the ring's eight pairs matched both ways, in the first pass and in each of the three
    // that may match again from a refined lens, and the solution.
    EXPECT_EQ(counter, 5 + 16 * 4 + 1);
    EXPECT_EQ(p.mosaic().CountIndexedShots(), 0);
    EXPECT_EQ(p.computation.locks.load(), 0);

    // Cancelled once the second shot's links are applied, after the sixteen matches: the run stops
    // at its next check, and the two shots stitched stay stitched.
    p.computation.cancelAtStage = 16 + 2;
    EXPECT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), -1);
    EXPECT_TRUE(p.mosaic().IsShotIndexed(1));
    EXPECT_TRUE(p.mosaic().IsShotIndexed(2));
    EXPECT_FALSE(p.mosaic().IsShotIndexed(3));
    EXPECT_EQ(p.computation.stages, 16 + 2);
}

// The programs count an automatic stitch in stages of one step each, and a stage counts no more
// steps than it has: every match ended must open a stage of its own, or the bar stands still for
// the whole matching. Each pass of matching moves it, and never past the count.
TEST(ShotStitching, EveryMatchEndedMovesTheBarByAStepOfItsOwn) {
    PreparedSet p;
    int64_t counted = 0;
    ASSERT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, &counted), 1);
    ASSERT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), 1);
    EXPECT_EQ(p.computation.mostInAStage, 1);
    // The first pass, the solution and at least the first pass through the refined lens.
    EXPECT_GE(p.computation.advanced, 16 + 1 + 16);
    EXPECT_LE(p.computation.advanced, counted);
}

// Automatic linking matches every pair both ways, so points come back to their own shot through
// other shots; a shot's own corners stay exactly where they were found.
TEST(ShotStitching, AutomaticLinkingKeepsEveryShotsOwnPoints) {
    PreparedSet p;
    const ShotPointMap before = p.fine;
    ASSERT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), 1);
    for (const auto& [shot, points] : before) {
        EXPECT_GT(p.fine[shot].size(), points.size() + 100) << shot;  // the matches of its neighbours' points
        for (const auto& [id, position] : points) EXPECT_EQ(p.fine[shot].at(id), position) << shot << " " << id;
    }
}

// A lens the stitch fixes stays as it was through the whole linking, its passes of matching
// again included; the part it may refine is free to move.
TEST(ShotStitching, AutomaticLinkingLeavesAFixedLensAsItWas) {
    struct Case {
        const char* name;
        bool refineFocal, refineDistortion;
    };
    const Case cases[] = {{"both fixed", false, false}, {"focal free", true, false}, {"distortion free", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedSet p;
        const double focal = p.camera(1).GetFirstFocal(), distortion = p.camera(1).GetFirstDistortion();
        p.computation.SetLinkLensRefinement(c.refineFocal, c.refineDistortion);
        ASSERT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), 1);
        for (const GeneratedShot& s : p.set.shots) {
            if (!c.refineFocal) {
                EXPECT_EQ(p.camera(s.id).GetFirstFocal(), focal) << s.id;
            }
            if (!c.refineDistortion) {
                EXPECT_EQ(p.camera(s.id).GetFirstDistortion(), distortion) << s.id;
            }
        }
    }
}

// A shot whose picture cannot be had is passed over: every other shot of the ring still links, and
// they form one group; the run says a shot was left out.
TEST(ShotStitching, AShotThatCannotBeMatchedIsPassedOver) {
    PreparedSet p;
    p.computation.images.erase(4);
    EXPECT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), 0);
    EXPECT_EQ(p.mosaic().GetShotStitchIndex(4), 0);
    EXPECT_FALSE(p.mosaic().IsShotLinked(4));
    std::set<int32_t> indices;
    for (int32_t id : {1, 2, 3, 5, 6, 7, 8}) indices.insert(p.mosaic().GetShotStitchIndex(id));
    EXPECT_EQ(indices, std::set<int32_t>{1});
}

// A pair whose start is further off than an eighth of the picture (here 14 degrees, 60 pixels of a
// 320-pixel shot) is found by the farther search that the ends of a chain of links are given, and
// by no other: it finds what the search finds from the true start.
TEST(ShotStitching, TheFartherSearchReachesAQuarterOfThePicture) {
    PreparedSet p;
    auto matchOf = [&p](CmvPairMatchTask::Search search) { return p.MatchesOfOneInTwo({search}).front(); };
    const CmvDirectedMatch truth = matchOf(CmvPairMatchTask::Search::kWidening);
    ASSERT_TRUE(MatchIsClose(truth));
    CqdCamera& two = p.camera(2);
    two.SetRotation(Matrix33Multiply(RotationAboutY(14 * kShotStitchingDegree), two.GetFirstRotation()), -1);
    EXPECT_FALSE(MatchIsClose(matchOf(CmvPairMatchTask::Search::kWidening)));
    const CmvDirectedMatch farther = matchOf(CmvPairMatchTask::Search::kFarther);
    EXPECT_TRUE(MatchIsClose(farther));
    EXPECT_TRUE(SameMatch(farther, truth));
}

// Half the overlap repeated a dozen pixels beside its true place (a façade's windows, a fence), and
// a start 3 degrees off that puts the pair there: the narrowest radius finds the repeat, close
// enough to end the widening search. Searched at the wider radii, the true match of the other half
// holds more points more tightly and takes its place in the run; a match that search finds again
// leaves the run's as it was.
TEST(ShotStitching, TheSearchAtWiderRadiiReplacesARepeatBesideTheTrueMatch) {
    PreparedSet p;
    // The match of the widening search, and the one the search at the wider radii leaves after it.
    auto matches = [&p] {
        const std::vector<CmvDirectedMatch> found =
            p.MatchesOfOneInTwo({CmvPairMatchTask::Search::kWidening, CmvPairMatchTask::Search::kWiderRadii});
        return std::pair{found[0], found[1]};
    };
    const auto [truth, again] = matches();
    ASSERT_TRUE(MatchIsClose(truth));
    EXPECT_EQ(again.inliers, truth.inliers);
    EXPECT_EQ(again.divisor, truth.divisor);
    EXPECT_TRUE(SameMatch(again, truth));

    // The upper half of where shot 1's points lie in shot 2, repeated 12 pixels to the right.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const auto& [id, at] : truth.points) {
        left = std::min(left, at.x), right = std::max(right, at.x);
        top = std::min(top, at.y), bottom = std::max(bottom, at.y);
    }
    constexpr int kShift = 12;
    std::unique_ptr<CqdImage> repeated = p.computation.images[2]->CloneImage();
    ASSERT_TRUE(repeated);
    ASSERT_EQ(repeated->GetChannelCount(), 3);
    const int x0 = std::max(0, int(left) - 8), x1 = std::min(repeated->width - kShift, int(right) + 8);
    for (int y = 0; y < int(top + 0.5 * (bottom - top)); ++y)
        for (int x = x1 - 1; x >= x0; --x)
            for (int c = 0; c < 3; ++c) repeated->rows[y][3 * (x + kShift) + c] = repeated->rows[y][3 * x + c];
    p.computation.images[2] = repeated.get();
    CqdCamera& two = p.camera(2);
    two.SetRotation(Matrix33Multiply(RotationAboutY(3 * kShotStitchingDegree), two.GetFirstRotation()), -1);

    const auto [repeat, wider] = matches();
    ASSERT_TRUE(MatchIsClose(repeat));
    EXPECT_FALSE(SameMatch(repeat, truth));
    EXPECT_TRUE(SameMatch(wider, truth));
    EXPECT_GT(wider.inliers, repeat.inliers);
}

// Stitch indices are the connected groups of the links, numbered in the order of their smallest
// shot; a shot of no link keeps no index unless it had one, and then is a group of its own.
TEST(ShotStitching, StitchIndicesAreTheLinkedGroups) {
    NeighbourFixture f(640, 480, 500);
    for (int32_t id = 2; id <= 6; ++id) f.Add(id, 0.1 * id);
    const int32_t before[] = {0, 0, 0, 7, 4, 0, 0};  // by shot id
    for (int32_t id = 1; id <= 6; ++id) f.mosaic.SetShotStitchIndex(id, before[id]);
    f.mosaic.LinkShots(4, 5);
    f.mosaic.LinkShots(1, 2);
    AssignLinkedGroups(f.mosaic);
    const int32_t after[] = {0, 1, 1, 2, 3, 3, 0};
    for (int32_t id = 1; id <= 6; ++id) EXPECT_EQ(f.mosaic.GetShotStitchIndex(id), after[id]) << id;
}

// A shot that matches only shots of no group starts a group of its own instead of joining an
// unrelated group 1.
TEST(ShotStitching, AShotMatchingOnlyUnstitchedShotsStartsAGroup) {
    PreparedSet p;
    p.mosaic().SetShotStitchIndex(1, 1);
    ASSERT_TRUE(p.computation.StitchShot(p.mosaic(), 5, false, false, false, &p.coarse, &p.fine));
    EXPECT_TRUE(p.mosaic().AreShotsLinked(5, 4));
    EXPECT_TRUE(p.mosaic().AreShotsLinked(5, 6));
    EXPECT_EQ(p.mosaic().GetShotStitchIndex(5), 2);
    EXPECT_EQ(p.mosaic().GetShotStitchIndex(1), 1);
}

// Pair matches run on worker threads; the stitch they leave is the one a single thread leaves, to
// the last bit.
TEST(ShotStitching, AnyNumberOfThreadsGivesTheSameStitch) {
    struct Outcome {
        ShotPointMap fine;
        std::map<int32_t, CqdCameraParameters> cameras;
        std::map<int32_t, int32_t> indices;
        std::set<std::pair<int32_t, int32_t>> links;
    };
    auto run = [](int threads) {
        PreparedSet p;
        p.computation.SetMatchThreads(threads);
        EXPECT_EQ(p.computation.LinkOverlappingShots(p.mosaic(), &p.coarse, &p.fine, false, nullptr), 1);
        Outcome o;
        o.fine = p.fine;
        for (const GeneratedShot& s : p.set.shots) {
            p.camera(s.id).GetParameters(o.cameras[s.id], -1);
            o.indices[s.id] = p.mosaic().GetShotStitchIndex(s.id);
            for (const GeneratedShot& t : p.set.shots)
                if (p.mosaic().AreShotsLinked(s.id, t.id)) o.links.insert({s.id, t.id});
        }
        return o;
    };
    const Outcome one = run(1), four = run(4);
    EXPECT_EQ(one.fine, four.fine);
    EXPECT_EQ(one.indices, four.indices);
    EXPECT_EQ(one.links, four.links);
    EXPECT_EQ(one.links.size(), 16u);
    for (const auto& [id, record] : one.cameras) EXPECT_EQ(four.cameras.at(id), record) << id;
}

// Shots of two sizes, so of two level counts: the coarse points of the larger shots are at their
// own coarsest level, twice as far from the origin as the level both shots are matched on.
TEST(ShotStitching, ShotsOfDifferentSizesStitch) {
    StitchScratch scratch;
    ShotSetOptions big = SmallShots(), small = SmallShots();
    big.width = 640;
    big.height = 480;
    GeneratedShotSet large, little;
    std::string why;
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kRowOf8, big, scratch / "", large, &why)) << why;
    StitchScratch other;
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kRowOf8, small, other / "", little, &why)) << why;
    ASSERT_EQ(ShotLevelCount(640, 480), 2);
    ASSERT_EQ(ShotLevelCount(320, 240), 1);

    QuietComputation computation;
    CqdMosaic mosaic;
    std::vector<std::unique_ptr<CqdCamera>> cameras;
    ShotPointMap coarse, fine;
    int32_t nextId = 1;
    for (size_t k = 0; k < large.shots.size(); ++k) {
        const GeneratedShotSet& set = k % 2 ? little : large;
        const GeneratedShot& shot = set.shots[k];
        CqdCameraParameters record = set.TrueCamera(shot);
        record.rotation = shot.nominal;
        cameras.push_back(std::make_unique<CqdCamera>());
        cameras.back()->Set(0, record);
        const int32_t levels = ShotLevelCount(set.width, set.height);
        mosaic.AddShot(set.width, set.height, shot.id, 0, 0, nullptr, 1.0f, levels, cameras.back().get());
        computation.images[shot.id] = shot.image.get();
        ShotPointMap c, f;
        ASSERT_TRUE(computation.ComputeShotFeatures(shot.image.get(), shot.id, levels, c, f));
        for (const auto& [id, p] : c[shot.id]) coarse[shot.id][nextId++] = p;
        for (const auto& [id, p] : f[shot.id]) fine[shot.id][nextId++] = p;
    }
    ASSERT_EQ(computation.LinkOverlappingShots(mosaic, &coarse, &fine, true, nullptr), 1);
    EXPECT_EQ(mosaic.CountIndexedShots(), 8);
    const ShotSetErrors errors = CompareWithTruth(large, MosaicRotations(mosaic), large.focal, large.distortion);
    EXPECT_EQ(errors.shots, 8);
    EXPECT_LT(errors.worstRotationDegrees, 0.3);
}

}  // namespace
