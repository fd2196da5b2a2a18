/*
 * Builds a panel around one view container and keeps that container as large as the panel's client
 * area. Create settles the creation context first, because the container makes its view from it,
 * and hooks up resizing only once the container exists.
 */
#include "toolkit/wx/CtkViewBar.h"

#include "toolkit/CqdApplication.h"
#include "toolkit/CtkDocument.h"
#include "toolkit/wx/CtkWxCommands.h"

bool CtkViewBar::Create(wxWindow* parent, CtkViewClass viewClass, const CtkCreateContext* context,
                        const CqdString& title, long style, int controlId) {
    m_createContext = context ? *context : CtkCreateContext();
    m_createContext.viewClass = std::move(viewClass);
    // A context that was passed in keeps its frame even when that is null.
    if (context == nullptr)
        if (CqdApplication* application = CqdApplication::GetApplication())
            m_createContext.frame = dynamic_cast<wxWindow*>(application->GetMainWindow());
    m_title = title;
    // The control id names the bar in the saved layouts; wx takes it under an id of its own.
    if (!wxPanel::Create(parent, CtkWxIdFromCommand(controlId), wxDefaultPosition, wxSize(200, 150),
                         style | wxCLIP_CHILDREN))
        return false;
    m_container = new CtkViewContainer;
    if (!m_container->Create(this, &m_createContext)) {
        m_container->Destroy();
        m_container = nullptr;
        return false;
    }
    Bind(wxEVT_SIZE, &CtkViewBar::OnSizeEvent, this);
    // Size events sent before the Bind did not reach OnSizeEvent, so the first fit is made here.
    m_container->SetSize(GetClientSize());
    return true;
}

void CtkViewBar::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    if (m_container) {
        m_container->SetSize(GetClientSize());
        m_container->Refresh();
    }
}
