// The main window after the program's start-up with the test project: its title, views and bars,
// the document's title and recent files, the frame's own command states, the preview windows,
// full screen and Arrange Icons.
#include "app/CMainFrame.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/colordlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvDialogs.h"
#include "app/CmvDoc.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvDropTarget.h"
#include "app/CmvSheets.h"
#include "app/tests/AppTest.h"
#include "core/CmvDefaultMessages.h"
#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPublisher.h"
#include "core/CqdVirtualKey.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/tests/ProjectTestSupport.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqdColorChooser.h"
#include "toolkit/CqdThumbnail.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/CtkKeyboardState.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdFormatOptionsDlg.h"
#include "toolkit/wx/CqdImageStripView.h"
#include "toolkit/wx/CtkViewBar.h"
#include "toolkit/wx/CtkViewContainer.h"
#include "toolkit/wx/CtkWxCommands.h"

namespace {

// The frame comes from the start-up of the test environment and is dereferenced unchecked, so
// these tests need that start-up to have worked.
CMainFrame& Frame() { return *CmvGetMainFrame(); }

// The recorder starts enabled and unchecked, and the result of OnCmdMsg is dropped. A command that
// nothing answers therefore reads as enabled; a disabled or checked state proves that a handler
// set it.
apptest::RecordingUI Update(int command) {
    apptest::RecordingUI ui(true);
    Frame().OnCmdMsg(command, CtkCmdTarget::kUpdateCommandUi, &ui, nullptr);
    return ui;
}

// The tests share one application, so most open the project first and many open it again at the
// end for the next one. A failed ASSERT in here leaves this helper only; the calling test runs on.
void OpenTiny() { ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("tiny.qdm")))); }

TEST(CMainFrame, StartsWithTheProjectTheViewsAndTheBars) {
    OpenTiny();
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(frame.GetTitle().utf8_string(), "tiny.qdm - Merivane");
    ASSERT_NE(frame.GetMainView(), nullptr);
    EXPECT_TRUE(frame.GetMainView()->IsShown());
    // The cast brings both pointers to the same base type, so this compares the identity of the
    // view.
    EXPECT_EQ(static_cast<CmvGLView*>(CmvGet3DView()), frame.GetMainView());
    ASSERT_NE(frame.GetToolBarControl(), nullptr);
    EXPECT_EQ(frame.GetToolBarControl()->GetToolCount(), 22u);
    ASSERT_NE(frame.GetStatusBarControl(), nullptr);
    EXPECT_EQ(frame.GetStatusBarControl()->GetFieldsCount(), 4);
    ASSERT_NE(frame.GetViewBar(), nullptr);
    EXPECT_EQ(frame.GetViewBar()->GetTitle().GetMultiByte(), std::string("2D View"));
    EXPECT_TRUE(frame.IsImageStripVisible());
    EXPECT_NE(CmvGet2DView(), nullptr);
    EXPECT_NE(frame.GetMenuBar(), nullptr);
}

TEST(CMainFrame, OpeningAddsTheProjectToTheFourRecentFiles) {
    CmvDocTemplate& docTemplate = *CmvGetApp()->GetDocTemplate();
    OpenTiny();
    ASSERT_FALSE(docTemplate.GetRecentFiles().empty());
    EXPECT_EQ(docTemplate.GetRecentFiles().front().GetMultiByte(), apptest::DataPath("tiny.qdm"));
    // Five paths, numbered 0 to 4, go into a list that keeps four. The last one added stands
    // first, so File1 in the profile is /nowhere/4.qdm, and the test project has been pushed out
    // until it is opened again below.
    for (int i = 0; i < 5; ++i) docTemplate.AddToRecentFileList(CqdString("/nowhere/" + std::to_string(i) + ".qdm"));
    EXPECT_EQ(docTemplate.GetRecentFiles().size(), 4u);
    EXPECT_EQ(
        CmvGetApp()->GetProfileString(CqdString("Recent File List"), CqdString("File1"), CqdString()).GetMultiByte(),
        std::string("/nowhere/4.qdm"));
    OpenTiny();
    EXPECT_EQ(docTemplate.GetRecentFiles().front().GetMultiByte(), apptest::DataPath("tiny.qdm"));
}

TEST(CMainFrame, AFailedOpenLeavesAnEmptyProjectWithTheDefaultTitle) {
    scripted::Box box;
    // The scripted box above takes the error message, which would otherwise wait for a user.
    EXPECT_FALSE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("missing.qdm"))));
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("Untitled"));
    EXPECT_EQ(Frame().GetTitle().utf8_string(), "Untitled - Merivane");
    EXPECT_TRUE(CmvGetKernel()->GetDatabase()->GetShotIterator().IsDone());
    OpenTiny();
}

TEST(CMainFrame, NewShowsTheNewProjectsTitleNotTheOldOnes) {
    OpenTiny();
    ASSERT_EQ(Frame().GetTitle().utf8_string(), "tiny.qdm - Merivane");
    // No box is scripted here, so the test counts on a freshly opened project being unmodified and
    // New asking nothing.
    EXPECT_TRUE(CmvGetApp()->GetDocTemplate()->OnFileNew());
    EXPECT_EQ(Frame().GetTitle().utf8_string(), "Untitled - Merivane");
    OpenTiny();
}

TEST(CMainFrame, NewAfterAnEditAsksTheSaveQuestion) {
    OpenTiny();
    CmvGetKernel()->GetDatabase()->SetModified(true);
    scripted::Box box;
    // The answers are used in order. Cancel stops the first New and keeps tiny.qdm open; No lets
    // the second one drop the edit, so one box has been shown after the first call and two after
    // the second.
    box.answers = {CqxBoxResult::Cancel, CqxBoxResult::No};
    CmvDocTemplate& docTemplate = *CmvGetApp()->GetDocTemplate();
    EXPECT_FALSE(docTemplate.OnFileNew());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("tiny.qdm"));
    EXPECT_TRUE(docTemplate.OnFileNew());
    EXPECT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("Untitled"));
    EXPECT_TRUE(CmvGetKernel()->GetDatabase()->GetShotIterator().IsDone());
    OpenTiny();
}

TEST(CMainFrame, SaveAsRetitlesAndTheRescueSaveWritesTheProject) {
    OpenTiny();
    const std::string folder = testing::TempDir();
    const std::string path = folder + "/renamed.qdm";
    EXPECT_TRUE(CmvGetDocument()->OnSaveDocument(CqdString(path)));
    EXPECT_EQ(Frame().GetTitle().utf8_string(), "renamed.qdm - Merivane");
    const std::string rescue = folder + "/rescue.qdm";
    CmvGetDocument()->SaveTo(CqdString(rescue));
    std::FILE* file = std::fopen(rescue.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is zeroed and at most 63 of its 64 bytes are read, so the text is terminated even
    // for a longer file.
    char head[64] = {};
    std::fread(head, 1, sizeof head - 1, file);
    std::fclose(file);
    EXPECT_NE(std::string(head).find("<?xml"), std::string::npos);
    OpenTiny();
}

TEST(CMainFrame, AProjectsSceneObjectsSurviveOpenAndSave) {
    // The test project with a material and a scene object holding a one-triangle mesh.
    const std::string folder = testing::TempDir();
    const std::string source = folder + "/scene.qdm";
    const std::string saved = folder + "/scene-saved.qdm";
    {
        std::ifstream in(apptest::DataPath("tiny.qdm"));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string scene =
            "<MTL i=\"7\" n=\"Paint\"><C r=\"10\" g=\"20\" b=\"30\"/></MTL>"
            "<SOBJ n=\"Box\"><MESH><V/><V x=\"1\"/><V y=\"1\"/><F v=\"1 2 3\"/><MG m=\"7\" f=\"1\"/></MESH>"
            "</SOBJ></QDML>";
        // The last closing tag, 7 characters long, gives way to the scene, which ends with a
        // closing tag of its own, so the file stays well formed.
        text.replace(text.rfind("</QDML>"), 7, scene);
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before the document opens it.
        std::ofstream(source) << text;
        // The pictures go beside the new project file. Overwriting matters because the temporary
        // folder may still hold them from an earlier run, and copy_file would then throw.
        for (const char* image : {"left.png", "right.png"})
            std::filesystem::copy_file(apptest::DataPath(image), folder + "/" + image,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(source)));
    ASSERT_TRUE(CmvGetDocument()->OnSaveDocument(CqdString(saved)));
    std::ifstream in(saved);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The saved text is searched for tags and the material's name only; the order of attributes
    // and the layout of the file are left free.
    EXPECT_NE(written.find("<MTL"), std::string::npos);
    EXPECT_NE(written.find("n=\"Paint\""), std::string::npos);
    EXPECT_NE(written.find("<SOBJ"), std::string::npos);
    EXPECT_NE(written.find("<MESH"), std::string::npos);
    OpenTiny();
}

TEST(CMainFrame, AFailedOpenSaysWhichSceneElementIsWrongAndWhy) {
    // The test project with a scene object whose mesh names a vertex past the end: the project
    // is refused whole, and the box names the file, the scene object and the mesh's fault.
    const std::string path = testing::TempDir() + "/bad-mesh.qdm";
    {
        std::ifstream in(apptest::DataPath("tiny.qdm"));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        text.replace(text.rfind("</QDML>"), 7,
                     "<SOBJ n=\"Box\"><MESH><V/><V x=\"1\"/><V y=\"1\"/><F v=\"1 2 4\"/></MESH></SOBJ></QDML>");
        std::ofstream(path) << text;
    }
    scripted::Box box;
    EXPECT_FALSE(CmvGetDocument()->OnOpenDocument(CqdString(path)));
    // The whole list of events is compared, so the beep must come before the message and nothing
    // else may be shown. The mesh has 3 vertices counted from 1, so the face \"1 2 4\" is reported
    // as naming vertex 4 of 3.
    EXPECT_EQ(box.events, (std::vector<std::string>{"beep",
                                                    "show Error during file load. Reverting to an empty document.\n"
                                                    "bad-mesh.qdm: SOBJ \"Box\": MESH: face 1 names vertex 4 of 3"}));
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("Untitled"));
    EXPECT_TRUE(CmvGetKernel()->GetDatabase()->GetShotIterator().IsDone());
    OpenTiny();
}

TEST(CMainFrame, FileCommandsFollowTheClosePanoramaModeAndTheShots) {
    OpenTiny();
    // The command number is added to the failure text, since the loop puts several commands
    // through one line.
    for (int command : {57600, 57601, 57665, 57603, 57604}) EXPECT_TRUE(Update(command).enabled) << command;
    CmvGetKernel()->SetClosePanoramaMode(true);
    for (int command : {57600, 57601, 57665, 57603, 57604, 57616}) EXPECT_FALSE(Update(command).enabled) << command;
    // The mode belongs to the shared kernel; left on, it would keep these commands disabled in the
    // tests that follow.
    CmvGetKernel()->SetClosePanoramaMode(false);
    CmvGetDocument()->OnNewDocument();
    // An empty document has no shots: 57603 is off, while 57600 stays on, so the mode is not what
    // disables it here.
    EXPECT_FALSE(Update(57603).enabled);
    EXPECT_TRUE(Update(57600).enabled);
    OpenTiny();
}

TEST(CMainFrame, HiddenStripHasNoViewAndNoCheckMark) {
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.IsImageStripVisible());
    frame.ToggleImageStrip();
    EXPECT_FALSE(frame.IsImageStripVisible());
    EXPECT_EQ(frame.Get2DView(), nullptr);
    EXPECT_FALSE(Update(32032).checked);
    // This runs while there is no 2D view. Nothing is checked about its effect, so the test asks
    // only that the call comes back without one.
    frame.ExecuteLocalCommand(7, -1);
    // Showing the strip again also restores the state that this test and others assert at their
    // start.
    frame.ToggleImageStrip();
    EXPECT_TRUE(Update(32032).checked);
}

TEST(CMainFrame, FirstPreviewIsAHiddenWindowAtTheTopLeftShownAtTheSizeAsked) {
    CMainFrame& frame = Frame();
    // Asking for the preview is what creates its window, so this line must come before the window
    // is fetched below. The test also needs a preview that has not been shown or resized before,
    // as it checks the first size of 800 by 400.
    ASSERT_NE(frame.GetCubicPreview(), nullptr);
    wxFrame* window = frame.GetCubicPreviewWindow()->GetWindow();
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(window->GetClientSize(), wxSize(800, 400));
    EXPECT_EQ(window->GetTitle().utf8_string(), "Preview");
    frame.ShowCubicPreview(750, 450);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetClientSize(), wxSize(750, 450));
    // Closed, it is made again at the next use.
    window->Close(true);
    // wx deletes a closed frame later, while events are handled, so the test pumps until the
    // holder reports no window. The old window pointer must not be used after this; the last check
    // asks for the window anew.
    apptest::PumpUntil([&] { return !frame.GetCubicPreviewWindow()->IsCreated(); });
    ASSERT_NE(frame.GetCubicPreview(), nullptr);
    EXPECT_FALSE(frame.GetCubicPreviewWindow()->GetWindow()->IsShown());
}

TEST(CMainFrame, FullScreenHidesTheBarsAndLeavingItShowsThemAgain) {
    CMainFrame& frame = Frame();
    // One command both enters and leaves full screen, so the calls must come in pairs or the
    // shared frame stays without its bars.
    auto toggle = [&] { frame.OnCmdMsg(40000, CtkCmdTarget::kCommand, nullptr, nullptr); };
    toggle();
    apptest::Pump();
    EXPECT_FALSE(frame.GetToolBarControl()->IsShown());
    EXPECT_FALSE(frame.GetStatusBarControl()->IsShown());
    EXPECT_FALSE(frame.IsImageStripVisible());
    toggle();
    apptest::Pump();
    EXPECT_TRUE(frame.GetToolBarControl()->IsShown());
    EXPECT_TRUE(frame.GetStatusBarControl()->IsShown());
    EXPECT_TRUE(frame.IsImageStripVisible());
}

}  // namespace

namespace {

TEST(CMainFrame, AMissingMessageFileGivesOneInformationBoxAndEnglishTexts) {
    scripted::Box box;
    // The message server is shared by the whole program. Loading a file that does not exist puts
    // it into the state that the validation below must report and recover from.
    CqdMessageServer::GetInstance().Load(CqdString(apptest::DataPath("missing.strings")));
    EXPECT_FALSE(CmvValidateMessages());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(),
              std::string("Invalid message file. The application will revert to default language settings (English)."));
    EXPECT_EQ(box.shown[0].style.icon, CqxBoxIcon::Information);
    // The text is there although no file was read, which shows that the built-in English table is
    // in use after the validation.
    EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(5).GetMultiByte(), std::string("Rendering..."));
}

}  // namespace

namespace {

TEST(CMainFrame, PropertiesShowsOneSheetAgainAndAgain) {
    CMainFrame& frame = Frame();
    frame.ExecuteLocalCommand(5, -1);
    CmvPropertySheet* sheet = frame.GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_EQ(sheet->GetTitle().utf8_string(), "Properties");
    // The sheet is hidden and not destroyed, so the second command can bring back the same object;
    // the pointer comparison below would fail if a new sheet were made.
    sheet->Hide();
    frame.ExecuteLocalCommand(5, -1);
    EXPECT_EQ(frame.GetPropertySheet(), sheet);
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_EQ(frame.GetFloatingSheet(), sheet);
    sheet->Hide();
}

}  // namespace

namespace {

TEST(CMainFrame, ACloseDuringAComputationIsRefusedAndCancelsIt) {
    CMainFrame& frame = Frame();
    // The dialog stands for a running computation. It is made with new because wx windows are
    // deleted through Destroy, and the pump after that call gives wx the chance to do it.
    auto* dialog = new CmvProgress1BarDlg;
    ASSERT_TRUE(dialog->CreateModeless(&frame));
    apptest::Pump();
    // Close without force sends a close event that the frame may veto. The checks below need both
    // halves: the frame is still there and shown, and the dialog has been told to cancel.
    frame.Close();
    apptest::Pump();
    EXPECT_EQ(CmvGetMainFrame(), &frame);
    EXPECT_TRUE(frame.IsShown());
    EXPECT_TRUE(dialog->IsCancelled());
    dialog->Destroy();
    apptest::Pump();
}

}  // namespace

namespace {

TEST(CMainFrame, OnlyChangesMakeTheProjectAskToBeSaved) {
    OpenTiny();
    CmvkKernel& kernel = *CmvGetKernel();
    // Looking: choosing shots, turning and zooming the view.
    Frame().ExecuteLocalCommand(CmvCommands::kSelectAll, -1);
    // Selecting and clearing the selection changes what is shown, not what is saved, so the
    // modified flag has to stay off through it and the view update.
    kernel.ClearSelectionOfType(1);
    kernel.UpdateViewData();
    apptest::Pump();
    EXPECT_FALSE(kernel.GetDatabase()->IsModified()) << "only looked at";
    // A change, then a save: nothing is left to save, however long the program idles.
    kernel.GetDatabase()->GetRenderParams().outputWidth += 1;
    // The width was changed through a reference into the database, so the test sets the flag
    // itself.
    kernel.GetDatabase()->SetModified(true);
    ASSERT_TRUE(CmvGetDocument()->OnSaveDocument(CqdString(testing::TempDir() + "/saved.qdm")));
    // Several pumps give idle-time updates the chance to run, any of which could wrongly set the
    // flag again.
    for (int i = 0; i < 5; ++i) apptest::Pump();
    EXPECT_FALSE(kernel.GetDatabase()->IsModified());
    scripted::Box box;
    // True means that the caller may go on. No answer is scripted, as no question is expected.
    EXPECT_TRUE(CmvGetDocument()->SaveModified());
    EXPECT_TRUE(box.shown.empty()) << "asked to save right after saving";
    OpenTiny();
}

TEST(CMainFrame, TheSaveQuestionComesFromTheMessageTable) {
    OpenTiny();
    CmvGetKernel()->GetDatabase()->SetModified(true);
    CqdMessageServer& messages = CqdMessageServer::GetInstance();
    // A copy of the English text is kept, since the table entry is replaced for the whole program.
    const CqdString english = messages.GetMessage(61442);
    messages.SetMessage(61442, CqdString("%s speichern?"));
    scripted::Box box;
    box.answers = {CqxBoxResult::Cancel};
    EXPECT_FALSE(CmvGetDocument()->SaveModified());
    // The text goes back before the first ASSERT, which could leave the test early and let the
    // changed question reach later tests.
    messages.SetMessage(61442, english);
    ASSERT_EQ(box.shown.size(), 1u);
    // The title takes the place of %s, so the replaced entry gives \"tiny.qdm speichern?\" and
    // proves that the question is read from the table when it is asked.
    EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("tiny.qdm speichern?"));
    OpenTiny();
}

TEST(CMainFrame, TheStandardToolbarDocksOnEverySideAndFloats) {
    CMainFrame& frame = Frame();
    wxAuiToolBar* bar = frame.GetToolBarControl();
    ASSERT_NE(bar, nullptr);
    wxAuiPaneInfo& pane = frame.GetDockManager().GetPane(bar);
    // GetPane answers an unknown window with an empty pane whose IsOk is false, so this shows that
    // the bar is managed at all before its flags are read.
    ASSERT_TRUE(pane.IsOk()) << "a bar of the dock manager";
    EXPECT_TRUE(pane.IsToolbar());
    EXPECT_TRUE(pane.IsFloatable());
    EXPECT_TRUE(pane.IsTopDockable() && pane.IsBottomDockable() && pane.IsLeftDockable() && pane.IsRightDockable());
    // The grip may be the pane's or the toolbar's own; either one lets the user drag the bar.
    EXPECT_TRUE(pane.HasGripper() || bar->HasFlag(wxAUI_TB_GRIPPER)) << "nothing to take it by";
    // Float changes only the pane's description; the manager moves the window when Update is
    // called. The same holds for docking below, which also puts the bar back for other tests.
    pane.Float();
    frame.GetDockManager().Update();
    EXPECT_TRUE(frame.GetDockManager().GetPane(bar).IsFloating());
    frame.GetDockManager().GetPane(bar).Dock().Top();
    frame.GetDockManager().Update();
    EXPECT_TRUE(frame.GetDockManager().GetPane(bar).IsDocked());
    // Window > Standard Toolbar hides and shows it, with its check mark.
    frame.OnCmdMsg(59392, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_FALSE(Update(59392).checked);
    EXPECT_FALSE(bar->IsShown());
    // The second command undoes the first, so the bar is visible again for the tests that read it.
    frame.OnCmdMsg(59392, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_TRUE(Update(59392).checked);
    EXPECT_TRUE(bar->IsShown());
}

// The lock keys as a test says.
class LockKeys : public CtkKeyboardState {
public:
    bool IsKeyDown(std::uint32_t) const override { return false; }
    // A lock counts as on when its key is in the set, so a test switches locks by assigning the
    // set and does not depend on the real keyboard.
    bool IsKeyToggled(std::uint32_t key) const override { return toggled.count(key) != 0; }
    std::set<std::uint32_t> toggled;
};

TEST(CMainFrame, TheStatusBarShowsTheLockKeysAndThePromptOfTheCommandPointedAt) {
    CMainFrame& frame = Frame();
    wxStatusBar& bar = *frame.GetStatusBarControl();
    LockKeys keys;
    // SetCurrent hands back the state in use before. It must be put back before this function
    // ends, as keys is a local object that the program would otherwise keep pointing to.
    const CtkKeyboardState* previous = CtkKeyboardState::SetCurrent(&keys);
    // Each case gives the locks that are on and the texts expected in fields 1 to 3. With NUM and
    // SCROLL on, field 1 is empty and the others read NUM and SCRL.
    const struct {
        std::set<std::uint32_t> on;
        const char *caps, *num, *scroll;
    } cases[] = {{{}, "", "", ""}, {{VK_CAPITAL}, "CAP", "", ""}, {{VK_NUMLOCK, VK_SCROLL}, "", "NUM", "SCRL"}};
    for (const auto& c : cases) {
        keys.toggled = c.on;
        frame.UpdateIndicators();
        EXPECT_EQ(bar.GetStatusText(1).utf8_string(), c.caps);
        EXPECT_EQ(bar.GetStatusText(2).utf8_string(), c.num);
        EXPECT_EQ(bar.GetStatusText(3).utf8_string(), c.scroll);
    }
    CtkKeyboardState::SetCurrent(previous);
    // A menu item under the pointer: its prompt, from the message table.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, CtkWxIdFromCommand(32000));
    // The event is handed straight to the frame, so neither an open menu nor a real pointer is
    // needed.
    frame.ProcessWindowEvent(highlight);
    EXPECT_EQ(bar.GetStatusText(0).utf8_string(),
              "Stitch the selected image; an image from the Image Strip must first be dragged onto the sphere");
    // A toolbar button under the pointer, then none.
    wxAuiToolBar* tools = frame.GetToolBarControl();
    const wxRect button = tools->GetToolRect(CtkWxIdFromCommand(32011));
    wxMouseEvent over(wxEVT_MOTION);
    // Two pixels in from the button's corner lies inside its rectangle, so the toolbar's own hit
    // test finds the tool.
    over.SetPosition(button.GetPosition() + wxPoint(2, 2));
    over.SetEventObject(tools);
    tools->ProcessWindowEvent(over);
    EXPECT_EQ(bar.GetStatusText(0).utf8_string(), "Equalize all the images");
    EXPECT_EQ(tools->FindTool(CtkWxIdFromCommand(32011))->GetShortHelp().utf8_string(), "Equalization");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(tools);
    // Once the pointer has left the toolbar, the prompt must give way to the idle text.
    tools->ProcessWindowEvent(leave);
    EXPECT_EQ(bar.GetStatusText(0).utf8_string(), "Ready");
}

TEST(CMainFrame, TheMenusShowTheToolsShortcutsWithoutTakingThemAsAccelerators) {
    wxMenuBar* bar = Frame().GetMenuBar();
    // Each case holds the shortcut text the label must contain and whether wx may also parse it as
    // an accelerator. An accelerator is handled before the key reaches the focused window, so
    // Enter or Delete must be text only for the tools to receive them, while Ctrl+L is a true menu
    // shortcut.
    const struct {
        int command;
        const char* shown;
        bool accelerator;
    } cases[] = {
        {32000, "Enter", false},       {32004, "Shift+Enter", false}, {32017, "Backspace", false},
        {32005, "Delete", false},      {32007, "=", false},           {32006, "Alt+LM", false},
        {32026, "Alt+Ctrl+LM", false}, {32027, "Alt+RM", false},      {32001, "Ctrl+L", true},
    };
    for (const auto& c : cases) {
        wxMenuItem* item = bar->FindItem(CtkWxIdFromCommand(c.command));
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_NE(item->GetItemLabel().utf8_string().find(c.shown), std::string::npos)
            << c.command << ": " << item->GetItemLabel().utf8_string();
        // GetAccel returns a new entry that the caller owns, or null when the label holds none;
        // the unique_ptr frees it.
        std::unique_ptr<wxAcceleratorEntry> accelerator(item->GetAccel());
        EXPECT_EQ(accelerator != nullptr, c.accelerator) << c.command;
    }
    // The Tech Center item shows its picture.
    wxMenuItem* techCenter = bar->FindItem(CtkWxIdFromCommand(32035));
    ASSERT_NE(techCenter, nullptr);
    EXPECT_TRUE(techCenter->GetBitmap().IsOk());
}

// The user picks a colour in the window system's colour dialog.
class PickColour : public wxExpectModalBase<wxColourDialog, PickColour> {
public:
    PickColour(const wxColour& picked, wxColour* offered) : m_picked(picked), m_offered(offered) {}

protected:
    // wx calls this in place of the dialog's modal loop. The method is const, so the colour the
    // dialog started with goes out through a pointer to the test's variable, and the returned id
    // becomes the result of ShowModal.
    int OnInvoked(wxColourDialog* dialog) const override {
        *m_offered = dialog->GetColourData().GetColour();
        guitest::PickColour(*dialog, m_picked);
        return wxID_OK;
    }

private:
    wxColour m_picked;
    // Not owned; the variable has to outlive the expected dialog.
    wxColour* m_offered;
};

TEST(CMainFrame, ColourButtonsOpenTheColourDialogOfTheWindowSystem) {
    CqdColorChooser* chooser = CqdColorChooser::GetCurrent();
    ASSERT_NE(chooser, nullptr) << "no colour chooser: the colour buttons do nothing";
    CqdColor color(10, 20, 30);
    wxColour offered;
    bool chose = false;
    // The colour goes in as the dialog's start and comes out as the choice: 10, 20, 30 is offered,
    // and 200, 100, 50 is left in the variable. wxTEST_DIALOG fails the test when the expected
    // dialog does not appear.
    wxTEST_DIALOG(chose = chooser->Choose(color), PickColour(wxColour(200, 100, 50), &offered));
    EXPECT_TRUE(chose);
    EXPECT_EQ(offered, wxColour(10, 20, 30)) << "the dialog starts from the button's colour";
    EXPECT_EQ(color, CqdColor(200, 100, 50));
    // A cancelled dialog must return false and leave the colour from the first choice untouched.
    wxTEST_DIALOG(chose = chooser->Choose(color), wxExpectDismissableModal<wxColourDialog>(wxID_CANCEL));
    EXPECT_FALSE(chose);
    EXPECT_EQ(color, CqdColor(200, 100, 50));
}

TEST(CMainFrame, TheOptionsOfAnOutputFormatOpenItsDialog) {
    CqdImageFormatSetupNotifier setup(CqdImageFormatSetupNotifier::kPng);
    // Publishing reaches the dialog only through a subscriber, so this also proves that the
    // program has registered one for the PNG options.
    wxTEST_DIALOG(CqdPublisher::Publish(setup), wxExpectDismissableModal<CqdPNGOptionsDlg>(wxID_CANCEL));
}

TEST(CMainFrame, TheSystemColoursAreTheThemes) {
    CtkSystemSettings& settings = CtkSystemSettings::GetCurrent();
    for (auto [color, theme] : {std::pair{CtkSystemColor::Window, wxSYS_COLOUR_WINDOW},
                                std::pair{CtkSystemColor::Highlight, wxSYS_COLOUR_HIGHLIGHT},
                                std::pair{CtkSystemColor::ButtonFace, wxSYS_COLOUR_BTNFACE}}) {
        // The expected value is asked of wx at run time, so the test holds under whatever theme is
        // in use. Only red, green and blue are compared.
        const wxColour expected = wxSystemSettings::GetColour(theme);
        EXPECT_EQ(settings.GetColor(color), CqdColor(expected.Red(), expected.Green(), expected.Blue()));
    }
}

TEST(CMainFrame, NoDropIsTakenWhileAComputationRuns) {
    OpenTiny();
    CMainFrame& frame = Frame();
    CmvDropTarget& target = *frame.GetFileDropTarget();
    const wxString image = wxString::FromUTF8(apptest::DataPath("left.png"));
    EXPECT_EQ(target.OnEnter(10, 10, wxDragCopy), wxDragCopy);
    auto* dialog = new CmvProgress1BarDlg;
    ASSERT_TRUE(dialog->CreateModeless(&frame));
    apptest::Pump();
    // The count is taken before the refused drop, so that a picture added in spite of the refusal
    // would show.
    const int shots = CmvGetKernel()->GetDatabase()->GetShotIterator().GetCount();
    EXPECT_EQ(target.OnEnter(10, 10, wxDragCopy), wxDragNone) << "the drag shows no drop";
    EXPECT_EQ(target.OnDragOver(10, 10, wxDragCopy), wxDragNone);
    // The drop is called directly, although the drag was already refused, because the target must
    // turn it down by itself as well.
    EXPECT_FALSE(target.OnDropFiles(10, 10, wxArrayString(1, &image)));
    EXPECT_EQ(CmvGetKernel()->GetDatabase()->GetShotIterator().GetCount(), shots);
    EXPECT_EQ(Frame().GetTitle().utf8_string(), "tiny.qdm - Merivane");
    dialog->Destroy();
    apptest::Pump();
    // With the dialog destroyed and its events handled, the same drag is accepted again, so the
    // refusal lasts only as long as the computation.
    EXPECT_EQ(target.OnEnter(10, 10, wxDragCopy), wxDragCopy);
}

// The test project with both shots' thumbnails remembered at one place of the strip.
std::string StackedProject(const ScratchFolder& folder) {
    // The folder must not hold these pictures yet: without the overwrite option, copy_file throws
    // when the target exists.
    for (const char* picture : {"left.png", "right.png"})
        std::filesystem::copy_file(apptest::DataPath(picture), folder.File(picture));
    std::ifstream in(apptest::DataPath("tiny.qdm"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replacing zero characters inserts the place before the name, giving row=\"2\" col=\"3\"
    // n=\"left\". If the name were not in the file, replace would throw for a position out of
    // range.
    for (const char* shot : {"n=\"left\"", "n=\"right\""}) text.replace(text.find(shot), 0, "row=\"2\" col=\"3\" ");
    const std::string path = folder.File("stacked.qdm");
    std::ofstream(path) << text;
    return path;
}

TEST(CMainFrame, ArrangeIconsLaysStackedThumbnailsOutInTheStripsCellsEachWithItsPicture) {
    ScratchFolder folder;
    ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(StackedProject(folder))));
    apptest::Pump();
    CqdImageStripView& strip = *Frame().Get2DView();
    // The pointers are taken before the arranging and read again after it, so the test relies on
    // the strip moving its thumbnails and not making new ones.
    std::vector<const CqdThumbnail*> thumbnails;
    for (auto it = CmvGetKernel()->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
        thumbnails.push_back(strip.GetThumbnail(it.GetKey()));
    ASSERT_EQ(thumbnails.size(), 2u);
    ASSERT_TRUE(thumbnails[0] && thumbnails[1]);
    // Equal rectangles at the start make sure that the different places found later come from the
    // command.
    ASSERT_EQ(thumbnails[0]->GetRect(), thumbnails[1]->GetRect()) << "stacked at their stored place";

    ASSERT_TRUE(Update(32015).enabled);
    wxCommandEvent arrange(wxEVT_MENU, CtkWxIdFromCommand(32015));
    Frame().ProcessWindowEvent(arrange);
    apptest::Pump();
    // Cells repeat every thumbnail size plus margin. If the size were 80 and the margin 10, a 64 x
    // 48 picture would be 80 x 60, its top at 10 + (80 - 60) / 2 = 20 and the second one's left
    // edge at 10 + 90 = 100.
    const int margin = strip.GetMargin(), cell = strip.GetThumbnailSize() + margin;
    const CqdRect first = thumbnails[0]->GetRect(), second = thumbnails[1]->GetRect();
    // 64 x 48 pictures: as wide as the cell, centred in its height.
    EXPECT_EQ(first.left, margin);
    EXPECT_EQ(first.top, margin + (strip.GetThumbnailSize() - first.Height()) / 2);
    EXPECT_EQ(second.left, first.left + cell) << "the next cell of the first row";
    EXPECT_EQ(second.top, first.top);

    // The qualified names call wxWindow's own methods whatever the view class declares. Refresh
    // marks the window for painting and Update paints it at once, so the buffer read below shows
    // the new layout.
    strip.wxWindow::Refresh();
    strip.wxWindow::Update();
    apptest::Pump();
    const wxImage painted = strip.GetBufferPicture();
    CqdPoint origin;
    // Thumbnail rectangles do not count the scrolling; taking the origin off turns a centre into a
    // position in the painted picture.
    strip.GetOrigin(origin);
    const CqdColor background = CqdApplication::GetPreferences()->Get2DBkColor();
    for (const CqdThumbnail* thumbnail : thumbnails) {
        ASSERT_TRUE(thumbnail->HasImage());
        const CqdPoint at = thumbnail->GetCentre() - origin;
        // The position is checked first, because wxImage must not be asked for a pixel outside its
        // bounds.
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < painted.GetWidth() && at.y < painted.GetHeight());
        const CqdColor shown(painted.GetRed(at.x, at.y), painted.GetGreen(at.x, at.y), painted.GetBlue(at.x, at.y));
        // Any colour other than the strip's background at the centre counts as a picture; an empty
        // or unpainted cell would show the background.
        EXPECT_FALSE(shown == background) << "a picture at " << at.x << "," << at.y;
    }
    // The shared document returns to the usual project while the scratch folder is still in scope.
    OpenTiny();
}

}  // namespace
