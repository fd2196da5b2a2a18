/*
 * Looks up the handler registered for an id or group and forwards the request to it, the entry's
 * kind choosing between the command and the data calls. Handlers enter the two maps through
 * AttachHandler, which has to happen before their ids can be served. Announcements run the other
 * way, from a handler through the Update methods to the widget server. The maps hold plain
 * pointers that are neither deleted nor removed here, so a handler must live as long as requests
 * can reach it.
 */
#include "core/CqdDataServer.h"

#include "core/CqdDataControl.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdWidgetServer.h"

void CqdDataServer::RegisterData(int32_t id, CqdDataServerPart* handler) { m_ids[id] = Entry(handler, kDataId); }

void CqdDataServer::RegisterCommand(int32_t id, CqdDataServerPart* handler) { m_ids[id] = Entry(handler, kCommandId); }

void CqdDataServer::RegisterGroup(int32_t groupId, CqdDataServerPart* handler) {
    m_groups[groupId] = Entry(handler, kGroupId);
}

void CqdDataServer::AttachHandler(CqdDataServerPart* handler) {
    if (handler == nullptr) return;
    // The link must be set before RegisterIds, because the handler's own Register methods do
    // nothing without a server.
    handler->SetDataServer(this);
    handler->RegisterIds();
}

CqdDataServerPart* CqdDataServer::GetHandler(int32_t id, IdKind* kind) const {
    auto it = m_ids.find(id);
    if (it == m_ids.end()) return nullptr;
    // The kind is written only when the id is found; on a miss the caller's variable keeps its
    // value.
    if (kind) *kind = it->second.second;
    return it->second.first;
}

CqdDataServerPart* CqdDataServer::GetGroupHandler(int32_t groupId) const {
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? nullptr : it->second.first;
}

void CqdDataServer::SendData(CqdDataControl& control) {
    IdKind kind = kDataId;
    CqdDataServerPart* handler = GetHandler(control.GetDataId(), &kind);
    if (handler == nullptr) return;
    if (kind == kCommandId)
        handler->RunCommand(control);
    else
        handler->SetData(control);
}

void CqdDataServer::ServeData(CqdDataControl& control, int32_t) {
    IdKind kind = kDataId;
    CqdDataServerPart* handler = GetHandler(control.GetDataId(), &kind);
    if (handler == nullptr) {
        control.SetUnserved(true);
        return;
    }
    if (kind == kCommandId) {
        // Both flags are set before the call so that the handler has the last word on them.
        control.SetEnabled(false);
        control.SetUnserved(false);
        handler->UpdateCommand(control);
    } else {
        // A data handler gets the control as it came, with neither flag preset.
        handler->GetData(control);
    }
}

bool CqdDataServer::CanApplyGroup(int32_t groupId) {
    CqdDataServerPart* handler = GetGroupHandler(groupId);
    // A group that nobody registered does not stand in the way of applying.
    return handler == nullptr || handler->CanApplyGroup(groupId);
}

void CqdDataServer::ApplyGroup(int32_t groupId) {
    if (CqdDataServerPart* handler = GetGroupHandler(groupId)) handler->ApplyGroup(groupId);
}

void CqdDataServer::ResetGroup(int32_t groupId) {
    if (CqdDataServerPart* handler = GetGroupHandler(groupId)) handler->ResetGroup(groupId);
}

void CqdDataServer::RunCommand(int32_t id, int32_t param) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    SendData(control);
}

bool CqdDataServer::IsCommandEnabled(int32_t id, int32_t param) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    ServeData(control);
    return control.IsEnabled();
}

void CqdDataServer::QueryData(CqdDataControl& out, int32_t id, int32_t param) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    ServeData(control);
    // The whole of out is replaced, even for an unregistered id, so nothing it held before
    // survives.
    out = std::move(control);
}

void CqdDataServer::UpdateData(int32_t id, uint32_t flags) {
    // Data and command ids share one table, so both announcements refresh by the bare id, without
    // a look at its kind.
    if (m_widgetServer) m_widgetServer->RefreshId(id, flags);
}

void CqdDataServer::UpdateCommand(int32_t id, uint32_t flags) {
    if (m_widgetServer) m_widgetServer->RefreshId(id, flags);
}

void CqdDataServer::UpdateGroup(int32_t groupId, uint32_t flags) {
    if (m_widgetServer) m_widgetServer->UpdateGroup(groupId, flags);
}
