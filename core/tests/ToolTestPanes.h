// Test panes and tools: panes laid out on a pretend screen (each with a screen position, a client
// size and a scroll origin), and tools that log the events they receive.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/CqdDragManager.h"
#include "core/CqdPane.h"
#include "core/CqdTool.h"
#include "core/CqdToolEvent.h"

namespace tooltest {

// The panes on the pretend screen, topmost last.
inline std::vector<CqdPane*>& Screen() {
    // One list for the whole test program, since the function is inline and its static is shared
    // between source files. It does not own the panes.
    static std::vector<CqdPane*> panes;
    return panes;
}

// The base is a parameter so that plain panes and views share one set of fakes.
template <class Base>
class FakePaneOf : public Base {
public:
    FakePaneOf(int screenX, int screenY, int width, int height) : m_screen(screenX, screenY), m_size(width, height) {
        // Joining at the end makes the newest pane the topmost one, so the order in which a test
        // creates its panes decides which covers which.
        Screen().push_back(this);
    }
    // Takes the pane off the screen; otherwise GetPaneAt would follow a pointer to a destroyed
    // object.
    ~FakePaneOf() override { std::erase(Screen(), static_cast<CqdPane*>(this)); }

    void GetClientRect(CqdRect& rect) const override { rect.SetRect(0, 0, m_size.x, m_size.y); }
    void GetBounds(CqdRect& rect) const override { GetClientRect(rect); }
    void Invalidate() override {}
    void InvalidateRect(const CqdRect*) override {}
    void ValidateRect(const CqdRect*) override {}
    void Redraw(const CqdRect*) override {}
    void GetCursorPos(CqdPoint& point) const override { point = CqdPoint(); }
    CqdPane* GetPaneAt(const CqdPoint& screenPoint) const override {
        // Searches the whole screen from the back, so where two panes overlap the later one wins,
        // whichever pane is asked. A point outside them gives null.
        for (auto it = Screen().rbegin(); it != Screen().rend(); ++it) {
            CqdRect bounds;
            (*it)->GetScreenBounds(bounds);
            if (bounds.PtInRect(screenPoint)) return *it;
        }
        return nullptr;
    }
    // For a pane at (100, 50), client point (5, 5) becomes (105, 55), and PointFromScreen undoes
    // it. The scroll origin plays no part in either.
    void PointToScreen(CqdPoint& point) const override { point = point + m_screen; }
    void PointFromScreen(CqdPoint& point) const override { point = point - m_screen; }
    // Moves relative to the current origin, while ScrollTo and SetOrigin replace it. None of them
    // clamps, so the origin can become negative or pass the pane's size.
    void ScrollBy(const CqdPoint& delta) override { m_origin = m_origin + delta; }
    void SetScrollSize(int, int) override {}
    void GetOrigin(CqdPoint& origin) const override { origin = m_origin; }
    void ScrollTo(const CqdPoint& origin) override { m_origin = origin; }
    void SetOrigin(const CqdPoint& origin) override { m_origin = origin; }
    void SetFocus() override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}

    void OnPointerEnter() override { hooks.push_back("enter"); }
    void OnPointerStay() override { hooks.push_back("stay"); }
    void OnPointerLeave() override { hooks.push_back("leave"); }
    bool CanDrop(const CqdDragEvent&) override {
        // The question is logged whatever the answer, and the answer is no until a test sets
        // canDrop.
        hooks.push_back("canDrop");
        return canDrop;
    }
    void Drop(const CqdDragEvent& event) override {
        hooks.push_back("drop");
        // Keeps only the address, to compare with the object that was dragged. The pane does not
        // own it, so do not follow the pointer once the drag object may be gone.
        droppedObject = &event.GetDragObject();
    }

    CqdPoint m_screen;
    CqdPoint m_size;
    CqdPoint m_origin;
    bool canDrop = false;
    const CqdDragObject* droppedObject = nullptr;
    std::vector<std::string> hooks;
};

using FakePane = FakePaneOf<CqdPane>;
using FakeView = FakePaneOf<CqdView>;

// A tool of a given class that logs "<class>.<handler>" for every event it receives.
class LogTool : public CqdTool {
public:
    using Predicate = std::function<bool(const CqdToolEvent&)>;

    // The log is borrowed and must outlive the tool; null turns logging off. Tools given the same
    // log write into it in the order events reach them. Without a predicate the tool accepts every
    // event.
    LogTool(std::string toolClass, std::vector<std::string>* log, Predicate accepts = nullptr)
        : m_class(std::move(toolClass)), m_log(log), m_accepts(std::move(accepts)) {}

    std::string_view GetToolClass() const override { return m_class; }
    bool Accepts(const CqdToolEvent& event) override { return !m_accepts || m_accepts(event); }
    int GetCursor(const CqdToolEvent&) override { return cursor; }
    void OnButtonDown(const CqdToolEvent&) override { Log("down"); }
    void OnAutoRepeat(const CqdToolEvent&) override { Log("repeat"); }
    void OnButtonUp(const CqdToolEvent&) override { Log("up"); }
    void OnDoubleClick(const CqdToolEvent&) override { Log("dblclick"); }
    void OnMove(const CqdToolEvent&) override { Log("move"); }
    void OnDrag(const CqdToolEvent&) override { Log("drag"); }
    void OnWheel(const CqdToolEvent&) override { Log("wheel"); }
    // Key entries end in the key number: key 65 sent to a tool of class "pan" logs
    // "pan.keydown65".
    void OnKeyDown(const CqdToolEvent& e) override { Log("keydown" + std::to_string(e.GetKey())); }
    void OnKeyRepeat(const CqdToolEvent& e) override { Log("keyrepeat" + std::to_string(e.GetKey())); }
    void OnKeyUp(const CqdToolEvent& e) override { Log("keyup" + std::to_string(e.GetKey())); }
    void OnSelect() override { Log("select"); }
    void OnDeselect() override { Log("deselect"); }
    // Like Accepts and GetCursor, this answers without logging, so being asked leaves no trace in
    // the log.
    bool CanDeselect() override { return canDeselect; }

    int cursor = -1;
    bool canDeselect = true;

private:
    void Log(const std::string& what) {
        if (m_log) m_log->push_back(m_class + "." + what);
    }

    std::string m_class;
    std::vector<std::string>* m_log;
    Predicate m_accepts;
};

inline LogTool::Predicate WithFlags(std::uint32_t flags) {
    // Captures the flags by value, so the predicate can outlive this call.
    return [flags](const CqdToolEvent& e) { return e.HasFlags(flags); };
}
inline LogTool::Predicate WithKey(std::uint32_t key) {
    return [key](const CqdToolEvent& e) { return e.GetKey() == key; };
}
// Refuses every event, unlike an empty predicate, which makes LogTool accept them all.
inline LogTool::Predicate Never() {
    return [](const CqdToolEvent&) { return false; };
}

}  // namespace tooltest
