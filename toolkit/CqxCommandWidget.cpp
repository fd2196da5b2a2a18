/*
 * Routes toolkit command messages to the bindings of a command widget and carries the state served
 * for an update back to the menu item or button. RouteCmdMsg sets m_commandUI for the length of
 * one update, and the setters reach the item through it; outside an update they do nothing.
 */
#include "toolkit/CqxCommandWidget.h"

#include "toolkit/CqdApplication.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkCmdTarget.h"

CqxCommandUI::~CqxCommandUI() = default;

CqxCommandWidget::CqxCommandWidget() {
    if (CqdWidgetServer* server = GetRunningWidgetServer()) server->AdoptWidget(this);
}

CqdWidgetServer* CqxCommandWidget::GetRunningWidgetServer() { return CqdApplication::GetApplication(); }

bool CqxCommandWidget::RouteCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    if (!HasCommand(commandId)) return false;
    if (code == CtkCmdTarget::kUpdateCommandUi) {
        // The item is known only for this update; a kernel that throws must not leave it behind.
        struct Scope {
            // A reference to the member itself, so the destructor clears m_commandUI on a normal
            // return as well as on an exception.
            CqxCommandUI*& slot;
            ~Scope() { slot = nullptr; }
        } scope{m_commandUI};
        // The cast from void* checks nothing: the sender must have passed a CqxCommandUI pointer,
        // not one to some other base of the item.
        m_commandUI = static_cast<CqxCommandUI*>(extra);
        RouteUpdate(commandId);
    } else if (code == CtkCmdTarget::kCommand && extra == nullptr && handlerInfo == nullptr) {
        RouteCommand(commandId);
    }
    return true;
}

void CqxCommandWidget::BeginWait() { CtkApplication::BeginWaitCursor(); }

void CqxCommandWidget::EndWait() { CtkApplication::EndWaitCursor(); }

void CqxCommandWidget::SetCommandEnabled(bool enabled) {
    if (m_commandUI) m_commandUI->Enable(enabled);
}

void CqxCommandWidget::SetCommandCheck(bool checked) {
    if (m_commandUI) m_commandUI->SetCheck(checked);
}

void CqxCommandWidget::SetCommandRadio(bool on) {
    if (m_commandUI) m_commandUI->SetRadio(on);
}

void CqxCommandWidget::SetCommandText(const CqdString& text) {
    if (m_commandUI) m_commandUI->SetText(text);
}

void CqxCommandWidget::ApplyCommandState() {
    if (m_commandUI) ApplyServedCommandState();
}
