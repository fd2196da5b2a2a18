// The mosaic kernel's ids, data and commands as the data server serves them, and the
// output-settings group.
#include <gtest/gtest.h>

#include "core/CqdPreferencesKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"
#include "output/CmosOutputData.h"
#include "output/CqtPrefsKernel.h"
#include "project/CqdMosaic.h"

namespace {

// The block's bounds are left out on both sides: 5000004 and 5000031 are the first and last data
// ids, 5000054 is the last command id, and 5000032, 5000033 and 5000055 get no handler. Groups
// have a lookup of their own, so 5000001 is asked for through GetGroupHandler.
TEST_F(MosaicKernelTest, ServesItsIdBlock) {
    for (int32_t id : {5000004, 5000027, 5000031, 5000035, 5000054}) EXPECT_EQ(server.GetHandler(id), &kernel) << id;
    EXPECT_EQ(server.GetGroupHandler(5000001), &kernel);
    for (int32_t id : {5000032, 5000033, 5000055}) EXPECT_EQ(server.GetHandler(id), nullptr) << id;
}

// Five shots: 1 and 2 stitched members, 3 an unstitched member, 4 outside the stitch, 5 an
// overlay member.
class CommandTest : public MosaicKernelTest {
protected:
    CommandTest() {
        for (int k = 0; k < 5; ++k) shots.push_back(AddShot(MakeCameraRecord(0.5 * k, 0, 800, 640, 480), 640, 480));
        // The two lists run in parallel: shots[0] and shots[1] get stitch index 1, shots[2] and
        // shots[4] get 0, which makes them members that are not yet stitched. shots[3] is left out
        // on purpose, as the stranger. The tests find this stitch selected without selecting it
        // themselves.
        stitch = AddStitch({shots[0], shots[1], shots[2], shots[4]}, {1, 1, 0, 0});
        // With index 0 this shot would look just like shots[2]. The mask mode is what makes the
        // stitch command refuse it in the table of enabling rules.
        Database().FindShot(shots[4])->SetMaskMode(kMaskOverlay1);
    }
    std::vector<int32_t> shots;
    CqdStitch* stitch = nullptr;
};

// Asks whether a command is enabled for a given selection and state, without running it. A row
// gives the command, the selected shots and one variant of the stitch.
TEST_F(CommandTest, EnablingRules) {
    // A variant departs from kPlain in one respect: which of the first two shots are stitched,
    // whether both states are 1, whether close mode is on, or whether a shot has an equalisation
    // table.
    enum Variant { kPlain, kOneStitched, kNoneStitched, kBothFixed, kClosing, kTable };
    const struct {
        const char* label;
        int32_t command;
        std::vector<int> selection;  // indices into shots
        Variant variant;
        bool enabled;
    } cases[] = {
        {"add a shot from outside", 5000035, {3}, kPlain, true},
        {"add a member", 5000035, {2}, kPlain, false},
        {"add two shots", 5000035, {3, 2}, kPlain, false},
        {"add while closing", 5000035, {3}, kClosing, false},
        {"remove a member", 5000036, {2}, kPlain, true},
        {"remove a stranger", 5000036, {3}, kPlain, false},
        {"remove one of two stitched", 5000036, {0}, kPlain, true},
        {"remove the only stitched shot of several", 5000036, {0}, kOneStitched, false},
        {"remove several, one removable", 5000036, {3, 2}, kPlain, true},
        {"stitch an unstitched member", 5000037, {2}, kPlain, true},
        {"stitch a stitched shot", 5000037, {0}, kPlain, false},
        {"stitch a stitched shot while closing", 5000037, {0}, kClosing, true},
        {"stitch an overlay", 5000037, {4}, kPlain, false},
        {"stitch a stranger", 5000037, {3}, kPlain, false},
        {"stitch two shots", 5000037, {2, 3}, kPlain, false},
        {"force stitch follows stitch", 5000038, {2}, kPlain, true},
        {"force stitch a stitched shot", 5000038, {1}, kPlain, false},
        {"unstitch one of two", 5000039, {0}, kPlain, true},
        {"unstitch the last stitched", 5000039, {0}, kOneStitched, false},
        {"unstitch an unstitched member", 5000039, {2}, kPlain, false},
        {"prepare deletion without a selection", 5000040, {}, kPlain, true},
        {"prepare deletion while closing", 5000040, {2}, kClosing, true},
        {"add and stitch into a stitched stitch", 5000041, {3}, kPlain, false},
        {"add and stitch into a new stitch", 5000041, {3}, kNoneStitched, true},
        {"auto-adjust", 5000043, {}, kPlain, true},
        {"auto-adjust with both states fixed", 5000043, {}, kBothFixed, false},
        {"auto-adjust one stitched shot", 5000043, {}, kOneStitched, false},
        {"auto-adjust while closing", 5000043, {}, kClosing, false},
        {"close on a stitched shot", 5000044, {0}, kPlain, true},
        {"close on an unstitched shot", 5000044, {2}, kPlain, false},
        {"close with both states fixed", 5000044, {0}, kBothFixed, false},
        {"leave close mode", 5000044, {0}, kClosing, true},
        {"equalise", 5000045, {}, kPlain, true},
        {"equalise while closing", 5000045, {}, kClosing, false},
        {"reset without tables", 5000046, {}, kPlain, false},
        {"reset with a table", 5000046, {}, kTable, true},
        {"dump matches", 5000047, {0}, kPlain, true},
        {"dump matches without a selection", 5000047, {}, kPlain, false},
        {"dump matches of one stitched shot", 5000047, {0}, kOneStitched, false},
        {"no command 34", 5000034, {0}, kPlain, false},
        {"no command 42", 5000042, {0}, kPlain, false},
        {"no command 48", 5000048, {0}, kPlain, false},
        {"no command 54", 5000054, {0}, kPlain, false},
        {"prepare export", 5000049, {}, kPlain, true},
        {"prepare preview", 5000050, {}, kPlain, true},
        {"render preview", 5000051, {}, kPlain, true},
        {"render and export", 5000052, {}, kClosing, true},
        {"command 53", 5000053, {}, kPlain, true},
    };
    // The rows share one fixture, so the loop sets every varied property again for each row, also
    // back to its plain value. Left out, the states fixed by one row would still disable
    // auto-adjust in the next.
    for (const auto& c : cases) {
        Database().FindShot(shots[0])->SetStitchIndex(c.variant == kNoneStitched ? 0 : 1);
        // The two indices come out as 1 and 1 for kPlain, 1 and 0 for kOneStitched, 0 and 0 for
        // kNoneStitched. The single stitched shot is therefore shots[0], the one the "only
        // stitched shot" rows select.
        Database().FindShot(shots[1])->SetStitchIndex(c.variant == kOneStitched || c.variant == kNoneStitched ? 0 : 1);
        stitch->SetFocalState(c.variant == kBothFixed ? 1 : 0);
        stitch->SetDistortionState(c.variant == kBothFixed ? 1 : 0);
        kernel.SetClosePanoramaMode(c.variant == kClosing);
        // A table on one member is enough to enable the reset. The null pointer takes it away
        // again for the other variants.
        Database().FindShot(shots[2])->SetEqualizationFunction(
            c.variant == kTable ? std::make_unique<CqdEqualizationFunction8bits>(true, 0) : nullptr);
        std::vector<int32_t> selection;
        for (int i : c.selection) selection.push_back(shots[size_t(i)]);
        SelectShots(selection);
        const CqdDataControl control = Serve(c.command);
        // Disabled is not the same as unserved: even ids without a command, such as 5000034 or
        // 5000042, must be answered, with a control that is served but not enabled.
        EXPECT_FALSE(control.IsUnserved()) << c.label;
        EXPECT_EQ(control.IsEnabled(), c.enabled) << c.label;
    }
}

// The control for 5000044 doubles as a check mark. HasBool is tested besides GetBool so that a
// value really has to be carried, and the mode is set directly here, without running the command
// and opening its undo group.
TEST_F(CommandTest, ClosePanoramaCarriesTheModeAsItsCheck) {
    SelectShots({shots[0]});
    EXPECT_FALSE(Serve(5000044).GetBool());
    kernel.SetClosePanoramaMode(true);
    const CqdDataControl control = Serve(5000044);
    EXPECT_TRUE(control.HasBool());
    EXPECT_TRUE(control.GetBool());
}

TEST_F(CommandTest, WithoutASelectedStitchEveryCommandIsDisabledAndDoesNothing) {
    Database().ClearSelection(kStitchElement);
    // With the stitch selected, this shot would enable 5000035, as the first row of the enabling
    // table shows. The missing stitch is thus what disables it here.
    SelectShots({shots[3]});
    for (int32_t command = 5000034; command <= 5000054; ++command) {
        const CqdDataControl control = Serve(command);
        EXPECT_FALSE(control.IsUnserved()) << command;
        EXPECT_FALSE(control.IsEnabled()) << command;
    }
    // Both commands are sent although they were just served as disabled. The stitch must keep its
    // four shots, close mode must stay off, and neither an undo entry nor a notification may
    // appear.
    Run(5000035);
    Run(5000044);
    EXPECT_EQ(stitch->GetShotCount(), 4);
    EXPECT_FALSE(kernel.IsClosePanoramaMode());
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_TRUE(log.events.empty());
}

// Two stitches are selected here and the command still acts, on the first one. Data ids behave
// differently: they are not served while two stitches are selected.
TEST_F(CommandTest, CommandsTakeTheFirstSelectedStitch) {
    auto other = std::make_unique<CqdStitch>();
    const int32_t otherId = Database().AddStitch(other);
    Database().AddToSelection(otherId);  // now first in the selection
    SelectShots({shots[3]});
    Run(5000035);
    // The new stitch started empty, so a count of 1 is the added shot. The stitch of the fixture
    // keeps its 4, which shows that the shot did not go into both.
    EXPECT_EQ(Database().FindStitch(otherId)->GetShotCount(), 1);
    EXPECT_EQ(stitch->GetShotCount(), 4);
}

// The rows build on one another and must stay in this order: the second brings extra and extra2
// into the stitch, and the last takes extra out again.
TEST_F(CommandTest, GroupCommandsNameOneUndoEntryBySelectionSize) {
    const int32_t extra = AddShot(MakeCameraRecord(3.0, 0, 800, 640, 480), 640, 480);
    const int32_t extra2 = AddShot(MakeCameraRecord(3.5, 0, 800, 640, 480), 640, 480);
    const struct {
        const char* label;
        int32_t command;
        std::vector<int32_t> selection;
        const char* name;
        // Number of actions the command adds to the undo history. It can be lower than the
        // selection size that picks the name: adding three shots of which one is a member gives
        // the plural name and 2 actions.
        int actions;
    } cases[] = {
        {"add one", 5000035, {shots[3]}, "Add shot to stitch", 1},
        {"add three, one a member", 5000035, {extra, shots[2], extra2}, "Add shots to stitch", 2},
        {"prepare one", 5000040, {shots[2]}, "Prepare to delete shot", 1},
        {"prepare two", 5000040, {shots[2], shots[4]}, "Prepare to delete shots", 2},
        // Neither shot is stitched, so only the two removals are recorded.
        {"remove two", 5000036, {shots[4], extra}, "Remove shots from stitch", 2},
    };
    for (const auto& c : cases) {
        const int before = main.GetUndoCount();
        SelectShots(c.selection);
        Run(c.command);
        // The undo count is compared as a difference, because the history keeps growing from row
        // to row. It rises by the actions inside the group, not by one for the group.
        EXPECT_EQ(main.GetUndoCount() - before, c.actions) << c.label;
        ASSERT_FALSE(UndoTexts().empty()) << c.label;
        EXPECT_EQ(UndoTexts().back().ToUtf8(), c.name) << c.label;
    }
    // State after the four rows: extra was added and removed again, the original member shots[4]
    // was removed, and extra2 stayed.
    EXPECT_FALSE(stitch->GetMembers().count(extra));
    EXPECT_FALSE(stitch->GetMembers().count(shots[4]));
    EXPECT_TRUE(stitch->GetMembers().count(extra2));
}

// Running the seven shot commands with nothing selected must not even touch the group counter.
// Comparing the group id as well as the undo count is meant to catch a group that was opened and
// closed with no action in it.
TEST_F(CommandTest, AnEmptyShotSelectionOpensNoGroup) {
    SelectShots({});
    const int32_t groupBefore = main.GetActionManager()->GetCurrentGroupId();
    for (int32_t command : {5000035, 5000036, 5000037, 5000038, 5000039, 5000040, 5000041}) Run(command);
    EXPECT_EQ(main.GetActionManager()->GetCurrentGroupId(), groupBefore);
    EXPECT_EQ(main.GetUndoCount(), 0);
}

// This command is enabled for an unstitched member, as the enabling table shows, yet running it
// changes nothing. The whole project is saved before and after for the comparison, and a group
// depth of 0 shows that no undo group was left open.
TEST_F(CommandTest, ForceStitchLeavesEverythingAsItWas) {
    SelectShots({shots[2]});
    const std::string before = Saved();
    Run(5000038);
    EXPECT_TRUE(SameProject(Saved(), before));
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_EQ(main.GetActionManager()->GetGroupDepth(), 0);
}

// The first press leaves its undo group open, so the depth stays at 1 between the two presses. The
// second press cancels that group.
TEST_F(CommandTest, ClosePanoramaPressedTwiceOpensAndCancelsItsGroup) {
    SelectShots({shots[0]});
    Run(5000044);
    EXPECT_TRUE(kernel.IsClosePanoramaMode());
    EXPECT_EQ(main.GetActionManager()->GetGroupDepth(), 1);
    EXPECT_EQ(main.GetUndoCount(), 1);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Close Panorama");
    Run(5000044);
    EXPECT_FALSE(kernel.IsClosePanoramaMode());
    EXPECT_EQ(main.GetActionManager()->GetGroupDepth(), 0);
    EXPECT_EQ(main.GetUndoCount(), 0);
    // An undone action would wait in the redo list. Zero in both lists means that the group was
    // dropped, so the user cannot redo a cancelled close.
    EXPECT_EQ(main.GetRedoCount(), 0);
    EXPECT_EQ(log.Count("close panorama on"), 1);
    EXPECT_EQ(log.Count("close panorama off"), 1);
}

// ---- data ------------------------------------------------------------------------------------

TEST_F(CommandTest, DataIsServedOnlyForExactlyOneSelectedStitch) {
    kernel.GetDialogSettings().outputName = CqdString("room");
    for (int32_t id : {5000028, 5000013}) EXPECT_FALSE(Serve(id).IsUnserved()) << id;

    auto other = std::make_unique<CqdStitch>();
    // Adds a second stitch to the selection, which takes the count from one to two. The ids that
    // were served a moment ago must now come back unserved.
    Database().AddToSelection(Database().AddStitch(other));
    for (int32_t id : {5000028, 5000013, 5000031}) {
        const CqdDataControl control = Serve(id);
        EXPECT_TRUE(control.IsUnserved()) << id;
        // Masks out the bits for the data id and the parameter, which belong to the request. No
        // other bit may be set, so an unserved control carries no half-filled value.
        EXPECT_EQ(control.GetSetMask() & ~uint32_t(kSetDataId | kSetParam), 0u) << id;
    }
    // The rule holds for writing too: item 1 sent to the focal state while two stitches are
    // selected is dropped, and the state stays 0.
    CqdDataControl state;
    state.Prepare(5000028, -1, 0);
    state.SetSelectedItem(1);
    Send(state);
    EXPECT_EQ(stitch->GetFocalState(), 0);

    // The other side of "exactly one": with no stitch selected the id is not served either.
    Database().ClearSelection(kStitchElement);
    EXPECT_TRUE(Serve(5000028).IsUnserved());
}

// The stitch and its shots all start at a focal length of 800, so the control shows 800. One shot
// changed to 801 is enough to take the value away, although the stitch itself still holds 800.
TEST_F(CommandTest, FocalLengthShowsNoValueWhileShotsDisagree) {
    stitch->GetFocal() = 800;
    EXPECT_DOUBLE_EQ(Serve(5000027).GetDouble(), 800);
    // A shot outside the stitch counts as well.
    Database().FindShot(shots[3])->GetCamera().SetFocal(801, -1);
    EXPECT_FALSE(Serve(5000027).HasDouble());
    // The control for 5000029 keeps its value, so the disagreement about focal lengths empties
    // only the field concerned.
    EXPECT_TRUE(Serve(5000029).HasDouble());
}

TEST_F(MosaicKernelTest, ReadBackKeepsTheLinkFlagsEitherSideHoldsAndNoOthers) {
    std::vector<int32_t> shots;
    for (int k = 0; k < 5; ++k) shots.push_back(AddShot(MakeCameraRecord(0.5 * k, 0, 800, 640, 480), 640, 480));
    // Two stitched groups in one stitch: shots[0] and shots[1] have index 1, shots[2] and shots[3]
    // index 2. shots[4] exists in the project but is no member.
    CqdStitch* stitch = AddStitch({shots[0], shots[1], shots[2], shots[3]}, {1, 1, 2, 2});
    // Link flags in the stitch have a direction, so a full link needs a flag from either shot.
    const auto link = [stitch](int32_t a, int32_t b) {
        stitch->SetLink(a, b, true);
        stitch->SetLink(b, a, true);
    };
    link(shots[0], shots[1]);
    link(shots[2], shots[3]);
    stitch->SetLink(shots[4], shots[0], true);  // from a shot outside the stitch: left alone
    CqdMosaic mosaic;
    // Copies the stitch into the model. The link changes that follow are made on the model alone
    // and reach the stitch through ReadBackMosaic.
    kernel.FillMosaic(stitch, mosaic);
    mosaic.UnlinkShots(shots[2], shots[3]);
    mosaic.LinkShots(shots[1], shots[2]);
    mosaic.LinkShots(shots[3], shots[4]);  // to a shot outside the stitch: not taken
    kernel.ReadBackMosaic(stitch, mosaic);
    // The outer key is the shot a flag starts from, the inner key the shot it points to. The pair
    // 2 and 3 was unlinked in the model but had flags in the stitch, so these stay as false. The
    // new link between 1 and 2 adds two true flags. Shots 0 and 2 were linked on neither side and
    // get no entry, and the flag from shots[4] survives untouched.
    const CqdStitch::Links expected = {
        {shots[0], {{shots[1], true}}},
        {shots[1], {{shots[0], true}, {shots[2], true}}},
        {shots[2], {{shots[1], true}, {shots[3], false}}},
        {shots[3], {{shots[2], false}}},
        {shots[4], {{shots[0], true}}},
    };
    // Four members have 4 x 3 = 12 directed pairs, but only 6 flags are expected among them.
    EXPECT_EQ(stitch->GetLinks(), expected) << "a flag for every pair would grow with the square of the members";
}

// A run on the model moves the cameras of a member and of a shot outside the stitch (the model
// works on the shots' own cameras) and places the unstitched member; what stays afterwards
// depends on how the run ends and on what it asked to be put back or read back.
TEST_F(CommandTest, RunOnMosaicReadsBackOrPutsCamerasBack) {
    using Cameras = CmosKernel::MosaicCameras;
    using End = CmosKernel::MosaicRunEnd;
    const struct {
        const char* label;
        CmosKernel::MosaicRun how;
        // Only kAgainFromStart makes RunOnMosaic call the run another time, so the length of this
        // list is also the expected number of calls.
        std::vector<End> ends;  // one per call of the run
        bool result;
        double memberFocal, outsiderFocal;
        // Stitch index of shots[2] after the run. The run sets it to 1 in the model, and the
        // project gets that value only when a successful run is read back.
        int32_t placedIndex;
    } cases[] = {
        {"a look keeps what the run moved and reads nothing back",
         {Cameras::kNone, false},
         {End::kSucceeded},
         true,
         900,
         900,
         0},
        {"a success is read back", {Cameras::kMembers, true}, {End::kSucceeded}, true, 900, 900, 1},
        {"a failure puts the members back", {Cameras::kMembers, true}, {End::kFailed}, false, 800, 900, 0},
        {"a failure puts every shot back", {Cameras::kProject, true}, {End::kFailed}, false, 800, 800, 0},
        {"a failure with no cameras taken keeps them moved",
         {Cameras::kNone, true},
         {End::kFailed},
         false,
         900,
         900,
         0},
        {"another attempt starts from the stitch as it was",
         {Cameras::kMembers, true},
         {End::kAgainFromStart, End::kSucceeded},
         true,
         900,
         1000,
         1},
    };
    CqdCamera& member = Database().FindShot(shots[0])->GetCamera();
    CqdCamera& outsider = Database().FindShot(shots[3])->GetCamera();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cameras and stitch index are put back by hand for each row, since some rows are expected
        // to leave them changed.
        member.SetFocal(800, -1);
        outsider.SetFocal(800, -1);
        Database().FindShot(shots[2])->SetStitchIndex(0);
        size_t calls = 0;
        // The run imitates a computation: it moves two cameras directly in the project and places
        // a shot in the model. It ends the way the row prescribes for this call.
        const bool result = kernel.RunOnMosaic(stitch, c.how, [&](CqdMosaic& mosaic) {
            EXPECT_EQ(mosaic.GetShotStitchIndex(shots[2]), 0) << "every attempt has a model filled anew";
            EXPECT_EQ(member.GetFirstFocal(), 800) << "every attempt starts from the cameras as they were";
            member.SetFocal(900, -1);
            // Adds to the value it finds instead of setting a fixed one, so the focal length
            // counts the attempts. In the row with two attempts only the members are put back
            // between them: the member is 800 again at the second start, while the outsider goes
            // 800, 900, 1000.
            outsider.SetFocal(outsider.GetFirstFocal() + 100, -1);
            mosaic.SetShotStitchIndex(shots[2], 1);
            return c.ends[calls++];
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls, c.ends.size());
        EXPECT_EQ(member.GetFirstFocal(), c.memberFocal);
        EXPECT_EQ(outsider.GetFirstFocal(), c.outsiderFocal);
        EXPECT_EQ(Database().FindShot(shots[2])->GetStitchIndex(), c.placedIndex);
    }
}

TEST_F(CommandTest, StatesAndTheirList) {
    const CqdDataControl list = Serve(5000031);
    // Stops the test if the count is wrong, because the item texts are dereferenced next. The
    // position in this list is the number stored as the state, so item 1, "Fixed", is state 1.
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0)->ToUtf8(), "Initialized");
    EXPECT_EQ(list.GetItemText(1)->ToUtf8(), "Fixed");

    // Clears the flag so that the modified project found at the end can only come from the two
    // controls sent here.
    Database().SetModified(false);
    for (int32_t id : {5000028, 5000030}) {
        CqdDataControl control;
        control.Prepare(id, -1, 0);
        control.SetSelectedItem(1);
        Send(control);
        EXPECT_EQ(Serve(id).GetSelectedItem(), 1);
    }
    EXPECT_EQ(stitch->GetFocalState(), 1);
    EXPECT_EQ(stitch->GetDistortionState(), 1);
    EXPECT_TRUE(Database().IsModified());
}

// ---- the output-settings group ---------------------------------------------------------------

class RenderSettingsTest : public MosaicKernelTest {
protected:
    RenderSettingsTest() {
        // Attaches the kernel with a preferences kernel, which the tests of this group use when
        // they reset and apply the settings.
        kernel.Attach(&main, &server, &preferences);
        first = AddShot(MakeCameraRecord(0, 0, 300, 320, 240), 320, 240, "first.tif");
        AddStitch({first}, {1});
        // The project's name is its full path. The expected defaults are taken from it: the folder
        // "tour/" as output directory and "hall", without the extension, as output name.
        Database().SetName(CqdString(Path("tour/hall.qdm").c_str()));
        Database().GetRenderParams().referenceWidth = 640;
        Database().GetRenderParams().referenceHeight = 480;
        Database().GetRenderParams().referenceFocal = 600;
    }
    CqdPreferencesKernel preferences;
    int32_t first = 0;
};

// Resetting the group fills the dialog settings from the project. The type chosen depends on
// QuickTime: 2 when it is there, 4 when it is not. The other defaults are the same in both rows,
// among them equal width and height for the cube.
TEST_F(RenderSettingsTest, ANewProjectOpensWithDefaultsFromItsFirstShot) {
    const struct {
        bool quickTime;
        int32_t type;
    } cases[] = {{false, 4}, {true, 2}};
    for (const auto& c : cases) {
        CqtPrefsKernel quickTime(c.quickTime);
        kernel.SetQtPrefsKernel(&quickTime);
        server.ResetGroup(5000001);
        const CqdMerivaneRenderParams& dialog = kernel.GetDialogSettings();
        EXPECT_EQ(dialog.exportType, c.type);
        EXPECT_EQ(dialog.imageFormat, 2);
        EXPECT_EQ(dialog.outputDirectory.ToUtf8(), Path("tour/"));
        EXPECT_EQ(dialog.outputName.ToUtf8(), "hall");
        EXPECT_EQ(dialog.channelCount, 3);
        EXPECT_EQ(dialog.bitsPerChannel, 8);
        EXPECT_EQ(dialog.outputWidth, 640);
        EXPECT_EQ(dialog.outputHeight, 640);
        EXPECT_EQ(dialog.projection, kProjectionCube);
        // The kernel keeps a plain pointer to the local object, so it is cleared before that
        // object goes out of scope at the end of the round.
        kernel.SetQtPrefsKernel(nullptr);
    }
}

// The project asks for type 1, which cannot be kept without QuickTime and opens as 4. Just the
// type is replaced: the name and the directory the project already has must come through
// unchanged, even though the directory is not the project's folder.
TEST_F(RenderSettingsTest, AMovieTypeBecomesVrmlWithoutQuickTime) {
    CqdMerivaneRenderParams& project = Database().GetRenderParams();
    project.exportType = 1;
    project.outputName = CqdString("pano");
    project.outputDirectory = CqdString("/elsewhere/");
    CqtPrefsKernel quickTime(false);
    kernel.SetQtPrefsKernel(&quickTime);
    server.ResetGroup(5000001);
    EXPECT_EQ(kernel.GetDialogSettings().exportType, 4);
    EXPECT_EQ(kernel.GetDialogSettings().outputName.ToUtf8(), "pano");
    EXPECT_EQ(kernel.GetDialogSettings().outputDirectory.ToUtf8(), "/elsewhere/");
    kernel.SetQtPrefsKernel(nullptr);
}

// The directory is left unset while type and name are given, so the project's folder is filled in
// for the missing value alone.
TEST_F(RenderSettingsTest, AnEmptyDirectoryOpensAsTheProjectsFolder) {
    CqdMerivaneRenderParams& project = Database().GetRenderParams();
    project.exportType = 5;
    project.outputName = CqdString("pano");
    server.ResetGroup(5000001);
    EXPECT_EQ(kernel.GetDialogSettings().outputDirectory.ToUtf8(), Path("tour/"));
}

// A missing separator is added and an existing one is not doubled. A backslash at the end counts
// as a separator too, so the Windows path stays as given. An empty directory becomes the project's
// folder.
TEST_F(RenderSettingsTest, ApplyingStoresTheDirectoryWithItsSeparator) {
    const struct {
        const char* given;
        std::string stored;
    } cases[] = {
        {"/out", "/out/"},
        {"/out/", "/out/"},
        {"C:\\out\\", "C:\\out\\"},
        {"", Path("tour/")},
    };
    for (const auto& c : cases) {
        kernel.GetDialogSettings().outputDirectory = CqdString(c.given);
        kernel.GetDialogSettings().outputName = CqdString("pano");
        // Cleared in each round because applying must mark the project as modified every time. The
        // second row stores the same "/out/" that the first one left behind and still has to set
        // the flag.
        Database().SetModified(false);
        ASSERT_TRUE(server.CanApplyGroup(5000001));
        server.ApplyGroup(5000001);
        EXPECT_EQ(Database().GetRenderParams().outputDirectory.ToUtf8(), c.stored) << c.given;
        EXPECT_EQ(Database().GetRenderParams().outputName.ToUtf8(), "pano");
        EXPECT_TRUE(Database().IsModified());
    }
}

TEST_F(RenderSettingsTest, OutputIdsAreServedFromTheDialogSettings) {
    // Starts from type 5 and image format 3, so that both values have to change when the type is
    // sent.
    kernel.GetDialogSettings().exportType = 5;
    kernel.GetDialogSettings().imageFormat = 3;
    CqdDataControl type;
    type.Prepare(5000009, -1, 0);
    // The item number is the export type itself. Choosing 4 also moves the image format from 3 to
    // 2, and the control for 5000011 must then show the new format.
    type.SetSelectedItem(4);
    Send(type);
    EXPECT_EQ(kernel.GetDialogSettings().exportType, 4);
    EXPECT_EQ(kernel.GetDialogSettings().imageFormat, 2);  // a VRML background names JPEG faces
    EXPECT_EQ(Serve(5000011).GetSelectedItem(), 2);
    // The project keeps its own settings until the dialog is applied.
    EXPECT_EQ(Database().GetRenderParams().exportType, 0);
}

}  // namespace
