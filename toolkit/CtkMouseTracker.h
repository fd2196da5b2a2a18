// Tells views when the pointer enters one, stays over it and leaves it. The frame runs one pass
// at every idle update: the view under the pointer is compared with the one found at the last
// pass, the old view gets its leave step before the new one its enter step, and a view still
// under the pointer gets its stay step. While one window holds the pointer captured (a button
// drags in it), no other window's view is told anything, and while an object is dragged between
// views nothing is tracked at all.
#pragma once

class CqdPane;

// What a pass asks of the window system. Windows are opaque handles (null for none); a handle is
// only compared and handed back, never used after its window is gone.
class CtkPointerWindows {
public:
    using Handle = const void*;

    virtual ~CtkPointerWindows();

    virtual Handle GetCapture() = 0;
    virtual Handle GetWindowUnderPointer() = 0;
    // The window as a view, or null.
    virtual CqdPane* GetView(Handle window) = 0;
    // Whether the handle still names an existing window.
    virtual bool IsWindow(Handle window) = 0;
};

class CtkMouseTracker {
public:
    void Track(CtkPointerWindows& windows);

    // The view found under the pointer at the last pass, or null.
    CqdPane* GetView() const { return m_view; }

private:
    CqdPane* m_view = nullptr;
    CtkPointerWindows::Handle m_window = nullptr;
};
