/*
 * Drives the shot kernel through a data server, the way a user interface would: values are read
 * with Fill, sent with SendItem, SendDouble and the like, loaded and committed per group with
 * ResetGroup and ApplyGroup, and commands run by id. The main kernel, the shot kernel and the
 * server share one database and one undo history, so a test can send a change and then check the
 * shot, the undo texts and the notifiers. A typical test adds shots straight to the database,
 * which leaves no undo entry, and then selects them, because the selection decides what is served.
 * Direct calls cover adding, deleting, dragging and reopening shots, including who owns a shot
 * after undo, redo and clearing.
 */
#include "kernels/CshotKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataServer.h"
#include "kernels/CqdShotNotifier.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/CqdKernel.h"
#include "project/CqdProjectFile.h"
#include "project/CqdStitch.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

// 3000 / 36 gives 83.33 pixels per mm, and 40 mm of that is a focal length of 3333.33 pixels. The
// fill tests convert it back and expect 40.
constexpr double kFocal3000 = 3000.0 / 36.0 * 40.0;  // a 40 mm lens on a 36 mm film back, 3000 pixels wide

class ShotKernelTest : public ::testing::Test {
protected:
    ShotKernelTest() {
        CmvRegisterDefaultMessages();
        main.Attach(&main, &server, nullptr);
        shots.Attach(&main, &server, nullptr);
        db = main.GetDatabase();
        auto device = std::make_unique<CqdCameraDevice>();
        device->SetName(CqdString("Camera"));
        // The three states differ (2, 1 and 0), so a mix-up between film back, field of view and
        // distortion shows in the fill table.
        device->SetFilmBack(2, 36, 24);
        device->SetFieldOfView(1, 54.43);
        device->SetDistortion(0, 0);
        deviceId = db->AddCameraDevice(device);
    }

    // A registered shot of the given size with one camera frame (the current frame, 0).
    int32_t NewShot(int width = 3000, int height = 2000, std::unique_ptr<CqdShot> shot = nullptr) {
        // A caller can pass its own shot, such as a CountedShot that counts its destruction. The
        // size and the camera of frame 0 are then written over what it held.
        if (!shot) shot = std::make_unique<CqdShot>();
        shot->SetImageSize(width, height);
        CqdCameraParameters frame;
        // The focal length does not scale with the width argument. At 1500 pixels the same value
        // would stand for 80 mm on the 36 mm film back, not 40.
        frame.focal = kFocal3000;
        frame.aspect = 1.0;
        frame.distortion = 0.01;
        frame.centre = {1, 2, 3};
        // The principal point is stored in pixels, here 1500 and 1000 for the default size, and is
        // served both like that and as a ratio of 0.5.
        frame.principalPointX = width / 2.0;
        frame.principalPointY = height / 2.0;
        frame.rotation = RotationFromProjectAngles(10, 20, 30);
        shot->GetCamera().Set(0, frame);
        shot->GetCamera().SetDeviceId(deviceId);
        // Goes to the database directly and not through CshotKernel::AddShot, so the undo count
        // stays at 0 and tests can count their own entries from there.
        return db->AddShot(shot);
    }
    // Replaces the shot selection and leaves a selected camera device to the caller. The order of
    // the ids matters to a group apply, which starts with the one added last.
    void Select(std::initializer_list<int32_t> ids) {
        db->ClearSelection(kShotElement);
        for (int32_t id : ids) db->AddToSelection(id);
    }
    // Returns a copy of the camera at frame 0, so a test can alter it and hand it back. The id
    // must name a shot that is in the database, since the pointer found is dereferenced at once.
    CqdCameraParameters Camera(int32_t id) {
        CqdCameraParameters frame;
        db->FindShot(id)->GetCamera().GetParameters(frame, 0);
        return frame;
    }
    // The texts come oldest first: callers take back() as the latest entry, and the device test
    // lists its three changes in the order it made them.
    std::vector<CqdString> UndoTexts() {
        std::vector<CqdString> texts;
        main.GetActionManager()->GetUndoDescriptions(texts, -1);
        return texts;
    }

    // Members are destroyed in reverse order, so the server declared first outlives both kernels
    // attached to it. Keep it above them.
    CqdDataServer server;
    CqdKernel main;
    CshotKernel shots;
    // Fetched once in the constructor and still used after NewProject, so these tests rely on the
    // main kernel keeping the same database object for a new project.
    CqdDatabase* db = nullptr;
    int32_t deviceId = 0;
};

// ---- data ids ----

enum class Kind { kInt, kDouble, kItem, kString, kBool, kUnserved };
// One expected answer of the server. The number field serves integers, items, booleans and doubles
// alike; a 32-bit id goes through a double and back without loss. The text counts for kString
// rows, and a param of -1 goes with ids that are asked for as a whole.
struct FillCase {
    const char* name;
    int32_t id;
    int32_t param;
    Kind kind;
    double number;
    const char* text;
    int enabled;  // -1 not set, 0 disabled, 1 enabled
};

// A failed ASSERT returns from this helper and not from the test that called it, so the remaining
// rows are still checked. The trace adds the row name to the failure.
void ExpectFill(const CqdDataControl& c, const FillCase& row) {
    SCOPED_TRACE(row.name);
    switch (row.kind) {
        case Kind::kInt:
            ASSERT_TRUE(c.HasInt());
            EXPECT_EQ(c.GetInt(), int32_t(row.number));
            break;
        case Kind::kDouble:
            ASSERT_TRUE(c.HasDouble());
            EXPECT_NEAR(c.GetDouble(), row.number, 1e-4);
            break;
        case Kind::kItem:
            ASSERT_TRUE(c.HasSelectedItem());
            EXPECT_EQ(c.GetSelectedItem(), int32_t(row.number));
            break;
        case Kind::kString:
            ASSERT_TRUE(c.HasString());
            EXPECT_EQ(c.GetString().ToUtf8(), row.text);
            break;
        case Kind::kBool:
            ASSERT_TRUE(c.HasBool());
            EXPECT_EQ(c.GetBool(), row.number != 0);
            break;
        case Kind::kUnserved:
            EXPECT_TRUE(c.IsUnserved());
            break;
    }
    // With 0 or 1 the kernel must have set a state explicitly; an enabled flag left at its default
    // does not pass.
    if (row.enabled != -1) {
        EXPECT_TRUE(c.HasState());
        EXPECT_EQ(c.IsEnabled(), row.enabled == 1);
    }
}

TEST_F(ShotKernelTest, FillsEveryIdOfOneSelectedShotAndDevice) {
    const int32_t id = NewShot();
    Select({id});
    db->AddToSelection(deviceId);
    // Loads the kernel's edit buffers from the selected shot and device. The centre, rotation and
    // mask rows below read such buffers, so the reset has to come after the selection.
    for (int32_t group : {4000002, 4000003, 4000004, 4000006}) server.ResetGroup(group);

    // Derived values: the image aspect is 3000 / 2000 = 1.5 and the film back aspect 36 / 24 =
    // 1.5. For array ids the param is the element: 1 is the y of the centre, 3 lies past its three
    // values and is not served. Rotation elements run row by row, so 3 is row 1, column 0.
    const FillCase rows[] = {
        {"image width", 4000009, -1, Kind::kInt, 3000, "", -1},
        {"image height", 4000010, -1, Kind::kInt, 2000, "", -1},
        {"image aspect", 4000011, -1, Kind::kDouble, 1.5, "", -1},
        {"transformation", 4000012, -1, Kind::kItem, 0, "", -1},
        {"film back state", 4000015, -1, Kind::kItem, 2, "", -1},
        {"film back width", 4000017, -1, Kind::kDouble, 36, "", -1},
        {"film back height", 4000018, -1, Kind::kDouble, 24, "", -1},
        {"film back aspect", 4000019, -1, Kind::kDouble, 1.5, "", -1},
        {"field of view state", 4000021, -1, Kind::kItem, 1, "", -1},
        {"field of view is not filled", 4000022, -1, Kind::kUnserved, 0, "", -1},
        {"distortion state", 4000024, -1, Kind::kItem, 0, "", -1},
        {"distortion is not filled", 4000025, -1, Kind::kUnserved, 0, "", -1},
        {"centre y", 4000028, 1, Kind::kDouble, 2, "", 0},
        {"centre past the buffer", 4000028, 3, Kind::kUnserved, 0, "", -1},
        {"principal point x", 4000029, 0, Kind::kDouble, 1500, "", 0},
        {"rotation element", 4000030, 3, Kind::kDouble, RotationFromProjectAngles(10, 20, 30)(1, 0), "", 1},
        {"frame focal", 4000031, -1, Kind::kDouble, kFocal3000, "", 1},
        {"frame aspect", 4000032, -1, Kind::kDouble, 1, "", 1},
        {"frame distortion", 4000033, -1, Kind::kDouble, 0.01, "", 1},
        {"mask mode", 4000036, 0, Kind::kItem, 0, "", 1},
        {"undefined mask path", 4000037, -1, Kind::kString, 0, "[UNDEFINED]", 0},
        {"tf flag", 4000041, -1, Kind::kBool, 1, "", -1},
        {"device of the shot", 4000042, -1, Kind::kItem, double(deviceId), "", -1},
        {"z", 4000044, -1, Kind::kDouble, 0, "", -1},
        {"first centre x", 4000045, -1, Kind::kDouble, 1, "", -1},
        {"first centre z", 4000047, -1, Kind::kDouble, 3, "", -1},
        {"first distortion", 4000048, -1, Kind::kDouble, 0.01, "", -1},
        {"focal length in mm", 4000049, -1, Kind::kDouble, 40, "", -1},
        {"units", 4000050, -1, Kind::kItem, 0, "", -1},
        {"first aspect", 4000052, -1, Kind::kDouble, 1, "", -1},
        {"principal point x ratio", 4000053, -1, Kind::kDouble, 0.5, "", -1},
        {"principal point y ratio", 4000054, -1, Kind::kDouble, 0.5, "", -1},
        {"angle x", 4000055, -1, Kind::kDouble, 10, "", -1},
        {"angle y", 4000056, -1, Kind::kDouble, 20, "", -1},
        {"angle z", 4000057, -1, Kind::kDouble, 30, "", -1},
        {"no marker without a locator", 4000058, 0, Kind::kUnserved, 0, "", -1},
        {"marker is not filled", 4000059, -1, Kind::kUnserved, 0, "", -1},
        {"selected locator", 4000061, -1, Kind::kItem, -1, "", -1},
        {"shot id", 4000062, -1, Kind::kInt, double(id), "", -1},
        {"unlisted id of the range", 4000026, -1, Kind::kUnserved, 0, "", -1},
    };
    for (const FillCase& row : rows) ExpectFill(Fill(server, row.id, row.param), row);

    EXPECT_TRUE(Fill(server, 4000009).IsVisible());
    const CqdDataControl list = Fill(server, 4000016);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0)->ToUtf8(), "Known");
    EXPECT_EQ(list.GetItemText(1)->ToUtf8(), "Initialized");
    EXPECT_EQ(list.GetItemText(2)->ToUtf8(), "Fixed");
    const CqdDataControl codes = Fill(server, 4000013);
    ASSERT_EQ(codes.GetItemCount(), 6);
    EXPECT_EQ(codes.GetItemText(1)->ToUtf8(), "90° CW");
    EXPECT_EQ(codes.GetItemText(5)->ToUtf8(), "Flip vertically");
    // The device list is keyed by element id, so the text is looked up under deviceId and not by
    // position. The fixed lists, such as the units, use 0, 1, 2 and so on.
    EXPECT_EQ(Fill(server, 4000043).GetItemText(deviceId)->ToUtf8(), "Camera");
    EXPECT_EQ(Fill(server, 4000051).GetItemText(1)->ToUtf8(), "inch");
}

TEST_F(ShotKernelTest, FocalLengthInUnitsFollowsTheUnitsChoice) {
    Select({NewShot()});
    EXPECT_NEAR(Fill(server, 4000049).GetDouble(), 40.0, 1e-9);
    SendItem(server, 4000050, 1);
    EXPECT_FALSE(shots.IsMillimetres());
    // 40 mm / 25.4 = 1.574803 inches, which lies within the tolerance of the rounded 1.5748.
    EXPECT_NEAR(Fill(server, 4000049).GetDouble(), 1.5748, 5e-5);
    EXPECT_EQ(Fill(server, 4000050).GetSelectedItem(), 1);
    // The choice is the kernel's, not the project's: a new project keeps it.
    main.NewProject();
    EXPECT_FALSE(shots.IsMillimetres());
}

TEST_F(ShotKernelTest, StitchedShotsLockTheirRotationAndOverlayModes) {
    const int32_t id = NewShot();
    Select({id});
    // A stitch index other than 0 marks the shot as part of a stitch. Its rotation and focal
    // length can then still be read but are disabled, and of the overlay modes checked here 1
    // stays available while 2 and 3 do not.
    db->FindShot(id)->SetStitchIndex(1);
    EXPECT_FALSE(Fill(server, 4000030, 0).IsEnabled());
    EXPECT_FALSE(Fill(server, 4000031).IsEnabled());
    EXPECT_TRUE(Fill(server, 4000036, 1).IsEnabled());
    EXPECT_FALSE(Fill(server, 4000036, 2).IsEnabled());
    EXPECT_FALSE(Fill(server, 4000036, 3).IsEnabled());

    // Mode 1 enables the path, which shows what was typed.
    SendItem(server, 4000036, 1, /*param*/ 1);
    // The path goes into the mask group's buffer and is read back from there; no ApplyGroup is
    // needed for it to show.
    SendString(server, 4000037, CqdString("mask.tif"));
    const CqdDataControl path = Fill(server, 4000037);
    EXPECT_TRUE(path.IsEnabled());
    EXPECT_EQ(path.GetString().ToUtf8(), "mask.tif");
}

TEST_F(ShotKernelTest, ShotIdAndSingleShotIdsNeedExactlyOneShot) {
    const int32_t a = NewShot(), b = NewShot();
    // Nothing selected at all: the kernel serves nothing.
    EXPECT_TRUE(Fill(server, 4000062).IsUnserved());
    // A selected device is enough for the kernel to answer. The shot id then changes from unserved
    // to -1, which stands for "not exactly one shot".
    db->AddToSelection(deviceId);
    EXPECT_EQ(Fill(server, 4000062).GetInt(), -1);
    Select({a, b});
    EXPECT_EQ(Fill(server, 4000062).GetInt(), -1);
    // The two kinds of id differ for several shots: the shot id answers -1, while the image width
    // is not served at all.
    EXPECT_TRUE(Fill(server, 4000009).IsUnserved());
    Select({b});
    EXPECT_EQ(Fill(server, 4000062).GetInt(), b);
    // Without a frame at the current frame the frame ids are not served.
    db->SetCurrentFrame(7);
    EXPECT_TRUE(Fill(server, 4000031).IsUnserved());
    // The image width belongs to the shot and not to a frame, so it is still served at frame 7,
    // where the shot has no camera.
    EXPECT_FALSE(Fill(server, 4000009).IsUnserved());
}

TEST_F(ShotKernelTest, LocatorMarkersAreListedAndShown) {
    const int32_t id = NewShot();
    Select({id});
    auto locator = std::make_unique<CqdLocator>();
    locator->SetName(CqdString("Tower"));
    const int32_t locatorId = db->AddLocator(locator);
    CqdMarker marker;
    marker.x = 12.5;
    marker.y = 40.25;
    // The keys are the set, a 0, the shot id and the id of the point. The last one equals a
    // locator's id here, which is how the marker gets the name Tower in the list.
    const int32_t keys[4] = {4, 0, id, locatorId};
    db->GetMarkerDatabase().Set(marker, keys);
    // A feature point of the same set names no locator and is not listed.
    const int32_t feature[4] = {4, 0, id, locatorId + 1000};
    db->GetMarkerDatabase().Set(marker, feature);

    const CqdDataControl list = Fill(server, 4000060);
    // Two markers are stored for the shot but one is listed, because locatorId + 1000 matches no
    // locator. The list is keyed by the locator's id.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(locatorId)->ToUtf8(), "Tower");
    // The marker position is served once a locator is chosen; param 0 gives x and 1 gives y.
    // Without a choice the selected item is -1 and the position is not served, as the fill table
    // checks.
    SendItem(server, 4000061, locatorId);
    EXPECT_EQ(shots.GetSelectedLocator(), locatorId);
    EXPECT_DOUBLE_EQ(Fill(server, 4000058, 0).GetDouble(), 12.5);
    EXPECT_DOUBLE_EQ(Fill(server, 4000058, 1).GetDouble(), 40.25);
}

TEST_F(ShotKernelTest, FrameValuesGoThroughOneRecordedActionEach) {
    const int32_t id = NewShot();
    Select({id});
    // These three ids change the shot as soon as the value arrives, without a group apply. The
    // centre and rotation ids go to a buffer first.
    SendDouble(server, 4000031, 1234.5);
    SendDouble(server, 4000032, 1.25);
    SendDouble(server, 4000033, -0.1);
    EXPECT_DOUBLE_EQ(Camera(id).focal, 1234.5);
    EXPECT_DOUBLE_EQ(Camera(id).aspect, 1.25);
    EXPECT_DOUBLE_EQ(Camera(id).distortion, -0.1);
    EXPECT_EQ(main.GetUndoCount(), 3);
    main.Undo(3);
    EXPECT_DOUBLE_EQ(Camera(id).focal, kFocal3000);
    EXPECT_DOUBLE_EQ(Camera(id).distortion, 0.01);

    // The tf flag is set directly, without history.
    db->SetModified(false);
    SendBool(server, 4000041, false);
    EXPECT_FALSE(db->FindShot(id)->GetTfFlag());
    EXPECT_TRUE(db->IsModified());
    // The three frame changes were undone above, so the count was already 0 here; a recorded flag
    // change would have raised it to 1.
    EXPECT_EQ(main.GetUndoCount(), 0);
}

TEST_F(ShotKernelTest, ValuesThatAreNotNumbersOrNotPositiveAreRefused) {
    const int32_t id = NewShot();
    Select({id});
    // Fills the rotation and position buffers from the shot, so the checks at the end can tell
    // that the refused values left them as loaded.
    server.ResetGroup(4000002);
    server.ResetGroup(4000003);
    KernelNotifierLog log({1000002});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is refused as not a number, since a mere test for greater than 0 would let it pass.
    // Distortion has no such lower limit: -0.1 is accepted in the test above.
    struct Case {
        int32_t dataId;
        int32_t param;
        double value;
        const char* message;
    } cases[] = {
        {4000031, -1, 0.0, "Focal Length must be greater than 0."},
        {4000031, -1, inf, "Focal Length must be a number."},
        {4000032, -1, -1.0, "Pixel Aspect must be greater than 0."},
        {4000032, -1, nan, "Pixel Aspect must be a number."},
        {4000033, -1, nan, "Distortion must be a number."},
        {4000028, 0, inf, "Camera Center must be a number."},
        {4000029, 1, -inf, "Principal Point must be a number."},
        {4000030, 0, nan, "Rotation must be a number."},
    };
    for (const Case& c : cases) SendDouble(server, c.dataId, c.value, c.param);
    // The log listens to this one notifier type, so its entries line up with the cases by index:
    // one message per refused value, in the order sent.
    ASSERT_EQ(log.Count(1000002), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(log.entries[i].text, cases[i].message);
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_DOUBLE_EQ(Camera(id).focal, kFocal3000);
    EXPECT_DOUBLE_EQ(shots.GetPositionBuffer().x, 1);
    EXPECT_DOUBLE_EQ(shots.GetRotationBuffer()(0, 0), RotationFromProjectAngles(10, 20, 30)(0, 0));
}

// ---- groups ----

TEST_F(ShotKernelTest, GroupApplyWalksTheSelectionAndStopsAtTheFirstShotAlreadyEqual) {
    // The shots start with identical cameras, so whether a shot differs from the buffer depends on
    // what the test changes below.
    const int32_t a = NewShot(), b = NewShot(), c = NewShot();
    Select({a});
    server.ResetGroup(4000002);
    SendDouble(server, 4000030, 0.5, 0);
    // Selection order is newest first: c, b, a. b already has the new rotation, so only c changes.
    CqdCameraParameters frame = Camera(b);
    // Copies the buffer, which holds a's rotation with element 0 set to 0.5, so b compares equal
    // to it. The write goes straight to the camera and adds no undo entry.
    frame.rotation = shots.GetRotationBuffer();
    db->FindShot(b)->GetCamera().SetParameters(frame, 0);
    Select({a, b, c});
    server.ApplyGroup(4000002);
    EXPECT_DOUBLE_EQ(Camera(c).rotation(0, 0), 0.5);
    // Shot a still differs from the buffer but is not reached, because the walk ended at b.
    EXPECT_NE(Camera(a).rotation(0, 0), 0.5);
    EXPECT_EQ(main.GetUndoCount(), 1);

    // Two shots that both differ: both change, one action each.
    Select({a, c});
    server.ResetGroup(4000003);  // several shots selected: the buffer stays
    SendDouble(server, 4000028, 9, 2);
    // The buffer is loaded while one shot is selected, so a is selected alone to fill it with {1,
    // 2, 3}. Setting element 2 makes that {1, 2, 9}, which is then applied to both shots.
    Select({a});
    server.ResetGroup(4000003);
    SendDouble(server, 4000028, 9, 2);
    Select({a, c});
    server.ApplyGroup(4000003);
    EXPECT_DOUBLE_EQ(Camera(a).centre.z, 9);
    EXPECT_DOUBLE_EQ(Camera(c).centre.z, 9);
    // One entry from the rotation apply plus one for each of the two shots whose centre changed.
    EXPECT_EQ(main.GetUndoCount(), 3);
}

TEST_F(ShotKernelTest, MaskGroupRefusesModeOneWithoutAPath) {
    const int32_t id = NewShot();
    Select({id});
    server.ResetGroup(4000006);
    KernelNotifierLog log({1000003});
    // The refusal comes on apply and not here: choosing mode 1 changes the buffer, and the missing
    // path is noticed when the group is committed.
    SendItem(server, 4000036, 1, 1);
    server.ApplyGroup(4000006);
    ASSERT_EQ(log.Texts(1000003), std::vector<std::string>{"Inconsistent Data"});
    EXPECT_EQ(db->FindShot(id)->GetMaskMode(), 0);
    EXPECT_EQ(main.GetUndoCount(), 0);

    // Mode 2 needs no path, so the same group now goes through and reaches the shot.
    SendItem(server, 4000036, 2, 2);
    server.ApplyGroup(4000006);
    EXPECT_EQ(db->FindShot(id)->GetMaskMode(), 2);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Overlay Settings Change");
}

// ---- commands ----

TEST_F(ShotKernelTest, DeleteIsDisabledWhenEverySelectedShotIsStitched) {
    const int32_t a = NewShot(), b = NewShot();
    // With nothing selected there is nothing to delete, so the command starts out disabled.
    EXPECT_FALSE(server.IsCommandEnabled(4000066, -1));
    Select({a, b});
    EXPECT_TRUE(server.IsCommandEnabled(4000066, -1));
    db->FindShot(a)->SetStitchIndex(1);
    // One shot outside a stitch is enough to enable the command, although a is stitched by now.
    EXPECT_TRUE(server.IsCommandEnabled(4000066, -1));
    db->FindShot(b)->SetStitchIndex(2);
    EXPECT_FALSE(server.IsCommandEnabled(4000066, -1));
    EXPECT_TRUE(server.IsCommandEnabled(4000067, -1));

    // Takes b out of its stitch so that the command can run. It then deletes both selected shots,
    // a included, although a keeps stitch index 1.
    db->FindShot(b)->SetStitchIndex(0);
    server.RunCommand(4000066, -1);
    EXPECT_EQ(db->FindShot(a), nullptr);
    EXPECT_EQ(db->FindShot(b), nullptr);
    // The command packs both deletions into one entry, so a single undo brings both shots back.
    // DeleteShot, called directly, records "Delete image" instead.
    EXPECT_EQ(UndoTexts(), std::vector<CqdString>{CqdString("Delete shot")});
    main.Undo(1);
    EXPECT_NE(db->FindShot(a), nullptr);
    EXPECT_NE(db->FindShot(b), nullptr);
}

TEST_F(ShotKernelTest, TransformationCommandsAreCheckedOnlyWhenEverySelectedShotSharesTheCode) {
    const int32_t a = NewShot(), b = NewShot(), c = NewShot();
    // Returns whether the command is enabled and whether it is checked. HasBool is asked first, so
    // a control without a value counts as unchecked.
    auto state = [&](int code) {
        CqdDataControl control = Fill(server, 4000069 + code);
        return std::make_pair(control.IsEnabled(), control.HasBool() && control.GetBool());
    };
    EXPECT_EQ(state(0), std::make_pair(false, false));
    Select({a, b, c});
    EXPECT_EQ(state(0), std::make_pair(true, true));
    EXPECT_EQ(state(1), std::make_pair(true, false));
    db->FindShot(b)->SetViewUp(3);
    EXPECT_EQ(state(0), std::make_pair(true, false));
    // Code 3 belongs to b alone, so neither 0 nor 3 is shared by the whole selection and both
    // commands are unchecked.
    EXPECT_EQ(state(3), std::make_pair(true, false));

    KernelNotifierLog log({4000000});
    db->SetModified(false);
    server.RunCommand(4000069 + 3, -1);
    EXPECT_TRUE(db->IsModified());
    EXPECT_EQ(state(3), std::make_pair(true, true));
    // One group, one notifier per shot with the code it had before.
    EXPECT_EQ(UndoTexts(), std::vector<CqdString>{CqdString("Image Transformation Change")});
    ASSERT_EQ(log.Count(4000000, 6), 3);
    std::map<int32_t, int32_t> previous;
    // Merges the previous codes of the notifiers into one map. Shot b is in it with 3 although the
    // command did not change its code: it is announced like the others.
    for (const auto& e : log.entries) previous.insert(e.previous.begin(), e.previous.end());
    EXPECT_EQ(previous, (std::map<int32_t, int32_t>{{a, 0}, {b, 3}, {c, 0}}));
    // One undo restores the mixed codes, 0 for a and 3 for b, because each shot's own earlier code
    // was kept.
    main.Undo(1);
    EXPECT_EQ(db->FindShot(a)->GetViewUp(), 0);
    EXPECT_EQ(db->FindShot(b)->GetViewUp(), 3);
    // The image transformation id applies to every selected shot too.
    Select({a});
    SendItem(server, 4000012, 5);
    EXPECT_EQ(db->FindShot(a)->GetViewUp(), 5);
}

// ---- actions ----

TEST_F(ShotKernelTest, AddUndoRedoKeepsTheIdAndOwnsTheShotExactlyOnce) {
    int deletions = 0;
    KernelNotifierLog log({4000000});
    NewShot();
    auto shot = std::make_unique<CountedShot>(deletions);
    // Kept to compare identity: redo must put back the same object and not a copy. The pointer
    // stays valid while the database or the history owns the shot.
    CqdShot* raw = shot.get();
    const int32_t id = shots.AddShot(std::move(shot));
    ASSERT_NE(id, -1);
    EXPECT_EQ(db->FindShot(id), raw);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Add image");
    main.Undo(1);
    EXPECT_EQ(db->FindShot(id), nullptr);
    main.Redo(1);
    EXPECT_EQ(db->FindShot(id), raw);
    main.Undo(1);
    EXPECT_EQ(deletions, 0);
    // The four entries are add, undo, redo and undo, with sub 0 for a shot that appears and 1 for
    // one that goes. The NewShot call above adds none, as it bypasses the kernel.
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[0].sub, 0);
    EXPECT_EQ(log.entries[1].sub, 1);
    EXPECT_EQ(log.entries[2].ids, std::vector<int32_t>{id});
    // The redo stack holds the only owner: clearing the history deletes the shot, once.
    main.ClearHistory();
    EXPECT_EQ(deletions, 1);
}

TEST_F(ShotKernelTest, AShotTheProjectRefusesStaysWithItsActionAndLeavesNoEntry) {
    int deletions = 0;
    // A database whose shot serials are used up refuses every new shot.
    auto filler = std::make_unique<CqdShot>();
    ASSERT_TRUE(db->AddShotWithId(filler, MakeElementId(kShotElement, kMaxElementSerial)));
    // On refusal the call returns -1 and records nothing. The action still owns the shot and
    // destroys it when it goes, hence one deletion.
    EXPECT_EQ(shots.AddShot(std::make_unique<CountedShot>(deletions)), -1);
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ShotKernelTest, DeleteAndUndoRegistersTheShotUnderItsOldIdAndAnnouncesIt) {
    int deletions = 0;
    // A bystander: it must still be in the project after the other shot has been deleted, restored
    // and deleted again.
    const int32_t first = NewShot();
    const int32_t id = NewShot(3000, 2000, std::make_unique<CountedShot>(deletions));
    KernelNotifierLog log({4000000});
    shots.DeleteShot(id);
    EXPECT_EQ(db->FindShot(id), nullptr);
    EXPECT_EQ(UndoTexts().back().ToUtf8(), "Delete image");
    main.Undo(1);
    ASSERT_NE(db->FindShot(id), nullptr);
    // The log starts after the shots were made, so it holds the deletion (sub 1) and the undo (sub
    // 0), the latter carrying the old id.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].sub, 1);
    EXPECT_EQ(log.entries[1].sub, 0);
    EXPECT_EQ(log.entries[1].ids, std::vector<int32_t>{id});
    main.Redo(1);
    EXPECT_EQ(db->FindShot(id), nullptr);
    EXPECT_NE(db->FindShot(first), nullptr);
    // The undo stack owns the deleted shot; the history going deletes it once.
    EXPECT_EQ(deletions, 0);
    main.NewProject();
    EXPECT_EQ(deletions, 1);

    // Deleting a shot that is not there leaves the project and the history alone.
    shots.DeleteShot(-1);
    // This id did exist once; NewProject has removed it, so it is treated like -1.
    shots.DeleteShot(id);
    EXPECT_EQ(main.GetUndoCount(), 0);
}

TEST_F(ShotKernelTest, AddedAndDeletedShotsSurviveEveryHistoryOrder) {
    // Undo, redo and clear in every combination, under the sanitizers: no leak, no double free.
    for (int pattern = 0; pattern < 8; ++pattern) {
        SCOPED_TRACE(pattern);
        int deletions = 0;
        const int32_t kept = NewShot(3000, 2000, std::make_unique<CountedShot>(deletions));
        const int32_t added = shots.AddShot(std::make_unique<CountedShot>(deletions));
        shots.DeleteShot(kept);
        // The pattern's bits pick the steps: 1 and 2 undo once each, 4 redoes. For 7, kept comes
        // back, added goes out and returns, and both end up in the project. For 0, the undo stack
        // owns kept and the project holds added.
        if (pattern & 1) main.Undo(1);
        if (pattern & 2) main.Undo(1);
        if (pattern & 4) main.Redo(1);
        main.ClearHistory();
        const int inProject = (db->FindShot(kept) != nullptr) + (db->FindShot(added) != nullptr);
        // Once the history is cleared, a shot is either in the project or destroyed. Pattern 0
        // gives 1 deletion and 1 shot, pattern 7 gives 0 and 2; a leak would make the sum smaller
        // and a double deletion larger.
        EXPECT_EQ(deletions + inProject, 2);
        // Empties the project before deletions goes out of scope, since the counted shots report
        // to this variable when they are destroyed.
        main.NewProject();
        EXPECT_EQ(deletions, 2);
    }
}

TEST_F(ShotKernelTest, ADragOfFiftyStepsIsOneUndoEntry) {
    const int32_t a = NewShot(), b = NewShot();
    const CqdCameraParameters before = Camera(a);
    KernelNotifierLog log({4000000});
    // Opens a pending change that remembers the cameras as they are now. Until EndCameraChange the
    // steps act on the shots but are not in the history.
    shots.ChangeShotCameras({a, b}, true);
    EXPECT_EQ(Camera(a), before);
    for (int step = 1; step <= 50; ++step) {
        CshotKernel::CameraMap map;
        for (int32_t id : {a, b}) {
            CqdCameraParameters p = Camera(id);
            p.rotation = RotationFromProjectAngles(step, 0, 0);
            map.emplace(id, p);
        }
        ASSERT_TRUE(shots.UpdatePendingCameraChange(map));
    }
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_TRUE(shots.EndCameraChange(true));
    EXPECT_EQ(UndoTexts(), std::vector<CqdString>{CqdString("Camera Settings Change")});
    ASSERT_NE(log.Last(4000000, 4), nullptr);
    EXPECT_TRUE(log.Last(4000000, 4)->final);
    // That is 2 shots times 51 runs (the opening one and 50 steps) plus the final notifier, 103 in
    // total.
    EXPECT_EQ(log.Count(4000000, 4), 2 * 51 + 1);  // every Do of both shots, then the final one
    main.Undo(1);
    EXPECT_EQ(Camera(a), before);
    main.Redo(1);
    EXPECT_EQ(Camera(a).rotation, RotationFromProjectAngles(50, 0, 0));
    // The change was closed above, so there is nothing pending to end and the call reports false.
    EXPECT_FALSE(shots.EndCameraChange(true));
}

TEST_F(ShotKernelTest, ADragWithoutRecordLeavesNoEntryAndACancelRestores) {
    const int32_t a = NewShot();
    const CqdCameraParameters before = Camera(a);
    CqdCameraParameters moved = before;
    moved.rotation = RotationFromProjectAngles(5, 6, 7);

    // With false the change is not recorded. Ending it with true still keeps the moved camera, but
    // no undo entry is made.
    shots.ChangeShotCameras({a}, false);
    shots.UpdatePendingCameraChange({{a, moved}});
    shots.EndCameraChange(true);
    EXPECT_EQ(Camera(a), moved);
    EXPECT_EQ(main.GetUndoCount(), 0);

    shots.ChangeShotCameras({a}, true);
    CqdCameraParameters further = moved;
    further.focal = 99;
    shots.UpdatePendingCameraChange({{a, further}});
    EXPECT_EQ(Camera(a).focal, 99);
    // Cancelling returns to the camera at the start of this second drag, which is moved, and not
    // to the one the test began with.
    shots.EndCameraChange(false);
    EXPECT_EQ(Camera(a), moved);
    EXPECT_EQ(main.GetUndoCount(), 0);
    EXPECT_EQ(main.GetActionManager()->GetPendingAction(), nullptr);
}

// The switch swaps modes 2 and 3 and leaves other modes alone, as c with mode 0 shows. Applying it
// twice therefore gives the starting state.
TEST_F(ShotKernelTest, SwitchingOverlayTypesTwiceRestoresEveryShot) {
    const int32_t a = NewShot(), b = NewShot(), c = NewShot();
    db->FindShot(a)->SetMaskMode(2);
    db->FindShot(b)->SetMaskMode(3);
    Select({a, b, c});
    KernelNotifierLog log({4000000});
    shots.SwitchOverlayTypes();
    EXPECT_EQ(db->FindShot(a)->GetMaskMode(), 3);
    EXPECT_EQ(db->FindShot(b)->GetMaskMode(), 2);
    EXPECT_EQ(db->FindShot(c)->GetMaskMode(), 0);
    EXPECT_EQ(UndoTexts(), std::vector<CqdString>{CqdString("Switch Overlay Types")});
    // One notifier covers the whole selection, unlike the image transformation command, which
    // sends one per shot.
    EXPECT_EQ(log.Count(4000000, 5), 1);
    shots.SwitchOverlayTypes();
    EXPECT_EQ(db->FindShot(a)->GetMaskMode(), 2);
    EXPECT_EQ(db->FindShot(b)->GetMaskMode(), 3);
    main.Undo(2);
    EXPECT_EQ(db->FindShot(a)->GetMaskMode(), 2);
}

TEST_F(ShotKernelTest, DeviceChangesUndoToTheirPreviousStateAndValue) {
    CqdCameraDevice* device = db->FindCameraDevice(deviceId);
    // Devices are saved with the project: a change marks it modified.
    db->SetModified(false);
    shots.ChangeFilmBack(deviceId, 1, 24, 36);
    EXPECT_TRUE(db->IsModified());
    shots.ChangeFieldOfView(deviceId, 2, 40);
    shots.ChangeDistortion(deviceId, 2, 0.2);
    EXPECT_EQ(device->GetFilmBackWidth(), 24);
    EXPECT_EQ(device->GetFieldOfViewState(), 2);
    EXPECT_EQ(device->GetDistortion(), 0.2);
    EXPECT_EQ(UndoTexts(), (std::vector<CqdString>{CqdString("Filmback Settings Change"),
                                                   CqdString("Camera Device Focal Settings Change"),
                                                   CqdString("Camera Device Disto Settings Change")}));
    // The undos run newest first: distortion, then field of view, then film back. Each must
    // restore the state together with its value.
    main.Undo(1);
    EXPECT_EQ(device->GetDistortionState(), 0);
    EXPECT_EQ(device->GetDistortion(), 0);
    main.Undo(1);
    EXPECT_EQ(device->GetFieldOfViewState(), 1);
    EXPECT_DOUBLE_EQ(device->GetFieldOfView(), 54.43);
    main.Undo(1);
    EXPECT_EQ(device->GetFilmBackState(), 2);
    EXPECT_EQ(device->GetFilmBackWidth(), 36);
    main.Redo(3);
    EXPECT_EQ(device->GetFilmBackHeight(), 36);
    EXPECT_EQ(device->GetDistortion(), 0.2);

    // An absent device: nothing changes, nothing to restore.
    shots.ChangeFilmBack(MakeElementId(kCameraDeviceElement, 99), 1, 1, 1);
    main.Undo(1);
    EXPECT_EQ(device->GetFilmBackHeight(), 36);
}

// ---- image sources ----

TEST_F(ShotKernelTest, AMissingImageIsAskedForByItsFileNameAndTheAnswerIsOpened) {
    ScratchFolder folder;
    // The percent sign is an ordinary part of this file name, so the name must not be read as a
    // number format when the file is looked for.
    const std::string missing = folder.File("50%_001.tif");
    const std::string found = folder.File("other.tif");
    ASSERT_TRUE(WritePicture(found, 40, 30));
    auto shot = std::make_unique<CqdShot>();
    shot->SetImageSource(CqdString(missing), kPlaneSource, 0, 0, 1);
    const int32_t id = db->AddShot(shot);

    KernelNotifierLog log({1000007, 4000000});
    // Runs while the notifier is being sent and answers through it: the path and the found flag
    // are set on the question itself. The cast skips the shot notifiers, which this log also
    // receives.
    log.answer = [&](CqdNotifier& n) {
        if (auto* question = dynamic_cast<CqdShotNotFoundNotifier*>(&n)) {
            question->SetPath(CqdString(found));
            question->SetFound(true);
        }
    };
    db->SetModified(false);
    EXPECT_TRUE(shots.ReopenShotSource(db->FindShot(id)));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].type, 1000007);
    EXPECT_EQ(log.entries[1].sub, 2);
    EXPECT_EQ(db->FindShot(id)->GetPattern().ToUtf8(), found);
    // No size was set on this shot, so it takes the 40 x 30 of the picture found. The next test
    // covers a shot that has a size already.
    EXPECT_EQ(db->FindShot(id)->GetWidth(), 40);
    EXPECT_TRUE(db->IsModified());
    // Present now: nothing is asked.
    EXPECT_TRUE(shots.ReopenShotSource(db->FindShot(id)));
    EXPECT_EQ(log.entries.size(), 2u);
}

// The shot's cameras and points are in the pixels of its own picture: an answer of another size is
// opened but not taken for it, and says why it gives no frame.
TEST_F(ShotKernelTest, AnAnswerOfAnotherSizeIsNotTakenForTheShot) {
    ScratchFolder folder;
    const std::string smaller = folder.File("smaller.tif");
    ASSERT_TRUE(WritePicture(smaller, 20, 15));
    auto shot = std::make_unique<CqdShot>();
    // Gives the shot a size before its file is looked for; the 20 x 15 answer is measured against
    // it.
    shot->SetImageSize(40, 30);
    shot->SetImageSource(CqdString(folder.File("gone.tif")), kPlaneSource, 0, 0, 1);
    const int32_t id = db->AddShot(shot);

    KernelNotifierLog log({1000007});
    log.answer = [&](CqdNotifier& n) {
        if (auto* question = dynamic_cast<CqdShotNotFoundNotifier*>(&n)) {
            question->SetPath(CqdString(smaller));
            question->SetFound(true);
        }
    };
    EXPECT_FALSE(shots.ReopenShotSource(db->FindShot(id)));
    CqdShot& reopened = *db->FindShot(id);
    // The shot now points to the chosen file although the call returned false, and keeps its own
    // 40 x 30. The later reload depends on that path.
    EXPECT_EQ(reopened.GetPattern().ToUtf8(), smaller);
    EXPECT_EQ(reopened.GetWidth(), 40);
    EXPECT_EQ(reopened.GetHeight(), 30);
    EXPECT_EQ(reopened.GetImage(-1), nullptr);
    EXPECT_EQ(reopened.GetImageSequence()->GetErrorMessage(),
              "the picture is 20 x 15 pixels, where the project's shot is 40 x 30");

    // The picture put right, a reload takes it without asking.
    ASSERT_TRUE(WritePicture(smaller, 40, 30));
    log.entries.clear();
    EXPECT_TRUE(shots.ReopenShotSource(&reopened));
    EXPECT_EQ(log.Count(1000007), 0);
    EXPECT_NE(reopened.GetImage(-1), nullptr);
    EXPECT_EQ(reopened.GetWidth(), 40);
}

TEST_F(ShotKernelTest, ShotsWithMissingImagesLeaveNoTraceInStitchesOrMarkers) {
    ScratchFolder folder;
    ASSERT_TRUE(WritePicture(folder.File("here.tif"), 40, 30));
    auto present = std::make_unique<CqdShot>();
    present->SetImageSource(CqdString(folder.File("here.tif")), kPlaneSource, 0, 0, 1);
    auto absent = std::make_unique<CqdShot>();
    absent->SetImageSource(CqdString(folder.File("gone.tif")), kPlaneSource, 0, 0, 1);
    const int32_t kept = db->AddShot(present), gone = db->AddShot(absent);
    auto stitch = std::make_unique<CqdStitch>();
    stitch->AddShot(db->FindShot(kept));
    stitch->AddShot(db->FindShot(gone));
    // Links go both ways, so removing the shot has to drop its own entry and also the link that
    // kept holds to it. Both are checked below.
    stitch->SetLink(kept, gone, true);
    stitch->SetLink(gone, kept, true);
    const int32_t stitchId = db->AddStitch(stitch);
    CqdMarker marker;
    // Stores 2 shots x 2 sets x 3 points = 12 markers. Removing one shot must take its 6 from both
    // sets and leave the other 6.
    for (int32_t shot : {kept, gone})
        for (int32_t set : {0, 4})
            for (int32_t m = 1; m <= 3; ++m) {
                const int32_t keys[4] = {set, 0, shot, m};
                db->GetMarkerDatabase().Set(marker, keys);
            }
    db->GetMarkerDatabase().SetShotIdRange(gone, 1, 3);

    // No answer is supplied, so the question about the absent file counts as not found and its
    // shot is removed. The present file causes no question, hence a count of 1.
    KernelNotifierLog log({1000007});
    shots.RemoveShotsWithMissingImages();
    EXPECT_EQ(log.Count(1000007), 1);
    EXPECT_EQ(db->FindShot(gone), nullptr);
    CqdStitch* s = db->FindStitch(stitchId);
    EXPECT_EQ(s->GetMembers().count(gone), 0u);
    EXPECT_EQ(s->GetMembers().count(kept), 1u);
    EXPECT_EQ(s->GetLinks().count(gone), 0u);
    EXPECT_FALSE(s->IsLinked(kept, gone));
    EXPECT_EQ(db->GetMarkerDatabase().GetCount(), 6);
    int32_t first = 0, last = 0;
    EXPECT_FALSE(db->GetMarkerDatabase().GetShotIdRange(gone, first, last));
}

}  // namespace
