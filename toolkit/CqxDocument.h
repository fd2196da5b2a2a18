// The document base of the interactive program: a toolkit document that is also the portable
// CqdDocument (through which the fatal-error path saves the project) and a command widget, so that
// commands bound to data ids are routed through the document as well as through the frame and the
// views. The application's document derives from it and supplies the real save.
#pragma once

#include "core/CqdDocument.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqxCommandWidget.h"
#include "toolkit/CtkDocument.h"

class CqxDocument : public CtkDocument, public CqdDocument, public CqxCommandWidget {
public:
    // The document's bound commands first, then the document's own routing.
    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) override;
    // The running application.
    CqdApplication* GetApplication() override;
    // A plain document binds no commands.
    void BindCommands() override;
};
