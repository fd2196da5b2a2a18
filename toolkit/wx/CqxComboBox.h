// A drop-down list bound to a data id. Its items come from the serving kernel (through the
// widget's secondary data id, which serves the list); without a secondary id the selection is the
// position in the list, with one it is the item's key, so a list that changes order keeps the
// item selected. A choice is sent when the user selects another item.
#pragma once

#include <wx/choice.h>

#include <map>

#include "toolkit/wx/CqxWidget.h"

class CqxComboBox : public CqxWidgetOf<wxChoice> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void OnItemsUpdate() override;
    void OnValueUpdate() override;
    bool FillEditControl() override;

    // The list position of an item key, -1 when the key is not listed.
    int GetIndexOfKey(int32_t key) const;
    int GetLastSelection() const { return m_lastSelection; }

private:
    void OnChoiceEvent(wxCommandEvent& event);

    std::map<int32_t, int> m_itemIndex;
    int m_lastSelection = -1;
};
