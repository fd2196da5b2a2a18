// The main window after the program's start-up with the test project: its title, views and bars,
// the document's title and recent files, the frame's own command states, the preview windows and
// full screen.
#include "app/CMainFrame.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvDialogs.h"
#include "app/CmvDoc.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvSheets.h"
#include "app/tests/AppTest.h"
#include "core/CmvDefaultMessages.h"
#include "core/CqdMessageServer.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CtkViewBar.h"
#include "toolkit/wx/CtkViewContainer.h"

namespace {

CMainFrame& Frame() { return *CmvGetMainFrame(); }

apptest::RecordingUI Update(int command) {
    apptest::RecordingUI ui(true);
    Frame().OnCmdMsg(command, CtkCmdTarget::kUpdateCommandUi, &ui, nullptr);
    return ui;
}

void OpenTiny() { ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("tiny.qdm")))); }

TEST(CMainFrame, StartsWithTheProjectTheViewsAndTheBars) {
    OpenTiny();
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(frame.GetTitle().utf8_string(), "tiny.qdm - Merivane");
    ASSERT_NE(frame.GetMainView(), nullptr);
    EXPECT_TRUE(frame.GetMainView()->IsShown());
    EXPECT_EQ(static_cast<CmvGLView*>(CmvGet3DView()), frame.GetMainView());
    ASSERT_NE(frame.GetToolBarControl(), nullptr);
    EXPECT_EQ(frame.GetToolBarControl()->GetToolsCount(), 22u);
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
    EXPECT_FALSE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("missing.qdm"))));
    EXPECT_EQ(CmvGetDocument()->GetTitle().GetMultiByte(), std::string("Untitled"));
    EXPECT_EQ(Frame().GetTitle().utf8_string(), "Untitled - Merivane");
    EXPECT_TRUE(CmvGetKernel()->GetDatabase()->GetShotIterator().IsDone());
    OpenTiny();
}

TEST(CMainFrame, NewAfterAnEditAsksTheSaveQuestion) {
    OpenTiny();
    CmvGetKernel()->GetDatabase()->SetModified(true);
    scripted::Box box;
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
        text.replace(text.rfind("</QDML>"), 7, scene);
        std::ofstream(source) << text;
        for (const char* image : {"left.png", "right.png"})
            std::filesystem::copy_file(apptest::DataPath(image), folder + "/" + image,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(source)));
    ASSERT_TRUE(CmvGetDocument()->OnSaveDocument(CqdString(saved)));
    std::ifstream in(saved);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(written.find("<MTL"), std::string::npos);
    EXPECT_NE(written.find("n=\"Paint\""), std::string::npos);
    EXPECT_NE(written.find("<SOBJ"), std::string::npos);
    EXPECT_NE(written.find("<MESH"), std::string::npos);
    OpenTiny();
}

TEST(CMainFrame, FileCommandsFollowTheClosePanoramaModeAndTheShots) {
    OpenTiny();
    for (int command : {57600, 57601, 57665, 57603, 57604}) EXPECT_TRUE(Update(command).enabled) << command;
    CmvGetKernel()->SetClosePanoramaMode(true);
    for (int command : {57600, 57601, 57665, 57603, 57604, 57616}) EXPECT_FALSE(Update(command).enabled) << command;
    CmvGetKernel()->SetClosePanoramaMode(false);
    CmvGetDocument()->OnNewDocument();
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
    frame.ExecuteLocalCommand(7, -1);
    frame.ToggleImageStrip();
    EXPECT_TRUE(Update(32032).checked);
}

TEST(CMainFrame, FirstPreviewIsAHiddenWindowAtTheTopLeftShownAtTheSizeAsked) {
    CMainFrame& frame = Frame();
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
    apptest::PumpUntil([&] { return !frame.GetCubicPreviewWindow()->IsCreated(); });
    ASSERT_NE(frame.GetCubicPreview(), nullptr);
    EXPECT_FALSE(frame.GetCubicPreviewWindow()->GetWindow()->IsShown());
}

TEST(CMainFrame, FullScreenHidesTheBarsAndLeavingItShowsThemAgain) {
    CMainFrame& frame = Frame();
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
    CqdMessageServer::GetInstance().Load(CqdString(apptest::DataPath("missing.strings")));
    EXPECT_FALSE(CmvValidateMessages());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(),
              std::string("Invalid message file. The application will revert to default language settings (English)."));
    EXPECT_EQ(box.shown[0].style.icon, CqxBoxIcon::Information);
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
    auto* dialog = new CmvProgress1BarDlg;
    ASSERT_TRUE(dialog->CreateModeless(&frame));
    apptest::Pump();
    frame.Close();
    apptest::Pump();
    EXPECT_EQ(CmvGetMainFrame(), &frame);
    EXPECT_TRUE(frame.IsShown());
    EXPECT_TRUE(dialog->IsCancelled());
    dialog->Destroy();
    apptest::Pump();
}

}  // namespace
