// The windows of Merivane's commands on the running program's kernels: the progress dialogs'
// status lines, "Render Setup" and "Panorama Conversion", the two template dialogs and the
// force-stitch question, the property and preference sheets, the splash and About windows and the
// drops on the main window.
#include "app/CmvDialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CMainFrame.h"
#include "app/CmvApp.h"
#include "app/CmvDoc.h"
#include "app/CmvDropTarget.h"
#include "app/CmvSheets.h"
#include "app/CqdSplashScreen.h"
#include "app/tests/AppTest.h"
#include "app/tests/DialogInput.h"
#include "core/CqdDataControl.h"
#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPublisher.h"
#include "core/CqdStatusNotifier.h"
#include "core/CqdSubscriber.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdCameraDevice.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CqxButton.h"
#include "toolkit/wx/CqxComboBox.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxStatic.h"

namespace {

namespace fs = std::filesystem;

// Both accessors ask the application anew on every call and keep no copy. The tests in these cases
// therefore share one running kernel and one document: a selection or project left by one test is
// what the next one meets, which is why tests that need a project open it first.
CmvkKernel& DialogsKernel() { return *CmvGetKernel(); }
CqdWidgetServer& Server() { return *CmvGetWidgetServer(); }

// Puts the shared document into a known state: the small project loaded and its first stitch
// selected. The ASSERT leaves this helper on failure, not the calling test, which then goes on
// with whatever document is open.
void DialogsOpenTiny() {
    ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("tiny.qdm"))));
    auto stitches = DialogsKernel().GetDatabase()->GetStitchIterator();
    // The iterator stands on the first stitch. If opening the project has selected it already, the
    // selection is left untouched instead of being replaced.
    if (!DialogsKernel().IsSelected(stitches.GetKey())) DialogsKernel().SelectOnly(stitches.GetKey());
}

using apptest::Click;
using apptest::Control;
using apptest::OkEnabled;
using apptest::Type;
using apptest::TypeLive;

// Fetches a value from the widget server into a control made for this one call, the way a dialog's
// control is filled. Tests compare this number and not the text of an edit field, so rounding for
// display doesn't blur the result.
double Served(int32_t dataId) {
    CqdDataControl control;
    Server().QueryData(control, dataId, -1);
    return control.GetDouble();
}

// ---- Progress dialogs ------------------------------------------------------------------------

TEST(CmvProgressDialogs, StatusLinesFollowTheirSetFlagsAndTheNoCancelFlag) {
    // The dialog is modeless and lives on the heap, so the test ends it with Destroy() and pumps
    // once more: wxWidgets may leave the deletion of a top-level window to the event loop, and
    // without that pump it could reach into the next test.
    auto* dialog = new CmvProgress2BarsDlg;
    ASSERT_TRUE(dialog->CreateModeless(CmvGetMainFrame()));
    apptest::Pump();
    CqdStatusNotifier first;
    first.SetStatus1(CqdString("Rendering cube"));
    CqdPublisher::Publish(first);
    EXPECT_EQ(dialog->GetStatusLine(1026).GetMultiByte(), std::string("Rendering cube"));
    EXPECT_EQ(dialog->GetStatusLine(1027).GetMultiByte(), std::string("Line 2"));
    EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)->IsEnabled());
    CqdStatusNotifier second;
    second.SetStatus2(CqdString("Front"));
    second.SetCancelDisabled(true);
    CqdPublisher::Publish(second);
    EXPECT_EQ(dialog->GetStatusLine(1026).GetMultiByte(), std::string("Rendering cube"));
    EXPECT_EQ(dialog->GetStatusLine(1027).GetMultiByte(), std::string("Front"));
    EXPECT_FALSE(dialog->FindWindow(wxID_CANCEL)->IsEnabled());
    dialog->Destroy();
    apptest::Pump();
}

TEST(CmvProgressDialogs, CancelShowsCancellingAndEmptiesTheSecondLine) {
    auto* dialog = new CmvProgress2BarsDlg;
    ASSERT_TRUE(dialog->CreateModeless(CmvGetMainFrame()));
    apptest::Pump();
    dialog->OnCancel();
    EXPECT_EQ(dialog->GetStatusLine(1026).GetMultiByte(), std::string("Cancelling..."));
    EXPECT_EQ(dialog->GetStatusLine(1027).GetMultiByte(), std::string());
    dialog->Destroy();
    apptest::Pump();
}

// Control 20003 must be found and 1026 must not, so code that looks up a status line by its number
// has to expect a null window in this dialog.
TEST(CmvProgressDialogs, TheOneBarDialogHasNoStatusLines) {
    auto* dialog = new CmvProgress1BarDlg;
    ASSERT_TRUE(dialog->CreateModeless(CmvGetMainFrame()));
    apptest::Pump();
    EXPECT_EQ(dialog->FindWindow(1026), nullptr);
    EXPECT_NE(dialog->FindWindow(20003), nullptr);
    EXPECT_EQ(dialog->GetTitle().utf8_string(), "Equalizing...");
    dialog->Destroy();
    apptest::Pump();
}

// ---- Render setup ----------------------------------------------------------------------------

class FormatSetupCounter : public CqdSubscriber {
public:
    // Subscribing in the constructor means that counting starts when the object is created. A test
    // makes it just before the click it wants to observe, so announcements made while the dialog
    // opens are not counted.
    FormatSetupCounter() { SubscribeType(CqdImageFormatSetupNotifier::kTypeId); }
    void OnNotify(CqdNotifier&) override { ++count; }
    int count = 0;
};

// The name goes from "pano" to empty to "p", so the button is seen in both directions and a single
// character proves to be enough. The fields are filled with TypeLive because the button has to
// follow the text while it is being edited.
TEST(CmvRenderSetupDlg, RenderIsEnabledExactlyWhileThereIsAName) {
    DialogsOpenTiny();
    CmvRenderSetupDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    TypeLive(dialog, 1029, "pano");
    EXPECT_TRUE(OkEnabled(dialog));
    TypeLive(dialog, 1029, "");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1029, "p");
    EXPECT_TRUE(OkEnabled(dialog));
    // The button keeps the standard id wxID_OK and differs just in its label, so the helpers that
    // look for OK work on this dialog too.
    EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel().utf8_string(), "Render");
}

// Two dialogs in a row: the first stores a name through Close, the second must come up with it.
// The name travels through the database's render parameters, which the test also reads directly
// between the two.
TEST(CmvRenderSetupDlg, CloseAppliesWithoutRenderingAndPreviewAsksForAPreview) {
    DialogsOpenTiny();
    {
        // The inner block destroys the first dialog before the second is built, so "closed" can't
        // come from a dialog that is still alive.
        CmvRenderSetupDlg dialog(nullptr);
        dialog.Show();
        apptest::Pump();
        TypeLive(dialog, 1029, "closed");
        Click(dialog, CmvRenderSetupDlg::kCloseButton);
        // Close leaves both request flags false yet still applies the fields. A caller must decide
        // from the flags whether to render, not from whether the settings have changed.
        EXPECT_FALSE(dialog.IsRenderRequested());
        EXPECT_FALSE(dialog.IsPreviewRequested());
        EXPECT_FALSE(dialog.IsShown());
    }
    EXPECT_EQ(DialogsKernel().GetDatabase()->GetRenderParams().outputName.GetMultiByte(), std::string("closed"));
    CmvRenderSetupDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    EXPECT_EQ(Control<CqxEdit>(dialog, 1029)->GetValue().utf8_string(), "closed");
    Click(dialog, CmvRenderSetupDlg::kPreviewButton);
    // Preview raises both flags. A caller that tells a preview from a full render has to look at
    // IsPreviewRequested(), as IsRenderRequested() is true here as well.
    EXPECT_TRUE(dialog.IsPreviewRequested());
    EXPECT_TRUE(dialog.IsRenderRequested());
}

TEST(CmvRenderSetupDlg, OptionsOfAPortablePixmapOpenNothing) {
    DialogsOpenTiny();
    // The parameters are written straight into the database before the dialog is built, so that it
    // comes up with this format already chosen and the test needs no clicks on the lists.
    DialogsKernel().GetDatabase()->GetRenderParams().exportType = 5;
    DialogsKernel().GetDatabase()->GetRenderParams().imageFormat = 5;
    CmvRenderSetupDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    // Created after the dialog is on screen, so the count covers the Options click alone. Zero
    // means that the click announced no format setup.
    FormatSetupCounter counter;
    Click(dialog, 32019);
    EXPECT_EQ(counter.count, 0);
}

// The three fields are first emptied, whatever the dialog loaded into them, and then filled one
// after another. OK stays off with none, one and two of them filled and comes on with the third;
// emptying the folder afterwards turns it off again, so the check is repeated when text is removed
// too.
TEST(CmvRenderFromDiskSetupDlg, OkNeedsTheInputTheFolderAndTheName) {
    DialogsOpenTiny();
    CmvRenderFromDiskSetupDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    TypeLive(dialog, 1081, "");
    TypeLive(dialog, 1035, "");
    TypeLive(dialog, 1029, "");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1081, "/tmp/pano.jpg");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1035, "/tmp");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1029, "cube");
    EXPECT_TRUE(OkEnabled(dialog));
    TypeLive(dialog, 1035, "");
    EXPECT_FALSE(OkEnabled(dialog));
}

// ---- Templates and force stitch --------------------------------------------------------------

TEST(CmvCreateTemplateDlg, RowsInUseAreEnabledAndCountedTiltsAreBounded) {
    // The seven rows have two controls each, numbered in pairs: row n uses 1015 + 2n and 1016 +
    // 2n. Row 1 is 1017 and 1018, row 2 is 1019 and 1020, row 7 is 1029 and 1030. The loop relies
    // on this numbering, so moving an id in the dialog breaks it.
    CmvCreateTemplateDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    Type(dialog, 1017, "6");
    Type(dialog, 1019, "4");
    ASSERT_TRUE(apptest::Choose(dialog, 1081, "2"));
    // With two rows chosen in 1081, rows 1 and 2 are enabled and 3 to 7 are not. The row number is
    // streamed into the message, as the line alone wouldn't tell which pass of the loop failed.
    for (int row = 1; row <= 7; ++row) {
        EXPECT_EQ(dialog.FindWindow(1015 + 2 * row)->IsEnabled(), row <= 2) << row;
        EXPECT_EQ(dialog.FindWindow(1016 + 2 * row)->IsEnabled(), row <= 2) << row;
    }
    // The total follows from the counts typed above: 6 in row 1 and 4 in row 2 make 10.
    EXPECT_EQ(Control<CqxStatic>(dialog, 1089)->GetShownText().GetMultiByte(), std::string("10"));

    // The box takes the messages from here on and keeps them in the order shown. It is created
    // after the valid entries, so the one message counted below belongs to the tilt of 95.
    scripted::Box box;
    // 1018 is the second control of row 1, its tilt. 95 lies above the upper limit of 90, so the
    // entry is answered with a message.
    Type(dialog, 1018, "95");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("Tilt Angle must be between -90 and 90."));
}

// The same rule as in the other setup dialog, on three names: filling two leaves OK off, the third
// turns it on, and emptying the middle one turns it off again. The last name typed into 1036 is
// the one that OnOK() has to hand to the kernel.
TEST(CmvUseTemplateDlg, OkFollowsEveryKeystrokeOfTheThreeNames) {
    CmvUseTemplateDlg dialog(nullptr);
    dialog.Show();
    apptest::Pump();
    TypeLive(dialog, 1087, "");
    TypeLive(dialog, 1036, "");
    TypeLive(dialog, 1037, "");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1087, "r");
    TypeLive(dialog, 1036, "i");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1037, "p");
    EXPECT_TRUE(OkEnabled(dialog));
    TypeLive(dialog, 1036, "");
    EXPECT_FALSE(OkEnabled(dialog));
    TypeLive(dialog, 1036, "img_001.jpg");
    EXPECT_TRUE(OkEnabled(dialog));
    // The project is the application kernel's 6000051, the first image its 6000052.
    dialog.OnOK();
    // What was typed reaches the kernel through OnOK(): the text of 1036 arrives as the image file
    // and that of 1037 as the project file. Both are stored as typed, without a folder put in
    // front.
    EXPECT_EQ(DialogsKernel().GetTemplateFiles().imageFile.GetMultiByte(), std::string("img_001.jpg"));
    EXPECT_EQ(DialogsKernel().GetTemplateFiles().projectFile.GetMultiByte(), std::string("p"));
}

// The two ways out of the question give different results, and just the OK button gives wxID_OK. A
// caller should compare with wxID_OK and treat every other result as the stitch answer.
TEST(CmvForceStitchDlg, ClosingTheBoxCountsAsStitch) {
    CmvForceStitchDlg dialog(nullptr);
    // ShowModal() blocks, so the closing is queued beforehand and runs inside the dialog's own
    // event loop. The lambda may hold the dialog by reference because ShowModal() returns only
    // after the close has been handled.
    dialog.CallAfter([&dialog] { dialog.Close(); });
    EXPECT_NE(dialog.ShowModal(), wxID_OK);
    CmvForceStitchDlg again(nullptr);
    again.CallAfter([&again] { Click(again, wxID_OK); });
    EXPECT_EQ(again.ShowModal(), wxID_OK);
}

// ---- Properties ------------------------------------------------------------------------------

class PropertySheet : public ::testing::Test {
protected:
    // The project is opened before the sheet is created, so the pages find a selected stitch when
    // they are filled. Google Test builds a new fixture for each test: every property test starts
    // with a freshly loaded project and a new sheet.
    PropertySheet() {
        DialogsOpenTiny();
        sheet = new CmvPropertySheet;
        sheet->CreateModeless(CmvGetMainFrame());
        sheet->Show();
        apptest::Pump();
    }
    // The sheet is a wxWidgets window and is given back with Destroy(), not delete. The pump lets
    // a postponed deletion take place before the next fixture opens its own project.
    ~PropertySheet() override {
        sheet->Destroy();
        apptest::Pump();
    }
    // Set in the constructor and valid until the destructor. The window toolkit frees it, so no
    // test may delete it.
    CmvPropertySheet* sheet;
};

// The limits themselves are excluded: 180 is refused although the message says "between 0 and
// 180". Typing 90 afterwards adds no message, which is why the count is compared with 1 a second
// time.
TEST_F(PropertySheet, FieldOfViewIsBoundedAndSetsTheFocalLength) {
    CmvStitchPage& page = *sheet->GetStitchPage();
    scripted::Box box;
    Type(page, 1063, "180");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("Field of View must be between 0 and 180."));
    Type(page, 1063, "90");
    EXPECT_EQ(box.shown.size(), 1u);
    // 48 pixels high: the focal length is half of it, 24 pixels, that is 13.5 mm on 36 mm for 64.
    EXPECT_NEAR(Served(6000011), 90.0, 1e-9);
    // Focal length and field of view are two readings of one camera, so setting one must move the
    // other. 24 pixels times 36 mm over 64 pixels is 13.5 mm.
    EXPECT_NEAR(Served(6000010), 13.5, 1e-9);
    // The edit field must show the new focal length without being touched. The tolerance is wider
    // than for the served value because the field holds text, which may carry fewer digits.
    EXPECT_NEAR(std::stod(Control<CqxEdit>(page, 1061)->GetValue().utf8_string()), 13.5, 1e-3);
}

// Typing a width scales the height with it. From 36 by 24 a width of 48 gives 24 x 48 / 36 = 32.
// The ratio kept is that of the film back, 3 to 2, and not that of the picture, which is 64 by 48
// or 4 to 3.
TEST_F(PropertySheet, FilmBackKeepsItsAspect) {
    CmvStitchPage& page = *sheet->GetStitchPage();
    scripted::Box box;
    // A width of zero is refused before it can reach the height. If it were applied, the ratio
    // would be lost, and typing 36 could not give 24 again as the next step requires.
    Type(page, 1055, "0");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("Film Back Width must be greater than 0."));
    Type(page, 1055, "36");
    EXPECT_NEAR(Served(6000006), 24.0, 1e-9);
    Type(page, 1055, "48");
    EXPECT_NEAR(Served(6000006), 32.0, 1e-9);
    EXPECT_NEAR(std::stod(Control<CqxEdit>(page, 1056)->GetValue().utf8_string()), 32.0, 1e-3);
}

// The sheet stays open while the document changes under it, first to an empty one and then back to
// the project. Its fields must follow by themselves, as the test doesn't touch the page in
// between.
TEST_F(PropertySheet, LoadingAnotherProjectRefreshesEveryControl) {
    CmvStitchPage& page = *sheet->GetStitchPage();
    // An empty document comes first because the fixture has already loaded the same project:
    // without this step the fields would show 64 and 48 even if they were not refreshed.
    CmvGetDocument()->OnNewDocument();
    apptest::Pump();
    // The text shown for an empty document is recorded and not assumed. It just has to differ from
    // the width after loading, which proves that the field changed twice.
    const std::string emptyWidth = Control<CqxEdit>(page, 1057)->GetValue().utf8_string();
    DialogsOpenTiny();
    apptest::Pump();
    EXPECT_NE(Control<CqxEdit>(page, 1057)->GetValue().utf8_string(), emptyWidth);
    EXPECT_EQ(Control<CqxEdit>(page, 1057)->GetValue().utf8_string(), "64");
    EXPECT_EQ(Control<CqxEdit>(page, 1058)->GetValue().utf8_string(), "48");
}

// ---- Preferences -----------------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
    // Read in binary mode so that the comparison sees the bytes as they are on disk. A file that
    // can't be opened gives an empty string, which the caller rules out with its assertion on the
    // first reading.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// First part: wrong values are refused, right ones are typed, and Cancel must leave the file byte
// for byte as it was. Second part: a texture size accepted with OK must arrive in the preferences.
TEST(CmvPreferenceSheet, RejectionsTextureSizeAndCancel) {
    CqdPreferencesKernel& preferences = *CqdApplication::GetPreferencesKernel();
    // Saving first makes sure that the file exists and matches the preferences in memory. Later
    // differences can then come from the sheet alone.
    preferences.Save();
    const std::string file = preferences.GetFileName().GetMultiByte();
    const std::string before = ReadFile(file);
    ASSERT_FALSE(before.empty());
    {
        CmvPreferenceSheet sheet(CqdString("Preferences"), nullptr);
        // DoModal() doesn't return until the sheet is closed, so the whole script is queued first
        // and runs inside the modal loop. It has to end with OnCancel() or OnOK(), which is what
        // lets DoModal() return.
        sheet.CallAfter([&sheet] {
            auto* display = dynamic_cast<CmvPrefsDisplayPage*>(sheet.GetPage(0));
            scripted::Box box;
            // 1.5 is above the upper limit of 1, and a grid step of 0 is below the smallest step
            // of 1. Each entry gives one message, and the box keeps them in the order of typing.
            Type(*display, 1041, "1.5");
            Type(*display, 1048, "0");
            ASSERT_EQ(box.shown.size(), 2u);
            EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("Blending factor must be between 0 and 1."));
            EXPECT_EQ(box.shown[1].text.GetMultiByte(),
                      std::string("Grid step must be an integer greater or equal to 1."));
            // Both fields now hold valid values. Cancelling with refused entries would prove
            // little; here there is something that could have been stored, and it must be dropped.
            Type(*display, 1041, "0.25");
            Type(*display, 1048, "5");
            sheet.OnCancel();
        });
        EXPECT_EQ(sheet.DoModal(nullptr), wxID_CANCEL);
    }
    EXPECT_EQ(ReadFile(file), before);

    // The preferences belong to the whole program, so the old size is kept here and put back and
    // saved at the end. Otherwise later tests would run with 512.
    const int32_t size = CqdApplication::GetPreferences()->Get3DTextureSize();
    CmvPreferenceSheet sheet(CqdString("Preferences"), nullptr);
    sheet.CallAfter([&sheet] {
        auto* display = dynamic_cast<CmvPrefsDisplayPage*>(sheet.GetPage(0));
        // EXPECT and not ASSERT, so that OnOK() is still reached when the choice fails: leaving
        // the lambda early would keep the modal loop running.
        EXPECT_TRUE(apptest::Choose(*display, 1039, "512"));
        sheet.OnOK();
    });
    EXPECT_EQ(sheet.DoModal(nullptr), wxID_OK);
    EXPECT_EQ(CqdApplication::GetPreferences()->Get3DTextureSize(), 512);
    CqdApplication::GetPreferences()->Set3DTextureSize(size);
    preferences.Save();
}

// ---- Splash and About ------------------------------------------------------------------------

class RecordingSplash : public CqdSplashScreen {
public:
    using CqdSplashScreen::CqdSplashScreen;
    // Notes the request and then passes it on, so the splash behaves as it would without the
    // recording and the test can still read which timers were asked for.
    void SetTimer(int id, int milliseconds) override {
        timers.push_back({id, milliseconds});
        CqdSplashScreen::SetTimer(id, milliseconds);
    }
    // Pairs of timer id and milliseconds in the order of the calls. An empty list means that no
    // time limit was set.
    std::vector<std::pair<int, int>> timers;
};

// Makes a press at a chosen point without a real pointer. The tests hand it straight to
// OnButtonDown(), so no event loop is involved and the result can be checked on the next line.
CqdToolEvent DialogsPress(int x, int y) { return CqdToolEvent(nullptr, 1, CqdPoint(x, y)); }

// Without a bitmap Show() returns false and nothing appears, but the same object can be given a
// bitmap and shown afterwards. The start-up splash then asks for timer 1 with 3000 ms.
TEST(CqdSplashScreen, TheStartUpSplashHidesAfterItsTimeOrAtAClick) {
    auto* splash = new RecordingSplash(false);
    EXPECT_FALSE(splash->Show(CmvGetMainFrame()));
    splash->SetBitmap(131);
    ASSERT_TRUE(splash->Show(CmvGetMainFrame()));
    EXPECT_TRUE(splash->IsSplashShown());
    ASSERT_EQ(splash->timers.size(), 1u);
    EXPECT_EQ(splash->timers[0], std::make_pair(1, 3000));
    // The timer's handler is called by hand, so the test needn't wait three seconds.
    splash->OnTimer(1);
    EXPECT_FALSE(splash->IsSplashShown());

    // A second splash, because the first is already hidden. A press at (0, 0) closes this one,
    // whereas in About mode a press in column 0 does not.
    auto* clicked = new RecordingSplash(false);
    clicked->SetBitmap(131);
    ASSERT_TRUE(clicked->Show(CmvGetMainFrame()));
    clicked->OnButtonDown(DialogsPress(0, 0));
    EXPECT_FALSE(clicked->IsSplashShown());
}

// About mode sets no timer, so nothing but the user closes it. The presses at x = 0 and x = 500
// leave it open and the one at x = 1 closes it: column 0 counts as outside. The closing press has
// to come last, since the earlier checks need the window still shown.
TEST(CqdSplashScreen, AboutStaysUntilAClickInsideTheFirstColumnIsOutside) {
    auto* about = new RecordingSplash(true);
    about->SetBitmap(131);
    ASSERT_TRUE(about->Show(CmvGetMainFrame()));
    EXPECT_TRUE(about->timers.empty());
    about->OnButtonDown(DialogsPress(0, 100));
    EXPECT_TRUE(about->IsSplashShown());
    about->OnButtonDown(DialogsPress(500, 100));
    EXPECT_TRUE(about->IsSplashShown());
    about->OnButtonDown(DialogsPress(1, 100));
    EXPECT_FALSE(about->IsSplashShown());
}

// The splash windows on screen, newest last.
std::vector<CqdSplashScreen*> ShownSplashes() {
    // Walks the program's top-level windows and their direct children; a splash nested deeper
    // would not be found. Hidden ones are passed over, so splashes closed by earlier tests don't
    // count. The pointers belong to the window toolkit.
    std::vector<CqdSplashScreen*> shown;
    for (wxWindow* window : wxTopLevelWindows)
        for (wxWindow* child : window->GetChildren())
            if (auto* splash = dynamic_cast<CqdSplashScreen*>(child); splash && splash->IsSplashShown())
                shown.push_back(splash);
    return shown;
}

TEST(CqdSplashScreen, HelpAboutShowsThePictureAtItsSizeWithoutHoldingThePointerAndAKeyClosesIt) {
    // Nothing may be on screen beforehand, otherwise the one splash found below might not be the
    // one that Help > About has opened.
    ASSERT_TRUE(ShownSplashes().empty());
    CmvGetApp()->OnAppAbout();
    std::vector<CqdSplashScreen*> shown = ShownSplashes();
    // ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(shown.size(), 1u);
    CqdSplashScreen& about = *shown.front();
    EXPECT_TRUE(about.IsAboutMode());
    // Lets the pending events run, so that the sizes below are those the window really got and its
    // picture has had the chance to be drawn.
    apptest::Pump();
    // The picture is 420 by 340: the window is no smaller, on screen too.
    EXPECT_EQ(about.GetOwnerWindow()->GetClientSize(), wxSize(420, 340));
    // Three sizes are compared: the inside of the window that holds the splash, the splash itself
    // and its rectangle on screen. A layout that shrinks just one of them would cut the picture
    // off.
    EXPECT_EQ(about.GetSize(), wxSize(420, 340));
    EXPECT_EQ(about.GetScreenRect().GetSize(), wxSize(420, 340));
    EXPECT_TRUE(about.IsPainted()) << "shown before its picture was drawn";
    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "a click elsewhere must reach its window";
    // The key press is built by hand and handled inside ProcessWindowEvent(), so the splash can be
    // checked right after it, without a pump.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&about);
    about.ProcessWindowEvent(key);
    EXPECT_FALSE(about.IsSplashShown());
    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "the pointer is the program's again";
}

TEST(CqdSplashScreen, VersionLine) {
    // The text is compared in full, so a change of the version or build number has to be made here
    // as well.
    EXPECT_EQ(CqdSplashScreen::GetVersionLine().GetMultiByte(), std::string("Merivane Version 1.0.0 (Build 0)"));
}

// ---- Drops -----------------------------------------------------------------------------------

class DropHandler : public CmvCommandHandler {
public:
    // The drop tests have no main window, so the queries answer with null or false and the
    // commands do nothing. Just the two commands a drop ends in, loading images and using a
    // template, record their calls.
    wxWindow* GetFrame() override { return nullptr; }
    bool IsImageStripVisible() override { return false; }
    void ToggleImageStrip() override {}
    CmvGLView* GetCubicPreview() override { return nullptr; }
    void ShowCubicPreview(int, int) override {}
    CqdImage2DView* GetPlanePreview() override { return nullptr; }
    void ShowPlanePreview(int, int) override {}
    void AddImageFiles(std::vector<CqdString> paths, int32_t, bool) override {
        // Folder and order are removed from the record: the tests run in a temporary folder, and
        // the order in which a directory is listed isn't fixed. Names add up over several calls
        // until a test clears the list.
        for (const CqdString& path : paths) loaded.push_back(fs::path(path.GetMultiByte()).filename().string());
        std::sort(loaded.begin(), loaded.end());
    }
    // The name is read from the kernel at the moment of the call, so the drop must have stored it
    // there before it asks for the dialog. The record holds the full path.
    void UseTemplate() override { templates.push_back(CmvGetKernel()->GetTemplateFiles().templateFile.GetMultiByte()); }
    std::vector<std::string> loaded;
    std::vector<std::string> templates;
};

class Drops : public ::testing::Test {
protected:
    // Leftovers of an interrupted run are removed first: copy_file() throws when its target
    // already exists. create_directories() makes the images folder along with the inner one.
    Drops() : folder(fs::path(testing::TempDir()) / "merivane-drops") {
        fs::remove_all(folder);
        fs::create_directories(folder / "images" / "inner");
        for (const char* name : {"images/a.png", "images/b.png", "images/inner/c.png", "shot.png"})
            fs::copy_file(apptest::DataPath("left.png"), folder / name);
        // The extension is in capitals here and in small letters in the source, so a comparison
        // that minds the case would not take this copy for a project.
        fs::copy_file(apptest::DataPath("tiny.qdm"), folder / "PROJECT.QDM");
        fs::copy_file(apptest::DataPath("left.png"), folder / "left.png");
        fs::copy_file(apptest::DataPath("right.png"), folder / "right.png");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a test drops it.
        std::ofstream(folder / "rig.qdt") << "<QDML/>";
    }
    ~Drops() override { fs::remove_all(folder); }
    CqdString Path(const char* name) const { return CqdString((folder / name).string()); }

    fs::path folder;
    DropHandler handler;
    // Declared after the handler because it is built with a reference to it, and members are
    // constructed in the order of their declaration.
    CmvDropTarget target{handler};
};

// A single project replaces the document, so the pointer shows a move, and nothing reaches the
// image loader. The modified flag is set by hand to bring up the save question; the scripted
// answer No lets the opening go on without saving.
TEST_F(Drops, OneProjectInCapitalsOpensAfterTheSaveQuestion) {
    DialogsOpenTiny();
    CmvGetKernel()->GetDatabase()->SetModified(true);
    scripted::Box box;
    box.answers = {CqxBoxResult::No};
    EXPECT_EQ(target.OnDragEnter({Path("PROJECT.QDM")}), CmvDropTarget::kMove);
    EXPECT_TRUE(target.OnDrop({Path("PROJECT.QDM")}));
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("PROJECT.QDM"));
    EXPECT_TRUE(handler.loaded.empty());
    // The document still open lies in the temporary folder, which the fixture's destructor
    // deletes. Opening the small project from the test data again leaves later tests a document
    // whose file exists.
    DialogsOpenTiny();
}

// The number of items decides: a project that comes together with another file is not opened. Both
// paths go to the loader unsorted by kind, the project's too, and the effect is a copy.
TEST_F(Drops, AProjectWithAnImageGoesToLoadImages) {
    EXPECT_EQ(target.OnDragEnter({Path("PROJECT.QDM"), Path("shot.png")}), CmvDropTarget::kCopy);
    EXPECT_TRUE(target.OnDrop({Path("PROJECT.QDM"), Path("shot.png")}));
    EXPECT_EQ(handler.loaded, (std::vector<std::string>{"PROJECT.QDM", "shot.png"}));
}

// A folder is opened one level deep: a.png and b.png are taken, and c.png in the folder inside it
// is left out.
TEST_F(Drops, AFolderLoadsItsFilesButNotItsSubFolder) {
    EXPECT_EQ(target.OnDragEnter({Path("images")}), CmvDropTarget::kCopy);
    EXPECT_TRUE(target.OnDrop({Path("images")}));
    EXPECT_EQ(handler.loaded, (std::vector<std::string>{"a.png", "b.png"}));
}

// Like a single project, a single template gives the move effect. It ends in UseTemplate() with
// the full path as the name, not just the file name.
TEST_F(Drops, OneTemplateOpensUseTemplateWithItsName) {
    EXPECT_EQ(target.OnDragEnter({Path("rig.qdt")}), CmvDropTarget::kMove);
    EXPECT_TRUE(target.OnDrop({Path("rig.qdt")}));
    EXPECT_EQ(handler.templates, (std::vector<std::string>{(folder / "rig.qdt").string()}));
}

// Opening a named pipe for reading waits for a writer: handed to the loader, it would hang the
// program. Only files and folders are taken, in a folder and on their own.
TEST_F(Drops, NamedPipesAreNeitherOpenedNorLoaded) {
    // The names end in .png and .qdm, as real images and projects do. The extension alone can't
    // tell a pipe from a file, so the kind of the directory entry has to be looked at.
    ASSERT_EQ(mkfifo((folder / "images" / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "pipe.qdm").c_str(), 0600), 0);
    EXPECT_TRUE(target.OnDrop({Path("images")}));
    EXPECT_EQ(handler.loaded, (std::vector<std::string>{"a.png", "b.png"}));
    // The handler keeps adding to its list, so it is emptied before the next drop is judged.
    handler.loaded.clear();
    // A project drop would open the pipe.
    ASSERT_EQ(target.OnDragEnter({Path("pipe.qdm")}), CmvDropTarget::kNone);
    EXPECT_FALSE(target.OnDrop({Path("pipe.qdm")}));
    // One usable file is enough for the copy effect and a successful drop. The pipe is left out of
    // the list and doesn't spoil the file beside it.
    EXPECT_EQ(target.OnDragEnter({Path("images/pipe.png"), Path("shot.png")}), CmvDropTarget::kCopy);
    EXPECT_TRUE(target.OnDrop({Path("images/pipe.png"), Path("shot.png")}));
    EXPECT_EQ(handler.loaded, (std::vector<std::string>{"shot.png"}));
}

// A missing project is refused while it is still being dragged, but the one-letter path "x" gets
// the copy effect and is refused at the drop. The effect shown is therefore no promise that
// something will be loaded, and the result of OnDrop() has to be checked as well.
TEST_F(Drops, AMissingProjectOrAShortPathShowsNoEffectAndDropsNothing) {
    EXPECT_EQ(target.OnDragEnter({Path("gone.qdm")}), CmvDropTarget::kNone);
    EXPECT_FALSE(target.OnDrop({Path("gone.qdm")}));
    // The short path "a.q" yields an empty extension and not "q", so callers must be ready for an
    // empty result.
    EXPECT_EQ(CmvDropTarget::Extension(CqdString("a.q")).GetMultiByte(), std::string());
    EXPECT_EQ(target.OnDragEnter({CqdString("x")}), CmvDropTarget::kCopy);
    EXPECT_FALSE(target.OnDrop({CqdString("x")}));
    target.OnDragLeave();
    // The last drag entered with the copy effect. By now that answer is forgotten, and a further
    // move reports none.
    EXPECT_EQ(target.OnDragOver(), CmvDropTarget::kNone);
}

}  // namespace
