// Which buttons and keys are down, as of the window message being handled: the toolkit's dispatch
// reads modifiers from here where the message itself does not carry them (Alt on pointer messages,
// everything on timers and cursor requests). One state is current per process, as the window
// system's is; the window layer installs a CtkInputState that follows its input messages, and a
// test installs whatever state it needs.
#pragma once

#include <cstdint>
#include <set>

struct CtkMessage;

class CtkKeyboardState {
public:
    CtkKeyboardState() = default;
    CtkKeyboardState(const CtkKeyboardState&) = delete;
    CtkKeyboardState& operator=(const CtkKeyboardState&) = delete;
    virtual ~CtkKeyboardState();

    // Whether the key (a CqdVirtualKey; VK_LBUTTON, VK_RBUTTON and VK_MBUTTON for the buttons) is down.
    virtual bool IsKeyDown(std::uint32_t virtualKey) const = 0;
    // Whether a lock key (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is on; none is while nobody knows.
    virtual bool IsKeyToggled(std::uint32_t virtualKey) const;
    // The state as ToolEventFlags: the three buttons, Control, Shift, and Alt when either Alt key is down.
    std::uint32_t GetFlags() const;

    // The current state; while none is installed, nothing is down.
    static const CtkKeyboardState& GetCurrent();
    // Installs a state (not owned; null brings back the empty one) and returns the one that was
    // current, so that a caller can put it back.
    static const CtkKeyboardState* SetCurrent(const CtkKeyboardState* state);
};

// The keyboard state as the window messages report it. The window layer hands every message to
// Observe before dispatching it: messages that carry state (pointer and key messages) replace the
// buttons and modifiers, key messages keep the set of keys held, and a key-down of a key already
// held is marked as a repeat, which the window system does not tell by itself.
class CtkInputState : public CtkKeyboardState {
public:
    bool IsKeyDown(std::uint32_t virtualKey) const override;
    void Observe(CtkMessage& message);

private:
    std::uint32_t m_flags = 0;
    std::set<std::uint32_t> m_keys;
};
