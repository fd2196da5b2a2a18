/*
 * Turns a page's binding calls into server bindings. PushGroup sets the group that the following
 * AddWidget calls use until PopGroup, while the group ids stay recorded after the pop.
 */
#include "core/CqdWidgetContainer.h"

#include "core/CqdDataControl.h"
#include "core/CqdWidgetServer.h"

CqdWidgetContainer::CqdWidgetContainer() { m_groupStack.emplace_back(-1, false); }

void CqdWidgetContainer::OnValueSent(bool) {}

void CqdWidgetContainer::OnCreate() {}

void CqdWidgetContainer::OnWidgetsBound() {}

void CqdWidgetContainer::OnActivate(bool) {}

void CqdWidgetContainer::PushGroup(int32_t groupId, bool commit) {
    m_groupStack.emplace_back(groupId, commit);
    m_groupIds.insert(groupId);
}

void CqdWidgetContainer::PopGroup() {
    // The base pair stays: widgets bound outside any group still find "no group" on top.
    if (m_groupStack.size() > 1) m_groupStack.pop_back();
}

void CqdWidgetContainer::AddWidget(int32_t controlId, int32_t dataId, int32_t param) {
    AddWidgetEx(controlId, dataId, -1, param);
}

void CqdWidgetContainer::AddWidgetEx(int32_t controlId, int32_t dataId, int32_t secondaryDataId, int32_t param) {
    const auto [groupId, commit] = m_groupStack.back();
    CqdWidget* widget = GetWidget(controlId);
    CqdWidgetServer* server = GetWidgetServer();
    // A control id without a widget is skipped, and then the group's commit flag is not passed on
    // either.
    if (widget == nullptr || server == nullptr) return;
    server->BindWidget(widget, controlId, dataId, groupId, secondaryDataId, param);
    // Must follow BindWidget, which turns the group's commit flag on each time.
    server->SetGroupCommit(groupId, commit);
}

void CqdWidgetContainer::BindWidgetsAndNotify() {
    BindWidgets();
    OnWidgetsBound();
}

void CqdWidgetContainer::SetActive(bool active) {
    // The contents are refreshed before OnActivate runs.
    if (active) RefreshAll(kRefreshAll);
    OnActivate(active);
}
