// The keyboard state of the wx program: one CtkInputState that every pane window feeds with the
// messages it receives, so that the modifiers and buttons read during a dispatch are those of the
// message being handled; the lock keys it reads from the display. The host installs it as the
// current keyboard state.
#pragma once

class CtkInputState;

CtkInputState& CtkWxInputState();
