/*
 * Supplies the default behaviour of a bound control and the two paths its value takes. On an
 * update the server serves its current control and ApplyUpdate carries the result to the hooks. On
 * an edit SendValue fills a control of its own and sends it, and CommitGroup later applies the
 * group. Both paths need a server, which Bind sets and Unbind clears.
 */
#include "core/CqdWidget.h"

#include "core/CqdDataControl.h"
#include "core/CqdWidgetContainer.h"
#include "core/CqdWidgetServer.h"

// The derived part is already gone here, so ReleaseWidget must not call the widget's pure
// operations.
CqdWidget::~CqdWidget() {
    if (m_server) m_server->ReleaseWidget(this);
}

int32_t CqdWidget::GetParam(int32_t) { return m_param; }

bool CqdWidget::MatchesParam(int32_t, int32_t param) { return param == m_param; }

bool CqdWidget::IsUpdateDone(int32_t, int32_t) { return true; }

bool CqdWidget::IsActive() {
    CqdWidgetContainer* container = GetContainer();
    return container == nullptr || container->IsActive();
}

bool CqdWidget::SetFocus() { return false; }

bool CqdWidget::SelectContents() { return false; }

bool CqdWidget::HasPendingEdit() { return false; }

bool CqdWidget::AlwaysRefresh() { return false; }

void CqdWidget::Refresh(uint32_t flags) {
    if (m_server) m_server->RefreshWidget(this, flags);
}

void CqdWidget::OnUnserved() {}

void CqdWidget::OnItemsUpdate() {}

void CqdWidget::OnValueUpdate() {}

void CqdWidget::ApplyUpdate(uint32_t flags) {
    if (m_server == nullptr) return;
    const CqdDataControl& control = GetUpdateControl();
    if (control.IsUnserved()) {
        // An unserved request disables the widget whatever the flags say, and leaves its
        // visibility and value as they were.
        OnUnserved();
        SetEnabled(false);
        return;
    }
    if (flags & kRefreshEnabled) SetEnabled(control.IsEnabled());
    if (flags & kRefreshVisible) SetVisible(control.IsVisible());
    if ((flags & kRefreshValue) && m_server->HasDataServer()) OnValueUpdate();
}

bool CqdWidget::FillEditControl() { return true; }

bool CqdWidget::OnFocusFrom(CqdWidget* previous) {
    if (previous == nullptr) return false;
    bool sent = false;
    // The edit goes out before the commit, because CommitGroup does nothing unless a sent value is
    // waiting.
    if (previous->HasPendingEdit()) {
        previous->SendValue();
        sent = true;
    }
    previous->CommitGroup(this);
    return sent;
}

void CqdWidget::Bind(CqdWidgetServer* server, int32_t controlId, int32_t dataId, int32_t groupId,
                     int32_t secondaryDataId, int32_t param) {
    m_server = server;
    m_controlId = controlId;
    m_dataId = dataId;
    m_groupId = groupId;
    m_secondaryDataId = secondaryDataId;
    m_param = param;
}

void CqdWidget::Unbind() {
    m_server = nullptr;
    m_controlId = -1;
    m_dataId = -1;
    m_param = -1;
    // An unbound widget belongs to no group and serves no list either.
    m_groupId = -1;
    m_secondaryDataId = -1;
}

CqdDataControl& CqdWidget::GetUpdateControl() { return m_server->GetCurrentControl(); }

CqdDataControl& CqdWidget::GetEditControl() { return m_server->GetCurrentControl(); }

void CqdWidget::PrepareControl() { GetEditControl().Prepare(m_dataId, m_controlId, GetParam(-1)); }

bool CqdWidget::PrepareSecondaryControl() {
    if (m_secondaryDataId == -1) return false;
    GetEditControl().Prepare(m_secondaryDataId, m_controlId, GetParam(-1));
    return true;
}

void CqdWidget::UpdateItemsIfNeeded() {
    // m_dirty starts true, so a lazy list is filled once and then again only after
    // SetItemsDirty(true).
    if (!m_lazy || m_dirty) OnItemsUpdate();
    m_dirty = false;
}

void CqdWidget::SendValue() {
    if (m_dataId < 0 || m_server == nullptr) return;
    // Unbind clears m_server during the send, but the pushed control must still be popped from the
    // same server.
    CqdWidgetServer* server = m_server;
    server->PushControl();
    PrepareControl();
    if (FillEditControl()) {
        server->SendCurrent();
        // The kernel may have unbound this widget while it handled the value; the container
        // is asked only while the widget is still bound.
        if (m_server != nullptr) {
            if (CqdWidgetContainer* container = GetContainer()) container->OnValueSent(true);
        }
    }
    server->PopControl();
}

void CqdWidget::CommitGroup(CqdWidget* receiver) {
    if (!HasGroup() || m_server == nullptr) return;
    const int32_t group = m_groupId;
    if (!m_server->IsGroupCommit(group)) return;
    if (receiver != nullptr && receiver->GetGroupId() == group) return;
    if (!m_server->HasUnappliedValue()) return;
    // The result is static, shared by all servers. A refused group is not applied here, so its
    // values stay waiting for a later commit.
    CqdWidgetServer::LastGroupCheck = m_server->CanApplyGroup(group);
    if (CqdWidgetServer::LastGroupCheck) m_server->ApplyGroup(group);
}
