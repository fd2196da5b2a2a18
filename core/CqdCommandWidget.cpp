/*
 * Turns a menu or toolbar command id into a kernel request by way of the command table. Routing
 * looks up the entry, makes its data id and parameter the widget's current ones, then offers them
 * to the HandleCommand or HandleUpdate hook; only when the hook declines does the widget send its
 * value or refresh itself. The order matters because sending and refreshing work on that current
 * state, not on arguments. Served state is shown through the setters, which do nothing here until
 * a toolkit class overrides them.
 */
#include "core/CqdCommandWidget.h"

#include "core/CqdDataControl.h"
#include "core/CqdString.h"
#include "core/CqdWidgetServer.h"

namespace {

// Ends the wait also when the command throws.
class WaitScope {
public:
    // BeginWait and EndWait both depend on the same stored flag, so they run as a pair or not at
    // all.
    WaitScope(CqdCommandWidget& widget, bool wait) : m_widget(widget), m_wait(wait) {
        if (m_wait) m_widget.BeginWait();
    }
    ~WaitScope() {
        if (m_wait) m_widget.EndWait();
    }
    // A copy would call EndWait a second time for a single BeginWait.
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    CqdCommandWidget& m_widget;
    bool m_wait;
};

}  // namespace

CqdWidgetContainer* CqdCommandWidget::GetContainer() { return nullptr; }
void CqdCommandWidget::SetEnabled(bool) {}
void CqdCommandWidget::SetVisible(bool) {}

void CqdCommandWidget::ApplyUpdate(uint32_t) {
    CqdWidgetServer* server = GetWidgetServer();
    if (!server) return;
    // A control whose data id is not in the table leaves the menu entries untouched.
    if (MapsDataId(GetUpdateControl().GetDataId())) ApplyCommandState();
    if (server->HasDataServer()) OnValueUpdate();
}

bool CqdCommandWidget::HandleCommand(int32_t, int32_t) { return false; }
bool CqdCommandWidget::HandleUpdate(int32_t, int32_t) { return false; }
void CqdCommandWidget::BeginWait() {}
void CqdCommandWidget::EndWait() {}
void CqdCommandWidget::SetCommandEnabled(bool) {}
void CqdCommandWidget::SetCommandCheck(bool) {}
void CqdCommandWidget::SetCommandRadio(bool) {}
void CqdCommandWidget::SetCommandText(const CqdString&) {}

// The ids are ignored: SendValue takes the widget's current ones, so set them with
// SetDataIdAndParam before calling this directly.
void CqdCommandWidget::Execute(int32_t, int32_t, bool wait) {
    WaitScope scope(*this, wait);
    SendValue();
}

void CqdCommandWidget::Update(int32_t, int32_t) { Refresh(kRefreshStandard); }

void CqdCommandWidget::AddCommand(int32_t commandId, int32_t dataId, bool wait, int32_t param) {
    m_commands[commandId] = CommandEntry{dataId, param, wait};
}

void CqdCommandWidget::AddCommand(int32_t commandId, int32_t dataId, int32_t param) {
    AddCommand(commandId, dataId, false, param);
}

// The pointer leads into the map; adding the same id again overwrites the entry it points to.
const CqdCommandWidget::CommandEntry* CqdCommandWidget::GetCommand(int32_t commandId) const {
    auto it = m_commands.find(commandId);
    return it == m_commands.end() ? nullptr : &it->second;
}

bool CqdCommandWidget::HasCommand(int32_t commandId) const { return m_commands.count(commandId) != 0; }

// Walks the whole table, since it is keyed by command id and several commands may share a data id.
bool CqdCommandWidget::MapsDataId(int32_t dataId) const {
    for (const auto& [id, entry] : m_commands)
        if (entry.dataId == dataId) return true;
    return false;
}

void CqdCommandWidget::OnCommand(int32_t dataId, int32_t param, bool wait) {
    // A claimed command skips Execute, and with it the wait cursor.
    if (!HandleCommand(dataId, param)) Execute(dataId, param, wait);
}

void CqdCommandWidget::OnUpdateCommand(int32_t dataId, int32_t param) {
    if (!HandleUpdate(dataId, param)) Update(dataId, param);
}

bool CqdCommandWidget::RouteCommand(int32_t commandId) {
    const CommandEntry* entry = GetCommand(commandId);
    if (!entry) return false;
    const CommandEntry command = *entry;  // the command may change the table
    // Must come before OnCommand, because Execute sends whatever is current.
    SetDataIdAndParam(command.dataId, command.param);
    OnCommand(command.dataId, command.param, command.wait);
    // True says only that the id was in the table, not that the command succeeded.
    return true;
}

bool CqdCommandWidget::RouteUpdate(int32_t commandId) {
    const CommandEntry* entry = GetCommand(commandId);
    if (!entry) return false;
    const CommandEntry command = *entry;
    SetDataIdAndParam(command.dataId, command.param);
    OnUpdateCommand(command.dataId, command.param);
    return true;
}

void CqdCommandWidget::ApplyServedCommandState() {
    const CqdDataControl& control = GetUpdateControl();
    if (control.IsUnserved()) {
        // Returns at once so that the check mark, radio mark and text keep their last state.
        SetCommandEnabled(false);
        return;
    }
    if (control.HasState()) SetCommandEnabled(control.IsEnabled());
    if (control.HasBool()) SetCommandCheck(control.GetBool());
    // Entries can share a data id and differ by parameter: with parameters 0, 1 and 2, a served
    // choice of 1 turns on only the second.
    if (control.HasChoice()) SetCommandRadio(control.GetChoice() == GetParam(-1));
    if (control.HasString()) SetCommandText(control.GetString());
}
