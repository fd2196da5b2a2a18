// Translation of wx key codes into the system's virtual keys (the Windows numbering that tools,
// accelerators and the keyboard layout use), for the US layout the keyboard-layout table assumes.
#pragma once

#include <cstdint>

// 0 for a key without a virtual key.
std::uint32_t CtkWxKeyToVirtualKey(int wxKeyCode);
