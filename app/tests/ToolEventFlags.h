// The buttons and modifier keys of a tool event under short names, for the tables of cases of the
// tool tests.
#pragma once

#include <cstdint>

#include "core/CqdToolEvent.h"

namespace apptest {

inline constexpr std::uint32_t kLeft = ToolEventLeftButton, kRight = ToolEventRightButton, kCtrl = ToolEventControl,
                               kShift = ToolEventShift, kAlt = ToolEventAlt;

}  // namespace apptest
