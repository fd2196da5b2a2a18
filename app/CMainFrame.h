// Merivane's main window: the main 3D stitching view as its client, the standard toolbar, the
// status bar, the dockable "2D View" bar with the image strip, and on demand the two floating
// "Preview" windows (cubic and planar). Its command-handler part (CmvCommandHandler) binds every
// menu and toolbar command; the frame itself keeps the states of New, Open, Save, Save As, Exit and
// the recent files, which follow the document and the close-panorama mode. It redraws itself when
// a shot's image was loaded, writes the preferences file's path to the profile when it changes,
// and when its window goes it saves the bar layout, the preferences-file path and the preferences.
//
// A close of the window while a computation runs on the user-interface thread is refused (the
// progress dialog turns it into Cancel): the document and its kernels must outlive the work on
// the stack.
#pragma once

#include <wx/frame.h>

#include "app/CmvCommandHandler.h"
#include "toolkit/wx/CtkFrameWnd.h"

class CmvDoc;
class CmvDropTarget;
class CtkViewBar;
class CtkViewContainerWnd;
class wxAuiToolBar;
class wxMenuBar;
class wxStatusBar;

class CMainFrame : public CtkFrameWnd, public CmvCommandHandler {
public:
    // Control ids of the bars.
    static constexpr int kToolBarId = 59392;
    static constexpr int kStatusBarId = 59393;
    static constexpr int kViewBarId = 59425;
    static constexpr int kBottomDockBarId = 59422;

    explicit CMainFrame(CmvDoc* document);
    ~CMainFrame() override;

    // Makes the window with its menu, bars and views; false (the program ends) when the toolbar or
    // the status bar cannot be made.
    bool CreateFrame();

    // Routing: the bound commands, the frame's own, the frame base's, the document's, the
    // application's.
    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) override;
    void OnNotify(CqdNotifier& notifier) override;
    void OnFullScreen() override;

    // The command handler's frame operations.
    wxWindow* GetFrame() override { return this; }
    bool IsImageStripVisible() override;
    void ToggleImageStrip() override;
    CmvGLView* GetCubicPreview() override;
    void ShowCubicPreview(int width, int height) override;
    CqdImage2DView* GetPlanePreview() override;
    void ShowPlanePreview(int width, int height) override;
    CqdImageStripView* GetImageStrip() override { return Get2DView(); }

    // The image strip of the "2D View" bar while the bar is shown; null otherwise.
    CqdImageStripView* Get2DView();
    // The main view.
    CmvGLView* GetMainView() const { return m_mainView; }
    CtkViewBar* GetViewBar() const { return m_viewBar; }
    wxAuiToolBar* GetToolBarControl() const { return m_toolBar; }
    wxStatusBar* GetStatusBarControl() const { return m_statusBar; }
    CtkViewContainerWnd* GetCubicPreviewWindow() const { return m_cubicPreview.get(); }
    CtkViewContainerWnd* GetPlanePreviewWindow() const { return m_planarPreview.get(); }
    CmvDropTarget* GetFileDropTarget() const { return m_dropTarget; }
    CmvDoc* GetDocument() const { return m_document; }

    // "<document title> - Merivane".
    void UpdateFrameTitle();
    // The recent-file items of the File menu from the template's list.
    void UpdateRecentFileMenu();
    // The commands' prompts and tooltips from the message table, once it is loaded.
    void UpdateCommandTexts();
    // The caps, num and scroll lock indicators of the status bar as the keys are.
    void UpdateIndicators();
    // Whether a computation runs on the user-interface thread (its progress dialog is up).
    bool IsComputing();
    // Whether the window takes files dropped on it now: not while a computation runs, which a
    // drop would reach into, nor while a modal dialog is up.
    bool AcceptsDrops() override;

private:
    bool OnCreate();
    bool UpdateFrameCommand(int commandId, void* extra);
    bool RunFrameCommand(int commandId);
    void BuildMenuBar();
    bool BuildToolBar();
    void SetAccelerators();
    void OnCloseEvent(wxCloseEvent& event);
    void OnDestroyWindow();
    void OnMenuHighlight(wxMenuEvent& event);
    void OnToolBarMotion(wxMouseEvent& event);
    void ShowPrompt(int commandId);

    CmvDoc* m_document;
    wxStatusBar* m_statusBar = nullptr;
    wxAuiToolBar* m_toolBar = nullptr;
    CtkViewBar* m_viewBar = nullptr;
    CmvGLView* m_mainView = nullptr;
    std::unique_ptr<CtkViewContainerWnd> m_cubicPreview;
    std::unique_ptr<CtkViewContainerWnd> m_planarPreview;
    // Owned by the window once set on it.
    CmvDropTarget* m_dropTarget = nullptr;
    bool m_destroyed = false;
};
