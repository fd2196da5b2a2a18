// The mosaic kernel driving the stitching engine on a project of generated shots with a known
// truth: feature preparation, automatic stitching and equalisation headless, the project saved
// and read back; undo and redo of stitching, unstitching, equalisation and closing the panorama
// against the saved project; failures and cancels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "geometry/CqdRotation.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"
#include "platform/tests/MvQtTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

namespace fs = std::filesystem;

// Shots of two resolution levels: the project file tells the coarse points of such a shot from its
// fine ones (those of a one-level shot it stores among the fine).
ShotSetOptions RowOptions() {
    ShotSetOptions options;
    options.width = 400;
    options.height = 300;
    return options;
}

// The row's eight shots at their rig's nominal rotations in one stitch, saved as a project.
bool SaveRowProject(MosaicKernels& kernels, const GeneratedShotSet& set, const std::string& path) {
    ShotSetMosaic start(set, 0.03);
    for (const GeneratedShot& s : set.shots) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetImageSource(CqdString(s.path.c_str()), kPlaneSource, 0, 0, 1);
        CqdCameraParameters camera;
        start.mosaic.FindShotCamera(s.id)->GetParameters(camera, -1);
        shot->GetCamera().Set(0, camera);
        kernels.Database().AddShot(shot);
    }
    std::vector<int32_t> ids;
    for (auto it = kernels.Database().GetShotIterator(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());
    kernels.AddStitch(ids);
    return kernels.main.SaveAs(CqdString(path.c_str()));
}

// Opens a saved project of the row as the programs open a project: into an empty one.
bool OpenRowProject(MosaicKernels& kernels, const GeneratedShotSet& set, const std::string& path) {
    kernels.main.NewProject();
    if (!kernels.main.Load(CqdString(path.c_str()))) return false;
    // What the application kernel does for every shot it loads.
    for (auto it = kernels.Database().GetShotIterator(); !it.IsDone(); it.Next())
        it.GetValue()->SetLevelCount(ShotLevelCount(set.width, set.height));
    kernels.Database().SetSelection(kernels.Database().GetStitchIterator().GetKey());
    return true;
}

// The row's project as it stands once its shots are prepared, and once they are stitched as well:
// made once per program by kernels of their own and saved beside copies of the shots, for the
// tests whose subject comes after those steps. Each test opens a copy from its own folder, where
// the project finds the test's own shots.
enum class RowStage { kPrepared, kStitched };
const char* RowStageFile(RowStage stage) { return stage == RowStage::kPrepared ? "prepared.qdm" : "stitched.qdm"; }

class RowStages {
public:
    // The folder of the saved stages; empty, with the reason, when they could not be made.
    static const RowStages& Get() {
        static const RowStages stages;
        return stages;
    }
    ~RowStages() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    std::string folder;
    std::string why;

private:
    RowStages() {
        std::string pattern = (fs::temp_directory_path() / "mvrowstagesXXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            why = "no scratch folder";
            return;
        }
        folder = pattern;
        GeneratedShotSet set;
        if (!GenerateShotSetOnce(ShotSetKind::kRowOf8, RowOptions(), folder, set, &why)) return;
        MosaicKernels kernels;
        const std::string fixture = folder + "/fixture.qdm";
        if (!SaveRowProject(kernels, set, fixture) || !OpenRowProject(kernels, set, fixture)) {
            why = "the row's project cannot be saved and opened";
        } else if (!kernels.kernel.PrepareShots() ||
                   !kernels.main.SaveAs(CqdString((folder + "/" + RowStageFile(RowStage::kPrepared)).c_str()))) {
            why = "the row cannot be prepared";
        } else if (kernels.kernel.AutoStitch(kernels.kernel.GetSelectedStitch()) != 1 ||
                   !kernels.main.SaveAs(CqdString((folder + "/" + RowStageFile(RowStage::kStitched)).c_str()))) {
            why = "the row cannot be stitched";
        }
        kernels.main.NewProject();
    }
};

// A project of eight shots around the horizon at their rig's nominal rotations, saved as a
// project file and loaded back as a user would open it.
class ShotSetProjectTest : public MosaicKernelTest {
protected:
    ShotSetProjectTest() {
        std::string why;
        generated = GenerateShotSetOnce(ShotSetKind::kRowOf8, RowOptions(), Path(""), set, &why);
        EXPECT_TRUE(generated) << why;
        if (!generated) return;
        EXPECT_TRUE(SaveRowProject(*this, set, Path("fixture.qdm")));
        OpenFixture();
    }

    // Opens the saved fixture as the programs open a project: into an empty one.
    void OpenFixture() { Open(Path("fixture.qdm")); }

    // Opens a copy of the row's project at that stage, made once per program (see RowStages).
    bool OpenAfter(RowStage stage) {
        const RowStages& stages = RowStages::Get();
        if (!stages.why.empty()) {
            ADD_FAILURE() << stages.why;
            return false;
        }
        const std::string copy = Path(RowStageFile(stage));
        std::error_code failed;
        fs::copy_file(stages.folder + "/" + RowStageFile(stage), copy, fs::copy_options::overwrite_existing, failed);
        return !failed && Open(copy);
    }

    bool Open(const std::string& path) {
        const bool opened = OpenRowProject(*this, set, path);
        EXPECT_TRUE(opened) << path;
        stitch = kernel.GetSelectedStitch();
        shots.clear();
        for (auto it = Database().GetShotIterator(); !it.IsDone(); it.Next()) shots.push_back(it.GetKey());
        log.Clear();
        return opened;
    }

    // Shot id of the project -> the generated shot's solved rotation, for the truth comparison.
    ShotSetErrors Errors() {
        std::map<int32_t, CqdMatrix33> rotations;
        for (size_t k = 0; k < shots.size(); ++k) {
            CqdShot* shot = Database().FindShot(shots[k]);
            if (shot->GetStitchIndex() != 0) rotations[set.shots[k].id] = shot->GetCamera().GetFirstRotation();
        }
        return CompareWithTruth(set, rotations, stitch->GetFocal(), stitch->GetDistortion());
    }
    int CountMarkers(int32_t set, int32_t shot) {
        int count = 0;
        for (CqdMarkerCursor c = Database().GetMarkerDatabase().GetCursor(set, 0, shot, INT_MIN); c.IsValid(); c.Next())
            ++count;
        return count;
    }
    // Fine points carried by both shots.
    int SharedPoints(int32_t a, int32_t b) {
        int shared = 0;
        CqdMarkerDatabase& markers = Database().GetMarkerDatabase();
        for (CqdMarkerCursor c = markers.GetCursor(4, 0, a, INT_MIN); c.IsValid(); c.Next()) {
            const int32_t keys[4] = {4, 0, b, c.GetKey(kMarkerIdKey)};
            shared += markers.FindValue(keys) != nullptr;
        }
        return shared;
    }
    bool Prepared(int32_t shot) {
        int32_t first = 0, last = 0;
        return Database().GetMarkerDatabase().GetShotIdRange(shot, first, last);
    }
    // Every linked pair is in one group, and the stitch's index set is the members' indices.
    void ExpectConsistentGrouping() {
        std::set<int32_t> indices;
        for (const auto& [id, shot] : stitch->GetMembers()) indices.insert(shot->GetStitchIndex());
        EXPECT_EQ(stitch->GetIndexSet(), indices);
        for (const auto& [a, row] : stitch->GetLinks())
            for (const auto& [b, linked] : row)
                if (linked && a != b) {
                    EXPECT_NE(Database().FindShot(a)->GetStitchIndex(), 0) << a;
                    EXPECT_EQ(Database().FindShot(a)->GetStitchIndex(), Database().FindShot(b)->GetStitchIndex());
                }
    }

    GeneratedShotSet set;
    bool generated = false;
    CqdStitch* stitch = nullptr;
    std::vector<int32_t> shots;
};

TEST_F(ShotSetProjectTest, PreparationFindsFeaturesOncePerShot) {
    ASSERT_TRUE(generated);
    EXPECT_TRUE(kernel.PrepareShots());
    EXPECT_EQ(kernel.stages, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kernel.locked, 0);  // every image handed back
    for (int32_t shot : shots) {
        EXPECT_TRUE(Prepared(shot));
        EXPECT_GT(CountMarkers(0, shot), 50);
        EXPECT_GT(CountMarkers(4, shot), 50);
    }
    const std::string once = Saved();
    kernel.PrepareShot(shots[3]);
    EXPECT_TRUE(SameProject(Saved(), once));
}

TEST_F(ShotSetProjectTest, AShotWithoutItsImageStaysUnprepared) {
    ASSERT_TRUE(generated);
    fs::remove(set.shots[2].path);
    Database().FindShot(shots[2])->SetImageSource(CqdString(set.shots[2].path.c_str()), kPlaneSource, 0, 0, 1);
    kernel.PrepareShot(shots[2]);
    EXPECT_FALSE(Prepared(shots[2]));
    EXPECT_EQ(CountMarkers(0, shots[2]) + CountMarkers(4, shots[2]), 0);
    kernel.PrepareShot(shots[1]);
    EXPECT_TRUE(Prepared(shots[1]));
}

// The shots are searched several at a time; what is kept, and the ids of the markers, are those
// of one shot after the other, whichever number of threads searched them and however they fall
// into the threads' batches.
TEST_F(ShotSetProjectTest, PreparationOnAnyNumberOfThreadsGivesTheSameProject) {
    ASSERT_TRUE(generated);
    kernel.SetMatchThreads(1);
    ASSERT_TRUE(kernel.PrepareShots());
    const std::string one = Saved();
    for (int threads : {3, 8}) {
        OpenFixture();
        kernel.SetMatchThreads(threads);
        kernel.stages.clear();
        ASSERT_TRUE(kernel.PrepareShots());
        EXPECT_EQ(kernel.stages, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7})) << threads << " threads";
        EXPECT_EQ(kernel.locked, 0) << threads << " threads";
        EXPECT_TRUE(SameProject(Saved(), one)) << threads << " threads";
    }
}

TEST_F(ShotSetProjectTest, CancellingThePreparationKeepsWhatWasPrepared) {
    ASSERT_TRUE(generated);
    for (int threads : {1, 3}) {
        OpenFixture();
        kernel.SetMatchThreads(threads);
        kernel.checks = 0;
        kernel.cancelAfter = 2;
        EXPECT_FALSE(kernel.PrepareShots());
        for (size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(Prepared(shots[k]), k < 3) << k << ", " << threads;
    }
}

TEST_F(ShotSetProjectTest, HeadlessStitchEqualiseSaveAndReadBack) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
    ASSERT_EQ(kernel.AutoStitch(stitch), 1);
    EXPECT_EQ(log.Count("prompt"), 0);
    // Shots turned about one point leave no pair apart by a seam's worth: nothing to warn of.
    EXPECT_TRUE(kernel.DescribeAutoStitchWarnings().empty());
    for (int32_t shot : shots) EXPECT_EQ(Database().FindShot(shot)->GetStitchIndex(), 1) << shot;
    ExpectConsistentGrouping();
    const ShotSetErrors errors = Errors();
    EXPECT_EQ(errors.shots, 8);
    EXPECT_LT(errors.medianRotationDegrees, 0.3);
    EXPECT_LT(errors.worstRotationDegrees, 1.0);
    EXPECT_LT(errors.focalRelative, 0.02);
    // Every member shares the stitch's lens.
    for (int32_t shot : shots) EXPECT_EQ(Database().FindShot(shot)->GetCamera().GetFirstFocal(), stitch->GetFocal());

    log.Clear();
    kernel.EqualizeStitch(stitch);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Equalize Stitch");
    EXPECT_EQ(log.Count("equalized"), 8);
    for (int32_t shot : shots) EXPECT_NE(Database().FindShot(shot)->GetEqualizationFunction(), nullptr) << shot;

    // The stitched project exported through the driver, the renderers morphing the shots onto
    // their matched points.
    CqdMerivaneRenderParams& settings = Database().GetRenderParams();
    settings.exportType = 7;
    settings.imageFormat = 2;
    settings.outputName = CqdString("row");
    settings.addExtension = true;
    settings.outputWidth = 800;
    CqdCameraParameters view;
    Database().FindShot(shots[0])->GetCamera().GetParameters(view, -1);
    kernel.SetReferenceCamera(set.width, set.height, view);
    CmosKernel::NormalizeRenderSettings(settings);
    kernel.PrepareExport(false);
    ASSERT_EQ(kernel.GetExportSettings().renderMethod, 0);
    kernel.RenderAndExport(false);
    EXPECT_NE(kernel.GetRenderProjection(), 0);
    EXPECT_EQ(mvqt_test::RunTool("identify -format '%m %wx%h' '" + Path("row.jpg") + "'").output, "JPEG 800x400");

    const std::string path = Path("stitched.qdm");
    ASSERT_TRUE(main.SaveAs(CqdString(path.c_str())));
    EXPECT_EQ(mvqt_test::RunTool("xmllint --noout '" + path + "'").status, 0);
    const std::string saved = Saved();

    // Read into a kernel of its own: the same project, written again byte for byte.
    CqdKernel other;
    ASSERT_TRUE(other.Load(CqdString(path.c_str())));
    ASSERT_TRUE(other.GetDatabase()->WriteProjectFile(CqdString(Path("saved.qdm").c_str())));
    std::ifstream again(Path("saved.qdm"));
    EXPECT_TRUE(SameProject(std::string(std::istreambuf_iterator<char>(again), {}), saved));
}

TEST_F(ShotSetProjectTest, UndoAndRedoOfStitchingAShot) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
    SelectShots({shots[0]});
    Run(5000037);  // the first shot of an empty stitch
    ASSERT_EQ(Database().FindShot(shots[0])->GetStitchIndex(), 1);
    const std::string before = Saved();
    SelectShots({shots[1]});
    log.Clear();
    Run(5000037);
    ASSERT_NE(Database().FindShot(shots[1])->GetStitchIndex(), 0);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Stitch shot");
    EXPECT_TRUE(stitch->IsLinked(shots[1], shots[0]));
    const std::string after = Saved();
    log.Clear();
    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_EQ(log.Count("stitch"), 1);
    main.Redo(1);
    EXPECT_TRUE(SameProject(Saved(), after));
    EXPECT_EQ(log.Count("stitch"), 2);
}

TEST_F(ShotSetProjectTest, AStitchThatFailsLeavesNoHistory) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
    SelectShots({shots[0]});
    Run(5000037);
    // Shot 5 faces away from shot 1: nothing to match it against.
    const std::string before = Saved();
    const int history = main.GetUndoCount();
    log.Clear();
    SelectShots({shots[4]});
    Run(5000037);
    EXPECT_EQ(main.GetUndoCount(), history);
    EXPECT_EQ(Database().FindShot(shots[4])->GetStitchIndex(), 0);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_EQ(log.Count("force?"), 1);
    EXPECT_EQ(log.Count("stitch"), 0);
    EXPECT_EQ(log.Count("prompt"), 0);

    // Forced, it fails again and says so.
    log.forceStitch = true;
    Run(5000037);
    EXPECT_EQ(main.GetUndoCount(), history);
    EXPECT_EQ(log.Count("prompt Cannot adjust image: adjust manually."), 1);
    EXPECT_TRUE(SameProject(Saved(), before));
}

TEST_F(ShotSetProjectTest, UndoAndRedoOfUnstitchingAndEqualising) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kStitched));

    const struct {
        const char* label;
        std::function<void()> act;
        int notifiers;  // published by the undo
        const char* kind;
    } steps[] = {
        {"unstitch", [&] { kernel.UnstitchShot(stitch, shots[3], false); }, 1, "stitch"},
        {"equalise", [&] { kernel.EqualizeStitch(stitch); }, 8, "equalized"},
    };
    for (const auto& step : steps) {
        const std::string before = Saved();
        const int history = main.GetUndoCount();
        step.act();
        ASSERT_EQ(main.GetUndoCount(), history + 1) << step.label;
        const std::string after = Saved();
        EXPECT_FALSE(SameProject(after, before)) << step.label;
        log.Clear();
        main.Undo(1);
        EXPECT_TRUE(SameProject(Saved(), before)) << step.label;
        EXPECT_EQ(log.Count(step.kind), step.notifiers) << step.label;
        main.Redo(1);
        EXPECT_TRUE(SameProject(Saved(), after)) << step.label;
        ExpectConsistentGrouping();
    }
}

TEST_F(ShotSetProjectTest, ClosingThePanoramaIsUndoneAsOneGroup) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kStitched));
    // A ring stitched round but not yet closed: the last shot not linked to the first.
    ASSERT_TRUE(stitch->IsLinked(shots[7], shots[0]));
    ASSERT_TRUE(kernel.UnlinkShots(shots[7], shots[0]));
    const std::string before = Saved();
    const int history = main.GetUndoCount();

    SelectShots({shots[0]});
    Run(5000044);
    ASSERT_TRUE(kernel.IsClosePanoramaMode());
    SelectShots({shots[7]});
    Run(5000037);  // stitches the last shot again, now against the first as well
    EXPECT_FALSE(kernel.IsClosePanoramaMode());
    EXPECT_EQ(main.GetActionManager()->GetGroupDepth(), 0);
    EXPECT_TRUE(stitch->IsLinked(shots[7], shots[0]));
    EXPECT_EQ(main.GetUndoCount(), history + 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Close Panorama");
    EXPECT_EQ(log.Count("close panorama off"), 1);
    const std::string after = Saved();

    main.Undo(1);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_FALSE(stitch->IsLinked(shots[7], shots[0]));
    main.Redo(1);
    EXPECT_TRUE(SameProject(Saved(), after));
}

// Closing the panorama right after Adjust All: the shot stitched again (the middle one) leaves no
// lens better than the one just refined, which is the lens confirmed, not a failed stitch. The
// closing stitch stays, as one step to undo, and nothing says the stitch failed.
TEST_F(ShotSetProjectTest, ClosingAPanoramaWhoseLensIsAlreadyRefinedKeepsTheStitch) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kStitched));
    Run(5000043);
    ASSERT_EQ(log.Count("prompt"), 0);
    const int history = main.GetUndoCount();

    SelectShots({shots[0]});
    Run(5000044);
    ASSERT_TRUE(kernel.IsClosePanoramaMode());
    SelectShots({shots[4]});
    log.Clear();
    Run(5000037);
    EXPECT_EQ(log.Count("prompt"), 0);
    EXPECT_EQ(log.Count("close panorama off"), 1);
    EXPECT_FALSE(kernel.IsClosePanoramaMode());
    EXPECT_EQ(main.GetActionManager()->GetGroupDepth(), 0);
    ASSERT_EQ(main.GetUndoCount(), history + 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Close Panorama");
    ExpectConsistentGrouping();
}

// The progress of an automatic stitch counts a step per shot prepared, a step per pair matched in
// each pass, and one for the solution. A stitch that refines its lens may match every pair in
// three more passes after the first; one whose lens is fixed matches once, and a count of four
// passes would leave its bar short of the end.
TEST_F(ShotSetProjectTest, TheStepCountFollowsTheLensTheStitchFixes) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
    const int64_t prepared = int64_t(shots.size());
    const int64_t refined = kernel.CountAutoStitchSteps(stitch, false);
    stitch->SetFocalState(1);
    stitch->SetDistortionState(1);
    const int64_t fixed = kernel.CountAutoStitchSteps(stitch, false);
    EXPECT_GT(fixed, prepared + 1);
    EXPECT_EQ(refined - prepared - 1, 4 * (fixed - prepared - 1));
    // The equalisation's step per shot of the stitch comes on top.
    EXPECT_EQ(kernel.CountAutoStitchSteps(stitch, true), fixed + stitch->GetShotCount());
}

TEST_F(ShotSetProjectTest, ACancelledAutomaticStitchWritesAConsistentPartialResult) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
    // On one thread the pairs are matched in order, one look at the cancel after each: on more,
    // how many pairs end before the look that cancels depends on the machine's speed.
    kernel.SetMatchThreads(1);
    kernel.checks = 0;
    kernel.cancelAfter = 12;  // after the eight pictures are prepared, during the pairs' matching
    EXPECT_EQ(kernel.AutoStitch(stitch), -1);
    EXPECT_EQ(main.GetUndoCount(), 0);
    ExpectConsistentGrouping();
    int stitched = 0;
    for (int32_t shot : shots) stitched += Database().FindShot(shot)->GetStitchIndex() != 0;
    // The pairs matched before the cancel are kept, the others are not.
    EXPECT_GT(stitched, 1);
    EXPECT_LT(stitched, 8);
    // Every link kept has the points matched across it.
    for (const auto& [a, row] : stitch->GetLinks())
        for (const auto& [b, linked] : row)
            if (linked && a != b) {
                EXPECT_GT(SharedPoints(a, b), 0) << a << " " << b;
            }
    // The partial project reads back as it was: the same groups, links and points.
    ASSERT_TRUE(main.SaveAs(CqdString(Path("partial.qdm").c_str())));
    const std::string saved = Saved();
    main.NewProject();
    ASSERT_TRUE(main.Load(CqdString(Path("partial.qdm").c_str())));
    EXPECT_TRUE(SameProject(Saved(), saved));
}

// Automatic stitches that cannot place every shot: the run fails, the saved project is the one
// before it (cameras, grouping, links and matched points), and the problems name the shots.
TEST_F(ShotSetProjectTest, AFailedAutomaticStitchIsUndoneAndNamesTheShots) {
    ASSERT_TRUE(generated);
    struct Case {
        const char* name;
        std::vector<size_t> lost;  // shots (by position) whose start is wrong
        std::function<void(CqdCamera&, CqdCamera&)> spoil;
    };
    const Case cases[] = {
        // Looking straight up, where no other shot looks.
        {"shot_looking_up", {4}, [](CqdCamera& a, CqdCamera&) { a.SetRotation(RotationAboutX(-M_PI / 2), -1); }},
        // Two shots half a turn apart exchanged by the template.
        {"shots_exchanged",
         {2, 6},
         [](CqdCamera& a, CqdCamera& b) {
             const CqdMatrix33 r = a.GetFirstRotation();
             a.SetRotation(b.GetFirstRotation(), -1);
             b.SetRotation(r, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenAfter(RowStage::kPrepared));
        c.spoil(Database().FindShot(shots[c.lost.front()])->GetCamera(),
                Database().FindShot(shots[c.lost.back()])->GetCamera());
        const std::string before = Saved();
        log.Clear();
        EXPECT_EQ(kernel.AutoStitch(stitch), 0);
        EXPECT_TRUE(SameProject(Saved(), before));
        EXPECT_GE(log.Count("stitch"), 1) << "the views are told the stitch changed back";

        const std::set<int32_t> named = ProblemShots(kernel.GetAutoStitchProblems());
        const std::vector<CqdString> texts = kernel.DescribeAutoStitchProblems();
        EXPECT_EQ(texts.size(), kernel.GetAutoStitchProblems().size());
        std::string all;
        for (const CqdString& text : texts) all += std::string(text.GetMultiByte()) + "\n";
        for (size_t k : c.lost) {
            EXPECT_TRUE(named.count(shots[k])) << k;
            EXPECT_NE(all.find(fs::path(set.shots[k].path).filename().string()), std::string::npos) << all;
        }
    }
}

TEST_F(ShotSetProjectTest, ACancelledEqualisationKeepsEveryTable) {
    ASSERT_TRUE(generated);
    ASSERT_TRUE(OpenAfter(RowStage::kStitched));
    Database().FindShot(shots[5])->SetEqualizationFunction(std::make_unique<CqdEqualizationFunction8bits>(false, 9));
    const std::string before = Saved();
    const int history = main.GetUndoCount();
    log.Clear();
    kernel.checks = 0;
    kernel.cancelAfter = 2;  // during the second shot
    kernel.EqualizeStitch(stitch);
    EXPECT_EQ(main.GetUndoCount(), history);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_EQ(log.Count("equalized"), 0);
}

}  // namespace
