// The application's main frame window. It comes back where it was when the program last closed,
// scaled to the present screen (CtkFramePlacement, profile section "Frame"); it keeps the docking
// layout of its bars in the profile in two sets, normal and full screen ("BarSettings\Normal",
// "BarSettings\FullScreen"); command 40000 switches to full screen and back, where the frame has
// a floating toolbar of its own (toolbar resource 200, shown and hidden by command 202); a
// floating property sheet that may hide itself is hidden when the user clicks back into the
// frame; and at every idle pass it tells the views under the pointer that the pointer entered,
// stays or left (CtkMouseTracker). Bars dock on every side of it (wx's dock manager) or float
// over it; a double click on a floating toolbar docks it back. The application's frame derives
// from it and binds its own commands before these.
//
// CtkFrameWndT is the frame over a wx frame class: CtkFrameWnd over wxFrame, CtkMDIFrameWnd over
// wxMDIParentFrame, with the same behaviour (CtkFrameCore holds it).
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/mdi.h>

#include <optional>

#include "core/CqdString.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/CtkDocument.h"
#include "toolkit/CtkFramePlacement.h"
#include "toolkit/CtkMouseTracker.h"

class CqdView;
class CqxPropertySheet;
class wxActivateEvent;
class wxAuiToolBar;
class wxIdleEvent;
class wxUpdateUIEvent;

class CtkFrameCore : public CtkMainWindow, public CtkCmdTarget {
public:
    enum Command : int {
        kFullScreenCommand = 40000,
        kFullScreenBarCommand = 202,
    };
    // The full-screen bar's toolbar resource, control id and title message.
    static constexpr int kFullScreenBarResource = 200;
    static constexpr int kFullScreenBarId = 59442;
    static constexpr int kFullScreenBarTitle = 40000;

    explicit CtkFrameCore(wxFrame& frame);
    ~CtkFrameCore() override;

    // Called after full screen was entered.
    virtual void OnFullScreen();
    // Called by a view of the frame that gains the keyboard focus.
    virtual void OnViewFocus(CqdView* view);

    // The floating toolbar of full screen, from toolbar resource 200; false when the resource is
    // missing.
    bool CreateFullScreenBar();
    // The saved layouts of both modes; the normal one is applied.
    void LoadBarSettings();
    // The present layout into its mode's record, then both records into the profile.
    void SaveBarSettings();
    // Docks a bar on a side (wxTOP, wxBOTTOM, wxLEFT, wxRIGHT); its window id names it in the
    // saved layouts.
    void DockBar(wxWindow* bar, const CqdString& title, int side);
    // Docks a toolbar in the top row; the user may dock it on any side or let it float.
    void DockToolBar(wxAuiToolBar* bar, const CqdString& title);
    void ShowBar(wxWindow* bar, bool show);
    bool IsBarShown(wxWindow* bar);
    wxAuiManager& GetDockManager() { return m_dock; }

    void SetFloatingSheet(CqxPropertySheet* sheet) { m_floatingSheet = sheet; }
    CqxPropertySheet* GetFloatingSheet() const { return m_floatingSheet; }
    bool IsFullScreenMode() const { return m_fullScreen; }
    // Command 40000.
    void ToggleFullScreen();
    // Command 202.
    void ToggleFullScreenBar();
    wxAuiToolBar* GetFullScreenBar() const { return m_fullScreenBar; }
    bool IsFullScreenBarCreated() const { return m_fullScreenBarCreated; }

    // The view commands go to first, and whose document is the frame's active document.
    void SetActiveView(CqdView* view) { m_activeView = view; }
    CqdView* GetActiveView() const { return m_activeView; }
    CtkDocument* GetActiveDocument() override;

    // The active view's commands, then the frame's own (40000 and 202).
    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) override;

    // One pass of the mouse tracking (the frame runs one at every idle pass).
    void TrackMouse(CtkPointerWindows& windows) { m_mouseTracker.Track(windows); }
    CtkMouseTracker& GetMouseTracker() { return m_mouseTracker; }

    // The frame is activated (or not): an auto-hiding floating sheet it was activated from hides.
    void OnActivated(bool active);
    // A floating window tells that it lost the activation, so that the frame activated next knows
    // where the user came from.
    static void NoteDeactivated(wxWindow* window);

    // The profile sections.
    const CqdString& GetPlacementSection() const { return m_placementSection; }
    const CqdString& GetNormalBarSection() const { return m_normalBarSection; }
    const CqdString& GetFullScreenBarSection() const { return m_fullScreenBarSection; }

protected:
    // Where the frame opens: the saved placement scaled to the screen, or the given default; the
    // application's show command follows the saved one.
    void PlaceBeforeCreate(wxPoint& position, wxSize& size);
    // After the frame window exists.
    void AfterCreate();
    // Before the frame window goes: its normal placement into the profile, unless in full screen.
    void BeforeDestroy();

private:
    struct Placement {
        wxRect rect;
        bool maximized = false;
        bool iconized = false;
    };

    void WritePlacement();
    Placement CurrentPlacement() const;
    void FollowNormalRect();
    CqdString ReadLayout(const CqdString& section);
    void WriteLayout(const CqdString& section, const CqdString& layout);
    CqdString& CurrentLayout() { return m_fullScreen ? m_fullScreenDockState : m_normalDockState; }
    const CqdString& CurrentSection() const { return m_fullScreen ? m_fullScreenBarSection : m_normalBarSection; }
    void ApplyLayout(const CqdString& layout);
    void OnMenuEvent(wxCommandEvent& event);
    void OnUpdateUIEvent(wxUpdateUIEvent& event);
    void OnActivateEvent(wxActivateEvent& event);
    void OnIdleEvent(wxIdleEvent& event);

    wxFrame& m_frame;
    wxAuiManager m_dock;
    CqxPropertySheet* m_floatingSheet = nullptr;
    bool m_fullScreen = false;
    Placement m_normalPlacement;
    wxRect m_normalRect;
    CqdString m_normalDockState;
    CqdString m_fullScreenDockState;
    CtkMouseTracker m_mouseTracker;
    wxAuiToolBar* m_fullScreenBar = nullptr;
    bool m_fullScreenBarCreated = false;
    CqdString m_normalBarSection;
    CqdString m_fullScreenBarSection;
    CqdString m_placementSection;
    CqdView* m_activeView = nullptr;
    bool m_created = false;
};

template <class Base>
class CtkFrameWndT : public Base, public CtkFrameCore {
public:
    CtkFrameWndT() : CtkFrameCore(*static_cast<wxFrame*>(this)) {}
    ~CtkFrameWndT() override { BeforeDestroy(); }

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE) {
        wxPoint where = position;
        wxSize extent = size;
        PlaceBeforeCreate(where, extent);
        if (!Base::Create(parent, id, title, where, extent, style)) return false;
        AfterCreate();
        return true;
    }
};

extern template class CtkFrameWndT<wxFrame>;
extern template class CtkFrameWndT<wxMDIParentFrame>;
using CtkFrameWnd = CtkFrameWndT<wxFrame>;
using CtkMDIFrameWnd = CtkFrameWndT<wxMDIParentFrame>;
