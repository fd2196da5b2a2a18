/*
 * Translates between command ids and wx ids and passes wx command and update events to a command
 * target. Two maps, filled together when an id is first translated, let an event's id be turned
 * back into the command it stands for. For updates, a short-lived adapter lets the target's
 * handler write its answer straight into the wx event.
 */
#include "toolkit/wx/CtkWxCommands.h"

#include <wx/event.h>
#include <wx/windowid.h>

#include <map>

#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"

namespace {

class UpdateUI : public CqxCommandUI {
public:
    UpdateUI(wxUpdateUIEvent& event, bool checkable) : m_event(event), m_checkable(checkable) {}

    void Enable(bool enabled) override { m_event.Enable(enabled); }
    // On an item that cannot show a mark the request is dropped; SetRadio does the same.
    void SetCheck(bool checked) override {
        if (m_checkable) m_event.Check(checked);
    }
    void SetRadio(bool on) override {
        if (m_checkable) m_event.Check(on);
    }
    void SetText(const CqdString& text) override { m_event.SetText(wxString::FromUTF8(text.GetMultiByte())); }

private:
    wxUpdateUIEvent& m_event;
    bool m_checkable;
};

struct IdTable {
    std::map<int, int> toWx;
    std::map<int, int> toCommand;
};

IdTable& Ids() {
    static IdTable table;
    return table;
}

// For example 100 passes, while 5000 (inside wx's own range), 40000 (too large) and -1 get a
// reserved id.
bool WxTakes(int id) { return id >= 0 && id < 0x7FFF && (id < wxID_LOWEST || id > wxID_HIGHEST); }

}  // namespace

int CtkWxIdFromCommand(int commandId) {
    if (WxTakes(commandId)) return commandId;
    IdTable& ids = Ids();
    auto it = ids.toWx.find(commandId);
    if (it != ids.toWx.end()) return it->second;
    const int wxId = wxIdManager::ReserveId(1);
    ids.toWx.emplace(commandId, wxId);
    ids.toCommand.emplace(wxId, commandId);
    return wxId;
}

// An id that is not in the table is its own command id, the counterpart of the early return in
// CtkWxIdFromCommand.
int CtkCommandFromWxId(int wxId) {
    const IdTable& ids = Ids();
    auto it = ids.toCommand.find(wxId);
    return it == ids.toCommand.end() ? wxId : it->second;
}

bool CtkWxRouteCommand(CtkCmdTarget& target, wxCommandEvent& event) {
    const bool claimed = target.OnCmdMsg(CtkCommandFromWxId(event.GetId()), CtkCmdTarget::kCommand, nullptr, nullptr);
    if (!claimed) event.Skip();
    return claimed;
}

bool CtkWxRouteUpdate(CtkCmdTarget& target, wxUpdateUIEvent& event, bool checkable) {
    UpdateUI item(event, checkable);
    const bool claimed =
        target.OnCmdMsg(CtkCommandFromWxId(event.GetId()), CtkCmdTarget::kUpdateCommandUi, &item, nullptr);
    if (!claimed) event.Skip();
    return claimed;
}
