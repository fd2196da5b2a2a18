/*
 * Runs the wx host's main loop on callbacks queued beforehand and checks the status it returns,
 * the message box shown and the path the active document was saved to. The document and frame are
 * doubles that the shared application object finds through its mainWindow pointer. A last test
 * checks that nested wait cursor calls are counted.
 */
#include "toolkit/wx/CtkWxApp.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/CqxDocument.h"
#include "toolkit/CtkDocument.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// Keeps the paths it is told to save to and writes no file, so a test can compare them.
class WxAppDocument : public CqxDocument {
public:
    void SaveTo(const CqdString& path) override { saved.push_back(path.GetMultiByte()); }
    std::vector<std::string> saved;
};

class WxAppFrame : public CtkMainWindow {
public:
    CtkDocument* GetActiveDocument() override { return document; }
    CtkDocument* document = nullptr;
};

struct MainWindowScope {
    explicit MainWindowScope(CtkMainWindow* window) { guitest::TheApplication().mainWindow = window; }
    // The application object outlives each test's frame, so the pointer must not stay behind.
    ~MainWindowScope() { guitest::TheApplication().mainWindow = nullptr; }
};

TEST(WxHost, FailureInAnEventHandlerEndsTheRunWithTheReportAndTheRescue) {
    struct Case {
        const char* name;
        std::function<void()> failure;
        const char* first;
    } cases[] = {
        // In this order: running out of memory is never forgotten by the application.
        {"a bug", [] { throw std::logic_error("bug"); }, "Merivane internal error. Aborting."},
        {"memory", [] { throw std::bad_alloc(); }, "Merivane has run out of memory. Aborting."},
    };
    for (const Case& c : cases) {
        WxAppDocument document;
        WxAppFrame frame;
        frame.document = &document;
        // Declared after the frame, so it is destroyed first and the application never points at a
        // dead frame.
        MainWindowScope scope(&frame);
        scripted::Box box;
        // A handler of the message loop that fails, as any event handler can.
        wxTheApp->CallAfter(c.failure);

        // CallAfter only queued the failure; it is thrown inside this loop.
        EXPECT_EQ(guitest::TheApplication().Run(), -1) << c.name;

        const std::string rescue =
            std::string(guitest::TheApplication().GetProfileDirectory().GetMultiByte()) + "rescue.qdm";
        // An ASSERT, because the next check reads shown[0].
        ASSERT_EQ(box.shown.size(), 1u) << c.name;
        EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()),
                  std::string(c.first) + " Saving current project to " + rescue + ".");
        EXPECT_EQ(document.saved, std::vector<std::string>{rescue}) << c.name;
    }
}

TEST(WxHost, LoopThatEndsNormallyReturnsItsStatus) {
    scripted::Box box;
    // Queued, because there is no main loop to leave until Run has started one.
    wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    EXPECT_EQ(guitest::TheApplication().Run(), 0);
    EXPECT_TRUE(box.shown.empty());
}

TEST(WxHost, BusyCursorFollowsTheWaitCount) {
    CtkApplication::BeginWaitCursor();
    CtkApplication::BeginWaitCursor();
    EXPECT_TRUE(wxIsBusy());
    CtkApplication::EndWaitCursor();
    EXPECT_TRUE(wxIsBusy());
    CtkApplication::EndWaitCursor();
    EXPECT_FALSE(wxIsBusy());
    // One End more than there were Begins must leave the cursor normal.
    CtkApplication::EndWaitCursor();
    EXPECT_FALSE(wxIsBusy());
}

}  // namespace
