/*
 * Keeps a wx choice in step with a served item list and a served selection. OnItemsUpdate rebuilds
 * the list and the key-to-position map, which OnValueUpdate then uses to turn a served key into a
 * position; FillEditControl goes the other way through the key stored with each entry.
 */
#include "toolkit/wx/CqxComboBox.h"

#include <cstdint>

#include "core/CqdDataControl.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

// The key itself is stored in the pointer's bits, so there is no allocation to free and the
// pointer must not be dereferenced.
void* KeyData(int32_t key) { return reinterpret_cast<void*>(static_cast<intptr_t>(key)); }

int32_t KeyOf(void* data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

}  // namespace

bool CqxComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!wxChoice::Create(parent, id, position, size, 0, nullptr, style)) return false;
    wxChoice::Bind(wxEVT_CHOICE, &CqxComboBox::OnChoiceEvent, this);
    BindFocusLoss();
    return true;
}

void CqxComboBox::OnItemsUpdate() {
    Clear();
    m_itemIndex.clear();
    const CqdDataControl& control = GetUpdateControl();
    if (control.IsItemListEmpty()) {
        Enable(false);
        return;
    }
    for (const auto& [key, item] : control.GetItems()) {
        // An item without a text cannot be listed: it is left out and has no position.
        const CqdString* text = control.GetItemText(key);
        if (text == nullptr) continue;
        const int index = Append(CtkWxString(*text), KeyData(key));
        // Positions can differ from the served order: if keys 10, 20 and 30 are served and 20 has
        // no text, 30 is at position 1.
        if (index != wxNOT_FOUND) m_itemIndex[key] = index;
    }
}

int CqxComboBox::GetIndexOfKey(int32_t key) const {
    auto it = m_itemIndex.find(key);
    return it == m_itemIndex.end() ? -1 : it->second;
}

void CqxComboBox::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    const int32_t selected = control.GetSelectedItem();
    int index = GetSecondaryDataId() == -1 ? selected : GetIndexOfKey(selected);
    // A key that is not listed or a position past the end clears the selection.
    if (index < 0 || index >= static_cast<int>(GetCount())) index = -1;
    m_lastSelection = index;
    SetSelection(index);
    if (GetCount() < 1) Enable(false);
}

bool CqxComboBox::FillEditControl() {
    const int index = GetSelection();
    int32_t item = index;
    if (GetSecondaryDataId() != -1) item = index == wxNOT_FOUND ? -1 : KeyOf(GetClientData(index));
    GetEditControl().SetSelectedItem(item);
    return true;
}

void CqxComboBox::OnChoiceEvent(wxCommandEvent& event) {
    event.Skip();
    const int index = GetSelection();
    // Picking the item already selected sends nothing.
    if (index == m_lastSelection) return;
    m_lastSelection = index;
    SendValue();
}
