/*
 * Offers each command message to the document's bindings first; only ids they leave unclaimed
 * reach CtkDocument's routing.
 */
#include "toolkit/CqxDocument.h"

#include "toolkit/CqdApplication.h"

bool CqxDocument::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    return RouteCmdMsg(commandId, code, extra, handlerInfo) ||
           CtkDocument::OnCmdMsg(commandId, code, extra, handlerInfo);
}

CqdApplication* CqxDocument::GetApplication() { return CqdApplication::GetApplication(); }

void CqxDocument::BindCommands() {}
