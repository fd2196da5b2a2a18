#include "app/CqdSplashScreen.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <optional>

#include "core/CqdMessageServer.h"
#include "core/CqdToolEvent.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdDrawTools.h"
#include "toolkit/CqxApplication.h"

namespace {

// How long the start-up waits for the window system to show the splash before it goes on.
constexpr int kFirstPaintMilliseconds = 2000;

bool IsPress(wxEventType type) {
    return type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
           type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK || type == wxEVT_MIDDLE_DCLICK;
}

}  // namespace

CqdSplashScreen::CqdSplashScreen(bool aboutMode) : m_aboutMode(aboutMode) {
    // A click elsewhere closes About and goes on to where it was aimed: the window never holds
    // the pointer.
    SetCapturesPointer(false);
}

CqdSplashScreen::~CqdSplashScreen() { StopWatchingClicks(); }

int CqdSplashScreen::FilterEvent(wxEvent& event) {
    // A press on any other window of the program closes About; the press itself takes its course.
    if (m_shown && IsPress(event.GetEventType())) {
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (window && window != this && window != m_owner) CallAfter([this] { Hide(); });
    }
    return Event_Skip;
}

void CqdSplashScreen::StopWatchingClicks() {
    if (!m_watchingClicks) return;
    wxEvtHandler::RemoveFilter(this);
    m_watchingClicks = false;
}

void CqdSplashScreen::WaitForFirstPaint() {
    // The window system shows a new window in its own time (a window manager frames it first), and
    // the start-up goes on before the message loop runs: without this the screen would show the
    // window's empty background until then. Only drawing is dispatched meanwhile, no input.
    std::unique_ptr<wxEventLoopBase> own;
    std::optional<wxEventLoopActivator> activator;
    if (wxEventLoopBase::GetActive() == nullptr) {
        own = std::make_unique<wxGUIEventLoop>();
        activator.emplace(own.get());
    }
    const wxLongLong until = wxGetLocalTimeMillis() + kFirstPaintMilliseconds;
    while (!m_painted && wxGetLocalTimeMillis() < until) {
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
        if (!m_painted) wxMilliSleep(5);
    }
}

void CqdSplashScreen::SetBitmap(int resourceId) {
    m_bitmapId = resourceId;
    m_bitmapSet = true;
    m_timeout = m_aboutMode ? 0 : kStartupTimeout;
    m_closable = true;
}

CqdString CqdSplashScreen::GetVersionLine() {
    CqdApplication* application = CqdApplication::GetApplication();
    if (application == nullptr) return CqdString();
    const CqdVersion version = application->GetVersion();
    CqdString number;
    number.Format(application->GetBuildFormat().GetMultiByte(), version.major, version.minor, version.release,
                  version.build);
    CqdString line;
    line.Format("%s Version %s", application->GetApplicationName().GetMultiByte(), number.GetMultiByte());
    return line;
}

bool CqdSplashScreen::Show(wxWindow* parent) {
    if (!m_bitmapSet) return false;
    m_bitmap = std::make_unique<CqdBitmap>(m_bitmapId);
    if (!m_bitmap->IsLoaded()) {
        m_bitmap.reset();
        return false;
    }
    const wxSize size(m_bitmap->GetWidth(), m_bitmap->GetHeight());
    // The owner: a borderless window of the picture's size that belongs to the parent and goes
    // with it; the splash is its one child.
    m_owner =
        new wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, size,
                    wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | (parent ? wxFRAME_FLOAT_ON_PARENT : 0));
    m_owner->SetClientSize(size);
    if (!Create(m_owner, wxID_ANY, wxPoint(0, 0), size)) {
        m_owner->Destroy();
        m_owner = nullptr;
        return false;
    }
    // The picture's size is asked for as the least size too, and again once the window is on
    // screen: a window manager may give a borderless window it has not seen yet a size of its own.
    m_owner->SetMinClientSize(size);
    m_owner->CentreOnScreen();
    m_owner->Show();
    m_owner->SetClientSize(size);
    wxWindow::SetSize(0, 0, size.x, size.y);
    m_owner->CentreOnScreen();
    m_shown = true;
    wxWindow::Refresh();
    wxWindow::Update();
    WaitForFirstPaint();
    if (m_aboutMode) {
        // The keys go to it too: any key closes it, as a click does; so does a click on any other
        // window of the program, or on another program (the window is no longer the active one).
        m_owner->Raise();
        wxWindow::SetFocus();
        wxEvtHandler::AddFilter(this);
        m_watchingClicks = true;
        m_owner->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
            event.Skip();
            if (!event.GetActive() && m_shown) CallAfter([this] { Hide(); });
        });
    }
    if (m_timeout > 0) SetTimer(kTimerId, m_timeout);
    return true;
}

void CqdSplashScreen::Hide() {
    StopWatchingClicks();
    if (m_aboutMode && HasCapture()) ReleaseMouse();
    if (m_owner) m_owner->Hide();
    m_shown = false;
}

bool CqdSplashScreen::IsSplashShown() const { return m_shown; }

int CqdSplashScreen::GetCursor(const CqdToolEvent&) { return -1; }

bool CqdSplashScreen::IsOutside(const CqdPoint& point) const {
    const int width = m_bitmap ? m_bitmap->GetWidth() : 0;
    const int height = m_bitmap ? m_bitmap->GetHeight() : 0;
    return point.x <= 0 || point.y <= 0 || point.x >= width || point.y >= height;
}

void CqdSplashScreen::Click(const CqdPoint& point) {
    if (m_aboutMode && IsOutside(point)) return;
    if (m_closable) Hide();
}

void CqdSplashScreen::OnButtonDown(const CqdToolEvent& event) { Click(event.GetPoint()); }

void CqdSplashScreen::OnDoubleClick(const CqdToolEvent& event) { Click(event.GetPoint()); }

void CqdSplashScreen::OnKeyDown(const CqdToolEvent&) {
    if (m_aboutMode && m_closable) Hide();
}

void CqdSplashScreen::OnTimer(int timerId) {
    if (timerId != kTimerId) return;
    KillTimer(kTimerId);
    Hide();
}

void CqdSplashScreen::DrawScene(Cqd2DDraw& draw) {
    m_painted = true;
    if (m_bitmap) {
        draw.MoveTo(0, 0);
        draw.DrawBitmap(*m_bitmap, 0, 0);
    }
    draw.SetFont(CqdFont(CqdString("Verdana"), 8, 0));
    draw.SetTextColor(CqdColor(0, 0, 0));
    draw.MoveTo(kVersionX, kVersionY);
    draw.DrawText(GetVersionLine(), 0, 0);
}
