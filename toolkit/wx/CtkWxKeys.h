// Translation of wx key codes into the system's virtual keys (the Windows numbering that tools,
// accelerators and the keyboard layout use). wx gives a key's code as the character the key types
// without Shift; a punctuation key's virtual key comes from the current keyboard layout when it
// was read from the display (CtkKeymapLayout), else from the US layout.
#pragma once

#include <cstdint>

// 0 for a key without a virtual key.
std::uint32_t CtkWxKeyToVirtualKey(int wxKeyCode);
