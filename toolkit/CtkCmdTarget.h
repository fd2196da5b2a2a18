// Everything a menu or toolbar command can be routed to: frames, views, documents. A command
// travels with its id and a code: kCommand runs it (with null extra and handler arguments; a call
// that passes either only asks whether a handler exists), kUpdateCommandUi asks for the state of
// its menu item or button, which extra then points to (a CqxCommandUI). OnCmdMsg answers true when
// the target handled or claimed the command; the router then stops.
#pragma once

class CtkCmdTarget {
public:
    enum CommandCode : int {
        kCommand = 0,
        kUpdateCommandUi = -1,
    };

    virtual ~CtkCmdTarget();

    // Nothing is handled by default.
    virtual bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo);
};
