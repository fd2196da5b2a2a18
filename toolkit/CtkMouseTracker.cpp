/*
 * Compares the view under the pointer with the remembered one and sends the leave, enter or stay
 * step.
 */
#include "toolkit/CtkMouseTracker.h"

#include "core/CqdDragManager.h"
#include "core/CqdPane.h"

CtkPointerWindows::~CtkPointerWindows() = default;

void CtkMouseTracker::Track(CtkPointerWindows& windows) {
    if (CqdDragManager::GetInstance().IsDragging()) return;
    const CtkPointerWindows::Handle capture = windows.GetCapture();
    CtkPointerWindows::Handle window = windows.GetWindowUnderPointer();
    CqdPane* view = window ? windows.GetView(window) : nullptr;

    if (view == m_view) {
        if (view && (capture == nullptr || capture == window)) view->PointerStay();
        return;
    }
    // The old view is told first, and only while its window exists: a closed window's view is gone.
    if (m_view && windows.IsWindow(m_window) && (capture == nullptr || capture == m_window)) m_view->PointerLeave();
    // PointerLeave runs the old view's code, which may close windows, so the new handle is checked
    // again before its view is used.
    if (window == nullptr || !windows.IsWindow(window)) {
        view = nullptr;
        window = nullptr;
    } else if (view && (capture == nullptr || capture == window)) {
        view->PointerEnter();
    }
    // Remembered even when a capture held the calls back.
    m_view = view;
    m_window = window;
}
