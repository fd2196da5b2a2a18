// The command handler: which commands may run when, what the local commands do, the busy cursor,
// the force-stitch answer, the render command's preview sizes and progress flags, and the turn of
// the view after Stitch Image. The handler under test has no frame; its dialogs answer as the test
// says, and it works on the running program's document.
#include "app/CmvCommandHandler.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvCubicView.h"
#include "app/CmvDoc.h"
#include "app/CmvPlaneView.h"
#include "app/CmvToolController.h"
#include "app/tests/AppTest.h"
#include "app/tests/ProgressProbe.h"
#include "core/CqdDataControl.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPath.h"
#include "core/CqdPreferences.h"
#include "core/CqdPublisher.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdImage.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/CtkHost.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/CqxLauncher.h"
#include "toolkit/wx/CqxProgressDlg.h"
#include "toolkit/wx/tests/GLTest.h"

namespace {

namespace fs = std::filesystem;

// A GL view of a given size that counts its redraws.
class CountingView : public CmvGLView {
public:
    // Gives the selected stitch's own camera, so a turn of the view made by the handler can be
    // read from the stitch. The method returns a reference, so without a document or stitch the
    // member camera stands in.
    CqdCameraParameters& GetViewingCamera() override {
        CmvkKernel* kernel = CmvGetKernel();
        CqdStitch* stitch = kernel ? kernel->CmvkMerivaneKernel::GetSelectedStitch() : nullptr;
        return stitch ? stitch->GetViewingCamera() : m_camera;
    }
    // Counts without painting, so the number of frames is exact and does not depend on when paint
    // events arrive.
    void Redraw(const CqdRect*) override { ++redraws; }
    int redraws = 0;

protected:
    void Draw() override {}

private:
    CqdCameraParameters m_camera;
};

class TestHandler : public CmvCommandHandler {
public:
    // The handler runs here without a frame or dialogs: what a user would answer comes from the
    // fields below, `events` keeps the order of the steps and `dialogs` how often some of them
    // came up.
    wxWindow* GetFrame() override { return nullptr; }
    bool IsImageStripVisible() override { return stripVisible; }
    void ToggleImageStrip() override { stripVisible = !stripVisible; }
    CmvGLView* GetCubicPreview() override { return cubicPreview; }
    void ShowCubicPreview(int width, int height) override { shown.push_back({"cube", width, height}); }
    CqdImage2DView* GetPlanePreview() override { return planePreview; }
    void ShowPlanePreview(int width, int height) override { shown.push_back({"plane", width, height}); }

    CmvkKernel* GetKernel() override { return noDocument ? nullptr : CmvGetKernel(); }
    CmvGLView* Get3DView() override { return view; }
    RenderRequest RunRenderSetupDialog() override {
        events.push_back("render setup");
        ++dialogs["render"];
        return renderRequest;
    }
    int RunConversionDialog() override {
        events.push_back("conversion dialog");
        // The hook runs before the answer is returned and whatever the answer is, so a cancelled
        // dialog leaves filled-in settings behind too.
        if (onConversionDialog) onConversionDialog();
        return conversionAnswer;
    }
    int RunUseTemplateDialog() override {
        events.push_back("template dialog");
        return useTemplateAnswer;
    }
    bool NewDocument() override {
        // Recorded first, then done for real: tests see when a new document is made and still get
        // one.
        events.push_back("new");
        return CmvCommandHandler::NewDocument();
    }
    int RunForceStitchDialog() override {
        ++dialogs["force"];
        return forceAnswer;
    }
    std::unique_ptr<CqxProgressDlg, void (*)(CqxProgressDlg*)> OpenProgressDialog(int templateId) override {
        ++dialogs[templateId == kTwoBarsTemplate ? "progress2" : "progress1"];
        // There is no progress window to own. The deleter does nothing, but a unique_ptr with a
        // function pointer as its deleter has to be given one.
        return {nullptr, [](CqxProgressDlg*) {}};
    }

    struct Shown {
        std::string kind;
        int width;
        int height;
        bool operator==(const Shown&) const = default;
    };

    // An empty `helpPath` means the real lookup; a test sets it to point the handler at a page
    // that is missing.
    CqdString GetHelpPath() override { return helpPath.IsEmpty() ? CmvCommandHandler::GetHelpPath() : helpPath; }

    bool noDocument = false;
    bool stripVisible = true;
    CmvGLView* view = nullptr;
    CmvGLView* cubicPreview = nullptr;
    CqdImage2DView* planePreview = nullptr;
    CqdString helpPath;
    RenderRequest renderRequest;
    int forceAnswer = kIdOk;
    int useTemplateAnswer = kIdOk;
    int conversionAnswer = kIdOk;
    // What the user fills into the conversion dialog before answering.
    std::function<void()> onConversionDialog;
    std::vector<std::string> events;
    std::vector<Shown> shown;
    std::map<std::string, int> dialogs;

    apptest::RecordingUI Update(int commandId) {
        apptest::RecordingUI ui(false);
        // Asks for the command's state without running it, the way a menu does before it opens.
        RouteCmdMsg(commandId, CtkCmdTarget::kUpdateCommandUi, &ui, nullptr);
        return ui;
    }
};

CmvkKernel& Kernel() { return *CmvGetKernel(); }

// Needs an open project with at least one shot, as the iterator is read without asking whether it
// is done.
int32_t FirstShotId() { return Kernel().GetDatabase()->GetShotIterator().GetKey(); }

// Opens the test project again, unmodified, with its stitch selected.
void OpenTinyProject() {
    // A failed ASSERT here leaves this helper alone; the calling test goes on. The tests share the
    // program's one document, so many of them open the project again to start or finish in a known
    // state.
    ASSERT_TRUE(CmvGetDocument()->OnOpenDocument(CqdString(apptest::DataPath("tiny.qdm"))));
    CmvkKernel& kernel = Kernel();
    auto stitches = kernel.GetDatabase()->GetStitchIterator();
    ASSERT_FALSE(stitches.IsDone());
    if (!kernel.IsSelected(stitches.GetKey())) kernel.SelectOnly(stitches.GetKey());
}

TEST(CmvCommandHandler, WithoutDocumentOnlyTheWindowCommandsAreEnabled) {
    TestHandler handler;
    handler.noDocument = true;
    // Commands the handler answers for. The seven in `enabled` must be on without a document and
    // the other fourteen off.
    const std::vector<int> claimed = {32001, 32067, 32070, 32071, 57643, 57644, 32003, 32069, 32068, 32010, 32002,
                                      32034, 32032, 32015, 32006, 32026, 32027, 32066, 32064, 32063, 32065};
    const std::vector<int> enabled = {32010, 32002, 32034, 32032, 32006, 32026, 32027};
    for (int command : claimed) {
        const bool expected = std::find(enabled.begin(), enabled.end(), command) != enabled.end();
        EXPECT_EQ(handler.Update(command).enabled, expected) << command;
    }
}

TEST(CmvCommandHandler, ClosePanoramaModeDisablesTheEditingCommandsUndoStaysOtherwise) {
    OpenTinyProject();
    TestHandler handler;
    // A selected stitch and a selected shot are needed for all the commands below to be enabled in
    // ordinary mode.
    Kernel().AddToSelection(FirstShotId());
    ASSERT_NE(Kernel().CmvkMerivaneKernel::GetSelectedStitch(), nullptr);
    ASSERT_TRUE(Kernel().HasSelection(1));
    ASSERT_EQ(Kernel().GetUndoCount(), 0);
    const std::vector<int> closing = {57643, 57644, 32001, 32067, 32070, 32071, 32003,
                                      32069, 32068, 32066, 32064, 32063, 32065};
    // The same list is asked twice, so the change from enabled to disabled can come from the close
    // mode alone.
    for (int command : closing) EXPECT_TRUE(handler.Update(command).enabled) << command;
    Kernel().SetClosePanoramaMode(true);
    for (int command : closing) EXPECT_FALSE(handler.Update(command).enabled) << command;
    // The kernel belongs to the running program, so a mode left on would reach the tests that
    // follow.
    Kernel().SetClosePanoramaMode(false);
}

TEST(CmvCommandHandler, PanPressedTwiceGivesBackTheToolOfBefore) {
    TestHandler handler;
    // The document's own pan tool: a stand-in registered here would stay for every later test.
    CmvToolController& controller = CmvGetDocument()->GetToolController();
    ASSERT_NE(controller.FindTool(CmvToolController::kPanTool), nullptr);
    // The tool in use before the first press; the last line expects this very object back, not
    // another of its kind.
    CqdTool* before = controller.GetTarget();
    handler.ExecuteLocalCommand(CmvCommands::kPanTool, -1);
    EXPECT_TRUE(controller.IsCurrentTool(CmvToolController::kPanTool));
    EXPECT_TRUE(handler.Update(32006).checked);
    handler.ExecuteLocalCommand(CmvCommands::kPanTool, -1);
    EXPECT_FALSE(controller.IsCurrentTool(CmvToolController::kPanTool));
    EXPECT_FALSE(handler.Update(32006).checked);
    EXPECT_EQ(controller.GetTarget(), before);
}

TEST(CmvCommandHandler, FilesAreAddedInNameOrderAndNoneShowsNoDialog) {
    OpenTinyProject();
    const fs::path folder = fs::path(testing::TempDir()) / "mvapp-sorted";
    fs::create_directories(folder);
    // The three files hold the same picture, so the name is what tells them apart. Overwriting
    // lets the test run again over a folder left behind.
    for (const char* name : {"b.png", "a.png", "c.png"})
        fs::copy_file(apptest::DataPath("left.png"), folder / name, fs::copy_options::overwrite_existing);
    TestHandler handler;
    handler.AddImageFiles({}, 0, false);
    // Reading a key that was never counted gives 0, so this means that the dialog was not asked
    // for.
    EXPECT_EQ(handler.dialogs["progress1"], 0);

    // The shots already in the project are noted, so that the loop below picks out the new ones.
    // Their order in the database is the order in which they were added.
    std::vector<int32_t> before;
    for (auto it = Kernel().GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) before.push_back(it.GetKey());
    // Handed over as b, a, c; the names must come out as a, b, c.
    handler.AddImageFiles({CqdString((folder / "b.png").string()), CqdString((folder / "a.png").string()),
                           CqdString((folder / "c.png").string())},
                          0, false);
    EXPECT_EQ(handler.dialogs["progress1"], 1);
    std::vector<std::string> added;
    for (auto it = Kernel().GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
        if (std::find(before.begin(), before.end(), it.GetKey()) == before.end())
            added.push_back(fs::path(it.GetValue()->GetPattern().GetMultiByte()).filename().string());
    EXPECT_EQ(added, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    fs::remove_all(folder);
    OpenTinyProject();
}

// Takes the place of the program's host and keeps the calls for the wait cursor: true for busy,
// false for back to normal.
class SpyHost : public CtkHost {
public:
    int RunMessageLoop() override { return 0; }
    void ShowWaitCursor(bool busy) override { calls.push_back(busy); }
    std::vector<bool> calls;
};

TEST(CmvCommandHandler, DisabledCommandNeitherRunsNorShowsTheBusyCursor) {
    OpenTinyProject();
    // Type 1 is the shot selection. Clearing it disables the command, which the next line confirms
    // before anything is tried.
    Kernel().ClearSelectionOfType(1);
    ASSERT_FALSE(CmvGetWidgetServer()->IsCommandEnabled(5000037, -1));
    CmvApp& application = apptest::TheApp();
    CtkHost* host = application.GetHost();
    SpyHost spy;
    application.SetHost(&spy);
    const int undo = Kernel().GetUndoCount();
    CmvExecuteCommand(5000037, true);
    // The real host returns before the checks and before `spy` goes out of scope, so the
    // application does not keep a pointer to a local object.
    application.SetHost(host);
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(Kernel().GetUndoCount(), undo);
}

TEST(CmvCommandHandler, ForceStitchQuestionStitchSetsTheFlagAndKeepsTheBusyCount) {
    CmvApp& application = apptest::TheApp();
    CtkHost* host = application.GetHost();
    SpyHost spy;
    application.SetHost(&spy);
    struct Case {
        int answer;
        bool force;
    };
    // The answers look turned round: Cancel is the one that forces the stitch, and OK leaves the
    // flag off.
    for (const Case& c : {Case{CmvCommandHandler::kIdOk, false}, Case{CmvCommandHandler::kIdCancel, true}}) {
        TestHandler handler;
        handler.forceAnswer = c.answer;
        // The notifier arrives while a command is busy, so the count stands at 1. The handler must
        // leave it at 1, or the closing EndWaitCursor would not bring it to 0.
        CtkApplication::BeginWaitCursor();
        CmosForceStitchNotifier notifier;
        handler.OnNotify(notifier);
        EXPECT_EQ(notifier.GetForce(), c.force);
        EXPECT_EQ(application.GetWaitCursorCount(), 1);
        CtkApplication::EndWaitCursor();
        EXPECT_EQ(application.GetWaitCursorCount(), 0);
    }
    application.SetHost(host);
    // The last call to the host switched the cursor back to normal.
    EXPECT_EQ(spy.calls.back(), false);
}

// What the desktop was asked to open.
class RecordingLauncher : public CqxLauncher {
public:
    // Installs itself when made and puts the previous launcher back when destroyed, so objects of
    // this class must end in the reverse order of their making.
    RecordingLauncher() : m_previous(CqxLauncher::SetCurrent(this)) {}
    ~RecordingLauncher() override { CqxLauncher::SetCurrent(m_previous); }
    bool Launch(const CqdString& target) override {
        opened.push_back(target.GetMultiByte());
        // Opens nothing. It reports success exactly when the target exists, which lets a missing
        // page fail as it would on the desktop.
        return fs::exists(target.GetMultiByte());
    }
    std::vector<std::string> opened;

private:
    CqxLauncher* m_previous;
};

TEST(CmvCommandHandler, HelpOpensThePageBesideTheProgramOrSaysItIsMissing) {
    // The build puts the page beside the program.
    const std::string beside = std::string(CqdGetApplicationDirectory().GetMultiByte()) + "help/start.htm";
    ASSERT_TRUE(fs::is_regular_file(beside));
    EXPECT_EQ(std::string(TestHandler().GetHelpPath().GetMultiByte()), beside);
    {
        // This block ends the first box and launcher before the second pair is installed, so their
        // records stay apart.
        scripted::Box box;
        RecordingLauncher desktop;
        TestHandler handler;
        EXPECT_TRUE(handler.OnHelp());
        EXPECT_EQ(desktop.opened, std::vector<std::string>{beside});
        EXPECT_TRUE(box.shown.empty());
        // F1 and Help > Contents run the same.
        handler.ExecuteLocalCommand(CmvCommands::kHelp, -1);
        EXPECT_EQ(desktop.opened.size(), 2u);
    }
    // Where there is no page, the user is told, in the words of the message table.
    CqdMessageServer& messages = CqdMessageServer::GetInstance();
    const CqdString english = messages.GetMessage(18);
    // Message 18 is replaced by other words, so the text shown proves that it was read from the
    // table and that %s was filled with the path.
    messages.SetMessage(18, CqdString("Hilfe %s fehlt."));
    scripted::Box box;
    RecordingLauncher desktop;
    TestHandler handler;
    handler.helpPath = CqdString("/nowhere/help/start.htm");
    EXPECT_FALSE(handler.OnHelp());
    // Put back before the checks, since a failed ASSERT would leave the test with the changed
    // message still in place for later ones.
    messages.SetMessage(18, english);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text.GetMultiByte(), std::string("Hilfe /nowhere/help/start.htm fehlt."));
}

void SendBool(int32_t id, bool value) {
    // Sends one value to the kernel as a dialog's control would, without a dialog.
    CqdDataControl control;
    control.Prepare(id, -1, -1);
    control.SetBool(value);
    Kernel().SendData(control);
}

// A fresh folder `name` holding the open project as a rig template ("rig.qdt") and a series of
// two pictures of nothing but flat colour ("flat_001.png", "flat_002.png").
void FlatSeries(const std::string& name, fs::path& folder) {
    folder = fs::path(testing::TempDir()) / name;
    // The folder must be empty, as copy_file fails on a file that is already there when no
    // overwrite option is given.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The rig comes from whatever project is open, so callers open the test project first. Callers
    // wrap this function in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT here would not stop
    // them.
    ASSERT_TRUE(Kernel().SaveAsTemplate(CqdString((folder / "rig.qdt").string())));
    for (const char* picture : {"flat_001.png", "flat_002.png"})
        fs::copy_file(apptest::DataPath("right.png"), folder / picture);
}

// Open Template's dialog filled in for that series: its rig, `project`, its first picture, and
// whether the panorama is rendered once stitched.
void ChooseFlatSeries(const fs::path& folder, const fs::path& project, bool render) {
    Kernel().SetTemplateFile(CqdString((folder / "rig.qdt").string()));
    Kernel().SetProjectFile(CqdString(project.string()));
    Kernel().SetImageFile(CqdString((folder / "flat_001.png").string()));
    SendBool(6000054, render);
    SendBool(6000053, false);
    // The group is applied last, once the file names and both switches are in the kernel.
    Kernel().ApplyGroup(6000002);
}

TEST(CmvCommandHandler, ATemplateThatDoesNotMatchItsImagesShowsTheStitchingWarning) {
    OpenTinyProject();
    // The test project as a rig, applied to two pictures of nothing but flat colour.
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(FlatSeries("mvapp-template", folder));
    // One box is expected below, so the document is marked unmodified and gives no cause for a
    // question about saving.
    Kernel().GetDatabase()->SetModified(false);
    ChooseFlatSeries(folder, folder / "made.qdm", true);

    scripted::Box box;
    TestHandler handler;
    // The fields are the dialog's answer, whether a preview is wanted, and whether to render: here
    // a full render is asked for, which makes its absence after the failed stitch meaningful.
    handler.renderRequest = {CmvCommandHandler::kIdOk, false, true};
    handler.UseTemplate();
    // The render is set up after the project is open and before anything is stitched; after a
    // failed stitch nothing is rendered.
    EXPECT_EQ(handler.events, (std::vector<std::string>{"template dialog", "new", "render setup"}));
    // The two-bar progress dialog belongs to rendering, so a count of 0 shows that no render
    // began.
    EXPECT_EQ(handler.dialogs["progress2"], 0);
    // The warning, then which shots failed and why (whether the first, where the stitch starts,
    // counts as placed is the engine's choice).
    ASSERT_EQ(box.shown.size(), 1u);
    const std::string text = box.shown[0].text.GetMultiByte();
    // rfind from position 0 that gives 0 means the text starts with these words.
    EXPECT_EQ(text.rfind("Error during stitching. Please, make sure the template matches the image set.\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\nflat_002.png could not be matched with any shot it overlaps."), std::string::npos) << text;
    EXPECT_EQ(box.shown[0].style.icon, CqxBoxIcon::Warning);
    EXPECT_EQ(std::string(CmvGetDocument()->GetTitle().GetMultiByte()), "made.qdm");
    // Index 0 marks a shot that is not stitched, so the failed attempt has left no shot marked as
    // stitched.
    for (auto it = Kernel().GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
        EXPECT_EQ(it.GetValue()->GetStitchIndex(), 0);
    fs::remove_all(folder);
    OpenTinyProject();
}

// Open Template writes its project before anything is stitched, and the dialog keeps its names
// from the last series: a project already at the path is replaced only when the user says so.
TEST(CmvCommandHandler, OpenTemplateAsksBeforeItReplacesAProjectAtItsPath) {
    OpenTinyProject();
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(FlatSeries("mvapp-template-over", folder));
    const std::string stitched = "the last series, stitched by hand";
    // `there` says whether a file waits at the path, `answers` what the user replies, and
    // `applied` whether the template is expected to go ahead.
    struct Case {
        const char* name;
        bool there;
        std::deque<CqxBoxResult> answers;
        bool applied;
    };
    const Case cases[] = {
        {"no file there", false, {}, true},
        {"a project there, kept", true, {CqxBoxResult::No}, false},
        {"a project there, replaced", true, {CqxBoxResult::Yes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that goes ahead replaces the document, so each one starts from the test project
        // again.
        OpenTinyProject();
        const fs::path project = folder / "pano.qdm";
        fs::remove(project);
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the handler looks at it. Its text is no project, which makes an
        // overwrite easy to see.
        if (c.there) std::ofstream(project) << stitched;
        ChooseFlatSeries(folder, project, false);

        scripted::Box box;
        box.answers = c.answers;
        TestHandler handler;
        handler.UseTemplate();
        if (c.there) {
            ASSERT_FALSE(box.shown.empty());
            EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()),
                      project.string() + " exists. Do you want to overwrite?");
        } else {
            // Other boxes may come up here, such as the stitching warning, so the test rules out
            // the question about the existing file and not boxes as such.
            for (const auto& shown : box.shown)
                EXPECT_EQ(std::string(shown.text.GetMultiByte()).find("exists"), std::string::npos);
        }
        // After a refusal the template dialog is the sole event, so the size is checked before the
        // second entry is read.
        EXPECT_EQ(handler.events.size() > 1 && handler.events[1] == "new", c.applied);
        std::ifstream in(project);
        const std::string contents((std::istreambuf_iterator<char>(in)), {});
        // The old text survives in one case, a file that was there and kept. Where the template
        // went ahead, the file holds a project instead, known by its <QDML tag.
        EXPECT_EQ(contents == stitched, c.there && !c.applied);
        EXPECT_EQ(contents.find("<QDML") != std::string::npos, c.applied);
    }
    fs::remove_all(folder);
    OpenTinyProject();
}

TEST(CmvCommandHandler, PanoramaConversionConvertsOnOkOnly) {
    OpenTinyProject();
    const fs::path folder = fs::path(testing::TempDir()) / "mvapp-conversion";
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    // A 360-degree picture of the test project's flat colour, two by one.
    const fs::path source = folder / "wide.png";
    // Made with ImageMagick's convert through the shell, so that program must be installed for the
    // test to go on.
    ASSERT_EQ(std::system(("convert -size 64x32 xc:'#4080c0' " + source.string()).c_str()), 0);
    // Cancel comes first, while the output folder is still empty; after OK its six files would be
    // found there.
    for (int answer : {CmvCommandHandler::kIdCancel, CmvCommandHandler::kIdOk}) {
        scripted::Box box;
        TestHandler handler;
        handler.conversionAnswer = answer;
        // The settings are the same for both answers, so the answer alone decides whether files
        // are written.
        handler.onConversionDialog = [&] {
            CqdMerivaneRenderParams& settings = Kernel().GetDatabase()->GetRenderParams();
            settings.exportType = 6;
            settings.imageFormat = 4;
            settings.faceNaming = 0;
            settings.addExtension = true;
            settings.outputDirectory = CqdString((folder / "out").string());
            settings.outputName = CqdString("conv");
            Kernel().SetConversionSource(CqdString(source.string()));
        };
        handler.PanoramaConversion();
        EXPECT_EQ(handler.events, (std::vector<std::string>{"conversion dialog"}));
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(folder / "out")) written.push_back(entry.path().filename());
        // A directory iterator gives its entries in no fixed order, so they are sorted before the
        // comparison.
        std::sort(written.begin(), written.end());
        if (answer == CmvCommandHandler::kIdCancel) {
            EXPECT_TRUE(written.empty());
        } else {
            EXPECT_TRUE(box.shown.empty());
            // One file for each of the six cube faces: the output name, the face's letter and the
            // extension that addExtension asks for.
            EXPECT_EQ(written, (std::vector<std::string>{"conv_b.png", "conv_d.png", "conv_f.png", "conv_l.png",
                                                         "conv_r.png", "conv_u.png"}));
        }
    }
    fs::remove_all(folder);
    OpenTinyProject();
}

TEST(CmvCommandHandler, ArrangeIconsWithoutStripDoesNothing) {
    // The handler has no frame and therefore no strip; the test passes when the command returns.
    TestHandler handler;
    handler.ExecuteLocalCommand(CmvCommands::kArrangeIcons, -1);
    SUCCEED();
}

// A frame holding a 1000 by 600 GL view, the render reference.
struct ViewFrame {
    ViewFrame() {
        frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxSize(1100, 700));
        view = new CountingView;
        view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(1000, 600));
        frame->Show();
        apptest::PumpUntil([this] { return view->IsShownOnScreen(); });
        // Set again after showing, because a wxFrame stretches its single child to fill its client
        // area. The preview sizes are computed from exactly 1000 by 600.
        view->SetSize(1000, 600);
    }
    // The view is a child of the frame and is destroyed with it.
    ~ViewFrame() { frame->Destroy(); }
    wxFrame* frame;
    CountingView* view;
};

TEST(CmvCommandHandler, PreviewWindowSizesFollowTheViewAndTheProjection) {
    OpenTinyProject();
    scripted::Box box;
    ViewFrame reference;
    struct Case {
        int32_t exportType;
        TestHandler::Shown expected;
    };
    // The planar preview takes three quarters of each side: 1000 gives 750 and 600 gives 450. The
    // cubic one is square, with three quarters of the width on both sides.
    for (const Case& c : {Case{5, {"plane", 750, 450}}, Case{6, {"cube", 750, 750}}}) {
        TestHandler handler;
        handler.view = reference.view;
        handler.renderRequest = {CmvCommandHandler::kIdOk, true, true};
        Kernel().GetDatabase()->GetRenderParams().exportType = c.exportType;
        handler.Render(true, true);
        ASSERT_EQ(handler.shown.size(), 1u) << c.exportType;
        EXPECT_EQ(handler.shown[0], c.expected);
        EXPECT_EQ(handler.dialogs["progress2"], 1);
    }
}

// A cubic preview that keeps the picture of its last paint.
class PaintedCubicView : public CmvCubicView {
public:
    std::vector<std::uint8_t> picture;
    int paints = 0;

protected:
    void Draw() override {
        // The faces are drawn first and the pixels read back right after, while the view's context
        // is still current.
        CmvCubicView::Draw();
        int width = 0, height = 0;
        guitest::ReadPicture(picture, width, height);
        ++paints;
    }
};

TEST(CmvCommandHandler, TheCubicPreviewShowsTheFacesRenderedWhileItsWindowWasHidden) {
    OpenTinyProject();
    scripted::Box box;
    ViewFrame reference;
    // The preview window as the frame makes it: hidden while the preview renders, shown after.
    auto* window = new wxFrame(nullptr, wxID_ANY, "Preview", wxPoint(0, 0), wxSize(200, 200));
    auto* cubic = new PaintedCubicView;
    cubic->SetToolController(CmvGetToolController());
    ASSERT_TRUE(cubic->Create(window, wxID_ANY, wxPoint(0, 0), wxSize(200, 200)));
    TestHandler handler;
    handler.view = reference.view;
    handler.cubicPreview = cubic;
    handler.renderRequest = {CmvCommandHandler::kIdOk, true, true};
    Kernel().GetDatabase()->GetRenderParams().exportType = 6;
    handler.Render(true, true);
    // While the window is hidden a face may wait or already be a texture; together they must make
    // six, so none is lost.
    EXPECT_EQ(cubic->GetWaitingFaceCount() + cubic->GetTextureTable().size(), 6u);
    window->Show();
    // Textures need a context attached to a canvas on the screen, so the test waits for both
    // before it asks for a paint.
    ASSERT_TRUE(apptest::PumpUntil([&] { return cubic->GetGLCanvas()->IsShownOnScreen() && cubic->EnsureAttached(); }));
    // A redraw may be carried out later by the event loop, so the counter tells when a paint newer
    // than this point has happened.
    const int before = cubic->paints;
    cubic->Redraw(nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return cubic->paints > before; }));
    EXPECT_EQ(cubic->GetTextureTable().size(), 6u) << "every face a texture";
    EXPECT_EQ(cubic->GetWaitingFaceCount(), 0u);
    // Untextured faces are white: the rendered shots show instead.
    std::size_t white = 0;
    for (std::size_t i = 0; i + 2 < cubic->picture.size(); i += 3)
        white += cubic->picture[i] == 255 && cubic->picture[i + 1] == 255 && cubic->picture[i + 2] == 255;
    // The picture has three bytes per pixel: 200 by 200 pixels are 120000 bytes, and 120000 / 3 /
    // 10 allows fewer than 4000 white ones.
    EXPECT_LT(white, cubic->picture.size() / 3 / 10);
    window->Destroy();
    // wxWidgets defers the destruction of a top-level window, so the events are run here to finish
    // it before the next test.
    apptest::Pump();
}

TEST(CmvCommandHandler, ThePlanarPreviewLetsGoOfItsOldPictureBeforeTheNextRender) {
    OpenTinyProject();
    scripted::Box box;
    ViewFrame reference;
    auto* window = new wxFrame(nullptr, wxID_ANY, "Preview", wxPoint(0, 0), wxSize(200, 200));
    auto* plane = new CmvPlaneView;
    plane->SetToolController(CmvGetToolController());
    plane->Create(window, wxID_ANY, wxPoint(0, 0), wxSize(200, 200));
    // The picture of an earlier preview.
    CqdImageRGB8 old(4, 4, true);
    // The picture reaches the view through the publisher, as a finished render would. At 4 pixels
    // wide it is easily told from the new one below.
    CmosImageRenderedNotifier earlier(&old);
    CqdPublisher::Publish(earlier);
    ASSERT_NE(plane->GetRenderedImage(), nullptr);
    TestHandler handler;
    handler.view = reference.view;
    handler.planePreview = plane;
    handler.renderRequest = {CmvCommandHandler::kIdOk, true, true};
    Kernel().GetDatabase()->GetRenderParams().exportType = 5;
    // Starts as true and is cleared when a progress report finds the view without a picture. If no
    // report came at all it would stay true and the test would fail.
    bool heldWhileRendering = true;
    {
        // The block limits the probe to this one render.
        ProgressProbe progress([&] {
            if (!plane->GetRenderedImage()) heldWhileRendering = false;
        });
        handler.Render(true, true);
    }
    EXPECT_FALSE(heldWhileRendering) << "the old picture was kept while the new one rendered";
    ASSERT_NE(plane->GetRenderedImage(), nullptr) << "the new picture is shown";
    EXPECT_GT(plane->GetRenderedImage()->width, 4);
    window->Destroy();
    apptest::Pump();
}

TEST(CmvCommandHandler, ProgressFlagsComeBackOnEveryPath) {
    OpenTinyProject();
    scripted::Box box;
    ViewFrame reference;
    struct Case {
        const char* name;
        bool selectStitch;
        int result;
        bool render;
        bool preview;
    };
    // One way through Render for each case: no stitch to render, a preview carried out, the dialog
    // closed without rendering, and the dialog cancelled.
    const Case cases[] = {
        {"nothing prepared", false, CmvCommandHandler::kIdOk, true, false},
        {"preview", true, CmvCommandHandler::kIdOk, true, true},
        {"close renders nothing", true, CmvCommandHandler::kIdOk, false, false},
        {"cancel", true, CmvCommandHandler::kIdCancel, true, false},
    };
    for (const Case& c : cases) {
        if (c.selectStitch)
            OpenTinyProject();
        else
            Kernel().ClearSelectionOfType(2);
        Kernel().GetDatabase()->GetRenderParams().exportType = 5;
        TestHandler handler;
        handler.view = reference.view;
        handler.renderRequest = {c.result, c.preview, c.render};
        // Known values before the call. The setters return the value they replace, so calling them
        // again afterwards reads what Render left behind.
        Kernel().SetActive(true);
        Kernel().SetCapAt99(false);
        handler.Render(true, true);
        EXPECT_TRUE(Kernel().SetActive(true)) << c.name;
        EXPECT_FALSE(Kernel().SetCapAt99(false)) << c.name;
        // Where the user declined to render, the progress dialog must not appear either.
        if (!c.render || c.result != CmvCommandHandler::kIdOk) {
            EXPECT_EQ(handler.dialogs["progress2"], 0) << c.name;
        }
    }
}

TEST(CmvCommandHandler, LookAtAfterStitchTurnsTheViewInAtMostTwentyFiveFrames) {
    CqdPreferences* preferences = CqdApplication::GetPreferences();
    const bool saved = preferences->GetLookAtAfterStitch();
    ViewFrame reference;
    struct Case {
        const char* name;
        bool lookAt;
        double step;  // milliseconds the clock moves per reading
        int frames;
    };
    // A clock that stands still gives the full 25 frames. One that jumps 100 ms at each reading is
    // late from the start, so frames are dropped and 5 remain. With the preference off none is
    // drawn.
    for (const Case& c : {Case{"on time", true, 0.0, 25}, Case{"late", true, 100.0, 5}, Case{"off", false, 0.0, 0}}) {
        OpenTinyProject();
        Kernel().AddToSelection(FirstShotId());
        preferences->SetLookAtAfterStitch(c.lookAt);
        CqdStitch* stitch = Kernel().CmvkMerivaneKernel::GetSelectedStitch();
        ASSERT_NE(stitch, nullptr);
        // The shot must already be stitched, so that there is a direction for the view to turn to.
        ASSERT_NE(Kernel().GetDatabase()->FindShot(FirstShotId())->GetStitchIndex(), 0);
        // A copy, not a reference, since the turn changes the camera itself.
        const CqdMatrix33 start = stitch->GetViewingCamera().rotation;
        TestHandler handler;
        handler.view = reference.view;
        reference.view->redraws = 0;
        double now = 0;
        int sleeps = 0;
        // The clock advances by the case's step at each reading and the sleep merely counts, so
        // the test takes no real time and its frame count does not depend on the machine.
        handler.SetAnimationClock([&] { return now += c.step; }, [&](int) { ++sleeps; });
        handler.StitchImage();
        EXPECT_EQ(reference.view->redraws, c.frames) << c.name;
        if (!c.lookAt) {
            EXPECT_EQ(stitch->GetViewingCamera().rotation, start) << c.name;
            continue;
        }
        // Look At ends the turn exactly where the kernel puts the view.
        const CqdMatrix33 animated = stitch->GetViewingCamera().rotation;
        // Back to the starting direction, so that the kernel's own command makes the same turn in
        // one step. The comparison is exact: the last frame must land on that result and not
        // merely near it.
        stitch->GetViewingCamera().rotation = start;
        CmvExecuteCommand(6000059, false);
        EXPECT_EQ(animated, stitch->GetViewingCamera().rotation) << c.name;
        // With the clock standing still there is time left to wait between frames. The late case
        // may have none, so its sleeps are not checked.
        if (c.step == 0.0) {
            EXPECT_GT(sleeps, 0) << c.name;
        }
    }
    // The preferences are shared by the whole program, so the user's value is put back for the
    // tests that follow.
    preferences->SetLookAtAfterStitch(saved);
}

}  // namespace
