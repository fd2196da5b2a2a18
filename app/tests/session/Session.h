// The harness of Merivane's end-to-end sessions: the program started as a user starts it (its entry
// on the wx host, its own start-up with a command line, the message loop), in a process of its own,
// with a script in the user's place. The script runs inside the message loop once the program is
// up. It gives commands by id through the main frame's routing, as a menu item, a toolbar button or
// an accelerator does; it answers the program's own dialogs by driving their controls; message
// boxes and the window system's file dialogs are answered from the script through the toolkit's
// hooks for them; the pointer moves through the window system's events on the program's panes.
//
// Checks in the script are Google Test's: the child prints its failures and ends with status 1,
// else with the program's own exit status, which Run returns. Everything the run writes stays in its
// folder (XDG_CONFIG_HOME is the folder's "config"), for the test to read back afterwards.
//
//     session::Start start{folder, {"project.qdm"}};
//     start.script = [](session::Program& program) {
//         EXPECT_EQ(program.Title(), "project.qdm - Merivane");
//         program.Exit();
//     };
//     EXPECT_EQ(session::Run(start), 0);
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/CmvCommandTable.h"
#include "app/tests/DialogInput.h"
#include "core/CqdPoint.h"
#include "core/tests/XmlTestFiles.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/ScriptedChooser.h"
#include "toolkit/wx/CqdWxFileChooser.h"

class CMainFrame;
class CqdShot;
class CqdSplashScreen;
class CqdStitch;
class Cmv2DView;
class Cmv3DView;
class CmvkKernel;
class wxWindow;

namespace session {

// What the sessions give and fill in by id: the menus' commands and the render setup's controls.
namespace ids {

enum MenuCommand : int {
    kFileOpen = CmvCommands::kFileOpen,
    kFileSave = CmvCommands::kFileSave,
    kFileSaveAs = CmvCommands::kFileSaveAs,
    kUndo = CmvCommands::kEditUndo,
    kRedo = CmvCommands::kEditRedo,
    kStitchImage = 32000,
    kUnstitchImage = 32004,
    kLoadImages = 32001,
    kRender = 32003,
    kLookAt = 32007,
    kPreferences = 32010,
    kHelp = 32034,
    kViewToolBar = CmvCommands::kViewToolBar,
    kAbout = 57664,
    kProperties = 32002,
    kEqualizeAll = 32011,
    kResetEqualization = 32012,
};

enum RenderSetupControl : int {
    kRenderName = 1029,
    kRenderWidth = 1030,
    kRenderFormat = 1032,
    kRenderType = 1033,
    kRenderFolder = 1035,
};

}  // namespace ids

class Program;
using Script = std::function<void(Program&)>;

struct Start {
    explicit Start(std::string runFolder, std::vector<std::string> commandLine = {})
        : folder(std::move(runFolder)), arguments(std::move(commandLine)) {}

    // The run's folder; its "config" holds the profile and the preferences.
    std::string folder;
    // The command line after the program's name.
    std::vector<std::string> arguments;
    // Before the program starts: answers to what its start-up will ask.
    Script beforeStart;
    // Inside the message loop once the program is up: the user's part. A script that does not end
    // the program (Program::Exit) leaves it to be closed as the window system closes a window.
    Script script;
};

// Starts the program in a child process and waits for its end: its exit status (1 when a check of
// the script failed), or -1 when it was killed (its signal is reported as a failure).
int Run(const Start& start);

// Open and save dialogs answered from the script; image requests reach the program's own image
// browser, a dialog the script drives.
class Chooser : public scripted::Chooser {
public:
    bool Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) override;

private:
    CqdWxFileChooser m_window;
};

// The running program as the script sees it.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    CMainFrame& Frame();
    CmvkKernel& Kernel();
    Cmv3DView& View3D();
    // The image strip of the "2D View" bar.
    Cmv2DView& Strip();
    std::string Title();

    // --- Commands ---------------------------------------------------------------------------
    // A menu or toolbar command by its command id, through the frame's routing.
    void Command(int commandId);
    // Whether the command's menu item is enabled, or ticked, as the user sees it when its menu
    // opens.
    bool IsEnabled(int commandId);
    bool IsChecked(int commandId);
    // File > Exit; true when the main window went.
    bool Exit();
    // A click on the start-up picture, which hides it, as the user does who does not wait.
    void DismissSplash();
    // The start-up picture or About while it is shown; null when neither is.
    CqdSplashScreen* ShownSplash();

    // --- What the program asks ----------------------------------------------------------------
    // Message boxes, answered from its list (OK when the list is empty) and recorded.
    scripted::Box& Box() { return m_box; }
    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const;
    // The next open or save dialog of the window system is answered with these files (none:
    // cancelled). Image browsers are the program's own dialogs: they are answered with Answer.
    void ChooseFiles(std::vector<std::string> paths);
    // What the program asked the open and save dialogs for, in order.
    const std::vector<CqdFileRequest>& FileRequests() const { return m_chooser.requests; }
    // The next modal dialog must be of class Dialog; it is shown, and once it is up the answer
    // drives it (and ends it). A dialog that no answer expects fails the check and is cancelled.
    template <class Dialog>
    void Answer(std::function<void(Dialog&)> answer) {
        m_answers.push_back({typeid(Dialog).name(), [](wxDialog& d) { return dynamic_cast<Dialog*>(&d) != nullptr; },
                             [answer](wxDialog& d) {
                                 answer(dynamic_cast<Dialog&>(d));
                                 return 0;
                             },
                             false});
    }
    // The next modal dialog must be of class Dialog, a dialog of the window system that the script
    // cannot drive once it is up (the colour dialog): the answer sees it before it is shown and
    // gives its result, and the dialog is not shown.
    template <class Dialog>
    void AnswerAtOnce(std::function<int(Dialog&)> answer) {
        m_answers.push_back({typeid(Dialog).name(), [](wxDialog& d) { return dynamic_cast<Dialog*>(&d) != nullptr; },
                             [answer](wxDialog& d) { return answer(dynamic_cast<Dialog&>(d)); }, true});
    }
    // Answers still waiting for their dialog.
    std::size_t PendingAnswers() const { return m_answers.size(); }
    // What the program asked the desktop to open (help pages, web pages), in order.
    const std::vector<std::string>& Opened() const;
    // Whether the desktop has a web browser (it has one unless the script says otherwise); without
    // one nothing opens.
    void SetBrowserInstalled(bool installed);

    // --- The pointer --------------------------------------------------------------------------
    // Events as the window system sends them to a window, at points of its client area; while a
    // button is held the window that took the press keeps receiving them (it holds the capture),
    // so points may lie beyond it.
    void Click(wxWindow& window, const CqdPoint& point);
    void Drag(wxWindow& window, const CqdPoint& press, const std::vector<CqdPoint>& moves, bool alt = false);
    // The pointer moved over the window to the point, no button held.
    void Hover(wxWindow& window, const CqdPoint& point);
    // A key pressed and let go on a window, as the window system reports it: wx's key code (the
    // character the key types without Shift, or a WXK_ code).
    void Key(wxWindow& window, int keyCode, bool shift = false);
    // The window's scroll bar moved to the position, as the user drags its thumb.
    void Scroll(wxWindow& window, int orientation, int position);
    // The window of the 3D view that receives its events.
    wxWindow& View3DWindow();
    wxWindow& StripWindow();
    // A point of one window in another's client coordinates.
    static CqdPoint Across(wxWindow& from, const CqdPoint& point, wxWindow& to);

    // The main window as the display shows it, as a PNG file (read back from the display by
    // ImageMagick); false when it could not be written.
    bool Screenshot(const std::string& path);
    // Another window of the program as the screen shows it.
    bool Screenshot(wxWindow& window, const std::string& path);

    // --- Used by the harness ------------------------------------------------------------------
    // Puts the scripted box, file dialogs and the dialog hook in place of the window system's
    // (which the wx host installs first), and takes them away again.
    void Install();
    void Uninstall();
    bool HasEnded() const { return m_ended; }

private:
    struct Expected {
        const char* name;
        std::function<bool(wxDialog&)> accepts;
        std::function<int(wxDialog&)> run;
        // Answered before it is shown, with the run's result.
        bool atOnce;
    };
    class Hook;
    friend class Hook;
    class Launcher;

    void Mouse(wxWindow& window, int type, const CqdPoint& point, bool left, bool alt);

    scripted::Box m_box;
    Chooser m_chooser;
    std::unique_ptr<Hook> m_hook;
    CqxMessageBox* m_hostBox = nullptr;
    CqdFileChooser* m_hostChooser = nullptr;
    std::deque<Expected> m_answers;
    std::unique_ptr<Launcher> m_launcher;
    bool m_ended = false;
};

// ---- The project as the script looks at it ----------------------------------------------------

double Degrees(double radians);
// The angle of the turn between two rotations, in degrees.
double AngleBetween(const CqdMatrix33& a, const CqdMatrix33& b);
// The world direction a camera looks along.
CqdVect3<double> Axis(const CqdCameraParameters& camera);
CqdCameraParameters CameraOf(CqdShot& shot);
// The project's shots by the name of their image file, without its extension.
std::map<std::string, CqdShot*> Shots(CmvkKernel& kernel);
// The selected stitch, and how many of its shots are stitched.
CqdStitch& Stitch(CmvkKernel& kernel);
int StitchedCount(CmvkKernel& kernel);
// Loads one image through the program's image browser: the file selected in its list, then OK.
void AnswerImageBrowser(Program& program, const std::string& path);

// ---- What a user does in the views -------------------------------------------------------------

// The middle of a window's client area.
CqdPoint Middle(wxWindow& window);
// Turns the 3D view with the pan tool (Alt and a drag, which grabs the scene and keeps the
// screen's verticals) until the direction shows in the view's middle: sideways along the middle
// row, then up or down along the middle column, in steps of at most a third of the view.
void TurnViewTowards(Program& program, const CqdVect3<double>& direction);
// The middle of a shot's thumbnail in the image strip's client area, the strip scrolled with its
// scroll bar when the thumbnail lies outside.
CqdPoint Thumbnail(Program& program, const CqdShot& shot);
// A shot dragged from the strip into the 3D view and let go at a point of the view's client
// area, as the user drags it: out of the strip, into the view near its edge, on to the point.
void DropIntoView(Program& program, const CqdShot& shot, const CqdPoint& at);

// The next "Render Setup" filled in as the user does (projection type, PNG, output folder, file
// name, width), then "Render", or "Preview" when preview is set.
void AnswerRenderSetup(Program& program, const std::string& type, const std::string& folder, const std::string& name,
                       int width, bool preview = false);

// A fresh folder of the build tree for a run, with an empty "out" and "config"; what a run leaves
// there stays for people to look at.
std::string RunFolder(const std::string& name);
// A fresh run folder with the sample project, its six shots and their truth.
std::string SampleFolder(const std::string& name);
// The profile folder of the program's runs in the folder.
std::string ProfileFolder(const std::string& folder);
// ImageMagick's reading of a picture: "FORMAT WIDTH HEIGHT", or its complaint.
std::string Identify(const std::string& path);

}  // namespace session
