// The resources of a program (cursors, menus, icons, bitmaps and toolbars) by numeric id, as the
// window layer loads them: a tool names its cursor and its context menu by id, a button its icons,
// and the window looks the id up here. Pictures are our own drawings kept as source (XPM text,
// which is C source as it stands); cursors add their hot spot; menus are trees of items; a toolbar
// is a row of buttons. The application object holds one table, which the program fills at
// start-up; the toolkit adds its own few pictures (CtkAddToolkitResources).
#pragma once

#include <map>
#include <utility>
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
    // The picture a command's item shows beside its text, or null.
    const char* const* xpm = nullptr;

    static CtkMenuItem Command(int id, const CqdString& text, Kind kind = Kind::Command) {
        return CtkMenuItem{kind, id, text, {}, nullptr};
    }
    static CtkMenuItem Separator() { return CtkMenuItem{Kind::Separator, 0, CqdString(), {}, nullptr}; }
    static CtkMenuItem Popup(const CqdString& text, std::vector<CtkMenuItem> items) {
        return CtkMenuItem{Kind::Popup, 0, text, std::move(items), nullptr};
    }
};

// One button of a toolbar resource; command id 0 is a separator.
struct CtkToolBarButton {
    int commandId = 0;
    const char* const* xpm = nullptr;
    CqdString tip;
};

// The width and height an XPM picture declares in its first line; false when it declares none.
bool CtkXpmSize(const char* const* xpm, int& width, int& height);

class CtkResources {
public:
    // An id added again replaces its resource.
    void AddCursor(int id, const CtkCursorResource& cursor) { m_cursors[id] = cursor; }
    // A menu resource is its bar: a list of popups.
    void AddMenu(int id, std::vector<CtkMenuItem> popups) { m_menus[id] = std::move(popups); }
    void AddIcon(int id, const char* const* xpm) { m_icons[id] = xpm; }
    void AddBitmap(int id, const char* const* xpm) { m_bitmaps[id] = xpm; }
    void AddToolBar(int id, std::vector<CtkToolBarButton> buttons) { m_toolBars[id] = std::move(buttons); }

    // Null when the id names none.
    const CtkCursorResource* FindCursor(int id) const;
    const std::vector<CtkMenuItem>* FindMenu(int id) const;
    const char* const* FindIcon(int id) const;
    const char* const* FindBitmap(int id) const;
    const std::vector<CtkToolBarButton>* FindToolBar(int id) const;

private:
    std::map<int, CtkCursorResource> m_cursors;
    std::map<int, std::vector<CtkMenuItem>> m_menus;
    std::map<int, const char* const*> m_icons;
    std::map<int, const char* const*> m_bitmaps;
    std::map<int, std::vector<CtkToolBarButton>> m_toolBars;
};

// The toolkit's own pictures: the pin of the floating property sheet (icons 10006 up and 10007
// down).
void CtkAddToolkitResources(CtkResources& resources);
