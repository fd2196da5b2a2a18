/*
 * Forwards a handler's registrations and change announcements to its data server and supplies the
 * default answers to requests. The link comes from SetDataServer, and until it is set the
 * forwarding calls silently do nothing, so ids registered too early are lost.
 */
#include "core/CqdDataServerPart.h"

#include "core/CqdDataServer.h"

void CqdDataServerPart::RefreshCommand(int32_t commandId, uint32_t flags) {
    if (m_dataServer) m_dataServer->UpdateCommand(commandId, flags);
}

void CqdDataServerPart::RefreshData(int32_t dataId, uint32_t flags) {
    if (m_dataServer) m_dataServer->UpdateData(dataId, flags);
}

void CqdDataServerPart::RefreshGroup(int32_t groupId, uint32_t flags) {
    if (m_dataServer) m_dataServer->UpdateGroup(groupId, flags);
}

void CqdDataServerPart::SetData(CqdDataControl&) {}

void CqdDataServerPart::GetData(CqdDataControl&) {}

void CqdDataServerPart::RunCommand(CqdDataControl&) {}

void CqdDataServerPart::UpdateCommand(CqdDataControl&) {}

void CqdDataServerPart::ApplyGroup(int32_t) {}

void CqdDataServerPart::ResetGroup(int32_t) {}

bool CqdDataServerPart::CanApplyGroup(int32_t) { return true; }

CqdWidgetServer* CqdDataServerPart::GetWidgetServer() const {
    // Asked anew on each call, so a widget server linked later is still found.
    return m_dataServer ? m_dataServer->GetWidgetServer() : nullptr;
}

void CqdDataServerPart::RegisterData(int32_t dataId) {
    // The server stores this pointer under the id, displacing whichever handler had registered the
    // number before.
    if (m_dataServer) m_dataServer->RegisterData(dataId, this);
}

void CqdDataServerPart::RegisterCommand(int32_t commandId) {
    if (m_dataServer) m_dataServer->RegisterCommand(commandId, this);
}

void CqdDataServerPart::RegisterGroup(int32_t groupId) {
    if (m_dataServer) m_dataServer->RegisterGroup(groupId, this);
}
