/*
 * Drives a progress dialog on a shown frame and checks what it writes, how it cancels a
 * computation and which input it drops. The fixture serves two percentages and two times from a
 * test kernel. Open builds a dialog that reads them, and Step changes the times, publishes a
 * progress notifier and returns whether the computation may go on. Tests then read the labels, the
 * status lines and the recorded icon ids. StatusLines is constructed before the dialog, so that it
 * is subscribed by the time a cancel is announced.
 */
#include "toolkit/wx/CqxProgressDlg.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/CqdProgressKernel.h"
#include "core/CqdStatusNotifier.h"
#include "toolkit/wx/CqxProgressCtrl.h"
#include "toolkit/wx/CqxStatic.h"
#include "toolkit/wx/tests/GuiTest.h"
#include "toolkit/wx/tests/TestKernel.h"

namespace {

using ProgressDlgKind = guitest::Kernel::Kind;

// A progress dialog laid out as the application's: all its controls, or only some of them.
class ProgressDialog : public CqxProgressDlg {
public:
    ProgressDialog(wxWindow* owner, bool complete) {
        Create(owner, wxID_ANY, "Rendering", wxPoint(300, 300), wxSize(320, 200));
        if (complete) {
            (new CqxStaticInteger)->Create(this, kMainPercentText, wxPoint(10, 10));
            (new CqxProgressCtrl)->Create(this, kMainBar, wxPoint(60, 10), wxSize(200, 16));
            (new CqxStaticString)->Create(this, kElapsedText, wxPoint(10, 90), wxSize(100, -1));
            new wxStaticText(this, kFirstIcon, "1", wxPoint(280, 10));
        }
        (new CqxStaticInteger)->Create(this, kOverallPercentText, wxPoint(10, 40));
        (new CqxProgressCtrl)->Create(this, kOverallBar, wxPoint(60, 40), wxSize(200, 16));
        new wxStaticText(this, kRemainingText, "", wxPoint(120, 90), wxSize(100, -1));
        new wxStaticText(this, kSecondIcon, "2", wxPoint(280, 10));
        cancel = new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(120, 140));
    }
    void RaiseItem(int controlId) override {
        // The id is recorded before the base class acts, so the list keeps the order of the calls
        // while the dialog still raises the icon as usual.
        raised.push_back(controlId);
        CqxProgressDlg::RaiseItem(controlId);
    }
    std::string Label(int id) { return FindWindow(id) ? FindWindow(id)->GetLabel().utf8_string() : "<none>"; }

    wxButton* cancel;
    std::vector<int> raised;
};

// Status lines as a progress dialog of the application would show them.
class StatusLines : public CqdSubscriber {
public:
    StatusLines() { Subscribe(CqdStatusNotifier::kTypeId, CqdStatusNotifier::kSubId); }
    void OnNotify(CqdNotifier& notifier) override {
        // The cast relies on the constructor having subscribed to this one type and sub id.
        auto& status = static_cast<CqdStatusNotifier&>(notifier);
        // Lines count from 1 and the array from 0. A line the notifier does not carry keeps its
        // text, so "-" means never written and an empty string means written as empty.
        for (int line = 1; line <= 2; ++line)
            if (status.HasStatus(line)) lines[line - 1] = status.GetStatus(line).GetMultiByte();
    }
    std::string lines[2] = {"-", "-"};
};

class ProgressOnScreen : public ::testing::Test {
protected:
    ProgressOnScreen() : kernel(guitest::TheApplication()) {
        kernel.Serve(CqdProgressKernel::kStagePercentId, ProgressDlgKind::Int, 40);
        kernel.Serve(CqdProgressKernel::kTotalPercentId, ProgressDlgKind::Int, 20);
        kernel.Serve(CqdProgressKernel::kElapsedTimeId, ProgressDlgKind::Double);
        // A negative remaining time stands for one that is not known; the dialog shows it as
        // "N/A".
        kernel.Serve(CqdProgressKernel::kRemainingTimeId, ProgressDlgKind::Double).real = -1.0;
    }
    ProgressDialog* Open(bool complete = true) {
        auto* dialog = new ProgressDialog(frame.frame, complete);
        dialog->Show();
        dialog->SetText(CqdString("Rendering"));
        // The values are brought up to date at once, so a test can read the labels right after
        // Open without a Step.
        dialog->UpdateNow();
        return dialog;
    }
    // One progress step of the computation at the elapsed time; whether it may go on.
    bool Step(double elapsed, double remaining = -1.0) {
        kernel.At(CqdProgressKernel::kElapsedTimeId).real = elapsed;
        kernel.At(CqdProgressKernel::kRemainingTimeId).real = remaining;
        // The answer travels back in the notifier itself: subscribers change it during Publish,
        // and it is read once Publish has returned.
        CqdProgressNotifier step;
        CqdPublisher::Publish(step);
        return step.GetContinue();
    }

    guitest::Frame frame;
    guitest::Kernel kernel;
};

TEST_F(ProgressOnScreen, ThePercentagesAreWidgetsOfTheProgressKernel) {
    ProgressDialog* dialog = Open();
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kMainPercentText), "40");
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kOverallPercentText), "20");
    EXPECT_EQ(static_cast<CqxProgressCtrl*>(dialog->FindWindow(CqxProgressDlg::kOverallBar))->GetValue(), 20);
    EXPECT_EQ(dialog->GetTitle(), "Rendering");
    dialog->Destroy();
}

TEST_F(ProgressOnScreen, TimesAreWrittenAtMostOnceASecondOfElapsedTime) {
    ProgressDialog* dialog = Open();
    // Neither 400 nor 800 ms completes the first second, so both time labels are still empty
    // although the values were served.
    Step(400, 5000);
    Step(800, 5000);
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kElapsedText), "");
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kRemainingText), "");
    // 1000 ms completes a second and both labels are written: 62000 ms are 62 seconds, or
    // 00:01:02.
    Step(1000, 62000);
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kElapsedText), "00:00:01");
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kRemainingText), "00:01:02");
    // Only 999 ms have passed since the last writing at 1000, so the new remaining time of one
    // second is not shown yet.
    Step(1999, 1000);
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kRemainingText), "00:01:02");
    Step(2000, -1);
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kElapsedText), "00:00:02");
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kRemainingText), "N/A");
    dialog->Destroy();
}

TEST_F(ProgressOnScreen, DurationsReadAsAClock) {
    // Fractions of a second are cut off, so 999 ms read as zero. 3723000 ms are 3600 + 120 + 3
    // seconds, or 01:02:03. 90061000 ms are 25 hours, 1 minute and 1 second, and the hours start
    // again after 24. Negative, infinite and undefined durations read as zero.
    struct Case {
        double milliseconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},        {999, "00:00:00"},   {61500, "00:01:01"},    {3723000, "01:02:03"},
        {90061000, "01:01:01"}, {-5000, "00:00:00"}, {HUGE_VAL, "00:00:00"}, {NAN, "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CqxProgressDlg::FormatDuration(c.milliseconds).GetMultiByte()), c.text) << c.milliseconds;
}

TEST_F(ProgressOnScreen, CancelSaysCancellingAndStopsTheNextStep) {
    StatusLines status;
    ProgressDialog* dialog = Open();
    EXPECT_TRUE(Step(100));
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(dialog->cancel);
    dialog->cancel->ProcessWindowEvent(click);
    EXPECT_TRUE(dialog->IsCancelled());
    // Cancelling does not close the dialog. It stays until its owner destroys it, and the
    // computation learns of the cancel from its next step.
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->cancel->IsEnabled());
    EXPECT_EQ(status.lines[0], "Cancelling...");
    // The second line was cleared, not left alone: untouched it would still read "-".
    EXPECT_EQ(status.lines[1], "");
    EXPECT_FALSE(Step(200));
    // A cancel lasts: later steps are refused as well, not just the first one after the click.
    EXPECT_FALSE(Step(300));
    EXPECT_FALSE(dialog->cancel->IsEnabled());
    dialog->Destroy();
}

TEST_F(ProgressOnScreen, CancelCanBeRefusedAndTheIconsTakeTurnsEachSecond) {
    // Open would show the dialog at once, but here both settings must be made before Show, since
    // showing already raises the first icon.
    auto* dialog = new ProgressDialog(frame.frame, true);
    dialog->SetCancelAllowed(false);
    dialog->SetAnimate(true);
    dialog->Show();
    EXPECT_FALSE(dialog->cancel->IsEnabled());
    EXPECT_EQ(dialog->raised, (std::vector<int>{20006}));
    Step(500);
    Step(1000);
    Step(1500);
    Step(2000);
    // Showing raises 20006. Of the four steps only those that complete a second, at 1000 and 2000,
    // raise the other icon in turn.
    EXPECT_EQ(dialog->raised, (std::vector<int>{20006, 20007, 20006}));
    dialog->Destroy();
}

TEST_F(ProgressOnScreen, AnIncompleteLayoutWorks) {
    ProgressDialog* dialog = Open(false);
    Step(1000, -1);
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kRemainingText), "N/A");
    EXPECT_EQ(dialog->Label(CqxProgressDlg::kOverallPercentText), "20");
    dialog->Destroy();
}

TEST_F(ProgressOnScreen, InputToTheOwnerIsDroppedWhileItsOwnControlsWork) {
    int clicks = 0;
    frame.panel->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { ++clicks; });
    frame.panel->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++clicks; });
    ProgressDialog* dialog = Open();
    int cancels = 0;
    dialog->cancel->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
        ++cancels;
        // Without Skip this handler would end the event here and the button would not get its own
        // handling of the press.
        event.Skip();
    });

    auto post = [](wxWindow* target, wxEvent* event) {
        event->SetEventObject(target);
        // QueueEvent takes ownership of the event, so it must come from new. Nothing is delivered
        // until pending events are handled.
        target->GetEventHandler()->QueueEvent(event);
    };
    post(frame.panel, new wxMouseEvent(wxEVT_LEFT_DOWN));
    post(frame.panel, new wxKeyEvent(wxEVT_KEY_DOWN));
    post(dialog->cancel, new wxMouseEvent(wxEVT_LEFT_DOWN));
    // The step handles the three queued events: the two for the owner's panel are dropped, and the
    // one for the dialog's button arrives.
    Step(100);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(cancels, 1);

    // A window the owner owns counts as the owner's; a window of its own does not.
    auto* owned = new wxFrame(frame.frame, wxID_ANY, "Preview");
    auto* stranger = new wxFrame(nullptr, wxID_ANY, "Other");
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(owned);
    EXPECT_TRUE(dialog->IsDropped(press));
    press.SetEventObject(stranger);
    EXPECT_FALSE(dialog->IsDropped(press));
    // A size event is not user input, so it passes even though it belongs to the owner.
    wxSizeEvent size(wxSize(10, 10));
    size.SetEventObject(frame.frame);
    EXPECT_FALSE(dialog->IsDropped(size));
    owned->Destroy();
    stranger->Destroy();

    // Gone, the dialog lets the input through again.
    dialog->Destroy();
    // Destroy on a top level window only schedules its deletion; the dialog is really gone once
    // the event loop has run.
    guitest::Pump();
    post(frame.panel, new wxMouseEvent(wxEVT_LEFT_DOWN));
    guitest::Pump();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ProgressOnScreen, ClosingTheOwnerDuringTheComputationCancelsIt) {
    StatusLines status;
    ProgressDialog* dialog = Open();
    wxFrame* owner = frame.frame;
    // The close is only queued here, so it cannot take effect before the step runs.
    wxTheApp->CallAfter([owner] { owner->Close(); });
    // The close arrives while this step handles the pending events: the step already stops.
    EXPECT_FALSE(Step(100));
    EXPECT_TRUE(dialog->IsCancelled());
    EXPECT_EQ(status.lines[0], "Cancelling...");
    guitest::Pump();
    // The owner's close was turned into a cancel: the frame survives it and stays visible.
    EXPECT_FALSE(owner->IsBeingDeleted());
    EXPECT_TRUE(owner->IsShown());
    dialog->Destroy();
}

}  // namespace
