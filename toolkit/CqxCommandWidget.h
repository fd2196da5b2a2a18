// The toolkit side of a command widget: the class library's command routing for menu and toolbar
// ids bound to data ids. RouteCmdMsg claims every bound id: a command runs the bound data id
// through the widget server (inside the busy cursor when the binding asks for it), an update pass
// asks the serving kernel for the item's state and shows it on the CqxCommandUI being updated.
// Frames, documents and windows hold one and call RouteCmdMsg before their own routing. A command
// widget made while an application runs is adopted by its widget server.
#pragma once

#include "core/CqdCommandWidget.h"

class CqxCommandUI;
class CqdWidgetServer;

class CqxCommandWidget : public CqdCommandWidget {
public:
    CqxCommandWidget();

    // True when the id is bound (handled or claimed); false leaves it to the caller's routing.
    // code is CtkCmdTarget's: kCommand runs the command when neither extra nor handlerInfo is
    // given, and only answers a query otherwise; kUpdateCommandUi updates the CqxCommandUI that
    // extra points to.
    bool RouteCmdMsg(int commandId, int code, void* extra, void* handlerInfo);

    // The running application, which is the process's widget server; null without one.
    static CqdWidgetServer* GetRunningWidgetServer();

    void BeginWait() override;
    void EndWait() override;
    void SetCommandEnabled(bool enabled) override;
    void SetCommandCheck(bool checked) override;
    void SetCommandRadio(bool on) override;
    void SetCommandText(const CqdString& text) override;
    // Applies the served control to the item of the update under way; nothing outside an update.
    void ApplyCommandState() override;

    CqxCommandUI* GetCommandUI() const { return m_commandUI; }

private:
    CqxCommandUI* m_commandUI = nullptr;
};
