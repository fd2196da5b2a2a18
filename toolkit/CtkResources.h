// The resources of a program (cursors and menus) by numeric id, as the window layer loads them: a
// tool names its cursor and its context menu by id, and the window looks the id up here. Cursors
// are our own drawings kept as source (XPM text, which is C source as it stands) with their hot
// spot; menus are trees of items. The application object holds one table, which the program fills
// at start-up.
#pragma once

#include <map>
#include <vector>

#include "core/CqdString.h"

struct CtkCursorResource {
    const char* const* xpm = nullptr;
    int hotSpotX = 0;
    int hotSpotY = 0;
};

struct CtkMenuItem {
    enum class Kind { Command, Check, Radio, Separator, Popup };

    Kind kind = Kind::Command;
    int commandId = 0;
    CqdString text;
    // The items of a popup.
    std::vector<CtkMenuItem> items;

    static CtkMenuItem Command(int id, const CqdString& text, Kind kind = Kind::Command) {
        return CtkMenuItem{kind, id, text, {}};
    }
    static CtkMenuItem Separator() { return CtkMenuItem{Kind::Separator, 0, CqdString(), {}}; }
    static CtkMenuItem Popup(const CqdString& text, std::vector<CtkMenuItem> items) {
        return CtkMenuItem{Kind::Popup, 0, text, std::move(items)};
    }
};

class CtkResources {
public:
    // An id added again replaces its resource.
    void AddCursor(int id, const CtkCursorResource& cursor) { m_cursors[id] = cursor; }
    // A menu resource is its bar: a list of popups.
    void AddMenu(int id, std::vector<CtkMenuItem> popups) { m_menus[id] = std::move(popups); }

    // Null when the id names none.
    const CtkCursorResource* FindCursor(int id) const;
    const std::vector<CtkMenuItem>* FindMenu(int id) const;

private:
    std::map<int, CtkCursorResource> m_cursors;
    std::map<int, std::vector<CtkMenuItem>> m_menus;
};
