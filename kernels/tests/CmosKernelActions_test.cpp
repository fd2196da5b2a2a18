// The mosaic kernel's undoable actions on a stitched project with known cameras: what undo and
// redo give back (the project as saved, byte for byte), what a failure leaves, and the notifiers.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Four shots around the horizon, 0.6 rad apart, placed and linked in one group, with the scene
// points each sees as fine markers.
class StitchedProjectTest : public MosaicKernelTest {
protected:
    explicit StitchedProjectTest(double step = 0.6, double focal = 800, int pointCount = 3000) {
        for (int k = 0; k < 4; ++k)
            shots.push_back(AddShot(MakeCameraRecord(step * k, 0.05, focal, 640, 480), 640, 480));
        stitch = AddStitch(shots, {1, 1, 1, 1});
        stitch->GetFocal() = focal;
        points = ObserveScene(*stitch, pointCount, 8);
        Database().SetModified(false);
        log.Clear();
    }
    int32_t FineMarkerCount(int32_t shot, int32_t low = INT_MIN, int32_t high = INT_MAX) {
        int count = 0;
        for (CqdMarkerCursor c = Database().GetMarkerDatabase().GetCursor(4, 0, shot, low); c.IsValid(); c.Next())
            count += c.GetKey(kMarkerIdKey) <= high;
        return count;
    }
    std::pair<int32_t, int32_t> Range(int32_t shot) {
        int32_t first = 0, last = 0;
        EXPECT_TRUE(Database().GetMarkerDatabase().GetShotIdRange(shot, first, last));
        return {first, last};
    }

    std::vector<int32_t> shots;
    CqdStitch* stitch = nullptr;
    int points = 0;
};

TEST_F(StitchedProjectTest, TheFixtureLinksNeighbours) {
    ASSERT_GT(points, 100);
    EXPECT_TRUE(stitch->IsLinked(shots[0], shots[1]));
    EXPECT_TRUE(stitch->IsLinked(shots[2], shots[1]));
    EXPECT_FALSE(stitch->IsLinked(shots[0], shots[3]));
}

TEST_F(StitchedProjectTest, UnstitchPrunesMatchesAndKeepsTheShotsOwnFeatures) {
    const int32_t middle = shots[1];
    const auto [first, last] = Range(middle);
    const int own = FineMarkerCount(middle, first, last);
    ASSERT_GT(FineMarkerCount(shots[2], first, last), 0);
    ASSERT_GT(FineMarkerCount(middle), own);  // it carries its neighbours' points too

    kernel.UnstitchShot(stitch, middle, false);
    ASSERT_EQ(main.GetUndoCount(), 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Unstitch Image");
    EXPECT_EQ(Database().FindShot(middle)->GetStitchIndex(), 0);
    EXPECT_FALSE(stitch->IsLinked(shots[0], middle));
    // Every one of its own feature points stays, so it can be stitched again; nothing else does.
    EXPECT_EQ(FineMarkerCount(middle, first, last), own);
    EXPECT_EQ(FineMarkerCount(middle), own);
    // Its points on the neighbours are gone.
    for (int32_t other : {shots[0], shots[2], shots[3]}) EXPECT_EQ(FineMarkerCount(other, first, last), 0);
    // The group split in two: the shots left of it and right of it.
    EXPECT_NE(Database().FindShot(shots[0])->GetStitchIndex(), Database().FindShot(shots[2])->GetStitchIndex());
    EXPECT_EQ(log.Count("stitch"), 1);
}

TEST_F(StitchedProjectTest, UndoAndRedoOfAnUnstitchGiveTheSavedProjectsBack) {
    const std::string before = Saved();
    kernel.UnstitchShot(stitch, shots[1], false);
    const std::string after = Saved();
    ASSERT_NE(after, before);
    log.Clear();
    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    // The split groups are one again, with the index they had.
    for (int32_t shot : shots) EXPECT_EQ(Database().FindShot(shot)->GetStitchIndex(), 1);
    EXPECT_EQ(stitch->GetIndexSet(), (std::set<int32_t>{1}));
    main.Redo(1);
    EXPECT_TRUE(SameProject(Saved(), after));
    EXPECT_EQ(log.Count("stitch"), 2);
}

TEST_F(StitchedProjectTest, AnUnstitchThatCannotRunLeavesNoHistory) {
    const std::string before = Saved();
    for (int k = 1; k < 4; ++k) Database().FindShot(shots[size_t(k)])->SetStitchIndex(0);
    const std::string single = Saved();
    kernel.UnstitchShot(stitch, shots[0], false);  // the only stitched shot, not forced
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_TRUE(SameProject(Saved(), single));
    EXPECT_EQ(log.Count("stitch"), 0);
    EXPECT_NE(before, single);
}

TEST_F(StitchedProjectTest, ChangingTheFocalLengthIsUndoneForEveryShot) {
    const std::string before = Saved();
    ShotValueMap focals;
    for (int32_t shot : shots) focals[shot] = 820;
    kernel.ChangeFocalDisto(stitch, focals, ShotValueMap());
    ASSERT_EQ(main.GetUndoCount(), 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Change Focal");
    EXPECT_DOUBLE_EQ(stitch->GetFocal(), 820);
    for (int32_t shot : shots) EXPECT_DOUBLE_EQ(Database().FindShot(shot)->GetCamera().GetFirstFocal(), 820);
    const std::string after = Saved();
    log.Clear();
    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_DOUBLE_EQ(stitch->GetFocal(), 800);
    main.Redo(1);
    EXPECT_TRUE(SameProject(Saved(), after));
    EXPECT_EQ(log.Count("stitch"), 2);
}

TEST_F(StitchedProjectTest, FocalChangesAreNamedByWhatTheyChange) {
    const struct {
        bool focal, distortion;
        const char* name;
    } cases[] = {{true, true, "Change Focal & Distortion"}, {false, true, "Change Distortion"}};
    for (const auto& c : cases) {
        ShotValueMap focals, distortions;
        for (int32_t shot : shots) {
            if (c.focal) focals[shot] = 810;
            if (c.distortion) distortions[shot] = 0.01;
        }
        kernel.ChangeFocalDisto(stitch, focals, distortions);
        ASSERT_FALSE(UndoTexts().empty());
        EXPECT_EQ(UndoTexts().back().ToUtf8(), c.name);
    }
    const int count = main.GetUndoCount();
    kernel.ChangeFocalDisto(stitch, ShotValueMap(), ShotValueMap());
    EXPECT_EQ(main.GetUndoCount(), count);
}

TEST_F(StitchedProjectTest, FocalLengthAppliedThroughItsIdReachesEveryShot) {
    const int32_t stranger = AddShot(MakeCameraRecord(2.5, 0, 500, 640, 480), 640, 480);
    EXPECT_FALSE(Serve(5000027).HasDouble());
    CqdDataControl control;
    control.Prepare(5000027, -1, 0);
    control.SetDouble(790);
    Send(control);
    for (int32_t shot : shots) EXPECT_DOUBLE_EQ(Database().FindShot(shot)->GetCamera().GetFirstFocal(), 790);
    EXPECT_DOUBLE_EQ(stitch->GetFocal(), 790);
    // A shot outside the stitch is not in the model the change runs on.
    EXPECT_DOUBLE_EQ(Database().FindShot(stranger)->GetCamera().GetFirstFocal(), 500);
}

TEST_F(StitchedProjectTest, AutoAdjustWithBothStatesFixedDoesNothing) {
    stitch->SetFocalState(1);
    stitch->SetDistortionState(1);
    kernel.AutoAdjust(stitch);
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(StitchedProjectTest, AutoAdjustFindsTheLensAndIsUndone) {
    // Start from a wrong focal length; the points were seen through 800.
    for (int32_t shot : shots) Database().FindShot(shot)->GetCamera().SetFocal(700, -1);
    stitch->GetFocal() = 700;
    stitch->SetDistortionState(1);
    const std::string before = Saved();
    kernel.AutoAdjust(stitch);
    ASSERT_EQ(main.GetUndoCount(), 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Auto Adjust Cameras");
    EXPECT_NEAR(stitch->GetFocal(), 800, 8);
    EXPECT_TRUE(kernel.IsRefined());
    EXPECT_EQ(log.Count("prompt"), 0);
    const std::string after = Saved();
    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    main.Redo(1);
    EXPECT_TRUE(SameProject(Saved(), after));
}

// The cameras the points were seen through, exactly: no refinement can improve on them. Solved
// again at the very same lens the rotations land a hair off the exact fit, so any refinement from
// here ends a hair above where it started; that is the lens confirmed, not a failure, and the
// project is left as it was.
TEST_F(StitchedProjectTest, AutoAdjustOfALensAlreadyRightKeepsTheCamerasWithoutAWord) {
    const struct {
        const char* name;
        int32_t focalState, distortionState;
    } cases[] = {{"focal and distortion", 0, 0}, {"focal", 0, 1}, {"distortion", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stitch->SetFocalState(c.focalState);
        stitch->SetDistortionState(c.distortionState);
        Database().SetModified(false);
        kernel.SetRefined(false);
        log.Clear();
        const std::string before = Saved();
        kernel.AutoAdjust(stitch);
        EXPECT_EQ(log.Count("prompt"), 0);
        EXPECT_TRUE(SameProject(Saved(), before));
        EXPECT_FALSE(Database().IsModified());
        EXPECT_TRUE(kernel.IsRefined());
    }
}

// The same ring through a lens too long for the refinement to accept.
class LongLensTest : public StitchedProjectTest {
protected:
    LongLensTest() : StitchedProjectTest(0.01, 30000, 2000000) {}
};

TEST_F(LongLensTest, AFailedAutoAdjustGivesEveryCameraBackAndLeavesNoHistory) {
    ASSERT_TRUE(stitch->IsLinked(shots[0], shots[1]));
    for (int32_t shot : shots) Database().FindShot(shot)->GetCamera().SetFocal(5700, -1);
    stitch->GetFocal() = 5700;
    stitch->SetDistortionState(1);
    kernel.SetRefined(true);  // no search of the whole range: the refinement alone decides
    const std::string before = Saved();
    kernel.AutoAdjust(stitch);
    EXPECT_EQ(main.GetUndoCount(), 0) << stitch->GetFocal();
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_FALSE(Database().IsModified());
    EXPECT_EQ(log.Count("prompt Unable to find focal and distortion."), 1);
    EXPECT_EQ(log.Count("stitch"), 1);
}

TEST_F(StitchedProjectTest, ResettingEqualisationIsUndoneShotByShot) {
    Database().FindShot(shots[0])->SetEqualizationFunction(std::make_unique<CqdEqualizationFunction8bits>(false, 7));
    Database().FindShot(shots[2])->SetEqualizationFunction(std::make_unique<CqdEqualizationFunction8bits>(true, 0));
    const std::string before = Saved();
    kernel.ResetStitchEqualization(stitch);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Equalize Stitch");
    EXPECT_EQ(log.Count("equalized"), 2);  // the two shots that had a table
    for (int32_t shot : shots) EXPECT_EQ(Database().FindShot(shot)->GetEqualizationFunction(), nullptr);
    log.Clear();
    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_EQ(log.Count("equalized"), 4);  // one per member, changed or not
    EXPECT_EQ((*Database().FindShot(shots[0])->GetEqualizationFunction())[100], 7);
    EXPECT_EQ(Database().FindShot(shots[1])->GetEqualizationFunction(), nullptr);
    main.Redo(1);
    for (int32_t shot : shots) EXPECT_EQ(Database().FindShot(shot)->GetEqualizationFunction(), nullptr);
}

TEST_F(StitchedProjectTest, AddingAndRemovingAreUndone) {
    const int32_t stranger = AddShot(MakeCameraRecord(2.5, 0, 500, 640, 480), 640, 480);
    log.Clear();
    kernel.AddShotToStitch(stitch, stranger);
    EXPECT_TRUE(stitch->GetMembers().count(stranger));
    // A shot joining a stitch takes its lens.
    EXPECT_DOUBLE_EQ(Database().FindShot(stranger)->GetCamera().GetFirstFocal(), 800);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Image added to stitch");
    main.Undo(1);
    EXPECT_FALSE(stitch->GetMembers().count(stranger));
    EXPECT_DOUBLE_EQ(Database().FindShot(stranger)->GetCamera().GetFirstFocal(), 500);
    main.Redo(1);
    EXPECT_TRUE(stitch->GetMembers().count(stranger));

    kernel.RemoveShotFromStitch(stitch, stranger);
    EXPECT_FALSE(stitch->GetMembers().count(stranger));
    // A stitched shot cannot leave its stitch: the removal does nothing, and its undo neither.
    kernel.RemoveShotFromStitch(stitch, shots[0]);
    EXPECT_TRUE(stitch->GetMembers().count(shots[0]));
    main.Undo(1);
    EXPECT_TRUE(stitch->GetMembers().count(shots[0]));
    main.Undo(1);
    EXPECT_TRUE(stitch->GetMembers().count(stranger));
    EXPECT_EQ(log.Count("stitch"), 5);
}

TEST_F(StitchedProjectTest, PreparingADeletionDropsTheShotsMarkers) {
    const int32_t shot = shots[3];
    ASSERT_GT(FineMarkerCount(shot), 0);
    kernel.PrepareShotDeletion(stitch, shot);
    EXPECT_EQ(FineMarkerCount(shot), 0);
    int32_t first = 0, last = 0;
    EXPECT_FALSE(Database().GetMarkerDatabase().GetShotIdRange(shot, first, last));
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Image prepared for deletion");
}

// The shot's points matched on its neighbours refer to its own marker ids: undo must give the
// very markers back, not features extracted again under new ids.
TEST_F(StitchedProjectTest, UndoOfAPreparedDeletionGivesTheSavedProjectBack) {
    const int32_t shot = shots[1];
    const auto [first, last] = Range(shot);
    ASSERT_GT(FineMarkerCount(shots[2], first, last), 0);
    const std::string before = Saved();
    kernel.PrepareShotDeletion(stitch, shot);
    const std::string after = Saved();
    ASSERT_NE(after, before);
    main.Undo(1);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(Range(shot), std::make_pair(first, last));
    main.Redo(1);
    EXPECT_EQ(Saved(), after);
    main.Undo(1);
    EXPECT_EQ(Saved(), before);
}

TEST_F(StitchedProjectTest, UnlinkingRemovesTheLinkAndThePointsMatchedAcrossIt) {
    const int32_t a = shots[1], b = shots[2];
    const auto [firstA, lastA] = Range(a);
    const auto [firstB, lastB] = Range(b);
    // The fixture gives a point to the first shot that sees it, so only b carries a's points.
    ASSERT_GT(FineMarkerCount(b, firstA, lastA), 0);
    const int ownA = FineMarkerCount(a, firstA, lastA), ownB = FineMarkerCount(b, firstB, lastB);
    const int onNeighbour = FineMarkerCount(shots[0], firstA, lastA);
    EXPECT_TRUE(kernel.UnlinkShots(a, b));
    EXPECT_FALSE(stitch->IsLinked(a, b));
    EXPECT_FALSE(stitch->IsLinked(b, a));
    EXPECT_EQ(FineMarkerCount(b, firstA, lastA), 0);
    EXPECT_EQ(FineMarkerCount(a, firstB, lastB), 0);
    EXPECT_EQ(FineMarkerCount(a, firstA, lastA), ownA);
    EXPECT_EQ(FineMarkerCount(b, firstB, lastB), ownB);
    EXPECT_EQ(FineMarkerCount(shots[0], firstA, lastA), onNeighbour);
    EXPECT_TRUE(log.events.empty());
    Database().ClearSelection(kStitchElement);
    EXPECT_FALSE(kernel.UnlinkShots(a, b));
}

TEST_F(StitchedProjectTest, MatchesAreDumpedWhereTheCallerSays) {
    const std::string first = Path("one.qd2"), second = Path("two.qd2");
    EXPECT_EQ(kernel.DumpMarkerMatches(shots[0], shots[1], CqdString(first.c_str()), CqdString(second.c_str())), 0);
    std::ifstream one(first), two(second);
    const std::string a((std::istreambuf_iterator<char>(one)), {}), b((std::istreambuf_iterator<char>(two)), {});
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.rfind("pointTrack\t\"Helper ", 0), 0u) << a.substr(0, 40);
    EXPECT_NE(a.find("rgb( 0 0 0 )\n{\n\t0\t"), std::string::npos);
    // One track per shared point, in both files.
    auto tracks = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("pointTrack"); at != std::string::npos; at = text.find("pointTrack", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(tracks(a), tracks(b));
    EXPECT_GT(tracks(a), 8u);
    // A second file that cannot be made leaves neither.
    fs::remove(first);
    EXPECT_EQ(
        kernel.DumpMarkerMatches(shots[0], shots[1], CqdString(first.c_str()), CqdString(Path("none/x.qd2").c_str())),
        0);
    EXPECT_TRUE(fs::exists(first));
}

}  // namespace
