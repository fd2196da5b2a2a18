// The product picture with a version line over it, in a borderless window centred on the screen.
// At start-up (aboutMode false) it disappears by itself after three seconds or at a click on it;
// from Help > About (aboutMode true) it stays until the user clicks into it, presses a key or
// clicks elsewhere, where the click closes it and does what it was aimed at. Both show the
// picture at its size, painted before the program goes on. The window is its own tool: its
// clicks arrive as tool events. It draws through the 2D drawing layer.
//
// Made with new and not kept: the object goes with its window, which goes with the main window.
#pragma once

#include <wx/eventfilter.h>

#include <memory>
#include <string_view>

#include "core/CqdString.h"
#include "core/CqdTool.h"
#include "toolkit/CqdBitmap.h"
#include "toolkit/wx/Cqx2DArea.h"

class wxFrame;

class CqdSplashScreen : public Cqx2DWnd, public CqdTool, public wxEventFilter {
public:
    // The timer of the start-up splash.
    static constexpr int kTimerId = 1;
    static constexpr int kStartupTimeout = 3000;
    // Where the version line is drawn, and its font.
    static constexpr int kVersionX = 20;
    static constexpr int kVersionY = 320;

    explicit CqdSplashScreen(bool aboutMode);
    ~CqdSplashScreen() override;

    // The picture's resource id.
    void SetBitmap(int resourceId);
    // Loads the picture and shows the window over the parent; false without a picture (nothing
    // is shown then).
    using Cqx2DWnd::Show;
    bool Show(wxWindow* parent);
    // Hides the window (and, in about mode, lets go of the pointer); the window stays.
    void Hide();
    bool IsSplashShown() const;

    bool IsAboutMode() const { return m_aboutMode; }
    int GetTimeout() const { return m_timeout; }
    bool IsClosable() const { return m_closable; }
    wxFrame* GetOwnerWindow() const { return m_owner; }
    // "<application name> Version <major>.<minor>.<release> (Build <build>)".
    static CqdString GetVersionLine();

    // The window is its own tool.
    CqdTool* GetTool() override { return this; }
    std::string_view GetToolClass() const override { return "CqdSplashScreen"; }
    int GetCursor(const CqdToolEvent& event) override;
    // A click hides the window; in about mode a click outside it is ignored, and a key hides it
    // too.
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDoubleClick(const CqdToolEvent& event) override;
    void OnKeyDown(const CqdToolEvent& event) override;
    // The time-out.
    void OnTimer(int timerId) override;
    // Whether a click at the point (window coordinates) lies outside the picture: on its first
    // row or column, or beyond its size.
    bool IsOutside(const CqdPoint& point) const;
    // Whether the picture has been drawn on the screen.
    bool IsPainted() const { return m_painted; }
    // In about mode, every event of the program passes here while the window is shown.
    int FilterEvent(wxEvent& event) override;

protected:
    void DrawScene(Cqd2DDraw& draw) override;

private:
    void Click(const CqdPoint& point);
    void WaitForFirstPaint();
    void StopWatchingClicks();

    bool m_aboutMode;
    int m_bitmapId = 0;
    bool m_bitmapSet = false;
    int m_timeout = kStartupTimeout;
    bool m_closable = false;
    std::unique_ptr<CqdBitmap> m_bitmap;
    wxFrame* m_owner = nullptr;
    bool m_shown = false;
    bool m_painted = false;
    bool m_watchingClicks = false;
};
