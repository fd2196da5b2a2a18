// A window for the dispatch tests: a pane on a pretend screen (tooltest::FakePaneOf) with the
// dispatcher's window-system side recorded (capture, cursors, context menus), timers run by a fake
// clock, and a tool that records every event it gets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/CqdTool.h"
#include "core/CqdToolEvent.h"
#include "core/CqdToolHandler.h"
#include "core/tests/ToolTestPanes.h"
#include "toolkit/CtkDispatchMessage.h"
#include "toolkit/CtkKeyboardState.h"

namespace dispatchtest {

// A copy of what one event carried, so a test can look at it after the event object is gone.
struct Call {
    std::string handler;
    std::uint32_t flags = 0;
    CqdPoint point, press, previous;
    std::uint32_t key = 0;
    int wheelSteps = 0;
};

// Every override goes through Record, so calls holds the events and the queries in the order they
// came. The answers to the two queries are the public fields cursor and contextMenu, which a test
// sets beforehand.
class RecordingTool : public CqdTool {
public:
    std::string_view GetToolClass() const override { return "RecordingTool"; }
    int GetCursor(const CqdToolEvent& e) override {
        Record("cursor", e);
        return cursor;
    }
    int GetContextMenu(const CqdToolEvent& e) override {
        Record("menu", e);
        return contextMenu;
    }
    void OnButtonDown(const CqdToolEvent& e) override { Record("down", e); }
    void OnAutoRepeat(const CqdToolEvent& e) override { Record("repeat", e); }
    void OnButtonUp(const CqdToolEvent& e) override { Record("up", e); }
    void OnDoubleClick(const CqdToolEvent& e) override { Record("dblclick", e); }
    void OnMove(const CqdToolEvent& e) override { Record("move", e); }
    void OnDrag(const CqdToolEvent& e) override { Record("drag", e); }
    void OnWheel(const CqdToolEvent& e) override { Record("wheel", e); }
    void OnKeyDown(const CqdToolEvent& e) override { Record("keydown", e); }
    void OnKeyRepeat(const CqdToolEvent& e) override { Record("keyrepeat", e); }
    void OnKeyUp(const CqdToolEvent& e) override { Record("keyup", e); }

    // The handlers called, in order, leaving out the cursor and menu queries.
    std::vector<std::string> Handlers() const {
        std::vector<std::string> names;
        for (const Call& c : calls)
            if (c.handler != "cursor" && c.handler != "menu") names.push_back(c.handler);
        return names;
    }
    // Searches from the newest call back. If the handler was never called, it returns a shared
    // default Call with an empty handler name, so tests can compare fields without a null check. A
    // reference into calls goes stale once another event is recorded, as the vector may move.
    const Call& Last(const std::string& handler) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->handler == handler) return *it;
        static const Call none;
        return none;
    }

    int cursor = 0;
    int contextMenu = -1;
    std::vector<Call> calls;

private:
    void Record(const char* handler, const CqdToolEvent& e) {
        // The values fill Call by position, so their order must match its fields.
        calls.push_back({handler, e.GetFlags(), e.GetPoint(), e.GetPressPoint(), e.GetPreviousPoint(), e.GetKey(),
                         e.GetWheelSteps()});
    }
};

// A window at screen position (100, 50), 300 x 200 pixels.
class FakeWindow : public tooltest::FakePaneOf<CqdView>, public CqdToolHandler, public CtkDispatchMessage {
public:
    // Makes this window's input the current keyboard state and keeps the one it replaces. The
    // destructor puts that back, so windows alive together must be destroyed in reverse order of
    // their creation.
    FakeWindow()
        : tooltest::FakePaneOf<CqdView>(100, 50, 300, 200), m_previousState(CtkKeyboardState::SetCurrent(&input)) {}
    ~FakeWindow() override { CtkKeyboardState::SetCurrent(m_previousState); }

    // The tool belongs to the test; the window only holds a pointer, null until one is set.
    CqdTool* GetTool() override { return tool; }
    void CaptureMouse() override { log.push_back("capture"); }
    void ReleaseMouse() override { log.push_back("release"); }
    void ShowCursor(int id) override { log.push_back("cursor " + std::to_string(id)); }
    void ShowContextMenu(int menu, const CqdPoint& at) override {
        log.push_back("menu " + std::to_string(menu) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    void SetFocus() override { log.push_back("focus"); }
    // The pointer position is set by the test and doesn't follow the positions in mouse messages.
    void GetCursorPos(CqdPoint& point) const override { point = pointer; }
    void OnFocusIn(CqdPane* other) override { log.push_back(other ? "focus in from pane" : "focus in"); }
    void OnFocusOut(CqdPane* other) override { log.push_back(other ? "focus out to pane" : "focus out"); }
    void OnTimer(int id) override { log.push_back("timer " + std::to_string(id)); }
    void OnTick() override { log.push_back("tick"); }

    // Timers run on a fake clock: a timer set again replaces its schedule.
    void SetTimer(int id, int milliseconds) override { timers[id] = {milliseconds, now + milliseconds}; }
    // Erasing an id that has no timer does nothing.
    void KillTimer(int id) override { timers.erase(id); }
    // Moves the clock on, delivering every timer that falls due, in time order, as a message.
    void Advance(int milliseconds) {
        // With a 100 ms timer set at 0, Advance(250) fires it at 100 and 200, then leaves now at
        // 250 and the next tick due at 300. Intervals must be above 0, or the due time would never
        // pass end and the loop would not finish.
        const long end = now + milliseconds;
        for (;;) {
            auto next = timers.end();
            // Picks the earliest due time; on a tie the lower id wins, since the map is ordered by
            // id and the comparison is strict. The search starts afresh on each round because a
            // handler may have added or removed timers.
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due)) next = it;
            if (next == timers.end()) break;
            // The clock stands at the due time while the tick is delivered, so a timer set by the
            // handler counts from that moment and not from end.
            now = next->second.due;
            // Rescheduled before delivery: the handler may kill or reset this very timer, and next
            // must not be used after Send.
            next->second.due += next->second.interval;
            fired.push_back({next->first, now});
            Send(CtkMessage::TimerTick(next->first));
        }
        now = end;
    }

    // The way a real window hands on a message: first to the keyboard state, then to the dispatch.
    bool Send(CtkMessage message) {
        // Observed first so that code asking for the keyboard state during the dispatch already
        // sees this message's effect.
        input.Observe(message);
        return OnWindowMessage(*this, *this, message);
    }
    bool Press(CtkButton button, CqdPoint at, std::uint32_t held) {
        return Send(CtkMessage::Mouse(CtkMessageKind::ButtonDown, button, at, held));
    }
    bool Release(CtkButton button, CqdPoint at, std::uint32_t held) {
        return Send(CtkMessage::Mouse(CtkMessageKind::ButtonUp, button, at, held));
    }
    bool Move(CqdPoint at, std::uint32_t held) {
        return Send(CtkMessage::Mouse(CtkMessageKind::MouseMove, CtkButton::None, at, held));
    }

    // due is a time on the fake clock, not a remaining delay.
    struct Timer {
        int interval;
        long due;
    };
    struct Fired {
        int id;
        long at;
    };

    CtkInputState input;
    CqdTool* tool = nullptr;
    CqdPoint pointer;
    long now = 0;
    std::map<int, Timer> timers;
    std::vector<Fired> fired;
    // Window-side calls in order, kept apart from the events in the tool's own calls.
    std::vector<std::string> log;

private:
    // Declared after input, so input is already constructed when its address is passed to
    // SetCurrent.
    const CtkKeyboardState* m_previousState;
};

}  // namespace dispatchtest
