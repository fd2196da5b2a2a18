/*
 * Routes data between widgets and one data server. Widgets are indexed by data id and by group,
 * and m_bound holds those currently attached. Each request uses a control on a stack: it is
 * pushed, prepared with an id and parameter, served, applied to the widgets and popped, so a
 * request raised while another is handled gets its own control. Sent values set one server-wide
 * unapplied mark, which applying or updating a group clears.
 */
#include "core/CqdWidgetServer.h"

#include "core/CqdDataServer.h"
#include "core/CqdWidget.h"

bool CqdWidgetServer::LastGroupCheck = true;

CqdWidgetServer::~CqdWidgetServer() {
    SetDataServer(nullptr);
    // Unbinding clears each widget's server pointer, so a widget that outlives the server does not
    // call it from its destructor.
    for (CqdWidget* widget : m_bound) widget->Unbind();
    m_bound.clear();
}

void CqdWidgetServer::SetDataServer(CqdDataServer* server) {
    // The back pointer is cleared only while it still names this object, since another widget
    // server may have taken over the data server.
    if (m_dataServer && m_dataServer->GetWidgetServer() == this) m_dataServer->SetWidgetServer(nullptr);
    m_dataServer = server;
    if (m_dataServer) m_dataServer->SetWidgetServer(this);
}

bool CqdWidgetServer::AddToSet(int32_t dataId, CqdWidget* widget) {
    auto& set = m_widgets[dataId];
    if (!set) set = std::make_unique<std::set<CqdWidget*>>();
    return set->insert(widget).second;
}

bool CqdWidgetServer::RemoveFromSet(int32_t dataId, CqdWidget* widget) {
    auto it = m_widgets.find(dataId);
    return it != m_widgets.end() && it->second->erase(widget) != 0;
}

void CqdWidgetServer::BindWidget(CqdWidget* widget, int32_t controlId, int32_t dataId, int32_t groupId,
                                 int32_t secondaryDataId, int32_t param) {
    if (widget == nullptr) return;
    // Runs even when the previous server is this one. UnbindWidget finds the old sets through the
    // widget's current ids, so it must come before Bind overwrites them: moving from id 5 to 7
    // first leaves set 5, then enters set 7.
    if (CqdWidgetServer* previous = widget->GetWidgetServer()) previous->UnbindWidget(widget);
    AddToSet(dataId, widget);
    if (groupId != -1) {
        auto& group = m_groups[groupId];
        if (!group) group = std::make_unique<Group>();
        group->widgets.insert(widget);
        group->commit = true;
    }
    if (secondaryDataId != -1) AddToSet(secondaryDataId, widget);
    m_bound.insert(widget);
    widget->Bind(this, controlId, dataId, groupId, secondaryDataId, param);
}

// Attaches a widget without entering it under an id. Its ids come through AddDataId, and its place
// in m_bound keeps RefreshValues from dropping it.
void CqdWidgetServer::AdoptWidget(CqdWidget* widget) {
    if (widget == nullptr) return;
    if (CqdWidgetServer* previous = widget->GetWidgetServer()) previous->UnbindWidget(widget);
    m_bound.insert(widget);
    widget->Bind(this, -1, -1, -1, -1, -1);
}

void CqdWidgetServer::AddDataId(CqdWidget* widget, int32_t dataId) {
    if (widget) AddToSet(dataId, widget);
}

void CqdWidgetServer::RemoveDataId(CqdWidget* widget, int32_t dataId) { RemoveFromSet(dataId, widget); }

void CqdWidgetServer::UnbindWidget(CqdWidget* widget) {
    if (widget == nullptr) return;
    // Further ids entered with AddDataId stay: their owner removes them (a multi-data widget
    // keeps following them when it is bound again).
    bool removed = m_bound.erase(widget) != 0;
    removed |= RemoveFromSet(widget->GetDataId(), widget);
    if (widget->GetSecondaryDataId() != -1) removed |= RemoveFromSet(widget->GetSecondaryDataId(), widget);
    if (widget->HasGroup()) {
        auto group = m_groups.find(widget->GetGroupId());
        if (group != m_groups.end()) removed |= group->second->widgets.erase(widget) != 0;
    }
    // Comes last because Unbind resets the ids that the removals above read.
    if (removed && widget->GetWidgetServer() == this) widget->Unbind();
}

void CqdWidgetServer::ReleaseWidget(CqdWidget* widget) {
    if (widget == nullptr) return;
    // Every set, not only those of the widget's own ids: a widget destroyed without removing
    // its further ids must not stay behind to be refreshed.
    for (auto& [id, set] : m_widgets) set->erase(widget);
    for (auto& [id, group] : m_groups) group->widgets.erase(widget);
    m_bound.erase(widget);
    if (widget->GetWidgetServer() == this) widget->Unbind();
}

void CqdWidgetServer::PushControl() { m_controls.emplace_back(); }

void CqdWidgetServer::PopControl() {
    if (!m_controls.empty()) m_controls.pop_back();
}

CqdDataControl& CqdWidgetServer::GetCurrentControl() {
    // An empty stack gets a control here, so back() is valid even when no request is open. That
    // control stays until a PopControl.
    if (m_controls.empty()) m_controls.emplace_back();
    return m_controls.back();
}

void CqdWidgetServer::Serve(CqdDataControl& control) {
    if (m_dataServer)
        m_dataServer->ServeData(control);
    else
        control.SetUnserved(true);
}

void CqdWidgetServer::RefreshWidget(CqdWidget* widget, uint32_t flags) {
    if (widget == nullptr) return;
    PushControl();
    // Controls are pushed and popped in pairs, and a deque keeps references to its other
    // elements valid, so this one stays ours through any nested request.
    CqdDataControl& control = m_controls.back();
    // The list is served before the value, so the value can be shown among the new items. Both
    // requests use the same control in turn; without a data server the list keeps its old
    // contents.
    if ((flags & kRefreshItems) && widget->PrepareSecondaryControl()) {
        if (m_dataServer) {
            m_dataServer->ServeData(control);
            widget->UpdateItemsIfNeeded();
        } else {
            control.SetUnserved(true);
        }
    }
    widget->PrepareControl();
    control.SetRequestFlags(flags);
    Serve(control);
    widget->ApplyUpdate(flags);
    PopControl();
}

void CqdWidgetServer::RefreshId(int32_t dataId, uint32_t flags) {
    if (flags & kRefreshItems) RefreshItems(dataId);
    // RefreshValues takes no flags: a bit other than kRefreshItems starts it, and it then applies
    // kRefreshStandard whichever bit that was.
    if (flags & ~static_cast<uint32_t>(kRefreshItems)) RefreshValues(dataId);
}

// Works in passes, each serving one parameter to the widgets that match it. If A and B want
// parameter 1 and C wants 2, a pass opened by A updates A and B, and the next one serves C. A
// widget not yet done stays for another pass and must then ask for a new parameter. Each pass
// either adds to served or empties pending, so the loop ends.
void CqdWidgetServer::RefreshValues(int32_t dataId) {
    auto found = m_widgets.find(dataId);
    if (found == m_widgets.end() || found->second->empty()) return;
    // A copy, because an update may bind or unbind widgets and so change the live set.
    std::set<CqdWidget*> pending = *found->second;
    // Parameters already served in this refresh: a widget that asks for one of them again
    // would make no progress, so it leaves the refresh instead of repeating it forever.
    std::set<int32_t> served;
    while (!pending.empty()) {
        PushControl();
        CqdDataControl& control = m_controls.back();
        bool requested = false;
        for (auto it = pending.begin(); it != pending.end();) {
            CqdWidget* widget = *it;
            // A widget unbound by an earlier update of this refresh (its page closed) is gone.
            if (!m_bound.count(widget) || widget->GetSecondaryDataId() == dataId || !widget->IsActive()) {
                it = pending.erase(it);
                continue;
            }
            if (!requested) {
                const int32_t param = widget->GetParam(dataId);
                if (!served.insert(param).second) {
                    it = pending.erase(it);
                    continue;
                }
                control.Prepare(dataId, -1, param);
                Serve(control);
                requested = true;
            }
            // Taken from the control after serving, so the parameter it now holds decides who is
            // updated.
            const int32_t param = control.GetParam();
            if (widget->MatchesParam(dataId, param) || widget->AlwaysRefresh()) {
                widget->ApplyUpdate(kRefreshStandard);
                if (widget->IsUpdateDone(dataId, param)) {
                    it = pending.erase(it);
                    continue;
                }
            }
            ++it;
        }
        PopControl();
    }
}

// Fills lists in passes, one answer serving each widget with the same secondary id and parameter.
// The set also holds widgets whose primary id is dataId, so one bound to 5 with secondary id 9 has
// list 9 requested by RefreshItems(5). Hidden widgets are included, unlike in RefreshValues.
void CqdWidgetServer::RefreshItems(int32_t dataId) {
    auto found = m_widgets.find(dataId);
    if (found == m_widgets.end() || found->second->empty()) return;
    std::set<CqdWidget*> pending = *found->second;
    while (!pending.empty()) {
        PushControl();
        CqdDataControl& control = m_controls.back();
        CqdWidget* decider = nullptr;
        for (auto it = pending.begin(); it != pending.end();) {
            CqdWidget* widget = *it;
            if (!m_bound.count(widget) || widget->GetSecondaryDataId() == -1) {
                it = pending.erase(it);
                continue;
            }
            if (decider == nullptr) {
                decider = widget;
                widget->PrepareSecondaryControl();
                Serve(control);
            }
            if (control.GetDataId() == widget->GetSecondaryDataId() && control.GetParam() == widget->GetParam(-1)) {
                widget->UpdateItemsIfNeeded();
                // Shows the value again against the new list. This pushes its own control, so the
                // list answer remains for the widgets still to come in this pass.
                RefreshWidget(widget, kRefreshValue);
                it = pending.erase(it);
                continue;
            }
            ++it;
        }
        // The widget whose request opened the pass is done with it even when its answer did
        // not match it, or the refresh would never end.
        if (decider) pending.erase(decider);
        PopControl();
    }
}

void CqdWidgetServer::UpdateGroup(int32_t groupId, uint32_t flags) {
    m_unapplied = false;
    // The reset comes before the refresh, so the widgets show the values after it. A reset lock
    // skips only this step; the widgets are still refreshed.
    if (m_dataServer && !IsGroupResetLocked(groupId)) m_dataServer->ResetGroup(groupId);
    auto found = m_groups.find(groupId);
    if (found == m_groups.end()) return;
    const std::set<CqdWidget*> widgets = found->second->widgets;
    for (CqdWidget* widget : widgets) {
        // A refresh may unbind widgets of the group (a page that closes); skip those.
        if (found->second->widgets.count(widget)) RefreshWidget(widget, flags);
    }
}

void CqdWidgetServer::SendCurrent() {
    // Set before sending: if the data server applies or updates a group while handling the value,
    // the cleared mark is not set again afterwards.
    m_unapplied = true;
    if (m_dataServer) m_dataServer->SendData(GetCurrentControl());
}

void CqdWidgetServer::SetGroupCommit(int32_t groupId, bool commit) {
    if (groupId == -1) return;
    auto& group = m_groups[groupId];
    if (!group) group = std::make_unique<Group>();
    group->commit = commit;
}

bool CqdWidgetServer::IsGroupCommit(int32_t groupId) const {
    auto found = m_groups.find(groupId);
    return found != m_groups.end() && found->second->commit;
}

bool CqdWidgetServer::CanApplyGroup(int32_t groupId) {
    // Without a data server nothing can refuse the group, and ApplyGroup then only clears the
    // mark.
    return m_dataServer == nullptr || m_dataServer->CanApplyGroup(groupId);
}

void CqdWidgetServer::ApplyGroup(int32_t groupId) {
    // Cleared even when the apply is locked, so the next focus change does not try again until
    // another value is sent. Clearing before the call keeps the mark of a value sent during it.
    m_unapplied = false;
    if (m_dataServer == nullptr || IsGroupApplyLocked(groupId)) return;
    m_dataServer->ApplyGroup(groupId);
}

// Locks are counted, with apply and reset apart: two calls need two unlocks, and a surplus unlock
// leaves the count at 0.
void CqdWidgetServer::LockGroupApply(int32_t groupId) { ++m_locks[groupId].apply; }

void CqdWidgetServer::UnlockGroupApply(int32_t groupId) {
    auto found = m_locks.find(groupId);
    if (found != m_locks.end() && found->second.apply > 0) --found->second.apply;
}

bool CqdWidgetServer::IsGroupApplyLocked(int32_t groupId) const {
    auto found = m_locks.find(groupId);
    return found != m_locks.end() && found->second.apply > 0;
}

void CqdWidgetServer::LockGroupReset(int32_t groupId) { ++m_locks[groupId].reset; }

void CqdWidgetServer::UnlockGroupReset(int32_t groupId) {
    auto found = m_locks.find(groupId);
    if (found != m_locks.end() && found->second.reset > 0) --found->second.reset;
}

bool CqdWidgetServer::IsGroupResetLocked(int32_t groupId) const {
    auto found = m_locks.find(groupId);
    return found != m_locks.end() && found->second.reset > 0;
}

void CqdWidgetServer::RunCommand(int32_t id, int32_t param) {
    if (m_dataServer) m_dataServer->RunCommand(id, param);
}

bool CqdWidgetServer::IsCommandEnabled(int32_t id, int32_t param) {
    return m_dataServer != nullptr && m_dataServer->IsCommandEnabled(id, param);
}

void CqdWidgetServer::QueryData(CqdDataControl& out, int32_t id, int32_t param) {
    if (m_dataServer) {
        m_dataServer->QueryData(out, id, param);
    } else {
        // The caller's control is emptied first, so an old answer cannot be read as the result.
        out.Clear();
        out.SetUnserved(true);
    }
}

// Null means the id was never entered; an id whose widgets have all left gives an empty set. The
// pointer is to the live set, so binding or unbinding changes it under a caller who is iterating.
const std::set<CqdWidget*>* CqdWidgetServer::GetWidgets(int32_t dataId) const {
    auto found = m_widgets.find(dataId);
    return found == m_widgets.end() ? nullptr : found->second.get();
}

const std::set<CqdWidget*>* CqdWidgetServer::GetGroupWidgets(int32_t groupId) const {
    auto found = m_groups.find(groupId);
    return found == m_groups.end() ? nullptr : &found->second->widgets;
}
