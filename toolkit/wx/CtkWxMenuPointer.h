// Where the pointer is in an open menu, also over its disabled items. GTK highlights only the
// items that can be chosen, so a disabled item would never tell the status bar what it is for; a
// frame whose menu bar is watched receives wxEVT_MENU_HIGHLIGHT for a disabled item under the
// pointer too, as it does for the others.
#pragma once

class wxMenuBar;

// Watches every menu of the bar as it is now (menus added later are not watched).
void CtkWxWatchMenuPointer(wxMenuBar& bar);
