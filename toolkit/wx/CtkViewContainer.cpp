/*
 * Makes a view's window from a creation context, inside a panel that keeps it filling the client
 * area, and wraps such a panel in a floating frame. The view class runs during the container's
 * Create, so success there means that the requested view exists. The floating wrapper holds its
 * frame through a weak reference, and whether that reference is still set decides if there is a
 * window to use, destroy or replace.
 */
#include "toolkit/wx/CtkViewContainer.h"

#include <wx/frame.h>
#include <wx/sizer.h>

#include "core/CqdPane.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CtkDocument.h"
#include "toolkit/wx/CqxView.h"
#include "toolkit/wx/CtkWxText.h"

bool CtkViewContainer::Create(wxWindow* parent, const CtkCreateContext* context, long style) {
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style | wxCLIP_CHILDREN)) return false;
    Bind(wxEVT_SIZE, &CtkViewContainer::OnSizeEvent, this);
    // Hosting nothing counts as success: the panel stays empty and GetView gives null.
    if (context == nullptr || !context->viewClass) return true;
    m_context = *context;
    m_viewWindow = m_context.viewClass(this);
    // The cast goes across from the window to its CqdView side; a window without one is destroyed
    // and fails the Create.
    m_view = dynamic_cast<CqdView*>(m_viewWindow);
    if (m_view == nullptr) {
        if (m_viewWindow) m_viewWindow->Destroy();
        m_viewWindow = nullptr;
        return false;
    }
    // Only a CqxView is given the document here; another kind of CqdView is hosted without it.
    if (auto* view = dynamic_cast<CqxView*>(m_viewWindow); view && m_context.document)
        view->SetDocument(m_context.document);
    m_viewWindow->SetSize(GetClientSize());
    return true;
}

void CtkViewContainer::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    if (m_viewWindow) m_viewWindow->SetSize(GetClientSize());
}

CtkViewContainerWnd::CtkViewContainerWnd() = default;

CtkViewContainerWnd::~CtkViewContainerWnd() {
    // The weak reference is null once wx has deleted the frame, so a window the user closed is not
    // destroyed twice.
    if (wxFrame* window = m_window.get()) window->Destroy();
}

bool CtkViewContainerWnd::Create(wxWindow* parent, const CqdString& title, CtkViewClass viewClass,
                                 CqxDocument* document, const CtkCreateContext* context) {
    if (IsCreated()) return false;
    CtkCreateContext made = context ? *context : CtkCreateContext();
    made.viewClass = std::move(viewClass);
    made.document = document;
    if (made.frame == nullptr)
        if (CqdApplication* application = CqdApplication::GetApplication())
            made.frame = dynamic_cast<wxWindow*>(application->GetMainWindow());
    auto* window = new wxFrame(parent, wxID_ANY, CtkWxString(title), wxPoint(100, 100), wxSize(500, 300),
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW |
                                   wxFRAME_FLOAT_ON_PARENT);
    auto* container = new CtkViewContainer;
    if (!container->Create(window, &made)) {
        // Destroying the frame takes its child container along.
        window->Destroy();
        return false;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(container, 1, wxEXPAND);
    window->SetSizer(sizer);
    window->Layout();
    // Set only after everything succeeded, so a failed Create leaves IsCreated false and can be
    // repeated.
    m_window = window;
    m_container = container;
    return true;
}

wxFrame* CtkViewContainerWnd::GetWindow() const { return m_window.get(); }

// m_container is not reset when the window closes, so IsCreated has to be tested before the
// pointer is used.
CqdView* CtkViewContainerWnd::GetView() const { return IsCreated() && m_container ? m_container->GetView() : nullptr; }
