// What dialogs and pages share as widget containers (CqdWidgetContainer) on a wx window: their
// widget server is the running application's, their widgets are the descendant controls found by
// control id, and they can commit the focused control themselves, as if the focus had left it for
// no window, before they validate or apply a group (the window system may move the focus later,
// or not at all).
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include <cstdint>

#include "core/CqdPane.h"
#include "core/CqdWidgetContainer.h"
#include "toolkit/CqxCommandWidget.h"
#include "toolkit/wx/CqxWidget.h"

// The container's operations whose names wx windows use for their own: the wx window keeps
// IsActive (it has the keyboard focus), the container's answers through IsContainerVisible.
class CqxContainerPart : public CqdWidgetContainer {
public:
    bool IsActive() final { return IsContainerVisible(); }
    // The container's window has a new size.
    virtual void OnResize(int width, int height);

protected:
    virtual bool IsContainerVisible() = 0;
};

template <class Window>
class CqxContainerOf : public Window, public CqxContainerPart {
public:
    using Window::Bind;
    using Window::Unbind;

    CqdWidgetServer* GetWidgetServer() override { return CqxCommandWidget::GetRunningWidgetServer(); }
    CqdWidget* GetWidget(int32_t controlId) override {
        wxWindow* window = Window::FindWindow(static_cast<long>(controlId));
        return window && window != this ? dynamic_cast<CqdWidget*>(window) : nullptr;
    }

    // The focused control of the container, when it is a widget, sends what the user typed and
    // commits its group now.
    void CommitFocusedWidget() {
        wxWindow* focus = wxWindow::FindFocus();
        if (focus == nullptr || !Window::IsDescendant(focus)) return;
        if (auto* widget = dynamic_cast<CqxWidgetPart*>(focus)) widget->OnFocusLeaving(nullptr);
    }

    // Every pane among the container's descendants gets its tick.
    void TickPanes() { TickPanesOf(this); }

protected:
    bool IsContainerVisible() override { return Window::IsShown(); }
    void BindSizeHook() {
        Window::Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            OnResize(event.GetSize().GetWidth(), event.GetSize().GetHeight());
        });
    }

private:
    static void TickPanesOf(wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel()) continue;
            if (auto* pane = dynamic_cast<CqdPane*>(child)) pane->OnTick();
            TickPanesOf(child);
        }
    }
};
