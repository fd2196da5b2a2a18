// The program's resources (CtkResources) made into wx objects: the cursor of an id, from our own
// drawings with their hot spots, pictures of icons and bitmaps, and popup menus from menu
// resources. Cursors are made once per id and kept; an id that names no cursor gives the standard
// arrow, never an invisible pointer; a missing picture is an invalid bitmap.
#pragma once

#include <memory>

class CtkResources;
class wxBitmap;
class wxCursor;
class wxMenu;
class wxMenuBar;

// The standard arrow for CtkDispatchMessage::kArrowCursor, the resource's cursor otherwise.
const wxCursor& CtkWxCursor(const CtkResources* resources, int resourceId);
// The popup of the menu resource at the position (its first popup for a context menu); null when
// the resource or the position does not exist.
std::unique_ptr<wxMenu> CtkWxPopupMenu(const CtkResources* resources, int menuId, int position);

// The menu bar of a menu resource: one menu per popup; null when the resource does not exist.
std::unique_ptr<wxMenuBar> CtkWxMenuBar(const CtkResources* resources, int menuId);

// The picture of an XPM drawing; invalid for null.
wxBitmap CtkWxPicture(const char* const* xpm);
