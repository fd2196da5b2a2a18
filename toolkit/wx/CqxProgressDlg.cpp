/*
 * Keeps a dialog responsive while a computation holds the user-interface thread. A progress
 * notification lands in OnNotify, which pumps window events, brings times and icon up to date and
 * hands a recorded cancel back through the notifier. During the pumping, InputFilter sees events
 * before their handlers do and swallows input for the owner. OnCancel closes nothing: it records
 * m_cancelled, which OnNotify reads. Cleanup undoes filter, mouse capture and subscription, from
 * Destroy as well as from the destructor.
 */
#include "toolkit/wx/CqxProgressDlg.h"

#include <wx/app.h>
#include <wx/control.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <cmath>
#include <cstdint>

#include "core/CqdDataControl.h"
#include "core/CqdMessageServer.h"
#include "core/CqdProgressKernel.h"
#include "core/CqdStatusNotifier.h"
#include "core/CqdWidgetServer.h"
#include "toolkit/wx/CtkWxText.h"

// Drops the owner's input for as long as the dialog lives, and turns a close of the owner into
// Cancel: the frame, its document and its kernels must outlive the computation on the stack.
class CqxProgressDlg::InputFilter : public wxEventFilter {
public:
    // wx shows a registered filter the events of the whole program, so the registration has to end
    // with the object.
    explicit InputFilter(CqxProgressDlg& dialog) : m_dialog(dialog) { wxEvtHandler::AddFilter(this); }
    ~InputFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_CLOSE_WINDOW && event.GetEventObject() == Owner()) {
            auto& close = static_cast<wxCloseEvent&>(event);
            if (close.CanVeto()) close.Veto();
            // OnCancel pumps events itself, so a second close request can arrive here while it
            // runs; the flag keeps it from being entered again.
            if (!m_dialog.m_cancelled) m_dialog.OnCancel();
            return Event_Processed;
        }
        return m_dialog.IsDropped(event) ? Event_Processed : Event_Skip;
    }

private:
    wxWindow* Owner() const { return m_dialog.GetParent(); }

    CqxProgressDlg& m_dialog;
};

namespace {

bool IsInput(const wxEvent& event) {
    const wxEventType type = event.GetEventType();
    return event.IsKindOf(wxCLASSINFO(wxMouseEvent)) || event.IsKindOf(wxCLASSINFO(wxKeyEvent)) ||
           type == wxEVT_CONTEXT_MENU || type == wxEVT_MENU;
}

// The window an input event is aimed at; a menu's command is aimed at the window of its menu.
wxWindow* TargetOf(const wxEvent& event) {
    wxObject* object = event.GetEventObject();
    if (auto* window = wxDynamicCast(object, wxWindow)) return window;
    if (auto* menu = wxDynamicCast(object, wxMenu)) {
        // A menu without a window of its own may still hang in a menu bar, whose frame then counts
        // as the target.
        if (menu->GetWindow()) return menu->GetWindow();
        if (wxMenuBar* bar = menu->GetMenuBar()) return bar->GetFrame();
    }
    return nullptr;
}

}  // namespace

CqxProgressDlg::CqxProgressDlg() = default;

CqxProgressDlg::~CqxProgressDlg() { Cleanup(); }

bool CqxProgressDlg::Destroy() {
    // Done here already because wx may delete a top-level window only later, and until then the
    // filter would go on dropping the owner's input.
    Cleanup();
    return CqxDialog::Destroy();
}

void CqxProgressDlg::Cleanup() {
    m_filter.reset();
    if (wxWindow* capture = wxWindow::GetCapture(); capture && (capture == this || IsDescendant(capture)))
        capture->ReleaseMouse();
    UnsubscribeAll();
}

void CqxProgressDlg::BindWidgets() {
    struct Binding {
        int control;
        int32_t dataId;
    };
    // Each percentage feeds a text and a bar; a control absent from the layout is skipped below.
    static constexpr Binding kBindings[] = {
        {kMainPercentText, CqdProgressKernel::kStagePercentId},
        {kOverallPercentText, CqdProgressKernel::kTotalPercentId},
        {kMainBar, CqdProgressKernel::kStagePercentId},
        {kOverallBar, CqdProgressKernel::kTotalPercentId},
    };
    for (const Binding& binding : kBindings)
        if (GetWidget(binding.control)) AddWidget(binding.control, binding.dataId, -1);
}

void CqxProgressDlg::OnWidgetsBound() { SubscribeType(CqdProgressNotifier::kTypeId); }

bool CqxProgressDlg::OnInitDialog() {
    CqxDialog::OnInitDialog();
    m_filter = std::make_unique<InputFilter>(*this);
    // The flag is read only here, so SetCancelAllowed has no effect once the dialog is
    // initialised.
    if (!m_cancelAllowed)
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->Disable();
    if (m_animate) {
        m_animationFrame = 1;
        RaiseItem(kFirstIcon);
    }
    return true;
}

void CqxProgressDlg::SetText(const CqdString& text) {
    m_text = text;
    SetTitle(CtkWxString(text));
}

// Refresh only marks the area; Update paints it now, without waiting for an event loop that the
// computation keeps from running.
void CqxProgressDlg::RedrawNow() {
    Refresh();
    Update();
}

void CqxProgressDlg::UpdateNow() {
    RefreshAll(kRefreshAll);
    RedrawNow();
}

void CqxProgressDlg::OnNotify(CqdNotifier& notifier) {
    // Pumping comes first so that a Cancel click still in the queue sets m_cancelled before the
    // test below and takes effect at this same notification.
    PumpMessages();
    if (UpdateTime()) Animate();
    auto* progress = dynamic_cast<CqdProgressNotifier*>(&notifier);
    if (progress && progress->GetSubId() == CqdProgressNotifier::kSubId && m_cancelled) {
        progress->SetContinue(false);
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->Disable();
        Refresh();
    }
}

void CqxProgressDlg::PumpMessages() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop)
        while (loop->Pending()) loop->Dispatch();
    // Events posted to handlers wait in a queue of wx's own, apart from the window messages
    // dispatched above.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

bool CqxProgressDlg::IsDropped(const wxEvent& event) const {
    if (!IsInput(event)) return false;
    wxWindow* target = TargetOf(event);
    wxWindow* owner = GetParent();
    // Input whose target is unknown is let through, as is everything when the dialog has no owner.
    if (target == nullptr || owner == nullptr) return false;
    // The dialog's own controls work.
    if (target == this || IsDescendant(target)) return false;
    // This test must follow the one above: the dialog is itself a top-level window whose parent is
    // the owner, so its own Cancel button would be dropped here.
    wxWindow* top = wxGetTopLevelParent(target);
    return top == owner || (top && top->GetParent() == owner);
}

double CqxProgressDlg::ReadTime(int32_t dataId) {
    CqdWidgetServer* server = GetWidgetServer();
    // Without a server the time reads 0, so UpdateTime sees no second passed and writes nothing.
    if (server == nullptr) return 0.0;
    CqdDataControl control;
    server->QueryData(control, dataId, -1);
    return control.GetDouble();
}

// 3725000 ms gives 3725 s and "01:02:05"; 90000000 ms gives 90000 s, which wraps to 3600 and
// "01:00:00". Infinite, NaN and negative durations give "00:00:00".
CqdString CqxProgressDlg::FormatDuration(double milliseconds) {
    const double seconds = std::floor(milliseconds * 0.001);
    // Durations beyond what a clock shows wrap as the day does; nothing is negative.
    const int64_t whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(std::fmod(seconds, 86400.0)) : 0;
    CqdString text;
    text.Format("%02d:%02d:%02d", static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60),
                static_cast<int>(whole % 60));
    return text;
}

void CqxProgressDlg::WriteText(int controlId, const CqdString& text, bool onlyWhenChanged) {
    auto* control = dynamic_cast<wxControl*>(FindWindow(controlId));
    if (control == nullptr) return;
    const wxString shown = CtkWxString(text);
    // GetLabelText returns the label without mnemonic marks, so it compares with the plain text
    // that SetLabelText was given.
    if (onlyWhenChanged && control->GetLabelText() == shown) return;
    control->SetLabelText(shown);
}

bool CqxProgressDlg::UpdateTime() {
    const double elapsed = ReadTime(CqdProgressKernel::kElapsedTimeId);
    // With the last update at 1600, an elapsed time of 2500 is too early and 2700 is accepted; the
    // next second then counts from 2700.
    if (elapsed - m_lastTimeUpdate < 1000.0) return false;
    m_lastTimeUpdate = elapsed;
    // Hidden times still report a passed second, because OnNotify drives the animation by this
    // result.
    if (!m_showTimes) return true;
    const double remaining = ReadTime(CqdProgressKernel::kRemainingTimeId);
    WriteText(kElapsedText, FormatDuration(elapsed), false);
    // Exactly -1 marks a missing estimate and must be caught here, since FormatDuration would show
    // it as "00:00:00".
    if (remaining == -1.0)
        WriteText(kRemainingText, CqdMessageServer::GetInstance().GetMessage(kNoEstimateMessage), true);
    else
        WriteText(kRemainingText, FormatDuration(remaining), false);
    return true;
}

void CqxProgressDlg::Animate() {
    if (!m_animate) return;
    RaiseItem(m_animationFrame == 1 ? kSecondIcon : kFirstIcon);
    // Switches between 1 and 2: frame 1 means the first icon is on top, the state OnInitDialog
    // sets up.
    m_animationFrame = 3 - m_animationFrame;
}

void CqxProgressDlg::RaiseItem(int controlId) {
    wxWindow* item = FindWindow(controlId);
    if (item == nullptr) return;
    item->Raise();
    item->Refresh();
    item->Update();
}

void CqxProgressDlg::OnCancel() {
    if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->Disable();
    m_cancelled = true;
    CqdStatusNotifier status;
    status.SetStatus1(CqdMessageServer::GetInstance().GetMessage(kCancellingMessage));
    status.ClearStatus2();
    CqdPublisher::Publish(status);
    // Painted at once, because the computation may hold the thread for a while before its next
    // notification.
    RedrawNow();
    PumpMessages();
}
