// Views that are not the frame's main view live in a view container: a child window that makes
// its view from a creation context and keeps it filling its client area. A container sits in a
// dockable view bar (CtkViewBar: the "2D View" bar of the image strip) or in a floating tool
// window (CtkViewContainerWnd: the preview windows).
#pragma once

#include <wx/panel.h>
#include <wx/weakref.h>

#include <functional>

#include "core/CqdString.h"

class CqdView;
class CqxDocument;
class CtkDocTemplate;
class wxFrame;

// Makes a view's window as a child of the parent; the window must be a CqdView.
using CtkViewClass = std::function<wxWindow*(wxWindow* parent)>;

// What a container needs to make its view.
struct CtkCreateContext {
    CtkViewClass viewClass;
    CqxDocument* document = nullptr;
    CtkDocTemplate* docTemplate = nullptr;
    CqdView* lastView = nullptr;
    wxWindow* frame = nullptr;
};

class CtkViewContainer : public wxPanel {
public:
    // Without a context or a view class the container hosts no view.
    bool Create(wxWindow* parent, const CtkCreateContext* context, long style = 0);

    // The hosted view, or null.
    CqdView* GetView() const { return m_view; }
    const CtkCreateContext& GetCreateContext() const { return m_context; }

private:
    void OnSizeEvent(wxSizeEvent& event);

    CtkCreateContext m_context;
    CqdView* m_view = nullptr;
    wxWindow* m_viewWindow = nullptr;
};

// A floating tool window with a view container. The object outlives its window: closing the
// window destroys the window and its view, and the owner can create it again.
class CtkViewContainerWnd {
public:
    CtkViewContainerWnd();
    CtkViewContainerWnd(const CtkViewContainerWnd&) = delete;
    CtkViewContainerWnd& operator=(const CtkViewContainerWnd&) = delete;
    // Destroys the window when there still is one.
    ~CtkViewContainerWnd();

    // A tool window with caption, close box and sizing border at (100, 100), 500 by 300 pixels,
    // owned by the parent, hosting a view of the class; false when it cannot be made.
    bool Create(wxWindow* parent, const CqdString& title, CtkViewClass viewClass, CqxDocument* document,
                const CtkCreateContext* context = nullptr);
    bool IsCreated() const { return m_window.get() != nullptr; }
    // The window, for placing and showing it; null while not created.
    wxFrame* GetWindow() const;
    CqdView* GetView() const;

private:
    wxWeakRef<wxFrame> m_window;
    CtkViewContainer* m_container = nullptr;
};
