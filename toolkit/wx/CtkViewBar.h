// A bar that docks on any side of the application's frame (or floats) and hosts a view in a view
// container that fills it while it is resized: the "2D View" bar of the image strip. The frame
// docks it (CtkFrameCore::DockBar) and keeps its place in the saved layouts.
#pragma once

#include <wx/panel.h>

#include "core/CqdString.h"
#include "toolkit/wx/CtkViewContainer.h"

class CtkViewBar : public wxPanel {
public:
    // Keeps the view class and a copy of the context (without one: the view class, and the
    // application's main window as frame), then makes the bar with its container and view.
    virtual bool Create(wxWindow* parent, CtkViewClass viewClass, const CtkCreateContext* context,
                        const CqdString& title, long style, int controlId);

    CqdView* GetView() const { return m_container ? m_container->GetView() : nullptr; }
    CtkViewContainer* GetContainer() const { return m_container; }
    const CqdString& GetTitle() const { return m_title; }

private:
    void OnSizeEvent(wxSizeEvent& event);

    CtkViewContainer* m_container = nullptr;
    CtkCreateContext m_createContext;
    CqdString m_title;
};
