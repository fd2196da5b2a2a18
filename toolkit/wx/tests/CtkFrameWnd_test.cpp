/*
 * Exercises the main frame with real windows on a real display: its saved placement, full-screen
 * switching with a separate bar layout per mode, its commands and their enabled or checked state,
 * and the way focus, keys and pointer moves reach views docked in bars or floating in their own
 * windows. The tests share one application object and its profile, so the fixture wipes the stored
 * settings before a test opens its frame and closes a frame left open afterwards. Window changes
 * may arrive late from the display, so many checks pump events until a condition holds.
 */
#include "toolkit/wx/CtkFrameWnd.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/CqdVirtualKey.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CqxDocument.h"
#include "toolkit/tests/DispatchTestSupport.h"
#include "toolkit/wx/CqxPage.h"
#include "toolkit/wx/CqxPageContainer.h"
#include "toolkit/wx/CqxView.h"
#include "toolkit/wx/CtkViewBar.h"
#include "toolkit/wx/CtkViewContainer.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

using dispatchtest::RecordingTool;

// Also turns up in the saved layout text, where the bar's pane is named "bar59425".
constexpr int kViewBarId = 59425;

// A view with a tool of its own that records what it gets, and whether the pointer is over it.
class ToolView : public CqxView {
public:
    // Handing out the recording tool lets a test read, from tool.calls, the keys that reached this
    // view.
    CqdTool* GetTool() override { return &tool; }
    void OnPointerEnter() override { pointer.push_back("enter"); }
    void OnPointerLeave() override { pointer.push_back("leave"); }

    RecordingTool tool;
    std::vector<std::string> pointer;
};

// A view class is a callable that builds a view under the given parent. Construction and Create
// are separate steps, and the wx parent owns the finished window.
CtkViewClass ToolViews() {
    return [](wxWindow* parent) {
        auto* view = new ToolView;
        view->Create(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100));
        return view;
    };
}

// The application's frame as far as the toolkit goes: it records its hooks.
class Frame : public CtkFrameWnd {
public:
    void OnFullScreen() override { ++fullScreens; }
    // Keeps repeats and their order, so a test can tell whether some other view was ever reported.
    void OnViewFocus(CqdView* view) override { focused.push_back(view); }
    int fullScreens = 0;
    std::vector<CqdView*> focused;
};

// The full-screen toolbar's one button.
// clang-format off
const char* const kFrameWndButton[] = {"16 16 1 1", ". c #000000", "................", "................",
                               "................", "................", "................", "................",
                               "................", "................", "................", "................",
                               "................", "................", "................", "................",
                               "................", "................", nullptr};
// clang-format on

class FrameOnScreen : public ::testing::Test {
protected:
    FrameOnScreen() {
        CtkApplication& application = guitest::TheApplication();
        // Empties all 24 entries, eight in each of three sections, so that a placement or layout
        // from an earlier test cannot shape this one's frame.
        for (const char* section : {"Frame", "BarSettings\\Normal", "BarSettings\\FullScreen"})
            for (const char* value : {"Status", "Top", "Left", "Bottom", "Right", "ScreenCX", "ScreenCY", "Layout"})
                application.WriteProfileString(CqdString(section), CqdString(value), CqdString());
        // Opening a frame with a saved status changes this application-wide value, so it is set
        // back as well.
        application.SetShowCommand(1);
    }
    ~FrameOnScreen() override {
        // A test that closed its frame itself has left the pointer null, and there is nothing more
        // to do.
        if (frame) Close();
    }

    // Takes edges, not a size: left 100 and right 612 mean a width of 512. cx and cy are the size
    // of the screen the placement was saved on.
    void SavePlacement(int status, int left, int top, int right, int bottom, int cx, int cy) {
        CtkApplication& application = guitest::TheApplication();
        const CqdString section("Frame");
        const std::pair<const char*, int> values[] = {{"Status", status}, {"Left", left},     {"Top", top},
                                                      {"Right", right},   {"Bottom", bottom}, {"ScreenCX", cx},
                                                      {"ScreenCY", cy}};
        for (const auto& [name, value] : values) application.WriteProfileInt(section, CqdString(name), value);
    }
    int Saved(const char* name) {
        // The odd default makes a missing entry fail the comparison instead of passing for a real
        // coordinate.
        return guitest::TheApplication().GetProfileInt(CqdString("Frame"), CqdString(name), -999);
    }
    CqdString Layout(const char* section) {
        return guitest::TheApplication().GetProfileString(CqdString(section), CqdString("Layout"), CqdString());
    }
    void Open(const wxPoint& at = wxPoint(40, 40), const wxSize& size = wxSize(600, 400)) {
        frame = new Frame;
        ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "Merivane", at, size));
        frame->Show();
        // Showing is finished by the display, so the tests go on only after the frame is really on
        // screen.
        ASSERT_TRUE(guitest::PumpUntil([this] { return frame->IsShownOnScreen(); }));
    }
    void OpenWithBar() {
        Open();
        bar = new CtkViewBar;
        ASSERT_TRUE(bar->Create(frame, ToolViews(), nullptr, CqdString("2D View"), 0, kViewBarId));
        // The bar starts docked and visible at the bottom; the layout tests hide, float and
        // restore it from there.
        frame->DockBar(bar, CqdString("2D View"), wxBOTTOM);
    }
    void Close() {
        frame->Destroy();
        frame = nullptr;
        // Destroying a top-level window is completed later, from the event loop. Pumping here
        // means the frame's closing work is done before a test reads the profile.
        guitest::Pump();
    }
    void Command(int id) { frame->OnCmdMsg(id, CtkCmdTarget::kCommand, nullptr, nullptr); }

    Frame* frame = nullptr;
    CtkViewBar* bar = nullptr;
};

TEST_F(FrameOnScreen, ASavedPlacementOpensScaledToThePresentScreen) {
    const wxSize screen = wxGetDisplaySize();
    ASSERT_EQ(screen, wxSize(1280, 1024)) << "the tests run on a 1280 by 1024 screen";
    // The saved screen was 1024 wide and the present one is 1280, a factor of 1.25. Left 100
    // therefore becomes 125, and the width of 512 becomes 640.
    SavePlacement(3, 100, 50, 612, 434, 1024, 768);
    Open();
    // The scaled position counts from the display's client area, so a panel at the left edge of
    // the screen shifts it.
    EXPECT_EQ(frame->GetPosition().x, 125 + wxDisplay(0u).GetClientArea().x);
    EXPECT_EQ(frame->GetSize().x, 640);
    // The saved status is passed on as the application's show command.
    EXPECT_EQ(guitest::TheApplication().GetShowCommand(), 3);
}

TEST_F(FrameOnScreen, AnUnusableSavedScreenSizeCountsAsNoPlacement) {
    // One zero is enough to make scaling impossible. The saved rectangle is 512 by 384, so a frame
    // of 600 by 400 shows that it was ignored as a whole.
    SavePlacement(1, 100, 50, 612, 434, 0, 768);
    Open(wxPoint(40, 40), wxSize(600, 400));
    EXPECT_EQ(frame->GetSize(), wxSize(600, 400));
}

TEST_F(FrameOnScreen, ClosingWritesTheNormalPlacementWithTheScreenSize) {
    Open(wxPoint(40, 60), wxSize(600, 400));
    // Read before closing, because the frame is gone afterwards. The display may not place it
    // exactly as asked, so the saved values are compared with this and not with the arguments.
    const wxRect rect = frame->GetRect();
    Close();
    EXPECT_EQ(Saved("Status"), 1);
    EXPECT_EQ(Saved("Left"), rect.x);
    EXPECT_EQ(Saved("Top"), rect.y);
    EXPECT_EQ(Saved("Right"), rect.x + rect.width);
    EXPECT_EQ(Saved("Bottom"), rect.y + rect.height);
    EXPECT_EQ(Saved("ScreenCX"), 1280);
    EXPECT_EQ(Saved("ScreenCY"), 1024);
}

TEST_F(FrameOnScreen, FullScreenTwiceRestoresThePlacementAndTheNormalLayout) {
    OpenWithBar();
    const wxRect normal = frame->GetRect();
    EXPECT_TRUE(frame->IsBarShown(bar));

    frame->OnCmdMsg(CtkFrameCore::kFullScreenCommand, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_TRUE(frame->IsFullScreenMode());
    EXPECT_EQ(frame->fullScreens, 1);
    // The application hides its bars in full screen.
    frame->ShowBar(bar, false);
    // Leaving saves the layout with the hidden bar as the full-screen one and loads the normal
    // one, in which the bar is still shown.
    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_FALSE(frame->IsFullScreenMode());
    // The display moves the window in its own time.
    EXPECT_TRUE(guitest::PumpUntil([&] { return frame->GetRect() == normal; }))
        << frame->GetRect().x << "," << frame->GetRect().y << " " << frame->GetRect().width << "x"
        << frame->GetRect().height;
    EXPECT_TRUE(frame->IsBarShown(bar));

    // The full-screen layout was kept apart, and comes back in full screen.
    EXPECT_FALSE(Layout("BarSettings\\FullScreen").IsEmpty());
    // The two texts must differ, since the bar was shown in one mode and hidden in the other.
    EXPECT_NE(std::string(Layout("BarSettings\\FullScreen").GetMultiByte()),
              std::string(Layout("BarSettings\\Normal").GetMultiByte()));
    // Nothing hides the bar by hand this time: its state must come from the stored layout of the
    // mode being entered.
    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_FALSE(frame->IsBarShown(bar));
    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_TRUE(frame->IsBarShown(bar));
}

TEST_F(FrameOnScreen, ClosingInFullScreenKeepsTheSavedNormalPlacement) {
    Open(wxPoint(40, 60), wxSize(600, 400));
    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_EQ(Saved("Left"), 40) << "entering full screen saves the normal placement";
    // A marker no real placement here would produce. If closing in full screen wrote the placement
    // again, 77 would be overwritten.
    guitest::TheApplication().WriteProfileInt(CqdString("Frame"), CqdString("Left"), 77);
    Close();
    EXPECT_EQ(Saved("Left"), 77);
}

TEST_F(FrameOnScreen, BarLayoutsAreSavedAndLoadedPerMode) {
    OpenWithBar();
    frame->SaveBarSettings();
    const std::string saved = Layout("BarSettings\\Normal").GetMultiByte();
    EXPECT_NE(saved.find("name=bar59425"), std::string::npos) << saved;

    frame->ShowBar(bar, false);
    // The layout was saved while the bar was visible, so loading it has to undo the hiding.
    frame->LoadBarSettings();
    EXPECT_TRUE(frame->IsBarShown(bar));

    // Undocked and docked again by the saved layouts, its view still in it.
    wxAuiManager& dock = frame->GetDockManager();
    dock.GetPane(bar).Float();
    // Changes to a pane take effect when the manager is updated, so each one is followed by Update
    // before saving or loading.
    dock.Update();
    frame->SaveBarSettings();
    dock.GetPane(bar).Dock();
    dock.Update();
    frame->LoadBarSettings();
    EXPECT_TRUE(dock.GetPane(bar).IsFloating());
    // Puts back the first text, saved while the bar was docked, in place of the floating layout
    // that was just loaded.
    guitest::TheApplication().WriteProfileString(CqdString("BarSettings\\Normal"), CqdString("Layout"),
                                                 CqdString(saved.c_str()));
    frame->LoadBarSettings();
    EXPECT_TRUE(dock.GetPane(bar).IsDocked());
    EXPECT_NE(bar->GetView(), nullptr);

    // A layout that does not read leaves the bars where they are.
    guitest::TheApplication().WriteProfileString(CqdString("BarSettings\\Normal"), CqdString("Layout"),
                                                 CqdString("garbage|name=;;;"));
    frame->LoadBarSettings();
    EXPECT_TRUE(frame->IsBarShown(bar));
}

TEST_F(FrameOnScreen, TheFullScreenBarComesFromItsToolbarResourceAndShowsOnlyInFullScreen) {
    Open();
    CtkResources& resources = guitest::TheApplication().GetResources();
    // No toolbar has been registered under the resource id yet, so creation must report failure
    // and leave no bar behind.
    EXPECT_FALSE(frame->CreateFullScreenBar());
    EXPECT_FALSE(frame->IsFullScreenBarCreated());
    resources.AddToolBar(
        CtkFrameCore::kFullScreenBarResource,
        {CtkToolBarButton{CtkFrameCore::kFullScreenCommand, kFrameWndButton, CqdString("Full Screen")}});
    ASSERT_TRUE(frame->CreateFullScreenBar());
    wxAuiToolBar* bar = frame->GetFullScreenBar();
    EXPECT_EQ(CtkCommandFromWxId(bar->GetId()), CtkFrameCore::kFullScreenBarId);
    EXPECT_EQ(bar->GetToolCount(), 1u);
    EXPECT_FALSE(frame->IsBarShown(bar));

    // Stands in for a menu item or button asking for its state. It starts enabled and unchecked,
    // so a disabled or checked result can only come from a handler.
    struct State : CqxCommandUI {
        void Enable(bool on) override { enabled = on; }
        void SetCheck(bool on) override { checked = on; }
        void SetRadio(bool) override {}
        void SetText(const CqdString&) override {}
        bool enabled = true;
        bool checked = false;
    };
    // Sends the update request through the same route as a command, with the state object as its
    // extra argument, and returns what the handlers left in it.
    auto state = [this](int id) {
        State s;
        frame->OnCmdMsg(id, CtkCmdTarget::kUpdateCommandUi, &s, nullptr);
        return s;
    };
    // Outside full screen there is no bar to switch, so its command is disabled.
    EXPECT_FALSE(state(CtkFrameCore::kFullScreenBarCommand).enabled);
    EXPECT_FALSE(state(CtkFrameCore::kFullScreenCommand).checked);

    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_TRUE(frame->IsBarShown(bar));
    EXPECT_TRUE(state(CtkFrameCore::kFullScreenCommand).checked);
    EXPECT_TRUE(state(CtkFrameCore::kFullScreenBarCommand).enabled);
    EXPECT_TRUE(state(CtkFrameCore::kFullScreenBarCommand).checked);
    // Within full screen the command toggles the bar, and its check mark follows.
    Command(CtkFrameCore::kFullScreenBarCommand);
    EXPECT_FALSE(frame->IsBarShown(bar));
    EXPECT_FALSE(state(CtkFrameCore::kFullScreenBarCommand).checked);
    Command(CtkFrameCore::kFullScreenCommand);
    EXPECT_FALSE(frame->IsBarShown(bar));
    // Other ids are not the frame's.
    EXPECT_FALSE(frame->OnCmdMsg(5000037, CtkCmdTarget::kCommand, nullptr, nullptr));
}

TEST_F(FrameOnScreen, ClickingBackIntoTheFrameHidesAnUnpinnedSheet) {
    Open();
    auto* sheet = new CqxPropertySheet(CqdString("Properties"), 0);
    struct Page : CqxPropertyPage {
        void BindWidgets() override {}
    };
    sheet->AddPage(new Page);
    ASSERT_TRUE(sheet->CreateModeless(frame));
    frame->SetFloatingSheet(sheet);
    // Sends the activation event straight to the window's handlers, which run before the call
    // returns, so no pumping is needed and the display's own focus rules play no part.
    auto activate = [](wxWindow* window, bool active) {
        wxActivateEvent event(wxEVT_ACTIVATE, active);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    };

    sheet->Show();
    // The order matters: the sheet loses activation first and then the frame gains it, which is
    // how a click from the sheet back into the frame looks.
    activate(sheet, false);
    activate(frame, true);
    EXPECT_FALSE(sheet->IsShown());

    // Pinned, the sheet must survive the very sequence that hid it above.
    sheet->TogglePin();
    sheet->Show();
    activate(sheet, false);
    activate(frame, true);
    EXPECT_TRUE(sheet->IsShown());

    // Coming from elsewhere, the frame leaves the sheet alone.
    sheet->TogglePin();
    activate(frame, false);
    activate(frame, true);
    EXPECT_TRUE(sheet->IsShown());
}

TEST_F(FrameOnScreen, AViewBarHostsItsViewAndTheFrameHearsWhichViewHasTheFocus) {
    OpenWithBar();
    auto* docked = dynamic_cast<ToolView*>(bar->GetView());
    ASSERT_NE(docked, nullptr);
    EXPECT_EQ(CtkCommandFromWxId(bar->GetId()), kViewBarId);

    auto* main = new ToolView;
    main->Create(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 200));
    // The main view sits directly in the frame as its centre pane, unlike the docked one, which is
    // inside a bar. The focus checks below rest on that difference.
    frame->GetDockManager().AddPane(main, wxAuiPaneInfo().CenterPane());
    frame->GetDockManager().Update();
    CqxDocument document;
    main->SetDocument(&document);
    frame->SetActiveView(main);
    // The frame has no document set of its own here; it answers with the one of its active view.
    EXPECT_EQ(frame->GetActiveDocument(), &document);

    ASSERT_TRUE(guitest::Focus(main));
    // The display may give the focus more than once as the frame settles: each time it is main's.
    ASSERT_FALSE(frame->focused.empty());
    // Equal counts mean that every recorded entry is main, however many there are.
    EXPECT_EQ(std::count(frame->focused.begin(), frame->focused.end(), main), std::ssize(frame->focused));
    // A view in a container belongs to its container: the frame hears nothing of it.
    ASSERT_TRUE(guitest::Focus(docked));
    EXPECT_EQ(std::count(frame->focused.begin(), frame->focused.end(), docked), 0);
}

TEST_F(FrameOnScreen, KeysThatMoveBetweenControlsReachAViewDockedInABar) {
    OpenWithBar();
    auto* docked = static_cast<ToolView*>(bar->GetView());
    ASSERT_TRUE(guitest::Focus(docked));
    // Keys go in through the display as real input, so they pass the toolkit's keyboard
    // navigation, which could otherwise take them to move the focus.
    wxUIActionSimulator keys;
    const std::pair<int, uint32_t> cases[] = {{WXK_TAB, VK_TAB},   {WXK_RETURN, VK_RETURN}, {WXK_ESCAPE, VK_ESCAPE},
                                              {WXK_LEFT, VK_LEFT}, {WXK_UP, VK_UP},         {WXK_RIGHT, VK_RIGHT},
                                              {WXK_DOWN, VK_DOWN}};
    for (const auto& [wxKey, virtualKey] : cases) {
        // Remembers where this key's calls begin, so that an earlier key cannot satisfy the wait.
        const std::size_t before = docked->tool.calls.size();
        keys.Char(wxKey);
        EXPECT_TRUE(guitest::PumpUntil([&, key = virtualKey] {
            for (std::size_t i = before; i < docked->tool.calls.size(); ++i)
                if (docked->tool.calls[i].handler == "keydown" && docked->tool.calls[i].key == key) return true;
            return false;
        })) << wxKey;
        // Tab and the arrows must arrive as plain keys and leave the focus where it was.
        EXPECT_EQ(wxWindow::FindFocus(), docked) << wxKey;
    }
}

TEST_F(FrameOnScreen, TheMouseTrackerTellsViewsThePointerEnteredAndLeft) {
    OpenWithBar();
    auto* docked = static_cast<ToolView*>(bar->GetView());
    wxUIActionSimulator pointer;
    const wxRect inside = docked->GetScreenRect();
    pointer.MouseMove(inside.GetPosition() + wxPoint(10, 10));
    // Waits for the entry to be noticed before moving on; otherwise the pointer could be gone
    // again before the tracker sees it.
    EXPECT_TRUE(guitest::PumpUntil([docked] { return docked->IsPointerInside(); }));
    // The frame's top left corner is well away from the bar docked at the bottom.
    pointer.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(5, 5));
    EXPECT_TRUE(guitest::PumpUntil([docked] { return !docked->IsPointerInside(); }));
    // Exactly one of each: staying inside while events are pumped must not report a second entry.
    EXPECT_EQ(docked->pointer, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(FrameOnScreen, AFloatingViewWindowCanBeMadeAgainAfterItWasClosed) {
    Open();
    // The container object is separate from its window: it exists before the window is created and
    // outlives its closing.
    CtkViewContainerWnd preview;
    EXPECT_FALSE(preview.IsCreated());
    EXPECT_EQ(preview.GetView(), nullptr);
    ASSERT_TRUE(preview.Create(frame, CqdString("Preview"), ToolViews(), nullptr));
    EXPECT_TRUE(preview.IsCreated());
    EXPECT_NE(dynamic_cast<ToolView*>(preview.GetView()), nullptr);
    EXPECT_EQ(preview.GetWindow()->GetTitle(), "Preview");
    // Position and size are the container's own defaults, as Create was given neither.
    EXPECT_EQ(preview.GetWindow()->GetPosition(), wxPoint(100, 100));
    EXPECT_EQ(preview.GetWindow()->GetSize(), wxSize(500, 300));

    preview.GetWindow()->Close();
    // The window goes away some time after Close. From then on the container must hold neither
    // window nor view, so that Create can be called on it again.
    EXPECT_TRUE(guitest::PumpUntil([&] { return !preview.IsCreated(); }));
    EXPECT_EQ(preview.GetView(), nullptr);
    ASSERT_TRUE(preview.Create(frame, CqdString("Preview"), ToolViews(), nullptr));
    EXPECT_NE(preview.GetView(), nullptr);

    // Without a view class the container hosts no view.
    CtkViewContainerWnd empty;
    ASSERT_TRUE(empty.Create(frame, CqdString("Empty"), CtkViewClass(), nullptr));
    EXPECT_EQ(empty.GetView(), nullptr);
}

}  // namespace
