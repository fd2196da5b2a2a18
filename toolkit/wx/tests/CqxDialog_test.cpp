/*
 * Runs a dialog with two bound edits against a test kernel, on screen, and compares the kernel's
 * log with the expected order of messages. Leaving an edit sends its value with a set; OK sends
 * what is still pending, validates the group and applies it only when it is valid. The dialog is
 * its own validater, so a refused value leads back to the edit by control id. Values and refusals
 * must be prepared in the kernel before the step that uses them, and a scripted box records the
 * messages that would be shown.
 */
#include "toolkit/wx/CqxDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>

#include <string>
#include <vector>

#include "toolkit/CqdDataValidater.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxLauncher.h"
#include "toolkit/wx/CqxWnd.h"
#include "toolkit/wx/tests/GuiTest.h"
#include "toolkit/wx/tests/TestKernel.h"

namespace {

using DialogLog = std::vector<std::string>;
using DialogKind = guitest::Kernel::Kind;

// The kernel's log without the group resets that every showing and hiding brings.
DialogLog WithoutResets(const DialogLog& log) {
    // rfind with position 0 looks only at the start of the entry, so this is a prefix test. The
    // remaining entries keep their order, which the comparisons depend on.
    DialogLog out;
    for (const std::string& entry : log)
        if (entry.rfind("reset", 0) != 0) out.push_back(entry);
    return out;
}

constexpr int32_t kDialogGroupId = 6000300;
constexpr int32_t kFocalId = 6000301;
constexpr int32_t kNameId = 6000302;
constexpr int kFocalControl = 1101;
constexpr int kNameControl = 1102;

// A pane among a dialog's controls that counts its ticks.
class TickingPane : public CqxWnd {
public:
    void OnTick() override { ++ticks; }
    int ticks = 0;
};

// A dialog of two edits in its group, with a validater, shown modeless.
class FocalDialog : public CqxDialog, public CqdDataValidater {
public:
    // The children belong to the dialog window and go with it; the pointers kept here only let the
    // tests reach them. The controls must exist before BindWidgets runs, as it refers to them by
    // control id.
    explicit FocalDialog(wxWindow* parent) {
        Create(parent, wxID_ANY, "Focal length", wxPoint(100, 100), wxSize(360, 220));
        focal = new CqxDoubleEdit;
        // One decimal place is why the served 35 appears as "35.0" in the checks.
        focal->SetDecimals(1);
        focal->Create(this, kFocalControl, wxPoint(10, 10), wxSize(120, -1));
        name = new CqxStringEdit;
        name->Create(this, kNameControl, wxPoint(10, 50), wxSize(120, -1));
        pane = new TickingPane;
        pane->Create(this, wxID_ANY, wxPoint(200, 10), wxSize(50, 50));
        ok = new wxButton(this, wxID_OK, "OK", wxPoint(10, 120));
        new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(100, 120));
    }

    int32_t GetDataId() override { return kDialogGroupId; }
    // Counts its calls, so that a test can tell whether hiding and showing the dialog binds the
    // edits again.
    void BindWidgets() override {
        ++bindings;
        AddWidget(kFocalControl, kFocalId, -1);
        AddWidget(kNameControl, kNameId, -1);
    }
    // The validater's lookup uses the dialog's own table of widgets, which gives null for a
    // control id that isn't bound.
    CqdWidget* FindWidget(int32_t controlId) override { return GetWidget(controlId); }

    // Sends the click to the button directly. The focus doesn't move, so an edit that has it is
    // still unsent when OK is handled.
    void PressOk() {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->ProcessWindowEvent(click);
    }

    CqxDoubleEdit* focal;
    CqxStringEdit* name;
    TickingPane* pane;
    wxButton* ok;
    int bindings = 0;
};

class DialogOnScreen : public ::testing::Test {
protected:
    DialogOnScreen() : kernel(guitest::TheApplication()) {
        kernel.Serve(kFocalId, DialogKind::Double).real = 35.0;
        kernel.Serve(kNameId, DialogKind::String).text = CqdString("Lens");
        kernel.AddGroup(kDialogGroupId);
    }
    // Waits until the window is really on screen, because the focus tests need that. It uses
    // EXPECT since ASSERT can't be used in a function that returns a value. The caller destroys
    // the dialog.
    FocalDialog* Open() {
        auto* dialog = new FocalDialog(frame.frame);
        dialog->Show();
        EXPECT_TRUE(guitest::PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        return dialog;
    }

    guitest::Frame frame;
    guitest::Kernel kernel;
    scripted::Box box;
};

TEST_F(DialogOnScreen, BindsOnceIntoItsGroupAndShowsTheServedValues) {
    FocalDialog* dialog = Open();
    EXPECT_EQ(dialog->bindings, 1);
    EXPECT_EQ(dialog->focal->GetValue().utf8_string(), "35.0");
    EXPECT_EQ(dialog->name->GetValue().utf8_string(), "Lens");
    EXPECT_EQ(dialog->focal->GetGroupId(), kDialogGroupId);
    EXPECT_EQ(dialog->GetWidget(kNameControl), dialog->name);
    EXPECT_EQ(dialog->GetWidget(4242), nullptr);

    dialog->ShowModeless(false);
    EXPECT_FALSE(dialog->IsShown());
    // Changed while the dialog is hidden. Showing it again must fetch the new value through the
    // bindings already made, so the count stays at 1.
    kernel.At(kFocalId).real = 50.0;
    dialog->ShowModeless(true);
    EXPECT_EQ(dialog->bindings, 1);
    EXPECT_EQ(dialog->focal->GetValue().utf8_string(), "50.0");
    dialog->Destroy();
}

TEST_F(DialogOnScreen, LeavingAFieldInsideTheGroupCommitsNothingUntilOk) {
    FocalDialog* dialog = Open();
    ASSERT_TRUE(guitest::Focus(dialog->focal));
    dialog->focal->SetValue("28");
    ASSERT_TRUE(guitest::Focus(dialog->name));
    // The next focus is in the same group, so the value is sent but neither validate nor apply
    // follows.
    EXPECT_EQ(WithoutResets(kernel.log), (DialogLog{"set 6000301 28 param -1"}));
    dialog->Destroy();
}

TEST_F(DialogOnScreen, OkSendsTheFocusedEditThenValidatesAndAppliesOnlyAValidGroup) {
    FocalDialog* dialog = Open();
    ASSERT_TRUE(guitest::Focus(dialog->focal));
    dialog->focal->SetValue("0");
    // Makes the kernel refuse the group. The log then ends with validate, no apply follows, and
    // the dialog stays open.
    kernel.invalid.insert(kDialogGroupId);
    kernel.log.clear();
    dialog->PressOk();
    EXPECT_EQ(WithoutResets(kernel.log), (DialogLog{"set 6000301 0 param -1", "validate 6000300"}));
    EXPECT_TRUE(dialog->IsShown());

    kernel.invalid.clear();
    kernel.log.clear();
    dialog->PressOk();
    // No set this time: the edit's 0 went out with the first press and the text hasn't changed
    // since.
    EXPECT_EQ(WithoutResets(kernel.log), (DialogLog{"validate 6000300", "apply 6000300"}));
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    dialog->Destroy();
}

TEST_F(DialogOnScreen, AModalDialogEndsWithOk) {
    auto* dialog = new FocalDialog(frame.frame);
    // ShowModal doesn't return until the dialog ends, so the input has to be queued beforehand.
    // The queued call runs in the modal event loop, and its OK is what ends that loop.
    wxTheApp->CallAfter([dialog] {
        guitest::Focus(dialog->focal);
        dialog->focal->SetValue("85");
        dialog->PressOk();
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    EXPECT_EQ(WithoutResets(kernel.log), (DialogLog{"set 6000301 85 param -1", "validate 6000300", "apply 6000300"}));
    dialog->Destroy();
}

TEST_F(DialogOnScreen, PanesAmongTheControlsTickEveryHalfSecond) {
    FocalDialog* dialog = Open();
    const wxTimer& timer = dialog->GetTickTimer();
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 500);
    EXPECT_EQ(timer.GetId(), 11789);
    // A hand-made event stands in for waiting half a second. The cast is needed because the event
    // takes a timer that isn't const, while the dialog hands out a const one.
    wxTimerEvent tick(const_cast<wxTimer&>(timer));
    dialog->ProcessWindowEvent(tick);
    dialog->ProcessWindowEvent(tick);
    EXPECT_EQ(dialog->pane->ticks, 2);
    dialog->Destroy();
}

TEST_F(DialogOnScreen, ARefusedValueIsShownOnceWithTheDialogOpenTwice) {
    kernel.reject = [](const CqdDataControl& control) { return control.GetDouble() <= 0.0; };
    kernel.rejectMessage = "Focal length must be greater than 0.";
    FocalDialog* dialog = Open();
    // Both dialogs are bound to the same ids, so the refusal concerns an edit in each of them. One
    // box is expected all the same.
    FocalDialog* twin = Open();
    ASSERT_TRUE(guitest::Focus(dialog->focal));
    dialog->focal->SetValue("0");
    dialog->focal->OnFocusLeaving(nullptr);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()), "Focal length must be greater than 0.");
    EXPECT_EQ(box.shown[0].style.icon, CqxBoxIcon::Warning);
    twin->Destroy();
    dialog->Destroy();
}

TEST_F(DialogOnScreen, TheValidaterFocusesTheRefusedFieldWithItsTextSelected) {
    kernel.reject = [](const CqdDataControl& control) { return control.GetDouble() <= 0.0; };
    FocalDialog* dialog = Open();
    ASSERT_TRUE(guitest::Focus(dialog->focal));
    dialog->focal->SetValue("-3");
    // The user moves on to the next field; the refusal brings the focus back.
    dialog->name->SetFocus();
    EXPECT_TRUE(guitest::PumpUntil([this] { return box.shown.size() == 1; }));
    EXPECT_TRUE(guitest::PumpUntil([dialog] { return wxWindow::FindFocus() == dialog->focal; }));
    // The refused "-3" is replaced by the served value. Its text "35.0" has four characters, so a
    // full selection runs from 0 to 4.
    EXPECT_EQ(dialog->focal->GetValue().utf8_string(), "35.0");
    long from = -1;
    long to = -1;
    dialog->focal->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 4);
    dialog->Destroy();
}

TEST(Launcher, AMissingDocumentIsNotOpened) {
    // Only the result is checked. The path must be one that doesn't exist, or the test would start
    // a real viewer.
    EXPECT_FALSE(CqxLauncher::Open(CqdString("/nonexistent/help/start.htm")));
    EXPECT_FALSE(CqxLauncher::Open(CqdString("")));
}

}  // namespace
