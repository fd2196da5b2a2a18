/*
 * Runs Merivane in a forked child with a script in the user's place, and turns the child's end
 * into a result for the test. The child builds a Program, queues the answers its start-up needs,
 * and enters the application's main loop, where start-up puts the scripted box, choosers, dialog
 * hook and launcher in place and then queues the script. The script acts through wx events handed
 * straight to the windows, while modal dialogs take their answers from one queue, first in, first
 * out. An answer must therefore be queued before the command that opens its dialog. Check failures
 * made in the child reach the test only as its printed output and exit status.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CMainFrame.h"
#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvDialogs.h"
#include "app/CqdSplashScreen.h"
#include "app/tests/session/Session.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"
#include "platform/tests/MvQtTestSupport.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"
#include "toolkit/wx/CqxLauncher.h"
#include "toolkit/wx/CtkWxApp.h"
#include "toolkit/wx/CtkWxCommands.h"

namespace session {

namespace {

// Far above what a session needs on a slow machine, so that only a program that hangs reaches it,
// and below the time CTest gives a test, so that the hang is reported here with the run it stopped.
constexpr unsigned kRunSeconds = 240;

// Merivane with the script: the program's own start-up, then the script inside the message loop.
class ScriptedApp : public CmvApp {
public:
    ScriptedApp(Program& program, Script script) : m_program(program), m_script(std::move(script)) {}

    bool InitInstance() override {
        // Installed before the program's own start-up, so that a box or dialog raised during it
        // already meets the answers that beforeStart queued.
        m_program.Install();
        if (!CmvApp::InitInstance()) {
            // The host ends without its exit: nothing of the script may stay installed.
            m_program.Uninstall();
            return false;
        }
        // Only queued here: the script runs when the message loop handles pending events, after
        // InitInstance has returned. Called directly, it would run with no loop under it.
        wxTheApp->CallAfter([this] { RunScript(); });
        return true;
    }
    int ExitInstance() override {
        // The program's own exit runs first, with the scripted box and dialogs still in place, so
        // that whatever it asks on the way out does not reach a real window that nobody would
        // answer.
        const int status = CmvApp::ExitInstance();
        m_program.Uninstall();
        return status;
    }

private:
    void RunScript() {
        // A start without a script goes straight on to the closing, since calling an empty
        // std::function throws. A failed ASSERT in the script only returns from the script's
        // function, so control comes back here in that case too.
        if (m_script) m_script(m_program);
        // A script that stopped early leaves the program running: the window is closed as the
        // window system closes it, whatever the program would ask.
        if (!m_program.HasEnded())
            if (CMainFrame* frame = CmvGetMainFrame()) frame->Close(true);
    }

    Program& m_program;
    Script m_script;
};

// The child: the program from its entry point to its end.
[[noreturn]] void RunChild(const Start& start) {
    // Lines reach the log as they are written, also when the program dies.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before the program starts, and replacing a value already there, so that the run reads
    // and writes the profile in its own folder. The change stays in the child's environment.
    setenv("XDG_CONFIG_HOME", (start.folder + "/config").c_str(), 1);
    // When the time is up, SIGALRM ends the process by default, and Run then reports that signal.
    // It is set here because a child does not inherit its parent's alarm.
    alarm(kRunSeconds);
    std::vector<std::string> words{"Merivane"};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    // These pointers lead into the strings of words, which must not change while the program runs.
    // The closing null is what argv needs by convention and is not counted: one argument gives a
    // count of two and three entries here.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int status = 0;
    {
        // Declared before the application, which keeps a reference to it, and so destroyed after
        // it. The block ends both lives before std::exit, which does not destroy local objects.
        Program program;
        if (start.beforeStart) start.beforeStart(program);
        ScriptedApp application(program, start.script);
        // The application gets the arguments without the program's name, whereas Main gets the
        // name as its first word.
        std::vector<CqdString> arguments;
        for (const std::string& argument : start.arguments) arguments.emplace_back(argument);
        application.SetCommandLine(std::move(arguments));
        status = CtkWxApp::Main(application, static_cast<int>(words.size()), argv.data());
        if (status != 0) ADD_FAILURE() << "the program ended with status " << status;
        // An answer left over means that a dialog did not come, or that one of another class came
        // in its place and was cancelled without using the answer up.
        EXPECT_EQ(program.PendingAnswers(), 0u) << "dialogs the script expected did not come";
    }
    std::fflush(nullptr);
    // Leaving by exit keeps the child from returning into its copy of the test runner and going on
    // with the remaining tests. A nonzero status was already recorded as a failure above, so it
    // comes out as 1. A failure recorded in the same test before the fork counts as well, as the
    // child inherits it.
    std::exit(::testing::Test::HasFailure() ? 1 : status);
}

}  // namespace

int Run(const Start& start) {
    // Text still in the buffers would be copied by the fork and written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no process for the program";
        return -1;
    }
    // RunChild does not return, so everything below belongs to the parent.
    if (child == 0) RunChild(start);
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "the program's process was lost";
        return -1;
    }
    // Reached after a crash, after the alarm, and after the abort calls of Program::Frame and
    // Program::Strip.
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the program was ended by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status))
                      << ")";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- The dialogs ----------------------------------------------------------------------------

bool Chooser::Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    // The browser that opens for an image request is a modal dialog, so it uses up an entry of the
    // Answer queue. Requests of other kinds use the lists queued by ChooseFiles.
    if (request.kind == CqdFileRequest::Kind::Image) return m_window.Choose(request, chosen);
    return scripted::Chooser::Choose(request, chosen);
}

// Meets modal dialogs for as long as it exists: the constructor registers it with wx and the
// destructor takes it out, so Install and Uninstall switch it by making and destroying it.
class Program::Hook : public wxModalDialogHook {
public:
    explicit Hook(Program& program) : m_program(program) { Register(); }
    ~Hook() override { Unregister(); }

protected:
    // wx calls this before it shows a modal dialog. Returning wxID_NONE lets the dialog appear;
    // any other value becomes the result of ShowModal and the dialog stays hidden.
    int Enter(wxDialog* dialog) override {
        std::deque<Expected>& answers = m_program.m_answers;
        // On a mismatch the expected answer stays at the front, where it can still serve a later
        // dialog of its class.
        if (answers.empty() || !answers.front().accepts(*dialog)) {
            ADD_FAILURE() << "an unexpected dialog: \"" << dialog->GetTitle().utf8_string() << "\""
                          << (answers.empty() ? std::string() : std::string(", expected ") + answers.front().name);
            // Not shown: a dialog of the window system could not be closed from here.
            return wxID_CANCEL;
        }
        // Copied before the entry is removed, as the call may come long after. Removing the entry
        // before running it lets a dialog opened from within the answer meet the next one in the
        // queue.
        auto run = answers.front().run;
        const bool atOnce = answers.front().atOnce;
        answers.pop_front();
        // The answer must return a real result such as wxID_OK here, since wxID_NONE would let the
        // dialog show after all.
        if (atOnce) return run(*dialog);
        // Queued on the dialog, so that it runs inside the dialog's own modal loop once its
        // controls are up.
        dialog->CallAfter([dialog, run] {
            run(*dialog);
            // An answer that ends the dialog only asks the modal loop to stop. ShowModal returns
            // after this handler, so the dialog can still be asked. Left open, it would hold the
            // script until the alarm.
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the answer left \"" << dialog->GetTitle().utf8_string() << "\" open";
                dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    Program& m_program;
};

// The desktop's opener, in the script's place: what the program opens is recorded, and a file
// opens when it is there.
class Program::Launcher : public CqxLauncher {
public:
    // Takes the current launcher's place on construction and remembers it, so that destruction can
    // put it back.
    Launcher() : m_previous(CqxLauncher::SetCurrent(this)) {}
    ~Launcher() override { CqxLauncher::SetCurrent(m_previous); }
    bool Launch(const CqdString& target) override {
        const std::string path = target.GetMultiByte();
        opened.push_back(path);
        // The target is recorded above even when this gives false. Only a target that begins with
        // the https scheme or names an existing regular file counts as opened; a folder does not,
        // and nothing does without a browser.
        return browser && (path.rfind("https://", 0) == 0 || std::filesystem::is_regular_file(path));
    }
    bool HasBrowser() override { return browser; }
    std::vector<std::string> opened;
    bool browser = true;

private:
    CqxLauncher* m_previous;
};

// Constructor and destructor are defaulted here and not in the header, because the unique_ptr
// members need the full definitions of Hook and Launcher to delete them.
Program::Program() = default;

Program::~Program() = default;

void Program::Install() {
    // The host's box and chooser are remembered for Uninstall to put back.
    m_hostBox = CqxMessageBox::SetCurrent(&m_box);
    m_hostChooser = CqdFileChooser::SetCurrent(&m_chooser);
    m_hook = std::make_unique<Hook>(*this);
    m_launcher = std::make_unique<Launcher>();
    // A wx assertion goes to the test's handler from here on. It stays set until the process ends.
    wxSetAssertHandler(&guitest::FailOnAssert);
}

const std::vector<std::string>& Program::Opened() const { return m_launcher->opened; }

// Needs the launcher that Install makes, as Opened does: both work from the script, not from
// beforeStart, and no longer after Uninstall.
void Program::SetBrowserInstalled(bool installed) { m_launcher->browser = installed; }

void Program::Uninstall() {
    m_launcher.reset();
    m_hook.reset();
    // The host's box is put back only if the scripted one is still current, so that one installed
    // in the meantime is not replaced. The chooser below follows the same rule.
    if (&CqxMessageBox::GetCurrent() == &m_box) CqxMessageBox::SetCurrent(m_hostBox);
    if (CqdFileChooser::GetCurrent() == &m_chooser) CqdFileChooser::SetCurrent(m_hostChooser);
}

// Gives copies and clears nothing, so texts add up over the run: after one refused render and one
// good one, the size is still 1.
std::vector<std::string> Program::BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& shown : m_box.shown) texts.push_back(shown.text.GetMultiByte());
    return texts;
}

void Program::ChooseFiles(std::vector<std::string> paths) {
    std::vector<CqdString> answer;
    for (const std::string& path : paths) answer.emplace_back(path);
    // One call answers one dialog: two paths in one call are two files chosen together, while two
    // calls answer two dialogs in turn. An empty list is queued as well and stands for a cancelled
    // dialog.
    m_chooser.answers.push_back(std::move(answer));
}

// ---- The program's windows ------------------------------------------------------------------

CMainFrame& Program::Frame() {
    CMainFrame* frame = CmvGetMainFrame();
    // The result is a reference, so there is nothing to return without a window. The abort ends
    // the child by a signal, and Run gives -1.
    if (frame == nullptr) {
        ADD_FAILURE() << "the program has no main window";
        std::abort();
    }
    return *frame;
}

CmvkKernel& Program::Kernel() { return *CmvGetKernel(); }

Cmv3DView& Program::View3D() { return *CmvGet3DView(); }

Cmv2DView& Program::Strip() {
    auto* strip = dynamic_cast<Cmv2DView*>(Frame().Get2DView());
    if (strip == nullptr) {
        ADD_FAILURE() << "the image strip is hidden";
        std::abort();
    }
    return *strip;
}

wxWindow& Program::View3DWindow() { return *View3D().GetGLCanvas(); }

wxWindow& Program::StripWindow() { return Strip(); }

std::string Program::Title() { return Frame().GetTitle().utf8_string(); }

// The event is handled before this returns, including any modal dialog the command opens. Pumping
// afterwards lets through what the handler only queued, so the script sees the settled state.
void Program::Command(int commandId) {
    wxCommandEvent event(wxEVT_MENU, CtkWxIdFromCommand(commandId));
    event.SetEventObject(&Frame());
    Frame().GetEventHandler()->ProcessEvent(event);
    guitest::Pump();
}

bool Program::IsEnabled(int commandId) {
    wxMenuBar* bar = Frame().GetMenuBar();
    // Menu states are otherwise only as fresh as their last update. An id that has no menu item
    // gives false, the same as a disabled one.
    bar->UpdateMenus();
    const wxMenuItem* item = bar->FindItem(CtkWxIdFromCommand(commandId));
    return item && item->IsEnabled();
}

bool Program::IsChecked(int commandId) {
    wxMenuBar* bar = Frame().GetMenuBar();
    bar->UpdateMenus();
    const wxMenuItem* item = bar->FindItem(CtkWxIdFromCommand(commandId));
    return item && item->IsCheckable() && item->IsChecked();
}

bool Program::Exit() {
    // A weak reference, because the command may delete the window: it then turns null by itself,
    // where a plain pointer would dangle.
    const wxWeakRef<wxWindow> frame(&Frame());
    Command(CmvCommands::kAppExit);
    // A window waiting for its deferred deletion counts as gone. If the user's part kept the
    // program open, this stays false and RunScript closes the window later.
    m_ended = !frame || frame->IsBeingDeleted();
    return m_ended;
}

void Program::DismissSplash() {
    if (CqdSplashScreen* splash = ShownSplash()) Click(*splash, CqdPoint(100, 100));
}

// Looks one level down only: the picture is found as a direct child of a top-level window.
CqdSplashScreen* Program::ShownSplash() {
    for (wxWindow* window : wxTopLevelWindows)
        for (wxWindow* child : window->GetChildren())
            if (auto* splash = dynamic_cast<CqdSplashScreen*>(child); splash && splash->IsSplashShown()) return splash;
    return nullptr;
}

// ---- The pointer ----------------------------------------------------------------------------

void Program::Mouse(wxWindow& window, int type, const CqdPoint& point, bool left, bool alt) {
    wxMouseEvent event(type);
    event.SetEventObject(&window);
    event.SetPosition(wxPoint(point.x, point.y));
    // The state of the button after the event: down for the press and for moves of a drag, up for
    // the release. The handlers run at once, and the real pointer does not move.
    event.SetLeftDown(left);
    event.SetAltDown(alt);
    window.ProcessWindowEvent(event);
    guitest::Pump();
}

void Program::Click(wxWindow& window, const CqdPoint& point) {
    Mouse(window, wxEVT_LEFT_DOWN, point, true, false);
    Mouse(window, wxEVT_LEFT_UP, point, false, false);
}

void Program::Hover(wxWindow& window, const CqdPoint& point) { Mouse(window, wxEVT_MOTION, point, false, false); }

// The release comes at the last move. Without moves it comes at the press point, which makes the
// drag a click.
void Program::Drag(wxWindow& window, const CqdPoint& press, const std::vector<CqdPoint>& moves, bool alt) {
    Mouse(window, wxEVT_LEFT_DOWN, press, true, alt);
    for (const CqdPoint& point : moves) Mouse(window, wxEVT_MOTION, point, true, alt);
    Mouse(window, wxEVT_LEFT_UP, moves.empty() ? press : moves.back(), false, alt);
}

// Sends the press and the release only. No character event follows from them, so a handler of
// wxEVT_CHAR sees nothing.
void Program::Key(wxWindow& window, int keyCode, bool shift) {
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
        wxKeyEvent key(type);
        key.m_keyCode = keyCode;
        key.SetShiftDown(shift);
        key.SetEventObject(&window);
        window.ProcessWindowEvent(key);
        guitest::Pump();
    }
}

// Tracking and release carry the same position, so a window that reacts to either one ends up
// there. The events only tell of the scroll; moving the contents is up to the window's handlers.
void Program::Scroll(wxWindow& window, int orientation, int position) {
    for (wxEventType type : {wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        wxScrollWinEvent event(type, position, orientation);
        event.SetEventObject(&window);
        window.ProcessWindowEvent(event);
    }
    guitest::Pump();
}

// Goes through screen coordinates, and the result may lie outside the target. With the view at
// screen (0, 0) and the strip at (0, 600), the view's point (300, 590) becomes (300, -10) in the
// strip.
CqdPoint Program::Across(wxWindow& from, const CqdPoint& point, wxWindow& to) {
    const wxPoint screen = from.ClientToScreen(wxPoint(point.x, point.y));
    const wxPoint there = to.ScreenToClient(screen);
    return CqdPoint(there.x, there.y);
}

bool Program::Screenshot(const std::string& path) { return Screenshot(Frame(), path); }

bool Program::Screenshot(wxWindow& window, const std::string& path) {
    wxWindow& top = *wxGetTopLevelParent(&window);
    // The picture is cut from the whole screen, so a window in front of this one would be in it.
    top.Raise();
    top.Refresh();
    top.Update();
    // The display paints in its own time: a few rounds of events, a moment apart.
    for (int round = 0; round < 5; ++round) {
        guitest::Pump();
        wxMilliSleep(20);
    }
    // What the display shows there, read back by ImageMagick from the display itself.
    const wxRect area = window.GetScreenRect();
    // The geometry reads width x height + left + top, for example 800x600+10+20.
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    // The repage option drops the offset within the screen, leaving a picture of the window's own
    // size. The path stands in single quotes for the shell, so it may hold spaces but no single
    // quote.
    return mvqt_test::RunTool("import -window root -crop " + crop + " +repage '" + path + "'").status == 0;
}

void AnswerRenderSetup(Program& program, const std::string& type, const std::string& folder, const std::string& name,
                       int width, bool preview) {
    using namespace ids;
    // Only queues the answer, so it comes before the render command. The arguments are captured by
    // copy because the dialog opens after this function has returned.
    program.Answer<CmvRenderSetupDlg>([=](CmvRenderSetupDlg& dialog) {
        EXPECT_EQ(dialog.GetTitle().utf8_string(), "Render Setup");
        EXPECT_TRUE(apptest::Choose(dialog, kRenderType, type)) << type;
        EXPECT_TRUE(apptest::Choose(dialog, kRenderFormat, "PNG"));
        apptest::Type(dialog, kRenderFolder, folder);
        apptest::Type(dialog, kRenderName, name);
        apptest::Type(dialog, kRenderWidth, std::to_string(width));
        EXPECT_TRUE(apptest::OkEnabled(dialog));
        apptest::Click(dialog, preview ? static_cast<int>(CmvRenderSetupDlg::kPreviewButton) : wxID_OK);
    });
}

// ---- The project as the script looks at it ----------------------------------------------------

double Degrees(double radians) { return radians * 180 / M_PI; }

// Uses the trace of the turn from one rotation to the other, which is 1 + 2 cos(angle). A quarter
// turn about z has the diagonal 0, 0, 1, so the cosine is 0 and the angle 90. The clamp is needed
// because rounding can push the cosine of equal rotations just above 1, where acos gives no
// number.
double AngleBetween(const CqdMatrix33& a, const CqdMatrix33& b) {
    const CqdMatrix33 d = Matrix33Multiply(a, b.Transpose());
    const double cosine = (d.m[0][0] + d.m[1][1] + d.m[2][2] - 1) / 2;
    return Degrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
}

// Takes the ray through the principal point, which need not be the middle of the picture.
CqdVect3<double> Axis(const CqdCameraParameters& camera) {
    return CameraPixelToWorldRay(camera.ToDisto1Camera(),
                                 CqdVect2<double>(camera.principalPointX, camera.principalPointY));
}

CqdCameraParameters CameraOf(CqdShot& shot) {
    CqdCameraParameters camera;
    shot.GetCamera().GetParameters(camera, -1);
    return camera;
}

// The shot of gains6_3.jpg is found under "gains6_3". Of two shots with the same stem the later
// one replaces the earlier. The pointers are the database's own and last no longer than its shots.
std::map<std::string, CqdShot*> Shots(CmvkKernel& kernel) {
    std::map<std::string, CqdShot*> shots;
    for (auto it = kernel.GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
        shots[std::filesystem::path(it.GetValue()->GetPattern().GetMultiByte()).stem().string()] = it.GetValue();
    return shots;
}

CqdStitch& Stitch(CmvkKernel& kernel) { return *kernel.CmvkMerivaneKernel::GetSelectedStitch(); }

int StitchedCount(CmvkKernel& kernel) {
    int count = 0;
    // A stitch index of 0 marks a shot that is not stitched: indices 0, 0, 1, 2, 0, 3 count as 3.
    for (const auto& [id, shot] : Stitch(kernel).GetMembers()) count += shot->GetStitchIndex() != 0;
    return count;
}

void AnswerImageBrowser(Program& program, const std::string& path) {
    program.Answer<CqxImageBrowserDlg>([path](CqxImageBrowserDlg& browser) {
        EXPECT_EQ(browser.GetTitle().utf8_string(), "Load Images");
        browser.SelectFile(CqdString(path));
        // The selection may take effect only after further events, so this waits until the browser
        // reports the path before accepting it.
        EXPECT_TRUE(guitest::PumpUntil([&] { return browser.GetCurrentPath().GetMultiByte() == path; }))
            << "the browser did not select " << path;
        EXPECT_TRUE(browser.Accept());
    });
}

// ---- What a user does in the views ---------------------------------------------------------

CqdPoint Middle(wxWindow& window) {
    const wxSize size = window.GetClientSize();
    return CqdPoint(size.x / 2, size.y / 2);
}

// Repeats look and drag: each round reads the view's camera afresh, finds how far the direction
// lies from the middle, and drags it there. The sideways axis is finished before the vertical one
// starts.
void TurnViewTowards(Program& program, const CqdVect3<double>& direction) {
    wxWindow& window = program.View3DWindow();
    const CqdPoint middle = Middle(window);
    // About 0.3 of the view's shorter side: a view of 800 by 600 gives 0.3 * 300 * 2 = 180 pixels.
    // This keeps the grab point inside the view.
    const double reach = 0.3 * std::min(middle.x, middle.y) * 2;
    for (int axis = 0; axis < 2; ++axis) {
        for (int step = 0;; ++step) {
            // The direction must be found in place within ten looks, so after at most nine drags
            // on an axis.
            if (step == 10) {
                ADD_FAILURE() << "the view did not turn towards the shot's place";
                return;
            }
            const CqdCameraParameters viewing = program.View3D().GetViewingCamera();
            const CqdVect3<double> seen = viewing.rotation.MultiplyVector(direction);
            // Far off (or behind) there is only the way to go: a full step that way.
            double distance = axis == 0 ? seen.x : seen.y;
            bool near = false;
            // Only a direction clearly in front has a usable pixel. Near the side or behind, the
            // projection runs off or flips, so the sign of the camera coordinate alone decides the
            // way.
            if (seen.z > 0.2) {
                const CqdVect2<double> shown = viewing.ToDisto1Camera().RayToPixel(direction);
                distance = axis == 0 ? shown.x - middle.x : shown.y - middle.y;
                if (std::abs(distance) < 1) break;
                near = std::abs(distance) <= reach;
            }
            // With a reach of 180, a distance of 120 is moved in full and one of -500 becomes
            // -180. A direction exactly behind has distance 0, and copysign still makes a full
            // step of it, so the view does not stall.
            const int move = static_cast<int>(std::lround(near ? distance : std::copysign(reach, distance)));
            // Grabs the scene off the middle and pulls it in. In a view of 800 by 600 with the
            // direction shown at x = 520, the drag runs from (520, 300) over (460, 300) to (400,
            // 300).
            const CqdPoint grab = axis == 0 ? CqdPoint(middle.x + move, middle.y) : CqdPoint(middle.x, middle.y + move);
            program.Drag(window, grab, {grab + CqdPoint(axis == 0 ? -move / 2 : 0, axis == 0 ? 0 : -move / 2), middle},
                         true);
        }
    }
}

CqdPoint Thumbnail(Program& program, const CqdShot& shot) {
    Cmv2DView& strip = program.Strip();
    CqdRect rect;
    // The rectangle is in the strip's scrolled contents, so the origin is taken off to reach
    // client coordinates.
    EXPECT_TRUE(strip.GetThumbnailRect(shot.GetElementId(), rect)) << "no thumbnail";
    CqdPoint origin;
    strip.GetOrigin(origin);
    const int height = strip.GetClientSize().y;
    if (rect.top < origin.y || rect.bottom > origin.y + height) {
        // Centres the thumbnail: one 100 high at 500 in a strip 300 high asks for position 400 and
        // shows at 100 to 200. One taller than the strip is aligned at its top instead.
        program.Scroll(strip, wxVERTICAL, rect.top - std::max(0, (height - rect.Height()) / 2));
        // Read back, not assumed, as the strip may stop short of the position asked for, such as
        // at the end of its contents.
        strip.GetOrigin(origin);
    }
    return CqdPoint((rect.left + rect.right) / 2 - origin.x, (rect.top + rect.bottom) / 2 - origin.y);
}

void DropIntoView(Program& program, const CqdShot& shot, const CqdPoint& at) {
    wxWindow& strip = program.StripWindow();
    wxWindow& view = program.View3DWindow();
    // Comes before the points below are used, since finding the thumbnail may scroll the strip.
    // The drag's points are all in the strip's coordinates, because the strip took the press and
    // keeps receiving the moves.
    const CqdPoint start = Thumbnail(program, shot);
    // Where the pointer comes into the view from the strip below it.
    const CqdPoint entry(view.GetClientSize().x / 3, view.GetClientSize().y - 10);
    // A click first: a press on a thumbnail of a selection keeps the whole selection.
    program.Click(strip, start);
    // Out of the strip, into the view (where the strip lets the shot go and the view takes it),
    // half way, and on to the point.
    program.Drag(strip, start,
                 {start + CqdPoint(6, 0), Program::Across(view, entry, strip),
                  Program::Across(view, CqdPoint((entry.x + at.x) / 2, (entry.y + at.y) / 2), strip),
                  Program::Across(view, at, strip)});
}

// ---- Files ----------------------------------------------------------------------------------

std::string RunFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(MV_SESSION_DIR) / name;
    // What an earlier run left under this name is deleted, so tests that may run at the same time
    // need different names.
    fs::remove_all(folder);
    fs::create_directories(folder / "config");
    fs::create_directories(folder / "out");
    return folder.string();
}

std::string SampleFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path samples = fs::path(MV_SOURCE_DIR) / "samples";
    const fs::path folder = RunFolder(name);
    for (const char* file :
         {"truth.txt", "gains6_1.jpg", "gains6_2.jpg", "gains6_3.jpg", "gains6_4.jpg", "gains6_5.jpg", "gains6_6.jpg"})
        fs::copy_file(samples / file, folder / file);
    // The project names the place it was saved at, and the program looks there too, for images and
    // the output: the copy names its own place, as a project saved there would.
    std::string project = ReadBytes((samples / "sample.qdm").string());
    const std::size_t root = project.find("<QDML ");
    const std::size_t path = project.find(" path=\"", root);
    // The attribute is replaced only if it lies inside the QDML element's own tag. One found after
    // the closing bracket belongs to another element, and the project is then copied unchanged.
    if (root != std::string::npos && path != std::string::npos && path < project.find('>', root)) {
        // The 7 skips the space, the word path, the equals sign and the opening quote, so the
        // search finds the closing quote. The replacement covers both quotes.
        const std::size_t end = project.find('"', path + 7);
        project.replace(path, end + 1 - path, " path=\"" + (folder / "sample.qdm").string() + "\"");
    }
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before a run can open it.
    std::ofstream((folder / "sample.qdm").string(), std::ios::binary) << project;
    return folder.string();
}

// Must agree with the XDG_CONFIG_HOME that RunChild sets. It only builds the path: a test that
// puts files there first creates the folder itself.
std::string ProfileFolder(const std::string& folder) { return folder + "/config/Quandor/Merivane/" MV_PROFILE_VERSION; }

std::string Identify(const std::string& path) {
    const mvqt_test::ToolResult r = mvqt_test::RunTool("identify -format '%m %w %h' '" + path + "'");
    // A failure comes back as text, so a test comparing with "PNG 512 256" fails and shows
    // ImageMagick's complaint.
    return r.status == 0 ? r.output : "unreadable: " + r.output;
}

}  // namespace session
