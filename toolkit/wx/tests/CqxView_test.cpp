/*
 * Checks a scrolling view bound to a document and a data server: its scroll bars and origin, its
 * values when shown, and the routing of menu commands. Kernel is the server's part that records
 * commands and supplies their state, while Document and ViewView each bind one command of their
 * own. The fixture connects the server, the document and the view before the tests act on the
 * view. Scroll tests then read the origin back, and menu tests read what reached the kernel.
 */
#include "toolkit/wx/CqxView.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdDataServerPart.h"
#include "toolkit/CqxDocument.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

using Strings = std::vector<std::string>;

constexpr int32_t kUndo = 6000001;
constexpr int32_t kGrid = 6000002;
constexpr int32_t kZoom = 6000003;

class Kernel : public CqdDataServerPart {
public:
    void RegisterIds() override {
        RegisterCommand(kUndo);
        RegisterCommand(kGrid);
        RegisterData(kZoom);
    }
    void RunCommand(CqdDataControl& c) override { runs.push_back(c.GetDataId()); }
    void UpdateCommand(CqdDataControl& c) override {
        // The undo command receives a label but is not enabled, so its menu item ends up renamed
        // and greyed. The grid command gets both an enabled and a checked state.
        if (c.GetDataId() == kUndo) c.SetString(CqdString("Undo Stitch"));
        if (c.GetDataId() == kGrid) {
            c.SetEnabled(true);
            c.SetBool(grid);
        }
    }
    void GetData(CqdDataControl& c) override { c.SetInt(zoom); }

    std::vector<int32_t> runs;
    bool grid = true;
    int zoom = 150;
};

class Document : public CqxDocument {
public:
    // Command 7 is bound here and 8 in the view, so 7 can reach the kernel only if the view passes
    // it on to its document.
    Document() { AddCommand(7, kUndo, -1); }
};

class ViewView : public CqxView {
public:
    ViewView() {
        AddCommand(8, kGrid, -1);
        AddDataValue(kZoom, -1);
    }
    // The value is read from the update control while the call lasts, and kept so that tests can
    // count and compare deliveries.
    void OnDataValue(int32_t, int32_t) override { zooms.push_back(GetUpdateControl().GetInt()); }
    std::vector<int> zooms;
};

class ViewOnScreen : public ::testing::Test {
protected:
    ViewOnScreen() {
        guitest::TheApplication().SetDataServer(&server);
        server.AttachHandler(&kernel);
        view = new ViewView;
        view->SetDocument(&document);
        view->Create(frame.panel, wxID_ANY, wxPoint(10, 10), wxSize(300, 200));
        guitest::PumpUntil([this] { return view->IsShownOnScreen(); });
    }
    // The application is used beyond this fixture, so it must let go of the server before that
    // member is destroyed.
    ~ViewOnScreen() override { guitest::TheApplication().SetDataServer(nullptr); }

    CqdPoint Origin() const {
        CqdPoint origin;
        view->GetOrigin(origin);
        return origin;
    }

    CqdDataServer server;
    Kernel kernel;
    Document document;
    // Declared after the server, kernel and document, the frame is destroyed before them.
    guitest::Frame frame;
    ViewView* view;
};

TEST_F(ViewOnScreen, BarsShowOnlyWhereTheContentIsLarger) {
    // In a 300 by 200 window, content of 1000 by 100 is too large only in width, so only the
    // horizontal bar appears.
    view->SetScrollSize(1000, 100);
    ASSERT_TRUE(guitest::PumpUntil([this] { return view->GetScrollRange(wxHORIZONTAL) == 1000; }));
    EXPECT_TRUE(view->HasScrollBar(0));
    EXPECT_FALSE(view->HasScrollBar(1));

    view->ScrollBy({20, 30});
    EXPECT_EQ(Origin(), CqdPoint(20, 0)) << "no vertical bar: the y part is ignored";
    EXPECT_EQ(view->GetScrollPos(wxHORIZONTAL), 20);

    view->SetOrigin({5000, 5000});
    // The largest origin leaves the last part of the content in view. It is derived from the
    // client width, which need not equal the width passed to Create.
    const int limit = 1000 - view->GetClientSize().x;
    EXPECT_EQ(Origin(), CqdPoint(limit, 0));

    view->SetScrollSize(100, 100);
    EXPECT_EQ(Origin(), CqdPoint(0, 0)) << "smaller content clamps the origin";
    EXPECT_FALSE(view->HasScrollBar(0));
    view->ScrollBy({5, 5});
    EXPECT_EQ(Origin(), CqdPoint(0, 0)) << "without bars nothing scrolls";
}

TEST_F(ViewOnScreen, BarActionsMoveByLinesAndPages) {
    view->SetScrollSize(3000, 2000);
    // A line is 20 pixels and a page is the visible extent, here 300 in width. Dragging the thumb
    // sets its position outright instead of adding to the origin.
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxVERTICAL);
    view->ProcessWindowEvent(line);
    EXPECT_EQ(Origin(), CqdPoint(0, 20));
    wxScrollWinEvent page(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxHORIZONTAL);
    view->ProcessWindowEvent(page);
    EXPECT_EQ(Origin(), CqdPoint(300, 20));
    wxScrollWinEvent thumb(wxEVT_SCROLLWIN_THUMBTRACK, 1234, wxVERTICAL);
    view->ProcessWindowEvent(thumb);
    EXPECT_EQ(Origin(), CqdPoint(300, 1234));
    EXPECT_EQ(view->GetScrollPos(wxVERTICAL), 1234);
}

TEST_F(ViewOnScreen, ShowingTheViewAsksForItsValuesAgain) {
    // Values delivered during setup are discarded, so anything found later comes from showing the
    // view again.
    view->zooms.clear();
    view->Hide();
    kernel.zoom = 200;
    view->Show();
    EXPECT_TRUE(guitest::PumpUntil([this] { return !view->zooms.empty(); }));
    EXPECT_EQ(view->zooms.back(), 200);
}

TEST_F(ViewOnScreen, MenuCommandsRunThroughTheViewAndItsDocument) {
    auto* menu = new wxMenu;
    menu->Append(CtkWxIdFromCommand(7), "Undo");
    menu->AppendCheckItem(CtkWxIdFromCommand(8), "Grid");
    menu->Append(CtkWxIdFromCommand(9), "Nobody's");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "Edit");
    frame.frame->SetMenuBar(bar);
    Strings unclaimed;
    frame.frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
        // A false result means that neither the view nor its document claims the command. That
        // happens for 9.
        if (!CtkWxRouteCommand(*view, e)) unclaimed.push_back(std::to_string(CtkCommandFromWxId(e.GetId())));
    });
    frame.frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& e) {
        wxMenuItem* item = bar->FindItem(e.GetId());
        // Only a checkable item may be given a check mark, so the route is told which kind it has.
        // An id without an item counts as not checkable.
        CtkWxRouteUpdate(*view, e, item && item->IsCheckable());
    });

    for (int id : {7, 8, 9}) {
        wxCommandEvent chosen(wxEVT_MENU, CtkWxIdFromCommand(id));
        frame.frame->ProcessWindowEvent(chosen);
    }
    EXPECT_EQ(kernel.runs, (std::vector<int32_t>{kUndo, kGrid})) << "7 is bound in the document only";
    EXPECT_EQ(unclaimed, Strings{"9"});

    // Update events are sent at once instead of at the next idle moment, so the menu can be read
    // on the next line.
    frame.frame->UpdateWindowUI();
    EXPECT_EQ(bar->GetLabel(CtkWxIdFromCommand(7)), "Undo Stitch");
    EXPECT_FALSE(bar->IsEnabled(CtkWxIdFromCommand(7))) << "a command the kernel does not enable";
    EXPECT_TRUE(bar->IsEnabled(CtkWxIdFromCommand(8)));
    EXPECT_TRUE(bar->IsChecked(CtkWxIdFromCommand(8)));
    kernel.grid = false;
    frame.frame->UpdateWindowUI();
    EXPECT_FALSE(bar->IsChecked(CtkWxIdFromCommand(8)));
}

}  // namespace
