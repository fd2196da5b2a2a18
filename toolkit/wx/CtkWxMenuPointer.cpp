#include "toolkit/wx/CtkWxMenuPointer.h"

#include <dlfcn.h>
#include <wx/frame.h>
#include <wx/menu.h>

namespace {

// GTK's and GLib's own functions, from the libraries the window system's host already loaded.
using ConnectSignal = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                        void (*destroy)(void*, void*), int flags);
using EventWidget = void* (*)(void* event);

struct Gtk {
    ConnectSignal connect = reinterpret_cast<ConnectSignal>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    EventWidget eventWidget = reinterpret_cast<EventWidget>(dlsym(RTLD_DEFAULT, "gtk_get_event_widget"));
    bool IsThere() const { return connect && eventWidget; }
};

const Gtk& Functions() {
    static const Gtk gtk;
    return gtk;
}

// A motion of the pointer over an open menu; data is the wxMenu, which owns the GTK menu and so
// outlives it. Returns false: GTK's own handling goes on.
int OnMenuMotion(void*, void* event, void* data) {
    auto* menu = static_cast<wxMenu*>(data);
    void* widget = Functions().eventWidget(event);
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetMenuItem() != widget || item->IsEnabled() || item->IsSeparator() || item->IsSubMenu()) continue;
        if (wxWindow* window = menu->GetWindow()) {
            wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, item->GetId(), menu);
            highlight.SetEventObject(menu);
            window->HandleWindowEvent(highlight);
        }
        break;
    }
    return 0;
}

void Watch(wxMenu& menu) {
    Functions().connect(menu.m_menu, "motion-notify-event", reinterpret_cast<void (*)()>(&OnMenuMotion), &menu, nullptr,
                        0);
    for (wxMenuItem* item : menu.GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu()) Watch(*sub);
}

}  // namespace

void CtkWxWatchMenuPointer(wxMenuBar& bar) {
    if (!Functions().IsThere()) return;
    for (size_t i = 0; i < bar.GetMenuCount(); ++i) Watch(*bar.GetMenu(i));
}
