/*
 * Builds wx menus, cursors and bitmaps from the program's resource descriptions. Both menu
 * functions look up the resource and hand the items of its popups to one recursive helper, which
 * gives each command the wx id that event routing can turn back. Cursors are kept in a cache for
 * the whole run and handed out by reference, while menus and bitmaps are made anew on each call.
 */
#include "toolkit/wx/CtkWxResources.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <map>
#include <tuple>

#include "toolkit/CtkDispatchMessage.h"
#include "toolkit/CtkResources.h"
#include "toolkit/wx/CtkWxCommands.h"

namespace {

// Appends to what the menu already holds, in the order of the list; a popup inside it is filled by
// a call to itself.
void AddItems(wxMenu& menu, const std::vector<CtkMenuItem>& items) {
    for (const CtkMenuItem& item : items) {
        const wxString text = wxString::FromUTF8(item.text.GetMultiByte());
        switch (item.kind) {
            case CtkMenuItem::Kind::Separator:
                menu.AppendSeparator();
                break;
            case CtkMenuItem::Kind::Popup: {
                auto sub = std::make_unique<wxMenu>();
                AddItems(*sub, item.items);
                // The submenu is filled while the unique_ptr still owns it; from here on the
                // parent menu deletes it.
                menu.AppendSubMenu(sub.release(), text);
                break;
            }
            case CtkMenuItem::Kind::Check:
                menu.AppendCheckItem(CtkWxIdFromCommand(item.commandId), text);
                break;
            case CtkMenuItem::Kind::Radio:
                // wx joins neighbouring radio items into one group, so the order of the list
                // decides which items exclude each other.
                menu.AppendRadioItem(CtkWxIdFromCommand(item.commandId), text);
                break;
            case CtkMenuItem::Kind::Command: {
                // The picture goes on before the item is in the menu: GTK makes an item with a
                // picture of another kind.
                auto* entry = new wxMenuItem(&menu, CtkWxIdFromCommand(item.commandId), text);
                if (item.xpm) entry->SetBitmap(CtkWxPicture(item.xpm));
                menu.Append(entry);
                break;
            }
        }
    }
}

}  // namespace

const wxCursor& CtkWxCursor(const CtkResources* resources, int resourceId) {
    static const wxCursor arrow(wxCURSOR_ARROW);
    // One cursor per drawing and hot spot, made on first use.
    static std::map<std::tuple<const char* const*, int, int>, wxCursor> made;
    // Tested before the resources are touched, so the arrow works without any.
    if (resourceId == CtkDispatchMessage::kArrowCursor) return arrow;
    // An id without a drawing shows the arrow: a blank cursor would leave the user without a
    // pointer until something else set one.
    const CtkCursorResource* drawing = resources ? resources->FindCursor(resourceId) : nullptr;
    if (!drawing || !drawing->xpm) return arrow;
    // The key holds the drawing's address, not its content, so two ids with the same drawing and
    // hot spot share one cursor.
    const auto key = std::make_tuple(drawing->xpm, drawing->hotSpotX, drawing->hotSpotY);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    wxImage image(drawing->xpm);
    // A failed drawing is not cached, so it is tried again on the next request.
    if (!image.IsOk()) return arrow;
    // The hot spot must be in the image before the wxCursor is made, because the constructor reads
    // it from these options.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, drawing->hotSpotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, drawing->hotSpotY);
    // Adding to a std::map leaves its elements in place, so references returned earlier stay
    // valid.
    return made.emplace(key, wxCursor(image)).first->second;
}

std::unique_ptr<wxMenu> CtkWxPopupMenu(const CtkResources* resources, int menuId, int position) {
    const std::vector<CtkMenuItem>* bar = resources ? resources->FindMenu(menuId) : nullptr;
    if (!bar || position < 0 || static_cast<std::size_t>(position) >= bar->size()) return nullptr;
    const CtkMenuItem& popup = (*bar)[static_cast<std::size_t>(position)];
    // A plain command or separator at the top level has no items to show, so its position gives
    // null too.
    if (popup.kind != CtkMenuItem::Kind::Popup) return nullptr;
    auto menu = std::make_unique<wxMenu>();
    AddItems(*menu, popup.items);
    return menu;
}

std::unique_ptr<wxMenuBar> CtkWxMenuBar(const CtkResources* resources, int menuId) {
    const std::vector<CtkMenuItem>* bar = resources ? resources->FindMenu(menuId) : nullptr;
    if (!bar) return nullptr;
    auto menuBar = std::make_unique<wxMenuBar>();
    for (const CtkMenuItem& popup : *bar) {
        // Skipped entries shift the numbering: with popups at positions 0 and 2 and a command at
        // 1, the second popup becomes menu 1 of the bar.
        if (popup.kind != CtkMenuItem::Kind::Popup) continue;
        auto menu = std::make_unique<wxMenu>();
        AddItems(*menu, popup.items);
        menuBar->Append(menu.release(), wxString::FromUTF8(popup.text.GetMultiByte()));
    }
    return menuBar;
}

wxBitmap CtkWxPicture(const char* const* xpm) { return xpm ? wxBitmap(xpm) : wxBitmap(); }
