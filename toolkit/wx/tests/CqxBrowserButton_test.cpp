/*
 * Drives a browse button on a real frame, with a scripted chooser in place of the file dialogs and
 * a test kernel that serves the path and logs what it is sent. A click opens a request on the
 * served path; a chosen file goes to the kernel as a set and comes back as the button's path and,
 * for a file to open, its caption. Answers must be queued in the chooser before the click, because
 * the click is handled to its end before it returns. A click without a queued answer counts as a
 * cancelled dialog.
 */
#include "toolkit/wx/CqxBrowserButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/tests/ScriptedChooser.h"
#include "toolkit/wx/tests/GuiTest.h"
#include "toolkit/wx/tests/TestKernel.h"

namespace {

using Log = std::vector<std::string>;
using Kind = guitest::Kernel::Kind;
using Request = CqdFileRequest::Kind;

constexpr int32_t kPathId = 6000400;
constexpr int32_t kGroupId = 6000499;
constexpr int kButton = 1401;

// A browse button on a shown frame, bound to a path the kernel serves.
class BrowseButton : public ::testing::Test {
protected:
    // The path and its group are served before a test makes a button, since Make binds to these
    // ids and refreshes at once.
    BrowseButton() : kernel(guitest::TheApplication()) {
        kernel.Serve(kPathId, Kind::String).text = CqdString("/start/old.jpg");
        kernel.AddGroup(kGroupId);
    }
    // The kind and the name-only flag are set before the first refresh, so the first caption
    // already follows them. The button is a child of the panel, and tests that make several of
    // them destroy each one, as they share a control id and a position.
    CqxBrowserButton* Make(int kind, bool nameOnly = true) {
        auto* button = new CqxBrowserButton;
        button->Create(frame.panel, kButton, "...", wxPoint(10, 10));
        button->SetBrowseKind(kind);
        button->SetNameOnly(nameOnly);
        guitest::TheApplication().BindWidget(button, kButton, kPathId, kGroupId, -1, -1);
        // The qualified name picks the widget's Refresh, which fetches the served value, and not
        // the window's repaint of the same name.
        button->CqdWidget::Refresh(kRefreshStandard);
        return button;
    }
    // Sends the click straight to the button's handlers without the mouse or the event queue, so
    // the whole browse is over when this returns.
    static void Click(CqxBrowserButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    guitest::Frame frame;
    guitest::Kernel kernel;
    scripted::Chooser chooser;
};

TEST_F(BrowseButton, EachKindOpensItsDialogOnThePathAndSendsTheChoice) {
    struct Case {
        int kind;
        Request request;
        const char* title;
        const char* caption;
    };
    // Only the open kind shows the chosen name as its caption. The other kinds keep the "..." they
    // were created with, although their path changes too.
    const Case cases[] = {
        {CqdBrowserButton::BrowseOpenFile, Request::Open, "", "new.qdm"},
        {CqdBrowserButton::BrowseSaveFile, Request::Save, "", "..."},
        {CqdBrowserButton::BrowseImageFile, Request::Image, "Select image files to load", "..."},
        {CqdBrowserButton::BrowseFolder, Request::Folder, "Browse for Folder", "..."},
    };
    for (const Case& c : cases) {
        kernel.log.clear();
        // The round before sent /chosen/new.qdm to this id, so the start path has to be put back
        // for the new button to begin on it.
        kernel.At(kPathId).text = CqdString("/start/old.jpg");
        CqxBrowserButton* button = Make(c.kind);
        EXPECT_EQ(std::string(button->GetPath().GetMultiByte()), "/start/old.jpg");
        chooser.answers.push_back({CqdString("/chosen/new.qdm")});
        Click(button);
        const CqdFileRequest& request = chooser.requests.back();
        EXPECT_EQ(request.kind, c.request) << c.kind;
        EXPECT_EQ(std::string(request.title.GetMultiByte()), c.title) << c.kind;
        EXPECT_EQ(std::string(request.fileName.GetMultiByte()), "/start/old.jpg") << c.kind;
        EXPECT_FALSE(request.multiple) << c.kind;
        // The whole filtered log is compared, so a second set of the same path would fail as well.
        EXPECT_EQ(kernel.Log("set"), (Log{"set 6000400 /chosen/new.qdm param -1"})) << c.kind;
        EXPECT_EQ(std::string(button->GetPath().GetMultiByte()), "/chosen/new.qdm");
        EXPECT_EQ(button->GetLabel().utf8_string(), c.caption) << c.kind;
        EXPECT_FALSE(button->IsBrowsing());
        button->Destroy();
    }
}

TEST_F(BrowseButton, ACancelledBrowseChangesNeitherThePathNorTheDataId) {
    for (int kind = 0; kind < 4; ++kind) {
        CqxBrowserButton* button = Make(kind);
        kernel.log.clear();
        // Nothing was queued in the chooser, which makes this a cancel. The log was cleared after
        // Make, so what binding and refreshing write doesn't count.
        Click(button);
        EXPECT_TRUE(kernel.log.empty()) << kind;
        EXPECT_EQ(std::string(button->GetPath().GetMultiByte()), "/start/old.jpg") << kind;
        EXPECT_EQ(std::string(kernel.At(kPathId).text.GetMultiByte()), "/start/old.jpg");
        button->Destroy();
    }
}

TEST_F(BrowseButton, TheServedPathShowsAsTheNameOfAFileToOpen) {
    CqxBrowserButton* open = Make(CqdBrowserButton::BrowseOpenFile);
    EXPECT_EQ(open->GetLabel().utf8_string(), "old.jpg");
    kernel.At(kPathId).text = CqdString("/other/shot.tif");
    // The new value is changed in the kernel behind the button's back; the refresh is what brings
    // it to the caption.
    open->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_EQ(open->GetLabel().utf8_string(), "shot.tif");
    open->Destroy();

    CqxBrowserButton* path = Make(CqdBrowserButton::BrowseOpenFile, false);
    // Without the name-only flag the caption stays as created, while GetPath still returns the
    // full served path.
    EXPECT_EQ(path->GetLabel().utf8_string(), "...");
    EXPECT_EQ(std::string(path->GetPath().GetMultiByte()), "/other/shot.tif");
    path->Destroy();
}

TEST_F(BrowseButton, FiltersAndTheDefaultExtensionGoToItsFileDialog) {
    CqxBrowserButton* button = Make(CqdBrowserButton::BrowseSaveFile);
    button->AddFilter(CqdString("Templates"), CqdString("*.qdt"));
    button->AddAllFilesFilter();
    button->SetDefaultExtension(CqdString("qdt"));
    Click(button);
    // The second click shows that the filters are passed along again unchanged: both requests must
    // hold exactly two, with none lost or added twice.
    Click(button);
    for (const CqdFileRequest& request : chooser.requests) {
        ASSERT_EQ(request.filters.size(), 2u);
        // The pattern is appended to the description: "Templates" with "*.qdt" becomes "Templates
        // (*.qdt)".
        EXPECT_EQ(std::string(request.filters[0].description.GetMultiByte()), "Templates (*.qdt)");
        EXPECT_EQ(std::string(request.filters[1].pattern.GetMultiByte()), "*.*");
        EXPECT_EQ(std::string(request.defaultExtension.GetMultiByte()), "qdt");
    }
}

TEST_F(BrowseButton, WhileItsDialogIsOpenTheGroupIsNotCommitted) {
    CqxBrowserButton* button = Make(CqdBrowserButton::BrowseImageFile);
    chooser.answers.push_back({CqdString("/chosen/pano.jpg")});
    // The focus goes to the dialog while it is open.
    chooser.whileOpen = [button] {
        EXPECT_TRUE(button->IsBrowsing());
        button->OnFocusLeaving(nullptr);
    };
    Click(button);
    EXPECT_TRUE(kernel.Log("validate").empty());
    chooser.whileOpen = nullptr;
    // The same call as inside the dialog, now with browsing over. It validates and applies the
    // group, which shows that the commit was held back only while the dialog was open.
    button->OnFocusLeaving(nullptr);
    EXPECT_EQ(kernel.Log("validate"), (Log{"validate 6000499"}));
    EXPECT_EQ(kernel.Log("apply"), (Log{"apply 6000499"}));
}

}  // namespace
