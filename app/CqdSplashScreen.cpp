#include "app/CqdSplashScreen.h"

#include <wx/frame.h>

#include "core/CqdMessageServer.h"
#include "core/CqdToolEvent.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdDrawTools.h"
#include "toolkit/CqxApplication.h"

CqdSplashScreen::CqdSplashScreen(bool aboutMode) : m_aboutMode(aboutMode) {
    // The window takes the pointer itself in about mode; the dispatch must not let it go at a
    // release.
    SetCapturesPointer(false);
}

CqdSplashScreen::~CqdSplashScreen() = default;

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
    if (m_aboutMode) {
        // The keys go to it too: any key closes it, as a click does.
        m_owner->Raise();
        wxWindow::SetFocus();
        CaptureMouse();
    }
    if (m_timeout > 0) SetTimer(kTimerId, m_timeout);
    return true;
}

void CqdSplashScreen::Hide() {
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
    if (m_bitmap) {
        draw.MoveTo(0, 0);
        draw.DrawBitmap(*m_bitmap, 0, 0);
    }
    draw.SetFont(CqdFont(CqdString("Verdana"), 8, 0));
    draw.SetTextColor(CqdColor(0, 0, 0));
    draw.MoveTo(kVersionX, kVersionY);
    draw.DrawText(GetVersionLine(), 0, 0);
}
