// What every control of a dialog or page shares as a widget (CqdWidget) on a wx control: it finds
// its container among its parents, takes the focus, enables and shows itself, and when the
// keyboard focus leaves it (to another window or to none) it has its group committed. A control
// class derives from CqxWidgetOf<its wx control> and adds how it shows and sends its value.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include "core/CqdWidget.h"
#include "core/CqdWidgetContainer.h"

// The widget's operations whose names wx windows use for their own: the wx window keeps its
// SetFocus, the widget's answers through TakeFocus.
class CqxWidgetPart : public CqdWidget {
public:
    bool SetFocus() final { return TakeFocus(); }

    // The focus leaves the widget for the receiver (null: for no widget, or for no window at
    // all). Dialogs call it themselves on OK, so that the focused control commits before the
    // group is validated whatever the window system does with the focus.
    virtual void OnFocusLeaving(CqdWidget* receiver) { CommitGroup(receiver); }

protected:
    virtual bool TakeFocus() = 0;

    // Set while a widget handles the loss of the focus: the window system is moving the focus
    // then, and a widget that takes it back (the data validater does) must wait until the move
    // is over.
    static bool s_focusMoving;
};

template <class Control>
class CqxWidgetOf : public Control, public CqxWidgetPart {
public:
    // On a control, Refresh, Bind and SetFocus are the window's (the widget's own are reached
    // through CqdWidget, as the widget server and the validater do).
    using Control::Bind;
    using Control::Refresh;
    using Control::SetFocus;
    using Control::Unbind;

    CqdWidgetContainer* GetContainer() override {
        for (wxWindow* window = Control::GetParent(); window; window = window->GetParent()) {
            if (auto* container = dynamic_cast<CqdWidgetContainer*>(window)) return container;
            if (window->IsTopLevel()) break;
        }
        return nullptr;
    }
    void SetEnabled(bool enabled) override { Control::Enable(enabled); }
    void SetVisible(bool visible) override { Control::Show(visible); }

protected:
    bool TakeFocus() override {
        if (!s_focusMoving) {
            Control::SetFocus();
            return true;
        }
        // Taken back after the move, with the contents selected again, since the window system
        // selects or clears them as the focus arrives.
        Control::CallAfter([this] {
            Control::SetFocus();
            SelectContents();
        });
        return true;
    }
    // Call once the window exists.
    void BindFocusLoss() { Control::Bind(wxEVT_KILL_FOCUS, &CqxWidgetOf::OnKillFocusEvent, this); }

private:
    void OnKillFocusEvent(wxFocusEvent& event) {
        event.Skip();
        const bool moving = s_focusMoving;
        s_focusMoving = true;
        OnFocusLeaving(dynamic_cast<CqdWidget*>(event.GetWindow()));
        s_focusMoving = moving;
    }
};
