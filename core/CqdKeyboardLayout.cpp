/*
 * Maps character codes 0 to 255 to key values, filling the table with a US layout on construction.
 * Later assignments overwrite earlier ones, so the order of the constructor's steps matters.
 * Lookups go through the current layout, which is the installed one or, when none is installed, a
 * shared built-in one.
 */
#include "core/CqdKeyboardLayout.h"

#include "core/CqdVirtualKey.h"

namespace {

// Null means the built-in layout. Not owned, so an installed layout must outlive its time as the
// current one.
const CqdKeyboardLayout* g_current = nullptr;

}  // namespace

CqdKeyboardLayout::CqdKeyboardLayout() {
    m_keys.fill(NoKey);
    for (int c = 'a'; c <= 'z'; ++c) {
        // For 'c' the offset is 2: 'c' gets VK_A + 2, 'C' the same key with ShiftState, and
        // character 3 the same key with ControlState.
        m_keys[c] = VK_A + (c - 'a');
        m_keys[c - 'a' + 'A'] = (VK_A + (c - 'a')) | ShiftState;
        m_keys[c - 'a' + 1] = (VK_A + (c - 'a')) | ControlState;  // control characters
    }
    // Indexed by digit: position 0 is ")", typed with Shift and 0, and position 1 is "!".
    const char* shiftedDigits = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d) {
        m_keys['0' + d] = VK_0 + d;
        m_keys[static_cast<unsigned char>(shiftedDigits[d])] = (VK_0 + d) | ShiftState;
    }
    struct Punctuation {
        char plain;
        char shifted;
        int key;
    };
    static const Punctuation punctuation[] = {
        {';', ':', VK_OEM_1},      {'=', '+', VK_OEM_PLUS}, {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
        {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},    {'`', '~', VK_OEM_3},     {'[', '{', VK_OEM_4},
        {'\\', '|', VK_OEM_5},     {']', '}', VK_OEM_6},    {'\'', '"', VK_OEM_7},
    };
    for (const Punctuation& p : punctuation) {
        m_keys[static_cast<unsigned char>(p.plain)] = p.key;
        m_keys[static_cast<unsigned char>(p.shifted)] = p.key | ShiftState;
    }
    // These must come after the letter loop, which has already given codes 8, 9, 10 and 13 to
    // Control with H, I, J and M.
    m_keys['\b'] = VK_BACK;
    m_keys['\t'] = VK_TAB;
    m_keys['\n'] = VK_RETURN | ControlState;
    m_keys['\r'] = VK_RETURN;
    m_keys[0x1B] = VK_ESCAPE;
    m_keys[' '] = VK_SPACE;
}

CqdKeyboardLayout::~CqdKeyboardLayout() = default;

int CqdKeyboardLayout::KeyScan(int character) const {
    if (character < 0 || character >= static_cast<int>(m_keys.size())) return NoKey;
    return m_keys[character];
}

void CqdKeyboardLayout::SetKey(int character, int keyValue) {
    if (character < 0 || character >= static_cast<int>(m_keys.size())) return;
    // Any negative value is stored as NoKey; otherwise only the key byte and the modifier byte are
    // kept.
    m_keys[character] = keyValue < 0 ? NoKey : (keyValue & 0xFFFF);
}

const CqdKeyboardLayout& CqdKeyboardLayout::GetCurrent() {
    static const CqdKeyboardLayout us;
    return g_current ? *g_current : us;
}

const CqdKeyboardLayout* CqdKeyboardLayout::SetCurrent(const CqdKeyboardLayout* layout) {
    const CqdKeyboardLayout* previous = g_current;
    g_current = layout;
    return previous;
}
