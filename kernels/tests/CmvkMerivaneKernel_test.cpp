/*
 * Drives the application kernel from outside and checks what changes in the project: the shots,
 * the stitch, the camera device, the undo list and the notices sent. A fixture opens a new
 * project, writes small pictures into a scratch folder and loads them, and values go in and come
 * out through numbered control ids. Refusals are judged by their exact message and by the state
 * they leave untouched. The cancelling tests share a helper that answers one chosen progress check
 * with a stop, and they tell the kernel to continue again before its next load. Template layout
 * values take effect in two steps, an edit and then an apply.
 */
#include "kernels/CmvkMerivaneKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdProgressKernel.h"
#include "core/tests/XmlTestFiles.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

class ApplicationKernelTest : public ::testing::Test {
protected:
    ApplicationKernelTest() {
        CmvRegisterDefaultMessages();
        kernel.NewProject();
        // The pointer is fetched once and kept. Some tests call NewProject again and go on reading
        // through it, so they rely on the kernel keeping the same database object from project to
        // project.
        db = kernel.GetDatabase();
    }

    // A failed write is reported with EXPECT because gtest's ASSERT macros return without a value
    // and cannot be used in a function that returns one. The test therefore goes on with a path
    // that may not exist.
    CqdString Picture(const std::string& name, int w, int h, bool deep = false) {
        const std::string path = folder.File(name);
        EXPECT_TRUE(WriteImage(path, w, h, deep));
        return CqdString(path);
    }
    CqdStitch* Stitch() { return static_cast<CmvkMerivaneKernel&>(kernel).GetSelectedStitch(); }
    CqdCameraDevice* Device() { return static_cast<CmvkMerivaneKernel&>(kernel).GetSelectedCameraDevice(); }
    int ShotCount() { return db->GetShotIterator().GetCount(); }
    // The newest group comes last in the list, which is why the tests look at back() for the
    // action they have just run.
    std::vector<CqdString> UndoTexts() {
        std::vector<CqdString> texts;
        kernel.GetActionManager()->GetUndoDescriptions(texts, -1);
        return texts;
    }
    // Cancels at the n-th progress check from now (counting from 1).
    void CancelAtCheck(KernelNotifierLog& log, int n) {
        // The lambda captures by value and is not mutable, so the count lives behind a shared
        // pointer: it can be raised from inside, copies of the lambda share it, and it outlives
        // this call. Calling the helper again on the same log replaces the answer and starts
        // counting at 1 again.
        auto checks = std::make_shared<int>(0);
        log.answer = [checks, n](CqdNotifier& notifier) {
            // The count is the last operand, so notices of another type or sub id do not advance
            // it. It is compared with ==, so one check alone is answered with a stop and the
            // kernel has to remember the cancellation by itself.
            if (notifier.GetTypeId() == CqdProgressNotifier::kTypeId && notifier.GetSubId() == 0 && ++*checks == n)
                static_cast<CqdProgressNotifier&>(notifier).SetContinue(false);
        };
    }

    ScratchFolder folder;
    // Members are built in declaration order and destroyed in reverse. The kernel is handed the
    // address of the preferences, so they have to stand before it.
    CqdPreferencesKernel preferences;
    CmvkKernel kernel{&preferences};
    CqdDatabase* db = nullptr;
};

TEST_F(ApplicationKernelTest, ANewProjectHasOneSelectedDeviceAndStitchAndIsNotModified) {
    ASSERT_EQ(db->GetCameraDeviceIterator().GetCount(), 1);
    ASSERT_EQ(db->GetStitchIterator().GetCount(), 1);
    const CqdCameraDevice* device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFilmBackState(), 2);
    EXPECT_EQ(device->GetFilmBackWidth(), 36.0);
    EXPECT_EQ(device->GetFilmBackHeight(), 24.0);
    EXPECT_EQ(device->GetFieldOfViewState(), 1);
    EXPECT_DOUBLE_EQ(device->GetFieldOfView(), 54.43);
    EXPECT_EQ(device->GetDistortionState(), 1);
    EXPECT_EQ(device->GetDistortion(), 0.0);
    EXPECT_NE(Stitch(), nullptr);
    // Setting up the first device and stitch must not count as an edit: a new project has nothing
    // to save and nothing to undo.
    EXPECT_FALSE(db->IsModified());
    EXPECT_FALSE(kernel.Is16Bit());
    EXPECT_EQ(kernel.GetUndoCount(), 0);
}

TEST_F(ApplicationKernelTest, TheFirstImageSetsTheStitchFocalAndTheFilmBackOrientation) {
    KernelNotifierLog log({1000005});
    const int32_t id = kernel.AddImageFile(Picture("land.tif", 3000, 2000), 0, false);
    ASSERT_GT(id, 0);
    // The focal is in pixels: 3000 pixels across a 36 mm film back with a 40 mm lens gives 3000 /
    // 36 * 40 = 3333.33.
    EXPECT_NEAR(Stitch()->GetFocal(), 3333.3333, 1e-3);
    CqdShot* shot = db->FindShot(id);
    CqdCameraParameters first;
    ASSERT_TRUE(shot->GetCamera().GetParameters(first, -1));
    EXPECT_NEAR(first.focal, 3333.3333, 1e-3);
    // The principal point starts in the middle of the picture, at half of 3000 and half of 2000.
    EXPECT_EQ(first.principalPointX, 1500);
    EXPECT_EQ(first.principalPointY, 1000);
    EXPECT_EQ(shot->GetLevelCount(), 5);
    EXPECT_EQ(shot->GetPixelFormat(), 7);
    EXPECT_EQ(shot->GetMaskPixelFormat(), 8);
    EXPECT_EQ(Device()->GetFilmBackWidth(), 36.0);
    EXPECT_EQ(Device()->GetFilmBackHeight(), 24.0);
    EXPECT_EQ(log.Texts(1000005, 1),
              (std::vector<std::string>{"Adding image land.tif|Loading image file|", "-|Preparing image|-"}));

    // A portrait first image turns the film back.
    kernel.NewProject();
    // The new project makes this picture a first image again. Loaded after the landscape one it
    // would be refused for its size and could not turn the film back.
    ASSERT_GT(kernel.AddImageFile(Picture("portrait.tif", 2000, 3000), 0, false), 0);
    EXPECT_EQ(Device()->GetFilmBackWidth(), 24.0);
    EXPECT_EQ(Device()->GetFilmBackHeight(), 36.0);
    // The focal divides the picture's width by 36 although the film back is now 24 wide: 2000 / 36
    // * 40 = 2222.2 pixels.
    EXPECT_NEAR(Stitch()->GetFocal(), 2000 / 36.0 * 40, 1e-9);
}

TEST_F(ApplicationKernelTest, ImagesOfAnotherSizeOrDepthOrUnreadableAreRefusedWithTheirMessage) {
    KernelNotifierLog log({1000003});
    const int32_t first = kernel.AddImageFile(Picture("a.tif", 300, 200), 0, false);
    ASSERT_GT(first, 0);
    const double focal = Stitch()->GetFocal();
    // The same two sides exchanged count as another size, so a portrait picture cannot join
    // landscape ones. A refused file returns 0, which is never confused with an added shot because
    // their ids are positive.
    EXPECT_EQ(kernel.AddImageFile(Picture("b.tif", 200, 300), 0, false), 0);
    // The size matches the first image here, so the depth is the one thing left to refuse.
    EXPECT_EQ(kernel.AddImageFile(Picture("c.tif", 300, 200, true), 0, false), 0);
    EXPECT_EQ(kernel.AddImageFile(CqdString(folder.File("missing.tif")), 0, false), 0);
    // The texts come in the order of the three calls. The last one names the file without its
    // folder, although the full path was passed in.
    EXPECT_EQ(log.Texts(1000003),
              (std::vector<std::string>{"Warning : only images of the same size will be loaded",
                                        "Warning : only images of the same pixel depth will be loaded",
                                        "An error occured while loading image file missing.tif"}));
    EXPECT_EQ(ShotCount(), 1);
    EXPECT_NE(db->FindShot(first), nullptr);
    // The first image alone set the focal. An exact comparison is right here because a refused
    // file must not cause it to be computed again.
    EXPECT_EQ(Stitch()->GetFocal(), focal);
    // An overlay is not held to the size of the others.
    EXPECT_GT(kernel.AddImageFile(Picture("d.tif", 50, 50), 0, true), 0);
    EXPECT_EQ(ShotCount(), 2);
}

TEST_F(ApplicationKernelTest, AnUnreadableFirstImageLeavesTheStitchAlone) {
    const double focal = Stitch()->GetFocal();
    EXPECT_EQ(kernel.AddImageFile(CqdString(folder.File("nothing.tif")), 0, false), 0);
    EXPECT_EQ(Stitch()->GetFocal(), focal);
    // The failed load must not leave an empty group behind, or the next undo would appear to do
    // nothing.
    EXPECT_EQ(kernel.GetUndoCount(), 0);
}

TEST_F(ApplicationKernelTest, SixteenBitImagesFollowASixteenBitFirstImage) {
    ASSERT_GT(kernel.AddImageFile(Picture("deep1.tif", 64, 48, true), 0, false), 0);
    EXPECT_TRUE(kernel.Is16Bit());
    EXPECT_TRUE(kernel.Is16BitAllowed());
    EXPECT_GT(kernel.AddImageFile(Picture("deep2.tif", 64, 48, true), 0, false), 0);
    // The sizes are equal, so this is refused for its depth alone. The rule works both ways: 8-bit
    // pictures stay out of a 16-bit project just as 16-bit ones stay out of an 8-bit project.
    EXPECT_EQ(kernel.AddImageFile(Picture("flat.tif", 64, 48), 0, false), 0);
    kernel.NewProject();
    // The depth belongs to the loaded pictures and not to the kernel, so an empty project falls
    // back to 8 bits.
    EXPECT_FALSE(kernel.Is16Bit());
}

TEST_F(ApplicationKernelTest, SeveralFilesAreOneNamedUndoGroup) {
    const std::vector<CqdString> files{Picture("s1.tif", 64, 48), Picture("s2.tif", 64, 48)};
    kernel.AddImageFiles(files, 0, false);
    EXPECT_EQ(ShotCount(), 2);
    // The whole list is compared, so a separate entry for either shot or for the device would fail
    // here as well as a wrong name.
    EXPECT_EQ(UndoTexts(), std::vector<CqdString>{CqdString("Load 2 shots")});
    kernel.Undo(1);
    EXPECT_EQ(ShotCount(), 0);
    // The first image's film back change is part of the group too.
    EXPECT_EQ(Device()->GetFilmBackWidth(), 36.0);

    kernel.AddImageFiles({files[0]}, 0, false);
    // A single file is named in the text where several are counted.
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Load shot s1.tif");
    kernel.AddImageFiles({}, 0, false);
    // The undone "Load 2 shots" is gone from the list and an empty file list opens no group, so
    // the entry for s1.tif stands alone.
    EXPECT_EQ(UndoTexts().size(), 1u);
}

TEST_F(ApplicationKernelTest, CancellingTheThirdOfFiveFilesUndoesAllAndNamesThem) {
    std::vector<CqdString> files;
    for (int i = 1; i <= 5; ++i) files.push_back(Picture(NumberedName("f", i, ".tif"), 64, 48));
    struct Case {
        const char* name;
        int cancelAt;  // two checks per file: before and after the shot is added
        // Shots already added when the stop arrives. With two checks per file, the third file owns
        // checks 5 and 6: stopping at 5 leaves two shots to name, stopping at 6 leaves three.
        size_t named;
    } cases[] = {{"after the third was added", 6, 3}, {"before the third was added", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel.NewProject();
        // The stop answered in the previous case would otherwise still hold, and this load would
        // end before the wanted check.
        kernel.EnableContinue();
        KernelNotifierLog log({CqdProgressNotifier::kTypeId, CmvkLoadAbortedNotifier::kTypeId, 4000000});
        CancelAtCheck(log, c.cancelAt);
        kernel.AddImageFiles(files, 0, false);
        EXPECT_EQ(ShotCount(), 0);
        // Cancelling removes the whole group from the list and does not leave it there to be
        // undone by hand.
        EXPECT_EQ(kernel.GetUndoCount(), 0);
        EXPECT_EQ(Device()->GetFilmBackWidth(), 36.0);
        const KernelNotifierLog::Entry* aborted = log.Last(CmvkLoadAbortedNotifier::kTypeId);
        ASSERT_NE(aborted, nullptr);
        EXPECT_EQ(aborted->ids.size(), c.named);
        // Every id named was added, and released again.
        std::vector<int32_t> added;
        // Sub id 0 is sent for an added shot and sub id 1 for a released one. The ids are
        // collected in the order they were sent, so the comparison below checks the order in the
        // abort notice as well as its content.
        for (const auto& e : log.entries)
            if (e.type == 4000000 && e.sub == 0) added.push_back(e.ids.front());
        EXPECT_EQ(added, aborted->ids);
        // One release for each named shot: a smaller count would mean a shot was left behind, a
        // larger one that a shot was released twice.
        EXPECT_EQ(log.Count(4000000, 1), int(c.named));
    }
}

TEST_F(ApplicationKernelTest, CancellingTheOnlyFileNamesItWhenItWasAdded) {
    KernelNotifierLog log({CqdProgressNotifier::kTypeId, CmvkLoadAbortedNotifier::kTypeId});
    // Check 2 comes after the shot was added, so even a single file has an id to report.
    CancelAtCheck(log, 2);
    kernel.AddImageFiles({Picture("one.tif", 64, 48)}, 0, false);
    EXPECT_EQ(ShotCount(), 0);
    ASSERT_EQ(log.Count(CmvkLoadAbortedNotifier::kTypeId), 1);
    EXPECT_EQ(log.Last(CmvkLoadAbortedNotifier::kTypeId)->ids.size(), 1u);

    kernel.EnableContinue();
    KernelNotifierLog early({CqdProgressNotifier::kTypeId, CmvkLoadAbortedNotifier::kTypeId});
    CancelAtCheck(early, 1);
    // At check 1 nothing has been added yet. The result is then -1, apart from the 0 of a refused
    // file and from the positive id of a loaded one.
    EXPECT_EQ(kernel.AddImageFile(Picture("two.tif", 64, 48), 0, false), -1);
    kernel.EnableContinue();
    // Installs a fresh count. The old one has already passed 1 and would never stop this load.
    CancelAtCheck(early, 1);
    kernel.AddImageFiles({Picture("three.tif", 64, 48)}, 0, false);
    // Neither of the two early cancellations sends an abort notice, because there is no shot to
    // name.
    EXPECT_EQ(early.Count(CmvkLoadAbortedNotifier::kTypeId), 0);
    // A file added on its own and cancelled once it was added is taken away again.
    kernel.EnableContinue();
    CancelAtCheck(early, 2);
    const int32_t result = kernel.AddImageFile(Picture("four.tif", 64, 48), 0, false);
    // Below -1 the result is the negated id of the shot that was added and taken away: -7 would
    // stand for shot 7. That leaves -1 free to mean that nothing was added.
    EXPECT_LT(result, -1);
    EXPECT_EQ(db->FindShot(-result), nullptr);
    EXPECT_EQ(ShotCount(), 0);
    EXPECT_EQ(kernel.GetUndoCount(), 0);
}

TEST(ApplicationKernelLevels, LevelCountsFollowTheLongerSide) {
    // The cases fit a first step at 350 pixels and one more level at each doubling: 349 gives 1,
    // 350 gives 2, 700 gives 3, 1400 gives 4 and 5600 gives 6. 200 x 1399 shows that the height
    // counts when it is the longer side, and zero sizes still give at least one level.
    const struct {
        int w, h, levels;
    } cases[] = {{640, 480, 2},  {700, 500, 3}, {3000, 2000, 5}, {100, 100, 1}, {349, 200, 1}, {350, 200, 2},
                 {200, 1399, 3}, {1400, 10, 4}, {2799, 0, 4},    {5600, 1, 6},  {0, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CmvkMerivaneKernel::ComputeLevelCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST_F(ApplicationKernelTest, ViewingAngleAndRotationsOfTheStitchingCamera) {
    // The viewing angle is turned into a focal in pixels of the view, so the size has to be known
    // before the angles below can be checked.
    kernel.SetViewSize(800, 600);
    CqdStitch* stitch = Stitch();
    KernelNotifierLog log({1000002, CmosStitchNotifier::kTypeId});
    // Nothing is served for a stitch without shots.
    EXPECT_TRUE(Fill(kernel, 6000020).IsUnserved());
    ASSERT_GT(kernel.AddImageFile(Picture("v.tif", 64, 48), 0, false), 0);
    stitch->AddShot(db->FindShot(-1));

    // Both limits are themselves refused. NaN compares false with everything, so a check that
    // looks only for values outside the range would let it through; the value has to be shown to
    // lie inside.
    for (double refused : {0.0, 180.0, -5.0, std::nan("")}) SendDouble(kernel, 6000020, refused);
    EXPECT_EQ(log.Count(1000002), 4);
    EXPECT_EQ(log.entries.front().text, "Viewing Angle must be between 0 and 180.");
    EXPECT_EQ(log.Count(CmosStitchNotifier::kTypeId), 0);

    // Clears the mark left by loading and by AddShot, so that the next check can only be satisfied
    // by the angle that is sent.
    db->SetModified(false);
    SendDouble(kernel, 6000020, 90);
    EXPECT_TRUE(db->IsModified());
    // The angle spans the 600 pixels of the view's height: half of it over the tangent of half the
    // angle is 300 / tan(45°) = 300.
    EXPECT_NEAR(stitch->GetViewingCamera().focal, 300, 1e-9);
    EXPECT_NEAR(Fill(kernel, 6000020).GetDouble(), 90, 1e-9);
    EXPECT_EQ(log.Count(CmosStitchNotifier::kTypeId), 1);

    SendDouble(kernel, 6000018, 30);
    SendDouble(kernel, 6000019, -20);
    // Both are read back after both were sent, so changing one angle must leave the other as it
    // was, although they are kept together in a single rotation.
    EXPECT_NEAR(Fill(kernel, 6000018).GetDouble(), 30, 1e-9);
    EXPECT_NEAR(Fill(kernel, 6000019).GetDouble(), -20, 1e-9);
    // Half a turn about X reads +180, whichever sign it was made with.
    stitch->GetViewingCamera().rotation = RotationFromAnglesZYX(-M_PI, 0, 0);
    EXPECT_DOUBLE_EQ(Fill(kernel, 6000017).GetDouble(), 180);
    // A text number is read whole; anything else is refused.
    SendString(kernel, 6000017, CqdString(" 12.5 "));
    // Blanks around a number are allowed, while letters after it are not: "12deg" below is refused
    // as a whole, is not read as 12, and leaves 12.5 standing.
    EXPECT_NEAR(Fill(kernel, 6000017).GetDouble(), 12.5, 1e-9);
    SendString(kernel, 6000017, CqdString("12deg"));
    EXPECT_NEAR(Fill(kernel, 6000017).GetDouble(), 12.5, 1e-9);
    // Four refusals from the loop and one for "12deg"; the accepted text added none.
    EXPECT_EQ(log.Count(1000002), 5);
}

TEST_F(ApplicationKernelTest, LookAtTurnsTheViewToTheSelectedShot) {
    const int32_t id = kernel.AddImageFile(Picture("look.tif", 64, 48), 0, false);
    CqdShot* shot = db->FindShot(id);
    const CqdMatrix33 rotation = RotationFromAnglesZYX(0.1, 0.2, 0.3);
    shot->GetCamera().SetRotation(rotation, -1);
    // A loaded shot is not enough: the command needs a selected one and stays disabled until then.
    EXPECT_FALSE(kernel.IsCommandEnabled(6000059, -1));
    db->SetSelection(id);
    EXPECT_TRUE(kernel.IsCommandEnabled(6000059, -1));
    const struct {
        // The shot's view-up code. Codes 0 and 4 both leave the picture as it is, and 3 keeps its
        // number because a half turn is its own opposite.
        int32_t code;
        int32_t matrix;  // the code is turned the other way: 1 and 2 exchange
    } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}};
    for (const auto& c : cases) {
        shot->SetViewUp(c.code);
        KernelNotifierLog log({CmosStitchNotifier::kTypeId});
        kernel.RunCommand(6000059, -1);
        // The picture's own turn stands on the left of the shot's rotation. Matrix products do not
        // commute, so exchanging the two would tilt the view.
        EXPECT_EQ(Stitch()->GetViewingCamera().rotation,
                  Matrix33Multiply(CmvkMerivaneKernel::GetImageRotationMatrix(c.matrix), rotation))
            << c.code;
        EXPECT_EQ(log.Count(CmosStitchNotifier::kTypeId), 1);
    }
    // Fixes the sense of the quarter turn by its numbers. The loop above takes its expected values
    // from the same function and would not notice a wrong matrix.
    EXPECT_EQ(CmvkMerivaneKernel::GetImageRotationMatrix(1), CqdMatrix33(0, 1, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_EQ(CmvkMerivaneKernel::GetImageRotationMatrix(3), CqdMatrix33(-1, 0, 0, 0, -1, 0, 0, 0, 1));
}

TEST_F(ApplicationKernelTest, DeleteShotsIsOneGroupAndSparesTheLastStitchedShot) {
    const int32_t a = kernel.AddImageFile(Picture("d1.tif", 64, 48), 0, false);
    const int32_t b = kernel.AddImageFile(Picture("d2.tif", 64, 48), 0, false);
    CqdStitch* stitch = Stitch();
    stitch->AddShot(db->FindShot(a));
    stitch->AddShot(db->FindShot(b));
    EXPECT_FALSE(kernel.IsCommandEnabled(6000058, -1));
    db->SetSelection(a);
    EXPECT_TRUE(kernel.IsCommandEnabled(6000058, -1));
    // The only stitched shot of a stitch that has other members stays.
    db->FindShot(a)->SetStitchIndex(1);
    // Only shot a carries a stitch index at this point, so deleting it would leave the stitch with
    // members but none of them stitched.
    EXPECT_FALSE(kernel.IsCommandEnabled(6000058, -1));
    db->FindShot(b)->SetStitchIndex(1);
    // With b stitched too, one stitched shot remains after a is gone.
    EXPECT_TRUE(kernel.IsCommandEnabled(6000058, -1));
    // Both go back to index 0, so that the deletions below are not held up by the rule just
    // tested.
    db->FindShot(a)->SetStitchIndex(0);
    db->FindShot(b)->SetStitchIndex(0);

    kernel.RunCommand(6000058, -1);
    EXPECT_EQ(db->FindShot(a), nullptr);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Delete shot");
    db->SetSelection(b);
    // Shot b is entered twice and is the last shot left, so the plural in the text follows the
    // number of selected entries and not the number of different shots.
    db->AddToSelection(b);
    kernel.RunCommand(6000058, -1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Delete shots");
}

// Deleting an unstitched shot prepares it for deletion within the group: undoing the group gives
// back its markers under their own ids, so that its points matched on another shot find their
// partners again.
TEST_F(ApplicationKernelTest, UndoingADeletionGivesTheShotsMarkersBack) {
    const int32_t a = kernel.AddImageFile(Picture("m1.tif", 64, 48), 0, false);
    const int32_t b = kernel.AddImageFile(Picture("m2.tif", 64, 48), 0, false);
    Stitch()->AddShot(db->FindShot(a));
    Stitch()->AddShot(db->FindShot(b));
    const int32_t first = db->AddMarker(CqdMarker(10, 12), 4, 0, a);
    const int32_t last = db->AddMarker(CqdMarker(30, 20), 4, 0, a);
    // The marker on b takes the id of a's first marker. Sharing an id is what pairs the two
    // points, so the pair is lost if the undo gives a's marker a new id.
    ASSERT_TRUE(db->AddMarkerWithId(CqdMarker(3, 12), 4, 0, b, first));
    db->GetMarkerDatabase().SetShotIdRange(a, first, last);
    // Both saves go to the same path, so nothing that depends on the file name can differ.
    // Comparing the bytes covers everything the project file holds, including the order of its
    // entries.
    const auto saved = [&] {
        EXPECT_TRUE(db->WriteProjectFile(CqdString(folder.File("saved.qdm")))) << db->GetFileError().ToUtf8();
        return ReadBytes(folder.File("saved.qdm"));
    };
    const std::string before = saved();
    db->SetSelection(a);
    kernel.RunCommand(6000058, -1);
    // Without this check a deletion that did nothing would also pass the comparison at the end.
    ASSERT_EQ(db->FindShot(a), nullptr);
    kernel.Undo(1);
    ASSERT_NE(db->FindShot(a), nullptr);
    EXPECT_EQ(saved(), before);
}

TEST_F(ApplicationKernelTest, TheDeviceIdsShowTheFirstShotsDeviceAndKeepTheFilmBackAspect) {
    EXPECT_TRUE(Fill(kernel, 6000005).IsUnserved());
    ASSERT_GT(kernel.AddImageFile(Picture("fb.tif", 300, 200), 0, false), 0);
    EXPECT_EQ(Fill(kernel, 6000005).GetDouble(), 36.0);
    // The picture's width is shown but cannot be edited, since it comes from the file.
    EXPECT_EQ(Fill(kernel, 6000007).GetInt(), 300);
    EXPECT_FALSE(Fill(kernel, 6000007).IsEnabled());
    EXPECT_DOUBLE_EQ(Fill(kernel, 6000009).GetDouble(), 1.5);
    SendDouble(kernel, 6000005, 24);
    // Each side follows the other at the aspect 1.5: a width of 24 gives a height of 24 / 1.5 =
    // 16, and a height of 24 then gives a width of 24 * 1.5 = 36.
    EXPECT_DOUBLE_EQ(Device()->GetFilmBackHeight(), 16);
    SendDouble(kernel, 6000006, 24);
    EXPECT_DOUBLE_EQ(Device()->GetFilmBackWidth(), 36);
    EXPECT_EQ(Device()->GetFilmBackState(), 2);

    KernelNotifierLog log({1000002});
    SendDouble(kernel, 6000005, 0);
    // Infinity is greater than 0 but still refused, under the same message as a value that is too
    // small.
    SendDouble(kernel, 6000006, std::numeric_limits<double>::infinity());
    SendDouble(kernel, 6000011, 180);
    SendDouble(kernel, 6000010, -1);
    EXPECT_EQ(
        log.Texts(1000002),
        (std::vector<std::string>{"Film Back Width must be greater than 0.", "Film Back Height must be greater than 0.",
                                  "Field of View must be between 0 and 180.", "Focal Length must be greater than 0."}));
    EXPECT_DOUBLE_EQ(Device()->GetFilmBackWidth(), 36);
}

TEST_F(ApplicationKernelTest, FocalLengthAndFieldOfViewGoThroughTheMosaicKernelsStitchFocal) {
    const int32_t id = kernel.AddImageFile(Picture("f.tif", 300, 200), 0, false);
    ASSERT_GT(id, 0);
    Stitch()->AddShot(db->FindShot(id));
    // The stitched state is set up by hand: the shot's index and the stitch's index set have to
    // hold the same number.
    db->FindShot(id)->SetStitchIndex(1);
    Stitch()->GetIndexSet().insert(1);
    // The stitch focal of a 40 mm lens on the 36 mm film back, shown in millimetres and degrees.
    EXPECT_NEAR(Fill(kernel, 6000010).GetDouble(), 40, 1e-9);
    // The field of view is taken over the picture's 200-pixel height: with a focal of 333.3 it is
    // 2 * atan(100 / 333.3), about 33.4 degrees.
    EXPECT_NEAR(Fill(kernel, 6000011).GetDouble(), 2 * std::atan(100 / (300 / 36.0 * 40)) * kRadiansToDegrees, 1e-9);
    SendDouble(kernel, 6000010, 20);
    EXPECT_NEAR(Stitch()->GetFocal(), 20 * 300 / 36.0, 1e-9);
    EXPECT_NEAR(Fill(kernel, 6000010).GetDouble(), 20, 1e-9);
    SendDouble(kernel, 6000011, 90);
    // Half the height over the tangent of 45 degrees: 100 / 1 = 100 pixels.
    EXPECT_NEAR(Stitch()->GetFocal(), 100, 1e-9);
    EXPECT_NEAR(Fill(kernel, 6000011).GetDouble(), 90, 1e-9);
    // The states are the mosaic kernel's, in the caller's own control.
    const CqdDataControl states = Fill(kernel, 6000015);
    // Another kernel fills in the states, but the control must come back under the id it was asked
    // for.
    EXPECT_EQ(states.GetDataId(), 6000015);
    ASSERT_EQ(states.GetItemCount(), 2);
    EXPECT_EQ(states.GetItemText(1)->ToUtf8(), "Fixed");
    SendItem(kernel, 6000012, 1);
    EXPECT_EQ(Stitch()->GetFocalState(), 1);
    EXPECT_EQ(Fill(kernel, 6000012).GetSelectedItem(), 1);
    SendDouble(kernel, 6000013, -0.05);
    EXPECT_NEAR(Fill(kernel, 6000013).GetDouble(), -0.05, 1e-12);
}

TEST_F(ApplicationKernelTest, TheCreateTemplateLayoutValidatesAndEnablesItsRows) {
    struct Case {
        const char* name;
        int32_t id;
        double value;
        // The rows run in order on one kernel and build on each other: a refused value must leave
        // the earlier one, which the checks after the loop rely on.
        const char* refusal;  // null: accepted
    } cases[] = {
        {"tilt at the top", 6000040, 90, nullptr},
        {"tilt at the bottom", 6000041, -90, nullptr},
        {"tilt past the top", 6000040, 90.5, "Tilt Angle must be between -90 and 90."},
        {"no focal length", 6000023, 0, "Focal Length must be greater than 0."},
        {"no width", 6000025, 0, "Image Width must be an integer greater or equal to 1."},
        {"no height", 6000026, -3, "Image Height must be an integer greater or equal to 1."},
        {"no images", 6000035, 0, "Number of Images per Rows must be an integer greater or equal to 1."},
        {"eight rows", 6000027, 8, "Number of Rows must be an integer between 1 and 7."},
        {"three rows", 6000027, 3, nullptr},
        {"images of row 2", 6000034, 12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelNotifierLog log({1000002});
        SendDouble(kernel, c.id, c.value);
        if (c.refusal)
            EXPECT_EQ(log.Texts(1000002), std::vector<std::string>{c.refusal});
        else
            EXPECT_EQ(log.Count(1000002), 0);
    }
    EXPECT_EQ(Fill(kernel, 6000040).GetDouble(), 90);
    EXPECT_EQ(Fill(kernel, 6000027).GetSelectedItem(), 3);
    // Row 1 keeps its single image, row 2 was given 12, and row 3 still has 1 because its 0 was
    // refused.
    EXPECT_EQ(Fill(kernel, 6000047).GetInt(), 1 + 12 + 1);
    // With three rows in use, the image count of row 3 can be edited, while the count and the tilt
    // of row 4 cannot.
    EXPECT_TRUE(Fill(kernel, 6000035).IsEnabled());
    EXPECT_FALSE(Fill(kernel, 6000036).IsEnabled());
    EXPECT_FALSE(Fill(kernel, 6000043).IsEnabled());
    EXPECT_EQ(Fill(kernel, 6000025).GetInt(), 640);
    EXPECT_EQ(Fill(kernel, 6000028).GetItemText(7)->ToUtf8(), "7");
    EXPECT_EQ(Fill(kernel, 6000030).GetItemText(1)->ToUtf8(), "Right to Left");
    EXPECT_EQ(Fill(kernel, 6000032).GetItemText(3)->ToUtf8(), "180°");

    // Text numbers are read whole.
    SendString(kernel, 6000025, CqdString("1024"));
    EXPECT_EQ(Fill(kernel, 6000025).GetInt(), 1024);
    KernelNotifierLog log({1000002});
    // This is a valid number, but far too large for an integer, so it gets the same message as a
    // size below 1.
    SendString(kernel, 6000025, CqdString("1e99"));
    SendString(kernel, 6000026, CqdString("480px"));
    // Any number is a distortion; what is refused is said to be no number, not to be out of range.
    SendString(kernel, 6000024, CqdString("small"));
    SendDouble(kernel, 6000029, 2);
    EXPECT_EQ(log.Texts(1000002), (std::vector<std::string>{"Image Width must be an integer greater or equal to 1.",
                                                            "Image Height must be an integer greater or equal to 1.",
                                                            "Distortion must be a number.",
                                                            "Image Order must be an integer between 0 and 1."}));

    // Leaving the dialog with Cancel drops the edits; with OK commits them.
    EXPECT_EQ(kernel.GetTemplateLayout().rowCount, 1);
    kernel.ApplyGroup(6000001);
    EXPECT_EQ(kernel.GetTemplateLayout().rowCount, 3);
    SendItem(kernel, 6000027, 5);
    kernel.ResetGroup(6000001);
    // Reset goes back to the last applied value, 3, and not to the default of one row.
    EXPECT_EQ(Fill(kernel, 6000027).GetSelectedItem(), 3);
}

TEST_F(ApplicationKernelTest, TheTemplateDialogKeepsItsPathsAndOptions) {
    EXPECT_FALSE(kernel.HasTemplateFiles());
    SendString(kernel, 6000050, CqdString("/t/rig.qdt"));
    SendString(kernel, 6000051, CqdString("/t/new.qdm"));
    SendBool(kernel, 6000053, true);
    // Two paths and an option are not enough; the image file, which is set by a call of its own,
    // completes the set.
    EXPECT_FALSE(kernel.HasTemplateFiles());
    kernel.SetImageFile(CqdString("/t/IMG_0001.jpg"));
    EXPECT_TRUE(kernel.HasTemplateFiles());
    EXPECT_EQ(Fill(kernel, 6000050).GetString().ToUtf8(), "/t/rig.qdt");
    EXPECT_TRUE(Fill(kernel, 6000053).GetBool());
    // The image file takes effect at once, but the paths typed in the dialog wait for ApplyGroup,
    // so the template path is still empty here.
    EXPECT_TRUE(kernel.GetTemplateFiles().templateFile.IsEmpty());
    EXPECT_EQ(kernel.GetTemplateFiles().imageFile.ToUtf8(), "/t/IMG_0001.jpg");
    kernel.ApplyGroup(6000002);
    EXPECT_EQ(kernel.GetTemplateFiles().projectFile.ToUtf8(), "/t/new.qdm");
    EXPECT_TRUE(kernel.GetTemplateFiles().equalize);
}

}  // namespace
