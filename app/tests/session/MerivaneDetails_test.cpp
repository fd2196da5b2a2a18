// Merivane in the small things a user meets on the way: a computation after a cancelled one, the
// keys that need Shift on the keyboard in use, Load Images steered into a folder, the status bar's
// word on a command that cannot run yet, a toolbar let float and docked again, the About picture
// closed by a click elsewhere, help without a browser and Save As of a new project. Each is
// checked as the user sees it.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/filectrl.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/Cmv3DView.h"
#include "app/CmvDialogs.h"
#include "app/CqdSplashScreen.h"
#include "app/tests/DialogInput.h"
#include "app/tests/ProgressProbe.h"
#include "app/tests/session/Session.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CtkKeymapLayout.h"
#include "toolkit/tests/TableKeymap.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"
#include "toolkit/wx/CqxProgressDlg.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

namespace fs = std::filesystem;
using namespace session;
using namespace session::ids;

// The keys of a US keyboard whose characters the tools are bound to: "=" on its own key and "+"
// with Shift on the same one (evdev codes).
const TableKeymap kUsKeys({{'=', {21, 0}}, {'+', {21, 1}}, {'-', {20, 0}}});

// How far from the middle of the 3D view the middle of the shot is shown, in degrees.
double DegreesOffCentre(Program& program, CqdShot& shot) {
    const CqdCameraParameters viewing = program.View3D().GetViewingCamera();
    const CqdVect3<double> centre = CameraPixelToWorldRay(
        viewing.ToDisto1Camera(), CqdVect2<double>(viewing.principalPointX, viewing.principalPointY));
    return Degrees(std::acos(std::clamp(centre.Dot(Axis(CameraOf(shot))), -1.0, 1.0)));
}

// A fresh run folder with one picture, "left.png", in its sub-folder "shots": the sub-folder.
std::string FolderOfOnePicture(const std::string& name) {
    const std::string images = RunFolder(name) + "/shots";
    fs::create_directories(images);
    fs::copy_file(fs::path(MV_SOURCE_DIR) / "app/tests/data/left.png", images + "/left.png");
    return images;
}

// File > Exit, saying No if the program asks to save the project.
void LeaveWithoutSaving(Program& program) {
    if (program.Kernel().GetDatabase()->IsModified()) program.Box().answers.push_back(CqxBoxResult::No);
    EXPECT_TRUE(program.Exit());
}

TEST(MerivaneDetails, AShotIsStitchedAfterACancelledPreview) {
    const std::string folder = SampleFolder("cancelled-preview");
    Start start(folder, {folder + "/sample.qdm"});
    start.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        CqdShot& shot = *Shots(kernel)["gains6_3"];
        // One shot of the sample taken out of the stitch, where it stays in place.
        program.Click(program.StripWindow(), Thumbnail(program, shot));
        program.Command(kUnstitchImage);
        ASSERT_EQ(shot.GetStitchIndex(), 0);
        // A cubic preview, cancelled at its first step.
        int cancels = 0;
        {
            ProgressProbe cancel([&] {
                for (wxWindow* child : program.Frame().GetChildren())
                    if (auto* dialog = dynamic_cast<CqxProgressDlg*>(child); dialog && !dialog->IsCancelled()) {
                        apptest::Click(*dialog, wxID_CANCEL);
                        ++cancels;
                    }
            });
            AnswerRenderSetup(program, "Cubical", folder + "/out", "cube", 512, true);
            program.Command(kRender);
        }
        EXPECT_EQ(cancels, 1);
        // The shot stitched again: no question whether to place it by hand.
        program.Command(kStitchImage);
        EXPECT_NE(shot.GetStitchIndex(), 0) << "the stitch stopped as the preview had been asked to";
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneDetails, KeysThatNeedShiftOnTheKeyboardInUseWork) {
    const std::string folder = SampleFolder("shifted-keys");
    Start start(folder, {folder + "/sample.qdm"});
    start.script = [&](Program& program) {
        wxWindow& view = program.View3DWindow();
        // On a US keyboard "+" is Shift and the "=" key: it zooms in by ten pixels of focal length.
        const CtkKeymapLayout us(kUsKeys);
        const CqdKeyboardLayout* display = CqdKeyboardLayout::SetCurrent(&us);
        const double focal = program.View3D().GetViewingCamera().focal;
        program.Key(view, '=', true);
        EXPECT_NEAR(program.View3D().GetViewingCamera().focal, focal + 10, 1e-6) << "Shift and = did not zoom in";
        // On a German keyboard "=" is Shift and 0: it looks at the selected shot.
        const CtkKeymapLayout german(TableKeymap::German());
        CqdKeyboardLayout::SetCurrent(&german);
        CqdShot& shot = *Shots(program.Kernel())["gains6_4"];
        program.Click(program.StripWindow(), Thumbnail(program, shot));
        EXPECT_GT(DegreesOffCentre(program, shot), 10) << "the view looks at the shot already";
        program.Key(view, '0', true);
        EXPECT_LT(DegreesOffCentre(program, shot), 1) << "Shift and 0 did not look at the shot";
        CqdKeyboardLayout::SetCurrent(display);
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneDetails, LoadImagesOpensAFolderGivenWithEnterAndTakesAFileFromIt) {
    const std::string images = FolderOfOnePicture("browse-into-folder");
    Start start(fs::path(images).parent_path().string());
    start.script = [&](Program& program) {
        program.DismissSplash();
        program.Answer<CqxImageBrowserDlg>([&](CqxImageBrowserDlg& browser) {
            wxFileCtrl& files = *browser.GetFileCtrl();
            // The folder selected in the list (or typed), then Enter, which the dialog's default
            // button takes.
            browser.SelectFile(CqdString(images));
            ASSERT_TRUE(guitest::PumpUntil([&] { return browser.GetCurrentPath().GetMultiByte() == images; }));
            apptest::Click(browser, wxID_OK);
            EXPECT_TRUE(browser.IsModal()) << "Enter on a folder ended the dialog";
            EXPECT_TRUE(guitest::PumpUntil([&] { return files.GetDirectory().utf8_string() == images; }))
                << "Enter on the folder did not open it: the list shows " << files.GetDirectory().utf8_string();
            // In it, the image.
            browser.SelectFile(CqdString(images + "/left.png"));
            ASSERT_TRUE(
                guitest::PumpUntil([&] { return browser.GetCurrentPath().GetMultiByte() == images + "/left.png"; }));
            apptest::Click(browser, wxID_OK);
        });
        program.Command(kLoadImages);
        EXPECT_EQ(Shots(program.Kernel()).count("left"), 1u);
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneDetails, AClickElsewhereClosesAboutAndDoesWhatItWasAimedAt) {
    const std::string folder = SampleFolder("about-click-elsewhere");
    Start start(folder, {folder + "/sample.qdm"});
    start.script = [&](Program& program) {
        program.DismissSplash();
        program.Command(kAbout);
        CqdSplashScreen* about = program.ShownSplash();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->IsPainted());
        // A click on a thumbnail of the strip.
        CqdShot& shot = *Shots(program.Kernel())["gains6_2"];
        ASSERT_FALSE(program.Kernel().IsSelected(shot.GetElementId()));
        program.Click(program.StripWindow(), Thumbnail(program, shot));
        EXPECT_TRUE(guitest::PumpUntil([&] { return !about->IsSplashShown(); })) << "About stayed";
        EXPECT_TRUE(program.Kernel().IsSelected(shot.GetElementId())) << "the click was swallowed";
        EXPECT_EQ(wxWindow::GetCapture(), nullptr);
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

// The standard toolbar's place in the frame's dock manager.
wxAuiPaneInfo& ToolBarPane(Program& program) {
    return program.Frame().GetDockManager().GetPane(program.Frame().GetToolBarControl());
}

TEST(MerivaneDetails, AFloatedToolbarDocksBackAndShowsAfterARestart) {
    const std::string folder = RunFolder("floating-toolbar");
    Start start(folder);
    start.script = [&](Program& program) {
        program.DismissSplash();
        wxAuiToolBar& bar = *program.Frame().GetToolBarControl();
        // Let float, as its gripper dragged off the frame leaves it.
        ToolBarPane(program).Float().FloatingPosition(300, 300);
        program.Frame().GetDockManager().Update();
        ASSERT_TRUE(ToolBarPane(program).IsFloating());
        // A double click on it docks it where it was.
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetEventObject(&bar);
        click.SetPosition(wxPoint(3, 3));
        bar.ProcessWindowEvent(click);
        guitest::Pump();
        EXPECT_TRUE(ToolBarPane(program).IsDocked()) << "a double click left the toolbar floating";
        EXPECT_EQ(ToolBarPane(program).dock_direction, wxAUI_DOCK_TOP);
        // Floating again when the program ends.
        ToolBarPane(program).Float().FloatingPosition(300, 300);
        program.Frame().GetDockManager().Update();
        EXPECT_TRUE(program.Exit());
    };
    ASSERT_EQ(session::Run(start), 0);
    Start again(folder);
    again.script = [&](Program& program) {
        program.DismissSplash();
        EXPECT_TRUE(program.IsChecked(kViewToolBar));
        wxAuiPaneInfo& pane = ToolBarPane(program);
        EXPECT_TRUE(pane.IsFloating());
        ASSERT_NE(pane.frame, nullptr);
        EXPECT_TRUE(guitest::PumpUntil([&] { return pane.frame->IsShownOnScreen(); }))
            << "the Standard Toolbar is ticked but not on the screen";
        EXPECT_TRUE(program.Exit());
    };
    EXPECT_EQ(session::Run(again), 0);
}

TEST(MerivaneDetails, PointingAtStitchSaysTheShotMustFirstBeDraggedOntoTheSphere) {
    const std::string images = FolderOfOnePicture("stitch-prompt");
    Start start(fs::path(images).parent_path().string());
    start.script = [&](Program& program) {
        program.DismissSplash();
        AnswerImageBrowser(program, images + "/left.png");
        program.Command(kLoadImages);
        CqdShot& shot = *Shots(program.Kernel())["left"];
        program.Click(program.StripWindow(), Thumbnail(program, shot));
        ASSERT_TRUE(program.Kernel().IsSelected(shot.GetElementId()));
        EXPECT_FALSE(program.IsEnabled(kStitchImage)) << "the shot is not on the sphere yet";
        // The pointer on the grey Stitch button of the toolbar.
        wxAuiToolBar& bar = *program.Frame().GetToolBarControl();
        const wxRect button = bar.GetToolRect(CtkWxIdFromCommand(kStitchImage));
        ASSERT_FALSE(button.IsEmpty());
        program.Hover(bar, CqdPoint(button.x + button.width / 2, button.y + button.height / 2));
        EXPECT_EQ(program.Frame().GetStatusBarControl()->GetStatusText(0).utf8_string(),
                  "Stitch the selected image; an image from the Image Strip must first be dragged onto the sphere");
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneDetails, HelpWithoutABrowserSaysSoAndWhereThePageIs) {
    Start start(RunFolder("help-without-browser"));
    start.script = [&](Program& program) {
        program.DismissSplash();
        program.SetBrowserInstalled(false);
        program.Command(kHelp);
        ASSERT_EQ(program.Opened().size(), 1u);
        const std::string page = program.Opened().front();
        EXPECT_TRUE(fs::is_regular_file(page)) << page;
        EXPECT_EQ(
            program.BoxTexts(),
            std::vector<std::string>{"No web browser is installed to show the help. The help page is " + page + "."});
        EXPECT_TRUE(program.Exit());
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneDetails, SaveAsOfANewProjectProposesTheFolderOfItsImages) {
    const std::string images = FolderOfOnePicture("save-as-folder");
    Start start(fs::path(images).parent_path().string());
    start.script = [&](Program& program) {
        program.DismissSplash();
        AnswerImageBrowser(program, images + "/left.png");
        program.Command(kLoadImages);
        program.ChooseFiles({});
        program.Command(kFileSaveAs);
        ASSERT_FALSE(program.FileRequests().empty());
        EXPECT_EQ(program.FileRequests().back().fileName.GetMultiByte(), images + "/Untitled.qdm");
        LeaveWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

}  // namespace
